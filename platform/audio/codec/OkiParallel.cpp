#include "platform/audio/codec/OkiParallel.h"

#include "platform/audio/codec/Cores.h"

#include <spandsp/telephony.h>

#include <spandsp/oki_adpcm.h>
#include <spandsp/private/oki_adpcm.h>

#include <algorithm>
#include <cstring>

namespace plat::audio::detail {

namespace {

// Below this many input units a piece's warm-up costs more than its thread saves.
constexpr qsizetype kMinPiece = 32768;
constexpr qsizetype kCheckpoint = 2048;
// spandsp counts in int; longer runs go in slices.
constexpr qsizetype kSlice = qsizetype(1) << 24;

// mark counts the nibbles; only its parity matters, and the byte in progress only while a
// nibble waits in it.
bool sameState(const oki_adpcm_state_t &a, const oki_adpcm_state_t &b) {
  const bool waiting = (a.mark & 1) != 0;
  return a.bit_rate == b.bit_rate && a.last == b.last && a.step_index == b.step_index &&
         waiting == ((b.mark & 1) != 0) && (!waiting || a.oki_byte == b.oki_byte) &&
         a.ptr == b.ptr && a.phase == b.phase &&
         std::memcmp(a.history, b.history, sizeof a.history) == 0;
}

// What differs between the two directions.
template <typename Direction> struct Codec;

template <> struct Codec<OkiEncode> {
  // The cycles of samples (the 32-sample history ring, the 4-to-3 rate change, two nibbles a
  // byte) all divide this.
  static constexpr qint64 kCycle = 32;
  static void run(oki_adpcm_state_t &state, const int16_t *in, qsizetype count,
                  std::vector<uint8_t> &out) {
    for (qsizetype done = 0; done < count; done += kSlice) {
      const qsizetype n = std::min(kSlice, count - done);
      // At 32 kbit/s a sample is a nibble, half a byte.
      const std::size_t at = out.size();
      out.resize(at + std::size_t(n / 2 + 2));
      const int made = oki_adpcm_encode(&state, out.data() + at, in + done, int(n));
      out.resize(at + std::size_t(made));
    }
  }
  // Warm-up codecs start fresh: the encoder finds its way to the one pass's state.
  static void prepare(const oki_adpcm_state_t &current, const int16_t *,
                      const std::vector<qsizetype> &from, std::vector<oki_adpcm_state_t> &starts) {
    for (std::size_t k = 0; k < from.size(); ++k)
      oki_adpcm_init(&starts[k], current.bit_rate);
  }
  // Encoding at 32 kbit/s has no rate change but is still the costlier direction.
  static bool worthPieces(int) { return true; }
};

template <> struct Codec<OkiDecode> {
  // The cycles of bytes (16 bytes fill the 32-value history ring, 3 bytes give 8 samples).
  static constexpr qint64 kCycle = 48;
  static void run(oki_adpcm_state_t &state, const uint8_t *in, qsizetype count,
                  std::vector<int16_t> &out) {
    for (qsizetype done = 0; done < count; done += kSlice) {
      const qsizetype n = std::min(kSlice, count - done);
      // A byte gives two samples at 32 kbit/s and at most three at 24 kbit/s.
      const std::size_t at = out.size();
      out.resize(at + std::size_t(n * (state.bit_rate == 32000 ? 2 : 3) + 8));
      const int made = oki_adpcm_decode(&state, out.data() + at, in + done, int(n));
      out.resize(at + std::size_t(made));
    }
  }
  // The decoder does not find its way by itself: a quick pass at 32 kbit/s gives the ADPCM
  // state at each warm-up's start; the warm-up then fills the rate change's history.
  static void prepare(const oki_adpcm_state_t &current, const uint8_t *in,
                      const std::vector<qsizetype> &from, std::vector<oki_adpcm_state_t> &starts) {
    oki_adpcm_state_t scout{};
    oki_adpcm_init(&scout, 32000);
    scout.last = current.last;
    scout.step_index = current.step_index;
    std::vector<int16_t> discard;
    qsizetype at = 0;
    for (std::size_t k = 0; k < from.size(); ++k) {
      for (; at < from[k]; at += kCheckpoint) {
        discard.clear();
        run(scout, in + at, std::min(kCheckpoint, from[k] - at), discard);
      }
      at = from[k];
      oki_adpcm_init(&starts[k], current.bit_rate);
      starts[k].last = scout.last;
      starts[k].step_index = scout.step_index;
    }
  }
  // Without the rate change decoding is already about as quick as the scouting pass.
  static bool worthPieces(int bitRate) { return bitRate == 24000; }
};

} // namespace

template <typename Direction> struct OkiParallel<Direction>::Checkpoint {
  qsizetype end = 0;
  std::size_t produced = 0;
  oki_adpcm_state_t state{};
};

template <typename Direction> struct OkiParallel<Direction>::Piece {
  qsizetype begin = 0;
  qsizetype end = 0;
  oki_adpcm_state_t start{};
  oki_adpcm_state_t finish{};
  std::vector<Checkpoint> checkpoints;
  std::vector<Out> out;
  bool failed = false;
};

template <typename Direction>
OkiParallel<Direction>::OkiParallel(int bitRate, int warmUp)
    : m_state(std::make_unique<oki_adpcm_state_t>()), m_warmUp(std::max(0, warmUp)) {
  oki_adpcm_init(m_state.get(), bitRate);
}

template <typename Direction> OkiParallel<Direction>::~OkiParallel() = default;

template <typename Direction>
void OkiParallel<Direction>::run(const In *in, qsizetype count, std::vector<Out> &out) {
  if (count <= 0)
    return;
  const auto cores = qsizetype(usableCores());
  const qsizetype pieces =
      Codec<Direction>::worthPieces(m_state->bit_rate)
          ? std::min(cores, count / std::max<qsizetype>(kMinPiece, qsizetype(m_warmUp) * 8))
          : 0;
  if (pieces >= 2)
    runInPieces(in, count, int(pieces), out);
  else
    Codec<Direction>::run(*m_state, in, count, out);
  m_fed += count;
}

template <typename Direction>
void OkiParallel<Direction>::runInPieces(const In *in, qsizetype count, int pieces,
                                         std::vector<Out> &out) {
  using C = Codec<Direction>;
  // The pieces' buffers are kept from one stretch to the next: fresh memory costs more than
  // the coding on some machines.
  std::vector<Piece> &parts = m_parts;
  parts.resize(static_cast<std::size_t>(pieces));
  std::vector<qsizetype> from(parts.size());
  for (std::size_t k = 0; k < parts.size(); ++k) {
    Piece &piece = parts[k];
    piece.out.clear();
    piece.checkpoints.clear();
    piece.failed = false;
    piece.begin = count * qsizetype(k) / pieces;
    piece.end = count * qsizetype(k + 1) / pieces;
    // A fresh codec stands at cycle position 0; the one pass at m_fed + begin.
    const qint64 lead =
        (m_warmUp + C::kCycle - 1) / C::kCycle * C::kCycle + (m_fed + piece.begin) % C::kCycle;
    from[k] = k == 0 ? 0 : std::max<qsizetype>(0, piece.begin - lead);
  }
  std::vector<oki_adpcm_state_t> starts(parts.size());
  C::prepare(*m_state, in, from, starts);
  starts[0] = *m_state;

  // A piece that fails (out of memory, say) is left empty; it is run again below.
  const auto runPiece = [&](std::size_t k) noexcept {
    Piece &piece = parts[k];
    try {
      piece.start = starts[k];
      if (k > 0 && piece.begin > from[k]) {
        C::run(piece.start, in + from[k], piece.begin - from[k], piece.out);
        piece.out.clear();
      }
      piece.finish = piece.start;
      for (qsizetype at = piece.begin; at < piece.end; at += kCheckpoint) {
        const qsizetype n = std::min(kCheckpoint, piece.end - at);
        C::run(piece.finish, in + at, n, piece.out);
        piece.checkpoints.push_back({at + n, piece.out.size(), piece.finish});
      }
    } catch (...) {
      piece.failed = true;
      piece.checkpoints.clear();
      piece.out.clear();
    }
  };
  runPieces(pieces, [&runPiece](int k) { runPiece(std::size_t(k)); });

  oki_adpcm_state_t state = *m_state;
  for (Piece &piece : parts) {
    if (!piece.failed && sameState(state, piece.start)) {
      out.insert(out.end(), piece.out.begin(), piece.out.end());
      state = piece.finish;
      continue;
    }
    qsizetype at = piece.begin;
    bool joined = false;
    for (const Checkpoint &checkpoint : piece.checkpoints) {
      C::run(state, in + at, checkpoint.end - at, out);
      m_rerun += checkpoint.end - at;
      at = checkpoint.end;
      if (sameState(state, checkpoint.state)) {
        out.insert(out.end(), piece.out.begin() + std::ptrdiff_t(checkpoint.produced),
                   piece.out.end());
        state = piece.finish;
        joined = true;
        break;
      }
    }
    if (!joined && at < piece.end) {
      C::run(state, in + at, piece.end - at, out);
      m_rerun += piece.end - at;
    }
  }
  *m_state = state;
}

template class OkiParallel<OkiEncode>;
template class OkiParallel<OkiDecode>;

} // namespace plat::audio::detail

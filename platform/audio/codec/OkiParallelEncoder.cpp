#include "platform/audio/codec/OkiParallelEncoder.h"

#include <spandsp/telephony.h>

#include <spandsp/oki_adpcm.h>
#include <spandsp/private/oki_adpcm.h>

#include <algorithm>
#include <cstring>
#include <thread>

namespace plat::audio::detail {

namespace {

// Below this a piece's warm-up costs more than its thread saves.
constexpr qsizetype kMinPiece = 65536;
constexpr qsizetype kCheckpoint = 4096;
// The codec's cycles (its 32-sample history ring, the 4-to-3 rate change, two nibbles a byte)
// all divide this; a warm-up of the same length modulo it ends where the one pass stands.
constexpr qint64 kCycle = 32;
// spandsp's worst case: at 32 kbit/s a sample is a nibble, half a byte.
qsizetype bytesFor(qsizetype samples) {
  return samples / 2 + 2;
}

// mark counts the nibbles; only its parity matters, and the byte in progress only while a
// nibble waits in it.
bool sameState(const oki_adpcm_state_t &a, const oki_adpcm_state_t &b) {
  const bool waiting = (a.mark & 1) != 0;
  return a.bit_rate == b.bit_rate && a.last == b.last && a.step_index == b.step_index &&
         waiting == ((b.mark & 1) != 0) && (!waiting || a.oki_byte == b.oki_byte) &&
         a.ptr == b.ptr && a.phase == b.phase &&
         std::memcmp(a.history, b.history, sizeof a.history) == 0;
}

int encodeInto(oki_adpcm_state_t &state, const int16_t *samples, qsizetype count,
               std::vector<uint8_t> &bytes, std::size_t at = 0) {
  bytes.resize(at + static_cast<std::size_t>(bytesFor(count)));
  const int n = oki_adpcm_encode(&state, bytes.data() + at, samples, int(count));
  bytes.resize(at + std::size_t(n));
  return n;
}

} // namespace

// Where a piece's codec stood every kCheckpoint samples: a piece that started in another state
// is encoded again only up to the first checkpoint where the right state meets it.
struct OkiParallelEncoder::Checkpoint {
  qsizetype end = 0;
  std::size_t bytes = 0;
  oki_adpcm_state_t state{};
};

struct OkiParallelEncoder::Piece {
  qsizetype begin = 0;
  qsizetype end = 0;
  oki_adpcm_state_t start{};
  oki_adpcm_state_t finish{};
  std::vector<Checkpoint> checkpoints;
  std::vector<uint8_t> bytes;
};

OkiParallelEncoder::OkiParallelEncoder(int bitRate, int warmUp)
    : m_state(std::make_unique<oki_adpcm_state_t>()), m_warmUp(std::max(0, warmUp)) {
  oki_adpcm_init(m_state.get(), bitRate);
}

OkiParallelEncoder::~OkiParallelEncoder() = default;

void OkiParallelEncoder::encode(const int16_t *samples, qsizetype count,
                                std::vector<uint8_t> &out) {
  if (count <= 0)
    return;
  const auto cores = qsizetype(std::max(1U, std::thread::hardware_concurrency()));
  const qsizetype pieces = std::min(cores, count / std::max<qsizetype>(kMinPiece, m_warmUp * 2));
  if (pieces >= 2)
    encodeInPieces(samples, count, int(pieces), out);
  else
    encodeInto(*m_state, samples, count, out, out.size());
  m_fed += count;
}

void OkiParallelEncoder::encodeInPieces(const int16_t *samples, qsizetype count, int pieces,
                                        std::vector<uint8_t> &out) {
  std::vector<Piece> parts(static_cast<std::size_t>(pieces));
  for (int k = 0; k < pieces; ++k) {
    parts[std::size_t(k)].begin = count * k / pieces;
    parts[std::size_t(k)].end = count * (k + 1) / pieces;
  }
  const auto run = [&](Piece &piece, bool first) {
    if (first) {
      piece.start = *m_state;
    } else {
      // A fresh codec stands at cycle position 0; the one pass at m_fed + begin.
      const qint64 lead = m_warmUp + (m_fed + piece.begin) % kCycle;
      const qsizetype from = std::max<qsizetype>(0, piece.begin - lead);
      oki_adpcm_init(&piece.start, m_state->bit_rate);
      if (piece.begin > from)
        encodeInto(piece.start, samples + from, piece.begin - from, piece.bytes);
      piece.bytes.clear();
    }
    piece.finish = piece.start;
    for (qsizetype at = piece.begin; at < piece.end; at += kCheckpoint) {
      const qsizetype n = std::min(kCheckpoint, piece.end - at);
      encodeInto(piece.finish, samples + at, n, piece.bytes, piece.bytes.size());
      piece.checkpoints.push_back({at + n, piece.bytes.size(), piece.finish});
    }
  };
  {
    std::vector<std::jthread> workers;
    workers.reserve(parts.size() - 1);
    for (std::size_t k = 1; k < parts.size(); ++k)
      workers.emplace_back([&run, &parts, k] { run(parts[k], false); });
    run(parts[0], true);
  }
  oki_adpcm_state_t state = parts[0].start;
  for (Piece &piece : parts) {
    if (sameState(state, piece.start)) {
      out.insert(out.end(), piece.bytes.begin(), piece.bytes.end());
      state = piece.finish;
      continue;
    }
    qsizetype at = piece.begin;
    for (const Checkpoint &checkpoint : piece.checkpoints) {
      encodeInto(state, samples + at, checkpoint.end - at, out, out.size());
      m_reencoded += checkpoint.end - at;
      at = checkpoint.end;
      if (sameState(state, checkpoint.state)) {
        out.insert(out.end(), piece.bytes.begin() + std::ptrdiff_t(checkpoint.bytes),
                   piece.bytes.end());
        state = piece.finish;
        break;
      }
    }
  }
  *m_state = state;
}

} // namespace plat::audio::detail

#pragma once

#include <QtGlobal>

#include <cstdint>
#include <memory>
#include <vector>

struct oki_adpcm_state_s;

namespace plat::audio::detail {

// spandsp's OKI ADPCM encoder run over long stretches on several cores, giving the bytes of one
// pass. The 24 kbit/s rate change makes the encoder the slowest step of a conversion, and ADPCM
// is a chain: each byte depends on all before it. But the encoder tracks its input, so a codec
// started a little before a piece's start has, by then, almost always reached the very state the
// one-pass codec reaches there. Each piece after the first is encoded that way and kept from the
// first point where its codec's state and the one pass's match exactly; up to there it is encoded
// again from the state the piece before ended in. Whatever the input, the bytes are those of one
// pass.
class OkiParallelEncoder {
public:
  static constexpr int kDefaultWarmUp = 4096;

  // bitRate: 24000 (6000 samples a second, from 8000) or 32000. warmUp: samples a piece's codec
  // is fed before its piece starts.
  explicit OkiParallelEncoder(int bitRate, int warmUp = kDefaultWarmUp);
  ~OkiParallelEncoder();
  OkiParallelEncoder(const OkiParallelEncoder &) = delete;
  OkiParallelEncoder &operator=(const OkiParallelEncoder &) = delete;

  // Encodes count samples (count > 0) and appends the bytes they complete to out.
  void encode(const int16_t *samples, qsizetype count, std::vector<uint8_t> &out);

  // Samples encoded a second time since construction (for tests and measurements).
  qint64 reencodedSamples() const { return m_reencoded; }

private:
  struct Checkpoint;
  struct Piece;
  void encodeInPieces(const int16_t *samples, qsizetype count, int pieces,
                      std::vector<uint8_t> &out);

  std::unique_ptr<oki_adpcm_state_s> m_state;
  int m_warmUp;
  // Samples fed so far: where the codec stands in its cycles (history ring, rate change, nibble
  // pairs), which a piece's warm-up must match.
  qint64 m_fed = 0;
  qint64 m_reencoded = 0;
};

} // namespace plat::audio::detail

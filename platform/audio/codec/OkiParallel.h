#pragma once

#include <QtGlobal>

#include <cstdint>
#include <memory>
#include <vector>

struct oki_adpcm_state_s;

namespace plat::audio::detail {

// spandsp's OKI ADPCM codec run over long stretches on several cores, giving exactly the output
// of one pass. ADPCM is a chain: each value depends on all before it. Each piece after the first
// therefore starts from a codec brought, by a short warm-up on what comes before the piece, to
// the state the one pass has there. The encoder gets there by itself, as it tracks its input;
// the decoder is told its ADPCM state by a quick pass at 32 kbit/s, which has the same ADPCM
// states as 24 kbit/s without spandsp's rate change. A piece is kept from the first point where
// its codec's state and the one pass's match exactly; up to there it is run again from the state
// the piece before ended in. Whatever the input, the output is that of one pass.
template <typename Direction> class OkiParallel {
public:
  using In = typename Direction::In;
  using Out = typename Direction::Out;
  static constexpr int kDefaultWarmUp = Direction::kDefaultWarmUp;

  // bitRate: 24000 (6000 samples a second, to or from 8000) or 32000. warmUp: input units a
  // piece's codec takes before its piece starts, rounded up to whole cycles of the codec.
  explicit OkiParallel(int bitRate, int warmUp = kDefaultWarmUp);
  ~OkiParallel();
  OkiParallel(const OkiParallel &) = delete;
  OkiParallel &operator=(const OkiParallel &) = delete;

  // Runs count input units (count > 0) and appends what they complete to out.
  void run(const In *in, qsizetype count, std::vector<Out> &out);

  // Input units run a second time since construction (for tests and measurements).
  qint64 rerunUnits() const { return m_rerun; }

private:
  struct Checkpoint;
  struct Piece;
  void runInPieces(const In *in, qsizetype count, int pieces, std::vector<Out> &out);

  std::unique_ptr<oki_adpcm_state_s> m_state;
  std::vector<Piece> m_parts;
  int m_warmUp;
  // Input units so far: where the codec stands in its cycles (history ring, rate change, nibble
  // pairs), which a piece's warm-up must match.
  qint64 m_fed = 0;
  qint64 m_rerun = 0;
};

// 8000-a-second samples in, VOX bytes out.
struct OkiEncode {
  using In = int16_t;
  using Out = uint8_t;
  static constexpr int kDefaultWarmUp = 4096;
};

// VOX bytes in, 8000-a-second samples out.
struct OkiDecode {
  using In = uint8_t;
  using Out = int16_t;
  static constexpr int kDefaultWarmUp = 96;
};

using OkiParallelEncoder = OkiParallel<OkiEncode>;
using OkiParallelDecoder = OkiParallel<OkiDecode>;

} // namespace plat::audio::detail

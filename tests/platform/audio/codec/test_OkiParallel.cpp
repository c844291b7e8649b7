// The codec spread over the cores must give, value for value, what one pass of spandsp gives.

#include "platform/audio/codec/OkiParallel.h"

#include <gtest/gtest.h>

#include <spandsp/telephony.h>

#include <spandsp/oki_adpcm.h>

#include <cmath>
#include <cstdint>
#include <vector>

namespace {

using namespace plat::audio::detail;

// Speech-like sound: a swept tone whose loudness rises and falls, with noise and some stretches
// of silence and of clipping, so the codec's step size swings over its whole range.
std::vector<int16_t> sound(qsizetype count) {
  std::vector<int16_t> samples(static_cast<std::size_t>(count));
  std::uint32_t noise = 12345;
  for (qsizetype i = 0; i < count; ++i) {
    noise = noise * 1664525U + 1013904223U;
    const double t = double(i) / 8000.0;
    const double envelope = 0.5 + 0.5 * std::sin(t * 1.7) * std::sin(t * 0.23);
    double v = envelope * 30000.0 * std::sin(t * (300.0 + 200.0 * std::sin(t * 0.5)) * 6.2832) +
               double(int(noise >> 20) - 2048);
    if ((i / 40000) % 7 == 3)
      v = 0;
    if ((i / 50000) % 11 == 5)
      v *= 4;
    samples[std::size_t(i)] = int16_t(std::clamp(v, -32768.0, 32767.0));
  }
  return samples;
}

std::vector<uint8_t> encodeOnce(int bitRate, const std::vector<int16_t> &samples) {
  oki_adpcm_state_t *codec = oki_adpcm_init(nullptr, bitRate);
  std::vector<uint8_t> bytes(samples.size() / 2 + 2);
  const int n = oki_adpcm_encode(codec, bytes.data(), samples.data(), int(samples.size()));
  oki_adpcm_free(codec);
  bytes.resize(std::size_t(n));
  return bytes;
}

std::vector<int16_t> decodeOnce(int bitRate, const std::vector<uint8_t> &bytes) {
  oki_adpcm_state_t *codec = oki_adpcm_init(nullptr, bitRate);
  std::vector<int16_t> samples(bytes.size() * 3 + 8);
  const int n = oki_adpcm_decode(codec, samples.data(), bytes.data(), int(bytes.size()));
  oki_adpcm_free(codec);
  samples.resize(std::size_t(n));
  return samples;
}

// Runs the input in uneven stretches, so that pieces start at every position of the codec's
// cycles, and compares with one pass.
template <typename Direction>
void expectOnePass(int bitRate, int warmUp, const std::vector<typename Direction::In> &in,
                   const std::vector<typename Direction::Out> &expected, bool inPieces = true) {
  OkiParallel<Direction> codec(bitRate, warmUp);
  std::vector<typename Direction::Out> out;
  const auto size = qsizetype(in.size());
  const qsizetype stretches[] = {7, size * 2 / 5, size / 5, 1};
  qsizetype at = 0;
  for (const qsizetype n : stretches) {
    codec.run(in.data() + at, n, out);
    at += n;
  }
  codec.run(in.data() + at, size - at, out);
  ASSERT_EQ(out.size(), expected.size());
  EXPECT_TRUE(out == expected);
  // The pieces must be of use: mostly they start on the one pass's state, and a piece that
  // does not soon meets it.
  EXPECT_LT(codec.rerunUnits(), size / (warmUp == 0 ? 4 : 10));
  if (warmUp == 0 && inPieces) {
    EXPECT_GT(codec.rerunUnits(), 0);
  }
}

struct Case {
  int bitRate;
  bool warmUp;
};

class ParallelOki : public ::testing::TestWithParam<Case> {
protected:
  static const std::vector<int16_t> &samples() {
    static const std::vector<int16_t> s = sound(1500007);
    return s;
  }
};

TEST_P(ParallelOki, EncodesAsOnePass) {
  const auto [bitRate, warmUp] = GetParam();
  expectOnePass<OkiEncode>(bitRate, warmUp ? OkiEncode::kDefaultWarmUp : 0, samples(),
                           encodeOnce(bitRate, samples()));
}

TEST_P(ParallelOki, DecodesAsOnePass) {
  const auto [bitRate, warmUp] = GetParam();
  const std::vector<uint8_t> bytes = encodeOnce(bitRate, samples());
  // Without the rate change the decoder runs in one piece.
  expectOnePass<OkiDecode>(bitRate, warmUp ? OkiDecode::kDefaultWarmUp : 0, bytes,
                           decodeOnce(bitRate, bytes), bitRate == 24000);
}

INSTANTIATE_TEST_SUITE_P(RatesAndWarmUps, ParallelOki,
                         ::testing::Values(Case{24000, true}, Case{32000, true}, Case{24000, false},
                                           Case{32000, false}));

} // namespace

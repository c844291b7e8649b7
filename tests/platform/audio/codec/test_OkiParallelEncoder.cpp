// The encoder spread over the cores must give, byte for byte, what one pass of spandsp gives.

#include "platform/audio/codec/OkiParallelEncoder.h"

#include <gtest/gtest.h>

#include <spandsp/telephony.h>

#include <spandsp/oki_adpcm.h>

#include <cmath>
#include <cstdint>
#include <vector>

namespace {

using plat::audio::detail::OkiParallelEncoder;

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

std::vector<uint8_t> onePass(int bitRate, const std::vector<int16_t> &samples) {
  oki_adpcm_state_t *codec = oki_adpcm_init(nullptr, bitRate);
  std::vector<uint8_t> bytes(samples.size() / 2 + 2);
  const int n = oki_adpcm_encode(codec, bytes.data(), samples.data(), int(samples.size()));
  oki_adpcm_free(codec);
  bytes.resize(std::size_t(n));
  return bytes;
}

struct EncodeCase {
  int bitRate;
  int warmUp;
};

class ParallelOki : public ::testing::TestWithParam<EncodeCase> {};

TEST_P(ParallelOki, GivesTheBytesOfOnePass) {
  const auto [bitRate, warmUp] = GetParam();
  const std::vector<int16_t> samples = sound(1500007);
  OkiParallelEncoder encoder(bitRate, warmUp);
  std::vector<uint8_t> bytes;
  // Uneven stretches, so that pieces start at every position of the codec's cycles.
  const qsizetype stretches[] = {7, 600001, 333333, 1, 566665};
  qsizetype at = 0;
  for (const qsizetype n : stretches) {
    encoder.encode(samples.data() + at, n, bytes);
    at += n;
  }
  ASSERT_EQ(at, qsizetype(samples.size()));
  const std::vector<uint8_t> expected = onePass(bitRate, samples);
  ASSERT_EQ(bytes.size(), expected.size());
  EXPECT_TRUE(bytes == expected);
  // The pieces must be of use: a codec started fresh at a piece's start soon meets the one
  // pass, and a warmed-up one mostly starts on it.
  EXPECT_LT(encoder.reencodedSamples(), qint64(samples.size()) / (warmUp == 0 ? 4 : 10));
  if (warmUp == 0) {
    EXPECT_GT(encoder.reencodedSamples(), 0);
  }
}

INSTANTIATE_TEST_SUITE_P(RatesAndWarmUps, ParallelOki,
                         ::testing::Values(EncodeCase{24000, OkiParallelEncoder::kDefaultWarmUp},
                                           EncodeCase{32000, OkiParallelEncoder::kDefaultWarmUp},
                                           EncodeCase{24000, 0}, EncodeCase{32000, 0}));

} // namespace

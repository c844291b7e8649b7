// The rate change between 8000 and 6000 samples a second: in line with its input, of the length
// the ratio gives, saturating, and the same however the input arrives.

#include "platform/audio/codec/RateChange.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

namespace {

using plat::audio::detail::RateChange;

std::vector<int16_t> change(int from, int to, const std::vector<int16_t> &in) {
  RateChange rate(from, to);
  std::vector<int16_t> out;
  rate.run(in.data(), qsizetype(in.size()), out);
  rate.finish(out);
  return out;
}

std::vector<int16_t> noise(std::size_t count, std::uint32_t seed) {
  std::vector<int16_t> out(count);
  for (int16_t &v : out) {
    seed = seed * 1664525U + 1013904223U;
    v = int16_t(seed >> 16);
  }
  return out;
}

struct Direction {
  int from;
  int to;
};

class RateChangeTest : public ::testing::TestWithParam<Direction> {};

TEST_P(RateChangeTest, OutputHasTheRatiosLengthAndAnImpulseStaysAtItsInstant) {
  const auto [from, to] = GetParam();
  for (const std::size_t length : {0U, 1U, 2U, 3U, 4U, 5U, 47U, 6001U, 6002U, 6003U}) {
    const std::size_t expected = (length * std::size_t(to) + std::size_t(from) / 2) / from;
    EXPECT_EQ(change(from, to, std::vector<int16_t>(length, 100)).size(), expected) << length;
  }
  // Input samples 3k (at 6000) and 4k (at 8000) stand at the same instant; near the start and
  // the end too, where the filter reaches into the silence around the stream.
  const int inStep = from == 6000 ? 3 : 4;
  const int outStep = to == 6000 ? 3 : 4;
  for (const int k : {0, 1, 5, 100, 333}) {
    std::vector<int16_t> in(std::size_t(334 * inStep), 0);
    in[std::size_t(k * inStep)] = 20000;
    const std::vector<int16_t> out = change(from, to, in);
    const auto peak = std::max_element(out.begin(), out.end());
    EXPECT_EQ(peak - out.begin(), k * outStep) << "impulse at " << k * inStep;
  }
}

TEST_P(RateChangeTest, SaturatesWhereTheFilterOvershoots) {
  const auto [from, to] = GetParam();
  // A full-scale square wave: the filter rings past full scale at every edge.
  std::vector<int16_t> in(4800);
  for (std::size_t i = 0; i < in.size(); ++i)
    in[i] = (i / 24) % 2 == 0 ? 32767 : -32768;
  const std::vector<int16_t> out = change(from, to, in);
  EXPECT_EQ(*std::max_element(out.begin(), out.end()), 32767);
  EXPECT_EQ(*std::min_element(out.begin(), out.end()), -32768);
  // Away from the edges every output sample has its input's sign.
  for (std::size_t n = 0; n < out.size(); ++n) {
    const std::size_t at = n * std::size_t(from) / std::size_t(to);
    if (at % 24 >= 6 && at % 24 < 18) {
      ASSERT_EQ(out[n] > 0, in[at] > 0) << "sample " << n;
    }
  }
}

TEST_P(RateChangeTest, SameOutputHoweverTheInputIsSplit) {
  const auto [from, to] = GetParam();
  // Long enough for one call to be shared among the cores.
  const std::vector<int16_t> in = noise(400001, 7);
  const std::vector<int16_t> whole = change(from, to, in);
  RateChange rate(from, to);
  std::vector<int16_t> out;
  // Calls too short to be shared, of every length up to 10006.
  std::size_t at = 0;
  for (std::size_t n = 1; at < in.size(); n = (n * 7919 + 3) % 10007) {
    const std::size_t piece = std::min(n, in.size() - at);
    rate.run(in.data() + at, qsizetype(piece), out);
    at += piece;
  }
  rate.finish(out);
  EXPECT_TRUE(out == whole);
}

INSTANTIATE_TEST_SUITE_P(BothWays, RateChangeTest,
                         ::testing::Values(Direction{8000, 6000}, Direction{6000, 8000}),
                         [](const auto &info) {
                           return info.param.from == 8000 ? "To6000" : "To8000";
                         });

TEST(RateChange, UpwardsKeepsEachInputSampleAtItsInstant) {
  const std::vector<int16_t> in = noise(30000, 11);
  const std::vector<int16_t> out = change(6000, 8000, in);
  ASSERT_EQ(out.size(), 40000U);
  for (std::size_t m = 0; m < in.size(); m += 3)
    ASSERT_EQ(out[m / 3 * 4], in[m]) << "input sample " << m;
}

} // namespace

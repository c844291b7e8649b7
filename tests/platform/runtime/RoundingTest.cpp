#include "platform/runtime/Rounding.h"
#include "platform/runtime/Error.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

TEST(Rounding, HalvesGoToTheEvenNeighbour) {
  const struct {
    double in;
    double out;
  } cases[] = {{4.5, 4},  {5.5, 6},  {0.5, 0},  {1.5, 2}, {-2.5, -2},      {-3.5, -4},
               {2.49, 2}, {2.51, 3}, {-0.4, 0}, {7.0, 7}, {32767.5, 32768}};
  for (const auto &c : cases)
    EXPECT_EQ(plat::roundHalfEven(c.in), c.out) << c.in;
}

TEST(Rounding, CintRaisesOverflowOutsideInt) {
  EXPECT_EQ(plat::cint(4.5), 4);
  EXPECT_EQ(plat::cint(-5.5), -6);
  for (double bad : {3e9, -3e9, std::numeric_limits<double>::quiet_NaN()}) {
    try {
      plat::cint(bad);
      ADD_FAILURE() << "no error for " << bad;
    } catch (const plat::Error &e) {
      EXPECT_EQ(e.number(), 6);
    }
  }
}

TEST(Rounding, SixteenBitsOverflowPastTheirRange) {
  EXPECT_EQ(plat::roundToInteger<std::int16_t>(32766.5), 32766);
  EXPECT_EQ(plat::roundToInteger<std::int16_t>(-32768.4), -32768);
  for (double bad : {32767.5, -32768.6, std::numeric_limits<double>::quiet_NaN()}) {
    try {
      plat::roundToInteger<std::int16_t>(bad);
      ADD_FAILURE() << "no error for " << bad;
    } catch (const plat::Error &e) {
      EXPECT_EQ(e.number(), 6);
    }
  }
}

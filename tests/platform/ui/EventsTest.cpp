#include "platform/ui/Events.h"
#include "platform/ui/Twips.h"

#include <QTimer>

#include <gtest/gtest.h>

using namespace plat::ui;

TEST(Events, DoEventsRunsPendingEvents) {
  bool ran = false;
  QTimer::singleShot(0, [&ran] { ran = true; });
  doEvents();
  EXPECT_TRUE(ran);
}

TEST(Events, WaitForEndsWhenDoneOrAtTheDeadline) {
  bool flagged = false;
  QTimer::singleShot(20, [&flagged] { flagged = true; });
  EXPECT_TRUE(waitFor([&flagged] { return flagged; }, -1));
  EXPECT_FALSE(waitFor([] { return false; }, 30));
  EXPECT_TRUE(waitFor([] { return true; }, 0));
}

TEST(Events, PauseKeepsEventsRunning) {
  bool ran = false;
  QTimer::singleShot(5, [&ran] { ran = true; });
  pause(40);
  EXPECT_TRUE(ran);
}

TEST(Twips, PixelsAndTwipsRoundTrip) {
  EXPECT_GT(twipsPerPixelX(), 0.0);
  for (int pixels : {0, 1, 7, 100, 1023, -40}) {
    EXPECT_EQ(twipsToPixelsX(pixelsToTwipsX(pixels)), pixels);
    EXPECT_EQ(twipsToPixelsY(pixelsToTwipsY(pixels)), pixels);
  }
}

TEST(Twips, FifteenTwipsAPixelAtNinetySixDots) {
  // 1440 twips to the inch at the screen's resolution.
  const double perPixel = twipsPerPixelX();
  EXPECT_DOUBLE_EQ(perPixel * twipsToPixelsX(1440) / 1440.0, 1.0);
  if (perPixel == 15.0) {
    EXPECT_EQ(twipsToPixelsX(1440), 96);
    EXPECT_EQ(twipsToPixelsX(22.5), 2); // 1.5 pixels: halves to even
    EXPECT_EQ(twipsToPixelsX(37.5), 2); // 2.5 pixels
  }
}

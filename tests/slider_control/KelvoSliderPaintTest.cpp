// Renders the control offscreen and checks a few pixels of the track and the thumb.
#include "slider_control/KelvoSlider.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPalette>

#include <memory>

namespace {

const QColor kBack(0x33, 0x66, 0x99);
const QColor kFace(0xc0, 0xc0, 0xc0);
const QColor kHighlight(0xff, 0xff, 0xff);
const QColor kMidlight(0xdf, 0xdf, 0xdf);
const QColor kShadow(0x80, 0x80, 0x80);
const QColor kDarkShadow(0x00, 0x00, 0x00);
const QColor kFrame(0x10, 0x20, 0x30);

std::unique_ptr<KelvoSlider> slider(KelvoSlider::STYLE_MODE style, int border = 0) {
  auto s = std::make_unique<KelvoSlider>();
  QPalette colors = s->palette();
  // The disabled colours stay the default ones: the control must not use them.
  for (const auto group : {QPalette::Active, QPalette::Inactive}) {
    colors.setColor(group, QPalette::Button, kFace);
    colors.setColor(group, QPalette::Light, kHighlight);
    colors.setColor(group, QPalette::Midlight, kMidlight);
    colors.setColor(group, QPalette::Dark, kShadow);
    colors.setColor(group, QPalette::Shadow, kDarkShadow);
    colors.setColor(group, QPalette::WindowText, kFrame);
  }
  s->setPalette(colors);
  s->setBackColor(kBack);
  s->setBorderStyle(border);
  s->setStyle(style);
  s->resize(97, 16);
  s->show();
  return s;
}

QImage render(KelvoSlider &s) {
  return s.grab().toImage();
}

void expectThumbAtLeft(const QImage &image) {
  EXPECT_EQ(image.pixelColor(0, 8), kHighlight) << "left edge";
  EXPECT_EQ(image.pixelColor(4, 0), kHighlight) << "top edge";
  EXPECT_EQ(image.pixelColor(4, 8), kFace) << "face";
  EXPECT_EQ(image.pixelColor(7, 8), kShadow) << "inner right edge";
  EXPECT_EQ(image.pixelColor(8, 8), kDarkShadow) << "outer right edge";
  EXPECT_EQ(image.pixelColor(4, 14), kShadow) << "inner bottom edge";
  EXPECT_EQ(image.pixelColor(4, 15), kDarkShadow) << "outer bottom edge";
}

} // namespace

TEST(KelvoSliderPaint, BarIsASunkenGroove) {
  auto s = slider(KelvoSlider::Bar);
  const QImage image = render(*s);
  ASSERT_EQ(image.size(), QSize(97, 16));
  EXPECT_EQ(image.pixelColor(50, 2), kBack);
  EXPECT_EQ(image.pixelColor(50, 13), kBack);
  // The track runs from x 3, rows 6 to 9.
  EXPECT_EQ(image.pixelColor(50, 6), kShadow);
  EXPECT_EQ(image.pixelColor(50, 7), kDarkShadow);
  EXPECT_EQ(image.pixelColor(50, 8), kMidlight);
  EXPECT_EQ(image.pixelColor(50, 9), kHighlight);
  EXPECT_EQ(image.pixelColor(93, 6), kHighlight);
  EXPECT_EQ(image.pixelColor(92, 7), kMidlight);
  EXPECT_EQ(image.pixelColor(94, 7), kBack);
  expectThumbAtLeft(image);
}

TEST(KelvoSliderPaint, RampIsAWedgeOnTheBackColor) {
  auto s = slider(KelvoSlider::Ramp);
  const QImage image = render(*s);
  // The track is x 3..93, rows 3..12: base and right side highlighted, the slope in shadow.
  EXPECT_EQ(image.pixelColor(50, 12), kHighlight);
  EXPECT_EQ(image.pixelColor(93, 5), kHighlight);
  EXPECT_EQ(image.pixelColor(33, 9), kShadow);
  EXPECT_EQ(image.pixelColor(63, 6), kShadow);
  EXPECT_EQ(image.pixelColor(63, 4), kBack);
  EXPECT_EQ(image.pixelColor(63, 10), kBack);
  EXPECT_EQ(image.pixelColor(50, 1), kBack);
  expectThumbAtLeft(image);

  // The thumb moves with Value; the track follows a new BackColor.
  s->setValue(100);
  s->setBackColor(kMidlight);
  const QImage moved = render(*s);
  EXPECT_EQ(moved.pixelColor(88, 8), kHighlight);
  EXPECT_EQ(moved.pixelColor(96, 8), kDarkShadow);
  EXPECT_EQ(moved.pixelColor(63, 4), kMidlight);
}

TEST(KelvoSliderPaint, BorderIsASingleLine) {
  auto s = slider(KelvoSlider::Bar, 1);
  const QImage image = render(*s);
  EXPECT_EQ(image.pixelColor(50, 0), kFrame);
  EXPECT_EQ(image.pixelColor(0, 8), kFrame);
  EXPECT_EQ(image.pixelColor(96, 8), kFrame);
  EXPECT_EQ(image.pixelColor(50, 15), kFrame);
  EXPECT_EQ(image.pixelColor(1, 8), kHighlight) << "thumb inside the border";
}

TEST(KelvoSliderPaint, DisablingKeepsTheLook) {
  auto s = slider(KelvoSlider::Ramp);
  const QImage enabled = render(*s);
  s->setEnabled(false);
  EXPECT_EQ(render(*s), enabled);
}

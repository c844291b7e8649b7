#include "slider_control/KelvoSlider.h"

#include "platform/runtime/Error.h"
#include "tests/support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <QSettings>
#include <QSignalSpy>
#include <QTest>

#include <climits>
#include <memory>

namespace {

std::unique_ptr<KelvoSlider> shownSlider(int width, int height) {
  auto slider = std::make_unique<KelvoSlider>();
  slider->resize(width, height);
  slider->show();
  return slider;
}

QWidget *thumbOf(KelvoSlider &slider) {
  return slider.findChild<QWidget *>("pctButton");
}
QWidget *trackOf(KelvoSlider &slider) {
  return slider.findChild<QWidget *>("pctBar");
}

// Drags the thumb with the left button so that its left edge lands on each of the given
// positions in turn (in the control's own coordinates), as a user's mouse would.
void dragThumbTo(KelvoSlider &slider, std::initializer_list<int> lefts,
                 Qt::MouseButton button = Qt::LeftButton) {
  QWidget *thumb = thumbOf(slider);
  const int grabX = 4;
  const int grabY = thumb->height() / 2;
  QTest::mousePress(thumb, button, {}, QPoint(grabX, grabY));
  for (const int left : lefts)
    QTest::mouseMove(thumb, QPoint(grabX + left - thumb->x(), grabY));
  QTest::mouseRelease(thumb, button, {}, QPoint(grabX, grabY));
}

} // namespace

TEST(KelvoSlider, NewControlHasTheDefaultsAndStoresOnlyValue) {
  KelvoSlider slider;
  EXPECT_EQ(slider.size(), QSize(97, 16));
  EXPECT_EQ(slider.BackColor(), slider.palette().color(QPalette::Active, QPalette::Button));
  EXPECT_TRUE(slider.Enabled());
  EXPECT_EQ(slider.BorderStyle(), 0);
  EXPECT_EQ(slider.ToolTipText(), "");
  EXPECT_EQ(slider.Min(), 0);
  EXPECT_EQ(slider.Max(), 100);
  EXPECT_EQ(slider.Value(), 0);
  EXPECT_EQ(slider.Style(), KelvoSlider::Bar);
  EXPECT_FALSE(slider.VolumeControl());
  EXPECT_FALSE(slider.Muted());
  EXPECT_EQ(slider.WriteProperties(), (QVariantMap{{"Value", 0}}));
}

struct LayoutCase {
  const char *name;
  KelvoSlider::STYLE_MODE style;
  int width, height, border;
  int min, max, value;
  int expectedValue;
  int thumbLeft; // in the control's own coordinates
  QRect track;   // likewise
};

class KelvoSliderLayout : public ::testing::TestWithParam<LayoutCase> {};

TEST_P(KelvoSliderLayout, PlacesTrackAndThumb) {
  const LayoutCase &c = GetParam();
  auto slider = shownSlider(c.width, c.height);
  slider->setBorderStyle(c.border);
  slider->setStyle(c.style);
  slider->setMin(c.min);
  slider->setMax(c.max);
  slider->setValue(c.value);

  EXPECT_EQ(slider->Value(), c.expectedValue);
  const QWidget *thumb = thumbOf(*slider);
  EXPECT_EQ(thumb->geometry(), QRect(c.thumbLeft, c.border, 9, c.height - 2 * c.border));
  EXPECT_EQ(trackOf(*slider)->geometry(), c.track);
}

// Thumb positions are whole pixels: an exact position of 44.5 is drawn at 44, 45.5 at 46.
INSTANTIATE_TEST_SUITE_P(
    Cases, KelvoSliderLayout,
    ::testing::Values(
        LayoutCase{"BarAtMin", KelvoSlider::Bar, 97, 16, 0, 0, 100, 0, 0, 0, {3, 6, 91, 4}},
        LayoutCase{"RampAtMax", KelvoSlider::Ramp, 97, 16, 0, 0, 100, 100, 100, 88, {3, 3, 91, 10}},
        LayoutCase{"AboveMax", KelvoSlider::Bar, 97, 16, 0, 0, 100, 150, 100, 88, {3, 6, 91, 4}},
        LayoutCase{"BelowMin", KelvoSlider::Bar, 97, 16, 0, 0, 100, -5, 0, 0, {3, 6, 91, 4}},
        LayoutCase{
            "HalfToEvenDown", KelvoSlider::Bar, 98, 16, 0, 0, 100, 50, 50, 44, {3, 6, 92, 4}},
        LayoutCase{"HalfToEvenUp", KelvoSlider::Bar, 100, 16, 0, 0, 100, 50, 50, 46, {3, 6, 94, 4}},
        LayoutCase{
            "NegativeRange", KelvoSlider::Bar, 97, 16, 0, -100, -20, -60, -60, 44, {3, 6, 91, 4}},
        LayoutCase{"NegativeBelowMin",
                   KelvoSlider::Ramp,
                   97,
                   16,
                   0,
                   -100,
                   -20,
                   -200,
                   -100,
                   0,
                   {3, 3, 91, 10}},
        LayoutCase{"MinEqualsMax", KelvoSlider::Bar, 97, 16, 0, 10, 10, 50, 10, 0, {3, 6, 91, 4}},
        LayoutCase{"MinAboveMax", KelvoSlider::Bar, 97, 16, 0, 20, 10, 5, 10, 88, {3, 6, 91, 4}},
        LayoutCase{"WholeIntRange",
                   KelvoSlider::Bar,
                   97,
                   16,
                   0,
                   INT_MIN,
                   INT_MAX,
                   0,
                   0,
                   44,
                   {3, 6, 91, 4}},
        LayoutCase{"Border", KelvoSlider::Bar, 97, 16, 1, 0, 100, 100, 100, 87, {4, 6, 89, 4}},
        LayoutCase{"RampBorder", KelvoSlider::Ramp, 97, 16, 1, 0, 100, 0, 0, 1, {4, 4, 89, 8}},
        LayoutCase{
            "OddHeightTopToEven", KelvoSlider::Bar, 97, 15, 0, 0, 100, 0, 0, 0, {3, 6, 91, 4}},
        LayoutCase{"OddHeightTopUp", KelvoSlider::Bar, 97, 19, 0, 0, 100, 0, 0, 0, {3, 8, 91, 4}},
        LayoutCase{"RampOddHeight", KelvoSlider::Ramp, 97, 15, 0, 0, 100, 0, 0, 0, {3, 3, 91, 9}},
        LayoutCase{
            "NoWiderThanThumb", KelvoSlider::Bar, 5, 16, 0, 0, 100, 50, 50, 0, {3, 6, 0, 4}}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(KelvoSlider, LoweringMaxLeavesValueUntilItIsSetAgain) {
  auto slider = shownSlider(97, 16);
  slider->setValue(80);
  const int thumbLeft = thumbOf(*slider)->x();
  slider->setMax(50);
  EXPECT_EQ(slider->Value(), 80);
  EXPECT_EQ(thumbOf(*slider)->x(), thumbLeft);
  slider->setValue(slider->Value());
  EXPECT_EQ(slider->Value(), 50);
  EXPECT_EQ(thumbOf(*slider)->x(), 88);
}

TEST(KelvoSlider, ValueSetByTheProgramFiresNoScroll) {
  auto slider = shownSlider(97, 16);
  QSignalSpy scroll(slider.get(), &KelvoSlider::Scroll);
  QSignalSpy changed(slider.get(), &KelvoSlider::PropertyChanged);
  slider->setValue(42);
  EXPECT_EQ(scroll.count(), 0);
  ASSERT_EQ(changed.count(), 1);
  EXPECT_EQ(changed.at(0).at(0).toString(), "Value");
}

TEST(KelvoSlider, InvalidStyleOrBorderIsRefused) {
  KelvoSlider slider;
  try {
    slider.setStyle(static_cast<KelvoSlider::STYLE_MODE>(2));
    FAIL() << "no error";
  } catch (const plat::Error &e) {
    EXPECT_EQ(e.number(), 380);
  }
  EXPECT_THROW(slider.setBorderStyle(2), plat::Error);
  EXPECT_EQ(slider.Style(), KelvoSlider::Bar);
  EXPECT_EQ(slider.BorderStyle(), 0);
  // A generic property editor gets a refusal, not an exception.
  slider.setProperty("Style", 7);
  slider.setProperty("BorderStyle", -1);
  EXPECT_EQ(slider.Style(), KelvoSlider::Bar);
  EXPECT_EQ(slider.BorderStyle(), 0);
}

struct DragCase {
  const char *name;
  int width, min, max;
  int targetLeft;
  int expectedValue;
  int expectedLeft;
};

class KelvoSliderDrag : public ::testing::TestWithParam<DragCase> {};

TEST_P(KelvoSliderDrag, ValueFollowsTheThumb) {
  const DragCase &c = GetParam();
  auto slider = shownSlider(c.width, 16);
  slider->setMin(c.min);
  slider->setMax(c.max);
  slider->setValue(c.min);
  QSignalSpy scroll(slider.get(), &KelvoSlider::Scroll);

  dragThumbTo(*slider, {c.targetLeft});

  EXPECT_EQ(slider->Value(), c.expectedValue);
  EXPECT_EQ(thumbOf(*slider)->x(), c.expectedLeft);
  ASSERT_EQ(scroll.count(), 1);
  EXPECT_EQ(scroll.at(0).at(0).toInt(), c.expectedValue);
}

INSTANTIATE_TEST_SUITE_P(Cases, KelvoSliderDrag,
                         ::testing::Values(DragCase{"Middle", 393, 0, 60000, 192, 30000, 192},
                                           DragCase{"PastRightEnd", 393, 0, 60000, 500, 60000, 384},
                                           DragCase{"PastLeftEnd", 393, 0, 60000, -40, 0, 0},
                                           DragCase{"HalfToEvenDown", 97, 0, 11, 4, 0, 4},
                                           DragCase{"HalfToEvenUp", 97, 0, 11, 12, 2, 12},
                                           DragCase{"NegativeRange", 97, -100, -20, 33, -70, 33},
                                           DragCase{"NegativeHalfToEven", 97, -100, -89, 12, -98,
                                                    12},
                                           DragCase{"MinEqualsMax", 97, 10, 10, 50, 10, 50}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(KelvoSlider, ScrollFiresOnEveryMoveEvenWithoutChange) {
  auto slider = shownSlider(393, 16);
  slider->setMax(60000);
  QSignalSpy scroll(slider.get(), &KelvoSlider::Scroll);
  QSignalSpy changed(slider.get(), &KelvoSlider::PropertyChanged);

  dragThumbTo(*slider, {100, 100, 192, 384, 400});

  ASSERT_EQ(scroll.count(), 5);
  EXPECT_EQ(scroll.at(0).at(0).toInt(), scroll.at(1).at(0).toInt());
  EXPECT_EQ(scroll.at(2).at(0).toInt(), 30000);
  EXPECT_EQ(scroll.at(3).at(0).toInt(), 60000);
  EXPECT_EQ(scroll.at(4).at(0).toInt(), 60000);
  // A drag stores the value directly: no change notice.
  EXPECT_EQ(changed.count(), 0);
}

TEST(KelvoSlider, OnlyTheLeftButtonDragsAndOnlyWhenEnabled) {
  auto slider = shownSlider(97, 16);
  QSignalSpy scroll(slider.get(), &KelvoSlider::Scroll);

  dragThumbTo(*slider, {40}, Qt::RightButton);
  EXPECT_EQ(thumbOf(*slider)->x(), 0);

  slider->setEnabled(false);
  EXPECT_FALSE(slider->Enabled());
  dragThumbTo(*slider, {40});
  EXPECT_EQ(thumbOf(*slider)->x(), 0);
  EXPECT_EQ(slider->Value(), 0);
  EXPECT_EQ(scroll.count(), 0);
}

TEST(KelvoSlider, TheTrackIgnoresTheMouse) {
  auto slider = shownSlider(97, 16);
  QSignalSpy scroll(slider.get(), &KelvoSlider::Scroll);
  QTest::mouseClick(trackOf(*slider), Qt::LeftButton, {}, QPoint(60, 2));
  EXPECT_EQ(slider->Value(), 0);
  EXPECT_EQ(scroll.count(), 0);
}

TEST(KelvoSlider, StoredFormSurvivesTheHostsSettingsFile) {
  KelvoSlider original;
  original.setBackColor(QColor(10, 20, 30));
  original.setEnabled(false);
  original.setBorderStyle(1);
  original.setToolTipText("Volume Control");
  original.setMin(-5);
  original.setMax(65535);
  original.setValue(10922);
  original.setStyle(KelvoSlider::Ramp);

  const QString file = suite::test::freshDir("slider_bag") + "/form.ini";
  {
    QSettings out(file, QSettings::IniFormat);
    const QVariantMap bag = original.WriteProperties();
    for (auto it = bag.cbegin(); it != bag.cend(); ++it)
      out.setValue("VolumeControl/" + it.key(), it.value());
  }
  QSettings in(file, QSettings::IniFormat);
  in.beginGroup("VolumeControl");
  QVariantMap bag;
  for (const QString &key : in.childKeys())
    bag.insert(key, in.value(key));

  KelvoSlider restored;
  restored.ReadProperties(bag);
  EXPECT_EQ(restored.BackColor(), QColor(10, 20, 30));
  EXPECT_FALSE(restored.Enabled());
  EXPECT_EQ(restored.BorderStyle(), 1);
  EXPECT_EQ(restored.ToolTipText(), "Volume Control");
  EXPECT_EQ(thumbOf(restored)->toolTip(), "Volume Control");
  EXPECT_EQ(trackOf(restored)->toolTip(), "Volume Control");
  EXPECT_EQ(restored.Min(), -5);
  EXPECT_EQ(restored.Max(), 65535);
  EXPECT_EQ(restored.Value(), 10922);
  EXPECT_EQ(restored.Style(), KelvoSlider::Ramp);
  EXPECT_FALSE(restored.VolumeControl());
  EXPECT_EQ(restored.WriteProperties(), original.WriteProperties());
}

TEST(KelvoSlider, ReadingTakesDefaultsForWhatIsMissingOrUnreadable) {
  KelvoSlider slider;
  slider.setMin(7);
  slider.setStyle(KelvoSlider::Ramp);
  slider.ReadProperties({{"Min", "abc"},
                         {"Max", 50},
                         {"Value", 80}, // read after Max, so clamped
                         {"Style", 7},
                         {"BorderStyle", 3},
                         {"Enabled", "maybe"}});
  EXPECT_EQ(slider.Min(), 0);
  EXPECT_EQ(slider.Max(), 50);
  EXPECT_EQ(slider.Value(), 50);
  EXPECT_EQ(slider.Style(), KelvoSlider::Bar);
  EXPECT_EQ(slider.BorderStyle(), 0);
  EXPECT_TRUE(slider.Enabled());
}

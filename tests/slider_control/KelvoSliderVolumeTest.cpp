// Volume mode against the in-memory mixer: a change made to NullMixer::state() is what another
// program's change of the master volume or mute would be.
#include "slider_control/KelvoSlider.h"

#include "platform/audio/mixer/Mixer.h"
#include "platform/audio/mixer/NullMixer.h"
#include "platform/runtime/Error.h"

#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <memory>

using plat::audio::NullMixer;
using plat::audio::NullMixerState;

namespace {

// Upper bound for every wait on the slider's poll; a wait that reaches it fails the check.
constexpr int kDeadlineMs = 5000;

// Every test starts and ends with NullMixer's shared state reset, so a volume, mute or absence set
// in one test cannot leak into the next.
class KelvoSliderVolume : public ::testing::Test {
protected:
  void SetUp() override {
    // Never the real card, even when this program is run by hand.
    qputenv("SUITE_NULL_AUDIO", "1");
    NullMixer::resetState();
  }
  void TearDown() override { NullMixer::resetState(); }

  // The media panels' volume slider as their windows store it.
  static std::unique_ptr<KelvoSlider> volumeSlider(int width = 97) {
    // Max 65535 and Value 10922 are kept only when binding fails, as
    // WithoutAMixerItStaysAnOrdinarySlider checks; once bound, the mixer's range and volume take
    // their place.
    auto slider = std::make_unique<KelvoSlider>();
    slider->resize(width, 16);
    slider->show();
    slider->ReadProperties({{"Max", 65535},
                            {"Value", 10922},
                            {"Style", 1},
                            {"VolumeControl", true},
                            {"ToolTipText", "Volume Control"}});
    return slider;
  }

  // These find the poll timer and the thumb by object name, so the tests depend on the slider
  // keeping those names.
  static QTimer *pollOf(KelvoSlider &slider) { return slider.findChild<QTimer *>("Timer1"); }
  static QWidget *thumbOf(KelvoSlider &slider) { return slider.findChild<QWidget *>("pctButton"); }

  // Changes the volume elsewhere and waits until the slider shows it: proof that a poll ran.
  static bool pollSeesVolume(KelvoSlider &slider, int volume) {
    // Waiting for a volume the slider already shows would pass without any poll, so callers pass a
    // value that differs from the current one.
    NullMixer::state().volume = volume;
    return QTest::qWaitFor([&] { return slider.Value() == volume; }, kDeadlineMs);
  }
};

} // namespace

// Binding replaces the stored range with 0 to the mixer's max (255 here) and the value with the
// mixer's volume. While bound, setMax reports error 387, setMin also throws, and Min and Max stay
// as they were.
TEST_F(KelvoSliderVolume, BindingTakesTheMixersRangeAndFollowsItsVolume) {
  NullMixer::state().max = 255;
  NullMixer::state().volume = 100;
  auto slider = volumeSlider();

  EXPECT_TRUE(slider->VolumeControl());
  EXPECT_EQ(slider->Min(), 0);
  EXPECT_EQ(slider->Max(), 255);
  // This is waited for rather than checked at once, so it passes whether the bind reads the volume
  // at once or at the first poll.
  EXPECT_TRUE(QTest::qWaitFor([&] { return slider->Value() == 100; }, kDeadlineMs));
  EXPECT_TRUE(pollSeesVolume(*slider, 200));

  // try/catch is used in place of EXPECT_THROW so that the error's number can be checked as well.
  try {
    slider->setMax(100);
    FAIL() << "no error";
  } catch (const plat::Error &e) {
    EXPECT_EQ(e.number(), 387);
  }
  EXPECT_THROW(slider->setMin(1), plat::Error);
  EXPECT_EQ(slider->Min(), 0);
  EXPECT_EQ(slider->Max(), 255);
}

// MuteChanged carries the new mute state and fires once per change of the mixer's mute, not once
// per poll: two later polls (volumes 5 and 6) leave the count at 1.
TEST_F(KelvoSliderVolume, OutsideMuteFiresMuteChangedOncePerChange) {
  auto slider = volumeSlider();
  QSignalSpy muteChanged(slider.get(), &KelvoSlider::MuteChanged);

  NullMixer::state().muted = true;
  ASSERT_TRUE(QTest::qWaitFor([&] { return muteChanged.count() == 1; }, kDeadlineMs));
  EXPECT_TRUE(muteChanged.at(0).at(0).toBool());
  EXPECT_TRUE(slider->Muted());

  ASSERT_TRUE(pollSeesVolume(*slider, 5));
  ASSERT_TRUE(pollSeesVolume(*slider, 6));
  EXPECT_EQ(muteChanged.count(), 1);

  NullMixer::state().muted = false;
  ASSERT_TRUE(QTest::qWaitFor([&] { return muteChanged.count() == 2; }, kDeadlineMs));
  EXPECT_FALSE(muteChanged.at(1).at(0).toBool());
}

// A mute set by the host goes straight to the mixer, and the poll that follows (proved by volume
// 7) emits no MuteChanged for it.
TEST_F(KelvoSliderVolume, HostSettingMutedMutesWithoutAnEvent) {
  auto slider = volumeSlider();
  QSignalSpy muteChanged(slider.get(), &KelvoSlider::MuteChanged);

  slider->setMuted(true);
  EXPECT_TRUE(NullMixer::state().muted);
  EXPECT_TRUE(slider->Muted());
  ASSERT_TRUE(pollSeesVolume(*slider, 7));
  EXPECT_EQ(muteChanged.count(), 0);
}

// Width 393 gives the 384 pixels of travel that the arithmetic below uses. Volume 0 first puts the
// thumb at the left end, so a 192-pixel move covers half the range.
TEST_F(KelvoSliderVolume, DragWritesTheMixerAndHoldsThePoll) {
  auto slider = volumeSlider(393);
  ASSERT_TRUE(pollSeesVolume(*slider, 0));
  QSignalSpy scroll(slider.get(), &KelvoSlider::Scroll);
  QSignalSpy muteChanged(slider.get(), &KelvoSlider::MuteChanged);
  QWidget *thumb = thumbOf(*slider);

  // Pressing the thumb stops the poll timer. Until the release, each drag position is written to
  // the mixer, and outside changes are not read.
  QTest::mousePress(thumb, Qt::LeftButton, {}, QPoint(4, 8));
  EXPECT_FALSE(pollOf(*slider)->isActive());
  QTest::mouseMove(thumb, QPoint(4 + 192, 8));
  // 65535 * 192 / 384 = 32767.5, which goes to the even neighbour.
  EXPECT_EQ(slider->Value(), 32768);
  EXPECT_EQ(NullMixer::state().volume, 32768);
  ASSERT_EQ(scroll.count(), 1);

  // Changes made elsewhere during the drag do not reach the slider.
  NullMixer::state().volume = 1000;
  NullMixer::state().muted = true;
  QTest::qWait(200);
  EXPECT_EQ(slider->Value(), 32768);
  EXPECT_EQ(muteChanged.count(), 0);

  // Mouse positions are relative to the thumb, which has already moved, so its x is subtracted to
  // reach the far end of the track, 65535.
  QTest::mouseMove(thumb, QPoint(4 + 384 - thumb->x(), 8));
  EXPECT_EQ(NullMixer::state().volume, 65535);
  // The release restarts the poll. The outside mute set during the drag then arrives as exactly
  // one MuteChanged.
  QTest::mouseRelease(thumb, Qt::LeftButton, {}, QPoint(4, 8));
  EXPECT_EQ(NullMixer::state().volume, 65535);
  EXPECT_TRUE(pollOf(*slider)->isActive());

  // After the release the poll runs again.
  ASSERT_TRUE(QTest::qWaitFor([&] { return muteChanged.count() == 1; }, kDeadlineMs));
  EXPECT_TRUE(pollSeesVolume(*slider, 1000));
}

// Disabling the slider mid-drag must not leave the poll stopped: the release still restarts it,
// and the slider keeps following the mixer.
TEST_F(KelvoSliderVolume, DisabledDuringADragItStillFollowsTheMixerAfterwards) {
  auto slider = volumeSlider(393);
  QWidget *thumb = thumbOf(*slider);
  QTest::mousePress(thumb, Qt::LeftButton, {}, QPoint(4, 8));
  ASSERT_FALSE(pollOf(*slider)->isActive());
  slider->setEnabled(false);
  QTest::mouseRelease(thumb, Qt::LeftButton, {}, QPoint(4, 8));
  EXPECT_TRUE(pollOf(*slider)->isActive());
  EXPECT_TRUE(pollSeesVolume(*slider, 2000));
}

// With no mixer present the bind fails without an error. VolumeControl reads false, the stored Max
// and Value stay, no poll runs, Muted cannot be set, and Max can be written again.
TEST_F(KelvoSliderVolume, WithoutAMixerItStaysAnOrdinarySlider) {
  NullMixer::state().present = false;
  auto slider = volumeSlider();

  EXPECT_FALSE(slider->VolumeControl());
  EXPECT_EQ(slider->Max(), 65535);
  EXPECT_EQ(slider->Value(), 10922);
  EXPECT_FALSE(pollOf(*slider)->isActive());
  slider->setMuted(true);
  EXPECT_FALSE(slider->Muted());
  slider->setMax(100);
  EXPECT_EQ(slider->Max(), 100);
}

// Outside the tests the in-memory mixer never stands in: a machine without a master volume
// leaves the slider unbound.
TEST_F(KelvoSliderVolume, WithoutTheTestSwitchAMachineWithoutMasterVolumeDoesNotBind) {
  // Clearing the switch makes the slider look for a real mixer. Restore sets it back when the test
  // leaves, including through GTEST_SKIP.
  qunsetenv("SUITE_NULL_AUDIO");
  struct Restore {
    ~Restore() { qputenv("SUITE_NULL_AUDIO", "1"); }
  } restore;
  // Only a machine with no master volume can run this without touching the real card, so any other
  // machine skips it.
  if (plat::audio::Mixer::open())
    GTEST_SKIP() << "this machine has a master volume; the slider would bind to the real card";
  auto slider = volumeSlider();

  EXPECT_FALSE(slider->VolumeControl());
  EXPECT_EQ(slider->Value(), 10922);
  EXPECT_FALSE(pollOf(*slider)->isActive());
  EXPECT_FALSE(slider->Muted());
  slider->setMuted(true);
  EXPECT_FALSE(slider->Muted());
  slider->setValue(500);
  EXPECT_EQ(slider->Value(), 500);
  // The in-memory card was not touched.
  EXPECT_EQ(NullMixer::state().volume, NullMixerState().volume);
  EXPECT_FALSE(NullMixer::state().muted);
}

// A mixer without a mute switch still binds, but Muted stays false whether the host or the mixer
// sets it, and no MuteChanged fires.
TEST_F(KelvoSliderVolume, LineWithoutMuteSwitch) {
  NullMixer::state().hasMute = false;
  auto slider = volumeSlider();
  QSignalSpy muteChanged(slider.get(), &KelvoSlider::MuteChanged);

  EXPECT_TRUE(slider->VolumeControl());
  slider->setMuted(true);
  EXPECT_FALSE(slider->Muted());
  NullMixer::state().muted = true;
  ASSERT_TRUE(pollSeesVolume(*slider, 9));
  EXPECT_EQ(muteChanged.count(), 0);
}

// Unbinding stops the poll and keeps the mixer's 255 as the stored Max. After that, Max can be
// set, and setMuted no longer reaches the mixer.
TEST_F(KelvoSliderVolume, LeavingVolumeModeUnbinds) {
  NullMixer::state().max = 255;
  auto slider = volumeSlider();
  // A second bind keeps the first binding.
  slider->setVolumeControl(true);
  ASSERT_TRUE(pollSeesVolume(*slider, 50));

  slider->setVolumeControl(false);
  EXPECT_FALSE(slider->VolumeControl());
  EXPECT_FALSE(pollOf(*slider)->isActive());
  EXPECT_EQ(slider->Max(), 255);
  slider->setMax(1000);
  EXPECT_EQ(slider->Max(), 1000);
  slider->setMuted(true);
  EXPECT_FALSE(NullMixer::state().muted);
}

// With ambient user mode false, setVolumeControl only stores the flag: no poll starts and Max
// keeps its unset 100. The direct setters throw, setProperty is refused without throwing, and
// WriteProperties still saves the flag.
TEST_F(KelvoSliderVolume, InADesignerVolumeControlIsOnlyStored) {
  KelvoSlider slider;
  slider.setAmbientUserMode(false);
  slider.setVolumeControl(true);

  EXPECT_TRUE(slider.VolumeControl());
  EXPECT_FALSE(pollOf(slider)->isActive());
  EXPECT_EQ(slider.Max(), 100);
  EXPECT_THROW(slider.setMax(65535), plat::Error);
  try {
    slider.setMuted(true);
    FAIL() << "no error";
  } catch (const plat::Error &e) {
    EXPECT_EQ(e.number(), 387);
  }
  // A property editor is refused without an exception.
  slider.setProperty("Max", 65535);
  slider.setProperty("Muted", true);
  EXPECT_EQ(slider.Max(), 100);
  EXPECT_FALSE(NullMixer::state().muted);
  EXPECT_EQ(slider.WriteProperties().value("VolumeControl"), true);
}

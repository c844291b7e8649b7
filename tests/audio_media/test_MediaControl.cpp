#include "MediaTestHosts.h"

#include "platform/media/WaveData.h"
#include "platform/runtime/Error.h"
#include "platform/ui/MsgBox.h"
#include "tests/support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <QFileInfo>

#include <array>

using media_test::TlxRecordDialog;
using media_test::ZrkMainWindow;
using plat::media::WaveDevice;
using plat::ui::MsgBoxRecorder;
using State = MediaPanel::State;

namespace {

constexpr std::array<const char *, 9> playKeys{"PLAY",      "PAUSE",  "STOP",    "RECORD", "CLEAR",
                                               "BEGINNING", "REWIND", "FORWARD", "END"};

QString writeSilence(const QString &path, int ms) {
  plat::media::WaveData data;
  data.pcm = QByteArray(qsizetype(ms) * 16, '\0');
  EXPECT_TRUE(plat::media::writeWaveFile(path, data));
  return path;
}

class PanelTest : public ::testing::Test {
protected:
  void SetUp() override {
    MsgBoxRecorder::clear();
    dir = suite::test::freshDir(
        QString::fromLatin1(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    window.device()->setTimeSource(clock);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  }

  QString file(const char *name, int ms) {
    return writeSilence(dir + QLatin1Char('/') + QString::fromLatin1(name), ms);
  }
  QString path(const char *name) const {
    return dir + QLatin1Char('/') + QString::fromLatin1(name);
  }

  std::vector<bool> keysEnabled() const {
    std::vector<bool> enabled;
    enabled.reserve(playKeys.size());
    for (const char *key : playKeys)
      enabled.push_back(window.key(key)->isEnabled());
    return enabled;
  }
  int value() const { return window.positionSlider()->Value(); }

  QString dir;
  std::shared_ptr<plat::media::ManualTimeSource> clock =
      std::make_shared<plat::media::ManualTimeSource>();
  ZrkMainWindow window;
  MediaControl &mc = *window.objMC;
};

// The keys PLAY to END in each state, as the user reaches it.
struct KeyCase {
  const char *name;
  State state;
  std::vector<bool> enabled;
};

class KeyTable : public PanelTest, public ::testing::WithParamInterface<KeyCase> {};

TEST_P(KeyTable, KeysFollowTheState) {
  const State wanted = GetParam().state;
  if (wanted == State::Recording) {
    mc.RecordWaveFile(path("new.wav"));
    window.click("RECORD");
  } else if (wanted != State::Closed) {
    ASSERT_TRUE(mc.LoadWaveFile(file("a.wav", 5000), wanted != State::Stopped));
    if (wanted == State::Paused)
      window.click("PAUSE");
  }
  EXPECT_EQ(mc.state(), wanted);
  EXPECT_EQ(keysEnabled(), GetParam().enabled);
  // Stopping enables the position slider and closing disables it; the other states leave it.
  if (wanted == State::Closed || wanted == State::Stopped) {
    EXPECT_EQ(window.positionSlider()->isEnabled(), wanted == State::Stopped);
  }
}

const KeyCase keyCases[] = {
    {"Playing", State::Playing, {false, true, true, false, false, true, true, true, true}},
    {"Recording", State::Recording, {false, true, true, false, false, false, false, false, false}},
    {"Stopped", State::Stopped, {true, false, false, true, true, true, true, true, true}},
    {"Closed", State::Closed, {false, false, false, false, false, false, false, false, false}},
    {"Paused", State::Paused, {true, true, true, true, true, true, true, true, true}},
};

INSTANTIATE_TEST_SUITE_P(States, KeyTable, ::testing::ValuesIn(keyCases),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(MediaPanelTimes, MinutesAndSeconds) {
  const std::pair<qint64, const char *> cases[] = {
      {0, "00:00"}, {65000, "01:05"}, {61500, "01:01"}, {5999999, "99:59"}, {6000000, "100:00"}};
  for (const auto &[ms, text] : cases)
    EXPECT_EQ(MediaPanel::formatTime(ms), QString::fromLatin1(text)) << ms;
}

TEST_F(PanelTest, PlayRunsToTheEndAndStopsAtTheStart) {
  ASSERT_TRUE(mc.LoadWaveFile(file("a.wav", 3000), true));
  EXPECT_EQ(window.total(), QStringLiteral("00:03"));
  clock->advance(1200);
  EXPECT_EQ(value(), 1200);
  EXPECT_EQ(window.elapsed(), QStringLiteral("00:01"));

  clock->advance(5000);
  EXPECT_EQ(mc.state(), State::Stopped);
  EXPECT_EQ(value(), 0);
  EXPECT_EQ(window.elapsed(), QStringLiteral("00:00"));
  EXPECT_EQ(window.device()->Mode(), WaveDevice::ModeStop);
}

TEST_F(PanelTest, PauseHoldsThePositionAndPauseAgainResumesFromIt) {
  ASSERT_TRUE(mc.LoadWaveFile(file("a.wav", 5000), true));
  clock->advance(1500);
  window.click("PAUSE");
  EXPECT_EQ(mc.state(), State::Paused);
  clock->advance(1000); // a status update while paused leaves the slider alone
  EXPECT_EQ(value(), 1500);

  window.click("PAUSE");
  EXPECT_EQ(mc.state(), State::Playing);
  clock->advance(500);
  EXPECT_EQ(value(), 2000);
}

TEST_F(PanelTest, DraggingTheSliderSeeksWhilePlayingAndOnlyMovesTheThumbWhilePaused) {
  ASSERT_TRUE(mc.LoadWaveFile(file("a.wav", 10000), false));
  window.click("PLAY");
  clock->advance(1000);
  const int seek = window.drag(6000);
  EXPECT_NEAR(seek, 6000, 100);
  EXPECT_EQ(mc.state(), State::Playing);
  clock->advance(500);
  EXPECT_EQ(window.device()->Position(), seek + 500);
  EXPECT_EQ(value(), seek + 500);

  window.click("PAUSE");
  const int held = window.drag(2000);
  EXPECT_EQ(window.elapsed(), MediaPanel::formatTime(held));
  EXPECT_EQ(window.device()->Position(), seek + 500); // the device is not moved while paused
  window.click("PLAY");
  clock->advance(300);
  EXPECT_EQ(window.device()->Position(), held + 300);
}

TEST_F(PanelTest, RewindAndForwardStepByATenthAndStopAtTheEnds) {
  ASSERT_TRUE(mc.LoadWaveFile(file("a.wav", 12355), false));
  window.click("FORWARD");
  EXPECT_EQ(value(), 1236); // a tenth of 12355, rounded

  window.drag(900);
  window.click("REWIND");
  EXPECT_EQ(value(), 0);

  ASSERT_TRUE(mc.LoadWaveFile(file("b.wav", 60000), true));
  window.drag(59000);
  window.click("FORWARD");
  EXPECT_EQ(value(), 60000);
  EXPECT_EQ(mc.state(), State::Paused);

  ASSERT_TRUE(mc.LoadWaveFile(file("c.wav", 12345), false));
  window.click("FORWARD");
  EXPECT_EQ(value(), 1234);
}

TEST_F(PanelTest, BeginningRestartsAPlayFromZeroAndEndPausesAtTheEnd) {
  ASSERT_TRUE(mc.LoadWaveFile(file("a.wav", 4000), true));
  clock->advance(2000);
  window.click("BEGINNING");
  EXPECT_EQ(mc.state(), State::Playing);
  EXPECT_EQ(window.device()->Position(), 0);

  window.click("END");
  EXPECT_EQ(mc.state(), State::Paused);
  EXPECT_EQ(value(), 4000);
}

TEST_F(PanelTest, DoneOfAnAbortedCommandLeavesThePanelPlaying) {
  ASSERT_TRUE(mc.LoadWaveFile(file("a.wav", 4000), true));
  window.device()->setCommand(QStringLiteral("Stop")); // Done(4)
  EXPECT_EQ(mc.state(), State::Playing);
}

TEST_F(PanelTest, PlayWithNothingRecordedCountsAsPlayingButPlaysNothing) {
  mc.RecordWaveFile(path("new.wav"));
  const std::vector<bool> stoppedKeys = keysEnabled();
  window.click("PLAY");
  EXPECT_EQ(mc.state(), State::Playing);
  EXPECT_EQ(keysEnabled(), stoppedKeys);
  EXPECT_EQ(window.device()->Mode(), WaveDevice::ModeStop);

  window.drag(0); // counts as a seek while playing: paused, and playing again with length 0
  EXPECT_EQ(keysEnabled(), std::vector<bool>(9, true));
}

TEST_F(PanelTest, RecordingGrowsTheSliderAndSaveWritesTheWaveFile) {
  const QString name = file("msg.wav", 1000); // an earlier file of that name is replaced
  mc.RecordWaveFile(name);
  EXPECT_FALSE(QFileInfo::exists(name));
  EXPECT_EQ(mc.WaveLength(), 0);

  window.click("RECORD");
  clock->advance(2000);
  EXPECT_EQ(window.positionSlider()->Max(), 2000);
  EXPECT_EQ(value(), 2000);
  EXPECT_EQ(window.total(), QStringLiteral("00:02"));
  window.click("PAUSE");
  window.click("RECORD"); // goes on from the end
  clock->advance(1000);
  window.click("STOP");
  EXPECT_EQ(mc.state(), State::Stopped);
  EXPECT_EQ(window.positionSlider()->Max(), 3000);
  EXPECT_EQ(value(), 0);
  EXPECT_EQ(mc.WaveLength(), 3000);

  mc.SaveWaveFile();
  plat::media::WaveData back;
  ASSERT_EQ(plat::media::readWaveFile(name, back), plat::media::WaveReadStatus::Ok);
  EXPECT_EQ(back.sampleRate, 8000);
  EXPECT_EQ(back.channels, 1);
  EXPECT_EQ(back.frames(), 24000);
}

TEST_F(PanelTest, ClearAsksAndOnlyYesStartsANewRecording) {
  const QString name = path("msg.wav");
  mc.RecordWaveFile(name);
  window.click("RECORD");
  clock->advance(1000);
  window.click("STOP");
  mc.SaveWaveFile();
  ASSERT_TRUE(QFileInfo::exists(name));

  for (int answer : {plat::ui::No, plat::ui::Cancel}) {
    MsgBoxRecorder::answerNext(answer);
    window.click("CLEAR");
    EXPECT_EQ(mc.WaveLength(), 1000);
    EXPECT_TRUE(QFileInfo::exists(name));
  }
  MsgBoxRecorder::answerNext(plat::ui::Yes);
  window.click("CLEAR");
  ASSERT_EQ(MsgBoxRecorder::shown().size(), 3);
  EXPECT_EQ(MsgBoxRecorder::shown().at(0).text,
            QStringLiteral("Are you sure you want to clear the current recording?"));
  EXPECT_EQ(MsgBoxRecorder::shown().at(0).flags, plat::ui::YesNoCancel + plat::ui::Question);
  EXPECT_FALSE(QFileInfo::exists(name));
  EXPECT_EQ(mc.WaveLength(), 0);
  EXPECT_EQ(mc.state(), State::Stopped);
}

TEST_F(PanelTest, CloseDisablesTheKeysAndTheSliderAndClosesTheDevice) {
  ASSERT_TRUE(mc.LoadWaveFile(file("a.wav", 2000), true));
  mc.CloseWaveFile();
  EXPECT_EQ(mc.state(), State::Closed);
  EXPECT_EQ(keysEnabled(), std::vector<bool>(9, false));
  EXPECT_FALSE(window.positionSlider()->isEnabled());
  EXPECT_EQ(window.device()->Mode(), WaveDevice::ModeNotOpen);
}

TEST_F(PanelTest, AFileTheDeviceCannotOpenIsReportedAndChangesNothing) {
  QFile bad(path("bad.wav"));
  ASSERT_TRUE(bad.open(QIODevice::WriteOnly));
  bad.write("not a wave file at all");
  bad.close();

  EXPECT_FALSE(mc.LoadWaveFile(bad.fileName(), true));
  ASSERT_EQ(MsgBoxRecorder::shown().size(), 1);
  EXPECT_EQ(MsgBoxRecorder::shown().at(0).text,
            QStringLiteral("Cannot Load Message: ") +
                plat::media::waveErrorText(WaveDevice::ErrInvalidFile));
  EXPECT_EQ(MsgBoxRecorder::shown().at(0).flags, plat::ui::Critical);
  EXPECT_EQ(mc.state(), State::Closed);
}

TEST_F(PanelTest, MuteFollowsTheVolumeSliderAndTheKeyUnmutes) {
  emit window.volumeSlider()->MuteChanged(true);
  EXPECT_TRUE(window.key("MUTE")->isChecked());
  EXPECT_EQ(window.key("MUTE")->property("Image").toString(), QStringLiteral("MUTE"));

  window.click("MUTE");
  EXPECT_FALSE(window.key("MUTE")->isChecked());
  EXPECT_EQ(window.key("MUTE")->property("Image").toString(), QStringLiteral("UNMUTE"));
  EXPECT_FALSE(window.volumeSlider()->Muted());
}

TEST(MediaControlHost, AHostWithoutThePanelsControlsIsRefused) {
  QWidget bare;
  EXPECT_THROW(MediaControl{&bare}, plat::Error);
}

// TLX's copy: every RECORD starts a new recording from the beginning.
TEST(TlxMediaControl, RecordStartsOverEachTime) {
  const QString name = suite::test::freshDir(QStringLiteral("tlx")) + QStringLiteral("/g.wav");
  TlxRecordDialog dialog;
  auto clock = std::make_shared<plat::media::ManualTimeSource>();
  dialog.device()->setTimeSource(clock);
  dialog.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));

  dialog.objMC->RecordWaveFile(name);
  dialog.click("RECORD");
  clock->advance(2000);
  dialog.click("PAUSE");
  dialog.objMC->SaveWaveFile();
  ASSERT_TRUE(QFileInfo::exists(name));
  dialog.click("RECORD");
  EXPECT_FALSE(QFileInfo::exists(name)); // the earlier take is gone
  clock->advance(500);
  dialog.click("STOP");
  EXPECT_EQ(dialog.objMC->WaveLength(), 500);
}

} // namespace

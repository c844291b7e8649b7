#include "MediaTestHosts.h"

#include "platform/media/WaveData.h"
#include "platform/runtime/Error.h"
#include "platform/ui/MsgBox.h"
#include "tests/support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <QFileInfo>

using media_test::HoxConfigWindow;
using media_test::HoxRecordWindow;
using plat::ui::MsgBoxRecorder;
using State = MediaPanel::State;

namespace {

class ClsMMControlTest : public ::testing::Test {
protected:
  void SetUp() override {
    MsgBoxRecorder::clear();
    clsMMControl::bindSoundDeviceFlag(&soundDevice);
    prompts = suite::test::freshDir(
        QString::fromLatin1(::testing::UnitTest::GetInstance()->current_test_info()->name()));
  }
  void TearDown() override { clsMMControl::bindSoundDeviceFlag(nullptr); }

  void drive(media_test::PanelWindow &window) {
    window.device()->setTimeSource(clock);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  }

  QString prompt(const char *name) const {
    return prompts + QLatin1Char('/') + QString::fromLatin1(name);
  }

  bool soundDevice = true;
  QString prompts;
  std::shared_ptr<plat::media::ManualTimeSource> clock =
      std::make_shared<plat::media::ManualTimeSource>();
};

TEST_F(ClsMMControlTest, WithoutASoundDeviceThereIsNoPanelAndItsOperationsDoNothing) {
  soundDevice = false;
  HoxConfigWindow config(soundDevice);
  EXPECT_EQ(config.panel, nullptr);

  clsMMControl panel;
  EXPECT_FALSE(panel.Initialize(&config));
  EXPECT_FALSE(panel.LoadWaveFile(prompt("x.wav"), true));
  panel.RecordWaveFile(prompt("x.wav"));
  EXPECT_EQ(config.device()->Mode(), plat::media::WaveDevice::ModeNotOpen);
  EXPECT_FALSE(panel.SaveWaveFile(prompt("x.wav")));
  EXPECT_EQ(panel.WaveLength(), 0);
}

TEST_F(ClsMMControlTest, AWindowWithoutTheVolumeSliderFailsInitializeAndClearsTheFlag) {
  HoxConfigWindow config(soundDevice, false);
  EXPECT_EQ(config.panel, nullptr);
  EXPECT_FALSE(soundDevice);
}

TEST_F(ClsMMControlTest, InitializeClosesThePanelAndTakesTheMuteStateOfTheVolumeSlider) {
  HoxConfigWindow config(soundDevice);
  ASSERT_NE(config.panel, nullptr);
  EXPECT_EQ(config.panel->state(), State::Closed);
  EXPECT_FALSE(config.key("MUTE")->isChecked());
  EXPECT_EQ(config.key("MUTE")->property("Image").toString(), QStringLiteral("UNMUTE"));
  EXPECT_FALSE(config.key("PLAY")->isEnabled());
}

TEST_F(ClsMMControlTest, PromptRecordingOpensWhatTheFileHoldsAndClearKeepsTheFile) {
  // The recorder deletes NewPrompt.wav; the panel itself deletes nothing.
  plat::media::WaveData old;
  old.pcm = QByteArray(16000, '\0');
  ASSERT_TRUE(plat::media::writeWaveFile(prompt("kept.wav"), old));
  HoxConfigWindow config(soundDevice);
  drive(config);
  config.panel->RecordWaveFile(prompt("kept.wav"));
  EXPECT_EQ(config.panel->WaveLength(), 1000);

  MsgBoxRecorder::answerNext(plat::ui::Yes);
  config.click("CLEAR");
  EXPECT_TRUE(QFileInfo::exists(prompt("kept.wav")));
  EXPECT_EQ(config.panel->state(), State::Stopped);
}

TEST_F(ClsMMControlTest, RecordThenSaveUnderThePromptsName) {
  ASSERT_TRUE(plat::media::writeWaveFile(prompt("NewPrompt.wav"), plat::media::WaveData{}));
  HoxRecordWindow recorder(prompts);
  ASSERT_TRUE(recorder.initialised);
  drive(recorder);
  EXPECT_EQ(recorder.panel->WaveLength(), 0);

  recorder.click("RECORD");
  clock->advance(1500);
  recorder.click("STOP");
  EXPECT_EQ(recorder.panel->WaveLength(), 1500);
  EXPECT_TRUE(recorder.panel->SaveWaveFile(prompt("greeting.wav")));

  plat::media::WaveData back;
  ASSERT_EQ(plat::media::readWaveFile(prompt("greeting.wav"), back),
            plat::media::WaveReadStatus::Ok);
  EXPECT_EQ(back.frames(), 12000);
  EXPECT_EQ(recorder.device()->FileName(), prompt("greeting.wav"));
  EXPECT_FALSE(QFileInfo::exists(prompt("NewPrompt.wav")));

  // RECORD starts over on the file the device names now.
  recorder.click("RECORD");
  clock->advance(400);
  recorder.click("STOP");
  EXPECT_EQ(recorder.panel->WaveLength(), 400);
}

TEST_F(ClsMMControlTest, SaveReportsAFileNotSavedAndThrowsOtherDeviceErrors) {
  HoxRecordWindow recorder(prompts);
  drive(recorder);
  recorder.click("RECORD");
  clock->advance(300);
  EXPECT_FALSE(recorder.panel->SaveWaveFile(prompt("missing/folder.wav")));

  recorder.panel->CloseWaveFile();
  try {
    recorder.panel->SaveWaveFile(prompt("x.wav"));
    ADD_FAILURE() << "no error raised";
  } catch (const plat::Error &error) {
    EXPECT_EQ(error.number(), plat::media::WaveDevice::ErrDeviceNotOpen);
    EXPECT_EQ(error.source(), QStringLiteral("clsMMControl.SaveWaveFile()"));
    EXPECT_EQ(error.description(), recorder.device()->ErrorMessage());
  }
}

} // namespace

namespace {

TEST_F(ClsMMControlTest, InitializingAgainBindsTheKeysOnce) {
  plat::media::WaveData data;
  data.pcm = QByteArray(16000, '\0');
  ASSERT_TRUE(plat::media::writeWaveFile(prompt("p.wav"), data));
  HoxConfigWindow config(soundDevice);
  ASSERT_NE(config.panel, nullptr);
  ASSERT_TRUE(config.panel->Initialize(&config));
  drive(config);
  ASSERT_TRUE(config.panel->LoadWaveFile(prompt("p.wav"), true));
  // One PAUSE click pauses; bound twice, it would pause and resume at once.
  config.click("PAUSE");
  EXPECT_EQ(config.panel->state(), State::Paused);
}

} // namespace

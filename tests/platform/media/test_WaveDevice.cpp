#include "platform/media/TimeSource.h"
#include "platform/media/WaveData.h"
#include "platform/media/WaveDevice.h"
#include "platform/media/WaveDeviceCount.h"
#include "tests/support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>

#include <functional>
#include <memory>

using plat::media::ManualTimeSource;
using plat::media::WaveData;
using plat::media::WaveDevice;

namespace {

// 8000 Hz mono samples that differ from silence and from each other.
WaveData ramp(int ms) {
  WaveData data;
  const int frames = ms * 8;
  data.pcm.resize(qsizetype(frames) * 2);
  auto *s = reinterpret_cast<qint16 *>(data.pcm.data());
  for (int i = 0; i < frames; ++i)
    s[i] = qint16(1 + i % 30000);
  return data;
}

QByteArray fileBytes(const QString &path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

class WaveDeviceTest : public ::testing::Test {
public:
  void SetUp() override {
    dir = suite::test::freshDir(
        QString::fromLatin1(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    device.setTimeSource(clock);
  }

  QString path(const QString &name) const { return dir + QLatin1Char('/') + name; }

  QString rampFile(const QString &name, int ms) {
    QString p = path(name);
    EXPECT_TRUE(plat::media::writeWaveFile(p, ramp(ms)));
    return p;
  }

  void open(const QString &file) {
    device.setTimeFormat(0);
    device.setShareable(false);
    device.setDeviceType(QStringLiteral("WaveAudio"));
    device.setFileName(file);
    device.setUpdateInterval(50);
    device.setCommand(QStringLiteral("Open"));
  }

  void command(const char *verb) { device.setCommand(QString::fromLatin1(verb)); }
  WaveDevice &dev() { return device; }

  QString dir;
  std::shared_ptr<ManualTimeSource> clock = std::make_shared<ManualTimeSource>();
  WaveDevice device;
  QSignalSpy done{&device, &WaveDevice::Done};
  QSignalSpy status{&device, &WaveDevice::StatusUpdate};
};

TEST_F(WaveDeviceTest, NullDeviceIsChosenAndCountsAsOneWhenAskedFor) {
  EXPECT_TRUE(device.usesNullBackend());
  EXPECT_EQ(plat::media::waveOutDeviceCount(), 1);
}

TEST_F(WaveDeviceTest, PlayFollowsTheClockAndEndsWithDoneSuccessful) {
  open(rampFile(QStringLiteral("a.wav"), 2500));
  ASSERT_EQ(device.Error(), 0);
  EXPECT_EQ(device.Mode(), WaveDevice::ModeStop);
  EXPECT_EQ(device.Length(), 2500);
  EXPECT_EQ(device.Position(), 0);

  command("Play");
  EXPECT_EQ(device.Mode(), WaveDevice::ModePlay);
  clock->advance(1000);
  EXPECT_EQ(device.Position(), 1000);
  EXPECT_EQ(status.count(), 1);
  EXPECT_EQ(done.count(), 0);

  clock->advance(2000);
  ASSERT_EQ(done.count(), 1);
  EXPECT_EQ(done.at(0).at(0).toInt(), WaveDevice::NotifySuccessful);
  EXPECT_EQ(device.Mode(), WaveDevice::ModeStop);
  EXPECT_EQ(device.Position(), 2500);
}

TEST_F(WaveDeviceTest, PlayStartsAtFromOnceThenGoesOnFromWhereItStopped) {
  open(rampFile(QStringLiteral("a.wav"), 3000));
  device.setFrom(1000);
  command("Play");
  clock->advance(500);
  EXPECT_EQ(device.Position(), 1500);

  command("Stop");
  ASSERT_EQ(done.count(), 1);
  EXPECT_EQ(done.at(0).at(0).toInt(), WaveDevice::NotifyAborted);
  clock->advance(500);
  EXPECT_EQ(device.Position(), 1500);

  command("Play");
  clock->advance(200);
  EXPECT_EQ(device.Position(), 1700);
}

TEST_F(WaveDeviceTest, NotifyOffPlaysWithoutDone) {
  open(rampFile(QStringLiteral("a.wav"), 500));
  device.setNotify(false);
  device.setWait(true);
  command("Play");
  EXPECT_FALSE(device.Wait());
  clock->advance(1000);
  EXPECT_EQ(device.Mode(), WaveDevice::ModeStop);
  EXPECT_EQ(done.count(), 0);
}

TEST_F(WaveDeviceTest, RecordingANewFileAppendsSilenceAndSaveWritesIt) {
  const QString file = path(QStringLiteral("new.wav"));
  open(file);
  ASSERT_EQ(device.Error(), 0);
  EXPECT_EQ(device.Length(), 0);

  command("Record");
  EXPECT_EQ(device.Mode(), WaveDevice::ModeRecord);
  clock->advance(1500);
  EXPECT_EQ(device.Length(), 1500);
  EXPECT_EQ(device.Position(), 1500);
  command("Stop");
  EXPECT_FALSE(QFileInfo::exists(file)); // nothing reaches the disk before Save
  command("Save");
  ASSERT_EQ(device.Error(), 0);

  WaveData back;
  ASSERT_EQ(plat::media::readWaveFile(file, back), plat::media::WaveReadStatus::Ok);
  EXPECT_EQ(back.sampleRate, 8000);
  EXPECT_EQ(back.channels, 1);
  EXPECT_EQ(back.frames(), 12000);
  EXPECT_EQ(back.pcm, QByteArray(24000, '\0'));
  EXPECT_EQ(fileBytes(file).size(), 44 + 24000);
}

TEST_F(WaveDeviceTest, RecordFromAPositionReplacesWhatFollows) {
  const QString file = rampFile(QStringLiteral("a.wav"), 3000);
  open(file);
  device.setFrom(1000);
  command("Record");
  clock->advance(500);
  command("Stop");
  EXPECT_EQ(device.Length(), 1500);
  command("Save");

  WaveData back;
  ASSERT_EQ(plat::media::readWaveFile(file, back), plat::media::WaveReadStatus::Ok);
  ASSERT_EQ(back.frames(), 12000);
  EXPECT_EQ(back.pcm.left(16000), ramp(1000).pcm);
  EXPECT_EQ(back.pcm.mid(16000), QByteArray(8000, '\0'));
}

TEST_F(WaveDeviceTest, SavingUnchangedAudioKeepsTheFileWholeAndCopiesItUnderANewName) {
  // A wave file with a chunk of its own after the samples, as message files carry.
  const QString file = rampFile(QStringLiteral("msg.wav"), 200);
  {
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::Append));
    f.write(QByteArray("zrkI\x04\0\0\0abcd", 12));
  }
  const QByteArray original = fileBytes(file);

  open(file);
  ASSERT_EQ(device.Error(), 0);
  EXPECT_EQ(device.Length(), 200);
  command("Save");
  EXPECT_EQ(device.Error(), 0);
  EXPECT_EQ(fileBytes(file), original);

  device.setFileName(path(QStringLiteral("copy.wav")));
  command("Save");
  EXPECT_EQ(device.Error(), 0);
  EXPECT_EQ(fileBytes(path(QStringLiteral("copy.wav"))), original);
}

TEST_F(WaveDeviceTest, SavingANewRecordingWithNothingRecordedLeavesNoFile) {
  const QString file = path(QStringLiteral("empty.wav"));
  open(file);
  command("Save");
  EXPECT_EQ(device.Error(), 0);
  EXPECT_FALSE(QFileInfo::exists(file));
}

TEST_F(WaveDeviceTest, CloseAbortsPlayAndStopsStatusUpdates) {
  open(rampFile(QStringLiteral("a.wav"), 2000));
  command("Play");
  command("Close");
  ASSERT_EQ(done.count(), 1);
  EXPECT_EQ(done.at(0).at(0).toInt(), WaveDevice::NotifyAborted);
  EXPECT_EQ(device.Mode(), WaveDevice::ModeNotOpen);
  EXPECT_EQ(device.Length(), 0);
  clock->advance(5000);
  EXPECT_EQ(status.count(), 0);
  EXPECT_EQ(done.count(), 1);
}

TEST_F(WaveDeviceTest, ATruncatedWaveFilePlaysTheSamplesItHolds) {
  const QString file = rampFile(QStringLiteral("cut.wav"), 1000);
  QByteArray bytes = fileBytes(file);
  bytes.chop(8000); // the header still promises 1000 ms
  QFile f(file);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
  f.write(bytes);
  f.close();

  open(file);
  EXPECT_EQ(device.Error(), 0);
  EXPECT_EQ(device.Length(), 500);
}

struct ErrorCase {
  const char *name;
  std::function<void(WaveDeviceTest &)> act;
  int error;
};

class WaveDeviceErrors : public WaveDeviceTest, public ::testing::WithParamInterface<ErrorCase> {};

TEST_P(WaveDeviceErrors, CommandReportsItsErrorAndTheNextGoodCommandClearsIt) {
  GetParam().act(*this);
  EXPECT_EQ(device.Error(), GetParam().error);
  EXPECT_FALSE(device.ErrorMessage().isEmpty());

  open(rampFile(QStringLiteral("good.wav"), 100));
  EXPECT_EQ(device.Error(), 0);
  EXPECT_TRUE(device.ErrorMessage().isEmpty());
}

const ErrorCase errorCases[] = {
    {"PlayWhenNotOpen", [](WaveDeviceTest &t) { t.dev().setCommand(QStringLiteral("Play")); },
     WaveDevice::ErrDeviceNotOpen},
    {"UnknownCommand", [](WaveDeviceTest &t) { t.dev().setCommand(QStringLiteral("Rewind")); },
     WaveDevice::ErrUnrecognizedCommand},
    {"OtherDeviceType",
     [](WaveDeviceTest &t) {
       t.open(t.rampFile(QStringLiteral("a.wav"), 100));
       t.dev().setDeviceType(QStringLiteral("Sequencer"));
       t.dev().setCommand(QStringLiteral("Open"));
     },
     WaveDevice::ErrInvalidDeviceType},
    {"FolderMissing", [](WaveDeviceTest &t) { t.open(t.path(QStringLiteral("none/a.wav"))); },
     WaveDevice::ErrFileNotFound},
    {"NotAWaveFile",
     [](WaveDeviceTest &t) {
       QFile f(t.path(QStringLiteral("text.wav")));
       ASSERT_TRUE(f.open(QIODevice::WriteOnly));
       f.write("RIFF\x10\0\0\0WAVEfmt garbage that is not audio");
       f.close();
       t.open(f.fileName());
     },
     WaveDevice::ErrInvalidFile},
    {"FromBeyondTheEnd",
     [](WaveDeviceTest &t) {
       t.open(t.rampFile(QStringLiteral("a.wav"), 100));
       t.dev().setFrom(200);
       t.dev().setCommand(QStringLiteral("Play"));
     },
     WaveDevice::ErrOutOfRange},
    {"SaveIntoMissingFolder",
     [](WaveDeviceTest &t) {
       t.open(t.rampFile(QStringLiteral("a.wav"), 100));
       t.dev().setFileName(t.path(QStringLiteral("none/b.wav")));
       t.dev().setCommand(QStringLiteral("Save"));
     },
     WaveDevice::ErrFileNotSaved},
    {"TimeFormatOtherThanMilliseconds", [](WaveDeviceTest &t) { t.dev().setTimeFormat(3); },
     WaveDevice::ErrBadTimeFormat},
    {"OpenWithoutFileName", [](WaveDeviceTest &t) { t.open(QString()); },
     WaveDevice::ErrFileNameRequired},
};

INSTANTIATE_TEST_SUITE_P(Table, WaveDeviceErrors, ::testing::ValuesIn(errorCases),
                         [](const auto &info) { return std::string(info.param.name); });

} // namespace

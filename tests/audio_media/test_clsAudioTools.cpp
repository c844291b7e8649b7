#include "audio_media/clsAudioTools.h"
#include "platform/runtime/Error.h"
#include "tests/platform/audio/codec/WaveBuilder.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/TestHelpers.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTimer>

#include <functional>

using plat::audio::AudioFile;
using plat::audio::AudioInformation;

using suite::test::errorOf;

namespace {

enum class Kind { Vox, Wave, G726 };

using Conversion = void (clsAudioTools::*)(const QString &, const QString &);

struct ConversionCase {
  const char *name;
  Conversion convert;
  Kind from;
  Kind to;
};

const ConversionCase kConversions[] = {
    {"ConvertVoxToWave", &clsAudioTools::ConvertVoxToWave, Kind::Vox, Kind::Wave},
    {"ConvertWaveToVox", &clsAudioTools::ConvertWaveToVox, Kind::Wave, Kind::Vox},
    {"ConvertWaveToG726", &clsAudioTools::ConvertWaveToG726, Kind::Wave, Kind::G726},
    {"ConvertVoxToG726", &clsAudioTools::ConvertVoxToG726, Kind::Vox, Kind::G726},
    {"ConvertG726ToVox", &clsAudioTools::ConvertG726ToVox, Kind::G726, Kind::Vox},
};

QString extension(Kind kind) {
  switch (kind) {
  case Kind::Vox:
    return QStringLiteral("vox");
  case Kind::Wave:
    return QStringLiteral("wav");
  case Kind::G726:
    return QStringLiteral("g726");
  }
  return {};
}

void setFormat(AudioFile &file, Kind kind) {
  switch (kind) {
  case Kind::Vox:
    file.setVoxFormat(6000);
    break;
  case Kind::Wave:
    file.setPcmFormat(8000, 1, 16);
    break;
  case Kind::G726:
    file.setG726Format(AudioFile::G726Format32k);
    break;
  }
}

// A file of the kind holding the samples, made through the layer directly.
void encode(const QString &path, Kind kind, const std::vector<int16_t> &samples) {
  AudioFile out;
  setFormat(out, kind);
  out.createFile(path);
  ASSERT_EQ(out.status(), AudioFile::StatusWriting) << path.toStdString();
  if (!samples.empty())
    out.write(samples);
  ASSERT_EQ(out.close(), 0);
}

std::vector<int16_t> decode(const QString &path, Kind kind) {
  AudioFile in;
  setFormat(in, kind);
  in.openFile(path);
  std::vector<int16_t> all;
  std::vector<int16_t> block;
  if (in.status() != AudioFile::StatusReading)
    return all;
  while (in.readBlock(10000, block) > 0)
    all.insert(all.end(), block.begin(), block.end());
  return all;
}

class clsAudioToolsTest : public ::testing::Test {
protected:
  void SetUp() override {
    dir = suite::test::freshDir(
        QString::fromLatin1(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    QDir(dir).mkpath(QStringLiteral("tmp"));
    tools.sTempDirectory = dir + QStringLiteral("/tmp/");
  }

  QString path(const QString &name) const { return dir + QLatin1Char('/') + name; }
  QString temp(const QString &name) const { return dir + QStringLiteral("/tmp/") + name; }

  QString dir;
  clsAudioTools tools;
  const std::vector<int16_t> sound = audiotest::chord(12000);
};

TEST_F(clsAudioToolsTest, EachConversionMakesItsTargetWithTheSameSound) {
  for (const ConversionCase &c : kConversions) {
    SCOPED_TRACE(c.name);
    const QString source = path(QStringLiteral("source.") + extension(c.from));
    const QString target = path(QStringLiteral("target.") + extension(c.to));
    QFile::remove(source);
    QFile::remove(target);
    encode(source, c.from, sound);
    const QByteArray sourceBytes = audiotest::readBytes(source);

    (tools.*c.convert)(source, target);

    ASSERT_TRUE(QFile::exists(target));
    EXPECT_EQ(audiotest::readBytes(source), sourceBytes);
    EXPECT_FALSE(QFile::exists(temp(QStringLiteral("out.") + extension(c.to))));
    if (c.to == Kind::Wave) {
      const audiotest::WaveData wave = audiotest::readWave(target);
      EXPECT_EQ(wave.rate, 8000);
      EXPECT_EQ(wave.channels, 1);
      EXPECT_EQ(wave.format, SF_FORMAT_WAV | SF_FORMAT_PCM_16);
    } else {
      // Both codecs store 4 bits a sample: VOX at 6000, G.726 at 8000 samples a second.
      EXPECT_EQ(QFile(target).size(), c.to == Kind::Vox ? 4500 : 6000);
    }
    const std::vector<int16_t> result = decode(target, c.to);
    EXPECT_EQ(result.size(), sound.size());
    const audiotest::Alignment best = audiotest::bestAlignment(sound, result, 20);
    EXPECT_EQ(best.lag, 0);
    EXPECT_GT(best.snr, 10.0);
  }
}

TEST_F(clsAudioToolsTest, FailuresLeaveNoTargetOrTheOldOne) {
  for (const ConversionCase &c : kConversions) {
    SCOPED_TRACE(c.name);
    const QString source = path(QStringLiteral("source.") + extension(c.from));
    const QString tempOut = temp(QStringLiteral("out.") + extension(c.to));
    QFile::remove(source);
    encode(source, c.from, sound);

    // An earlier conversion leaves its input in the temporary folder; a missing source must
    // not have that converted in its place.
    const QString first = path(QStringLiteral("first.") + extension(c.to));
    QFile::remove(first);
    (tools.*c.convert)(source, first);
    ASSERT_TRUE(QFile::exists(first));
    const QString missingTarget = path(QStringLiteral("fromMissing.") + extension(c.to));
    (tools.*c.convert)(path(QStringLiteral("missing.") + extension(c.from)), missingTarget);
    EXPECT_FALSE(QFile::exists(missingTarget));
    EXPECT_FALSE(QFile::exists(tempOut));

    // A target that cannot be written: the result stays in the temporary folder.
    const QString unwritable = path(QStringLiteral("no/such/folder/target.") + extension(c.to));
    (tools.*c.convert)(source, unwritable);
    EXPECT_FALSE(QFile::exists(unwritable));
    EXPECT_EQ(audiotest::readBytes(tempOut), audiotest::readBytes(first));

    // A target that exists keeps its content; the result again stays behind.
    const QString existing = path(QStringLiteral("existing.") + extension(c.to));
    ASSERT_TRUE(audiotest::writeBytes(existing, "old content"));
    (tools.*c.convert)(source, existing);
    EXPECT_EQ(audiotest::readBytes(existing), QByteArray("old content"));
    EXPECT_EQ(audiotest::readBytes(tempOut), audiotest::readBytes(first));

    // An empty source gives an empty target.
    const QString empty = path(QStringLiteral("empty.") + extension(c.from));
    const QString emptyTarget = path(QStringLiteral("fromEmpty.") + extension(c.to));
    QFile::remove(emptyTarget);
    encode(empty, c.from, {});
    (tools.*c.convert)(empty, emptyTarget);
    ASSERT_TRUE(QFile::exists(emptyTarget));
    EXPECT_TRUE(decode(emptyTarget, c.to).empty());
    if (c.to != Kind::Wave) {
      EXPECT_EQ(QFile(emptyTarget).size(), 0);
    }
  }
}

TEST_F(clsAudioToolsTest, SourceThatIsNoWaveFileGivesNoTarget) {
  ASSERT_TRUE(audiotest::writeBytes(path("empty.wav"), {}));
  ASSERT_TRUE(audiotest::writeBytes(path("text.wav"), "This is not a wave file."));
  for (const char *name : {"empty.wav", "text.wav"}) {
    SCOPED_TRACE(name);
    tools.ConvertWaveToVox(path(name), path("target.vox"));
    EXPECT_FALSE(QFile::exists(path("target.vox")));
    EXPECT_FALSE(QFile::exists(temp("out.vox")));
  }
}

TEST_F(clsAudioToolsTest, TemporaryFolderIsNeededAndMayLackItsClosingSeparator) {
  encode(path("a.vox"), Kind::Vox, sound);
  tools.sTempDirectory.clear();
  tools.ConvertVoxToWave(path("a.vox"), path("a.wav"));
  EXPECT_FALSE(QFile::exists(path("a.wav")));

  tools.sTempDirectory = dir + QStringLiteral("/tmp");
  tools.ConvertVoxToWave(path("a.vox"), path("a.wav"));
  EXPECT_TRUE(QFile::exists(path("a.wav")));
  // The second conversion replaces the temporary input of the first.
  encode(path("b.vox"), Kind::Vox, audiotest::tone(800));
  tools.ConvertVoxToWave(path("b.vox"), path("b.wav"));
  EXPECT_EQ(audiotest::readBytes(temp("in.vox")), audiotest::readBytes(path("b.vox")));
}

TEST_F(clsAudioToolsTest, EventLoopRunsBetweenBlocksButCannotStartASecondConversion) {
  // 35000 units: four blocks.
  ASSERT_TRUE(audiotest::writeWave(path("long.wav"), audiotest::chord(35000)));
  ASSERT_TRUE(audiotest::writeWave(path("other.wav"), sound));
  int ticks = 0;
  QTimer timer;
  timer.setInterval(0);
  QObject::connect(&timer, &QTimer::timeout, [&] {
    if (++ticks == 1)
      tools.ConvertWaveToVox(path("other.wav"), path("nested.vox"));
  });
  timer.start();
  tools.ConvertWaveToVox(path("long.wav"), path("long.vox"));
  timer.stop();

  EXPECT_GE(ticks, 4);
  EXPECT_FALSE(QFile::exists(path("nested.vox")));
  EXPECT_EQ(decode(path("long.vox"), Kind::Vox).size(), 35000U);
}

// Speech made by espeak-ng goes wave -> VOX -> wave through the converter and through sox; our
// round trip must line up with the original and lose at most 1 dB more than sox's.
TEST_F(clsAudioToolsTest, SpeechRoundTripIsAsGoodAsSoxAndLinedUp) {
  const QString espeak = QStandardPaths::findExecutable(QStringLiteral("espeak-ng"));
  const QString sox = QStandardPaths::findExecutable(QStringLiteral("sox"));
  if (espeak.isEmpty() || sox.isEmpty())
    GTEST_SKIP() << "espeak-ng and sox are needed";
  const auto run = [](const QString &program, const QStringList &arguments) {
    QProcess process;
    process.start(program, arguments);
    return process.waitForFinished(60000) && process.exitStatus() == QProcess::NormalExit &&
           process.exitCode() == 0;
  };
  ASSERT_TRUE(run(espeak, {QStringLiteral("-w"), path("speech22k.wav"),
                           QStringLiteral("Please leave your message after the tone. Press "
                                          "pound when you are finished, or hang up.")}));
  ASSERT_TRUE(
      run(sox, {path("speech22k.wav"), "-r", "8000", "-c", "1", "-b", "16", path("speech.wav")}));
  ASSERT_TRUE(run(sox, {path("speech.wav"), "-t", "vox", "-r", "6000", path("sox.vox")}));
  ASSERT_TRUE(run(sox, {"-t", "vox", "-r", "6000", path("sox.vox"), "-r", "8000", "-b", "16",
                        path("sox.wav")}));

  tools.ConvertWaveToVox(path("speech.wav"), path("ours.vox"));
  tools.ConvertVoxToWave(path("ours.vox"), path("ours.wav"));

  const audiotest::WaveData original = audiotest::readWave(path("speech.wav"));
  const audiotest::WaveData ours = audiotest::readWave(path("ours.wav"));
  const audiotest::WaveData soxs = audiotest::readWave(path("sox.wav"));
  ASSERT_TRUE(original.ok && ours.ok && soxs.ok);
  ASSERT_GT(original.samples.size(), 16000U);
  // VOX holds whole bytes of two samples at 6000 a second: 8 samples at 8000.
  EXPECT_NEAR(double(ours.samples.size()), double(original.samples.size()), 8.0);

  const audiotest::Alignment oursBest =
      audiotest::bestAlignment(original.samples, ours.samples, 40);
  const audiotest::Alignment soxBest = audiotest::bestAlignment(original.samples, soxs.samples, 40);
  EXPECT_LE(std::abs(oursBest.lag), 2);
  EXPECT_GE(oursBest.snr, soxBest.snr - 1.0)
      << "ours " << oursBest.snr << " dB, sox " << soxBest.snr << " dB";
}

TEST_F(clsAudioToolsTest, MessageInformationSurvivesWriteAndReadUnderItsOwnName) {
  for (const char *name : {"msg.ZRK", "msg.wav", "msg.WAV"}) {
    SCOPED_TRACE(name);
    const QString file = path(name);
    ASSERT_TRUE(audiotest::writeWave(file, sound));
    tools.AudioFileInfo.setTo(QStringLiteral("Front Desk (100)"));
    tools.AudioFileInfo.setFrom(QStringLiteral("caller@example.com"));
    tools.AudioFileInfo.setDate(QStringLiteral("2024.01.31 23:59:58"));
    tools.AudioFileInfo.setFlags(AudioInformation::FlagNew | AudioInformation::FlagUrgent);
    tools.AudioFileInfo.setSubject(QStringLiteral("Order ; [V42]"));
    tools.SetWaveFileInfo(file);

    clsAudioTools reader;
    reader.GetWaveFileInfo(file);
    EXPECT_EQ(reader.AudioFileInfo.to(), QStringLiteral("Front Desk (100)"));
    EXPECT_EQ(reader.AudioFileInfo.from(), QStringLiteral("caller@example.com"));
    EXPECT_EQ(reader.AudioFileInfo.date(), QStringLiteral("2024.01.31 23:59:58"));
    EXPECT_EQ(reader.AudioFileInfo.flags(), 3);
    EXPECT_EQ(reader.AudioFileInfo.subject(), QStringLiteral("Order ; [V42]"));
    EXPECT_EQ(QDir(dir).entryList(QDir::Files), QStringList{QString::fromLatin1(name)});
    EXPECT_EQ(audiotest::readWave(file).samples, sound);
    QFile::remove(file);
  }
}

TEST_F(clsAudioToolsTest, FailedReadGivesTheFileItsNameBack) {
  ASSERT_TRUE(audiotest::writeBytes(path("msg.ZRK"), "no wave here"));
  EXPECT_EQ(errorOf([&] { tools.GetWaveFileInfo(path("msg.ZRK")); }), AudioInformation::ErrNotWave);
  EXPECT_EQ(errorOf([&] { tools.SetWaveFileInfo(path("msg.ZRK")); }), AudioInformation::ErrNotWave);
  EXPECT_EQ(QDir(dir).entryList(QDir::Files), QStringList{QStringLiteral("msg.ZRK")});
  EXPECT_EQ(audiotest::readBytes(path("msg.ZRK")), QByteArray("no wave here"));

  // The temporary name is taken: nothing is renamed.
  ASSERT_TRUE(audiotest::writeBytes(path("msg.ZRK.wav"), "someone else's"));
  EXPECT_EQ(errorOf([&] { tools.GetWaveFileInfo(path("msg.ZRK")); }), 58);
  EXPECT_EQ(audiotest::readBytes(path("msg.ZRK")), QByteArray("no wave here"));
  EXPECT_EQ(audiotest::readBytes(path("msg.ZRK.wav")), QByteArray("someone else's"));

  EXPECT_EQ(errorOf([&] { tools.GetWaveFileInfo(path("gone.ZRK")); }), 53);
}

} // namespace

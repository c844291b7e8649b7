#include "platform/audio/codec/AudioFile.h"
#include "platform/audio/codec/AudioInformation.h"
#include "platform/runtime/Error.h"
#include "tests/platform/audio/codec/WaveBuilder.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/TestHelpers.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include <functional>

using plat::audio::AudioFile;
using plat::audio::AudioInformation;

using suite::test::errorOf;

namespace {

class AudioInformationTest : public ::testing::Test {
protected:
  void SetUp() override {
    dir = suite::test::freshDir(
        QString::fromLatin1(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    file = dir + QStringLiteral("/msg.wav");
  }

  static AudioInformation sampleInfo() {
    AudioInformation info;
    info.setTo(QStringLiteral("Jane Doe (101)"));
    info.setFrom(QStringLiteral("Zoë Łukasz <zoe@example.com>"));
    info.setDate(QStringLiteral("2003.02.28 13:05:09"));
    info.setFlags(AudioInformation::FlagUrgent | AudioInformation::FlagNew |
                  AudioInformation::FlagPrivate);
    info.setSubject(QStringLiteral("Call back; [V1234]"));
    return info;
  }

  static void expectSame(const AudioInformation &a, const AudioInformation &b) {
    EXPECT_EQ(a.to(), b.to());
    EXPECT_EQ(a.from(), b.from());
    EXPECT_EQ(a.date(), b.date());
    EXPECT_EQ(a.flags(), b.flags());
    EXPECT_EQ(a.subject(), b.subject());
  }

  // The frames as our own layer reads them: the audio a player would get.
  static std::vector<int16_t> audioOf(const QString &path) {
    AudioFile in;
    in.setPcmFormat(8000, 1, 16);
    in.openFile(path);
    std::vector<int16_t> all;
    std::vector<int16_t> block;
    if (in.status() != AudioFile::StatusReading)
      return all;
    while (in.readBlock(4096, block) > 0)
      all.insert(all.end(), block.begin(), block.end());
    return all;
  }

  QString dir;
  QString file;
  const std::vector<int16_t> audio = audiotest::chord(3001);
};

TEST_F(AudioInformationTest, SurvivesWriteAndReadAndLeavesEverythingElseAsItWas) {
  // A chunk of someone else's with an odd length, before and after the audio.
  const QByteArray foreignBefore = audiotest::chunk("abcd", "xyz");
  const QByteArray foreignAfter = audiotest::chunk("LIST", "INFOtail!");
  ASSERT_TRUE(audiotest::writeBytes(file, audiotest::waveFile(audio, foreignBefore, foreignAfter)));
  ASSERT_TRUE(QFile::setPermissions(file, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup));
  const QByteArray dataChunk =
      audiotest::chunk("data", audiotest::readBytes(file).mid(44 + foreignBefore.size(), 6002));

  sampleInfo().writeToFile(file);
  AudioInformation read;
  read.readFromFile(file);
  expectSame(read, sampleInfo());

  const QByteArray bytes = audiotest::readBytes(file);
  EXPECT_TRUE(bytes.contains(foreignBefore));
  EXPECT_TRUE(bytes.contains(foreignAfter));
  EXPECT_TRUE(bytes.contains(dataChunk));
  EXPECT_EQ(audiotest::readWave(file).samples, audio);
  const QFile::Permissions modeBits = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                      QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup |
                                      QFile::ReadOther | QFile::WriteOther | QFile::ExeOther;
  EXPECT_EQ(QFile::permissions(file) & modeBits,
            QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup);

  // Written again: one chunk, with the new values.
  AudioInformation changed = sampleInfo();
  changed.setSubject(QString());
  changed.setFlags(AudioInformation::FlagNew);
  changed.writeToFile(file);
  read.readFromFile(file);
  expectSame(read, changed);
  EXPECT_EQ(audiotest::readBytes(file).count("vmsg"), 1);
  EXPECT_EQ(audioOf(file), audio);
}

TEST_F(AudioInformationTest, WaveWithoutInformationGivesEmptyFields) {
  ASSERT_TRUE(audiotest::writeWave(file, audio));
  AudioInformation info = sampleInfo();
  info.readFromFile(file);
  expectSame(info, AudioInformation());
}

TEST_F(AudioInformationTest, DamagedChunkGivesAnErrorAndLeavesTheAudioReadable) {
  const QByteArray goodTexts = audiotest::le16(2) + "To" + audiotest::le16(4) + "From" +
                               audiotest::le16(0) + audiotest::le16(1) + "S";
  struct Case {
    const char *name;
    QByteArray before; // chunks before the data
    QByteArray after;  // bytes after the data
  };
  const Case cases[] = {
      {"text longer than the chunk",
       audiotest::chunk("vmsg", "\x01\x02" + audiotest::le16(50) + "To"),
       {}},
      {"texts missing", audiotest::chunk("vmsg", "\x01\x02" + audiotest::le16(2) + "To"), {}},
      {"empty body", audiotest::chunk("vmsg", {}), {}},
      {"unknown layout", audiotest::chunk("vmsg", "\x07\x02" + goodTexts), {}},
      {"size past the end of the file",
       {},
       QByteArray("vmsg") + audiotest::le32(4000) + "\x01\x02" + goodTexts},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    const QByteArray bytes = audiotest::waveFile(audio, c.before, c.after);
    ASSERT_TRUE(audiotest::writeBytes(file, bytes));
    AudioInformation info;
    EXPECT_EQ(errorOf([&] { info.readFromFile(file); }), AudioInformation::ErrDamagedInfo);
    EXPECT_EQ(audiotest::readBytes(file), bytes);
    EXPECT_EQ(audioOf(file), audio);
  }
}

TEST_F(AudioInformationTest, FilesItCannotHandleGiveErrorsAndStayUnchanged) {
  struct Case {
    const char *name;
    QByteArray bytes;
    int error;
  };
  const Case cases[] = {
      {"not a wave file", "Just some text, long enough to be a header.",
       AudioInformation::ErrNotWave},
      {"too short", "RIFF", AudioInformation::ErrNotWave},
      {"chunk past the end", audiotest::waveFile(audio) + "junk" + audiotest::le32(99),
       AudioInformation::ErrDamagedFile},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    QByteArray bytes = c.bytes;
    if (bytes.startsWith("RIFF") && bytes.size() > 8) // make the RIFF size cover the junk
      bytes.replace(4, 4, audiotest::le32(quint32(bytes.size() - 8)));
    ASSERT_TRUE(audiotest::writeBytes(file, bytes));
    AudioInformation info;
    EXPECT_EQ(errorOf([&] { info.readFromFile(file); }), c.error);
    EXPECT_EQ(errorOf([&] { sampleInfo().writeToFile(file); }), c.error);
    EXPECT_EQ(audiotest::readBytes(file), bytes);
  }

  AudioInformation info;
  EXPECT_EQ(errorOf([&] { info.readFromFile(dir + "/missing.wav"); }), AudioInformation::ErrOpen);

  ASSERT_TRUE(audiotest::writeWave(file, audio));
  const QByteArray before = audiotest::readBytes(file);
  info.setSubject(QString(70000, QLatin1Char('x')));
  EXPECT_EQ(errorOf([&] { info.writeToFile(file); }), AudioInformation::ErrFieldTooLong);
  EXPECT_EQ(audiotest::readBytes(file), before);
}

// Malformed waves a reader still takes: writing either refuses and leaves the file as it was, or
// writes one that reads back the information and reads its audio exactly as before.
TEST_F(AudioInformationTest, MalformedWavesAreWrittenOnlyWhenTheyReadTheSameAfter) {
  const std::vector<int16_t> samples = audiotest::chord(200); // 400 bytes of audio
  const QByteArray wave = audiotest::waveFile(samples);
  const auto withRiffSize = [](QByteArray bytes, qint64 size) {
    bytes.replace(4, 4, audiotest::le32(quint32(size)));
    return bytes;
  };
  const auto riffSize = [](const QByteArray &bytes) { return qint64(bytes.size()) - 8; };
  const QByteArray emptyData = audiotest::waveFile(samples, {}, audiotest::chunk("data", {}));
  const QByteArray twoData =
      audiotest::waveFile(samples, {}, audiotest::chunk("data", QByteArray(200, '\x22')));
  enum Expect { Refused, Written, Either };
  const struct {
    const char *name;
    QByteArray bytes;
    Expect expect;
  } cases[] = {
      // The fuzzed file: the RIFF size 8 bytes short leaves a second, empty "data" outside it.
      {"RIFF size 8 short, a second empty data chunk",
       withRiffSize(emptyData, riffSize(emptyData) - 8), Refused},
      {"two data chunks", twoData, Refused},
      {"RIFF size 8 short, two data chunks", withRiffSize(twoData, riffSize(twoData) - 8), Refused},
      {"RIFF size 0", withRiffSize(wave, 0), Written},
      {"RIFF size counting only the format", withRiffSize(wave, 4 + 24), Written},
      {"RIFF size ending inside the audio", withRiffSize(wave, riffSize(wave) - 100), Either},
      {"RIFF size past the end of the file", withRiffSize(wave, riffSize(wave) + 1000), Either},
      {"bytes after the RIFF form", wave + "trailing bytes", Either},
      {"the last byte cut off", audiotest::waveFile(samples).chopped(1), Either},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(audiotest::writeBytes(file, c.bytes));
    const audiotest::WaveData audioBefore = audiotest::readWave(file);
    const std::vector<int16_t> framesBefore = audioOf(file);
    const int error = errorOf([&] { sampleInfo().writeToFile(file); });
    if (c.expect != Either) {
      EXPECT_EQ(error, c.expect == Refused ? AudioInformation::ErrDamagedFile : 0);
    }
    if (error != 0) {
      EXPECT_EQ(audiotest::readBytes(file), c.bytes);
      continue;
    }
    AudioInformation read;
    EXPECT_EQ(errorOf([&] { read.readFromFile(file); }), 0);
    expectSame(read, sampleInfo());
    const audiotest::WaveData audioAfter = audiotest::readWave(file);
    EXPECT_EQ(audioAfter.ok, audioBefore.ok);
    EXPECT_EQ(audioAfter.rate, audioBefore.rate);
    EXPECT_EQ(audioAfter.channels, audioBefore.channels);
    EXPECT_EQ(audioAfter.samples, audioBefore.samples);
    EXPECT_EQ(audioOf(file), framesBefore);
  }
  EXPECT_TRUE(
      QDir(dir).entryList({QStringLiteral("*.vmsg-*")}, QDir::Files | QDir::Hidden).isEmpty());
}

} // namespace

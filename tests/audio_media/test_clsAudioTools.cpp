#include "audio_media/clsAudioTools.h"
#include "platform/runtime/Error.h"
#include "platform/runtime/WaitNotice.h"
#include "platform/ui/WaitGuard.h"
#include "tests/platform/audio/codec/WaveBuilder.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/TestHelpers.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTimer>
#include <QtEndian>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>

using plat::audio::AudioFile;
using plat::audio::AudioInformation;

using suite::test::errorOf;

namespace {

enum class Kind { Vox, Wave, G726 };

using Conversion = void (clsAudioTools::*)(const QString &, const QString &, const QObject *);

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

bool runTool(const QString &program, const QStringList &arguments) {
  QProcess process;
  process.start(program, arguments);
  return process.waitForFinished(60000) && process.exitStatus() == QProcess::NormalExit &&
         process.exitCode() == 0;
}

// The speech fixture: a sentence spoken by espeak-ng, brought to 8000 Hz by sox and normalised
// to -0.1 dBFS (peaks of 32393). Empty when either program is missing.
std::vector<int16_t> speech(const QString &dir) {
  const QString espeak = QStandardPaths::findExecutable(QStringLiteral("espeak-ng"));
  const QString sox = QStandardPaths::findExecutable(QStringLiteral("sox"));
  const QString spoken = dir + QStringLiteral("/speech22k.wav");
  const QString resampled = dir + QStringLiteral("/speech8k.wav");
  if (espeak.isEmpty() || sox.isEmpty() ||
      !runTool(espeak, {QStringLiteral("-w"), spoken,
                        QStringLiteral("Please leave your message after the tone. Press pound "
                                       "when you are finished, or hang up.")}) ||
      !runTool(sox, {spoken, "-r", "8000", "-c", "1", "-b", "16", resampled}))
    return {};
  std::vector<int16_t> samples = audiotest::readWave(resampled).samples;
  int peak = 1;
  for (const int16_t s : samples)
    peak = std::max(peak, std::abs(int(s)));
  for (int16_t &s : samples)
    s = int16_t(std::lround(double(s) * 32393.0 / peak));
  return samples;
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
  // What the conversions left in the temporary folder: nothing, once each has ended.
  QStringList leftInTemp() const {
    QStringList left;
    QDirIterator it(dir + QStringLiteral("/tmp"),
                    QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
      left << it.next();
    return left;
  }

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

    (tools.*c.convert)(source, target, nullptr);

    ASSERT_TRUE(QFile::exists(target));
    EXPECT_EQ(audiotest::readBytes(source), sourceBytes);
    EXPECT_EQ(leftInTemp(), QStringList());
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
    QFile::remove(source);
    encode(source, c.from, sound);

    // A missing source must not have an earlier conversion's input converted in its place.
    const QString first = path(QStringLiteral("first.") + extension(c.to));
    QFile::remove(first);
    (tools.*c.convert)(source, first, nullptr);
    ASSERT_TRUE(QFile::exists(first));
    const QString missingTarget = path(QStringLiteral("fromMissing.") + extension(c.to));
    (tools.*c.convert)(path(QStringLiteral("missing.") + extension(c.from)), missingTarget,
                       nullptr);
    EXPECT_FALSE(QFile::exists(missingTarget));
    EXPECT_EQ(leftInTemp(), QStringList());

    // A target that cannot be written: no target, and the result goes with the conversion's
    // temporary files.
    const QString unwritable = path(QStringLiteral("no/such/folder/target.") + extension(c.to));
    (tools.*c.convert)(source, unwritable, nullptr);
    EXPECT_FALSE(QFile::exists(unwritable));
    EXPECT_EQ(leftInTemp(), QStringList());

    // A target that exists keeps its content.
    const QString existing = path(QStringLiteral("existing.") + extension(c.to));
    ASSERT_TRUE(audiotest::writeBytes(existing, "old content"));
    (tools.*c.convert)(source, existing, nullptr);
    EXPECT_EQ(audiotest::readBytes(existing), QByteArray("old content"));
    EXPECT_EQ(leftInTemp(), QStringList());

    // An empty source gives an empty target.
    const QString empty = path(QStringLiteral("empty.") + extension(c.from));
    const QString emptyTarget = path(QStringLiteral("fromEmpty.") + extension(c.to));
    QFile::remove(emptyTarget);
    encode(empty, c.from, {});
    (tools.*c.convert)(empty, emptyTarget, nullptr);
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
    tools.ConvertWaveToVox(path(name), path("target.vox"), nullptr);
    EXPECT_FALSE(QFile::exists(path("target.vox")));
    EXPECT_EQ(leftInTemp(), QStringList());
  }
}

TEST_F(clsAudioToolsTest, TemporaryFolderIsNeededAndMayLackItsClosingSeparator) {
  encode(path("a.vox"), Kind::Vox, sound);
  tools.sTempDirectory.clear();
  tools.ConvertVoxToWave(path("a.vox"), path("a.wav"), nullptr);
  EXPECT_FALSE(QFile::exists(path("a.wav")));

  tools.sTempDirectory = dir + QStringLiteral("/tmp");
  tools.ConvertVoxToWave(path("a.vox"), path("a.wav"), nullptr);
  EXPECT_TRUE(QFile::exists(path("a.wav")));
  // The second conversion converts its own source, and leaves nothing behind either.
  encode(path("b.vox"), Kind::Vox, audiotest::tone(800));
  tools.ConvertVoxToWave(path("b.vox"), path("b.wav"), nullptr);
  EXPECT_EQ(decode(path("b.wav"), Kind::Wave), decode(path("b.vox"), Kind::Vox));
  EXPECT_EQ(leftInTemp(), QStringList());
}

// One converter serves the whole program, and a conversion lets events run between its blocks:
// a conversion a handler starts meanwhile is a task of its own. It runs whole with its own files,
// its waits name its own window, and the conversion it interrupted then goes on with its own
// source and its own window: none is skipped, none converts the other's sound.
TEST_F(clsAudioToolsTest, AConversionStartedBetweenAnothersBlocksRunsWholeAndTheOtherGoesOn) {
  struct Owners : plat::WaitNotice::Watcher {
    QList<const QObject *> seen;
    void waitStarted(plat::WaitNotice &notice) override { seen << notice.owner(); }
    void waitEnded(plat::WaitNotice &) override {}
  };
  // 35000 units: four blocks; the nested one a single block of another sound.
  const std::vector<int16_t> longSound = audiotest::chord(35000);
  const std::vector<int16_t> shortSound = audiotest::tone(800);
  ASSERT_TRUE(audiotest::writeWave(path("long.wav"), longSound));
  ASSERT_TRUE(audiotest::writeWave(path("other.wav"), shortSound));
  QObject first;
  QObject second;
  struct Case {
    const char *name;
    int startAtTick; // the tick of the first conversion's event loop that starts the second
  };
  for (const Case &c : {Case{"after the first block", 1}, Case{"after a middle block", 3},
                        Case{"after the last block", 4}}) {
    SCOPED_TRACE(c.name);
    QFile::remove(path("long.vox"));
    QFile::remove(path("nested.vox"));
    int ticks = 0;
    int runningInside = 0;
    QTimer timer;
    timer.setInterval(0);
    Owners owners;
    QObject::connect(&timer, &QTimer::timeout, [&] {
      if (++ticks == c.startAtTick) {
        const qsizetype before = owners.seen.size();
        tools.ConvertWaveToVox(path("other.wav"), path("nested.vox"), &second);
        runningInside = tools.conversionsRunning();
        for (qsizetype i = before; i < owners.seen.size(); ++i)
          EXPECT_EQ(owners.seen[i], &second) << "the second conversion's waits are its window's";
        owners.seen.resize(before);
      }
    });
    plat::WaitNotice::setWatcher(&owners);
    timer.start();
    tools.ConvertWaveToVox(path("long.wav"), path("long.vox"), &first);
    timer.stop();
    plat::WaitNotice::setWatcher(nullptr);
    (void)plat::ui::WaitGuard::setUnguardedWaitHandler(
        plat::ui::WaitGuard::setUnguardedWaitHandler({}));

    ASSERT_GE(ticks, c.startAtTick);
    EXPECT_EQ(runningInside, 1) << "the first was still under way when the second ended";
    EXPECT_EQ(tools.conversionsRunning(), 0);
    // Each made its own target from its own source.
    EXPECT_EQ(decode(path("long.vox"), Kind::Vox).size(), longSound.size());
    EXPECT_GT(audiotest::bestAlignment(longSound, decode(path("long.vox"), Kind::Vox), 20).snr,
              10.0);
    EXPECT_EQ(decode(path("nested.vox"), Kind::Vox).size(), shortSound.size());
    EXPECT_GT(audiotest::bestAlignment(shortSound, decode(path("nested.vox"), Kind::Vox), 20).snr,
              10.0);
    // The first conversion's waits, before and after the second, all name its own window.
    EXPECT_FALSE(owners.seen.isEmpty());
    for (const QObject *owner : owners.seen)
      EXPECT_EQ(owner, &first);
    EXPECT_EQ(leftInTemp(), QStringList());
  }
}

// Round trips of the speech fixture: wave -> VOX -> wave through the converter and through sox.
TEST_F(clsAudioToolsTest, SpeechRoundTripIsAsGoodAsSoxAndLinedUp) {
  const std::vector<int16_t> original = speech(dir);
  const QString sox = QStandardPaths::findExecutable(QStringLiteral("sox"));
  if (original.empty() || sox.isEmpty())
    GTEST_SKIP() << "espeak-ng and sox are needed for the speech round trip";
  ASSERT_TRUE(audiotest::writeWave(path("speech.wav"), original));
  ASSERT_TRUE(runTool(sox, {path("speech.wav"), "-t", "vox", "-r", "6000", path("sox.vox")}));
  ASSERT_TRUE(runTool(sox, {"-t", "vox", "-r", "6000", path("sox.vox"), "-r", "8000", "-b", "16",
                            path("sox.wav")}));

  tools.ConvertWaveToVox(path("speech.wav"), path("ours.vox"), nullptr);
  tools.ConvertVoxToWave(path("ours.vox"), path("ours.wav"), nullptr);

  const audiotest::WaveData ours = audiotest::readWave(path("ours.wav"));
  const audiotest::WaveData soxs = audiotest::readWave(path("sox.wav"));
  ASSERT_TRUE(ours.ok && soxs.ok);
  // The VOX file holds round(3/4 of the samples), made even; back at 8000 that is the
  // original length, or up to two samples more.
  EXPECT_GE(ours.samples.size(), original.size());
  EXPECT_LE(ours.samples.size(), original.size() + 2);
  EXPECT_EQ(audiotest::bestAlignment(original, ours.samples, 40).lag, 0);
  const double oursSnr = audiotest::snrDb(original, ours.samples, 0);
  const double soxSnr = audiotest::snrDb(original, soxs.samples, 0);
  EXPECT_GE(oursSnr, soxSnr) << "ours " << oursSnr << " dB, sox " << soxSnr << " dB";
}

// Sound at full scale: no output sample may differ in sign from a large input sample (one whose
// neighbours within the margin are large and of its sign too: the codec takes a few samples to
// follow a full-scale edge). Samples that wrapped round would.
TEST_F(clsAudioToolsTest, FullScaleSoundKeepsItsSign) {
  struct Case {
    const char *name;
    std::vector<int16_t> wave; // a wave file's samples, or
    QByteArray vox;            // a VOX file's bytes
    int margin;
  };
  std::vector<int16_t> square(16000);
  for (size_t i = 0; i < square.size(); ++i)
    square[i] = (i / 40) % 2 == 0 ? 32767 : -32767;
  std::vector<Case> cases = {
      {"speech at -0.1 dBFS", speech(dir), {}, 0},
      {"full-scale square wave", square, {}, 6},
      {"VOX of 0x00", {}, QByteArray(6000, char(0x00)), 0},
      {"VOX of 0x77", {}, QByteArray(6000, char(0x77)), 0},
      {"VOX of 0xFF", {}, QByteArray(6000, char(0xFF)), 0},
  };
  if (cases[0].wave.empty()) {
    std::printf("espeak-ng and sox are needed for the speech case; it is left out\n");
    cases.erase(cases.begin());
  }
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    QFile::remove(path("out.wav"));
    std::vector<int16_t> reference = c.wave;
    if (!c.wave.empty()) {
      ASSERT_TRUE(audiotest::writeWave(path("in.wav"), c.wave));
      QFile::remove(path("in.vox"));
      tools.ConvertWaveToVox(path("in.wav"), path("in.vox"), nullptr);
    } else {
      ASSERT_TRUE(audiotest::writeBytes(path("in.vox"), c.vox));
      // What Dialogic's decoder gives, at each output sample's instant.
      const std::vector<int16_t> decoded = audiotest::dialogicDecode(c.vox);
      reference.resize(decoded.size() * 4 / 3);
      for (size_t n = 0; n < reference.size(); ++n)
        reference[n] = decoded[n * 3 / 4];
    }
    tools.ConvertVoxToWave(path("in.vox"), path("out.wav"), nullptr);
    const std::vector<int16_t> out = audiotest::readWave(path("out.wav")).samples;
    ASSERT_GE(out.size(), reference.size());

    int large = 0;
    for (size_t n = size_t(c.margin); n + size_t(c.margin) < reference.size(); ++n) {
      const bool positive = reference[n] > 0;
      bool settled = true;
      for (size_t j = n - size_t(c.margin); j <= n + size_t(c.margin) && settled; ++j)
        settled = std::abs(reference[j]) >= 16384 && (reference[j] > 0) == positive;
      if (!settled)
        continue;
      ++large;
      ASSERT_EQ(out[n] > 0, positive)
          << "sample " << n << ": " << reference[n] << " became " << out[n];
    }
    EXPECT_GT(large, 0);
  }
}

// An impulse at sample n of a wave file is at sample 3n/4 (the nearest) of the VOX file made
// from it, as Dialogic's decoder reads it, and at n again when that VOX file becomes a wave.
TEST_F(clsAudioToolsTest, ImpulseComesOutAtTheSameInstant) {
  const auto peak = [](const std::vector<int16_t> &v) {
    return std::max_element(v.begin(), v.end(),
                            [](int16_t a, int16_t b) { return std::abs(a) < std::abs(b); }) -
           v.begin();
  };
  for (const int at : {400, 4001, 4003, 7996}) {
    SCOPED_TRACE(at);
    std::vector<int16_t> wave(8000, 0);
    wave[size_t(at)] = 480;
    ASSERT_TRUE(audiotest::writeWave(path("impulse.wav"), wave));
    QFile::remove(path("impulse.vox"));
    QFile::remove(path("back.wav"));
    tools.ConvertWaveToVox(path("impulse.wav"), path("impulse.vox"), nullptr);
    const std::vector<int16_t> vox =
        audiotest::dialogicDecode(audiotest::readBytes(path("impulse.vox")));
    ASSERT_EQ(vox.size(), 6000U);
    EXPECT_EQ(peak(vox), (at * 3 + 2) / 4);
    tools.ConvertVoxToWave(path("impulse.vox"), path("back.wav"), nullptr);
    const std::vector<int16_t> back = audiotest::readWave(path("back.wav")).samples;
    ASSERT_EQ(back.size(), 8000U);
    EXPECT_EQ(peak(back), at);
  }
}

// A float or double wave converts as the 16-bit wave of the same sound: full scale is 32767.
TEST_F(clsAudioToolsTest, FloatAndDoubleWavesConvertAsTheirSixteenBitForm) {
  const std::vector<int16_t> sixteen = audiotest::chord(8000);
  std::vector<double> floating(sixteen.size());
  for (size_t i = 0; i < sixteen.size(); ++i)
    floating[i] = double(sixteen[i]) / 32767.0;
  // Beyond full scale is clipped.
  std::vector<int16_t> expected = sixteen;
  floating[100] = 1.5;
  expected[100] = 32767;
  floating[200] = -1.25;
  expected[200] = -32767;
  ASSERT_TRUE(audiotest::writeWave(path("sixteen.wav"), expected));
  tools.ConvertWaveToVox(path("sixteen.wav"), path("sixteen.vox"), nullptr);
  const QByteArray reference = audiotest::readBytes(path("sixteen.vox"));
  ASSERT_EQ(reference.size(), 3000);
  for (const int subtype : {SF_FORMAT_FLOAT, SF_FORMAT_DOUBLE}) {
    SCOPED_TRACE(subtype);
    ASSERT_TRUE(audiotest::writeFloatWave(path("floating.wav"), floating, subtype));
    QFile::remove(path("floating.vox"));
    tools.ConvertWaveToVox(path("floating.wav"), path("floating.vox"), nullptr);
    EXPECT_TRUE(audiotest::readBytes(path("floating.vox")) == reference);
  }
}

// A RIFF size that stops short of the chunks: 0, only "fmt " counted, or ending inside the audio.
// The information goes in, the audio and the other chunks stay, and the RIFF size is mended.
TEST_F(clsAudioToolsTest, ShortRiffSizeKeepsItsAudioWhenTheInformationIsWritten) {
  const QByteArray after = audiotest::chunk("LIST", "INFOnote");
  const QByteArray whole = audiotest::waveFile(sound, {}, after);
  for (const quint32 riffSize : {0U, 4U + 24U, 4U + 24U + 8U + 1000U}) {
    SCOPED_TRACE(riffSize);
    QByteArray file = whole;
    file.replace(4, 4, audiotest::le32(riffSize));
    ASSERT_TRUE(audiotest::writeBytes(path("msg.ZRK"), file));
    tools.AudioFileInfo.clear();
    tools.AudioFileInfo.setSubject(QStringLiteral("Short size"));
    tools.SetWaveFileInfo(path("msg.ZRK"));

    const QByteArray written = audiotest::readBytes(path("msg.ZRK"));
    EXPECT_EQ(qFromLittleEndian<quint32>(written.constData() + 4), quint32(written.size() - 8));
    EXPECT_TRUE(written.endsWith(after));
    // The information chunk: header, version and flags, four counts and the subject.
    EXPECT_EQ(written.size(), whole.size() + 8 + 2 + 8 + 10);
    clsAudioTools reader;
    reader.GetWaveFileInfo(path("msg.ZRK"));
    EXPECT_EQ(reader.AudioFileInfo.subject(), QStringLiteral("Short size"));
    QFile::copy(path("msg.ZRK"), path("msg.wav"));
    EXPECT_EQ(audiotest::readWave(path("msg.wav")).samples, sound);
    QFile::remove(path("msg.wav"));
  }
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

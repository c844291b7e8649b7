/*
 * Tests AudioFile, the reader and writer of VOX, PCM wave and G.726 files, against independent
 * references. These are the Dialogic decoder and the libsndfile helpers from WaveBuilder.h,
 * spandsp's OKI ADPCM coder, and RateChange for the step between 6000 and 8000 Hz. Each use
 * follows one order: a set...Format call, then openFile or createFile, then a check of status()
 * before any reads or writes. Writers declare their samples with setFormatValues and report
 * through close(). Failed opens show only in status(), while misuse and write failures throw
 * plat::Error carrying numbered codes.
 */
#include "platform/audio/codec/AudioFile.h"
#include "platform/audio/codec/RateChange.h"
#include "platform/runtime/Error.h"
#include "tests/platform/audio/codec/WaveBuilder.h"
#include "tests/support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <spandsp/telephony.h>

#include <spandsp/oki_adpcm.h>

#include <functional>

using plat::audio::AudioFile;

namespace {

class AudioFileTest : public ::testing::Test {
protected:
  void SetUp() override {
    // The directory is named after the running test, so each test's files land in a fresh place of
    // their own.
    dir = suite::test::freshDir(
        QString::fromLatin1(::testing::UnitTest::GetInstance()->current_test_info()->name()));
  }
  QString path(const QString &name) const { return dir + QLatin1Char('/') + name; }

  // Everything an input hands out, read in blocks of the given size.
  static std::vector<int16_t> readAll(AudioFile &file, int blockUnits) {
    std::vector<int16_t> all;
    std::vector<int16_t> block;
    // Reading stops at the first readBlock call that hands back zero or fewer units; each block is
    // appended whole.
    while (file.readBlock(blockUnits, block) > 0)
      all.insert(all.end(), block.begin(), block.end());
    return all;
  }

  std::vector<int16_t> decodeVox(const QString &file, int rate, int blockUnits = 10000) {
    AudioFile in;
    in.setVoxFormat(rate);
    in.openFile(file);
    EXPECT_EQ(in.status(), AudioFile::StatusReading);
    return readAll(in, blockUnits);
  }

  // setFormat picks the codec before createFile, and setFormatValues(8000, 1) then declares the
  // samples given to write as 8000 Hz mono. A failing ASSERT here only leaves this helper, not the
  // calling test.
  void encode(const std::function<void(AudioFile &)> &setFormat, const QString &file,
              const std::vector<int16_t> &samples) {
    AudioFile out;
    setFormat(out);
    out.createFile(file);
    ASSERT_EQ(out.status(), AudioFile::StatusWriting);
    out.setFormatValues(8000, 1);
    out.write(samples);
    EXPECT_EQ(out.close(), 0);
  }

  QString dir;
};

// Dialogic's decoder: step table of 49 sizes from 16 to 1552, index changes -1 -1 -1 -1 2 4 6 8,
// samples clamped to 12 bits, high nibble first. Worked through for these bytes:
//   0x08: 0 at step 16 gives +2 (index stays 0), 8 gives -2           ->  2, 0
//   0x70: 7 at step 16 gives 2+4+8+16 = +30 (index 8), 0 at 34 gives +4 ->  30, 34
//   0x07: 0 at step 31 gives +3, 7 at step 28 gives 3+7+14+28 = +52    ->  37, 89
//   then the 0x77 run climbs into the clamp at 2047, 0xF8 falls by 2910 at the top step 1552,
//   and the run after it sinks into the clamp at -2048.
TEST_F(AudioFileTest, DecodesVoxSampleForSampleAsDialogicDoes) {
  const QByteArray vox = QByteArray::fromHex("08700734") + QByteArray(12, char(0x77)) +
                         QByteArray::fromHex("F8809ABCDE");
  ASSERT_TRUE(audiotest::writeBytes(path("ref.vox"), vox));
  // These are 12-bit levels; 21 bytes give 42 of them, two per byte, and AudioFile must hand each
  // one out scaled by 16.
  const std::vector<int> expected = {
      2,    0,    30,   34,   37,   89,    141,   202,   325,   591,   1165,  2047,  2047,  2047,
      2047, 2047, 2047, 2047, 2047, 2047,  2047,  2047,  2047,  2047,  2047,  2047,  2047,  2047,
      2047, 2047, 2047, 2047, -863, -1057, -1233, -1073, -1509, -2048, -2048, -2048, -2048, -2048};

  AudioFile in;
  ASSERT_EQ(in.setVoxFormat(8000), 0);
  in.openFile(path("ref.vox"));
  ASSERT_EQ(in.status(), AudioFile::StatusReading);
  EXPECT_EQ(in.formatRate(), 8000);
  EXPECT_EQ(in.formatChannels(), 1);
  // At 8000 Hz the VOX stream is passed through without a rate change, one sample per unit.
  EXPECT_EQ(in.elementsPerUnit(), 1);
  const std::vector<int16_t> samples = readAll(in, 10000);
  ASSERT_EQ(samples.size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i)
    EXPECT_EQ(samples[i], expected[i] * 16) << "sample " << i;
}

TEST_F(AudioFileTest, VoxAtSixThousandReadsAsEightThousandWhateverTheBlockSize) {
  // One second at 6000 samples a second: 3000 bytes.
  QByteArray vox;
  // 3000 bytes hold 6000 four-bit codes, which is one second at 6000 Hz and must come out as 8000
  // samples at 8000 Hz.
  for (int i = 0; i < 3000; ++i)
    vox.append(char((i * 37 + i / 7) & 0xFF));
  ASSERT_TRUE(audiotest::writeBytes(path("in.vox"), vox));

  const std::vector<int16_t> whole = decodeVox(path("in.vox"), 6000);
  EXPECT_EQ(whole.size(), 8000U);
  // Block sizes of 1, 7 and 4999 split the reads unevenly, and each must give exactly the samples
  // of one 10000-unit read.
  for (int blockUnits : {1, 7, 4999})
    EXPECT_EQ(decodeVox(path("in.vox"), 6000, blockUnits), whole) << blockUnits;
}

// At 6000 samples a second the file is decoded at its own rate, as Dialogic's decoder does, and
// then brought to 8000: every fourth sample is the decoder's, the others lie between.
TEST_F(AudioFileTest, VoxAtSixThousandDecodesAsDialogicsDecoder) {
  // Several reads' worth of varied codes, with runs that drive the level into both clamps.
  QByteArray vox;
  std::uint32_t seed = 5;
  for (int i = 0; i < 70001; ++i) {
    // A linear congruential generator with a fixed seed keeps the codes the same on every run; its
    // top byte becomes each code byte.
    seed = seed * 1664525U + 1013904223U;
    vox.append(char(seed >> 24));
    // Every 9000 bytes a run of 300 bytes is added: 0x77 at multiples of 18000, which drives the
    // level up to 2047, and 0xFF otherwise, whose sign bit drives it down to -2048.
    if (i % 9000 == 0)
      vox += QByteArray(300, char(i % 18000 == 0 ? 0x77 : 0xFF));
  }
  ASSERT_TRUE(audiotest::writeBytes(path("codes.vox"), vox));
  const std::vector<int16_t> reference = audiotest::dialogicDecode(vox);

  const std::vector<int16_t> decoded = decodeVox(path("codes.vox"), 6000);
  // Three samples at 6000 Hz become four at 8000 Hz, and (4n+1)/3 rounds that to the nearest
  // count; for example, 2 samples give (8+1)/3 = 3.
  ASSERT_EQ(decoded.size(), (reference.size() * 4 + 1) / 3);
  // Output sample m/3*4 falls on input sample m, because three input steps span four output steps;
  // for example, m = 6 lands at 8.
  for (size_t m = 0; m < reference.size(); m += 3)
    ASSERT_EQ(decoded[m / 3 * 4], reference[m]) << "sample " << m;
  // The whole output, not only the aligned points, must match one run and finish of RateChange
  // over the reference decode.
  plat::audio::detail::RateChange rate(6000, 8000);
  std::vector<int16_t> between;
  rate.run(reference.data(), qsizetype(reference.size()), between);
  rate.finish(between);
  EXPECT_TRUE(decoded == between);
}

// Coding is shared among the cores in stretches; the file must be what one pass of the codec
// at 32 kbit/s makes of the whole recording at 6000 samples a second.
TEST_F(AudioFileTest, VoxAtSixThousandIsCodedAsInOnePass) {
  // 600001 samples at 8000 Hz come to 450000.75 at 6000 Hz, which rounds to the 450001 asserted
  // below, an odd number of codes.
  const std::vector<int16_t> original = audiotest::chord(600001);
  AudioFile out;
  out.setVoxFormat(6000);
  out.createFile(path("long.vox"));
  ASSERT_EQ(out.status(), AudioFile::StatusWriting);
  // Blocks of 10000 samples, the last holding a single sample, must give the same bytes as coding
  // the whole recording at once.
  for (size_t at = 0; at < original.size(); at += 10000)
    out.write(std::vector<int16_t>(original.begin() + std::ptrdiff_t(at),
                                   original.begin() +
                                       std::ptrdiff_t(std::min(at + 10000, original.size()))));
  ASSERT_EQ(out.close(), 0);

  plat::audio::detail::RateChange rate(8000, 6000);
  std::vector<int16_t> at6000;
  rate.run(original.data(), qsizetype(original.size()), at6000);
  rate.finish(at6000);
  ASSERT_EQ(at6000.size(), 450001U);
  // The odd last code is paired with the level held.
  at6000.push_back(at6000.back());
  // spandsp's OKI ADPCM coder at 32000 bit/s, run once over everything, is the reference.
  oki_adpcm_state_t *codec = oki_adpcm_init(nullptr, 32000);
  // Two codes go in each byte, so 450002 samples give 225001 bytes.
  QByteArray expected(qsizetype(at6000.size() / 2), '\0');
  oki_adpcm_encode(codec, reinterpret_cast<uint8_t *>(expected.data()), at6000.data(),
                   int(at6000.size()));
  oki_adpcm_free(codec);
  EXPECT_TRUE(audiotest::readBytes(path("long.vox")) == expected);
}

TEST_F(AudioFileTest, VoxEncodingKeepsLengthAndSound) {
  const std::vector<int16_t> original = audiotest::chord(8000);
  for (int rate : {6000, 8000}) {
    SCOPED_TRACE(rate);
    const QString file = path(QStringLiteral("tone%1.vox").arg(rate));
    encode([rate](AudioFile &f) { f.setVoxFormat(rate); }, file, original);
    // One second of 4-bit codes takes rate/2 bytes, for example 3000 bytes at 6000 Hz.
    EXPECT_EQ(QFile(file).size(), rate / 2);
    const std::vector<int16_t> decoded = decodeVox(file, rate);
    ASSERT_EQ(decoded.size(), original.size());
    // A search over lags -30..30 must find the best match at 0, so the decode is not shifted, with
    // an SNR above 12 dB.
    const audiotest::Alignment best = audiotest::bestAlignment(original, decoded, 30);
    EXPECT_EQ(best.lag, 0);
    EXPECT_GT(best.snr, 12.0);
  }
}

TEST_F(AudioFileTest, WaveIsWrittenAsEightThousandHertzSixteenBitMonoPcm) {
  const std::vector<int16_t> original = audiotest::tone(12345, 1000.0, 20000.0);
  encode([](AudioFile &f) { f.setPcmFormat(8000, 1, 16); }, path("out.wav"), original);

  // libsndfile reads the header independently of AudioFile, and PCM is lossless, so the samples
  // must match exactly.
  const audiotest::WaveData written = audiotest::readWave(path("out.wav"));
  ASSERT_TRUE(written.ok);
  EXPECT_EQ(written.rate, 8000);
  EXPECT_EQ(written.channels, 1);
  EXPECT_EQ(written.format, SF_FORMAT_WAV | SF_FORMAT_PCM_16);
  EXPECT_EQ(written.samples, original);

  AudioFile in;
  in.setPcmFormat(8000, 1, 16);
  in.openFile(path("out.wav"));
  ASSERT_EQ(in.status(), AudioFile::StatusReading);
  EXPECT_EQ(readAll(in, 10000), original);
}

// As sox reads them: full scale to +-32767, beyond it clipped.
TEST_F(AudioFileTest, FloatAndDoubleWavesAreScaledToSixteenBits) {
  // Each value is scaled by 32767, rounded and clipped: 0.5 gives 16383.5, which rounds to 16384;
  // 0.25 gives 8192; 1/32767 gives 1; 1.7 and -3.0 clip to 32767 and -32767.
  const std::vector<double> values = {0.0, 0.5, -0.5, 1.0, -1.0, 1.7, -3.0, 1.0 / 32767, 0.25};
  const std::vector<int16_t> expected = {0, 16384, -16384, 32767, -32767, 32767, -32767, 1, 8192};
  for (const int subtype : {SF_FORMAT_FLOAT, SF_FORMAT_DOUBLE}) {
    SCOPED_TRACE(subtype);
    ASSERT_TRUE(audiotest::writeFloatWave(path("float.wav"), values, subtype));
    AudioFile in;
    in.setPcmFormat(8000, 1, 16);
    in.openFile(path("float.wav"));
    ASSERT_EQ(in.status(), AudioFile::StatusReading);
    // Blocks of 4 units split the nine values into reads of 4, 4 and 1.
    EXPECT_EQ(readAll(in, 4), expected);
  }
}

TEST_F(AudioFileTest, G726At32kbitsKeepsLengthAndSound) {
  const std::vector<int16_t> original = audiotest::tone(8001, 440.0, 8000.0);
  encode([](AudioFile &f) { f.setG726Format(AudioFile::G726Format32k); }, path("tone.g726"),
         original);
  // 8001 four-bit codes need 4000.5 bytes, which rounds up to 4001.
  EXPECT_EQ(QFile(path("tone.g726")).size(), 4001);

  AudioFile in;
  in.setG726Format(AudioFile::G726Format32k);
  in.openFile(path("tone.g726"));
  ASSERT_EQ(in.status(), AudioFile::StatusReading);
  std::vector<int16_t> decoded = readAll(in, 10000);
  // The pad half of the last byte decodes to one extra sample, which is dropped before the SNR is
  // measured.
  ASSERT_EQ(decoded.size(), 8002U);
  decoded.pop_back();
  EXPECT_GT(audiotest::snrDb(original, decoded, 0), 20.0);
}

TEST_F(AudioFileTest, FailedOpensAndCreatesReportNegativeStatus) {
  ASSERT_TRUE(audiotest::writeBytes(path("text.wav"), "not a wave file at all"));
  ASSERT_TRUE(audiotest::writeWave(path("16k.wav"), audiotest::tone(100), 16000));
  ASSERT_TRUE(audiotest::writeWave(path("stereo.wav"), audiotest::tone(100), 8000, 2));

  struct Case {
    const char *name;
    std::function<int(AudioFile &)> setFormat;
    bool formatTaken;
    bool create;
    QString file;
    int status;
  };
  const auto vox = [](AudioFile &f) { return f.setVoxFormat(6000); };
  const auto pcm = [](AudioFile &f) { return f.setPcmFormat(8000, 1, 16); };
  // G.726 format value 3 is accepted and value 2 is refused; the case table relies on both.
  const auto g726 = [](AudioFile &f) { return f.setG726Format(3); };
  // A format the setter refuses still goes on to open or create and then reports
  // StatusFormatNotSupported, while wave content that cannot be read, or that has the wrong rate
  // or channel count, is found only at open.
  const Case cases[] = {
      {"missing vox", vox, true, false, path("missing.vox"), AudioFile::StatusOpenFailed},
      {"missing g726", g726, true, false, path("missing.g726"), AudioFile::StatusOpenFailed},
      {"missing wave", pcm, true, false, path("missing.wav"), AudioFile::StatusOpenFailed},
      {"text as wave", pcm, true, false, path("text.wav"), AudioFile::StatusOpenFailed},
      {"16 kHz wave", pcm, true, false, path("16k.wav"), AudioFile::StatusFormatNotSupported},
      {"stereo wave", pcm, true, false, path("stereo.wav"), AudioFile::StatusFormatNotSupported},
      {"vox at 11025", [](AudioFile &f) { return f.setVoxFormat(11025); }, false, false,
       path("missing.vox"), AudioFile::StatusFormatNotSupported},
      {"g726 value 2", [](AudioFile &f) { return f.setG726Format(2); }, false, true, path("x.g726"),
       AudioFile::StatusFormatNotSupported},
      {"vox in missing folder", vox, true, true, path("no/such/x.vox"),
       AudioFile::StatusOpenFailed},
      {"wave in missing folder", pcm, true, true, path("no/such/x.wav"),
       AudioFile::StatusOpenFailed},
      {"g726 in missing folder", g726, true, true, path("no/such/x.g726"),
       AudioFile::StatusOpenFailed},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    AudioFile file;
    // A setter accepts a format by returning 0.
    EXPECT_EQ(c.setFormat(file) == 0, c.formatTaken);
    if (c.create)
      file.createFile(c.file);
    else
      file.openFile(c.file);
    EXPECT_EQ(file.status(), c.status);
  }
}

// Long VOX files are coded on a thread of the writer's own: a failure there still reaches the
// caller, by a write or by the close.
TEST_F(AudioFileTest, AFullDiskFailsAWriteOrTheClose) {
  // Every write to /dev/full fails because the device reports a full disk.
  if (!QFile::exists(QStringLiteral("/dev/full")))
    GTEST_SKIP() << "no /dev/full";
  for (const int rate : {6000, 8000}) {
    SCOPED_TRACE(rate);
    AudioFile out;
    out.setVoxFormat(rate);
    out.createFile(QStringLiteral("/dev/full"));
    ASSERT_EQ(out.status(), AudioFile::StatusWriting);
    const std::vector<int16_t> block = audiotest::chord(10000);
    int failedWrites = 0;
    for (int i = 0; i < 60; ++i) {
      try {
        // The failure may be thrown from any write as ErrWrite, or appear only at close; either is
        // accepted, but the final status must be StatusTransferFailed both times.
        out.write(block);
      } catch (const plat::Error &error) {
        EXPECT_EQ(error.number(), AudioFile::ErrWrite);
        ++failedWrites;
      }
    }
    const int closed = out.close();
    EXPECT_TRUE(failedWrites > 0 || closed == AudioFile::StatusTransferFailed);
    EXPECT_EQ(out.status(), AudioFile::StatusTransferFailed);
  }
}

TEST_F(AudioFileTest, MisuseThrowsNumberedErrors) {
  AudioFile closed;
  std::vector<int16_t> block;
  try {
    // A file that was never opened throws ErrNotOpenForReading instead of returning zero units.
    closed.readBlock(10, block);
    FAIL() << "read on a closed file";
  } catch (const plat::Error &error) {
    EXPECT_EQ(error.number(), AudioFile::ErrNotOpenForReading);
  }

  AudioFile out;
  out.setVoxFormat(6000);
  out.createFile(path("x.vox"));
  ASSERT_EQ(out.status(), AudioFile::StatusWriting);
  // The VOX writer accepts setFormatValues(16000, 1) here, and the mismatch with its 8000 Hz input
  // is thrown only by the first write.
  out.setFormatValues(16000, 1);
  try {
    out.write(audiotest::tone(10));
    FAIL() << "16 kHz samples into an 8 kHz codec";
  } catch (const plat::Error &error) {
    EXPECT_EQ(error.number(), AudioFile::ErrFormatMismatch);
  }
}

} // namespace

#pragma once
// Small helpers shared by the audio tests: signals, wave files made and read with libsndfile
// (independently of the layer under test), and RIFF files put together byte by byte.

#include <QByteArray>
#include <QFile>
#include <QString>

#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <vector>

namespace audiotest {

inline std::vector<int16_t> tone(qsizetype count, double hz = 440.0, double amplitude = 8000.0,
                                 int rate = 8000) {
  std::vector<int16_t> out(static_cast<size_t>(count));
  for (qsizetype n = 0; n < count; ++n)
    out[size_t(n)] =
        int16_t(std::lround(amplitude * std::sin(2 * std::numbers::pi * hz * double(n) / rate)));
  return out;
}

// Four tones of different pitch: no short period, so a shifted copy never lines up by chance.
inline std::vector<int16_t> chord(qsizetype count) {
  std::vector<int16_t> out(static_cast<size_t>(count));
  for (qsizetype n = 0; n < count; ++n) {
    const double t = double(n) / 8000.0;
    double v = 0;
    for (double hz : {310.0, 770.0, 1330.0, 2110.0})
      v += 2500.0 * std::sin(2 * std::numbers::pi * hz * t + hz);
    out[size_t(n)] = int16_t(std::lround(v));
  }
  return out;
}

inline bool writeWave(const QString &path, const std::vector<int16_t> &samples, int rate = 8000,
                      int channels = 1) {
  SF_INFO info{};
  info.samplerate = rate;
  info.channels = channels;
  info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
  SNDFILE *file = sf_open(QFile::encodeName(path).constData(), SFM_WRITE, &info);
  if (file == nullptr)
    return false;
  const sf_count_t frames = sf_count_t(samples.size()) / channels;
  const bool ok = sf_writef_short(file, samples.data(), frames) == frames;
  return sf_close(file) == 0 && ok;
}

// An 8000 Hz mono wave file of float (SF_FORMAT_FLOAT) or double samples, stored as given.
inline bool writeFloatWave(const QString &path, const std::vector<double> &samples, int subtype) {
  SF_INFO info{};
  info.samplerate = 8000;
  info.channels = 1;
  info.format = SF_FORMAT_WAV | subtype;
  SNDFILE *file = sf_open(QFile::encodeName(path).constData(), SFM_WRITE, &info);
  if (file == nullptr)
    return false;
  const bool ok = sf_writef_double(file, samples.data(), sf_count_t(samples.size())) ==
                  sf_count_t(samples.size());
  return sf_close(file) == 0 && ok;
}

// Dialogic's ADPCM decoder as its application note gives it: 49 step sizes from 16 to 1552,
// step index changes -1 -1 -1 -1 2 4 6 8, a 12-bit level clamped to -2048..2047, high nibble
// first. Returns the levels scaled to 16 bits.
inline std::vector<int16_t> dialogicDecode(const QByteArray &vox) {
  static const int steps[49] = {16,  17,  19,  21,  23,  25,   28,   31,   34,   37,  41,  45,  50,
                                55,  60,  66,  73,  80,  88,   97,   107,  118,  130, 143, 157, 173,
                                190, 209, 230, 253, 279, 307,  337,  371,  408,  449, 494, 544, 598,
                                658, 724, 796, 876, 963, 1060, 1166, 1282, 1411, 1552};
  static const int adjust[8] = {-1, -1, -1, -1, 2, 4, 6, 8};
  std::vector<int16_t> out;
  int level = 0;
  int index = 0;
  for (const char byte : vox) {
    for (const int code : {(uint8_t(byte) >> 4) & 0xF, uint8_t(byte) & 0xF}) {
      const int step = steps[index];
      int diff = step / 8;
      if ((code & 4) != 0)
        diff += step;
      if ((code & 2) != 0)
        diff += step / 2;
      if ((code & 1) != 0)
        diff += step / 4;
      level = std::clamp(level + ((code & 8) != 0 ? -diff : diff), -2048, 2047);
      index = std::clamp(index + adjust[code & 7], 0, 48);
      out.push_back(int16_t(level * 16));
    }
  }
  return out;
}

struct WaveData {
  bool ok = false;
  int rate = 0;
  int channels = 0;
  int format = 0;
  std::vector<int16_t> samples;
};

inline WaveData readWave(const QString &path) {
  WaveData data;
  SF_INFO info{};
  SNDFILE *file = sf_open(QFile::encodeName(path).constData(), SFM_READ, &info);
  if (file == nullptr)
    return data;
  data.rate = info.samplerate;
  data.channels = info.channels;
  data.format = info.format;
  data.samples.resize(size_t(info.frames * info.channels));
  data.ok = sf_readf_short(file, data.samples.data(), info.frames) == info.frames;
  sf_close(file);
  return data;
}

inline QByteArray readBytes(const QString &path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

inline bool writeBytes(const QString &path, const QByteArray &bytes) {
  QFile file(path);
  return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

inline QByteArray le32(quint32 value) {
  QByteArray out;
  for (int shift = 0; shift < 32; shift += 8)
    out.append(char((value >> shift) & 0xFF));
  return out;
}

inline QByteArray le16(quint16 value) {
  return QByteArray(1, char(value & 0xFF)) + QByteArray(1, char(value >> 8));
}

// A chunk as RIFF lays it out: id, size, body and a pad byte after an odd body.
inline QByteArray chunk(const QByteArray &id, const QByteArray &body) {
  QByteArray out = id + le32(quint32(body.size())) + body;
  if (body.size() % 2 != 0)
    out.append('\0');
  return out;
}

// An 8000 Hz 16-bit mono wave file with extra chunks before and after its data.
inline QByteArray waveFile(const std::vector<int16_t> &samples, const QByteArray &before = {},
                           const QByteArray &after = {}) {
  const QByteArray fmt = le16(1) + le16(1) + le32(8000) + le32(16000) + le16(2) + le16(16);
  QByteArray data;
  for (int16_t sample : samples)
    data += le16(quint16(sample));
  const QByteArray body =
      QByteArrayLiteral("WAVE") + chunk("fmt ", fmt) + before + chunk("data", data) + after;
  return QByteArrayLiteral("RIFF") + le32(quint32(body.size())) + body;
}

// Signal-to-noise ratio of test against ref in dB, with test shifted by lag samples.
inline double snrDb(const std::vector<int16_t> &ref, const std::vector<int16_t> &test, int lag) {
  double signal = 0;
  double noise = 0;
  for (size_t k = 0; k < ref.size(); ++k) {
    const long j = long(k) + lag;
    if (j < 0 || j >= long(test.size()))
      continue;
    const double diff = double(ref[k]) - double(test[size_t(j)]);
    signal += double(ref[k]) * double(ref[k]);
    noise += diff * diff;
  }
  return noise == 0 ? 200.0 : 10.0 * std::log10(signal / noise);
}

struct Alignment {
  int lag = 0;
  double snr = -1000;
};

inline Alignment bestAlignment(const std::vector<int16_t> &ref, const std::vector<int16_t> &test,
                               int maxLag) {
  Alignment best;
  for (int lag = -maxLag; lag <= maxLag; ++lag) {
    const double snr = snrDb(ref, test, lag);
    if (snr > best.snr)
      best = {lag, snr};
  }
  return best;
}

} // namespace audiotest

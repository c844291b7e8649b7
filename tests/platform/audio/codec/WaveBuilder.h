#pragma once
// Small helpers shared by the audio tests: signals, wave files made and read with libsndfile
// (independently of the layer under test), and RIFF files put together byte by byte.

#include <QByteArray>
#include <QFile>
#include <QString>

#include <sndfile.h>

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

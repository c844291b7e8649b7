#pragma once

#include <QByteArray>
#include <QString>

namespace plat::media {

// Audio held by the wave device while a file is open: 16-bit samples in host order, channels
// interleaved.
struct WaveData {
  int sampleRate = 8000;
  int channels = 1;
  QByteArray pcm;

  int bytesPerFrame() const { return 2 * channels; }
  qint64 frames() const { return pcm.size() / bytesPerFrame(); }
  qint64 framesToMs(qint64 frames) const { return frames * 1000 / sampleRate; }
  qint64 msToFrames(qint64 ms) const { return ms * sampleRate / 1000; }
};

enum class WaveReadStatus { Ok, NotFound, CannotOpen, NotWave };

// Reads any RIFF wave file that libsndfile decodes; the samples become 16-bit.
WaveReadStatus readWaveFile(const QString &path, WaveData &out);

// Writes a 16-bit PCM wave file. The file is replaced only once the whole of it is written.
bool writeWaveFile(const QString &path, const WaveData &data);

// Copies a file byte for byte, replacing the target only once the copy is complete.
bool copyFileReplacing(const QString &from, const QString &to);

} // namespace plat::media

#pragma once

#include "platform/media/WaveBackend.h"

#include <QAudioDevice>
#include <QBuffer>

#include <memory>

class QAudioSink;
class QAudioSource;
class QIODevice;

namespace plat::media {

// Plays through the system's default sound output and records from its default input.
class QtWaveBackend : public WaveBackend {
public:
  QtWaveBackend();
  ~QtWaveBackend() override;

  int startPlayback(const WaveData &data, qint64 fromFrame) override;
  qint64 playedFrames() const override;
  bool playbackFinished() const override;
  bool playbackFailed() const override;
  void stopPlayback() override;

  int startCapture(int sampleRate, int channels) override;
  QByteArray takeCaptured() override;
  void stopCapture() override;

private:
  std::unique_ptr<QAudioSink> m_sink;
  QBuffer m_playBuffer;
  qint64 m_playFrames = 0;
  int m_playRate = 8000;

  std::unique_ptr<QAudioSource> m_source;
  QIODevice *m_captureIo = nullptr;
};

} // namespace plat::media

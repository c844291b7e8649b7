#pragma once

#include "platform/media/TimeSource.h"
#include "platform/media/WaveBackend.h"

#include <memory>

namespace plat::media {

// A sound device that is not there but keeps time: playing advances with the clock and ends
// when the recording's length has passed; recording hands back silence as the clock runs.
class NullWaveBackend : public WaveBackend {
public:
  explicit NullWaveBackend(std::shared_ptr<TimeSource> clock);
  void setTimeSource(std::shared_ptr<TimeSource> clock);

  int startPlayback(const WaveData &data, qint64 fromFrame) override;
  qint64 playedFrames() const override;
  bool playbackFinished() const override;
  bool playbackFailed() const override { return false; }
  void stopPlayback() override;

  int startCapture(int sampleRate, int channels) override;
  QByteArray takeCaptured() override;
  void stopCapture() override;

private:
  qint64 elapsedFrames(qint64 startMs, int sampleRate) const;

  std::shared_ptr<TimeSource> m_clock;
  bool m_playing = false;
  qint64 m_playStartMs = 0;
  qint64 m_playFrames = 0; // frames from the start position to the end
  int m_playRate = 8000;

  bool m_capturing = false;
  qint64 m_captureStartMs = 0;
  qint64 m_capturedFrames = 0;
  int m_captureRate = 8000;
  int m_captureChannels = 1;
};

} // namespace plat::media

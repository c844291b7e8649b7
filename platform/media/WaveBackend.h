#pragma once

#include "platform/media/WaveData.h"

#include <QByteArray>

namespace plat::media {

// What the wave device needs of a sound back end: one playback and one capture at a time.
// Starting returns 0 or one of the device's error numbers.
class WaveBackend {
public:
  virtual ~WaveBackend() = default;

  virtual int startPlayback(const WaveData &data, qint64 fromFrame) = 0;
  // Frames played since the playback started.
  virtual qint64 playedFrames() const = 0;
  virtual bool playbackFinished() const = 0;
  virtual bool playbackFailed() const = 0;
  virtual void stopPlayback() = 0;

  virtual int startCapture(int sampleRate, int channels) = 0;
  // The samples captured since the last call.
  virtual QByteArray takeCaptured() = 0;
  virtual void stopCapture() = 0;
};

} // namespace plat::media

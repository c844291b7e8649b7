#include "platform/media/NullWaveBackend.h"

#include <algorithm>

namespace plat::media {

NullWaveBackend::NullWaveBackend(std::shared_ptr<TimeSource> clock) : m_clock(std::move(clock)) {}

void NullWaveBackend::setTimeSource(std::shared_ptr<TimeSource> clock) {
  // A playback or capture under way goes on from the same point on the new clock.
  const qint64 played = playedFrames();
  const qint64 captured = m_capturedFrames;
  m_clock = std::move(clock);
  const qint64 now = m_clock->nowMs();
  m_playStartMs = now - played * 1000 / m_playRate;
  m_captureStartMs = now - captured * 1000 / m_captureRate;
}

qint64 NullWaveBackend::elapsedFrames(qint64 startMs, int sampleRate) const {
  const qint64 elapsed = std::max<qint64>(0, m_clock->nowMs() - startMs);
  return elapsed * sampleRate / 1000;
}

int NullWaveBackend::startPlayback(const WaveData &data, qint64 fromFrame) {
  m_playing = true;
  m_playStartMs = m_clock->nowMs();
  m_playRate = data.sampleRate;
  m_playFrames = std::max<qint64>(0, data.frames() - fromFrame);
  return 0;
}

qint64 NullWaveBackend::playedFrames() const {
  if (!m_playing)
    return 0;
  return std::min(m_playFrames, elapsedFrames(m_playStartMs, m_playRate));
}

bool NullWaveBackend::playbackFinished() const {
  return m_playing && playedFrames() >= m_playFrames;
}

void NullWaveBackend::stopPlayback() {
  m_playing = false;
}

int NullWaveBackend::startCapture(int sampleRate, int channels) {
  m_capturing = true;
  m_captureStartMs = m_clock->nowMs();
  m_capturedFrames = 0;
  m_captureRate = sampleRate;
  m_captureChannels = channels;
  return 0;
}

QByteArray NullWaveBackend::takeCaptured() {
  if (!m_capturing)
    return {};
  const qint64 due = elapsedFrames(m_captureStartMs, m_captureRate);
  const qint64 fresh = due - m_capturedFrames;
  if (fresh <= 0)
    return {};
  m_capturedFrames = due;
  return QByteArray(int(fresh * 2 * m_captureChannels), '\0');
}

void NullWaveBackend::stopCapture() {
  m_capturing = false;
}

} // namespace plat::media

#include "platform/media/QtWaveBackend.h"

#include "platform/media/WaveDevice.h"

#include <QAudioFormat>
#include <QAudioSink>
#include <QAudioSource>
#include <QMediaDevices>

#include <algorithm>

namespace plat::media {

namespace {

// A fifth of a second of sound in the device's buffers keeps the reported position close to what
// is heard and lets a recording grow smoothly.
constexpr int bufferMs = 200;

qsizetype bufferBytes(const QAudioFormat &format) {
  return qsizetype(format.bytesForDuration(qint64(bufferMs) * 1000));
}

QAudioFormat formatFor(int sampleRate, int channels) {
  QAudioFormat format;
  format.setSampleRate(sampleRate);
  format.setChannelCount(channels);
  format.setSampleFormat(QAudioFormat::Int16);
  return format;
}

} // namespace

QtWaveBackend::QtWaveBackend() = default;

QtWaveBackend::~QtWaveBackend() {
  stopPlayback();
  stopCapture();
}

int QtWaveBackend::startPlayback(const WaveData &data, qint64 fromFrame) {
  stopPlayback();
  const QAudioDevice device = QMediaDevices::defaultAudioOutput();
  const QAudioFormat format = formatFor(data.sampleRate, data.channels);
  if (device.isNull() || !device.isFormatSupported(format))
    return WaveDevice::ErrOutputUnsuitable;
  const qint64 offset = std::clamp<qint64>(fromFrame, 0, data.frames()) * data.bytesPerFrame();
  m_playBuffer.setData(data.pcm.mid(int(offset)));
  m_playBuffer.open(QIODevice::ReadOnly);
  m_playFrames = m_playBuffer.size() / data.bytesPerFrame();
  m_playRate = data.sampleRate;
  m_sink = std::make_unique<QAudioSink>(device, format);
  m_sink->setBufferSize(bufferBytes(format));
  m_sink->start(&m_playBuffer);
  if (m_sink->error() == QAudio::OpenError || m_sink->error() == QAudio::FatalError) {
    stopPlayback();
    return WaveDevice::ErrDriver;
  }
  return 0;
}

qint64 QtWaveBackend::playedFrames() const {
  if (!m_sink)
    return 0;
  return std::min(m_playFrames, m_sink->processedUSecs() * m_playRate / 1000000);
}

bool QtWaveBackend::playbackFinished() const {
  // Idle after the whole buffer was handed over means the last samples have gone out.
  return m_sink && m_playBuffer.atEnd() && m_sink->state() == QAudio::IdleState;
}

bool QtWaveBackend::playbackFailed() const {
  return m_sink && (m_sink->error() == QAudio::FatalError || m_sink->error() == QAudio::IOError ||
                    m_sink->error() == QAudio::OpenError);
}

void QtWaveBackend::stopPlayback() {
  if (m_sink) {
    m_sink->stop();
    m_sink.reset();
  }
  m_playBuffer.close();
  m_playBuffer.setData(QByteArray());
}

int QtWaveBackend::startCapture(int sampleRate, int channels) {
  stopCapture();
  const QAudioDevice device = QMediaDevices::defaultAudioInput();
  const QAudioFormat format = formatFor(sampleRate, channels);
  if (device.isNull() || !device.isFormatSupported(format))
    return WaveDevice::ErrInputUnsuitable;
  m_source = std::make_unique<QAudioSource>(device, format);
  m_source->setBufferSize(bufferBytes(format));
  m_captureIo = m_source->start();
  if (m_captureIo == nullptr || m_source->error() == QAudio::OpenError ||
      m_source->error() == QAudio::FatalError) {
    stopCapture();
    return WaveDevice::ErrDriver;
  }
  return 0;
}

QByteArray QtWaveBackend::takeCaptured() {
  return m_captureIo != nullptr ? m_captureIo->readAll() : QByteArray();
}

void QtWaveBackend::stopCapture() {
  if (m_source) {
    m_source->stop();
    m_source.reset();
  }
  m_captureIo = nullptr;
}

} // namespace plat::media

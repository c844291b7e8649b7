#include "platform/audio/codec/AudioFile.h"

#include "platform/audio/codec/G726Reader.h"
#include "platform/audio/codec/G726Writer.h"
#include "platform/audio/codec/SampleStream.h"
#include "platform/audio/codec/VoxReader.h"
#include "platform/audio/codec/VoxWriter.h"
#include "platform/audio/codec/WaveReader.h"
#include "platform/audio/codec/WaveWriter.h"
#include "platform/runtime/Error.h"

namespace plat::audio {

namespace {

const QString kSource = QStringLiteral("AudioFile");

int statusFor(const plat::Error &error) {
  return error.number() == AudioFile::ErrUnsupportedFormat ? AudioFile::StatusFormatNotSupported
                                                           : AudioFile::StatusOpenFailed;
}

} // namespace

AudioFile::AudioFile() = default;

AudioFile::~AudioFile() {
  close();
}

int AudioFile::setVoxFormat(int sampleRate) {
  if (sampleRate != 6000 && sampleRate != 8000) {
    m_encoding = Encoding::None;
    return StatusFormatNotSupported;
  }
  m_encoding = Encoding::Vox;
  m_sampleRate = sampleRate;
  m_channels = 1;
  return 0;
}

int AudioFile::setPcmFormat(int sampleRate, int channels, int bitsPerSample) {
  if (sampleRate <= 0 || channels < 1 || channels > 2 ||
      (bitsPerSample != 8 && bitsPerSample != 16)) {
    m_encoding = Encoding::None;
    return StatusFormatNotSupported;
  }
  m_encoding = Encoding::Pcm;
  m_sampleRate = sampleRate;
  m_channels = channels;
  m_bitsPerSample = bitsPerSample;
  return 0;
}

int AudioFile::setG726Format(int formatValue) {
  if (formatValue != G726Format32k) {
    m_encoding = Encoding::None;
    return StatusFormatNotSupported;
  }
  m_encoding = Encoding::G726;
  m_sampleRate = 8000;
  m_channels = 1;
  return 0;
}

void AudioFile::openFile(const QString &path) {
  close();
  try {
    switch (m_encoding) {
    case Encoding::Vox:
      m_reader = std::make_unique<detail::VoxReader>(path, m_sampleRate);
      break;
    case Encoding::Pcm:
      m_reader = std::make_unique<detail::WaveReader>(path, m_sampleRate, m_channels);
      break;
    case Encoding::G726:
      m_reader = std::make_unique<detail::G726Reader>(path);
      break;
    case Encoding::None:
      m_status = StatusFormatNotSupported;
      return;
    }
    m_status = StatusReading;
  } catch (const plat::Error &error) {
    m_status = statusFor(error);
  }
}

void AudioFile::createFile(const QString &path) {
  close();
  m_takenRate = 0;
  m_takenChannels = 0;
  try {
    switch (m_encoding) {
    case Encoding::Vox:
      m_writer = std::make_unique<detail::VoxWriter>(path, m_sampleRate);
      break;
    case Encoding::Pcm:
      m_writer =
          std::make_unique<detail::WaveWriter>(path, m_sampleRate, m_channels, m_bitsPerSample);
      break;
    case Encoding::G726:
      m_writer = std::make_unique<detail::G726Writer>(path);
      break;
    case Encoding::None:
      m_status = StatusFormatNotSupported;
      return;
    }
    m_status = StatusWriting;
  } catch (const plat::Error &error) {
    m_status = statusFor(error);
  }
}

int AudioFile::formatRate() const {
  return m_reader ? m_reader->sampleRate() : 0;
}

int AudioFile::formatChannels() const {
  return m_reader ? m_reader->channels() : 0;
}

void AudioFile::setFormatValues(int rate, int channels) {
  m_takenRate = rate;
  m_takenChannels = channels;
}

qsizetype AudioFile::readBlock(int maxUnits, std::vector<int16_t> &array) {
  if (!m_reader)
    throw plat::Error(ErrNotOpenForReading, QStringLiteral("The file is not open for reading"),
                      kSource);
  const int perUnit = m_reader->channels();
  array.resize(std::max(0, maxUnits) * size_t(perUnit));
  try {
    const qsizetype frames = m_reader->read(array.data(), std::max(0, maxUnits));
    array.resize(frames * perUnit);
  } catch (const plat::Error &) {
    array.clear();
    m_status = StatusTransferFailed;
    throw;
  }
  return qsizetype(array.size());
}

int AudioFile::elementsPerUnit() const {
  if (m_reader)
    return m_reader->channels();
  if (m_writer)
    return m_writer->channels();
  return m_channels;
}

void AudioFile::write(const std::vector<int16_t> &array) {
  if (!m_writer)
    throw plat::Error(ErrNotOpenForWriting, QStringLiteral("The file is not open for writing"),
                      kSource);
  // The samples would play at the wrong speed or with the channels mixed up.
  if ((m_takenRate != 0 && m_takenRate != m_writer->sampleRate()) ||
      (m_takenChannels != 0 && m_takenChannels != m_writer->channels()))
    throw plat::Error(ErrFormatMismatch,
                      QStringLiteral("The file takes %1 Hz with %2 channels, not %3 Hz with %4")
                          .arg(m_writer->sampleRate())
                          .arg(m_writer->channels())
                          .arg(m_takenRate)
                          .arg(m_takenChannels),
                      kSource);
  const int perUnit = m_writer->channels();
  try {
    m_writer->write(array.data(), qsizetype(array.size()) / perUnit);
  } catch (const plat::Error &) {
    m_status = StatusTransferFailed;
    throw;
  }
}

int AudioFile::close() {
  m_reader.reset();
  if (m_writer) {
    try {
      m_writer->finish();
    } catch (const plat::Error &) {
      m_status = StatusTransferFailed;
    }
    m_writer.reset();
  }
  if (m_status == StatusTransferFailed)
    return m_status;
  m_status = StatusClosed;
  return 0;
}

} // namespace plat::audio

#include "platform/audio/codec/WaveReader.h"

#include "platform/audio/codec/AudioFile.h"
#include "platform/runtime/Error.h"

#include <QFile>

#include <sndfile.h>

namespace plat::audio::detail {

WaveReader::WaveReader(const QString &path, int sampleRate, int channels) {
  SF_INFO info{};
  m_file = sf_open(QFile::encodeName(path).constData(), SFM_READ, &info);
  if (m_file == nullptr)
    throw plat::Error(AudioFile::ErrOpen,
                      QStringLiteral("Unable to open ") + path + QStringLiteral(": ") +
                          QString::fromLocal8Bit(sf_strerror(nullptr)),
                      QStringLiteral("AudioFile"));
  const int major = info.format & SF_FORMAT_TYPEMASK;
  if ((major != SF_FORMAT_WAV && major != SF_FORMAT_WAVEX) || info.samplerate != sampleRate ||
      info.channels != channels) {
    sf_close(m_file);
    m_file = nullptr;
    throw plat::Error(
        AudioFile::ErrUnsupportedFormat,
        path + QStringLiteral(" is not a %1 Hz %2-channel wave file").arg(sampleRate).arg(channels),
        QStringLiteral("AudioFile"));
  }
  m_sampleRate = info.samplerate;
  m_channels = info.channels;
}

WaveReader::~WaveReader() {
  if (m_file != nullptr)
    sf_close(m_file);
}

qsizetype WaveReader::read(int16_t *frames, qsizetype maxFrames) {
  const sf_count_t got = sf_readf_short(m_file, frames, maxFrames);
  if (got < maxFrames && sf_error(m_file) != SF_ERR_NO_ERROR)
    throw plat::Error(AudioFile::ErrRead, QString::fromLocal8Bit(sf_strerror(m_file)),
                      QStringLiteral("AudioFile"));
  return qsizetype(got);
}

} // namespace plat::audio::detail

#include "platform/audio/codec/WaveReader.h"

#include "platform/audio/codec/AudioFile.h"
#include "platform/runtime/Error.h"

#include <QFile>

#include <sndfile.h>

#include <algorithm>
#include <cmath>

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
  const int subtype = info.format & SF_FORMAT_SUBMASK;
  // Read as short, libsndfile would take float samples as they stand: +-1.0 to +-1.
  m_floating = subtype == SF_FORMAT_FLOAT || subtype == SF_FORMAT_DOUBLE;
}

WaveReader::~WaveReader() {
  if (m_file != nullptr)
    sf_close(m_file);
}

qsizetype WaveReader::read(int16_t *frames, qsizetype maxFrames) {
  sf_count_t got = 0;
  if (!m_floating) {
    got = sf_readf_short(m_file, frames, maxFrames);
  } else {
    m_floats.resize(std::size_t(maxFrames) * std::size_t(m_channels));
    got = sf_readf_double(m_file, m_floats.data(), maxFrames);
    for (std::size_t i = 0; i < std::size_t(std::max<sf_count_t>(got, 0) * m_channels); ++i) {
      const double value = m_floats[i];
      // NaN is taken as silence.
      frames[i] =
          int16_t(std::isnan(value) ? 0 : std::lround(std::clamp(value, -1.0, 1.0) * 32767));
    }
  }
  if (got < maxFrames && sf_error(m_file) != SF_ERR_NO_ERROR)
    throw plat::Error(AudioFile::ErrRead, QString::fromLocal8Bit(sf_strerror(m_file)),
                      QStringLiteral("AudioFile"));
  return qsizetype(got);
}

} // namespace plat::audio::detail

#include "platform/audio/codec/WaveWriter.h"

#include "platform/audio/codec/AudioFile.h"
#include "platform/runtime/Error.h"

#include <QFile>

#include <sndfile.h>

namespace plat::audio::detail {

WaveWriter::WaveWriter(const QString &path, int sampleRate, int channels, int bitsPerSample)
    : m_sampleRate(sampleRate), m_channels(channels) {
  SF_INFO info{};
  info.samplerate = sampleRate;
  info.channels = channels;
  info.format = SF_FORMAT_WAV | (bitsPerSample == 8 ? SF_FORMAT_PCM_U8 : SF_FORMAT_PCM_16);
  m_file = sf_open(QFile::encodeName(path).constData(), SFM_WRITE, &info);
  if (m_file == nullptr)
    throw plat::Error(AudioFile::ErrOpen,
                      QStringLiteral("Unable to create ") + path + QStringLiteral(": ") +
                          QString::fromLocal8Bit(sf_strerror(nullptr)),
                      QStringLiteral("AudioFile"));
}

WaveWriter::~WaveWriter() {
  if (m_file != nullptr)
    sf_close(m_file);
}

void WaveWriter::write(const int16_t *frames, qsizetype count) {
  if (sf_writef_short(m_file, frames, count) != count)
    throw plat::Error(AudioFile::ErrWrite, QString::fromLocal8Bit(sf_strerror(m_file)),
                      QStringLiteral("AudioFile"));
}

void WaveWriter::finish() {
  // Closing writes the final sizes into the header.
  const int result = sf_close(m_file);
  m_file = nullptr;
  if (result != 0)
    throw plat::Error(AudioFile::ErrWrite, QString::fromLocal8Bit(sf_error_number(result)),
                      QStringLiteral("AudioFile"));
}

} // namespace plat::audio::detail

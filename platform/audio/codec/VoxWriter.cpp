#include "platform/audio/codec/VoxWriter.h"

#include "platform/audio/codec/AudioFile.h"
#include "platform/runtime/Error.h"

#include <spandsp/telephony.h>

#include <spandsp/oki_adpcm.h>

#include <algorithm>
#include <array>

namespace plat::audio::detail {

namespace {

constexpr qsizetype kPieceSamples = 16384;

// At 24 kbit/s spandsp's band-limiting filter for 8000 to 6000 samples a second delays the
// sound by 13 samples: they are skipped at the start and made up with silence at the end, so
// the recording keeps its length and lines up with the original.
constexpr int kFilterDelay = 13;

} // namespace

VoxWriter::VoxWriter(const QString &path, int sampleRate) : m_file(path) {
  if (!m_file.open(QIODevice::WriteOnly | QIODevice::Truncate))
    throw plat::Error(AudioFile::ErrOpen, QStringLiteral("Unable to create ") + path,
                      QStringLiteral("AudioFile"));
  m_resample = sampleRate == 6000;
  m_codec = oki_adpcm_init(nullptr, m_resample ? 24000 : 32000);
  if (m_codec == nullptr)
    throw plat::Error(AudioFile::ErrOpen, QStringLiteral("Out of memory"),
                      QStringLiteral("AudioFile"));
  m_toSkip = m_resample ? kFilterDelay : 0;
  m_bytes.resize(kPieceSamples / 2 + 8);
}

VoxWriter::~VoxWriter() {
  oki_adpcm_free(m_codec);
}

// At 24 kbit/s spandsp takes three of every four samples; at 32 kbit/s every one.
qint64 VoxWriter::nibblesFor(qint64 samples) const {
  return m_resample ? samples - samples / 4 : samples;
}

void VoxWriter::write(const int16_t *frames, qsizetype count) {
  const int skip = int(std::min<qsizetype>(m_toSkip - m_skipped, count));
  m_skipped += skip;
  encode(frames + skip, count - skip);
}

void VoxWriter::encode(const int16_t *frames, qsizetype count) {
  // spandsp reads one sample even when given none.
  while (count > 0) {
    const qsizetype piece = std::min(count, kPieceSamples);
    const int bytes = oki_adpcm_encode(m_codec, m_bytes.data(), frames, int(piece));
    m_fed += piece;
    if (bytes > 0 && m_file.write(reinterpret_cast<const char *>(m_bytes.data()), bytes) != bytes)
      throw plat::Error(AudioFile::ErrWrite, m_file.errorString(), QStringLiteral("AudioFile"));
    frames += piece;
    count -= piece;
  }
}

void VoxWriter::finish() {
  static constexpr std::array<int16_t, kFilterDelay> silence{};
  encode(silence.data(), m_skipped);
  // A last odd nibble waits in the codec for its partner.
  while (nibblesFor(m_fed) % 2 != 0)
    encode(silence.data(), 1);
  if (!m_file.flush())
    throw plat::Error(AudioFile::ErrWrite, m_file.errorString(), QStringLiteral("AudioFile"));
  m_file.close();
}

} // namespace plat::audio::detail

#include "platform/audio/codec/VoxWriter.h"

#include "platform/audio/codec/AudioFile.h"
#include "platform/runtime/Error.h"

#include <algorithm>
#include <array>

namespace plat::audio::detail {

namespace {

// Two minutes of sound (2 MB): long enough to share among the cores.
constexpr qsizetype kStretch = qsizetype(1) << 20;

// At 24 kbit/s spandsp's band-limiting filter for 8000 to 6000 samples a second delays the
// sound by 13 samples: they are skipped at the start and made up with silence at the end, so
// the recording keeps its length and lines up with the original.
constexpr int kFilterDelay = 13;

} // namespace

VoxWriter::VoxWriter(const QString &path, int sampleRate)
    : m_file(path), m_resample(sampleRate == 6000), m_encoder(m_resample ? 24000 : 32000) {
  if (!m_file.open(QIODevice::WriteOnly | QIODevice::Truncate))
    throw plat::Error(AudioFile::ErrOpen, QStringLiteral("Unable to create ") + path,
                      QStringLiteral("AudioFile"));
  m_toSkip = m_resample ? kFilterDelay : 0;
  m_pending.reserve(kStretch);
}

VoxWriter::~VoxWriter() = default;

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
  while (count > 0) {
    const qsizetype piece = std::min(count, kStretch - qsizetype(m_pending.size()));
    m_pending.insert(m_pending.end(), frames, frames + piece);
    m_fed += piece;
    frames += piece;
    count -= piece;
    if (qsizetype(m_pending.size()) == kStretch)
      flush();
  }
}

void VoxWriter::flush() {
  // spandsp reads one sample even when given none.
  if (m_pending.empty())
    return;
  m_bytes.clear();
  m_encoder.run(m_pending.data(), qsizetype(m_pending.size()), m_bytes);
  m_pending.clear();
  const auto size = qint64(m_bytes.size());
  if (size > 0 && m_file.write(reinterpret_cast<const char *>(m_bytes.data()), size) != size)
    throw plat::Error(AudioFile::ErrWrite, m_file.errorString(), QStringLiteral("AudioFile"));
}

void VoxWriter::finish() {
  static constexpr std::array<int16_t, kFilterDelay> silence{};
  encode(silence.data(), m_skipped);
  // A last odd nibble waits in the codec for its partner.
  while (nibblesFor(m_fed) % 2 != 0)
    encode(silence.data(), 1);
  flush();
  if (!m_file.flush())
    throw plat::Error(AudioFile::ErrWrite, m_file.errorString(), QStringLiteral("AudioFile"));
  m_file.close();
}

} // namespace plat::audio::detail

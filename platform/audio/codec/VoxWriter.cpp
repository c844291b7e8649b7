#include "platform/audio/codec/VoxWriter.h"

#include "platform/audio/codec/AudioFile.h"
#include "platform/runtime/Error.h"

#include <algorithm>

namespace plat::audio::detail {

namespace {

// About half a minute of codes at 6000 a second: enough to share among the cores, and small
// enough to stay in memory already in use (fresh pages cost more than the coding).
constexpr qsizetype kStretch = 196608;

} // namespace

VoxWriter::VoxWriter(const QString &path, int sampleRate) : m_file(path), m_encoder(32000) {
  if (!m_file.open(QIODevice::WriteOnly | QIODevice::Truncate))
    throw plat::Error(AudioFile::ErrOpen, QStringLiteral("Unable to create ") + path,
                      QStringLiteral("AudioFile"));
  if (sampleRate == 6000)
    m_rateChange = std::make_unique<RateChange>(8000, 6000);
  m_stretch.reserve(kStretch + 16384);
}

VoxWriter::~VoxWriter() = default;

void VoxWriter::write(const int16_t *frames, qsizetype count) {
  if (m_rateChange)
    m_rateChange->run(frames, count, m_stretch);
  else
    m_stretch.insert(m_stretch.end(), frames, frames + count);
  if (qsizetype(m_stretch.size()) >= kStretch)
    flush();
}

void VoxWriter::flush() {
  encode(m_stretch.data(), qsizetype(m_stretch.size()));
  m_stretch.clear();
}

void VoxWriter::encode(const int16_t *samples, qsizetype count) {
  // spandsp reads one sample even when given none.
  if (count <= 0)
    return;
  m_bytes.clear();
  m_encoder.run(samples, count, m_bytes);
  m_coded += count;
  m_last = samples[count - 1];
  const auto size = qint64(m_bytes.size());
  if (size > 0 && m_file.write(reinterpret_cast<const char *>(m_bytes.data()), size) != size)
    throw plat::Error(AudioFile::ErrWrite, m_file.errorString(), QStringLiteral("AudioFile"));
}

void VoxWriter::finish() {
  if (m_rateChange)
    m_rateChange->finish(m_stretch);
  flush();
  // A byte holds two codes: a last odd one is paired with the level held.
  if (m_coded % 2 != 0) {
    const int16_t hold = m_last;
    encode(&hold, 1);
  }
  if (!m_file.flush())
    throw plat::Error(AudioFile::ErrWrite, m_file.errorString(), QStringLiteral("AudioFile"));
  m_file.close();
}

} // namespace plat::audio::detail

#include "platform/audio/codec/G726Writer.h"

#include "platform/audio/codec/AudioFile.h"
#include "platform/runtime/Error.h"

#include <spandsp/telephony.h>

#include <spandsp/g726.h>

#include <algorithm>

namespace plat::audio::detail {

namespace {
constexpr qsizetype kPieceSamples = 16384;
}

G726Writer::G726Writer(const QString &path) : m_file(path) {
  if (!m_file.open(QIODevice::WriteOnly | QIODevice::Truncate))
    throw plat::Error(AudioFile::ErrOpen, QStringLiteral("Unable to create ") + path,
                      QStringLiteral("AudioFile"));
  m_codec = g726_init(nullptr, 32000, G726_ENCODING_LINEAR, G726_PACKING_LEFT);
  if (m_codec == nullptr)
    throw plat::Error(AudioFile::ErrOpen, QStringLiteral("Out of memory"),
                      QStringLiteral("AudioFile"));
  m_bytes.resize(kPieceSamples / 2 + 8);
}

G726Writer::~G726Writer() {
  g726_free(m_codec);
}

void G726Writer::write(const int16_t *frames, qsizetype count) {
  while (count > 0) {
    const qsizetype piece = std::min(count, kPieceSamples);
    const int bytes = g726_encode(m_codec, m_bytes.data(), frames, int(piece));
    m_fed += piece;
    if (bytes > 0 && m_file.write(reinterpret_cast<const char *>(m_bytes.data()), bytes) != bytes)
      throw plat::Error(AudioFile::ErrWrite, m_file.errorString(), QStringLiteral("AudioFile"));
    frames += piece;
    count -= piece;
  }
}

void G726Writer::finish() {
  // A last odd code waits in the codec for its partner.
  if (m_fed % 2 != 0) {
    const int16_t silence = 0;
    write(&silence, 1);
  }
  if (!m_file.flush())
    throw plat::Error(AudioFile::ErrWrite, m_file.errorString(), QStringLiteral("AudioFile"));
  m_file.close();
}

} // namespace plat::audio::detail

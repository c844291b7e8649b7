#include "platform/audio/codec/G726Reader.h"

#include "platform/audio/codec/AudioFile.h"
#include "platform/runtime/Error.h"

#include <spandsp/telephony.h>

#include <spandsp/g726.h>

#include <algorithm>

namespace plat::audio::detail {

namespace {
constexpr qint64 kChunkBytes = 16384;
}

G726Reader::G726Reader(const QString &path) : m_file(path) {
  if (!m_file.open(QIODevice::ReadOnly))
    throw plat::Error(AudioFile::ErrOpen, QStringLiteral("Unable to open ") + path,
                      QStringLiteral("AudioFile"));
  m_codec = g726_init(nullptr, 32000, G726_ENCODING_LINEAR, G726_PACKING_LEFT);
  if (m_codec == nullptr)
    throw plat::Error(AudioFile::ErrOpen, QStringLiteral("Out of memory"),
                      QStringLiteral("AudioFile"));
  m_bytes.resize(kChunkBytes);
  m_pending.reserve(kChunkBytes * 2);
}

G726Reader::~G726Reader() {
  g726_free(m_codec);
}

bool G726Reader::refill() {
  const qint64 got = m_file.read(reinterpret_cast<char *>(m_bytes.data()), kChunkBytes);
  if (got < 0)
    throw plat::Error(AudioFile::ErrRead, m_file.errorString(), QStringLiteral("AudioFile"));
  if (got == 0)
    return false;
  m_pending.resize(got * 2);
  m_pending.resize(g726_decode(m_codec, m_pending.data(), m_bytes.data(), int(got)));
  m_pendingPos = 0;
  return true;
}

} // namespace plat::audio::detail

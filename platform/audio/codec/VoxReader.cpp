#include "platform/audio/codec/VoxReader.h"

#include "platform/audio/codec/AudioFile.h"
#include "platform/runtime/Error.h"

namespace plat::audio::detail {

namespace {

// Eleven seconds of sound at 6000 samples a second: enough to share the rate change among the
// cores, and small enough to stay in memory already in use.
constexpr qint64 kChunkBytes = 32768;

} // namespace

VoxReader::VoxReader(const QString &path, int sampleRate) : m_file(path), m_decoder(32000) {
  if (!m_file.open(QIODevice::ReadOnly))
    throw plat::Error(AudioFile::ErrOpen, QStringLiteral("Unable to open ") + path,
                      QStringLiteral("AudioFile"));
  if (sampleRate == 6000)
    m_rateChange = std::make_unique<RateChange>(6000, 8000);
  m_bytes.resize(kChunkBytes);
  m_decoded.reserve(kChunkBytes * 2);
  m_pending.reserve(kChunkBytes * 8 / 3 + 64);
}

VoxReader::~VoxReader() = default;

bool VoxReader::refill() {
  m_pending.clear();
  m_pendingPos = 0;
  if (m_done)
    return false;
  const qint64 got = m_file.read(reinterpret_cast<char *>(m_bytes.data()), kChunkBytes);
  if (got < 0)
    throw plat::Error(AudioFile::ErrRead, m_file.errorString(), QStringLiteral("AudioFile"));
  if (got == 0) {
    m_done = true;
    if (m_rateChange)
      m_rateChange->finish(m_pending);
    return true;
  }
  if (!m_rateChange) {
    m_decoder.run(m_bytes.data(), got, m_pending);
    return true;
  }
  m_decoded.clear();
  m_decoder.run(m_bytes.data(), got, m_decoded);
  m_rateChange->run(m_decoded.data(), qsizetype(m_decoded.size()), m_pending);
  return true;
}

} // namespace plat::audio::detail

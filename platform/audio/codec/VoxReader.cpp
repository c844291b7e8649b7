#include "platform/audio/codec/VoxReader.h"

#include "platform/audio/codec/AudioFile.h"
#include "platform/runtime/Error.h"

#include <algorithm>

namespace plat::audio::detail {

namespace {

// About a minute and a half of sound at 6000 samples a second.
constexpr qint64 kChunkBytes = 262144;

// At 24 kbit/s spandsp turns 6000 samples a second into 8000 through a band-limiting filter
// that delays the sound by 14 samples; they are dropped at the start and given back at the end,
// so the decoded sound lines up with the original recording.
constexpr int kFilterDelay = 14;

// Nibbles 0 and 8 step by +step/8 and -step/8: the level holds while the filter empties.
constexpr uint8_t kHoldByte = 0x08;

} // namespace

VoxReader::VoxReader(const QString &path, int sampleRate)
    : m_file(path), m_decoder(sampleRate == 6000 ? 24000 : 32000) {
  if (!m_file.open(QIODevice::ReadOnly))
    throw plat::Error(AudioFile::ErrOpen, QStringLiteral("Unable to open ") + path,
                      QStringLiteral("AudioFile"));
  m_toSkip = sampleRate == 6000 ? kFilterDelay : 0;
  m_bytes.resize(kChunkBytes);
  // Each byte gives at most three samples at 24 kbit/s and exactly two at 32 kbit/s.
  m_pending.reserve(kChunkBytes * 3 + 8);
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
  if (got > 0) {
    m_decoder.run(m_bytes.data(), got, m_pending);
    const int drop = int(std::min<qsizetype>(m_toSkip - m_skipped, qsizetype(m_pending.size())));
    m_skipped += drop;
    m_pendingPos = drop;
    return true;
  }
  m_done = true;
  while (qsizetype(m_pending.size()) < m_skipped)
    m_decoder.run(&kHoldByte, 1, m_pending);
  m_pending.resize(m_skipped);
  return true;
}

} // namespace plat::audio::detail

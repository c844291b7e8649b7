#include "platform/audio/codec/VoxWriter.h"

#include "platform/audio/codec/AudioFile.h"
#include "platform/runtime/Error.h"

#include <algorithm>
#include <utility>

namespace plat::audio::detail {

namespace {

// Half a minute of codes at 6000 a second: enough to share the coding among the cores, and
// little enough to stay in memory already in use (fresh pages cost more than the coding).
constexpr qsizetype kStretch = 196608;

} // namespace

VoxWriter::VoxWriter(const QString &path, int sampleRate) : m_file(path), m_encoder(32000) {
  if (!m_file.open(QIODevice::WriteOnly | QIODevice::Truncate))
    throw plat::Error(AudioFile::ErrOpen, QStringLiteral("Unable to create ") + path,
                      QStringLiteral("AudioFile"));
  if (sampleRate == 6000)
    m_rateChange = std::make_unique<RateChange>(8000, 6000);
  m_pending.reserve(kStretch + 16384);
  m_handed.reserve(kStretch + 16384);
}

VoxWriter::~VoxWriter() {
  if (m_coder.joinable()) {
    m_coder.request_stop();
    m_changed.notify_all();
    m_coder.join();
  }
}

void VoxWriter::write(const int16_t *frames, qsizetype count) {
  // The rate is changed here, while the coder thread codes the stretch before.
  if (m_rateChange)
    m_rateChange->run(frames, count, m_pending);
  else
    m_pending.insert(m_pending.end(), frames, frames + count);
  if (qsizetype(m_pending.size()) >= kStretch)
    handOver();
}

void VoxWriter::handOver() {
  waitForCoder();
  if (!m_coder.joinable())
    m_coder = std::jthread([this](std::stop_token stop) { serve(std::move(stop)); });
  {
    const std::lock_guard lock(m_mutex);
    m_handed.swap(m_pending);
    m_busy = true;
  }
  m_changed.notify_all();
  m_pending.clear();
}

void VoxWriter::waitForCoder() {
  std::unique_lock lock(m_mutex);
  m_changed.wait(lock, [this] { return !m_busy; });
  if (m_failure)
    std::rethrow_exception(std::exchange(m_failure, nullptr));
}

void VoxWriter::serve(std::stop_token stop) {
  std::unique_lock lock(m_mutex);
  for (;;) {
    if (!m_changed.wait(lock, stop, [this] { return m_busy; }))
      return;
    lock.unlock();
    std::exception_ptr failure;
    try {
      encode(m_handed.data(), qsizetype(m_handed.size()));
    } catch (...) {
      failure = std::current_exception();
    }
    lock.lock();
    m_failure = failure;
    m_busy = false;
    m_changed.notify_all();
  }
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
  waitForCoder();
  if (m_rateChange)
    m_rateChange->finish(m_pending);
  encode(m_pending.data(), qsizetype(m_pending.size()));
  m_pending.clear();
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

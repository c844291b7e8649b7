#pragma once

#include "platform/audio/codec/OkiParallel.h"
#include "platform/audio/codec/RateChange.h"
#include "platform/audio/codec/SampleStream.h"

#include <QFile>

#include <condition_variable>
#include <exception>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace plat::audio::detail {

// Encodes 8000 samples a second into a VOX file (Dialogic/OKI ADPCM, one 4-bit code a sample)
// through spandsp; for a VOX file at 6000 the samples are first brought to 6000 and coded at
// that rate. The samples are gathered into long stretches; a thread of the writer's own codes
// one stretch (spreading the work over the cores) while the caller gathers the next.
class VoxWriter final : public SampleWriter {
public:
  // sampleRate is the rate of the VOX file: 6000 or 8000. Throws plat::Error.
  VoxWriter(const QString &path, int sampleRate);
  ~VoxWriter() override;
  VoxWriter(const VoxWriter &) = delete;
  VoxWriter &operator=(const VoxWriter &) = delete;

  void write(const int16_t *frames, qsizetype count) override;
  void finish() override;
  int sampleRate() const override { return 8000; }
  int channels() const override { return 1; }

private:
  void handOver();
  void waitForCoder();
  void serve(std::stop_token stop);
  void encode(const int16_t *samples, qsizetype count);

  QFile m_file;
  std::unique_ptr<RateChange> m_rateChange;
  OkiParallelEncoder m_encoder;
  // Samples at the VOX file's rate, waiting to be coded.
  std::vector<int16_t> m_pending;
  std::vector<uint8_t> m_bytes;
  qint64 m_coded = 0;
  int16_t m_last = 0;

  // The stretch handed to the coder thread, and what became of it.
  std::mutex m_mutex;
  std::condition_variable_any m_changed;
  std::vector<int16_t> m_handed;
  bool m_busy = false;
  std::exception_ptr m_failure;
  std::jthread m_coder; // last: stopped and joined before the rest goes
};

} // namespace plat::audio::detail

#pragma once

#include "platform/audio/codec/OkiParallel.h"
#include "platform/audio/codec/RateChange.h"
#include "platform/audio/codec/SampleStream.h"

#include <QFile>

#include <memory>
#include <vector>

namespace plat::audio::detail {

// Encodes 8000 samples a second into a VOX file (Dialogic/OKI ADPCM, one 4-bit code a sample)
// through spandsp; for a VOX file at 6000 the samples are first brought to 6000 and coded at
// that rate. Samples are gathered into long stretches so that the work can be spread over the
// cores.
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
  void flush();
  void encode(const int16_t *samples, qsizetype count);

  QFile m_file;
  std::unique_ptr<RateChange> m_rateChange;
  OkiParallelEncoder m_encoder;
  std::vector<int16_t> m_pending;
  std::vector<int16_t> m_atFileRate;
  std::vector<uint8_t> m_bytes;
  qint64 m_coded = 0;
  int16_t m_last = 0;
};

} // namespace plat::audio::detail

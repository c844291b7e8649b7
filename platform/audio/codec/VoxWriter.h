#pragma once

#include "platform/audio/codec/OkiParallel.h"
#include "platform/audio/codec/SampleStream.h"

#include <QFile>

#include <vector>

namespace plat::audio::detail {

// Encodes 8000 samples a second into a VOX file (Dialogic/OKI ADPCM) through spandsp. Samples
// are gathered into long stretches so that the encoder can spread them over the cores.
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
  void encode(const int16_t *frames, qsizetype count);
  void flush();
  qint64 nibblesFor(qint64 samples) const;

  QFile m_file;
  bool m_resample = false;
  OkiParallelEncoder m_encoder;
  std::vector<int16_t> m_pending;
  std::vector<uint8_t> m_bytes;
  qint64 m_fed = 0;
  int m_toSkip = 0;
  int m_skipped = 0;
};

} // namespace plat::audio::detail

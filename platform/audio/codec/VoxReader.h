#pragma once

#include "platform/audio/codec/OkiParallel.h"
#include "platform/audio/codec/RateChange.h"
#include "platform/audio/codec/SampleStream.h"

#include <QFile>

#include <memory>
#include <vector>

namespace plat::audio::detail {

// Decodes a VOX file (Dialogic/OKI ADPCM, one 4-bit code a sample) through spandsp and hands
// out 8000 samples a second; a VOX file at 6000 is decoded at its own rate, as Dialogic's
// decoder does, and then brought to 8000.
class VoxReader final : public BufferedSampleReader {
public:
  // sampleRate is the rate of the VOX file: 6000 or 8000. Throws plat::Error.
  VoxReader(const QString &path, int sampleRate);
  ~VoxReader() override;
  VoxReader(const VoxReader &) = delete;
  VoxReader &operator=(const VoxReader &) = delete;

  int sampleRate() const override { return 8000; }
  int channels() const override { return 1; }

private:
  bool refill() override;

  QFile m_file;
  OkiParallelDecoder m_decoder;
  std::unique_ptr<RateChange> m_rateChange;
  std::vector<uint8_t> m_bytes;
  std::vector<int16_t> m_decoded;
  bool m_done = false;
};

} // namespace plat::audio::detail

#pragma once

#include "platform/audio/codec/OkiParallel.h"
#include "platform/audio/codec/SampleStream.h"

#include <QFile>

#include <vector>

namespace plat::audio::detail {

// Decodes a VOX file (Dialogic/OKI ADPCM) to 8000 samples a second through spandsp, reading
// long stretches so that the decoder can spread them over the cores.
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
  std::vector<uint8_t> m_bytes;
  int m_toSkip = 0;
  int m_skipped = 0;
  bool m_done = false;
};

} // namespace plat::audio::detail

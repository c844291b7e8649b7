#pragma once

#include "platform/audio/codec/SampleStream.h"

#include <QFile>

#include <vector>

struct g726_state_s;

namespace plat::audio::detail {

// Decodes a raw 32 kbit/s G.726 file (4-bit codes, first in the high nibble) through spandsp.
class G726Reader final : public BufferedSampleReader {
public:
  // Throws plat::Error when the file cannot be opened.
  explicit G726Reader(const QString &path);
  ~G726Reader() override;
  G726Reader(const G726Reader &) = delete;
  G726Reader &operator=(const G726Reader &) = delete;

  int sampleRate() const override { return 8000; }
  int channels() const override { return 1; }

private:
  bool refill() override;

  QFile m_file;
  g726_state_s *m_codec = nullptr;
  std::vector<uint8_t> m_bytes;
};

} // namespace plat::audio::detail

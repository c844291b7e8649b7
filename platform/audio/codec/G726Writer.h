#pragma once

#include "platform/audio/codec/SampleStream.h"

#include <QFile>

#include <vector>

struct g726_state_s;

namespace plat::audio::detail {

// Encodes 8000 samples a second into a raw 32 kbit/s G.726 file (first code in the high nibble).
class G726Writer final : public SampleWriter {
public:
  // Throws plat::Error when the file cannot be created.
  explicit G726Writer(const QString &path);
  ~G726Writer() override;
  G726Writer(const G726Writer &) = delete;
  G726Writer &operator=(const G726Writer &) = delete;

  void write(const int16_t *frames, qsizetype count) override;
  void finish() override;
  int sampleRate() const override { return 8000; }
  int channels() const override { return 1; }

private:
  QFile m_file;
  g726_state_s *m_codec = nullptr;
  std::vector<uint8_t> m_bytes;
  qint64 m_fed = 0;
};

} // namespace plat::audio::detail

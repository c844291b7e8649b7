#pragma once

#include "platform/audio/codec/SampleStream.h"

#include <QString>

struct sf_private_tag;

namespace plat::audio::detail {

// Writes a RIFF PCM wave file (8- or 16-bit) through libsndfile.
class WaveWriter final : public SampleWriter {
public:
  // Throws plat::Error when the file cannot be created.
  WaveWriter(const QString &path, int sampleRate, int channels, int bitsPerSample);
  ~WaveWriter() override;
  WaveWriter(const WaveWriter &) = delete;
  WaveWriter &operator=(const WaveWriter &) = delete;

  void write(const int16_t *frames, qsizetype count) override;
  void finish() override;
  int sampleRate() const override { return m_sampleRate; }
  int channels() const override { return m_channels; }

private:
  sf_private_tag *m_file = nullptr;
  int m_sampleRate = 0;
  int m_channels = 0;
};

} // namespace plat::audio::detail

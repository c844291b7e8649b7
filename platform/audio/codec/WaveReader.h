#pragma once

#include "platform/audio/codec/SampleStream.h"

#include <QString>

#include <vector>

struct sf_private_tag;

namespace plat::audio::detail {

// Reads a RIFF wave file through libsndfile, in whatever encoding libsndfile knows. Float and
// double samples are scaled as sox scales them: full scale (+-1.0) to +-32767, clipped beyond.
class WaveReader final : public SampleReader {
public:
  // Throws plat::Error: ErrOpen when the file cannot be read as audio, ErrUnsupportedFormat
  // when it is not a wave file of the expected rate and channels.
  WaveReader(const QString &path, int sampleRate, int channels);
  ~WaveReader() override;
  WaveReader(const WaveReader &) = delete;
  WaveReader &operator=(const WaveReader &) = delete;

  qsizetype read(int16_t *frames, qsizetype maxFrames) override;
  int sampleRate() const override { return m_sampleRate; }
  int channels() const override { return m_channels; }

private:
  sf_private_tag *m_file = nullptr;
  int m_sampleRate = 0;
  int m_channels = 0;
  bool m_floating = false;
  std::vector<double> m_floats;
};

} // namespace plat::audio::detail

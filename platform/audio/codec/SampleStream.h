#pragma once

#include <QtGlobal>

#include <cstdint>

namespace plat::audio::detail {

// Every coded file is read and written as 16-bit linear frames, so any reader can feed any
// writer. One virtual call moves a whole block; the codecs work on plain arrays.
class SampleReader {
public:
  virtual ~SampleReader() = default;
  // Up to maxFrames frames into frames; 0 only at the end of the file. Throws plat::Error.
  virtual qsizetype read(int16_t *frames, qsizetype maxFrames) = 0;
  virtual int sampleRate() const = 0;
  virtual int channels() const = 0;
};

class SampleWriter {
public:
  virtual ~SampleWriter() = default;
  // Throws plat::Error when the file cannot take the frames.
  virtual void write(const int16_t *frames, qsizetype count) = 0;
  // Writes what the codec still holds and closes the file. Throws plat::Error.
  virtual void finish() = 0;
  virtual int sampleRate() const = 0;
  virtual int channels() const = 0;
};

} // namespace plat::audio::detail

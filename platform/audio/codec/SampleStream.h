#pragma once

#include <QtGlobal>

#include <algorithm>
#include <cstdint>
#include <vector>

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

// A reader whose codec decodes a stretch at a time: read() hands out the decoded frames and asks
// refill() for the next stretch when they run out.
class BufferedSampleReader : public SampleReader {
public:
  qsizetype read(int16_t *frames, qsizetype maxFrames) final {
    qsizetype given = 0;
    while (given < maxFrames) {
      if (m_pendingPos == qsizetype(m_pending.size())) {
        if (!refill())
          break;
        continue;
      }
      const qsizetype n = std::min(maxFrames - given, qsizetype(m_pending.size()) - m_pendingPos);
      std::copy_n(m_pending.data() + m_pendingPos, n, frames + given);
      m_pendingPos += n;
      given += n;
    }
    return given;
  }

protected:
  // Puts the next decoded frames into m_pending from m_pendingPos on; false at the end.
  virtual bool refill() = 0;

  std::vector<int16_t> m_pending;
  qsizetype m_pendingPos = 0;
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

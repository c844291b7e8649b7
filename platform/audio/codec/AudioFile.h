#pragma once

#include <QString>

#include <cstdint>
#include <memory>
#include <vector>

namespace plat::audio {

namespace detail {
class SampleReader;
class SampleWriter;
} // namespace detail

// One audio file, opened for reading or created for writing, in one of three encodings:
//   VOX   Dialogic/OKI 4-bit ADPCM, high nibble first, at 6000 or 8000 samples a second;
//         the samples handed out or taken are always 8000 a second (a file at 6000 is coded at
//         its own rate, and the rate changed on the way in or out).
//   PCM   RIFF wave through libsndfile (any wave encoding libsndfile reads, float and double
//         scaled so that full scale is +-32767; written as PCM).
//   G.726 format value 3: 32 kbit/s, 8000 samples a second, 4-bit codes, first code in the
//         high nibble.
// A unit is one frame (one sample per channel); read arrays hold 16-bit linear samples.
// Open and create report failure through status(); a failed read or write throws plat::Error.
class AudioFile {
public:
  enum Status : int {
    StatusClosed = 0,
    StatusReading = 1,
    StatusWriting = 2,
    StatusOpenFailed = -1,         // the file cannot be opened or created
    StatusFormatNotSupported = -2, // the format set, or the file, is not one we handle
    StatusTransferFailed = -3,     // a read, a write or the final flush failed
  };

  enum ErrorNumber : int {
    ErrNotOpenForReading = 31001,
    ErrNotOpenForWriting = 31002,
    ErrRead = 31003,
    ErrWrite = 31004,
    ErrFormatMismatch = 31005,
    ErrOpen = 31006,
    ErrUnsupportedFormat = 31007,
  };

  static constexpr int G726Format32k = 3;

  AudioFile();
  ~AudioFile();
  AudioFile(const AudioFile &) = delete;
  AudioFile &operator=(const AudioFile &) = delete;

  // The format applies to the next open or create. 0 when taken, negative when not supported.
  int setVoxFormat(int sampleRate);
  int setPcmFormat(int sampleRate, int channels, int bitsPerSample);
  int setG726Format(int formatValue);

  void openFile(const QString &path);
  void createFile(const QString &path);
  int status() const { return m_status; }

  // The two format values of an opened input: rate and channels of the samples it hands out.
  int formatRate() const;
  int formatChannels() const;
  // The output takes the input's two values; a write refuses samples it would misplay.
  void setFormatValues(int rate, int channels);

  // Up to maxUnits units into array (resized to the elements read); 0 at the end.
  qsizetype readBlock(int maxUnits, std::vector<int16_t> &array);
  int elementsPerUnit() const;
  void write(const std::vector<int16_t> &array);

  // 0 when everything reached the file; negative (and status() the same) when not.
  int close();

private:
  enum class Encoding { None, Vox, Pcm, G726 };

  Encoding m_encoding = Encoding::None;
  int m_sampleRate = 0;
  int m_channels = 1;
  int m_bitsPerSample = 16;
  int m_takenRate = 0;
  int m_takenChannels = 0;
  int m_status = StatusClosed;
  std::unique_ptr<detail::SampleReader> m_reader;
  std::unique_ptr<detail::SampleWriter> m_writer;
};

} // namespace plat::audio

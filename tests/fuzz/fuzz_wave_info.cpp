// A voice-message wave file: its message information chunk read and written back (the audio
// reading the same after), and its audio read both as the converter reads it and as the wave device
// loads it for playing.
#include "FuzzSupport.h"

#include "platform/audio/codec/AudioFile.h"
#include "platform/audio/codec/AudioInformation.h"
#include "platform/media/WaveData.h"
#include "platform/runtime/Error.h"

#include <vector>

FUZZ_INITIALIZE

namespace {

void readAudio(const QString &path, int rate, int channels) {
  plat::audio::AudioFile file;
  if (file.setPcmFormat(rate, channels, 16) != 0)
    return;
  file.openFile(path);
  if (file.status() != plat::audio::AudioFile::StatusReading)
    return;
  std::vector<int16_t> block;
  try {
    // A bound on the frames read keeps a long file from slowing the run down.
    for (int i = 0; i < 64; ++i)
      if (file.readBlock(4096, block) == 0)
        break;
  } catch (const plat::Error &) {
  }
  file.close();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  const QString path = fuzz::writeScratch(QStringLiteral("message.wav"), data, size);

  plat::audio::AudioInformation info;
  bool readable = true;
  try {
    info.readFromFile(path);
  } catch (const plat::Error &) {
    readable = false;
  }
  if (readable) {
    // Writing keeps every other chunk; what was written reads back the same.
    plat::media::WaveData audioBefore;
    const auto statusBefore = plat::media::readWaveFile(path, audioBefore);
    plat::audio::AudioInformation changed = info;
    changed.setSubject(info.subject() + QStringLiteral(" (1234)"));
    changed.setFlags(info.flags() ^ plat::audio::AudioInformation::FlagNew);
    bool written = true;
    try {
      changed.writeToFile(path);
    } catch (const plat::Error &) {
      written = false;
    }
    if (written) {
      plat::audio::AudioInformation again;
      again.readFromFile(path); // a file just written must read
      if (again.to() != changed.to() || again.from() != changed.from() ||
          again.date() != changed.date() || again.subject() != changed.subject() ||
          again.flags() != changed.flags())
        std::abort();
      // Nor does its audio read otherwise than before.
      plat::media::WaveData audioAfter;
      if (plat::media::readWaveFile(path, audioAfter) != statusBefore ||
          audioAfter.pcm != audioBefore.pcm || audioAfter.sampleRate != audioBefore.sampleRate ||
          audioAfter.channels != audioBefore.channels)
        std::abort();
    }
    fuzz::writeScratch(QStringLiteral("message.wav"), data, size);
  }

  readAudio(path, 8000, 1);
  readAudio(path, 11025, 2);
  plat::media::WaveData wave;
  (void)plat::media::readWaveFile(path, wave);
  return 0;
}

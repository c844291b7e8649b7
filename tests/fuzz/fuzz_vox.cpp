// A VOX file read through the converter at both of its rates: the first input byte picks the
// rate, the rest is the file.
#include "FuzzSupport.h"
#include "ReadAudio.h"

#include "platform/audio/codec/AudioFile.h"

FUZZ_INITIALIZE

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size == 0)
    return 0;
  const int rate = (data[0] & 1) ? 6000 : 8000;
  const QString path = fuzz::writeScratch(QStringLiteral("message.vox"), data + 1, size - 1);
  plat::audio::AudioFile file;
  if (file.setVoxFormat(rate) != 0)
    std::abort();
  file.openFile(path);
  if (file.status() != plat::audio::AudioFile::StatusReading)
    return 0;
  const qint64 total = fuzz::readUnits(file);
  // Two samples a byte, at 8000 samples a second whatever the file's rate.
  const qint64 samples = qint64(size - 1) * 2;
  const qint64 expected = rate == 8000 ? samples : samples * 8000 / 6000;
  if (total > expected + 16)
    std::abort();
  file.close();
  return 0;
}

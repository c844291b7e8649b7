// A 32 kbit/s G.726 file read through the converter.
#include "FuzzSupport.h"
#include "ReadAudio.h"

#include "platform/audio/codec/AudioFile.h"

FUZZ_INITIALIZE

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  const QString path = fuzz::writeScratch(QStringLiteral("message.726"), data, size);
  plat::audio::AudioFile file;
  if (file.setG726Format(plat::audio::AudioFile::G726Format32k) != 0)
    std::abort();
  file.openFile(path);
  // A file the converter does not open for reading is an uninteresting input, not a failure, so
  // the run ends quietly.
  if (file.status() != plat::audio::AudioFile::StatusReading)
    return 0;
  const qint64 total = fuzz::readUnits(file);
  // Each input byte holds two 4-bit codes at 32 kbit/s, so 100 bytes must read as 200 units.
  if (total != qint64(size) * 2)
    std::abort();
  file.close();
  return 0;
}

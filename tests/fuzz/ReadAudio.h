#pragma once

// The converter's read loop shared by the file-format targets.

#include "platform/audio/codec/AudioFile.h"
#include "platform/runtime/Error.h"

#include <cstdlib>
#include <vector>

namespace fuzz {

// Reads an open file to its end, 1000 units a block, and returns the units read; a block whose
// size disagrees with its count aborts, a converter error ends the reading.
inline qint64 readUnits(plat::audio::AudioFile &file) {
  std::vector<int16_t> block;
  qint64 total = 0;
  try {
    for (;;) {
      const qsizetype n = file.readBlock(1000, block);
      if (n == 0)
        break;
      if (qsizetype(block.size()) != n * file.elementsPerUnit())
        std::abort();
      total += n;
    }
  } catch (const plat::Error &) {
  }
  return total;
}

} // namespace fuzz

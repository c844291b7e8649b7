#pragma once

#include "platform/runtime/TestMode.h"

namespace plat::media {

using plat::nullAudioRequested;

// Number of sound output devices, as the programs' sound-device flags read it. The null device
// counts as one only when it was asked for.
int waveOutDeviceCount();
// Number of sound input devices, counted the same way.
int waveInDeviceCount();

} // namespace plat::media

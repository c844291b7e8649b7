#pragma once

#include "platform/runtime/TestMode.h"

namespace plat::media {

using plat::nullAudioRequested;

// Number of sound output devices, as the programs' sound-device flags read it. The null device
// counts as one only when it was asked for, and while it is present (below).
int waveOutDeviceCount();
// Number of sound input devices, counted the same way.
int waveInDeviceCount();

// The null devices as every program of the process sees them: a test removes them to meet a
// machine without any sound device, whatever the machine it runs on has. Only the counts under
// null audio read it; present at the start.
void setNullDevicesPresent(bool present);
bool nullDevicesPresent();

} // namespace plat::media

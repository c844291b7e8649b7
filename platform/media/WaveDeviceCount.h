#pragma once

namespace plat::media {

// True when the environment asks for the null sound device (SUITE_NULL_AUDIO=1).
bool nullAudioRequested();

// Number of sound output devices, as the programs' sound-device flags read it. The null device
// counts as one only when it was asked for.
int waveOutDeviceCount();

} // namespace plat::media

#pragma once

#include "platform/audio/mixer/Mixer.h"

namespace plat::audio {

// The sound card as seen by every null mixer of the process: a change made here is what another
// program's change of the volume or the mute switch would be.
struct NullMixerState {
  bool present = true; // false: open() finds no mixer device at all
  int min = 0;
  int max = 65535;
  int volume = 32768;
  bool hasMute = true;
  bool muted = false;
};

// Keeps volume and mute in memory, shared by all its instances, so volume sliders work (and can
// be tested) on machines without a sound card.
class NullMixer : public Mixer {
public:
  NullMixer() = default;

  // The shared state; tests read it and change it to stand in for another program.
  static NullMixerState &state();
  static void resetState();

  QString backend() const override;
  int volumeMin() const override;
  int volumeMax() const override;
  std::optional<int> volume() override;
  bool setVolume(int value) override;
  bool hasMute() const override;
  std::optional<bool> muted() override;
  bool setMuted(bool muted) override;
};

} // namespace plat::audio

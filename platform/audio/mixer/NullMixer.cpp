#include "platform/audio/mixer/NullMixer.h"

#include <algorithm>

namespace plat::audio {

NullMixerState &NullMixer::state() {
  static NullMixerState shared;
  return shared;
}

void NullMixer::resetState() {
  state() = NullMixerState{};
}

QString NullMixer::backend() const {
  return QStringLiteral("null");
}

int NullMixer::volumeMin() const {
  return state().min;
}

int NullMixer::volumeMax() const {
  return state().max;
}

std::optional<int> NullMixer::volume() {
  return state().volume;
}

bool NullMixer::setVolume(int value) {
  NullMixerState &s = state();
  s.volume = std::max(s.min, std::min(value, s.max));
  return true;
}

bool NullMixer::hasMute() const {
  return state().hasMute;
}

std::optional<bool> NullMixer::muted() {
  if (!state().hasMute)
    return std::nullopt;
  return state().muted;
}

bool NullMixer::setMuted(bool muted) {
  if (!state().hasMute)
    return false;
  state().muted = muted;
  return true;
}

} // namespace plat::audio

#pragma once

#include <QString>

#include <memory>
#include <optional>

namespace plat::audio {

// The sound card's master volume and mute, as a volume slider binds to them. One object per
// binding; every call runs on the user-interface thread and never blocks.
class Mixer {
public:
  virtual ~Mixer();
  Mixer(const Mixer &) = delete;
  Mixer &operator=(const Mixer &) = delete;

  // The first mixer of the system: the ALSA simple element "Master" of the default card; empty
  // when there is no card or the card has no such element. With SUITE_NULL_AUDIO=1 (the tests)
  // the in-memory mixer instead, empty when it has been told that no device is present.
  static std::unique_ptr<Mixer> open();

  // "alsa" or "null".
  virtual QString backend() const = 0;

  virtual int volumeMin() const = 0;
  virtual int volumeMax() const = 0;
  // Empty when the device could not be read (for example a card that went away).
  virtual std::optional<int> volume() = 0;
  // Sets every channel alike; values outside the range are brought into it.
  virtual bool setVolume(int value) = 0;

  // Whether the master line has a mute switch at all.
  virtual bool hasMute() const = 0;
  virtual std::optional<bool> muted() = 0;
  virtual bool setMuted(bool muted) = 0;

protected:
  Mixer() = default;
};

} // namespace plat::audio

#pragma once

#include "platform/audio/mixer/Mixer.h"

#include <memory>
#include <vector>

struct _snd_mixer;
struct _snd_mixer_elem;
struct pollfd;

namespace plat::audio {

// The simple mixer element "Master" of an ALSA card: its playback volume, and its playback
// switch as the inverse of mute.
class AlsaMixer : public Mixer {
public:
  ~AlsaMixer() override;

  // Empty when the card cannot be opened or has no "Master" element with a playback volume.
  static std::unique_ptr<AlsaMixer> open(const char *card = "default");

  QString backend() const override;
  int volumeMin() const override;
  int volumeMax() const override;
  std::optional<int> volume() override;
  bool setVolume(int value) override;
  bool hasMute() const override;
  std::optional<bool> muted() override;
  bool setMuted(bool muted) override;

private:
  AlsaMixer() = default;
  // Takes in what changed on the card since the last call, without waiting.
  bool refresh();
  static int elementEvent(_snd_mixer_elem *elem, unsigned int mask);

  _snd_mixer *m_handle = nullptr;
  _snd_mixer_elem *m_element = nullptr;
  long m_min = 0;
  long m_max = 0;
  bool m_hasMute = false;
  std::vector<pollfd> m_fds;
};

} // namespace plat::audio

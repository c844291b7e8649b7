#include "platform/audio/mixer/Mixer.h"

#include "platform/audio/mixer/AlsaMixer.h"
#include "platform/audio/mixer/NullMixer.h"

#include "platform/runtime/TestMode.h"

#include <alsa/asoundlib.h>

namespace plat::audio {

Mixer::~Mixer() = default;

std::unique_ptr<Mixer> Mixer::open() {
  // Without any card ALSA would only complain on the terminal about its default device.
  int card = -1;
  if (!plat::nullAudioRequested() && snd_card_next(&card) == 0 && card >= 0) {
    if (auto alsa = AlsaMixer::open())
      return alsa;
  }
  if (!NullMixer::state().present)
    return nullptr;
  return std::make_unique<NullMixer>();
}

} // namespace plat::audio

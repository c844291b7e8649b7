#include "platform/audio/mixer/Mixer.h"

#include "platform/audio/mixer/AlsaMixer.h"
#include "platform/audio/mixer/NullMixer.h"

#include "platform/runtime/TestMode.h"

#include <alsa/asoundlib.h>

namespace plat::audio {

Mixer::~Mixer() = default;

std::unique_ptr<Mixer> Mixer::open() {
  // The in-memory mixer stands in only where the tests ask for it: a machine without a master
  // volume gets no mixer, and its volume slider stays an ordinary slider.
  if (plat::nullAudioRequested()) {
    if (!NullMixer::state().present)
      return nullptr;
    return std::make_unique<NullMixer>();
  }
  // Without any card ALSA would only complain on the terminal about its default device.
  int card = -1;
  if (snd_card_next(&card) != 0 || card < 0)
    return nullptr;
  return AlsaMixer::open();
}

} // namespace plat::audio

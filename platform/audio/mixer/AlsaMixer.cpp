#include "platform/audio/mixer/AlsaMixer.h"

#include <alsa/asoundlib.h>
#include <poll.h>

#include <algorithm>
#include <climits>

namespace plat::audio {

namespace {

int toInt(long value) {
  return static_cast<int>(std::clamp<long>(value, INT_MIN, INT_MAX));
}

} // namespace

AlsaMixer::~AlsaMixer() {
  if (m_handle)
    snd_mixer_close(m_handle);
}

std::unique_ptr<AlsaMixer> AlsaMixer::open(const char *card) {
  std::unique_ptr<AlsaMixer> mixer(new AlsaMixer);
  if (snd_mixer_open(&mixer->m_handle, 0) < 0) {
    mixer->m_handle = nullptr;
    return nullptr;
  }
  if (snd_mixer_attach(mixer->m_handle, card) < 0 ||
      snd_mixer_selem_register(mixer->m_handle, nullptr, nullptr) < 0 ||
      snd_mixer_load(mixer->m_handle) < 0)
    return nullptr;

  snd_mixer_selem_id_t *id = nullptr;
  if (snd_mixer_selem_id_malloc(&id) < 0)
    return nullptr;
  snd_mixer_selem_id_set_index(id, 0);
  snd_mixer_selem_id_set_name(id, "Master");
  snd_mixer_elem_t *element = snd_mixer_find_selem(mixer->m_handle, id);
  snd_mixer_selem_id_free(id);
  if (!element || !snd_mixer_selem_has_playback_volume(element))
    return nullptr;

  long min = 0;
  long max = 0;
  if (snd_mixer_selem_get_playback_volume_range(element, &min, &max) < 0 || min > max)
    return nullptr;
  mixer->m_element = element;
  mixer->m_min = min;
  mixer->m_max = max;
  mixer->m_hasMute = snd_mixer_selem_has_playback_switch(element) != 0;
  // A card that is unplugged removes its elements; forget ours instead of touching freed memory.
  snd_mixer_elem_set_callback_private(element, mixer.get());
  snd_mixer_elem_set_callback(element, &AlsaMixer::elementEvent);

  const int count = snd_mixer_poll_descriptors_count(mixer->m_handle);
  if (count > 0) {
    mixer->m_fds.resize(static_cast<size_t>(count));
    const int filled = snd_mixer_poll_descriptors(mixer->m_handle, mixer->m_fds.data(),
                                                  static_cast<unsigned int>(count));
    mixer->m_fds.resize(static_cast<size_t>(std::max(filled, 0)));
  }
  return mixer;
}

int AlsaMixer::elementEvent(snd_mixer_elem_t *elem, unsigned int mask) {
  if (mask == SND_CTL_EVENT_MASK_REMOVE) {
    auto *self = static_cast<AlsaMixer *>(snd_mixer_elem_get_callback_private(elem));
    if (self && self->m_element == elem)
      self->m_element = nullptr;
  }
  return 0;
}

bool AlsaMixer::refresh() {
  if (!m_element)
    return false;
  if (!m_fds.empty() && ::poll(m_fds.data(), m_fds.size(), 0) > 0) {
    unsigned short revents = 0;
    if (snd_mixer_poll_descriptors_revents(
            m_handle, m_fds.data(), static_cast<unsigned int>(m_fds.size()), &revents) >= 0 &&
        (revents & (POLLIN | POLLERR | POLLHUP)) != 0 && snd_mixer_handle_events(m_handle) < 0) {
      m_element = nullptr;
    }
  }
  return m_element != nullptr;
}

QString AlsaMixer::backend() const {
  return QStringLiteral("alsa");
}

int AlsaMixer::volumeMin() const {
  return toInt(m_min);
}

int AlsaMixer::volumeMax() const {
  return toInt(m_max);
}

std::optional<int> AlsaMixer::volume() {
  long value = 0;
  if (!refresh() ||
      snd_mixer_selem_get_playback_volume(m_element, SND_MIXER_SCHN_FRONT_LEFT, &value) < 0)
    return std::nullopt;
  return toInt(value);
}

bool AlsaMixer::setVolume(int value) {
  if (!refresh())
    return false;
  return snd_mixer_selem_set_playback_volume_all(m_element,
                                                 std::clamp<long>(value, m_min, m_max)) >= 0;
}

bool AlsaMixer::hasMute() const {
  return m_hasMute;
}

std::optional<bool> AlsaMixer::muted() {
  int on = 1;
  if (!m_hasMute || !refresh() ||
      snd_mixer_selem_get_playback_switch(m_element, SND_MIXER_SCHN_FRONT_LEFT, &on) < 0)
    return std::nullopt;
  return on == 0;
}

bool AlsaMixer::setMuted(bool muted) {
  if (!m_hasMute || !refresh())
    return false;
  return snd_mixer_selem_set_playback_switch_all(m_element, muted ? 0 : 1) >= 0;
}

} // namespace plat::audio

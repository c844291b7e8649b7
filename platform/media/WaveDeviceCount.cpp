#include "platform/media/WaveDeviceCount.h"

#include <QAudioDevice>
#include <QMediaDevices>
#include <QtGlobal>

#include <atomic>

namespace plat::media {

namespace {

std::atomic<bool> g_nullDevicesPresent{true};

} // namespace

void setNullDevicesPresent(bool present) {
  g_nullDevicesPresent = present;
}

bool nullDevicesPresent() {
  return g_nullDevicesPresent;
}

int waveOutDeviceCount() {
  if (nullAudioRequested())
    return nullDevicesPresent() ? 1 : 0;
  return int(QMediaDevices::audioOutputs().size());
}

int waveInDeviceCount() {
  if (nullAudioRequested())
    return nullDevicesPresent() ? 1 : 0;
  return int(QMediaDevices::audioInputs().size());
}

} // namespace plat::media

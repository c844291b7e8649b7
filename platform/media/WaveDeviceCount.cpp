#include "platform/media/WaveDeviceCount.h"

#include <QAudioDevice>
#include <QMediaDevices>
#include <QtGlobal>

namespace plat::media {

int waveOutDeviceCount() {
  if (nullAudioRequested())
    return 1;
  return int(QMediaDevices::audioOutputs().size());
}

int waveInDeviceCount() {
  if (nullAudioRequested())
    return 1;
  return int(QMediaDevices::audioInputs().size());
}

} // namespace plat::media

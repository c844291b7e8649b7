#include "platform/media/WaveDeviceCount.h"

#include <QAudioDevice>
#include <QMediaDevices>
#include <QtGlobal>

namespace plat::media {

bool nullAudioRequested() {
  return qEnvironmentVariable("SUITE_NULL_AUDIO") == QLatin1String("1");
}

int waveOutDeviceCount() {
  if (nullAudioRequested())
    return 1;
  return int(QMediaDevices::audioOutputs().size());
}

} // namespace plat::media

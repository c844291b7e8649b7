#include "audio_media/clsMMControl.h"

#include "platform/media/WaveDevice.h"
#include "platform/media/WaveDeviceCount.h"
#include "platform/runtime/Error.h"
#include "platform/ui/MsgBox.h"
#include "slider_control/KelvoSlider.h"

#include <QWidget>

namespace {

const bool *soundDeviceFlag = nullptr;

bool soundDevicePresent() {
  return soundDeviceFlag != nullptr ? *soundDeviceFlag : plat::media::waveOutDeviceCount() > 0;
}

} // namespace

clsMMControl::clsMMControl() = default;

clsMMControl::~clsMMControl() {
  release();
}

void clsMMControl::bindSoundDeviceFlag(const bool *flag) {
  soundDeviceFlag = flag;
}

bool clsMMControl::Initialize(QWidget *frmSource) {
  if (!soundDevicePresent())
    return false;
  try {
    if (!bind(frmSource))
      return false;
    SetState(State::Closed);
    showMute(VOL->Muted());
    return true;
  } catch (const plat::Error &) {
    release();
    return false;
  }
}

bool clsMMControl::LoadWaveFile(const QString &FileName, bool AutoPlay) {
  return isBound() && loadFile(FileName, AutoPlay);
}

void clsMMControl::RecordWaveFile(const QString &FileName) {
  // The file is opened with whatever it holds; callers delete it first for a new recording.
  if (isBound())
    openForRecording(FileName);
}

void clsMMControl::CloseWaveFile() {
  if (isBound())
    SetState(State::Closed);
}

bool clsMMControl::SaveWaveFile(const QString &FileName) {
  if (!isBound())
    return false;
  SetState(State::Stopped);
  if (!FileName.isEmpty())
    MMC->setFileName(FileName);
  MMC->setCommand(QStringLiteral("Save"));
  const int error = MMC->Error();
  if (error == 0)
    return true;
  if (error == plat::media::WaveDevice::ErrFileNotSaved)
    return false;
  throw plat::Error(error, MMC->ErrorMessage(), QStringLiteral("clsMMControl.SaveWaveFile()"));
}

void clsMMControl::StopWaveFile() {
  if (isBound())
    SetState(State::Stopped);
}

int clsMMControl::WaveLength() const {
  return isBound() ? MMC->Length() : 0;
}

void clsMMControl::recordKey() {
  const QString fileName = MMC->FileName();
  SetState(State::Closed);
  RecordWaveFile(fileName);
  SetState(State::Recording);
}

void clsMMControl::clearKey() {
  const QString fileName = MMC->FileName();
  SetState(State::Closed);
  RecordWaveFile(fileName);
}

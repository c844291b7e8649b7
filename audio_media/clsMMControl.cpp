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
    m_frmSource = frmSource;
    SetState(State::Closed);
    showMute(VOL->Muted());
    m_initialised = true;
    return true;
  } catch (const plat::Error &) {
    release();
    return false;
  }
}

bool clsMMControl::LoadWaveFile(const QString &FileName, bool AutoPlay) {
  if (!m_initialised || !isBound())
    return false;
  openFile(FileName);
  if (MMC->Error() != 0) {
    plat::ui::msgBox(QStringLiteral("Cannot Load Message: ") + MMC->ErrorMessage(),
                     plat::ui::OKOnly + plat::ui::Critical);
    return false;
  }
  SLD->setMax(MMC->Length());
  SetPosition(0);
  SetState(AutoPlay ? State::Playing : State::Stopped);
  return true;
}

void clsMMControl::RecordWaveFile(const QString &FileName) {
  if (!m_initialised || !isBound())
    return;
  // The file is opened with whatever it holds; callers delete it first for a new recording.
  openFile(FileName);
  SLD->setMin(0);
  SLD->setMax(0);
  SetPosition(0);
  SetState(State::Stopped);
}

void clsMMControl::CloseWaveFile() {
  if (m_initialised && isBound())
    SetState(State::Closed);
}

bool clsMMControl::SaveWaveFile(const QString &FileName) {
  if (!m_initialised || !isBound())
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
  if (m_initialised && isBound())
    SetState(State::Stopped);
}

int clsMMControl::WaveLength() const {
  return m_initialised && isBound() ? MMC->Length() : 0;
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

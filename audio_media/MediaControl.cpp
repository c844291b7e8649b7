#include "audio_media/MediaControl.h"

#include "platform/media/WaveDevice.h"
#include "platform/runtime/Error.h"
#include "platform/ui/MsgBox.h"
#include "slider_control/KelvoSlider.h"

#include <QFile>

namespace {

constexpr int errControlNotFound = 730;

} // namespace

MediaControl::MediaControl(QWidget *host, RecordStart recordStart) : m_recordStart(recordStart) {
  if (!bind(host))
    throw plat::Error(errControlNotFound, QStringLiteral("Control not found"),
                      QStringLiteral("MediaControl"));
  SetState(State::Closed);
}

MediaControl::~MediaControl() {
  release();
}

bool MediaControl::LoadWaveFile(const QString &FileName, bool AutoPlay) {
  return loadFile(FileName, AutoPlay);
}

void MediaControl::RecordWaveFile(const QString &FileName) {
  if (!FileName.isEmpty())
    QFile::remove(FileName);
  openForRecording(FileName);
}

void MediaControl::CloseWaveFile() {
  SetState(State::Closed);
}

void MediaControl::SaveWaveFile() {
  SetState(State::Stopped);
  MMC->setCommand(QStringLiteral("Save"));
}

void MediaControl::StopWaveFile() {
  SetState(State::Stopped);
}

int MediaControl::WaveLength() const {
  return MMC->Length();
}

void MediaControl::recordKey() {
  if (m_recordStart == RecordStart::Anew) {
    const QString fileName = MMC->FileName();
    SetState(State::Closed);
    RecordWaveFile(fileName);
  }
  SetState(State::Recording);
}

void MediaControl::clearKey() {
  const QString fileName = MMC->FileName();
  SetState(State::Closed);
  RecordWaveFile(fileName);
}

#include "audio_media/MediaPanel.h"

#include "audio_media/MediaPanelControls.h"
#include "platform/media/WaveDevice.h"
#include "platform/runtime/Rounding.h"
#include "platform/ui/MsgBox.h"
#include "slider_control/KelvoSlider.h"

#include <QAction>
#include <QLabel>
#include <QToolBar>
#include <QWidget>

#include <algorithm>
#include <array>

namespace {

using State = MediaPanel::State;

// Keys PLAY to END, enabled (true) or not in each state, in the order of State's numbers:
// playing, recording, stopped, closed, paused.
struct KeyRow {
  const char *key;
  std::array<bool, 5> enabled;
};

constexpr std::array<KeyRow, 9> keyTable{{
    {"PLAY", {false, false, true, false, true}},
    {"PAUSE", {true, true, false, false, true}},
    {"STOP", {true, true, false, false, true}},
    {"RECORD", {false, false, true, false, true}},
    {"CLEAR", {false, false, true, false, true}},
    {"BEGINNING", {true, false, true, false, true}},
    {"REWIND", {true, false, true, false, true}},
    {"FORWARD", {true, false, true, false, true}},
    {"END", {true, false, true, false, true}},
}};

constexpr int modeStopped = plat::media::WaveDevice::ModeStop;
constexpr int modePaused = plat::media::WaveDevice::ModePause;
constexpr int modeReady = plat::media::WaveDevice::ModeReady;
constexpr int notifyAborted = plat::media::WaveDevice::NotifyAborted;

} // namespace

MediaPanel::MediaPanel() = default;

MediaPanel::~MediaPanel() = default;

QString MediaPanel::formatTime(qint64 ms) {
  ms = std::max<qint64>(0, ms);
  const qint64 minutes = ms / 60000;
  const qint64 seconds = (ms % 60000) / 1000;
  return QStringLiteral("%1:%2")
      .arg(minutes, 2, 10, QLatin1Char('0'))
      .arg(seconds, 2, 10, QLatin1Char('0'));
}

bool MediaPanel::bind(QWidget *host) {
  forget();
  if (host == nullptr)
    return false;
  MMC = host->findChild<plat::media::WaveDevice *>(QStringLiteral("MMControl1"));
  TLB = host->findChild<QToolBar *>(QStringLiteral("tlbMediaControl"));
  SLD = host->findChild<KelvoSlider *>(QStringLiteral("KelvoSlider1"));
  VOL = host->findChild<KelvoSlider *>(QStringLiteral("VolumeControl"));
  lblTimePosition = host->findChild<QLabel *>(QStringLiteral("lblTimePosition"));
  lblTimeTotal = host->findChild<QLabel *>(QStringLiteral("lblTimeTotal"));
  if (!isBound()) {
    forget();
    return false;
  }
  connect(TLB, &QToolBar::actionTriggered, this, &MediaPanel::buttonClick);
  connect(SLD, &KelvoSlider::Scroll, this, &MediaPanel::sliderScroll);
  connect(MMC, &plat::media::WaveDevice::Done, this, &MediaPanel::deviceDone);
  connect(MMC, &plat::media::WaveDevice::StatusUpdate, this, &MediaPanel::deviceStatusUpdate);
  connect(VOL, &KelvoSlider::MuteChanged, this, &MediaPanel::volumeMuteChanged);
  return true;
}

bool MediaPanel::isBound() const {
  return MMC && TLB && SLD && VOL && lblTimePosition && lblTimeTotal;
}

void MediaPanel::release() {
  if (isBound())
    SetState(State::Closed);
  forget();
}

void MediaPanel::forget() {
  for (QObject *control : std::initializer_list<QObject *>{MMC, TLB, SLD, VOL}) {
    if (control != nullptr)
      disconnect(control, nullptr, this, nullptr);
  }
  MMC = nullptr;
  TLB = nullptr;
  SLD = nullptr;
  VOL = nullptr;
}

bool MediaPanel::loadFile(const QString &fileName, bool autoPlay) {
  openFile(fileName);
  if (MMC->Error() != 0) {
    plat::ui::msgBox(TLB.data(), QStringLiteral("Cannot Load Message: ") + MMC->ErrorMessage(),
                     plat::ui::OKOnly + plat::ui::Critical);
    return false;
  }
  SLD->setMax(MMC->Length());
  SetPosition(0);
  SetState(autoPlay ? State::Playing : State::Stopped);
  return true;
}

void MediaPanel::openForRecording(const QString &fileName) {
  openFile(fileName);
  SLD->setMin(0);
  SLD->setMax(0);
  SetPosition(0);
  SetState(State::Stopped);
}

void MediaPanel::openFile(const QString &fileName) {
  MMC->setTimeFormat(plat::media::WaveDevice::TimeFormatMilliseconds);
  MMC->setShareable(false);
  MMC->setDeviceType(QStringLiteral("WaveAudio"));
  MMC->setFileName(fileName);
  MMC->setUpdateInterval(50);
  MMC->setCommand(QStringLiteral("Open"));
}

void MediaPanel::setKeys(State state) {
  const auto column = static_cast<std::size_t>(state);
  for (const KeyRow &row : keyTable) {
    if (QAction *key = media_panel::findKey(TLB, QString::fromLatin1(row.key)))
      key->setEnabled(row.enabled[column] && (m_recordAllowed || qstrcmp(row.key, "RECORD") != 0));
  }
}

void MediaPanel::setRecordAllowed(bool allowed) {
  m_recordAllowed = allowed;
  if (QAction *key = media_panel::findKey(TLB, QStringLiteral("RECORD"))) {
    if (!allowed)
      key->setEnabled(false);
    else
      setKeys(m_state);
  }
}

void MediaPanel::SetState(State newState) {
  m_lastState = m_state;
  m_state = newState;
  switch (newState) {
  case State::Playing:
    // Nothing to play: the panel counts as playing, but the keys stay as they were.
    if (MMC->Length() == 0)
      return;
    setKeys(newState);
    MMC->setFrom(SLD->Value());
    MMC->setCommand(QStringLiteral("Play"));
    break;
  case State::Recording:
    if (!m_recordAllowed) {
      m_state = m_lastState;
      return;
    }
    setKeys(newState);
    MMC->setFrom(SLD->Value());
    MMC->setCommand(QStringLiteral("Record"));
    break;
  case State::Stopped:
    setKeys(newState);
    MMC->setCommand(QStringLiteral("Stop"));
    if (m_lastState == State::Recording)
      SLD->setMax(MMC->Length());
    SetPosition(0);
    SLD->setEnabled(true);
    break;
  case State::Closed:
    setKeys(newState);
    MMC->setCommand(QStringLiteral("Close"));
    SetPosition(0);
    SLD->setEnabled(false);
    break;
  case State::Paused:
    setKeys(newState);
    MMC->setCommand(QStringLiteral("Stop"));
    break;
  }
}

void MediaPanel::SetPosition(qint64 position) {
  // While recording the slider's range grows with the recording.
  if (m_state == State::Recording && MMC->Length() > 0)
    SLD->setMax(MMC->Length());
  SLD->setValue(int(position));
  ShowTimes(SLD->Value(), MMC->Length());
}

void MediaPanel::ShowTimes(qint64 elapsed, qint64 total) {
  const QString elapsedText = formatTime(elapsed);
  if (lblTimePosition->text() != elapsedText)
    lblTimePosition->setText(elapsedText);
  const QString totalText = formatTime(total);
  if (lblTimeTotal->text() != totalText)
    lblTimeTotal->setText(totalText);
}

int MediaPanel::StepSize() const {
  return plat::cint(SLD->Max() / 10.0);
}

void MediaPanel::showMute(bool muted) {
  QAction *key = media_panel::findKey(TLB, QStringLiteral("MUTE"));
  if (key == nullptr)
    return;
  key->setChecked(muted);
  media_panel::setKeyImage(key, muted ? QStringLiteral("MUTE") : QStringLiteral("UNMUTE"));
}

bool MediaPanel::confirmClear() const {
  // The box is the host window's, whose toolbar holds the keys.
  return plat::ui::msgBox(TLB.data(),
                          QStringLiteral("Are you sure you want to clear the current recording?"),
                          plat::ui::YesNoCancel + plat::ui::Question) == plat::ui::Yes;
}

void MediaPanel::buttonClick(QAction *key) {
  if (!isBound())
    return;
  const QString keyText = key->objectName();
  if (keyText == QLatin1String("PLAY")) {
    SetState(State::Playing);
  } else if (keyText == QLatin1String("PAUSE")) {
    SetState(m_state == State::Paused ? State::Playing : State::Paused);
  } else if (keyText == QLatin1String("STOP")) {
    SetState(State::Stopped);
  } else if (keyText == QLatin1String("RECORD")) {
    recordKey();
  } else if (keyText == QLatin1String("CLEAR")) {
    if (confirmClear())
      clearKey();
  } else if (keyText == QLatin1String("BEGINNING")) {
    const bool wasPlaying = m_state == State::Playing;
    SetState(State::Stopped);
    if (wasPlaying)
      SetState(State::Playing);
  } else if (keyText == QLatin1String("REWIND")) {
    qint64 position = qint64(SLD->Value()) - StepSize();
    if (position <= 0)
      position = 0;
    if (m_state == State::Playing) {
      SetState(State::Paused);
      SetPosition(position);
      SetState(State::Playing);
    } else {
      SetPosition(position);
    }
  } else if (keyText == QLatin1String("FORWARD")) {
    const qint64 sum = qint64(SLD->Value()) + StepSize();
    const bool belowMax = sum < SLD->Max();
    const qint64 position = belowMax ? sum : SLD->Max();
    if (m_state == State::Playing) {
      SetState(State::Paused);
      SetPosition(position);
      if (belowMax)
        SetState(State::Playing);
    } else {
      SetPosition(position);
    }
  } else if (keyText == QLatin1String("END")) {
    if (m_state == State::Playing)
      SetState(State::Paused);
    SetPosition(SLD->Max());
  } else if (keyText == QLatin1String("MUTE")) {
    const bool pressed = key->isChecked();
    media_panel::setKeyImage(key, pressed ? QStringLiteral("MUTE") : QStringLiteral("UNMUTE"));
    VOL->setMuted(pressed);
  }
}

void MediaPanel::sliderScroll(int value) {
  if (!isBound())
    return;
  if (m_state == State::Playing) {
    SetState(State::Paused);
    SetState(State::Playing);
  }
  ShowTimes(value, MMC->Length());
}

void MediaPanel::deviceDone(int notifyCode) {
  if (!isBound())
    return;
  if (notifyCode != notifyAborted && m_state == State::Playing)
    SetState(State::Stopped);
}

void MediaPanel::deviceStatusUpdate() {
  if (!isBound())
    return;
  const int mode = MMC->Mode();
  if (mode != modeReady && mode != modePaused && mode != modeStopped)
    SetPosition(MMC->Position());
}

void MediaPanel::volumeMuteChanged(bool muted) {
  if (isBound())
    showMute(muted);
}

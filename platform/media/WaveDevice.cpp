#include "platform/media/WaveDevice.h"

#include "platform/media/NullWaveBackend.h"
#include "platform/media/QtWaveBackend.h"
#include "platform/media/TimeSource.h"
#include "platform/media/WaveDeviceCount.h"

#include <QAudioDevice>
#include <QDir>
#include <QFileInfo>
#include <QMediaDevices>
#include <QPointer>

#include <algorithm>
#include <limits>

namespace plat::media {

namespace {

constexpr int idlePollMs = 50;

int clampToInt(qint64 v) {
  return int(std::clamp<qint64>(v, 0, std::numeric_limits<int>::max()));
}

bool samePath(const QString &a, const QString &b) {
  return QFileInfo(a).absoluteFilePath() == QFileInfo(b).absoluteFilePath();
}

} // namespace

QString waveErrorText(int number) {
  switch (number) {
  case WaveDevice::ErrNone:
    return {};
  case WaveDevice::ErrDeviceNotOpen:
    return QStringLiteral("The wave device is not open.");
  case WaveDevice::ErrUnrecognizedCommand:
    return QStringLiteral("The wave device does not know this command.");
  case WaveDevice::ErrInvalidDeviceType:
    return QStringLiteral("The device type is not supported; only WaveAudio is.");
  case WaveDevice::ErrFileNotFound:
    return QStringLiteral("The file cannot be found or opened.");
  case WaveDevice::ErrDriver:
    return QStringLiteral("The sound device reported an error.");
  case WaveDevice::ErrOutOfRange:
    return QStringLiteral("The position lies beyond the end of the recording.");
  case WaveDevice::ErrFileNotSaved:
    return QStringLiteral("The file was not saved.");
  case WaveDevice::ErrBadTimeFormat:
    return QStringLiteral("Only the millisecond time format is supported.");
  case WaveDevice::ErrInvalidFile:
    return QStringLiteral("The file is not a wave file that can be played.");
  case WaveDevice::ErrFileNameRequired:
    return QStringLiteral("A file name is required.");
  case WaveDevice::ErrOutputUnsuitable:
    return QStringLiteral("No sound output can play this recording.");
  case WaveDevice::ErrInputUnsuitable:
    return QStringLiteral("No sound input can record in this format.");
  default:
    return QStringLiteral("Wave device error %1.").arg(number);
  }
}

WaveDevice::WaveDevice(QObject *parent) : QObject(parent), m_clock(defaultTimeSource()) {
  m_nullBackend = nullAudioRequested() || QMediaDevices::defaultAudioOutput().isNull();
  if (m_nullBackend)
    m_backend = std::make_unique<NullWaveBackend>(m_clock);
  else
    m_backend = std::make_unique<QtWaveBackend>();
  connect(&m_timer, &QTimer::timeout, this, &WaveDevice::tick);
}

WaveDevice::~WaveDevice() {
  // No Done from a device that is going away: its listeners may be going too.
  m_backend->stopPlayback();
  m_backend->stopCapture();
}

void WaveDevice::setTimeSource(std::shared_ptr<TimeSource> clock) {
  if (!clock || clock == m_clock)
    return;
  if (m_clock)
    disconnect(m_clock.get(), &TimeSource::advanced, this, &WaveDevice::tick);
  m_clock = std::move(clock);
  if (m_nullBackend)
    static_cast<NullWaveBackend *>(m_backend.get())->setTimeSource(m_clock);
  if (!m_clock->isRealTime())
    connect(m_clock.get(), &TimeSource::advanced, this, &WaveDevice::tick);
  applyTimer();
}

void WaveDevice::setTimeFormat(int format) {
  if (format != TimeFormatMilliseconds) {
    setError(ErrBadTimeFormat);
    return;
  }
  m_timeFormat = format;
}

void WaveDevice::setUpdateInterval(int ms) {
  m_updateInterval = std::max(0, ms);
  applyTimer();
}

void WaveDevice::setFrom(int ms) {
  m_from = ms;
  m_fromSet = true;
}

int WaveDevice::Length() const {
  if (m_mode == ModeNotOpen)
    return 0;
  pump();
  return clampToInt(m_data.framesToMs(m_data.frames()));
}

int WaveDevice::Position() const {
  if (m_mode == ModeNotOpen)
    return 0;
  pump();
  return clampToInt(m_data.framesToMs(m_positionFrames));
}

void WaveDevice::setCommand(const QString &command) {
  m_command = command;
  const QString verb = command.trimmed().toLower();
  setError(ErrNone);
  if (verb == QLatin1String("open"))
    commandOpen();
  else if (verb == QLatin1String("close"))
    commandClose();
  else if (verb == QLatin1String("play"))
    commandPlay();
  else if (verb == QLatin1String("record"))
    commandRecord();
  else if (verb == QLatin1String("stop"))
    commandStop();
  else if (verb == QLatin1String("save"))
    commandSave();
  else
    setError(ErrUnrecognizedCommand);
  // From and Wait hold for one command only.
  m_fromSet = false;
  m_wait = false;
}

void WaveDevice::setError(int number) {
  m_error = number;
  m_errorMessage = waveErrorText(number);
}

void WaveDevice::applyTimer() {
  const bool run = m_mode != ModeNotOpen && m_clock && m_clock->isRealTime();
  if (!run) {
    m_timer.stop();
    return;
  }
  // Without status updates the device still polls, to notice the end of a play.
  m_timer.start(m_updateInterval > 0 ? m_updateInterval : idlePollMs);
}

void WaveDevice::pump() const {
  if (m_mode == ModePlay) {
    m_positionFrames = std::min(m_data.frames(), m_playFromFrame + m_backend->playedFrames());
  } else if (m_mode == ModeRecord) {
    QByteArray fresh = m_captureRest + m_backend->takeCaptured();
    const int whole = int(fresh.size() / m_data.bytesPerFrame()) * m_data.bytesPerFrame();
    m_data.pcm.append(fresh.constData(), whole);
    m_captureRest = fresh.mid(whole);
    m_positionFrames = m_data.frames();
  }
}

void WaveDevice::endActivity(int notifyCode) {
  if (m_mode == ModePlay) {
    pump();
    // A sound output may report the last samples a little late; a finished play is at the end.
    if (notifyCode == NotifySuccessful)
      m_positionFrames = m_data.frames();
    m_backend->stopPlayback();
  } else if (m_mode == ModeRecord) {
    pump();
    m_backend->stopCapture();
    m_captureRest.clear();
  } else {
    return;
  }
  m_mode = ModeStop;
  if (m_notifyPending) {
    m_notifyPending = false;
    emit Done(notifyCode);
  }
}

void WaveDevice::tick() {
  if (m_mode == ModeNotOpen)
    return;
  QPointer<WaveDevice> self(this);
  pump();
  if (m_mode == ModePlay) {
    if (m_backend->playbackFailed())
      endActivity(NotifyFailure);
    else if (m_backend->playbackFinished())
      endActivity(NotifySuccessful);
  }
  if (self && m_mode != ModeNotOpen && m_updateInterval > 0)
    emit StatusUpdate();
}

qint64 WaveDevice::startFrame(bool *inRange) const {
  const qint64 frame = m_fromSet ? m_data.msToFrames(std::max(0, m_from)) : m_positionFrames;
  *inRange = frame <= m_data.frames();
  return frame;
}

void WaveDevice::commandOpen() {
  if (m_mode != ModeNotOpen)
    commandClose();
  if (m_deviceType.compare(QLatin1String("WaveAudio"), Qt::CaseInsensitive) != 0) {
    setError(ErrInvalidDeviceType);
    return;
  }
  if (m_fileName.isEmpty()) {
    setError(ErrFileNameRequired);
    return;
  }
  WaveData data;
  switch (readWaveFile(m_fileName, data)) {
  case WaveReadStatus::Ok:
    break;
  case WaveReadStatus::NotFound:
    // A new recording, provided it can be saved where it is named.
    if (!QFileInfo(m_fileName).absoluteDir().exists()) {
      setError(ErrFileNotFound);
      return;
    }
    data = WaveData{};
    break;
  case WaveReadStatus::CannotOpen:
    setError(ErrFileNotFound);
    return;
  case WaveReadStatus::NotWave:
    setError(ErrInvalidFile);
    return;
  }
  m_data = std::move(data);
  m_positionFrames = 0;
  m_captureRest.clear();
  m_openedPath = m_fileName;
  m_modified = false;
  m_notifyPending = false;
  m_mode = ModeStop;
  applyTimer();
}

void WaveDevice::commandClose() {
  if (m_mode == ModeNotOpen)
    return;
  endActivity(NotifyAborted);
  m_mode = ModeNotOpen;
  m_data = WaveData{};
  m_positionFrames = 0;
  m_openedPath.clear();
  m_modified = false;
  applyTimer();
}

void WaveDevice::commandPlay() {
  if (m_mode == ModeNotOpen) {
    setError(ErrDeviceNotOpen);
    return;
  }
  bool inRange = false;
  const qint64 from = startFrame(&inRange);
  if (!inRange) {
    setError(ErrOutOfRange);
    return;
  }
  endActivity(NotifySuperseded);
  if (m_mode == ModeNotOpen)
    return; // a Done handler closed the device
  const int failure = m_backend->startPlayback(m_data, from);
  if (failure != ErrNone) {
    setError(failure);
    return;
  }
  m_playFromFrame = from;
  m_positionFrames = from;
  m_notifyPending = m_notify;
  m_mode = ModePlay;
}

void WaveDevice::commandRecord() {
  if (m_mode == ModeNotOpen) {
    setError(ErrDeviceNotOpen);
    return;
  }
  bool inRange = false;
  const qint64 from = startFrame(&inRange);
  if (!inRange) {
    setError(ErrOutOfRange);
    return;
  }
  endActivity(NotifySuperseded);
  if (m_mode == ModeNotOpen)
    return;
  const int failure = m_backend->startCapture(m_data.sampleRate, m_data.channels);
  if (failure != ErrNone) {
    setError(failure);
    return;
  }
  // What follows the start position is replaced by the new recording.
  m_data.pcm.truncate(int(from * m_data.bytesPerFrame()));
  m_captureRest.clear();
  m_positionFrames = from;
  m_modified = true;
  m_notifyPending = m_notify;
  m_mode = ModeRecord;
}

void WaveDevice::commandStop() {
  if (m_mode == ModeNotOpen) {
    setError(ErrDeviceNotOpen);
    return;
  }
  endActivity(NotifyAborted);
}

void WaveDevice::commandSave() {
  if (m_mode == ModeNotOpen) {
    setError(ErrDeviceNotOpen);
    return;
  }
  endActivity(NotifyAborted);
  if (m_mode == ModeNotOpen)
    return;
  if (m_fileName.isEmpty()) {
    setError(ErrFileNameRequired);
    return;
  }
  bool saved = true;
  if (!m_modified && samePath(m_fileName, m_openedPath)) {
    // Nothing new: the file keeps its bytes and its time (and a new, empty recording leaves
    // no file behind).
  } else if (!m_modified && QFileInfo(m_openedPath).isFile()) {
    // Unchanged audio under a new name: copy the file whole, with whatever else it carries.
    saved = copyFileReplacing(m_openedPath, m_fileName);
  } else {
    saved = writeWaveFile(m_fileName, m_data);
  }
  if (!saved) {
    setError(ErrFileNotSaved);
    return;
  }
  m_openedPath = m_fileName;
  m_modified = false;
}

} // namespace plat::media

#pragma once

#include "platform/media/WaveData.h"

#include <QObject>
#include <QString>
#include <QTimer>

#include <memory>

namespace plat::media {

class TimeSource;
class WaveBackend;

// A multimedia device for one wave file, driven like the classic multimedia control: set the
// properties, then a Command ("Open", "Play", "Record", "Stop", "Save", "Close"). Each command
// leaves Error and ErrorMessage set; Play and Record run on and end with Done(NotifyCode).
// While a file is open StatusUpdate fires every UpdateInterval milliseconds. Positions and
// lengths are milliseconds.
//
// Files are held in memory while open: Record replaces what follows the start position, and
// nothing reaches the disk before Save. A name that names no file (in a folder that exists)
// opens as a new, empty recording of 8000 Hz, 16-bit mono.
class WaveDevice : public QObject {
  Q_OBJECT
  Q_PROPERTY(int TimeFormat READ TimeFormat WRITE setTimeFormat)
  Q_PROPERTY(bool Shareable READ Shareable WRITE setShareable)
  Q_PROPERTY(QString DeviceType READ DeviceType WRITE setDeviceType)
  Q_PROPERTY(QString FileName READ FileName WRITE setFileName)
  Q_PROPERTY(int UpdateInterval READ UpdateInterval WRITE setUpdateInterval)
  Q_PROPERTY(QString Command READ Command WRITE setCommand)
  Q_PROPERTY(int From READ From WRITE setFrom)
  Q_PROPERTY(bool Notify READ Notify WRITE setNotify)
  Q_PROPERTY(bool Wait READ Wait WRITE setWait)
  Q_PROPERTY(int Length READ Length)
  Q_PROPERTY(int Position READ Position)
  Q_PROPERTY(int Mode READ Mode)
  Q_PROPERTY(int Error READ Error)
  Q_PROPERTY(QString ErrorMessage READ ErrorMessage)

public:
  enum ModeValue {
    ModeNotOpen = 524,
    ModeStop = 525,
    ModePlay = 526,
    ModeRecord = 527,
    ModeSeek = 528,
    ModePause = 529,
    ModeReady = 530,
  };
  enum NotifyCode {
    NotifySuccessful = 1,
    NotifySuperseded = 2,
    NotifyAborted = 4,
    NotifyFailure = 8,
  };
  enum ErrorNumber {
    ErrNone = 0,
    ErrDeviceNotOpen = 257,
    ErrUnrecognizedCommand = 261,
    ErrInvalidDeviceType = 263,
    ErrFileNotFound = 275,
    ErrDriver = 278,
    ErrOutOfRange = 282,
    ErrFileNotSaved = 286,
    ErrBadTimeFormat = 293,
    ErrInvalidFile = 296,
    ErrFileNameRequired = 304,
    ErrOutputUnsuitable = 326,
    ErrInputUnsuitable = 328,
  };
  static constexpr int TimeFormatMilliseconds = 0;

  // The back end is chosen here: the null one when SUITE_NULL_AUDIO=1 or when the system has
  // no sound output, Qt Multimedia otherwise.
  explicit WaveDevice(QObject *parent = nullptr);
  ~WaveDevice() override;

  // The clock of the null back end (a manual clock lets tests run time on at will).
  void setTimeSource(std::shared_ptr<TimeSource> clock);
  bool usesNullBackend() const { return m_nullBackend; }

  int TimeFormat() const { return m_timeFormat; }
  void setTimeFormat(int format);
  bool Shareable() const { return m_shareable; }
  void setShareable(bool shareable) { m_shareable = shareable; }
  QString DeviceType() const { return m_deviceType; }
  void setDeviceType(const QString &type) { m_deviceType = type; }
  QString FileName() const { return m_fileName; }
  void setFileName(const QString &name) { m_fileName = name; }
  int UpdateInterval() const { return m_updateInterval; }
  void setUpdateInterval(int ms);
  // The last command given; setting it carries the command out.
  QString Command() const { return m_command; }
  void setCommand(const QString &command);
  // Start of the next Play or Record only; without it they start at the current position.
  int From() const { return m_from; }
  void setFrom(int ms);
  // Whether Play and Record report their end with Done.
  bool Notify() const { return m_notify; }
  void setNotify(bool notify) { m_notify = notify; }
  // For the next command only; every command here completes before it returns, except that
  // Play and Record return as soon as they have started.
  bool Wait() const { return m_wait; }
  void setWait(bool wait) { m_wait = wait; }

  int Length() const;
  int Position() const;
  int Mode() const { return m_mode; }
  int Error() const { return m_error; }
  QString ErrorMessage() const { return m_errorMessage; }

signals:
  void Done(int NotifyCode);
  void StatusUpdate();

private:
  void commandOpen();
  void commandClose();
  void commandPlay();
  void commandRecord();
  void commandStop();
  void commandSave();

  void setError(int number);
  void applyTimer();
  void pump() const;
  void endActivity(int notifyCode);
  void tick();
  qint64 startFrame(bool *inRange) const;

  std::unique_ptr<WaveBackend> m_backend;
  std::shared_ptr<TimeSource> m_clock;
  bool m_nullBackend = false;
  QTimer m_timer;

  int m_timeFormat = TimeFormatMilliseconds;
  bool m_shareable = false;
  QString m_deviceType;
  QString m_fileName;
  int m_updateInterval = 1000;
  QString m_command;
  int m_from = 0;
  bool m_fromSet = false;
  bool m_notify = true;
  bool m_wait = false;

  int m_mode = ModeNotOpen;
  int m_error = ErrNone;
  QString m_errorMessage;

  // Open file. pump() brings the position and a recording up to date, also from const reads.
  mutable WaveData m_data;
  mutable qint64 m_positionFrames = 0;
  mutable QByteArray m_captureRest;
  qint64 m_playFromFrame = 0;
  QString m_openedPath;
  bool m_modified = false;
  bool m_notifyPending = false;
};

// The device's one-line text for an error number.
QString waveErrorText(int number);

} // namespace plat::media

#pragma once

#include <QObject>
#include <QPointer>
#include <QString>

class KelvoSlider;
class QAction;
class QLabel;
class QToolBar;
class QWidget;

namespace plat::media {
class WaveDevice;
}

// What the media panels of the programs share: one player and recorder of a single wave file
// over the controls of a host window (see media_panel::buildControls). The programs' panel
// classes add their own binding, file operations and RECORD and CLEAR keys.
class MediaPanel : public QObject {
  Q_OBJECT
public:
  enum class State { Playing = 0, Recording = 1, Stopped = 2, Closed = 3, Paused = 4 };

  ~MediaPanel() override;

  State state() const { return m_state; }

  // Whether RECORD can be pressed at all: without a sound input the null device would record
  // silence as the clock runs.
  void setRecordAllowed(bool allowed);
  bool recordAllowed() const { return m_recordAllowed; }

  // Positions and times as the panel shows them.
  static QString formatTime(qint64 ms);

protected:
  MediaPanel();

  // Finds the controls on host by their names; false when one is missing.
  bool bind(QWidget *host);
  bool isBound() const;
  // Leaves the panel closed and lets go of the controls.
  void release();

  void openFile(const QString &fileName);
  // Opens the file to play: on a device error shows "Cannot Load Message: " with it and returns
  // false; else the slider spans the file, at its start, playing or stopped.
  bool loadFile(const QString &fileName, bool autoPlay);
  // Opens the file as a new recording, stopped at its start.
  void openForRecording(const QString &fileName);
  void SetState(State newState);
  void SetPosition(qint64 position);
  void ShowTimes(qint64 elapsed, qint64 total);
  int StepSize() const;
  // Presses or releases the MUTE key, with the matching image.
  void showMute(bool muted);
  // The question CLEAR asks; true on Yes.
  bool confirmClear() const;

  virtual void recordKey() = 0;
  virtual void clearKey() = 0;

  QPointer<plat::media::WaveDevice> MMC;
  QPointer<QToolBar> TLB;
  QPointer<KelvoSlider> SLD;
  QPointer<KelvoSlider> VOL;
  QPointer<QLabel> lblTimePosition;
  QPointer<QLabel> lblTimeTotal;

private:
  void buttonClick(QAction *key);
  void sliderScroll(int value);
  void deviceDone(int notifyCode);
  void deviceStatusUpdate();
  void volumeMuteChanged(bool muted);
  void setKeys(State state);
  // Drops the controls and the connections to them.
  void forget();

  State m_state = State::Closed;
  State m_lastState = State::Closed;
  bool m_recordAllowed = true;
};

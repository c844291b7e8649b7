#pragma once

// "Play / Record": listens to a greeting's wave copy or records a new one into a wave file. Its
// only result is the wave file on disk, which the caller looks at after it has closed.

#include <QDialog>
#include <QString>

#include <memory>

class MediaControl;
class QAction;
class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;
class QStatusBar;
class QToolBar;

namespace plat::media {
class WaveDevice;
}

namespace tlx {

class dlgPlayRecord : public QDialog {
  Q_OBJECT
public:
  explicit dlgPlayRecord(QWidget *parent = nullptr);
  ~dlgPlayRecord() override;

  // Set by the caller before showing.
  bool bAllowRecord = false;
  QString strWaveFileName;
  QString strVoxFileName; // shown only

  QLabel *Label1;
  QLineEdit *txtShowName;
  QPushButton *btnDone;
  QPushButton *CancelButton;
  QFrame *fmeMediaControl;
  QToolBar *tlbMediaControl;
  QStatusBar *StatusBar1;
  plat::media::WaveDevice *MMControl1;

  // The toolbar key of that name ("PLAY", "RECORD", ...).
  QAction *Key(const QString &strKey) const;

protected:
  void showEvent(QShowEvent *event) override;
  void done(int result) override;
  void keyPressEvent(QKeyEvent *event) override;

private:
  void Form_Load();
  void ShowRecordButtons(int intMode);
  void ClosePanel();

  std::unique_ptr<MediaControl> objMC;

  bool m_bLoaded = false;
  bool m_bClosing = false;
  bool bDeleteRecording = false;
  int m_intMode = 1;
};

} // namespace tlx

#pragma once

// Host windows of the media panels as the programs lay them out, for the panel's tests: the
// controls carry the names the panels bind.

#include "audio_media/MediaControl.h"
#include "audio_media/MediaPanelControls.h"
#include "audio_media/clsMMControl.h"
#include "platform/media/TimeSource.h"
#include "platform/media/WaveDevice.h"
#include "slider_control/KelvoSlider.h"

#include <QAction>
#include <QFile>
#include <QFrame>
#include <QLabel>
#include <QTest>
#include <QToolBar>
#include <QVBoxLayout>
#include <QWidget>

#include <memory>

namespace media_test {

// A window with the panel's controls in its frame "fmeMediaControl".
class PanelWindow : public QWidget {
public:
  explicit PanelWindow(bool withVolumeSlider = true) {
    resize(760, 110);
    auto *frame = new QFrame(this);
    frame->setObjectName(QStringLiteral("fmeMediaControl"));
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(frame);
    media_panel::buildControls(frame);
    if (!withVolumeSlider)
      delete findChild<KelvoSlider *>(QStringLiteral("VolumeControl"));
  }

  plat::media::WaveDevice *device() const {
    return findChild<plat::media::WaveDevice *>(QStringLiteral("MMControl1"));
  }
  QToolBar *toolbar() const { return findChild<QToolBar *>(QStringLiteral("tlbMediaControl")); }
  QAction *key(const char *keyText) const {
    return media_panel::findKey(toolbar(), QString::fromLatin1(keyText));
  }
  KelvoSlider *positionSlider() const {
    return findChild<KelvoSlider *>(QStringLiteral("KelvoSlider1"));
  }
  KelvoSlider *volumeSlider() const {
    return findChild<KelvoSlider *>(QStringLiteral("VolumeControl"));
  }
  QString elapsed() const { return findChild<QLabel *>(QStringLiteral("lblTimePosition"))->text(); }
  QString total() const { return findChild<QLabel *>(QStringLiteral("lblTimeTotal"))->text(); }

  // A click on the key's button, as the user makes it.
  void click(const char *keyText) const {
    QWidget *button = toolbar()->widgetForAction(key(keyText));
    QTest::mouseClick(button, Qt::LeftButton);
  }

  // The user drags the position slider's thumb, with the left button, to about a value; the
  // value the slider took is returned.
  int drag(int value) const {
    KelvoSlider *slider = positionSlider();
    QWidget *thumb = slider->findChild<QWidget *>(QStringLiteral("pctButton"));
    const int travel = slider->width() - thumb->width();
    const int range = slider->Max() - slider->Min();
    const int left = range > 0 ? int(qint64(travel) * (value - slider->Min()) / range) : 0;
    const QPoint grab(4, thumb->height() / 2);
    QTest::mousePress(thumb, Qt::LeftButton, {}, grab);
    QTest::mouseMove(thumb, QPoint(grab.x() + left - thumb->x(), grab.y()));
    QTest::mouseRelease(thumb, Qt::LeftButton, {}, grab);
    return slider->Value();
  }
};

// ZRKPlayer's main window: the panel bound at creation as objMC; RECORD and CLEAR shown only
// when a new message is recorded.
class ZrkMainWindow : public PanelWindow {
public:
  explicit ZrkMainWindow(bool originate = true) {
    setObjectName(QStringLiteral("frmMain"));
    key("RECORD")->setVisible(originate);
    key("CLEAR")->setVisible(originate);
    objMC = std::make_unique<MediaControl>(this);
  }
  std::unique_ptr<MediaControl> objMC;
};

// TLX's recording dialog in record mode.
class TlxRecordDialog : public PanelWindow {
public:
  TlxRecordDialog() {
    setObjectName(QStringLiteral("dlgPlayRecord"));
    objMC = std::make_unique<MediaControl>(this, MediaControl::RecordStart::Anew);
  }
  std::unique_ptr<MediaControl> objMC;
};

// HoxConfig's configuration window (Prompts tab): a panel only when a sound device was found;
// a failed Initialize clears the flag.
class HoxConfigWindow : public PanelWindow {
public:
  explicit HoxConfigWindow(bool &soundDevice, bool withVolumeSlider = true)
      : PanelWindow(withVolumeSlider) {
    setObjectName(QStringLiteral("frmConfig"));
    if (soundDevice) {
      panel = std::make_unique<clsMMControl>();
      if (!panel->Initialize(this)) {
        soundDevice = false;
        panel.reset();
      }
    }
  }
  std::unique_ptr<clsMMControl> panel;
};

// HoxConfig's prompt recorder: its own panel, NewPrompt.wav deleted before it is opened.
class HoxRecordWindow : public PanelWindow {
public:
  explicit HoxRecordWindow(const QString &promptsFolder) {
    setObjectName(QStringLiteral("frmRecord"));
    panel = std::make_unique<clsMMControl>();
    initialised = panel->Initialize(this);
    if (!initialised)
      return;
    const QString newPrompt = promptsFolder + QStringLiteral("/NewPrompt.wav");
    QFile::remove(newPrompt);
    panel->RecordWaveFile(newPrompt);
  }
  std::unique_ptr<clsMMControl> panel;
  bool initialised = false;
};

} // namespace media_test

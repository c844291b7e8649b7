#include "mailbox_editor/settings_dialogs/dlgPlayRecord.h"

#include "audio_media/MediaControl.h"
#include "audio_media/MediaPanelControls.h"
#include "mailbox_editor/core/modTLXGlobals.h"
#include "mailbox_editor/core/modUtils.h"
#include "platform/media/WaveDevice.h"
#include "platform/ui/Events.h"
#include "platform/ui/MsgBox.h"
#include "platform/ui/WaitGuard.h"

#include <QAction>
#include <QFile>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStatusBar>
#include <QToolBar>
#include <QVBoxLayout>

namespace tlx {

dlgPlayRecord::dlgPlayRecord(QWidget *parent) : QDialog(parent) {
  setObjectName(QStringLiteral("dlgPlayRecord"));
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
  setWindowTitle(QStringLiteral("Play / Record"));

  Label1 = new QLabel(QStringLiteral("Recording File:"), this);
  Label1->setObjectName(QStringLiteral("Label1"));
  txtShowName = new QLineEdit(this);
  txtShowName->setObjectName(QStringLiteral("txtShowName"));
  txtShowName->setEnabled(false);

  fmeMediaControl = new QFrame(this);
  fmeMediaControl->setObjectName(QStringLiteral("fmeMediaControl"));
  fmeMediaControl->setFrameShape(QFrame::NoFrame);
  media_panel::buildControls(fmeMediaControl);
  tlbMediaControl = fmeMediaControl->findChild<QToolBar *>(QStringLiteral("tlbMediaControl"));
  MMControl1 = fmeMediaControl->findChild<plat::media::WaveDevice *>(QStringLiteral("MMControl1"));

  btnDone = new QPushButton(QStringLiteral("&Done"), this);
  btnDone->setObjectName(QStringLiteral("btnDone"));
  btnDone->setDefault(true);
  CancelButton = new QPushButton(QStringLiteral("&Cancel"), this);
  CancelButton->setObjectName(QStringLiteral("CancelButton"));
  StatusBar1 = new QStatusBar(this);
  StatusBar1->setObjectName(QStringLiteral("StatusBar1"));
  StatusBar1->setSizeGripEnabled(false);

  auto *name = new QHBoxLayout;
  name->addWidget(Label1);
  name->addWidget(txtShowName, 1);
  auto *buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(btnDone);
  buttons->addWidget(CancelButton);
  auto *layout = new QVBoxLayout(this);
  layout->addLayout(name);
  layout->addWidget(fmeMediaControl);
  layout->addLayout(buttons);
  layout->addWidget(StatusBar1);
  // Laid out before it exists on the screen: a window never sized is created at the window
  // system's size (640x480) and only then resized to its layout, and the window manager can
  // hand that first size back after the window has shown. Showing lays it out again.
  adjustSize();
  setAttribute(Qt::WA_Resized, false);

  connect(btnDone, &QPushButton::clicked, this, [this] { accept(); });
  connect(CancelButton, &QPushButton::clicked, this, [this] {
    bDeleteRecording = true;
    reject();
  });
}

dlgPlayRecord::~dlgPlayRecord() = default;

QAction *dlgPlayRecord::Key(const QString &strKey) const {
  return media_panel::findKey(tlbMediaControl, strKey);
}

void dlgPlayRecord::showEvent(QShowEvent *event) {
  QDialog::showEvent(event);
  if (!m_bLoaded) {
    m_bLoaded = true;
    Form_Load();
  }
}

void dlgPlayRecord::Form_Load() {
  objMC = std::make_unique<MediaControl>(this, MediaControl::RecordStart::Anew);
  setWindowTitle(QStringLiteral("Play/Record -") + gstrMailboxCaption);
  setWindowIcon(AppIcon());
  bDeleteRecording = false;
  // Both modes show one window, laid out with every key and the position slider: nothing that
  // resizes it (the recording's start, the window manager, the user) can push a key into the
  // toolbar's overflow menu or squeeze the slider away.
  setMinimumSize(sizeHint());
  PositionThisForm(this, QStringLiteral("PlayRecord"), false);
  CancelButton->setEnabled(bAllowRecord);
  CancelButton->setVisible(bAllowRecord);
  fmeMediaControl->setAutoFillBackground(true);
  fmeMediaControl->setBackgroundRole(backgroundRole());
  txtShowName->setText(strVoxFileName);
  if (bAllowRecord) {
    ShowRecordButtons(0);
    {
      // The buttons paint before the recording starts; a close meanwhile waits for it.
      const QSize laidOut = size();
      const plat::ui::WaitGuard painting(this);
      plat::ui::doEvents(this);
      // Events run while the window is still being shown can bring back the size the window
      // system gave it before its layout (640x480 under openbox): it keeps the laid-out one.
      if (size() != laidOut)
        resize(laidOut);
    }
    objMC->RecordWaveFile(strWaveFileName);
  } else {
    ShowRecordButtons(1);
    if (!objMC->LoadWaveFile(strWaveFileName, false))
      plat::ui::msgBox(this,
                       QStringLiteral("Cannot Load File: ") + strWaveFileName + QStringLiteral("."),
                       plat::ui::OKOnly | plat::ui::Critical);
  }
}

void dlgPlayRecord::ShowRecordButtons(int intMode) {
  m_intMode = intMode;
  if (QAction *key = Key(QStringLiteral("RECORD")))
    key->setVisible(intMode == 0);
  if (QAction *key = Key(QStringLiteral("CLEAR")))
    key->setVisible(intMode == 0);
}

void dlgPlayRecord::ClosePanel() {
  if (!objMC)
    return;
  objMC->StopWaveFile();
  if (!bDeleteRecording)
    objMC->SaveWaveFile();
  {
    // The panel settles before its file is closed; a close meanwhile waits for it.
    const plat::ui::WaitGuard settling(this);
    plat::ui::doEvents(this);
  }
  objMC->CloseWaveFile();
}

void dlgPlayRecord::done(int result) {
  if (!m_bClosing) {
    m_bClosing = true;
    ClosePanel();
    SaveThePositionThisForm(this, QStringLiteral("PlayRecord"));
    objMC.reset();
    if (bAllowRecord && bDeleteRecording)
      QFile::remove(strWaveFileName);
  }
  QDialog::done(result);
}

void dlgPlayRecord::keyPressEvent(QKeyEvent *event) {
  if (event->key() == Qt::Key_Escape) {
    // Play mode has no way out but Done.
    if (bAllowRecord)
      CancelButton->click();
    return;
  }
  QDialog::keyPressEvent(event);
}

} // namespace tlx

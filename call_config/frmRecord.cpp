#include "call_config/frmRecord.h"

#include "audio_media/MediaPanelControls.h"
#include "audio_media/clsMMControl.h"
#include "call_client/link/PromptName.h"
#include "call_client/link/modMain.h"
#include "call_config/clsFTP.h"
#include "call_config/modMain.h"
#include "platform/runtime/Error.h"
#include "platform/ui/Events.h"
#include "platform/ui/MsgBox.h"
#include "platform/ui/ProgramEnd.h"
#include "platform/ui/StoredValues.h"
#include "platform/ui/Twips.h"
#include "platform/ui/WaitGuard.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFrame>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include <optional>

namespace hoxcfg {

using hox::CatErro;
using hox::CatSyst;
using hox::SrcClient;

namespace {

const QString kNewPrompt = QStringLiteral("NewPrompt.wav");
const QString kPromptChange = QStringLiteral("PromptChange.wav");

void log(int category, const QString &text, const QString &procedure) {
  LogEvent(SrcClient, category, text, QStringLiteral("frmRecord.") + procedure);
}

QString promptFile(const QString &fileName) {
  return hox::g_strPromptPath + QLatin1Char('/') + fileName;
}

void keepError(const plat::Error &e) {
  hox::g_lngErrNumber = e.number();
  hox::g_strErrDescription = e.description();
}

// The icon resource "MIC": a microphone on its stand.
QIcon MicIcon() {
  QIcon icon;
  for (int size : {16, 32, 48}) {
    QPixmap pixmap(size, size);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    const double s = size / 16.0;
    p.setPen(QPen(QColor(60, 60, 60), s));
    p.setBrush(QColor(90, 90, 110));
    p.drawRoundedRect(QRectF(5.5 * s, 1 * s, 5 * s, 8.5 * s), 2.5 * s, 2.5 * s);
    p.setBrush(Qt::NoBrush);
    QPainterPath cradle;
    cradle.moveTo(3.5 * s, 6.5 * s);
    cradle.cubicTo(3.5 * s, 12.5 * s, 12.5 * s, 12.5 * s, 12.5 * s, 6.5 * s);
    p.drawPath(cradle);
    p.drawLine(QPointF(8 * s, 11 * s), QPointF(8 * s, 14 * s));
    p.drawLine(QPointF(5 * s, 14.5 * s), QPointF(11 * s, 14.5 * s));
    p.end();
    icon.addPixmap(pixmap);
  }
  return icon;
}

// The recording the next recorder offers: Change Prompt's of its prompt, New Prompt's the last
// kept; none when there is none.
std::optional<KeptRecording> keptFor(const QString &changing) {
  const std::vector<KeptRecording> kept = KeptRecordings();
  for (auto it = kept.rbegin(); it != kept.rend(); ++it)
    if (changing.isEmpty() ||
        (it->name + QStringLiteral(".wav")).compare(changing, Qt::CaseInsensitive) == 0)
      return *it;
  return std::nullopt;
}

} // namespace

frmRecord::frmRecord(QWidget *parent) : QDialog(parent) {
  setObjectName(QStringLiteral("frmRecord"));
  setWindowTitle(QStringLiteral("Record Prompt"));
  setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                 Qt::WindowCloseButtonHint);
  setModal(true);

  lblPrompt = new QLabel(QStringLiteral("Prompt Name"), this);
  lblPrompt->setObjectName(QStringLiteral("lblPrompt"));
  txtPrompt = new QLineEdit(this);
  txtPrompt->setObjectName(QStringLiteral("txtPrompt"));
  // Typing stops at the longest name the files allow ("<name>.wav" typed whole); Save checks
  // the bytes of a name with characters beyond ASCII.
  plat::ui::limitTypingOnly(txtPrompt, clsFTP::PromptNameByteLimit() + 4);
  lblPrompt->setBuddy(txtPrompt);
  txtPrompt->installEventFilter(this);
  cmdSave = new QPushButton(QStringLiteral("Save"), this);
  cmdSave->setObjectName(QStringLiteral("cmdSave"));
  cmdSave->setAutoDefault(false);
  cmdCancel = new QPushButton(QStringLiteral("Cancel"), this);
  cmdCancel->setObjectName(QStringLiteral("cmdCancel"));
  cmdCancel->setAutoDefault(false);

  fmeMediaControl = new QFrame(this);
  fmeMediaControl->setObjectName(QStringLiteral("fmeMediaControl"));
  fmeMediaControl->setFrameShape(QFrame::StyledPanel);
  media_panel::buildControls(fmeMediaControl);

  auto *top = new QGridLayout;
  top->addWidget(lblPrompt, 0, 0);
  top->addWidget(txtPrompt, 1, 0);
  top->addWidget(cmdSave, 1, 1);
  top->addWidget(cmdCancel, 1, 2);
  top->setColumnStretch(0, 1);
  auto *layout = new QVBoxLayout(this);
  layout->addLayout(top);
  layout->addWidget(fmeMediaControl);
  setTabOrder(txtPrompt, cmdSave);
  setTabOrder(cmdSave, cmdCancel);

  // 6645 by 2265 twips, grown only where the panel's controls need more room.
  const QSize hint = layout->sizeHint();
  setFixedSize(qMax(plat::ui::twipsToPixelsX(6645), hint.width()),
               qMax(plat::ui::twipsToPixelsY(2265), hint.height()));

  connect(cmdSave, &QPushButton::clicked, this, [this] { cmdSave_Click(); });
  connect(cmdCancel, &QPushButton::clicked, this, [this] { cmdCancel_Click(); });
}

frmRecord::~frmRecord() {
  Form_Unload();
}

bool frmRecord::IsFileNameCharacter(QChar c) {
  return QStringLiteral("\\/:*?\"<>|").contains(c);
}

bool frmRecord::IsValidPromptName(const QString &name) {
  return hox::IsValidPromptName(name);
}

void frmRecord::showEvent(QShowEvent *event) {
  QDialog::showEvent(event);
  if (!m_loaded)
    Form_Load();
}

void frmRecord::CloseLater() {
  m_closing = true;
  // Opened before it shows (Open), the window is just not shown. While it is being shown,
  // closing it from inside would leave exec() waiting.
  if (isVisible())
    QMetaObject::invokeMethod(
        this, [this] { done(QDialog::Rejected); }, Qt::QueuedConnection);
}

void frmRecord::TellAsItCloses(const QString &text) {
  const QString title = QStringLiteral("Application Error");
  // A close that cut the save short (before its upload left) keeps the closing window's boxes
  // quiet until it is carried out: what became of the recording is told over the configuration
  // window once the recorder has closed.
  if (!plat::ui::WaitGuard::quietForClose() && !plat::ui::WaitGuard::cutShort(this)) {
    plat::ui::msgBox(this, text, plat::ui::Critical, title);
    return;
  }
  connect(
      this, &QDialog::finished, this,
      [parent = QPointer<QWidget>(parentWidget()), text, title] {
        if (parent != nullptr)
          plat::ui::msgBox(parent.data(), text, plat::ui::Critical, title);
        else
          plat::ui::msgBox(plat::ui::NoWindow{}, text, plat::ui::Critical, title);
      },
      Qt::SingleShotConnection);
}

bool frmRecord::Open() {
  Form_Load();
  return IsLoaded() && !m_closing && !plat::ui::ProgramEnd::pending();
}

void frmRecord::Form_Load() {
  if (m_loaded)
    return;
  m_loaded = true;
  const QString procedure = QStringLiteral("Form_Load");
  log(CatSyst, QStringLiteral("frmRecord Form Initialized"), procedure);
  RestoreFormPosition(this, QStringLiteral("frmRecord"));
  setWindowIcon(MicIcon());

  clsMMControl::bindSoundDeviceFlag(&g_bSoundDevice);
  m_objMMControl = std::make_unique<clsMMControl>();
  if (!m_objMMControl->Initialize(this)) {
    m_objMMControl.reset();
    log(CatErro, QStringLiteral("Unable to initialize WAV sound device"), procedure);
    plat::ui::msgBox(this, QStringLiteral("Unable to initialize WAV sound device."),
                     plat::ui::Critical, QStringLiteral("Sound Device Error"));
    CloseLater();
    return;
  }

  // From here on a failing step is skipped.
  const QString newPrompt = promptFile(kNewPrompt);
  if (QFileInfo::exists(newPrompt) && !QFile::remove(newPrompt)) {
    log(CatErro, QStringLiteral("Unable to delete NewPrompt.wav from Prompts Folder"), procedure);
    plat::ui::msgBox(
        this, QStringLiteral("Unable to delete file: ") + QDir::toNativeSeparators(newPrompt),
        plat::ui::Question, QStringLiteral("File System Error"));
    CloseLater();
    return;
  }
  // A recording a failed save kept is offered again: the device opens a copy of it as the
  // recording, and the kept file stays until the user saves it or lets it go.
  const std::optional<KeptRecording> offer = keptFor(PromptChangeState);
  if (offer && QFile::copy(offer->file, newPrompt))
    m_offered = offer->file;
  try {
    m_objMMControl->RecordWaveFile(newPrompt);
  } catch (const plat::Error &) {
  }

  if (!PromptChangeState.isEmpty()) {
    m_changeMode = true;
    txtPrompt->setText(PromptChangeState);
    txtPrompt->setEnabled(false);
    setWindowTitle(QStringLiteral("Change Prompt"));
  }
  if (!m_offered.isEmpty()) {
    if (!m_changeMode)
      txtPrompt->setText(offer->name);
    log(CatSyst, QStringLiteral("Kept Recording Offered Again, Prompt Name: ") + offer->name,
        procedure);
    plat::ui::msgBox(this,
                     QStringLiteral("The recording of prompt ") + offer->name +
                         QStringLiteral(" that could not be saved before is loaded: press Save "
                                        "to store it, or Cancel to drop it."),
                     plat::ui::Information, QStringLiteral("Recording Kept"));
  }
}

bool frmRecord::txtPrompt_KeyPress(QChar KeyAscii) {
  if (!IsFileNameCharacter(KeyAscii))
    return true;
  plat::ui::msgBox(
      this,
      QStringLiteral("You entered an invalid character for naming a file.\r\nThe "
                     "character has been discarded, please continue typing file name."),
      plat::ui::Question, QStringLiteral("Warning"));
  return false;
}

bool frmRecord::eventFilter(QObject *watched, QEvent *event) {
  if (watched == txtPrompt && event->type() == QEvent::KeyPress) {
    const QString text = static_cast<QKeyEvent *>(event)->text();
    for (QChar c : text)
      if (!txtPrompt_KeyPress(c))
        return true;
  }
  return QDialog::eventFilter(watched, event);
}

QString frmRecord::HoldingFile() {
  return hox::g_strTempPath + QLatin1Char('/') + kNewPrompt;
}

QString frmRecord::ExistingPromptFile(const QString &name) const {
  const QString wanted = name + QStringLiteral(".wav");
  const QStringList files =
      QDir(hox::g_strPromptPath).entryList({QStringLiteral("*")}, QDir::Files | QDir::Hidden);
  for (const QString &file : files)
    if (file.compare(wanted, Qt::CaseInsensitive) == 0)
      return promptFile(file);
  return {};
}

void frmRecord::EndSave() {
  cmdSave->setEnabled(true);
  cmdCancel->setEnabled(true);
  QApplication::restoreOverrideCursor();
  m_busy = false;
}

plat::net::ChangeOutcome frmRecord::UploadPrompt(const QString &name, ServerChange change,
                                                 plat::Error *failure, bool *started,
                                                 bool *closing) {
  // A close of the recorder cuts the log-on and the conversion short, nothing sent; once the
  // upload leaves, it waits for its outcome (the answer, or the time-out and the read-back).
  plat::ui::WaitGuard wait(this);
  m_objFTP = std::make_unique<clsFTP>();
  m_objFTP->setWindow(this);
  plat::net::ChangeOutcome outcome = plat::net::ChangeOutcome::Refused;
  try {
    m_objFTP->Logon();
    if (started != nullptr)
      *started = true;
    const QString vox = name + QStringLiteral(".vox");
    outcome = RunServerChange(
        this, change, vox, hox::g_strTempPath + QLatin1Char('/') + vox,
        [this, &name] { m_objFTP->SavePrompt(name); }, failure);
    m_objFTP->Logoff();
  } catch (...) {
    m_objFTP->Logoff();
    m_objFTP.reset();
    if (closing != nullptr)
      *closing = wait.closeHeld();
    throw;
  }
  m_objFTP.reset();
  if (closing != nullptr)
    *closing = wait.closeHeld();
  return outcome;
}

void frmRecord::RestoreOriginal(const QString &name, bool uploadTried) {
  const QString procedure = QStringLiteral("cmdSave_Click");
  const QString target = promptFile(name + QStringLiteral(".wav"));
  const QString backup = promptFile(kPromptChange);
  if (QFileInfo::exists(target))
    QFile::remove(target);
  const bool restored = QFileInfo::exists(backup) && QFile::rename(backup, target);
  log(CatSyst, QStringLiteral("Restoring original prompt file, Prompt Name: ") + name, procedure);
  if (!uploadTried && restored)
    return;

  // The failed upload may have left the server with part of the new prompt, or with none: the
  // original goes up again unless the server is read back holding it as it was fetched.
  QString failure;
  if (!restored) {
    failure = QStringLiteral("the original prompt file could not be put back");
  } else {
    const QString sent = hox::g_strTempPath + QLatin1Char('/') + name + QStringLiteral(".vox");
    const QString fetched = hox::g_strTempPath + QStringLiteral("/PromptChange.vox");
    if (QFileInfo::exists(fetched)) {
      QFile::remove(sent);
      QFile::copy(fetched, sent);
    }
    try {
      plat::Error error(0, QString());
      if (UploadPrompt(name, ServerChange::PromptRestore, &error) ==
          plat::net::ChangeOutcome::Done) {
        QFile::remove(fetched);
        log(CatSyst, QStringLiteral("Original Prompt on the DataServer, Prompt Name: ") + name,
            procedure);
        return;
      }
      throw error;
    } catch (const plat::Error &e) {
      keepError(e);
      failure = QStringLiteral("Error: %1, Description: %2").arg(e.number()).arg(e.description());
    }
  }
  log(CatErro,
      QStringLiteral("Error Restoring Original Prompt, Prompt Name: ") + name +
          QStringLiteral(", ") + failure,
      procedure);
  plat::ui::msgBox(this,
                   QStringLiteral("Unable to Restore the Original Prompt: ") + name +
                       QStringLiteral("\r\nSee Log File for Details."),
                   plat::ui::Critical, QStringLiteral("Application Error"));
}

void frmRecord::cmdSave_Click() {
  if (m_busy)
    return;
  const QString procedure = QStringLiteral("cmdSave_Click");
  m_busy = true;
  cmdSave->setEnabled(false);
  cmdCancel->setEnabled(false);
  QApplication::setOverrideCursor(Qt::WaitCursor);

  QString name;
  QString target;
  bool backup = false;
  bool savedHere = false;
  bool uploadTried = false;
  bool unknown = false;
  bool closing = false;
  const auto refuseName = [this](const QString &title) {
    plat::ui::msgBox(this, QStringLiteral("You did not enter a valid name for the new prompt."),
                     plat::ui::Question, title);
    EndSave();
    txtPrompt->selectAll();
    txtPrompt->setFocus();
  };
  try {
    if (m_objMMControl)
      m_objMMControl->StopWaveFile();
    // Blanks around the typed name go: the server's listing would not give them back.
    name = txtPrompt->text().trimmed().toLower();
    if (name.isEmpty()) {
      refuseName(QStringLiteral("Missing Prompt Name"));
      return;
    }
    if (!m_objMMControl || m_objMMControl->WaveLength() == 0) {
      plat::ui::msgBox(this, QStringLiteral("You did not record a prompt."), plat::ui::Question,
                       QStringLiteral("Missing Prompt Recording"));
      EndSave();
      return;
    }
    if (name.endsWith(QLatin1String(".wav")))
      name.chop(4);
    // The key filter sees typed characters only; a pasted name is checked here, whole.
    if (!IsValidPromptName(name)) {
      refuseName(QStringLiteral("Invalid Prompt Name"));
      return;
    }
    // A name longer than the files allow would upload and then end every start's download.
    if (!clsFTP::PromptNameFits(name)) {
      plat::ui::msgBox(this,
                       QStringLiteral("The prompt name is too long: a name may take %1 bytes "
                                      "as a file name, and this one takes %2.")
                           .arg(clsFTP::PromptNameByteLimit())
                           .arg(QFile::encodeName(name).size()),
                       plat::ui::Question, QStringLiteral("Invalid Prompt Name"));
      EndSave();
      txtPrompt->selectAll();
      txtPrompt->setFocus();
      return;
    }

    target = promptFile(name + QStringLiteral(".wav"));
    const QString existing = ExistingPromptFile(name);
    if (!existing.isEmpty()) {
      if (!m_changeMode) {
        const int answer = plat::ui::msgBox(
            this,
            QStringLiteral("Prompt already exists. Do you want to delete the existing prompt?"),
            plat::ui::YesNo | plat::ui::DefaultButton2 | plat::ui::Information,
            QStringLiteral("Prompt Already Exists"));
        if (answer != plat::ui::Yes || plat::ui::ProgramEnd::pending()) {
          EndSave();
          txtPrompt->clear();
          txtPrompt->setFocus();
          return;
        }
        log(CatSyst, QStringLiteral("User Opted to Delete an Existing Prompt: ") + name, procedure);
      }
      // The old prompt stays on the server and as PromptChange.wav until the new one is up.
      const QString backupFile = promptFile(kPromptChange);
      if (QFileInfo::exists(backupFile) && !QFile::remove(backupFile))
        throw plat::Error(75, QStringLiteral("Path/File access error"));
      if (!QFile::rename(existing, backupFile))
        throw plat::Error(75, QStringLiteral("Path/File access error"));
      backup = true;
      // The original as the server gave it, to tell it there again after a failed change.
      const QString fetched = hox::g_strTempPath + QStringLiteral("/PromptChange.vox");
      QFile::remove(fetched);
      QFile::copy(hox::g_strTempPath + QLatin1Char('/') + name + QStringLiteral(".vox"), fetched);
      if (m_changeMode)
        log(CatSyst, QStringLiteral("User Opted to Change an Existing Prompt: ") + name, procedure);
    }

    if (!m_objMMControl->SaveWaveFile(target)) {
      if (m_changeMode)
        throw plat::Error(8988, QStringLiteral("Error saving changed prompt file"));
      if (backup) {
        QFile::rename(promptFile(kPromptChange), existing);
        backup = false;
      }
      refuseName(QStringLiteral("Invalid Prompt Name"));
      return;
    }
    savedHere = true;

    plat::Error failure(0, QString());
    const plat::net::ChangeOutcome outcome =
        UploadPrompt(name, ServerChange::PromptUpload, &failure, &uploadTried, &closing);
    unknown = outcome == plat::net::ChangeOutcome::Unknown;
    if (outcome != plat::net::ChangeOutcome::Done)
      throw failure;
    log(CatSyst, QStringLiteral("Prompt: ") + name + QStringLiteral(" Saved"), procedure);
    if (!m_offered.isEmpty()) {
      DropKeptRecording(m_offered);
      m_offered.clear();
    }

    QFile::remove(promptFile(kPromptChange));
    QFile::remove(hox::g_strTempPath + QStringLiteral("/PromptChange.vox"));
    if (m_changeMode)
      PromptChangeState = QStringLiteral("success");
  } catch (const plat::Error &e) {
    keepError(e);
    log(CatErro,
        QStringLiteral("Error Saving Prompt, Error: %1, Description: %2")
            .arg(e.number())
            .arg(e.description()),
        procedure);
    // The wave device holds the recording as the file it saved last: a copy keeps it while
    // <name>.wav is put back or removed (the Prompts folder lists what the server holds). A
    // recorder that closes meanwhile (its close waited for this outcome), or a program that ends,
    // keeps the copy in the program's data folder, which the next recorder offers, in this start
    // or a later one; an open recorder keeps it in Temp until Save is pressed again.
    closing = closing || plat::ui::WaitGuard::closePending(this);
    const bool ending = plat::ui::ProgramEnd::pending();
    closing = closing || ending;
    const auto save = [this](const QString &file) {
      try {
        return m_objMMControl->SaveWaveFile(file);
      } catch (const plat::Error &) {
        return false;
      }
    };
    bool keptForLater = false;
    if (savedHere && m_objMMControl) {
      if (closing)
        keptForLater = KeepRecording(name, save);
      else
        save(HoldingFile());
    }
    if (closing && !m_offered.isEmpty()) {
      // The recording offered is kept now as this one (or, not kept anew, stays as it was).
      if (keptForLater && QFileInfo::exists(m_offered))
        DropKeptRecording(m_offered);
      m_offered.clear();
    }
    // One message, saying what happens to the recording: the recorder stays open with it, so
    // Save can be pressed again once the server behaves (Cancel drops it); a closing recorder's
    // is offered by New Prompt. An upload the server could not be read back after may have been
    // stored: the next Save reads the server first and sends only what it lacks.
    QString then;
    if (!closing)
      then = unknown ? QStringLiteral("The Recording is Kept: Press Save to Check the Server and "
                                      "Try Again.")
                     : QStringLiteral("the Recording is Kept: Press Save to Try Again.");
    else if (keptForLater)
      then = unknown ? QStringLiteral("The Recording is Kept: New Prompt Offers it Again, and its "
                                      "Save Checks the Server First.")
                     : QStringLiteral("the Recording is Kept: New Prompt Offers it Again.");
    else
      then = QStringLiteral("%1 the Recording is Not Kept.")
                 .arg(unknown ? QStringLiteral("The Window Closes and")
                              : QStringLiteral("the Window Closes and"));
    const QString told = (unknown ? QStringLiteral("The Server Did Not Answer: the Prompt May "
                                                   "Have Been Stored. ")
                                  : QStringLiteral("Error Saving Prompt, ")) +
                         then + QStringLiteral("\r\nSee Log File for Details.");
    if (closing)
      TellAsItCloses(told);
    else
      plat::ui::msgBox(this, told, plat::ui::Critical, QStringLiteral("Application Error"));
    // After an unknown outcome the server cannot be read: nothing is sent to it now.
    if (backup)
      RestoreOriginal(name, uploadTried && !unknown);
    else if (savedHere)
      QFile::remove(target);
    // A closing recorder told the outcome: the configuration window only logs it.
    if (m_changeMode)
      PromptChangeState = closing   ? QStringLiteral("told")
                          : unknown ? QStringLiteral("unknown")
                                    : QStringLiteral("error");
    EndSave();
    return;
  }
  QApplication::restoreOverrideCursor();
  m_busy = false;
  done(QDialog::Accepted);
}

void frmRecord::keyPressEvent(QKeyEvent *event) {
  if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
    event->accept();
    return;
  }
  QDialog::keyPressEvent(event);
}

void frmRecord::cmdCancel_Click() {
  log(CatSyst, QStringLiteral("Cancel Button Clicked"), QStringLiteral("cmdCancel_Click"));
  cmdSave->setEnabled(false);
  cmdCancel->setEnabled(false);
  done(QDialog::Rejected);
}

void frmRecord::done(int result) {
  // A save under way (its transfer runs the event loop) finishes before the window goes.
  if (m_busy)
    return;
  Form_Unload();
  QDialog::done(result);
}

void frmRecord::Form_Unload() {
  if (!IsLoaded())
    return;
  m_unloaded = true;
  log(CatSyst, QStringLiteral("frmRecord Form Unloaded"), QStringLiteral("Form_Unload"));
  m_objFTP.reset();
  // An offered recording the user closes the window on unsaved is let go, as Cancel drops a new
  // one; the program's end lets nothing go.
  if (!m_offered.isEmpty() && !plat::ui::ProgramEnd::pending())
    DropKeptRecording(m_offered);
  {
    // The panel settles before it goes; a close meanwhile waits for it.
    const plat::ui::WaitGuard settling(this);
    plat::ui::doEvents(this);
  }
  if (m_objMMControl) {
    m_objMMControl->CloseWaveFile();
    m_objMMControl.reset();
  }
  QFile::remove(HoldingFile());
  SaveFormPosition(this, QStringLiteral("frmRecord"));
}

} // namespace hoxcfg

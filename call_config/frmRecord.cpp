#include "call_config/frmRecord.h"

#include "audio_media/MediaPanelControls.h"
#include "audio_media/clsAudioTools.h"
#include "audio_media/clsMMControl.h"
#include "call_client/link/PromptName.h"
#include "call_client/link/modMain.h"
#include "call_config/clsFTP.h"
#include "call_config/modMain.h"
#include "platform/media/WaveData.h"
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

#include <algorithm>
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
// kept; none when there is none. damaged: the last damaged one instead, which is told (a damaged
// one never hides a whole one).
std::optional<KeptRecording> keptFor(const QString &changing, bool damaged) {
  const std::vector<KeptRecording> kept = KeptRecordings();
  for (auto it = kept.rbegin(); it != kept.rend(); ++it)
    if (it->damaged == damaged &&
        (changing.isEmpty() ||
         (it->name + QStringLiteral(".wav")).compare(changing, Qt::CaseInsensitive) == 0))
      return *it;
  return std::nullopt;
}

// A let-go that could not be carried out: the recording stays kept, and its user is told so.
void tellNotLetGo(QWidget *parent, const QStringList &titles, const QString &why) {
  plat::ui::msgBox(parent,
                   QStringLiteral("The recording of ") + titles.join(QStringLiteral(", ")) +
                       QStringLiteral(" could not be let go: ") + why +
                       QStringLiteral(".\r\nIt stays kept, and New Prompt offers it again."),
                   plat::ui::Exclamation, QStringLiteral("Kept Recording Not Let Go"));
}

// The same sound in two wave files, whatever their headers.
bool sameSound(const QString &a, const QString &b) {
  plat::media::WaveData one;
  plat::media::WaveData two;
  return plat::media::readWaveFile(a, one) == plat::media::WaveReadStatus::Ok &&
         plat::media::readWaveFile(b, two) == plat::media::WaveReadStatus::Ok &&
         one.sampleRate == two.sampleRate && one.channels == two.channels && one.pcm == two.pcm;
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
  // recording, and the kept file stays until its save is confirmed or the user lets it go. A
  // damaged one (no sound that plays) is told as such, and the user may let it go.
  if (const std::optional<KeptRecording> damaged = keptFor(PromptChangeState, true)) {
    const QString title = KeptRecordingTitle(*damaged);
    log(CatErro,
        QStringLiteral("Kept Recording Damaged, Prompt Name: ") + KeptRecordingLabel(*damaged) +
            QStringLiteral(", ") + damaged->damage,
        procedure);
    const int answer = plat::ui::msgBox(
        this,
        QStringLiteral("The recording of ") + title +
            QStringLiteral(" that could not be saved before is damaged: ") + damaged->damage +
            QStringLiteral(". Do you want to let it go?\r\nYes deletes it; No keeps the file as "
                           "it is."),
        plat::ui::YesNo | plat::ui::DefaultButton2 | plat::ui::Exclamation,
        QStringLiteral("Kept Recording Damaged"));
    if (answer == plat::ui::Yes && !plat::ui::ProgramEnd::pending()) {
      QString why;
      if (DropKeptRecording(damaged->file, &why))
        log(CatSyst,
            QStringLiteral("Damaged Kept Recording Let Go by User, Prompt Name: ") +
                KeptRecordingLabel(*damaged),
            procedure);
      else
        tellNotLetGo(this, {title}, why);
    }
    if (plat::ui::ProgramEnd::pending())
      return;
  }
  const std::optional<KeptRecording> offer = keptFor(PromptChangeState, false);
  if (offer && QFile::copy(offer->file, newPrompt))
    m_kept.push_back(*offer);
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
  if (!m_kept.empty()) {
    if (!m_changeMode)
      txtPrompt->setText(offer->name);
    log(CatSyst, QStringLiteral("Kept Recording Offered Again, Prompt Name: ") + offer->name,
        procedure);
    plat::ui::msgBox(
        this,
        QStringLiteral("The recording of prompt ") + offer->name +
            QStringLiteral(" that could not be saved before is loaded") +
            (offer->unknown ? QStringLiteral(" (the server did not answer: it may have "
                                             "been stored, and Save checks the server "
                                             "first)")
                            : QString()) +
            QStringLiteral(": press Save to store it; Cancel asks whether to let it go."),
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

bool frmRecord::IsWorkFile(const QString &fileName) {
  return fileName == kNewPrompt || fileName == kPromptChange;
}

QString frmRecord::ExistingPromptFile(const QString &name) const {
  const QString wanted = name + QStringLiteral(".wav");
  const QStringList files =
      QDir(hox::g_strPromptPath).entryList({QStringLiteral("*")}, QDir::Files | QDir::Hidden);
  for (const QString &file : files)
    if (!IsWorkFile(file) && file.compare(wanted, Qt::CaseInsensitive) == 0)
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

PromptHeld frmRecord::HeldByServer(const QString &name) {
  // A close of the recorder cuts the conversion and the read short: nothing is sent then.
  const plat::ui::WaitGuard wait(this);
  // The recording as its save would send it: the same conversion of the same sound.
  const QString wave = hox::g_strTempPath + QStringLiteral("/KeptCheck.wav");
  const QString vox = hox::g_strTempPath + QLatin1Char('/') + name + QStringLiteral(".vox");
  QFile::remove(wave);
  QFile::remove(vox);
  if (!m_objMMControl->SaveWaveFile(wave))
    throw plat::Error(75, QStringLiteral("Path/File access error"));
  if (g_objAudioTools)
    g_objAudioTools->ConvertWaveToVox(wave, vox, this);
  QFile::remove(wave);
  if (!QFileInfo::exists(vox))
    throw plat::Error(53, QStringLiteral("File not found"));
  const QString serverName = name + QStringLiteral(".vox");
  const PromptHeld held = ReadBackPrompt(this, serverName, vox);
  // This session's own record of the change, if it has one, is settled by the same answer.
  if (held == PromptHeld::AsSent && UnknownChangeOf(serverName) != nullptr)
    SettlePrompts(this, {serverName});
  return held;
}

void frmRecord::DropSaved(const QString &name, const QString &wave) {
  std::vector<KeptRecording> held;
  for (const KeptRecording &k : m_kept) {
    if (k.name == name && sameSound(k.file, wave)) {
      QString why;
      if (DropKeptRecording(k.file, &why)) {
        log(CatSyst, QStringLiteral("Kept Recording Stored, Let Go: ") + name,
            QStringLiteral("cmdSave_Click"));
      } else {
        log(CatErro, QStringLiteral("Kept Recording Stored, Still Kept: ") + name,
            QStringLiteral("cmdSave_Click"));
        tellNotLetGo(this, {KeptRecordingTitle(k)}, why);
      }
    } else {
      held.push_back(k);
    }
  }
  m_kept = std::move(held);
}

void frmRecord::AskToLetGo() {
  std::vector<KeptRecording> held;
  for (const KeptRecording &k : m_kept)
    if (QFileInfo::exists(k.file))
      held.push_back(k);
  m_kept.clear();
  // The program's end, or a close carried out after a save that told what it kept, asks nothing.
  if (held.empty() || m_closing || plat::ui::ProgramEnd::pending() ||
      plat::ui::WaitGuard::quietForClose())
    return;
  QStringList names;
  for (const KeptRecording &k : held)
    if (!names.contains(k.name))
      names << k.name;
  const QString procedure = QStringLiteral("cmdCancel_Click");
  m_asking = true;
  const int answer = plat::ui::msgBox(
      this,
      (names.size() == 1
           ? QStringLiteral("The recording of prompt ") + names.first() +
                 QStringLiteral(" could not be stored on the DataServer and is kept. Do you want "
                                "to let it go?\r\nYes deletes it for good; No keeps it, and New "
                                "Prompt offers it again.")
           : QStringLiteral("The recordings of prompts ") + names.join(QStringLiteral(", ")) +
                 QStringLiteral(" could not be stored on the DataServer and are kept. Do you "
                                "want to let them go?\r\nYes deletes them for good; No keeps "
                                "them, and New Prompt offers each again.")),
      plat::ui::YesNo | plat::ui::DefaultButton2 | plat::ui::Question,
      QStringLiteral("Let Kept Recording Go"));
  m_asking = false;
  if (answer != plat::ui::Yes || plat::ui::ProgramEnd::pending()) {
    log(CatSyst, QStringLiteral("Recordings Still Kept: ") + names.join(QStringLiteral(", ")),
        procedure);
    return;
  }
  QStringList gone;
  QStringList stay;
  QString why;
  for (const KeptRecording &k : held) {
    QString reason;
    if (DropKeptRecording(k.file, &reason)) {
      gone << k.name;
    } else {
      if (!stay.contains(KeptRecordingTitle(k)))
        stay << KeptRecordingTitle(k);
      why = reason;
    }
  }
  if (!gone.isEmpty())
    log(CatSyst,
        QStringLiteral("Kept Recordings Let Go by User: ") + gone.join(QStringLiteral(", ")),
        procedure);
  if (!stay.isEmpty()) {
    log(CatErro,
        QStringLiteral("Kept Recordings Not Let Go, Still Kept: ") +
            stay.join(QStringLiteral(", ")) + QStringLiteral(", ") + why,
        procedure);
    m_asking = true;
    tellNotLetGo(this, stay, why);
    m_asking = false;
  }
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
  bool mayBeHeld = false; // a kept recording of the prompt may be on the server, not read yet
  PromptHeld onServer = PromptHeld::Absent; // what the server holds, when it was read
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
    // A kept recording of this prompt may have been stored by the save whose answer never came:
    // the server is read first, and what it holds already is not sent again.
    const std::vector<KeptRecording> keptNow = KeptRecordings();
    mayBeHeld = std::any_of(keptNow.begin(), keptNow.end(), [&name](const KeptRecording &k) {
      return k.unknown && k.name == name;
    });
    if (mayBeHeld) {
      try {
        onServer = HeldByServer(name);
      } catch (const plat::Error &e) {
        keepError(e);
        log(CatErro,
            QStringLiteral("The DataServer Could Not Be Read for a Kept Recording, Prompt Name: ") +
                name + QStringLiteral(", ") + e.description(),
            procedure);
        unknown = true;
        throw plat::Error(e.number(),
                          QStringLiteral("The DataServer could not be read to check whether it "
                                         "holds the prompt already: nothing was sent."));
      }
      mayBeHeld = false;
      if (onServer == PromptHeld::AsSent) {
        log(CatSyst,
            QStringLiteral("The DataServer Holds the Kept Recording Already, Nothing Sent, Prompt "
                           "Name: ") +
                name,
            procedure);
        // The copy here is what the server holds: this recording (a copy of another case goes).
        const QString existing = ExistingPromptFile(name);
        if (!existing.isEmpty() && existing != target)
          QFile::remove(existing);
        if (m_objMMControl->SaveWaveFile(target))
          DropSaved(name, target);
        else
          log(CatErro, QStringLiteral("Unable to Write the Local Copy of Prompt: ") + name,
              procedure);
        plat::ui::msgBox(this,
                         QStringLiteral("The DataServer holds this recording of prompt ") + name +
                             QStringLiteral(" already: its earlier save stored it. Nothing is "
                                            "sent again."),
                         plat::ui::Information, QStringLiteral("Prompt Stored"));
        if (m_changeMode)
          PromptChangeState = QStringLiteral("success");
        QApplication::restoreOverrideCursor();
        m_busy = false;
        done(QDialog::Accepted);
        return;
      }
    }
    const QString existing = ExistingPromptFile(name);
    // A prompt of the name on the server that is not this recording (another program stored it
    // since this one's start) is asked about as one listed here is.
    if (!m_changeMode && (!existing.isEmpty() || onServer == PromptHeld::Other)) {
      const int answer = plat::ui::msgBox(
          this, QStringLiteral("Prompt already exists. Do you want to delete the existing prompt?"),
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
    if (!existing.isEmpty()) {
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
    // Its own save confirmed: the kept recordings of the prompt with this sound go; any other
    // (another prompt's, or one recorded over) stays.
    DropSaved(name, target);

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
    // The wave device holds the recording as the file it saved last. It is kept in the
    // program's data folder before the user is told so, whatever comes next (Save again, Cancel,
    // the close, the program's end, a stop signal, a crash), while <name>.wav is put back or
    // removed (the Prompts folder lists what the server holds); the next recorder offers it, in
    // this start or a later one. A kept recording the server may hold already (an unknown
    // outcome, or an earlier one not read since) says so in its description.
    closing = closing || plat::ui::WaitGuard::closePending(this);
    closing = closing || plat::ui::ProgramEnd::pending();
    m_saveClosed = closing;
    const auto save = [this](const QString &file) {
      try {
        return m_objMMControl->SaveWaveFile(file);
      } catch (const plat::Error &) {
        return false;
      }
    };
    bool kept = false;
    const bool mayBeStored = unknown || mayBeHeld;
    if (m_objMMControl && m_objMMControl->WaveLength() > 0) {
      QString file;
      kept = KeepRecording(name, save, mayBeStored, &file);
      if (kept) {
        // One kept before with the same bytes is this one now.
        std::erase_if(m_kept, [](const KeptRecording &k) { return !QFileInfo::exists(k.file); });
        m_kept.push_back({name, file, g_strExtension, mayBeStored, false, {}});
      }
    }
    // One message, saying what happens to the recording: the recorder stays open with it, so
    // Save can be pressed again once the server behaves (Cancel asks whether to let it go); a
    // closing recorder's is offered by New Prompt. An upload the server could not be read back
    // after may have been stored: the next Save reads the server first and sends only what it
    // lacks.
    const auto lead = [unknown](const QString &text) {
      return unknown ? text.left(1).toUpper() + text.mid(1) : text;
    };
    QString then;
    if (!kept)
      then = lead(closing ? QStringLiteral("the Window Closes and the Recording is Not Kept.")
                          : QStringLiteral("the Recording Could Not Be Kept in a File: Press Save "
                                           "to Try Again; Closing the Window Loses It."));
    else if (!closing)
      then = unknown ? QStringLiteral("The Recording is Kept: Press Save to Check the Server and "
                                      "Try Again.")
                     : QStringLiteral("the Recording is Kept: Press Save to Try Again.");
    else
      then = unknown ? QStringLiteral("The Recording is Kept: New Prompt Offers it Again, and its "
                                      "Save Checks the Server First.")
                     : QStringLiteral("the Recording is Kept: New Prompt Offers it Again.");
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
  // A save under way (its transfer runs the event loop) finishes before the window goes; so does
  // the question about the kept recordings.
  if (m_busy || m_asking)
    return;
  if (result != QDialog::Accepted && !m_saveClosed && IsLoaded())
    AskToLetGo();
  Form_Unload();
  QDialog::done(result);
}

void frmRecord::Form_Unload() {
  if (!IsLoaded())
    return;
  m_unloaded = true;
  log(CatSyst, QStringLiteral("frmRecord Form Unloaded"), QStringLiteral("Form_Unload"));
  m_objFTP.reset();
  // What the window kept stays: only the user's words (AskToLetGo) or a confirmed save let it go.
  m_kept.clear();
  {
    // The panel settles before it goes; a close meanwhile waits for it.
    const plat::ui::WaitGuard settling(this);
    plat::ui::doEvents(this);
  }
  if (m_objMMControl) {
    m_objMMControl->CloseWaveFile();
    m_objMMControl.reset();
  }
  SaveFormPosition(this, QStringLiteral("frmRecord"));
}

} // namespace hoxcfg

#include "mailbox_editor/settings_dialogs/dlgEditGreetings.h"
#include "mailbox_editor/settings_dialogs/modRuleDialogs.h"

#include "mailbox_editor/core/clsDataServer.h"
#include "mailbox_editor/core/modFiles.h"
#include "mailbox_editor/core/modGreetingLoader.h"
#include "mailbox_editor/core/modReadBack.h"
#include "mailbox_editor/core/modStoreRun.h"
#include "mailbox_editor/core/modTLXGlobals.h"
#include "mailbox_editor/core/modTLXRecords.h"
#include "mailbox_editor/core/modUtils.h"
#include "mailbox_editor/settings_dialogs/dlgAdvGreetings.h"
#include "mailbox_editor/settings_dialogs/dlgPlayRecord.h"
#include "mailbox_editor/settings_dialogs/modChangeSender.h"
#include "mailbox_editor/settings_dialogs/modGreetingFiles.h"
#include "mailbox_editor/settings_dialogs/modStoreFailures.h"
#include "platform/net/ChangeOutcome.h"
#include "platform/runtime/Format.h"
#include "platform/ui/MsgBox.h"
#include "platform/ui/WaitGuard.h"

#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QVBoxLayout>

namespace tlx {

namespace {

constexpr int kSignatureSlot = 14;

// The slots' files take one command at a time: the download Play or Record starts, Erase and
// Done all change or use them.
const QString kGreetingFiles = QStringLiteral("greeting files");
constexpr int kStandardSlot = 10;

// A file change whose outcome the server did not tell, as the session's record keeps it: the
// file's path, and an upload's bytes.
UnknownChange unknownFile(bool bUpload, const QString &strPath, const QString &strLocal,
                          const QString &strWhat) {
  UnknownChange change;
  change.Entry = QLatin1String(bUpload ? "dlgEditGreetings.RecordingUpload"
                                       : "dlgEditGreetings.RecordingDelete");
  change.What = strWhat;
  change.File = strPath;
  change.Upload = bUpload;
  QFile file(strLocal);
  if (bUpload && file.open(QIODevice::ReadOnly))
    change.Bytes = file.readAll();
  return change;
}

QString fileMark(const QString &strPath) {
  UnknownChange change;
  change.File = strPath;
  return change.Mark();
}

} // namespace

dlgEditGreetings::dlgEditGreetings(QWidget *parent) : QDialog(parent) {
  setObjectName(QStringLiteral("dlgEditGreetings"));
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
  setWindowTitle(QStringLiteral("Signatures and Greetings"));

  const char *captions[2] = {"&Mailbox Signature:", "&Standard Mailbox Greeting"};
  auto *choices = new QVBoxLayout;
  for (int i = 0; i < 2; ++i) {
    const auto u = static_cast<std::size_t>(i);
    optSigOrStandard[u] = new QRadioButton(QString::fromLatin1(captions[i]), this);
    optSigOrStandard[u]->setObjectName(QStringLiteral("optSigOrStandard(%1)").arg(i));
    lblSigOrStandardInfo[u] = new QLabel(this);
    lblSigOrStandardInfo[u]->setObjectName(QStringLiteral("lblSigOrStandardInfo(%1)").arg(i));
    choices->addWidget(optSigOrStandard[u]);
    choices->addWidget(lblSigOrStandardInfo[u]);
    connect(optSigOrStandard[u], &QRadioButton::clicked, this,
            [this, i] { SelectSigOrStandard(i); });
  }
  const auto button = [this](const char *caption, const char *name) {
    auto *b = new QPushButton(QString::fromLatin1(caption), this);
    b->setObjectName(QString::fromLatin1(name));
    b->setAutoDefault(false);
    return b;
  };
  btnPlay = button("&Play", "btnPlay");
  btnRecord = button("&Record", "btnRecord");
  btnErase = button("&Erase", "btnErase");
  btnDone = button("&Done", "btnDone");
  btnDone->setDefault(true);
  btnCancel = button("&Cancel", "btnCancel");
  btnAdvanced = button("&Advanced...", "btnAdvanced");
  StatusBar1 = new QStatusBar(this);
  StatusBar1->setObjectName(QStringLiteral("StatusBar1"));
  ProgressBar1 = new QProgressBar(this);
  ProgressBar1->setObjectName(QStringLiteral("ProgressBar1"));
  ProgressBar1->setMaximum(100);
  ProgressBar1->hide();
  StatusBar1->addPermanentWidget(ProgressBar1);

  auto *actions = new QHBoxLayout;
  for (QPushButton *b : {btnPlay, btnRecord, btnErase})
    actions->addWidget(b);
  auto *closing = new QHBoxLayout;
  for (QPushButton *b : {btnAdvanced, btnDone, btnCancel})
    closing->addWidget(b);
  auto *layout = new QVBoxLayout(this);
  layout->addLayout(choices);
  layout->addLayout(actions);
  layout->addLayout(closing);
  layout->addWidget(StatusBar1);

  connect(btnPlay, &QPushButton::clicked, this, [this] { btnPlay_Click(); });
  connect(btnRecord, &QPushButton::clicked, this, [this] { btnRecord_Click(); });
  connect(btnErase, &QPushButton::clicked, this, [this] { btnErase_Click(); });
  connect(btnAdvanced, &QPushButton::clicked, this, [this] { btnAdvanced_Click(); });
  connect(btnCancel, &QPushButton::clicked, this, [this] { btnCancel_Click(); });
  connect(btnDone, &QPushButton::clicked, this, [this] { btnDone_Click(); });
  // Laid out before it exists on the screen: a window never sized is created at the window
  // system's size (640x480) and only then resized to its layout, and the window manager can
  // hand that first size back after the window has shown. Showing lays it out again.
  adjustSize();
  setAttribute(Qt::WA_Resized, false);
}

void dlgEditGreetings::showEvent(QShowEvent *event) {
  if (!m_bLoaded) {
    m_bLoaded = true;
    Form_Load();
  }
  QDialog::showEvent(event);
}

void dlgEditGreetings::Form_Load() {
  m_intChoice = 0;
  setWindowTitle(QStringLiteral("Signatures & Greetings -") + gstrMailboxCaption);
  setWindowIcon(AppIcon());
  ProgressBar1->hide();
  PositionThisForm(this, QStringLiteral("EditGreetings"), false);
  DeleteLocalGreetingFiles();
  ShowSigOrStandardInfo(1);
  SelectSigOrStandard(0);
  SetButtonEnable(true);
}

int dlgEditGreetings::CurrentSlot() const {
  return m_intChoice == 1 ? kStandardSlot : kSignatureSlot;
}

void dlgEditGreetings::ShowSigOrStandardInfo(int intChoice) {
  const int slot = intChoice == 1 ? kStandardSlot : kSignatureSlot;
  lblSigOrStandardInfo[intChoice == 1 ? 1 : 0]->setText(gRecFiles[slot].InfoText);
}

void dlgEditGreetings::SelectSigOrStandard(int intChoice) {
  m_intChoice = intChoice == 1 ? 1 : 0;
  ShowSigOrStandardInfo(m_intChoice);
  optSigOrStandard[static_cast<std::size_t>(m_intChoice)]->setChecked(true);
  if (gRecFiles[CurrentSlot()].FileSize < 1) {
    btnPlay->setEnabled(false);
    btnErase->setEnabled(false);
  } else {
    btnPlay->setEnabled(gbSoundDevice);
    btnErase->setEnabled(true);
  }
}

void dlgEditGreetings::SetButtonEnable(bool bEnabled) {
  btnDone->setEnabled(bEnabled);
  btnCancel->setEnabled(bEnabled);
  btnPlay->setEnabled(bEnabled && gbSoundDevice);
  btnRecord->setEnabled(bEnabled && gbSoundDevice);
  btnErase->setEnabled(bEnabled);
  btnAdvanced->setEnabled(bEnabled);
  if (bEnabled)
    SelectSigOrStandard(m_intChoice);
}

bool dlgEditGreetings::GetRecFile(int intFileIndex) {
  return GetGreetingRecFile(intFileIndex, StatusBar1);
}

bool dlgEditGreetings::FetchForCommand(int slot) {
  plat::ui::WaitGuard wait(this, kGreetingFiles);
  if (!wait)
    return false;
  wait.disable({btnPlay, btnRecord, btnErase, btnAdvanced, btnDone, btnCancel, optSigOrStandard[0],
                optSigOrStandard[1]});
  return GetRecFile(slot);
}

void dlgEditGreetings::btnPlay_Click() {
  const int slot = CurrentSlot();
  if (!FetchForCommand(slot))
    return;
  dlgPlayRecord dlg(this);
  dlg.bAllowRecord = false;
  dlg.strVoxFileName = RecLocalPath(slot);
  dlg.strWaveFileName = RecWavePath(slot);
  dlg.exec();
}

void dlgEditGreetings::btnRecord_Click() {
  const int slot = CurrentSlot();
  const RecFileInfo &rec = gRecFiles[slot];
  if (plat::ui::WaitGuard::busy(this, kGreetingFiles) ||
      (rec.OnServer && !rec.Deleted && !FetchForCommand(slot)))
    return;
  RecordGreeting(slot, this);
  ShowSigOrStandardInfo(m_intChoice);
  SelectSigOrStandard(m_intChoice);
}

void dlgEditGreetings::btnErase_Click() {
  const int slot = CurrentSlot();
  RecFileInfo &rec = gRecFiles[slot];
  if (plat::ui::msgBox(this,
                       QStringLiteral("Are you sure you want to delete ") + rec.FileName +
                           QStringLiteral("?"),
                       plat::ui::YesNo) != plat::ui::Yes)
    return;
  KillFiles(gstrAppPath + rec.FileName + QStringLiteral("*"));
  rec.Changed = true;
  rec.Deleted = true;
  rec.NewRecording = false;
  rec.Active = false;
  rec.FileDate = plat::OleDate();
  rec.FileSize = 0;
  rec.InfoText = QStringLiteral("Not Recorded");
  SelectSigOrStandard(m_intChoice);
}

void dlgEditGreetings::btnAdvanced_Click() {
  dlgAdvGreetings dlg(this);
  dlg.exec();
}

void dlgEditGreetings::btnCancel_Click() {
  DeleteLocalGreetingFiles();
  reject();
}

RowStore dlgEditGreetings::GreetingRuleRow(int intSlot) {
  RowForm layout;
  layout.InsertColumns = QStringLiteral("(Mailbox, GreetingNumber, Active, Description, DateStart, "
                                        "DateStop, TimeStart, TimeStop, DaysOfWeek ) ");
  return RuleRow(QStringLiteral("GreetingRules"), QStringLiteral("GreetingNumber"), intSlot,
                 QStringLiteral(" WHERE"), ScheduleColumns(gRecFiles[intSlot].Rule),
                 QuoteSQL(gstrMailbox), layout);
}

RowStore dlgEditGreetings::GreetingsAdvancedRow() {
  return AdvancedFlagRow(QStringLiteral("GreetingsAdvanced"), gAdvSettings.GreetingsAdvanced,
                         QuoteSQL(gstrMailbox));
}

QStringList dlgEditGreetings::StaleServerNames(int i) const {
  // A greeting switched between active and inactive lies on the server under its loaded name,
  // and possibly under a name an earlier Done uploaded, until the current one is stored.
  const RecFileInfo &rec = gRecFiles[i];
  const RecFileInfo &loaded = gRecFilesLoaded[i];
  QStringList names;
  if (i != kSignatureSlot && i != kStandardSlot && loaded.OnServer && loaded.Active != rec.Active)
    names << loaded.FileName;
  names << m_strUploaded[static_cast<std::size_t>(i)];
  names.removeAll(rec.FileName);
  names.removeAll(QString());
  names.removeDuplicates();
  return names;
}

bool dlgEditGreetings::FileChange(std::unique_ptr<clsDataServer> &ds, bool bUpload,
                                  const QString &strFolder, const QString &strName,
                                  const QString &strLocal, StoreFailures &failures) {
  const QString strWhat = bUpload ? QStringLiteral("Unable to upload prompt ") + strName
                                  : QStringLiteral("Unable to delete server file ") + strFolder +
                                        strName + QStringLiteral(".");
  const QString strMark = fileMark(strFolder + strName);
  // An earlier change of the file whose answer never came: the server is read first, what it
  // holds compared with what the user now wants there, and only what it lacks is sent.
  if (UnknownChanges().contains(strMark)) {
    const std::optional<bool> held = FileHeld(ds, bUpload, strFolder, strName, strLocal);
    if (!held) {
      failures.AddUnknown(strWhat);
      return false;
    }
    UnknownChanges().Settle(strMark);
    if (*held)
      return true;
  }
  ds->NameChange(QLatin1String(bUpload ? "dlgEditGreetings.RecordingUpload"
                                       : "dlgEditGreetings.RecordingDelete"));
  const bool bSent =
      bUpload ? ds->PutFile(strFolder + strName, strLocal) : ds->DeleteFile(strFolder + strName);
  if (bSent) {
    // Counted done on its answer; a log-off that finds the answers out of step checks it again.
    m_sessionFiles.push_back({bUpload, strFolder, strName, strLocal});
    return true;
  }
  if (ds->LastOutcome() == plat::net::ChangeOutcome::Refused) {
    failures.Add(strWhat, *ds);
    return false;
  }
  // No answer of its own: the folder's listing tells what the server holds. An upload given up
  // after its whole file left may still be stored after that read (the server's program still
  // writing it): holding it settles it, not holding it yet does not.
  const bool bLost = ds->ConnectionLost();
  const QString strWhy = ds->LastError();
  const bool bMayComplete = plat::net::mayCompleteLater(ds->LastErrorNumber());
  const std::optional<bool> held = FileHeld(ds, bUpload, strFolder, strName, strLocal);
  if (held.value_or(false))
    return true;
  if (bLost)
    failures.NoteLost();
  if (held.has_value() && !bMayComplete) {
    failures.Add(strWhat, bLost ? QString() : strWhy);
  } else {
    UnknownChanges().Note(unknownFile(bUpload, strFolder + strName, strLocal, strWhat));
    failures.AddUnknown(strWhat);
  }
  return false;
}

std::optional<bool> dlgEditGreetings::FileHeld(std::unique_ptr<clsDataServer> &ds, bool bUpload,
                                               const QString &strFolder, const QString &strName,
                                               const QString &strLocal) {
  if (!ds->LoggedOn() || ds->ConnectionLost()) {
    ds->Logoff();
    ds = std::make_unique<clsDataServer>(this);
    if (!ds->Logon(gstrServerIPAddress, gstrMailbox, gstrPassword))
      return std::nullopt;
    ds->SetQuietErrors(true);
  }
  // An upload cut short is discarded by the server: the file there is the new one when it has
  // the new one's bytes (else it is the earlier file, which a recording of the same length
  // matches in size).
  const std::optional<qint64> size = FileOnServer(*ds, strFolder, strName);
  if (!size)
    return std::nullopt;
  if (!bUpload)
    return *size < 0;
  QFile local(strLocal);
  if (*size < 0 || !local.open(QIODevice::ReadOnly) || *size != local.size())
    return false;
  const QTemporaryDir folder;
  if (!folder.isValid())
    return std::nullopt;
  const QString strCopy = folder.filePath(strName);
  if (!ds->GetFile(strFolder + strName, strCopy))
    return std::nullopt;
  QFile copy(strCopy);
  if (!copy.open(QIODevice::ReadOnly))
    return std::nullopt;
  return copy.readAll() == local.readAll();
}

void dlgEditGreetings::CheckSessionFiles(std::unique_ptr<clsDataServer> &ds,
                                         StoreFailures &failures) {
  // An answer of the session came out of step: every file change it counted done is read back,
  // and one the server does not hold is marked for the next Done again.
  const std::vector<SessionFile> files = std::exchange(m_sessionFiles, {});
  for (const SessionFile &f : files) {
    const std::optional<bool> held = FileHeld(ds, f.Upload, f.Folder, f.Name, f.Local);
    if (held.value_or(false))
      continue;
    const QString strWhat = f.Upload ? QStringLiteral("Unable to upload prompt ") + f.Name
                                     : QStringLiteral("Unable to delete server file ") + f.Folder +
                                           f.Name + QStringLiteral(".");
    if (held.has_value()) {
      failures.Add(strWhat, QStringLiteral("the server's answer was out of step"));
    } else {
      UnknownChanges().Note(unknownFile(f.Upload, f.Folder + f.Name, f.Local, strWhat));
      failures.AddUnknown(strWhat);
    }
    for (int i = 1; i <= kRecFileSlots; ++i) {
      RecFileInfo &rec = gRecFiles[i];
      RecFileInfo &loaded = gRecFilesLoaded[i];
      if (f.Upload && rec.FileName == f.Name) {
        rec.Changed = true;
        rec.NewRecording = true;
      } else if (!f.Upload && (rec.FileName == f.Name || loaded.FileName == f.Name)) {
        // Still on the server: the slot is stored again (its erase, or its stale name).
        rec.Changed = true;
        loaded.OnServer = true;
        if (rec.Deleted || loaded.FileName == f.Name)
          loaded.FileName = f.Name;
        else
          m_strUploaded[static_cast<std::size_t>(i)] = f.Name;
      }
    }
  }
}

void dlgEditGreetings::StoreSlot(std::unique_ptr<clsDataServer> &ds, ChangeSender &sender, int i,
                                 StoreFailures &failures) {
  RecFileInfo &rec = gRecFiles[i];
  RecFileInfo &loaded = gRecFilesLoaded[i];
  QString &uploaded = m_strUploaded[static_cast<std::size_t>(i)];
  const QString strFolder = GetMailboxMessagePath(gstrMailbox);
  if (rec.Changed) {
    const QString strLocal = gstrAppPath + rec.FileName;
    if (FileExists(strLocal) && GetFileLength(strLocal) > 0) {
      // An upload that went through on an earlier Done is not sent again.
      if (rec.NewRecording || uploaded != rec.FileName) {
        if (!FileChange(ds, true, strFolder, rec.FileName, strLocal, failures)) {
          StoreRule(sender, i);
          return;
        }
        uploaded = rec.FileName;
        rec.NewRecording = false;
        rec.OnServer = true;
      }
      bool bStored = true;
      for (const QString &strOld : StaleServerNames(i)) {
        if (!FileChange(ds, false, strFolder, strOld, QString(), failures))
          bStored = false;
        else if (strOld == uploaded)
          uploaded.clear();
      }
      // The loaded record stays what the server held until everything of the slot is done.
      if (bStored) {
        loaded.OnServer = true;
        loaded.FileName = rec.FileName;
        loaded.Active = rec.Active;
        rec.Changed = false;
        rec.RenamePending = false;
        uploaded.clear();
      }
    } else if (rec.Deleted) {
      QStringList names = StaleServerNames(i);
      names.prepend(rec.FileName);
      if (loaded.OnServer && !names.contains(loaded.FileName))
        names << loaded.FileName;
      bool bDeleted = true;
      for (const QString &strName : names)
        if (!FileChange(ds, false, strFolder, strName, QString(), failures))
          bDeleted = false;
      if (bDeleted) {
        rec.Changed = false;
        rec.OnServer = false;
        loaded.OnServer = false;
        uploaded.clear();
      }
    } else {
      plat::ui::msgBox(this, QStringLiteral("EditGreetings:Done Error!  Should never get here!"),
                       plat::ui::OKOnly | plat::ui::Exclamation);
      // Nothing was stored for the slot: the Done does not end as a success.
      failures.Add(QStringLiteral("Unable to upload prompt ") + rec.FileName);
    }
  }
  StoreRule(sender, i);
}

void dlgEditGreetings::StoreRule(ChangeSender &sender, int i) {
  // A schedule set back to what the window loaded still goes while an earlier change of it is
  // unknown: the server may hold that change.
  if (i > kRuleSlots ||
      (!gRecFiles[i].Rule.Changed && !ChangeSender::Unsettled(GreetingRuleRow(i))))
    return;
  GreetingRule &rule = gRecFiles[i].Rule;
  if (rule.InDatabase) {
    if (rule.Description.isEmpty())
      rule.Description = QStringLiteral("Timed Greeting %1 Rule").arg(i);
    if (rule.DaysOfWeek.isEmpty())
      rule.DaysOfWeek = QString::fromLatin1(kAllDays);
  }
  const ChangeSender::Result result =
      sender.Store("dlgEditGreetings.RuleInsert", "dlgEditGreetings.RuleUpdate", GreetingRuleRow(i),
                   ScheduleColumns(gRecFilesLoaded[i].Rule), rule.InDatabase,
                   QStringLiteral("Unable to store the schedule of ") + GetGreetingName(i),
                   [i, before = gRecFilesLoaded[i].Rule] {
                     gRecFiles[i].Rule.Changed = true;
                     gRecFiles[i].Rule.InDatabase = before.InDatabase;
                     gRecFilesLoaded[i].Rule = before;
                   });
  if (result == ChangeSender::Result::Stored) {
    rule.Changed = false;
    rule.InDatabase = true;
    gRecFilesLoaded[i].Rule = rule; // what the server holds from now on
  } else if (result == ChangeSender::Result::RowExists) {
    rule.InDatabase = true; // the next Done updates the row the server has
  }
}

void dlgEditGreetings::btnDone_Click() {
  plat::ui::WaitGuard wait(this, kGreetingFiles);
  if (!wait)
    return;
  SetHourglass();
  StatusBar1->showMessage(QStringLiteral("Connecting to server."));
  ProgressBar1->setValue(0);
  ProgressBar1->show();
  SetButtonEnable(false);

  const auto finish = [this] {
    SetNormalPointer();
    StatusBar1->clearMessage();
    SetButtonEnable(true);
    ProgressBar1->hide();
  };

  StoreFailures failures;
  try {
    std::unique_ptr<clsDataServer> ds = StoreRun::LogOn(this);
    if (!ds) {
      SetNormalPointer();
      StatusBar1->clearMessage();
      plat::ui::msgBox(this, QStringLiteral("Unable to store changes back to server."),
                       plat::ui::OKOnly | plat::ui::Critical);
      // The local copies stay: the slots still point at them for the next Done.
      finish();
      return;
    }
    ds->SetQuietErrors(true);
    ChangeSender sender(this, ds, failures);
    m_sessionFiles.clear();
    ProgressBar1->setValue(10);
    for (int i = 1; i <= kRecFileSlots; ++i) {
      StoreSlot(ds, sender, i, failures);
      ProgressBar1->setValue(ProgressBar1->value() + 6);
    }
    const RowStore advanced = GreetingsAdvancedRow();
    if (gAdvSettings.GreetingsAdvanced != gAdvSettings.GreetingsAdvancedLoaded ||
        ChangeSender::Unsettled(advanced)) {
      const AdvancedSettings before = gAdvSettings;
      const ChangeSender::Result result = sender.Store(
          "dlgEditGreetings.AdvancedInsert", "dlgEditGreetings.AdvancedUpdate", advanced,
          {{QStringLiteral("GreetingsAdvanced"), SqlFlag(gAdvSettings.GreetingsAdvancedLoaded)}},
          gAdvSettings.InDatabase, QStringLiteral("Unable to store the Use Rules setting"),
          [before] {
            gAdvSettings.GreetingsAdvancedLoaded = before.GreetingsAdvancedLoaded;
            gAdvSettings.InDatabase = before.InDatabase;
          });
      if (result == ChangeSender::Result::Stored)
        gAdvSettings.GreetingsAdvancedLoaded = gAdvSettings.GreetingsAdvanced;
      if (result == ChangeSender::Result::Stored || result == ChangeSender::Result::RowExists)
        gAdvSettings.InDatabase = true;
    }
    ProgressBar1->setValue(90);
    // The log-off found an answer out of step: what the session counted done is read back.
    if (sender.Finish())
      CheckSessionFiles(ds, failures);
    m_sessionFiles.clear();
    ds->Logoff();
  } catch (const std::exception &) {
    finish();
    plat::ui::msgBox(this, QStringLiteral("Error saving greeting changes to server."),
                     plat::ui::OKOnly | plat::ui::Exclamation);
    return;
  }
  finish();
  wait.end();
  // Failed items keep their marks, so a second Done sends just them.
  if (failures.Report(this))
    accept();
}

void dlgEditGreetings::done(int result) {
  SaveThePositionThisForm(this, QStringLiteral("EditGreetings"));
  QDialog::done(result);
}

void dlgEditGreetings::keyPressEvent(QKeyEvent *event) {
  if (event->key() == Qt::Key_Escape) {
    if (btnCancel->isEnabled())
      btnCancel->click();
    return;
  }
  QDialog::keyPressEvent(event);
}

} // namespace tlx

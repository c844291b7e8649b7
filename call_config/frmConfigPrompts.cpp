// The Prompts tab of frmConfig: the wave files of the Prompts folder, played on the window's
// media panel, recorded and re-recorded through frmRecord, deleted on the server and locally
// when no button and no contact names them. These act at once, outside the working copy.

#include "audio_media/clsMMControl.h"
#include "call_client/link/modMain.h"
#include "call_config/clsFTP.h"
#include "call_config/frmConfig.h"
#include "call_config/frmRecord.h"
#include "call_config/modConfigCopy.h"
#include "call_config/modMain.h"
#include "call_config/modPromptRecord.h"
#include "call_config/modServerChanges.h"
#include "platform/runtime/Error.h"
#include "platform/ui/MsgBox.h"
#include "platform/ui/ProgramEnd.h"
#include "platform/ui/WaitGuard.h"

#include <QApplication>
#include <QFileInfo>
#include <QLineEdit>
#include <QListWidget>
#include <QLocale>
#include <QPushButton>
#include <QSignalBlocker>

#include <optional>

namespace hoxcfg {

using hox::CatSyst;
using hox::SrcClient;

namespace {

void log(const QString &text, const QString &procedure) {
  LogEvent(SrcClient, CatSyst, text, QStringLiteral("frmConfig.") + procedure);
}

} // namespace

void frmConfig::wirePromptsTab() {
  connect(flstPrompts, &QListWidget::itemDoubleClicked, this, [this] { flstPrompts_DblClick(); });
  connect(cmdNewPrompt, &QPushButton::clicked, this, [this] {
    if (ValidateFocus())
      cmdNewPrompt_Click();
  });
  connect(cmdChangePrompt, &QPushButton::clicked, this, [this] {
    if (ValidateFocus())
      cmdChangePrompt_Click();
  });
  connect(cmdDeletePrompt, &QPushButton::clicked, this, [this] {
    if (ValidateFocus())
      cmdDeletePrompt_Click();
  });
}

void frmConfig::flstPrompts_Click() {
  SelectPrompt(false);
}

void frmConfig::flstPrompts_DblClick() {
  SelectPrompt(true);
}

void frmConfig::SelectPrompt(bool play) {
  const QString procedure =
      play ? QStringLiteral("flstPrompts_DblClick") : QStringLiteral("flstPrompts_Click");
  try {
    const QListWidgetItem *item = flstPrompts->currentItem();
    if (item == nullptr)
      return;
    cmdDeletePrompt->setEnabled(true);
    // Without a sound device the recorder cannot record: Change Prompt stays off, as New Prompt.
    cmdChangePrompt->setEnabled(g_bSoundDevice);
    const QString file = hox::g_strPromptPath + QLatin1Char('/') + item->text();
    txtPromptName->setText(item->text());
    const QFileInfo info(file);
    txtPromptDate->setText(
        info.exists() ? QLocale::system().toString(info.lastModified(), QLocale::ShortFormat)
                      : QString());
    if (!m_objMMControl)
      return;
    m_objMMControl->CloseWaveFile();
    m_objMMControl->LoadWaveFile(file, play);
    log(play ? QStringLiteral("Playing Prompt.") : QStringLiteral("Prompt Listbox Clicked."),
        procedure);
  } catch (const plat::Error &e) {
    ReportError(procedure,
                play ? QStringLiteral("Error Playing Prompt")
                     : QStringLiteral("Error in Prompt Listbox Control"),
                e.number(), e.description());
  }
}

void frmConfig::ShowRecorder() {
  frmRecord recorder(this);
  m_frmRecord = &recorder;
  // Its opening's boxes come before it shows: one the program's end answered leaves it unshown.
  if (recorder.Open())
    recorder.exec();
  m_frmRecord = nullptr;
}

void frmConfig::UnloadRecorder() {
  if (m_frmRecord != nullptr && m_frmRecord->IsLoaded())
    m_frmRecord->close();
}

// Refreshes the list and selects its first entry, as a click on it would.
static void SelectFirstPrompt(frmConfig &form) {
  form.RefreshPromptList();
  if (form.flstPrompts->count() == 0)
    return;
  {
    const QSignalBlocker block(form.flstPrompts);
    form.flstPrompts->setCurrentRow(0);
  }
  form.flstPrompts_Click();
}

void frmConfig::cmdNewPrompt_Click() {
  log(QStringLiteral("Creating New Prompt."), QStringLiteral("cmdNewPrompt_Click"));
  // A recorder that cannot start leaves the tab as it was.
  try {
    ShowRecorder();
  } catch (const plat::Error &) {
  }
  SelectFirstPrompt(*this);
}

void frmConfig::cmdChangePrompt_Click() {
  const QString procedure = QStringLiteral("cmdChangePrompt_Click");
  QString name;
  bool hourglass = false;
  try {
    if (m_objMMControl)
      m_objMMControl->CloseWaveFile();
    PromptChangeState = txtPromptName->text();
    name = PromptChangeState;
    if (name.isEmpty())
      throw plat::Error(8999, QStringLiteral("cmdChangePrompt_Click Sub called while "
                                             "txtPromptName.Text was empty"));
    log(QStringLiteral("Changing Prompt, Prompt Name: ") + name, procedure);
    cmdDeletePrompt->setEnabled(false);
    cmdChangePrompt->setEnabled(false);
    // The recorder takes input: the hourglass waits until it has closed.
    ShowRecorder();
    QApplication::setOverrideCursor(Qt::WaitCursor);
    hourglass = true;
    SelectFirstPrompt(*this);
    if (PromptChangeState == QLatin1String("success")) {
      log(QStringLiteral("Prompt Changed, Prompt Name: ") + name, procedure);
    } else if (PromptChangeState == QLatin1String("unknown")) {
      plat::ui::msgBox(this,
                       QStringLiteral("The Prompt Change May Have Been Stored on the Server: It "
                                      "Did Not Answer. Change the Prompt Again to Make Sure.\r\n"
                                      "See Log File for Details."),
                       plat::ui::Critical, QStringLiteral("Application Error"));
      log(QStringLiteral("Prompt Change Outcome Unknown, Prompt Name: ") + name, procedure);
    } else if (PromptChangeState == QLatin1String("told")) {
      // The recorder closed during its save and told the outcome itself.
      log(QStringLiteral("Prompt Change Not Confirmed, Told by the Recorder, Prompt Name: ") + name,
          procedure);
    } else if (PromptChangeState == QLatin1String("error")) {
      plat::ui::msgBox(this, QStringLiteral("Prompt Change Failed, See Log File for Details."),
                       plat::ui::Critical, QStringLiteral("Application Error"));
      log(QStringLiteral("Error Changing Prompt, Prompt Name: ") + name, procedure);
    } else {
      log(QStringLiteral("Prompt Change Cancelled by User, Prompt Name: ") + name, procedure);
    }
    QApplication::restoreOverrideCursor();
    PromptChangeState.clear();
  } catch (const plat::Error &e) {
    if (hourglass)
      QApplication::restoreOverrideCursor();
    PromptChangeState.clear();
    ReportError(procedure, QStringLiteral("Error Changing Prompt, Prompt Name: ") + name,
                e.number(), e.description());
    SelectFirstPrompt(*this);
  }
}

QString frmConfig::PromptUser(const QString &wave) const {
  // References name the file with any capitals; the test ignores them.
  const QString wanted = wave.toLower();
  const auto usedBy = [&wanted](const plat::db::Recordset &rs,
                                const QString &label) -> std::optional<QString> {
    const int prompt = rs.fieldIndex(QStringLiteral("Prompt"));
    const int key = rs.fieldIndex(label);
    for (int row = 0; rs.isOpen() && row < rs.recordCount(); ++row)
      if (rs.valueAt(row, prompt).toString().toLower() == wanted)
        return rs.valueAt(row, key).toString();
    return std::nullopt;
  };
  if (const auto button = usedBy(m_rsButtons, QStringLiteral("Number")))
    return QStringLiteral("Unable to Delete this Prompt, It is in Use by Button# ") + *button;
  if (const auto contact = usedBy(m_rsContacts, QStringLiteral("Name")))
    return QStringLiteral("Unable to Delete this Prompt, It is in Use by Contact: ") + *contact;
  // The deletion acts at once and Cancel keeps HoxConfig.mdb: a row it holds counts too.
  try {
    const QStringList stored = StoredPromptUsers(hox::g_strConfigDB, wave);
    if (!stored.isEmpty())
      return QStringLiteral("Unable to Delete this Prompt, It is in Use by ") + stored.first() +
             QStringLiteral(" as Stored. Press Done to Store Your Changes, Then Delete It.");
  } catch (const plat::Error &e) {
    return QStringLiteral("Unable to Delete this Prompt, the Stored Configuration Cannot Be "
                          "Read: ") +
           e.description();
  }
  return {};
}

void frmConfig::OfferToDeleteMissingPrompts(const std::vector<clsFTP::MissingPrompt> &missing) {
  const QString procedure = QStringLiteral("InitConfig");
  // A failed download says nothing of the server's copy, which stays whole there: it is only
  // told, with what happened. Only a file whose name no prompt can have, which no start will ever
  // load, is offered for deletion.
  QStringList badlyNamed;
  QStringList failed;
  QStringList serverNames;
  for (const clsFTP::MissingPrompt &prompt : missing) {
    if (prompt.badName) {
      badlyNamed << prompt.serverName + QStringLiteral(": ") + prompt.why;
      serverNames << prompt.serverName;
      continue;
    }
    const QString wave =
        prompt.serverName.left(prompt.serverName.size() - 3) + QStringLiteral("wav");
    const bool here = QFileInfo::exists(hox::g_strPromptPath + QLatin1Char('/') + wave);
    failed << prompt.serverName + QStringLiteral(": ") + prompt.why +
                  (here ? QStringLiteral("; the copy here is kept, and may be older")
                        : QStringLiteral("; there is no copy here"));
  }
  QStringList parts;
  if (!badlyNamed.isEmpty())
    parts << QStringLiteral("The DataServer holds these files under names a prompt cannot have, "
                            "so no start can load them; any copy here was kept:\r\n") +
                 MessageList(badlyNamed, QStringLiteral("Prompts Named Badly"));
  if (!failed.isEmpty())
    parts << QStringLiteral("These prompts could not be loaded from the DataServer this time; "
                            "it still holds them, and the next start loads them again:\r\n") +
                 MessageList(failed, QStringLiteral("Prompts Not Loaded"));
  if (serverNames.isEmpty()) {
    log(QStringLiteral("Prompts Not Loaded, Told: ") + failed.join(QStringLiteral(", ")),
        procedure);
    plat::ui::msgBox(this, parts.join(QStringLiteral("\r\n\r\n")), plat::ui::Exclamation,
                     QStringLiteral("Prompts Not Loaded"));
    return;
  }
  const int answer = plat::ui::msgBox(
      this,
      parts.join(QStringLiteral("\r\n\r\n")) +
          (failed.isEmpty() ? QStringLiteral("\r\nDelete them from the DataServer and here?")
                            : QStringLiteral("\r\nDelete the files whose names a prompt cannot "
                                             "have from the DataServer and here?")),
      plat::ui::YesNo | plat::ui::DefaultButton2 | plat::ui::Exclamation,
      QStringLiteral("Prompts Not Loaded"));
  // The program's end closes the question: its answer does nothing.
  if (answer != plat::ui::Yes || plat::ui::ProgramEnd::pending())
    return;
  QStringList deleted;
  QStringList kept;
  QStringList unconfirmed; // may have been deleted: the session's record keeps them
  QStringList toDelete;
  for (const QString &vox : serverNames) {
    const QString wave = vox.left(vox.size() - 3) + QStringLiteral("wav");
    if (const QString refusal = PromptUser(wave.trimmed()); !refusal.isEmpty())
      kept << vox + QStringLiteral(": ") + refusal;
    else
      toDelete << vox;
  }
  // The start's wait is still on: nothing else takes input meanwhile.
  clsFTP ftp;
  ftp.setWindow(this);
  bool logged = false;
  for (const QString &vox : toDelete) {
    try {
      if (!logged) {
        ftp.Logon();
        logged = true;
      }
      plat::Error failure(0, QString());
      const auto outcome = RunServerChange(
          this, ServerChange::MissingPromptDelete, vox, {},
          [&ftp, &vox] { ftp.DeleteOnServer(vox); }, &failure);
      if (outcome == plat::net::ChangeOutcome::Unknown) {
        unconfirmed << vox + QStringLiteral(": ") + failure.description();
        continue;
      }
      if (outcome != plat::net::ChangeOutcome::Done)
        throw failure;
      clsFTP::RemoveLocalPrompt(vox);
      deleted << vox;
      log(QStringLiteral("Prompt Deleted,Prompt Name: ") + vox, procedure);
    } catch (const plat::Error &e) {
      kept << vox + QStringLiteral(": ") + e.description();
    }
  }
  ftp.Logoff();
  RefreshPromptList();
  QString report;
  if (!deleted.isEmpty())
    report += QStringLiteral("Deleted from the DataServer and here:\r\n") +
              MessageList(deleted, QStringLiteral("Prompts Deleted"));
  if (!unconfirmed.isEmpty())
    report += (report.isEmpty() ? QString() : QStringLiteral("\r\n")) +
              QStringLiteral("May have been deleted from the DataServer (it did not answer and "
                             "could not be read back):\r\n") +
              MessageList(unconfirmed, QStringLiteral("Prompts Maybe Deleted"));
  if (!kept.isEmpty())
    report += (report.isEmpty() ? QString() : QStringLiteral("\r\n")) +
              QStringLiteral("Not deleted:\r\n") +
              MessageList(kept, QStringLiteral("Prompts Not Deleted"));
  plat::ui::msgBox(this, report,
                   kept.isEmpty() && unconfirmed.isEmpty() ? plat::ui::Information
                                                           : plat::ui::Exclamation,
                   QStringLiteral("Prompts Not Loaded"));
}

void frmConfig::cmdDeletePrompt_Click() {
  const QString procedure = QStringLiteral("cmdDeletePrompt_Click");
  const QString name = txtPromptName->text();
  QString unknown; // why the outcome is not known, when it is not
  bool hourglass = false;
  const auto normalPointer = [&hourglass] {
    if (hourglass)
      QApplication::restoreOverrideCursor();
    hourglass = false;
  };
  try {
    log(QStringLiteral("Deleting Prompt."), procedure);
    cmdDeletePrompt->setEnabled(false);
    cmdChangePrompt->setEnabled(false);
    QApplication::setOverrideCursor(Qt::WaitCursor);
    hourglass = true;
    const int answer =
        plat::ui::msgBox(this,
                         QStringLiteral("Prompt ") + name +
                             QStringLiteral(" will be permanently deleted.\r\nAre "
                                            "you sure?"),
                         plat::ui::YesNo | plat::ui::DefaultButton2 | plat::ui::Information,
                         QStringLiteral("Confirm Deletion"));
    if (answer != plat::ui::Yes || plat::ui::ProgramEnd::pending()) {
      normalPointer();
      cmdDeletePrompt->setEnabled(true);
      cmdChangePrompt->setEnabled(g_bSoundDevice);
      return;
    }

    if (const QString refusal = PromptUser(name); !refusal.isEmpty()) {
      plat::ui::msgBox(this, refusal, plat::ui::OKOnly | plat::ui::Question,
                       QStringLiteral("Error Updating Configuration"));
      flstPrompts_Click();
      normalPointer();
      return;
    }

    if (m_objMMControl)
      m_objMMControl->CloseWaveFile();
    {
      // Until the DELE leaves (the log-on, the folder) a close of the window cuts the wait short
      // and nothing is sent; from then on it is held until the outcome is known (the answer, or
      // the time-out and the read-back) and shown. The prompt commands and the configuration's
      // OK, Apply and Cancel wait too.
      plat::ui::WaitGuard wait(this);
      wait.disable({flstPrompts, cmdNewPrompt, cmdChangePrompt, cmdDeletePrompt, cmdOk, cmdApply,
                    cmdCancel});
      if (!m_objFTP)
        m_objFTP = std::make_unique<clsFTP>();
      m_objFTP->setWindow(this);
      const QString vox = name.left(name.size() - 3) + QStringLiteral("vox");
      plat::Error failure(0, QString());
      plat::net::ChangeOutcome outcome = plat::net::ChangeOutcome::Refused;
      try {
        m_objFTP->Logon();
        outcome = RunServerChange(
            this, ServerChange::PromptDelete, vox, {},
            [this, &vox] { m_objFTP->DeleteOnServer(vox); }, &failure);
        m_objFTP->Logoff();
      } catch (const plat::Error &) {
        m_objFTP->Logoff();
        throw;
      }
      if (outcome == plat::net::ChangeOutcome::Refused)
        throw failure;
      unknown = outcome == plat::net::ChangeOutcome::Unknown ? failure.description() : QString();
      // Read back without the prompt: it goes here too.
      if (unknown.isEmpty()) {
        try {
          clsFTP::RemoveLocalPrompt(vox);
        } catch (const plat::Error &e) {
          // Done on the server: told as done, never as "not done".
          log(QStringLiteral("Prompt Deleted on the DataServer, Its Copy Here Not Removed: ") +
                  name + QStringLiteral(", ") + e.description(),
              procedure);
          plat::ui::msgBox(this,
                           QStringLiteral("Prompt ") + name +
                               QStringLiteral(" was deleted on the DataServer, but its copy here "
                                              "could not be removed: ") +
                               e.description(),
                           plat::ui::Exclamation, QStringLiteral("Delete Prompt"));
        }
      }
    }
    if (!unknown.isEmpty()) {
      // Neither done nor not done: the session's record keeps it, the lists show the prompt as
      // unconfirmed, and the server is read before it is deleted again or stored in a row.
      normalPointer();
      log(QStringLiteral("Prompt Deletion Not Confirmed, Prompt Name: ") + name +
              QStringLiteral(", ") + unknown,
          procedure);
      plat::ui::msgBox(
          this,
          QStringLiteral("The DataServer did not answer and could not be read back: prompt ") +
              name +
              QStringLiteral(" may have been deleted there. It stays listed, marked as not "
                             "confirmed, until the DataServer is read: Delete Prompt checks it "
                             "first, and so do Done and Apply when a button or contact names "
                             "it.\r\nSee Log File for Details."),
          plat::ui::Exclamation, QStringLiteral("Prompt Deletion Not Confirmed"));
      RefreshPromptList();
      cmdDeletePrompt->setEnabled(true);
      cmdChangePrompt->setEnabled(g_bSoundDevice);
      return;
    }

    RefreshPromptList();
    if (flstPrompts->count() == 0) {
      txtPromptName->clear();
      txtPromptDate->clear();
    } else {
      SelectFirstPrompt(*this);
    }
    log(QStringLiteral("Prompt Deleted,Prompt Name: ") + name, procedure);
    normalPointer();
  } catch (const plat::Error &e) {
    normalPointer();
    ReportError(procedure, QStringLiteral("Error Deleting Prompt, Prompt Name: ") + name,
                e.number(), e.description());
    // The prompt stays listed and selected, ready for another try.
    RefreshPromptList();
    const auto kept = flstPrompts->findItems(name, Qt::MatchExactly);
    if (!kept.isEmpty()) {
      const QSignalBlocker block(flstPrompts);
      flstPrompts->setCurrentItem(kept.first());
    }
    cmdDeletePrompt->setEnabled(!kept.isEmpty());
    cmdChangePrompt->setEnabled(!kept.isEmpty() && g_bSoundDevice);
  }
}

} // namespace hoxcfg

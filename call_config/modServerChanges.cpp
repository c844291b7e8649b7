#include "call_config/modServerChanges.h"

#include "call_client/link/modMain.h"
#include "call_config/clsFTP.h"
#include "call_config/modMain.h"
#include "platform/net/NetErrors.h"
#include "platform/ui/ProgramEnd.h"
#include "platform/ui/WaitGuard.h"

#include <QFile>
#include <QScopeGuard>
#include <QVariant>
#include <QWidget>

#include <optional>

namespace hoxcfg {

using plat::net::ChangeOutcome;

const std::vector<ServerChangeEntry> &ServerChanges() {
  static const std::vector<ServerChangeEntry> entries{
      {ServerChange::PromptUpload, "prompt upload", "frmRecord", "STOR", true},
      {ServerChange::PromptRestore, "original prompt restore", "frmRecord", "STOR", true},
      {ServerChange::PromptDelete, "prompt delete", "frmConfig", "DELE", false},
      {ServerChange::MissingPromptDelete, "missing prompt delete", "frmConfig", "DELE", false},
  };
  return entries;
}

const ServerChangeEntry &ServerChangeOf(ServerChange change) {
  for (const ServerChangeEntry &entry : ServerChanges())
    if (entry.change == change)
      return entry;
  return ServerChanges().front();
}

namespace {

const char *const kReadDuringClose = "hoxcfgServerReadDuringClose";

// A read of the server on a data-service connection of its own. A close of the window held
// meanwhile has waited for it (the read-back of a change under way, or a read the close cut
// short): the window notes it, so that its unload does not wait for another.
void readServer(QWidget *window, const std::function<void(clsFTP &)> &read) {
  // Once the end is asked nothing new is asked of the server: what is unsettled stays so.
  if (plat::ui::ProgramEnd::pending())
    throw plat::Error(plat::net::ErrNotConnected,
                      QStringLiteral("Not read: the program is ending."));
  const auto noteClose = qScopeGuard([window] {
    if (window != nullptr && plat::ui::WaitGuard::closePending(window->window()))
      window->window()->setProperty(kReadDuringClose, true);
  });
  clsFTP ftp;
  ftp.setWindow(window);
  ftp.Logon();
  try {
    read(ftp);
    ftp.Logoff();
  } catch (...) {
    ftp.Logoff();
    throw;
  }
}

} // namespace

PromptHeld ReadBackPrompt(QWidget *window, const QString &serverName, const QString &sentFile) {
  PromptHeld held = PromptHeld::Absent;
  readServer(window, [&](clsFTP &ftp) { held = ftp.HeldOnServer(serverName, sentFile); });
  return held;
}

bool ServerReadDuringClose(const QWidget *window) {
  return window != nullptr && window->window()->property(kReadDuringClose).toBool();
}

namespace {

std::vector<UnknownChange> &record() {
  static std::vector<UnknownChange> entries;
  return entries;
}

bool sameFile(const QString &a, const QString &b) {
  return a.trimmed().compare(b.trimmed(), Qt::CaseInsensitive) == 0;
}

void forget(const QString &serverName) {
  std::erase_if(record(),
                [&](const UnknownChange &entry) { return sameFile(entry.serverName, serverName); });
}

void keep(ServerChange change, const QString &serverName, const QString &sentFile) {
  forget(serverName);
  QByteArray sent;
  if (ServerChangeOf(change).leavesFile) {
    QFile file(sentFile);
    if (file.open(QIODevice::ReadOnly))
      sent = file.readAll();
  }
  record().push_back({change, serverName, sent});
}

QString localWave(const QString &serverName) {
  return hox::g_strPromptPath + QLatin1Char('/') + serverName.left(serverName.size() - 3) +
         QStringLiteral("wav");
}

} // namespace

const std::vector<UnknownChange> &UnknownChanges() {
  return record();
}

const UnknownChange *UnknownChangeOf(const QString &serverName) {
  for (const UnknownChange &entry : record())
    if (sameFile(entry.serverName, serverName))
      return &entry;
  return nullptr;
}

const UnknownChange *UnknownChangeOfWave(const QString &wave) {
  if (!wave.endsWith(QLatin1String(".wav"), Qt::CaseInsensitive))
    return nullptr;
  return UnknownChangeOf(wave.left(wave.size() - 3) + QStringLiteral("vox"));
}

void ForgetUnknownChanges() {
  record().clear();
}

std::map<QString, Settled> SettlePrompts(QWidget *window, const QStringList &serverNames,
                                         bool readAll) {
  const QString procedure = QStringLiteral("SettlePrompts");
  std::map<QString, Settled> settled;
  QStringList unsettled;
  QStringList toRead;
  for (const QString &serverName : serverNames) {
    const bool entry = UnknownChangeOf(serverName) != nullptr;
    if (entry)
      unsettled << serverName;
    if (entry || readAll)
      toRead << serverName;
    if (!entry)
      settled[serverName] = QFile::exists(localWave(serverName)) ? Settled::Held : Settled::Absent;
  }
  if (toRead.isEmpty())
    return settled;
  QStringList held;
  try {
    readServer(window, [&](clsFTP &ftp) { held = ftp.HeldOnServer(toRead); });
  } catch (const plat::Error &e) {
    LogEvent(hox::SrcDataService, hox::CatErro,
             QStringLiteral("Prompts Not Checked, the DataServer Could Not Be Read: ") +
                 toRead.join(QStringLiteral(", ")) + QStringLiteral(", ") + e.description(),
             procedure);
    for (const QString &serverName : unsettled)
      settled[serverName] = Settled::Unread;
    return settled;
  }
  const auto removeHere = [&procedure](const QString &serverName) {
    try {
      clsFTP::RemoveLocalPrompt(serverName);
    } catch (const plat::Error &e) {
      LogEvent(hox::SrcDataService, hox::CatErro,
               QStringLiteral("Unable to Remove the Local Copy of a Prompt: ") + serverName +
                   QStringLiteral(", ") + e.description(),
               procedure);
    }
  };
  for (const QString &serverName : toRead) {
    if (!unsettled.contains(serverName)) {
      // Read for a reference only: one gone from the server was deleted there by another
      // program (another desk of the extension) while this one ran.
      if (held.contains(serverName) || settled[serverName] == Settled::Absent)
        continue;
      LogEvent(hox::SrcDataService, hox::CatSyst,
               QStringLiteral("Prompt No Longer on the DataServer, Deleted There Meanwhile: ") +
                   serverName + QStringLiteral("; its copy here goes too"),
               procedure);
      removeHere(serverName);
      settled[serverName] = Settled::Absent;
      continue;
    }
    const QString change = QLatin1String(ServerChangeOf(UnknownChangeOf(serverName)->change).name);
    forget(serverName);
    if (held.contains(serverName)) {
      LogEvent(hox::SrcDataService, hox::CatSyst,
               QStringLiteral("Prompt Read Back on the DataServer, Settled: ") + serverName +
                   QStringLiteral(" (after an unknown ") + change + QLatin1Char(')'),
               procedure);
      settled[serverName] = Settled::Held;
      continue;
    }
    LogEvent(hox::SrcDataService, hox::CatSyst,
             QStringLiteral("Prompt Read Back Absent from the DataServer, Settled: ") + serverName +
                 QStringLiteral(" (after an unknown ") + change +
                 QStringLiteral("); its copy here goes too"),
             procedure);
    removeHere(serverName);
    settled[serverName] = Settled::Absent;
  }
  return settled;
}

namespace {

// Failures raised before the command could leave: the server was not touched.
bool beforeSending(const plat::Error &failure) {
  if (failure.number() == plat::net::ErrServerReply)
    return false;
  if (plat::net::changeOutcome(failure) == ChangeOutcome::Refused)
    return true;
  // The program's own file and name checks (a bad name, a conversion that made no file).
  return failure.number() == 52 || failure.number() == 53 || failure.number() == 75;
}

} // namespace

ChangeOutcome RunServerChange(QWidget *window, ServerChange change, const QString &serverName,
                              const QString &sentFile, const std::function<void()> &send,
                              plat::Error *failure) {
  const ServerChangeEntry &entry = ServerChangeOf(change);
  const QString procedure = QStringLiteral("RunServerChange");
  auto holdsChange = [&entry](PromptHeld held) {
    return entry.leavesFile ? held == PromptHeld::AsSent : held == PromptHeld::Absent;
  };
  // After an unknown outcome of this file the server is read first: what it already holds is
  // not sent again (the same bytes, or the file gone), whichever window sent it before. A
  // restore is only ever needed where the server lost the original: it reads first too.
  if (UnknownChangeOf(serverName) != nullptr || change == ServerChange::PromptRestore) {
    try {
      if (QFile::exists(sentFile) || !entry.leavesFile)
        if (holdsChange(ReadBackPrompt(window, serverName, sentFile))) {
          LogEvent(hox::SrcDataService, hox::CatSyst,
                   QStringLiteral("Server Already Holds the Change, Nothing Sent: ") +
                       QLatin1String(entry.name) + QStringLiteral(", ") + serverName,
                   procedure);
          forget(serverName);
          return ChangeOutcome::Done;
        }
    } catch (const plat::Error &) {
      // Not readable now: the change is sent; its own read-back judges it.
    }
  }
  ChangeOutcome wire = ChangeOutcome::Done;
  plat::Error error(0, QString());
  // The control marks the change as it leaves (the guards of its window then hold for it): a
  // wait cut short before that, by a close, sent nothing.
  std::optional<plat::ui::WaitGuard> sending;
  if (window != nullptr)
    sending.emplace(window);
  try {
    send();
  } catch (const plat::Error &e) {
    error = e;
    wire = plat::net::changeOutcome(e);
    const bool cutBeforeLeaving =
        e.number() == plat::net::ErrInterrupted && sending.has_value() && !sending->holdsChange();
    if (beforeSending(e) || cutBeforeLeaving) {
      if (e.number() == plat::net::ErrNotSent || cutBeforeLeaving)
        LogEvent(hox::SrcDataService, hox::CatErro,
                 QLatin1String(entry.name) + QStringLiteral(" ") + serverName +
                     QStringLiteral(": not sent, its window closed first"),
                 procedure);
      if (failure != nullptr)
        *failure = e;
      return ChangeOutcome::Refused;
    }
  }
  // Whatever the answer said (a stale line, a goodbye read as it, none at all), the server is
  // asked what it holds.
  ChangeOutcome outcome = wire;
  try {
    const PromptHeld held = ReadBackPrompt(window, serverName, sentFile);
    // An upload given up after its whole file left may still be stored after this read: only
    // holding it settles it, and until then nothing is put back over it.
    const bool settles = holdsChange(held) || !plat::net::mayCompleteLater(error.number());
    if (settles) {
      outcome = holdsChange(held) ? ChangeOutcome::Done : ChangeOutcome::Refused;
      forget(serverName);
    }
    if (outcome == ChangeOutcome::Refused && wire == ChangeOutcome::Done)
      error = plat::Error(plat::net::ErrOutOfStep,
                          QStringLiteral("The server answered, but does not hold the change."));
  } catch (const plat::Error &e) {
    // Unread: an answer of its own stands; none is unknown.
    if (wire == ChangeOutcome::Unknown && error.number() == 0)
      error = e;
  }
  if (outcome != ChangeOutcome::Done && error.number() == 0)
    error = plat::Error(plat::net::ErrOutOfStep,
                        QStringLiteral("The server does not hold the change."));
  if (outcome == ChangeOutcome::Unknown)
    keep(change, serverName, sentFile);
  LogEvent(hox::SrcDataService, outcome == ChangeOutcome::Done ? hox::CatSyst : hox::CatErro,
           QLatin1String(entry.name) + QStringLiteral(" ") + serverName + QStringLiteral(": ") +
               plat::net::changeOutcomeName(outcome) + QStringLiteral(" (its answer: ") +
               plat::net::changeOutcomeName(wire) + QStringLiteral(")"),
           procedure);
  if (failure != nullptr && outcome != ChangeOutcome::Done)
    *failure = error;
  return outcome;
}

} // namespace hoxcfg

#include "mailbox_editor/core/modStoreRun.h"

#include "mailbox_editor/core/clsDataServer.h"
#include "mailbox_editor/core/modLogging.h"
#include "mailbox_editor/core/modReadBack.h"
#include "mailbox_editor/core/modServerNow.h"
#include "mailbox_editor/core/modTLXGlobals.h"
#include "platform/net/ChangeOutcome.h"
#include "platform/net/NetErrors.h"
#include "platform/ui/MsgBox.h"
#include "platform/ui/WaitGuard.h"

#include <QDialog>
#include <QPointer>

#include <algorithm>
#include <memory>

namespace tlx {

namespace {

// The items of one line of an outcome message, bounded; "nothing" for none.
QString listed(const QStringList &items, const char *heading) {
  return items.isEmpty() ? QStringLiteral("nothing")
                         : MessageList(items, QStringLiteral(", "), QLatin1String(heading));
}

} // namespace

StoreRun::StoreRun(clsDataServer &ds) : m_ds(ds) {
  m_ds.SetQuietWhenLost(true);
}

StoreRun::~StoreRun() {
  m_ds.SetQuietWhenLost(false);
  if (!m_closedBefore.isEmpty())
    TellClosed(plat::ui::WaitGuard::windowOf(&m_ds), m_stored, m_closedBefore);
}

bool StoreRun::Closing() {
  // A close of the Done's window waits only for the change under way: once it is held, no item
  // that has not begun is sent.
  if (!m_bClosing)
    m_bClosing = plat::ui::WaitGuard::closePending(plat::ui::WaitGuard::windowOf(&m_ds));
  return m_bClosing;
}

bool StoreRun::Lost() const {
  return m_ds.ConnectionLost();
}

bool StoreRun::Item(const QString &strWhat, const std::function<bool()> &send) {
  m_partsTaken.clear();
  m_partsMissed.clear();
  m_intStatements = 0;
  m_unanswered = {};
  m_bNotRead = false;
  m_strItem = strWhat;
  m_lastOutcome = plat::net::ChangeOutcome::Refused;
  // The item a carrying-on run finishes is the change under way, which a held close waits for.
  const bool bClosedBefore = !Lost() && !m_bCarryingOn && Closing();
  const bool bTaken = !Lost() && !bClosedBefore && send();
  if (bClosedBefore)
    m_closedBefore.append(strWhat);
  const auto parts = [&strWhat](const QStringList &list) {
    return list.isEmpty() ? strWhat
                          : strWhat + QStringLiteral(" (") + list.join(QStringLiteral(", ")) +
                                QLatin1Char(')');
  };
  if (bTaken) {
    m_stored.append(strWhat);
  } else if (!m_partsTaken.isEmpty()) {
    m_stored.append(parts(m_partsTaken));
    m_notStored.append(parts(m_partsMissed));
  } else {
    m_notStored.append(strWhat);
  }
  if (!bTaken && m_bNotRead)
    m_notRead.append(m_notStored.last());
  if (!bTaken && !m_unanswered.IsNone()) {
    if (m_intStatements == 1 && m_partsTaken.isEmpty())
      m_unknownOne.append({m_notStored.last(), m_unanswered});
    else
      m_unknownMany.append(m_notStored.last());
  }
  m_partsTaken.clear();
  m_partsMissed.clear();
  m_strItem.clear();
  return bTaken;
}

void StoreRun::OnUnsettled(std::function<void()> undo) {
  m_undo.push_back({m_strItem, std::move(undo)});
}

void StoreRun::RunUndo(const QString &strItem) {
  for (Undo &undo : m_undo) {
    if (undo.Item == strItem && undo.Run) {
      undo.Run();
      undo.Run = {};
    }
  }
}

void StoreRun::Part(const QString &strPart, bool bTaken) {
  (bTaken ? m_partsTaken : m_partsMissed).append(strPart);
}

bool StoreRun::Execute(const char *entry, const RowChange &change) {
  // Counted sent or not: an item with a statement left unsent is not read back as one.
  ++m_intStatements;
  m_lastOutcome = plat::net::ChangeOutcome::Refused;
  if (Lost())
    return false;
  const QString strMark = change.Mark();
  if (!strMark.isEmpty()) {
    // Not read while the connection stands: an UPDATE or a DELETE sets what it sets whether or
    // not an earlier one did, so its own answer settles it. What the server was read to hold
    // settles only the entries whose values it covers.
    const auto settled = ReadFirst(
        strMark, [&] { return ServerHolds(m_ds, change); },
        [&change](bool bHeld) { UnknownChanges().ReadBack(change, bHeld); });
    if (settled) {
      if (!*settled)
        m_unanswered = change;
      return *settled;
    }
  }
  return Send(entry, change);
}

std::optional<bool> StoreRun::ReadFirst(const QString &strMark,
                                        const std::function<std::optional<bool>()> &held,
                                        const std::function<void(bool)> &settle) {
  if (!UnknownChanges().contains(strMark))
    return std::nullopt;
  // An earlier change ended unknown: the server is read before anything goes.
  const std::optional<bool> found = held();
  if ((m_bCarryingOn && !found.value_or(false)) || (!found && Lost())) {
    m_lastOutcome = plat::net::ChangeOutcome::Unknown;
    return false;
  }
  if (found)
    settle(*found);
  if (!found.value_or(false))
    return std::nullopt;
  m_lastOutcome = plat::net::ChangeOutcome::Done;
  return true;
}

bool StoreRun::ExecuteRow(const char *insertEntry, const char *updateEntry, const RowStore &row,
                          bool bInDatabase) {
  const RowChange update = UpdateRow(row.Form, row.Wanted);
  const RowChange &insert = row.Insert;
  const QString strMark = row.Mark();
  if (!UnknownChanges().contains(strMark) || Lost())
    return Execute(bInDatabase ? updateEntry : insertEntry, bInDatabase ? update : insert);
  ++m_intStatements;
  // An earlier change of the row ended unknown: what the server holds decides what goes.
  const std::optional<RowChange> send = ChangeToSend(m_ds, row);
  if (!send) {
    // Not read: an UPDATE sets the row's values again harmlessly; an INSERT could make it twice
    // or be refused for ever, so it waits for a Done that can read the server.
    if (!Lost() && bInDatabase) {
      --m_intStatements;
      return Send(updateEntry, update);
    }
    if (Lost())
      m_unanswered = bInDatabase ? update : insert;
    else
      m_bNotRead = true;
    m_lastOutcome = Lost() ? plat::net::ChangeOutcome::Unknown : plat::net::ChangeOutcome::Refused;
    return false;
  }
  // What the server was read to hold of the row is the user's: the entries of the row keep only
  // what it lacks, and what is sent settles the rest as it is taken.
  UnknownChanges().Written(UpdateRow(row.Form, TermsHeld(row.Wanted, *send)));
  if (send->IsNone()) {
    m_lastOutcome = plat::net::ChangeOutcome::Done;
    return true;
  }
  --m_intStatements;
  const bool bInsert = send->Op == RowChange::Kind::Insert;
  return Execute(bInsert ? insertEntry : updateEntry, *send);
}

bool StoreRun::DeleteFile(const char *entry, const QString &strPath) {
  return FileCommand(entry, strPath, {});
}

bool StoreRun::RenameFile(const char *entry, const QString &strPath, const QString &strTo) {
  return FileCommand(entry, strPath, strTo);
}

bool StoreRun::FileCommand(const char *entry, const QString &strPath, const QString &strTo) {
  ++m_intStatements;
  m_lastOutcome = plat::net::ChangeOutcome::Refused;
  if (Lost())
    return false;
  UnknownChange file;
  file.Entry = QLatin1String(entry);
  file.What = m_strItem;
  file.File = strPath;
  file.RenameTo = strTo;
  if (const auto settled = ReadFirst(
          file.Mark(), [&] { return FileChangeHeld(m_ds, file); },
          [&file](bool) { UnknownChanges().Settle(file.Mark()); }))
    return *settled;
  m_ds.NameChange(QLatin1String(entry));
  if (strTo.isEmpty() ? m_ds.DeleteFile(strPath) : m_ds.RenameFile(strPath, strTo)) {
    m_lastOutcome = plat::net::ChangeOutcome::Done;
    return true;
  }
  m_lastOutcome = Lost() ? plat::net::ChangeOutcome::Unknown : m_ds.LastOutcome();
  if (m_lastOutcome == plat::net::ChangeOutcome::Unknown)
    UnknownChanges().Note(file);
  return false;
}

bool StoreRun::Send(const char *entry, const RowChange &change) {
  m_ds.NameChange(QLatin1String(entry));
  QString strResponse;
  if (m_ds.ExecuteChange(change, strResponse)) {
    m_lastOutcome = plat::net::ChangeOutcome::Done;
    UnknownChanges().Written(change);
    m_done.push_back({m_strItem, QLatin1String(entry), change});
    // The session's own password, counted changed on an answer the log-off has yet to find in
    // step: until then the session's log-on tries both (clsDataServer::Logon).
    if (SetsSessionPassword(change))
      UnknownChanges().Note(UnknownOfRows(QLatin1String(entry), m_strItem, change));
    return true;
  }
  // A line out of step in the place of this answer: an earlier change's late answer, so what
  // was counted done is read back at the end.
  if (m_ds.LastErrorNumber() == plat::net::ErrOutOfStep)
    m_bOutOfStep = true;
  m_lastOutcome = Lost() ? plat::net::ChangeOutcome::Unknown : m_ds.LastOutcome();
  // A new row the server numbers has no key to be read by: its window finds it by the values it
  // sent, and learns its number.
  if (m_lastOutcome == plat::net::ChangeOutcome::Unknown && !change.Mark().isEmpty()) {
    m_unanswered = change;
    UnknownChanges().Note(UnknownOfRows(QLatin1String(entry), m_strItem, change));
  }
  return false;
}

void StoreRun::Recheck(clsDataServer &ds) {
  const std::vector<Done> done = std::exchange(m_done, {});
  ServerNow now;
  for (const Done &d : done) {
    const std::optional<bool> held = now.HeldReading(ds, d.Change);
    if (held.value_or(false))
      continue;
    if (!held.has_value())
      UnknownChanges().Note(UnknownOfRows(d.Entry, d.Item, d.Change));
    else
      UnknownChanges().ReadBack(d.Change, false);
    if (d.Item.isEmpty() || m_unsure.contains(d.Item))
      continue;
    // The item was counted stored on an answer that was not its own.
    m_stored.removeAll(d.Item);
    RunUndo(d.Item);
    if (held.has_value()) {
      if (!m_notStored.contains(d.Item))
        m_notStored.append(d.Item);
    } else {
      m_unsure.append(d.Item);
    }
  }
}

void StoreRun::SettleDoneAsUnsure() {
  for (const Done &d : m_done) {
    UnknownChanges().Note(UnknownOfRows(d.Entry, d.Item, d.Change));
    if (!d.Item.isEmpty() && !m_unsure.contains(d.Item)) {
      m_stored.removeAll(d.Item);
      m_unsure.append(d.Item);
      RunUndo(d.Item);
    }
  }
}

bool StoreRun::Finish() {
  if (!m_ds.LoggedOn())
    return false;
  m_ds.Logoff();
  const bool bOutOfStep = m_bOutOfStep || m_ds.LogoffOutOfStep();
  m_bOutOfStep = bOutOfStep;
  if (!bOutOfStep) {
    // Every answer came in step: a password change counted done is the server's.
    for (const Done &d : m_done)
      if (SetsSessionPassword(d.Change))
        UnknownChanges().Settle(d.Change.Mark(), d.Entry.section(QLatin1Char('.'), 0, 0));
  }
  if (bOutOfStep && !m_done.empty()) {
    // The answers came out of step: read back on a connection of its own.
    const std::unique_ptr<clsDataServer> again = m_ds.Another();
    again->SetQuietErrors(true);
    if (again->Logon(gstrServerIPAddress, gstrMailbox, gstrPassword)) {
      Recheck(*again);
      again->Logoff();
    } else {
      SettleDoneAsUnsure();
    }
  }
  m_done.clear();
  return bOutOfStep;
}

bool StoreRun::HasUnknown() const {
  return !m_unknownOne.isEmpty() || DoneToRecheck();
}

bool StoreRun::DoneToRecheck() const {
  // A lost connection may have taken the answer of one change for another's (a stale answer
  // ahead of a refusal, which then met the next command): what was counted done is read back too.
  return !m_done.empty() && (m_bOutOfStep || Lost());
}

void StoreRun::ReadBackUnknown(clsDataServer *again, QStringList &confirmed, QStringList &unsure) {
  // The caller's connection may have carried other work since and been logged off.
  if (again != nullptr && !again->LoggedOn() && HasUnknown() &&
      !again->Logon(gstrServerIPAddress, gstrMailbox, gstrPassword))
    again = nullptr;
  if (DoneToRecheck()) {
    if (again != nullptr)
      Recheck(*again);
    else
      SettleDoneAsUnsure();
    m_done.clear();
  }
  const auto known = [&confirmed](const QString &item) {
    return std::any_of(confirmed.begin(), confirmed.end(), [&item](const QString &c) {
      return item == c || item.startsWith(c + QStringLiteral(" ("));
    });
  };
  ServerNow now;
  for (const auto &[item, change] : m_unknownOne) {
    if (known(item))
      continue;
    const std::optional<bool> held =
        again != nullptr ? now.HeldReading(*again, change) : std::nullopt;
    if (!held.has_value())
      unsure << item;
    else if (*held)
      // The entry stays: the next Done reads it again and sends nothing.
      confirmed << item;
    else
      UnknownChanges().ReadBack(change, false);
  }
  for (const QString &item : m_unknownMany) {
    if (!known(item))
      unsure << item;
  }
}

void StoreRun::Warn(const QString &strText) const {
  // A change whose outcome is unknown is no refusal: the one message names it.
  if (!Lost() && m_lastOutcome != plat::net::ChangeOutcome::Unknown && !m_bNotRead)
    plat::ui::msgBox(&m_ds, strText, plat::ui::Exclamation | plat::ui::OKOnly);
}

QString StoreRun::LossLine() {
  return QStringLiteral("The connection to the server was lost while the changes were stored.");
}

QString StoreRun::OutOfStepLine() {
  return QStringLiteral("The server's answers came out of step while the changes were stored; "
                        "they were read back.");
}

QString StoreRun::NotReadLine() {
  return QStringLiteral("The server could not be read back for changes whose outcome was not "
                        "known; they were not sent again.");
}

QString StoreRun::LossMessage(const QStringList &stored, const QStringList &notStored,
                              Account account, bool bClosed) {
  const QString line = account == Account::OutOfStep ? OutOfStepLine()
                       : account == Account::NotRead ? NotReadLine()
                                                     : LossLine();
  return line + QStringLiteral("\nStored: ") + listed(stored, "Stored") +
         QStringLiteral(".\nNot stored: ") + listed(notStored, "Not stored") +
         (bClosed ? QStringLiteral(".\nThe window was closed meanwhile: what was not stored is not "
                                   "kept (the window opened again shows what the server holds).")
                  : QStringLiteral(".\nWhat was not stored is kept; press Done to send it."));
}

QString StoreRun::ClosedMessage(const QStringList &stored, const QStringList &notSent) {
  return QStringLiteral("The window was closed while its changes were stored; what had not left "
                        "was not sent.\nStored: ") +
         listed(stored, "Stored") + QStringLiteral(".\nNot sent: ") + listed(notSent, "Not sent") +
         QLatin1Char('.');
}

void StoreRun::TellClosed(QWidget *window, const QStringList &stored, const QStringList &notSent) {
  const QString text = ClosedMessage(stored, notSent);
  LogError(text);
  TellAsItCloses(window, text);
}

QString StoreRun::NotSentLine() {
  return QStringLiteral("The window was closed before its changes left: they were not sent.");
}

std::unique_ptr<clsDataServer> StoreRun::LogOn(QWidget *window) {
  // A step of the Done's wait: a close of the window during the connect or the log-on cuts it
  // short, and is carried out once this guard has ended.
  plat::ui::WaitGuard wait(window);
  auto ds = std::make_unique<clsDataServer>(window);
  if (ds->Logon(gstrServerIPAddress, gstrMailbox, gstrPassword))
    return ds;
  if (wait.closeHeld())
    TellNotSent(window);
  return nullptr;
}

void StoreRun::TellNotSent(QWidget *window) {
  LogError(NotSentLine());
  TellAsItCloses(window, NotSentLine());
}

void StoreRun::TellAsItCloses(QWidget *window, const QString &strText) {
  QPointer<QWidget> owner(window != nullptr ? window->parentWidget() : nullptr);
  const auto tell = [owner, window = QPointer<QWidget>(window), strText] {
    plat::ui::msgBox(owner != nullptr ? owner.data() : window.data(), strText,
                     plat::ui::Exclamation | plat::ui::OKOnly);
  };
  // Told once the close is carried out: until then the closing window's boxes are not shown.
  auto *dialog = qobject_cast<QDialog *>(window);
  if (dialog != nullptr && dialog->isVisible())
    QObject::connect(dialog, &QDialog::finished, dialog, tell, Qt::SingleShotConnection);
  else
    tell();
}

} // namespace tlx

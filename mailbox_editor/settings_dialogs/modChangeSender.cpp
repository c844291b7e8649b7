#include "mailbox_editor/settings_dialogs/modChangeSender.h"

#include "mailbox_editor/core/clsDataServer.h"
#include "mailbox_editor/core/modReadBack.h"
#include "mailbox_editor/core/modServerNow.h"
#include "mailbox_editor/core/modTLXGlobals.h"
#include "mailbox_editor/settings_dialogs/modStoreFailures.h"
#include "platform/net/NetErrors.h"

#include <algorithm>
#include <utility>

namespace tlx {

SqlTerms OwnTerms(const SqlTerms &wanted, const SqlTerms &loaded, const QString &strMark,
                  const QString &strWindow) {
  const SqlTerms changed = ChangedTerms(wanted, loaded);
  const UnknownChange *kept = UnknownChanges().Find(strMark, strWindow);
  SqlTerms own;
  for (const SqlTerm &term : wanted) {
    const QString column = BareColumn(term.Column);
    const auto named = [&column](const SqlTerm &t) {
      return BareColumn(t.Column).compare(column, Qt::CaseInsensitive) == 0;
    };
    if (std::any_of(changed.begin(), changed.end(), named) ||
        (kept != nullptr &&
         std::any_of(kept->Change.Values.begin(), kept->Change.Values.end(), named)))
      own.push_back(term);
  }
  return own;
}

ChangeSender::ChangeSender(QWidget *window, std::unique_ptr<clsDataServer> &ds,
                           StoreFailures &failures)
    : m_window(window), m_ds(ds), m_failures(failures), m_hold(window) {}

bool ChangeSender::Stopped() const {
  return m_bUnreachable || (m_hold.closeHeld() && (m_bReadBack || !m_hold.holdsChange()));
}

bool ChangeSender::Connected() {
  if (m_ds && m_ds->LoggedOn() && !m_ds->ConnectionLost())
    return true;
  // The connection an unanswered change took with it: a new one for what follows, twice at
  // most, so that a server that stays silent ends the Done within a few time-outs.
  if (m_intReconnects >= kMaxReconnects || Stopped())
    return false;
  ++m_intReconnects;
  if (m_ds)
    m_ds->Logoff();
  m_ds = std::make_unique<clsDataServer>(m_window);
  if (!m_ds->Logon(gstrServerIPAddress, gstrMailbox, gstrPassword)) {
    // A server that takes no log-on now is not asked again in this Done.
    m_bUnreachable = true;
    return false;
  }
  m_ds->SetQuietErrors(true);
  return true;
}

std::optional<bool> ChangeSender::HeldOnServer(const RowChange &change) {
  if (!Connected())
    return std::nullopt;
  return ServerHolds(*m_ds, change);
}

bool ChangeSender::Unsettled(const RowStore &row) {
  return UnknownChanges().contains(row.Mark());
}

namespace {

// The window an entry of the server changes belongs to ("dlgNotify.MailboxRow": "dlgNotify").
QString windowOf(const char *entry) {
  return entry != nullptr ? QString::fromLatin1(entry).section(QLatin1Char('.'), 0, 0) : QString();
}

} // namespace

ChangeSender::Result ChangeSender::Store(const char *insertEntry, const char *updateEntry,
                                         const RowStore &row, const SqlTerms &loaded,
                                         bool bInDatabase, const QString &strFailure,
                                         std::function<void()> undo) {
  // A held close waits only for the change under way (and its read-back): no other begins.
  if (Stopped() || m_hold.closeHeld()) {
    m_failures.Add(strFailure, QStringLiteral("not sent"));
    return Result::NotStored;
  }
  RowChange change =
      bInDatabase ? UpdateRow(row.Form, ChangedTerms(row.Wanted, loaded)) : row.Insert;
  // An earlier change of the row by this window whose answer never came: the server is read, and
  // what the user now wants is compared with what it holds, not with what the window loaded.
  // Another window's such change is that window's to settle: this one sends only what its user
  // changed, and reads first only a row it would insert (that change may have made it).
  const QString strWindow = windowOf(updateEntry != nullptr ? updateEntry : insertEntry);
  if (UnknownChanges().contains(row.Mark(), strWindow) || (!bInDatabase && Unsettled(row))) {
    if (!Connected()) {
      m_failures.AddUnknown(strFailure);
      return Result::Unknown;
    }
    // A row the window loaded is compared with the server in the window's own columns only: a
    // column its user left alone may hold another writer's value by now.
    RowStore own = row;
    if (bInDatabase)
      own.Wanted = OwnTerms(row.Wanted, loaded, row.Mark(), strWindow);
    const std::optional<RowChange> send = ChangeToSend(*m_ds, own);
    if (!send) {
      // Not read: an UPDATE of every value the user wants sets them again harmlessly; an INSERT
      // waits for a Done that can read the server.
      if (!bInDatabase || m_ds->ConnectionLost()) {
        m_failures.AddUnknown(strFailure);
        return Result::Unknown;
      }
      change = UpdateRow(row.Form, own.Wanted);
    } else {
      // What the server holds of the row is what the user wants: the entries keep only the rest.
      UnknownChanges().Written(UpdateRow(row.Form, TermsHeld(own.Wanted, *send)));
      change = *send;
    }
  }
  if (change.IsNone())
    return Result::Stored;
  const bool bInsert = change.Op == RowChange::Kind::Insert;
  return Send(bInsert ? insertEntry : updateEntry, row, change, strFailure, std::move(undo));
}

ChangeSender::Result ChangeSender::Send(const char *entry, const RowStore &row,
                                        const RowChange &change, const QString &strFailure,
                                        std::function<void()> undo) {
  if (!Connected()) {
    m_failures.Add(strFailure, *m_ds);
    return Result::NotStored;
  }
  m_hold.holdForChange();
  m_ds->NameChange(QLatin1String(entry));
  QString strReply;
  bool bSent = m_ds->ExecuteChange(change, strReply);
  // A connection found closed as the statement went out did not carry it out: once more on a
  // new connection.
  if (!bSent && m_ds->LastOutcome() == plat::net::ChangeOutcome::Refused &&
      m_ds->ConnectionLost() && Connected()) {
    m_ds->NameChange(QLatin1String(entry));
    bSent = m_ds->ExecuteChange(change, strReply);
  }
  if (bSent) {
    UnknownChanges().Written(change);
    m_stored.push_back({entry, change, strFailure, std::move(undo)});
    return Result::Stored;
  }
  if (m_ds->LastOutcome() == plat::net::ChangeOutcome::Refused) {
    // A new row the server refuses may be one it has already (an INSERT whose answer was lost
    // before this session knew to look): it is updated instead from now on.
    if (change.Op == RowChange::Kind::Insert && !m_ds->ConnectionLost() && Connected()) {
      const std::optional<RowChange> send = ChangeToSend(*m_ds, row);
      if (send && send->Op != RowChange::Kind::Insert) {
        m_failures.Add(strFailure, QStringLiteral("the server has this row already; press Done "
                                                  "to store it as changed"));
        return Result::RowExists;
      }
    }
    m_failures.Add(strFailure, *m_ds);
    return Result::NotStored;
  }
  // A line out of step in its place was an earlier change's late answer, and a lost connection
  // may have carried one taken for an earlier change's own: what was counted stored is read back.
  if (m_ds->ConnectionLost()) {
    m_failures.NoteLost();
    Recheck();
  } else if (m_ds->LastErrorNumber() == plat::net::ErrOutOfStep) {
    Recheck();
  }
  // No answer of its own: read back, by its key and the values it set; once (a closing window
  // waits for no more).
  const std::optional<bool> found = HeldOnServer(change);
  m_bReadBack = true;
  if (found.has_value()) {
    if (*found)
      return Result::Stored;
    m_failures.Add(strFailure, QStringLiteral("no answer; not on the server"));
    return Result::NotStored;
  }
  UnknownChanges().Note(UnknownOfRows(QLatin1String(entry), strFailure, change));
  m_failures.AddUnknown(strFailure);
  return Result::Unknown;
}

void ChangeSender::Recheck() {
  std::vector<Sent> stored = std::exchange(m_stored, {});
  // One read per table for all of them, not one per change.
  ServerNow now;
  for (Sent &sent : stored) {
    const std::optional<bool> found =
        Connected() ? now.HeldReading(*m_ds, sent.Change) : std::nullopt;
    if (found.value_or(false))
      continue;
    if (found.has_value()) {
      m_failures.Add(sent.Failure, QStringLiteral("the server's answer was out of step"));
    } else {
      UnknownChanges().Note(UnknownOfRows(QLatin1String(sent.Entry), sent.Failure, sent.Change));
      m_failures.AddUnknown(sent.Failure);
    }
    // Its row is stored again at the next Done, against what the server then holds.
    if (sent.Undo)
      sent.Undo();
  }
}

bool ChangeSender::Finish() {
  if (!m_ds)
    return false;
  m_ds->Logoff();
  const bool bOutOfStep = m_ds->LogoffOutOfStep();
  if (bOutOfStep)
    Recheck();
  m_stored.clear();
  m_ds->Logoff();
  return bOutOfStep;
}

} // namespace tlx

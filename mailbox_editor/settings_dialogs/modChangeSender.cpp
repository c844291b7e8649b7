#include "mailbox_editor/settings_dialogs/modChangeSender.h"

#include "mailbox_editor/core/clsDataServer.h"
#include "mailbox_editor/core/modReadBack.h"
#include "mailbox_editor/core/modTLXGlobals.h"
#include "mailbox_editor/settings_dialogs/modStoreFailures.h"
#include "platform/net/NetErrors.h"

#include <utility>

namespace tlx {

namespace {

bool isInsert(const QString &strStatement) {
  return strStatement.startsWith(QLatin1String("SQL INSERT"), Qt::CaseInsensitive);
}

} // namespace

ChangeSender::ChangeSender(QWidget *window, std::unique_ptr<clsDataServer> &ds,
                           StoreFailures &failures)
    : m_window(window), m_ds(ds), m_failures(failures), m_hold(window) {}

bool ChangeSender::Connected() {
  if (m_ds && m_ds->LoggedOn() && !m_ds->ConnectionLost())
    return true;
  // The connection an unanswered change took with it: a new one for what follows, twice at
  // most, so that a server that stays silent ends the Done within a few time-outs.
  if (m_intReconnects >= kMaxReconnects)
    return false;
  ++m_intReconnects;
  if (m_ds)
    m_ds->Logoff();
  m_ds = std::make_unique<clsDataServer>(m_window);
  if (!m_ds->Logon(gstrServerIPAddress, gstrMailbox, gstrPassword))
    return false;
  m_ds->SetQuietErrors(true);
  return true;
}

std::optional<bool> ChangeSender::RowOnServer(const QString &strKeySelect) {
  if (!Connected())
    return std::nullopt;
  const auto rows = ReadRowsBack(*m_ds, strKeySelect);
  if (!rows)
    return std::nullopt;
  return !rows->isEmpty();
}

std::optional<bool> ChangeSender::UpdateOnServer(const UpdateReadBack &update) {
  if (!Connected())
    return std::nullopt;
  const auto rows = ReadRowsBack(*m_ds, update.Select);
  if (!rows)
    return std::nullopt;
  return RowsHold(*rows, update);
}

std::optional<bool> ChangeSender::HeldOnServer(const Sent &sent) {
  if (!sent.KeySelect.isEmpty())
    return RowOnServer(sent.KeySelect);
  return UpdateOnServer(sent.Update);
}

ChangeSender::Result ChangeSender::Send(const char *entry, const QString &strStatement,
                                        const QString &strKeySelect, const QString &strFailure,
                                        std::function<void()> undo) {
  m_hold.holdForChange();
  const bool bInsert = isInsert(strStatement) && !strKeySelect.isEmpty();
  // An UPDATE is read back by its row's columns, compared one by one with what it sets.
  Sent sent{bInsert ? strKeySelect : QString(),
            bInsert ? UpdateReadBack{} : ReadBackOfUpdate(strStatement), strFailure,
            std::move(undo)};
  const bool bReadable = bInsert || !sent.Update.Select.isEmpty();
  const QString strMark =
      bInsert ? strKeySelect : (bReadable ? ChangeMark(strStatement) : strStatement);
  // An earlier answer that never came: the server is asked before anything is sent again, and
  // only what it lacks is sent.
  if (bReadable && UnknownChanges().contains(strMark)) {
    const std::optional<bool> found = HeldOnServer(sent);
    if (!found) {
      m_failures.AddUnknown(strFailure);
      return Result::Unknown;
    }
    UnknownChanges().remove(strMark);
    if (*found)
      return Result::Stored;
  }
  if (!Connected()) {
    m_failures.Add(strFailure, *m_ds);
    return Result::NotStored;
  }
  m_ds->NameChange(QLatin1String(entry));
  QString strReply;
  bool bSent = m_ds->ExecuteDCMD(strStatement, strReply);
  // A connection found closed as the statement went out did not carry it out: once more on a
  // new connection.
  if (!bSent && m_ds->LastOutcome() == plat::net::ChangeOutcome::Refused &&
      m_ds->ConnectionLost() && Connected()) {
    m_ds->NameChange(QLatin1String(entry));
    bSent = m_ds->ExecuteDCMD(strStatement, strReply);
  }
  if (bSent) {
    UnknownChanges().remove(strMark);
    m_stored.push_back(std::move(sent));
    return Result::Stored;
  }
  if (m_ds->LastOutcome() == plat::net::ChangeOutcome::Refused) {
    // A new row the server refuses may be one it has already (an earlier Done's INSERT whose
    // answer was lost before this session knew to look): it is updated instead from now on.
    if (bInsert && RowOnServer(strKeySelect).value_or(false)) {
      m_failures.Add(strFailure, QStringLiteral("the server has this row already; press Done "
                                                "to store it as changed"));
      return Result::RowExists;
    }
    m_failures.Add(strFailure, *m_ds);
    return Result::NotStored;
  }
  if (m_ds->ConnectionLost())
    m_failures.NoteLost();
  // A line out of step in its place was an earlier change's late answer: those are read back.
  if (m_ds->LastErrorNumber() == plat::net::ErrOutOfStep)
    Recheck();
  // No answer of its own: read back, a new row by its key, a changed one by its columns.
  if (bReadable) {
    const std::optional<bool> found = HeldOnServer(sent);
    if (found.has_value()) {
      if (*found)
        return Result::Stored;
      m_failures.Add(strFailure, QStringLiteral("no answer; not on the server"));
      return Result::NotStored;
    }
  }
  UnknownChanges().insert(strMark);
  m_failures.AddUnknown(strFailure);
  return Result::Unknown;
}

void ChangeSender::Recheck() {
  std::vector<Sent> stored = std::exchange(m_stored, {});
  for (Sent &sent : stored) {
    if (!sent.KeySelect.isEmpty() || !sent.Update.Select.isEmpty()) {
      const std::optional<bool> found = HeldOnServer(sent);
      if (found.value_or(false))
        continue;
      if (found.has_value()) {
        m_failures.Add(sent.Failure, QStringLiteral("the server's answer was out of step"));
        if (sent.Undo)
          sent.Undo();
        continue;
      }
      const QString &strSelect = sent.KeySelect.isEmpty() ? sent.Update.Select : sent.KeySelect;
      UnknownChanges().insert(sent.KeySelect.isEmpty()
                                  ? strSelect.mid(strSelect.indexOf(QLatin1String(" FROM ")))
                                  : strSelect);
    }
    // Its statement sets the same values again at the next Done.
    if (sent.Undo)
      sent.Undo();
    m_failures.AddUnknown(sent.Failure);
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

#include "mailbox_editor/core/modStoreRun.h"

#include "mailbox_editor/core/clsDataServer.h"
#include "mailbox_editor/core/modReadBack.h"
#include "platform/net/ChangeOutcome.h"
#include "platform/ui/MsgBox.h"

#include <algorithm>

namespace tlx {

StoreRun::StoreRun(clsDataServer &ds) : m_ds(ds) {
  m_ds.SetQuietWhenLost(true);
}

StoreRun::~StoreRun() {
  m_ds.SetQuietWhenLost(false);
}

bool StoreRun::Lost() const {
  return m_ds.ConnectionLost();
}

bool StoreRun::Item(const QString &strWhat, const std::function<bool()> &send) {
  m_partsTaken.clear();
  m_partsMissed.clear();
  m_intStatements = 0;
  m_strUnanswered.clear();
  const bool bTaken = !Lost() && send();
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
  if (!bTaken && !m_strUnanswered.isEmpty()) {
    if (m_intStatements == 1 && m_partsTaken.isEmpty())
      m_unknownOne.append({m_notStored.last(), m_strUnanswered});
    else
      m_unknownMany.append(m_notStored.last());
  }
  m_partsTaken.clear();
  m_partsMissed.clear();
  return bTaken;
}

void StoreRun::Part(const QString &strPart, bool bTaken) {
  (bTaken ? m_partsTaken : m_partsMissed).append(strPart);
}

bool StoreRun::Execute(const QString &strStatement) {
  // Counted sent or not: an item with a statement left unsent is not read back as one.
  ++m_intStatements;
  if (Lost())
    return false;
  // Most Dones have no unknown outcome: their statements are not parsed.
  QString strMark = UnknownChanges().isEmpty() ? QString() : ChangeMark(strStatement);
  if (!strMark.isEmpty() && UnknownChanges().contains(strMark)) {
    const std::optional<bool> held = ServerHoldsChange(m_ds, strStatement);
    if (held.has_value())
      UnknownChanges().remove(strMark);
    if (held.value_or(false))
      return true;
    // Not read while the connection stands: the statement sets what it sets whether or not an
    // earlier one did, so its own answer settles it.
    if (Lost()) {
      m_strUnanswered = strStatement;
      return false;
    }
  }
  QString strResponse;
  if (m_ds.ExecuteDCMD(strStatement, strResponse)) {
    if (!strMark.isEmpty())
      UnknownChanges().remove(strMark);
    return true;
  }
  if (Lost() || m_ds.LastOutcome() == plat::net::ChangeOutcome::Unknown) {
    // A new row's INSERT has no mark: its window reads it back by the values it sent.
    if (strMark.isEmpty())
      strMark = ChangeMark(strStatement);
    if (!strMark.isEmpty()) {
      m_strUnanswered = strStatement;
      UnknownChanges().insert(strMark);
    }
  }
  return false;
}

void StoreRun::ReadBackUnknown(clsDataServer *again, QStringList &confirmed,
                               QStringList &unsure) const {
  const auto known = [&confirmed](const QString &item) {
    return std::any_of(confirmed.begin(), confirmed.end(), [&item](const QString &c) {
      return item == c || item.startsWith(c + QStringLiteral(" ("));
    });
  };
  for (const auto &[item, statement] : m_unknownOne) {
    if (known(item))
      continue;
    const QString strMark = ChangeMark(statement);
    const std::optional<bool> held =
        again != nullptr ? ServerHoldsChange(*again, statement) : std::nullopt;
    if (!held.has_value())
      unsure << item;
    else if (*held)
      // The mark stays: the next Done reads it again and sends nothing.
      confirmed << item;
    else
      UnknownChanges().remove(strMark);
  }
  for (const QString &item : m_unknownMany) {
    if (!known(item))
      unsure << item;
  }
}

void StoreRun::Warn(const QString &strText) const {
  if (!Lost())
    plat::ui::msgBox(&m_ds, strText, plat::ui::Exclamation | plat::ui::OKOnly);
}

QString StoreRun::LossLine() {
  return QStringLiteral("The connection to the server was lost while the changes were stored.");
}

QString StoreRun::LossMessage(const QStringList &stored, const QStringList &notStored) {
  const QString none = QStringLiteral("nothing");
  return LossLine() + QStringLiteral("\nStored: ") +
         (stored.isEmpty() ? none : stored.join(QStringLiteral(", "))) +
         QStringLiteral(".\nNot stored: ") +
         (notStored.isEmpty() ? none : notStored.join(QStringLiteral(", "))) +
         QStringLiteral(".\nWhat was not stored is kept; press Done to send it.");
}

bool StoreRun::ReportLoss() const {
  if (!Lost())
    return false;
  plat::ui::msgBox(&m_ds, LossMessage(m_stored, m_notStored),
                   plat::ui::Exclamation | plat::ui::OKOnly);
  return true;
}

} // namespace tlx

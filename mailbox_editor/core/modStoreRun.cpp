#include "mailbox_editor/core/modStoreRun.h"

#include "mailbox_editor/core/clsDataServer.h"
#include "platform/ui/MsgBox.h"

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
  m_partsTaken.clear();
  m_partsMissed.clear();
  return bTaken;
}

void StoreRun::Part(const QString &strPart, bool bTaken) {
  (bTaken ? m_partsTaken : m_partsMissed).append(strPart);
}

bool StoreRun::Execute(const QString &strStatement) {
  if (Lost())
    return false;
  QString strResponse;
  return m_ds.ExecuteDCMD(strStatement, strResponse);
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

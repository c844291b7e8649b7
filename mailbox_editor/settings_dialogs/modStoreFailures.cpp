#include "mailbox_editor/settings_dialogs/modStoreFailures.h"

#include "mailbox_editor/core/clsDataServer.h"
#include "mailbox_editor/core/modStoreRun.h"
#include "platform/ui/MsgBox.h"

namespace tlx {

void StoreFailures::Add(const QString &strWhat, const QString &strReason) {
  const QString reason = strReason.trimmed();
  m_items << (reason.isEmpty() ? strWhat
                               : strWhat + QStringLiteral(" (") + reason + QStringLiteral(")"));
}

void StoreFailures::Add(const QString &strWhat, const clsDataServer &ds) {
  if (ds.ConnectionLost()) {
    m_bLost = true;
    Add(strWhat);
    return;
  }
  Add(strWhat, ds.LastError());
}

QString StoreFailures::Message(const QStringList &items, bool bLost) {
  return (bLost ? StoreRun::LossLine() + QLatin1Char('\n') : QString()) +
         QStringLiteral("These changes could not be stored on the server:\n") +
         items.join(QLatin1Char('\n')) +
         QStringLiteral("\nThey are kept; press Done to try again.");
}

bool StoreFailures::Report() const {
  if (m_items.isEmpty())
    return true;
  plat::ui::msgBox(Message(m_items, m_bLost), plat::ui::OKOnly | plat::ui::Exclamation);
  return false;
}

} // namespace tlx

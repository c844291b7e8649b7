#include "mailbox_editor/settings_dialogs/modStoreFailures.h"

#include "mailbox_editor/core/clsDataServer.h"
#include "mailbox_editor/core/modLogging.h"
#include "mailbox_editor/core/modStoreRun.h"
#include "platform/ui/MsgBox.h"
#include "platform/ui/WaitGuard.h"

#include <QWidget>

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

void StoreFailures::AddUnknown(const QString &strWhat) {
  m_unknown << strWhat;
}

QString StoreFailures::Message(const QStringList &items, bool bLost, const QStringList &unknown) {
  QString text = bLost ? StoreRun::LossLine() + QLatin1Char('\n') : QString();
  // Bounded: the first items of each list, the rest counted and written to the log.
  if (!items.isEmpty())
    text += QStringLiteral("These changes could not be stored on the server:\n") +
            MessageList(items, QStringLiteral("\n"), QStringLiteral("Not stored")) +
            QLatin1Char('\n');
  if (!unknown.isEmpty())
    text += QStringLiteral("The server did not answer these changes; they may have been "
                           "stored:\n") +
            MessageList(unknown, QStringLiteral("\n"), QStringLiteral("May have been stored")) +
            QLatin1Char('\n');
  return text + (unknown.isEmpty() ? QStringLiteral("They are kept; press Done to try again.")
                                   : QStringLiteral("They are kept; press Done to check the "
                                                    "server and try again."));
}

bool StoreFailures::Report(const QObject *owner) const {
  if (IsEmpty())
    return true;
  // A close that cut the Done short before its changes left: the window's boxes are quiet while
  // it closes, so the outcome is told as it closes.
  auto *window = qobject_cast<QWidget *>(const_cast<QObject *>(owner));
  if (window != nullptr && plat::ui::WaitGuard::quietForClose() &&
      plat::ui::WaitGuard::closePending(window)) {
    StoreRun::TellNotSent(window);
    return false;
  }
  plat::ui::msgBox(owner, Message(m_items, m_bLost, m_unknown),
                   plat::ui::OKOnly | plat::ui::Exclamation);
  return false;
}

} // namespace tlx

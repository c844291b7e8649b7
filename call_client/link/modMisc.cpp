/*
 * Reads HOX messages one field at a time and refreshes the hold-time line of a call in the tree.
 */
#include "call_client/link/modMisc.h"

#include "call_client/link/modCallRecords.h"

#include <QTreeWidgetItem>

namespace hox {

QString NextField(QString &text) {
  const qsizetype at = text.indexOf(MessageSeparator);
  if (at < 0)
    return {};
  QString field = text.left(at);
  // The separator is removed as well (at + 1), so the next call starts at the following field:
  // "a<sep>b<sep>" returns "a" and leaves "b<sep>".
  text.remove(0, at + 1);
  return field;
}

void UpdateHoldTime(QTreeWidgetItem *node) {
  if (node == nullptr)
    return;
  const int seconds = HoldSeconds(node);
  // A negative count from HoldSeconds leaves the line as it was.
  if (seconds < 0)
    return;
  // 187 seconds give "03:07"; 6000 seconds give "100:00", because the minutes are only padded up
  // to two digits.
  node->setText(0, kHoldTimeLine + QStringLiteral("%1:%2")
                                       .arg(seconds / 60, 2, 10, QLatin1Char('0'))
                                       .arg(seconds % 60, 2, 10, QLatin1Char('0')));
}

} // namespace hox

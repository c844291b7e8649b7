#include "call_client/link/modMisc.h"

namespace hox {

QString NextField(QString &text) {
  const qsizetype at = text.indexOf(MessageSeparator);
  if (at < 0)
    return {};
  QString field = text.left(at);
  text.remove(0, at + 1);
  return field;
}

} // namespace hox

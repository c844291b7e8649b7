#include "call_config/modPhoneNumbers.h"

namespace hoxcfg {

bool IsValidDialString(const QString &text) {
  for (const QChar c : text.toUpper()) {
    const char16_t u = c.unicode();
    const bool allowed = (u >= u'0' && u <= u'9') || (u >= u'A' && u <= u'D') || u == u'P' ||
                         u == u'T' || u == u',' || u == u'&';
    if (!allowed)
      return false;
  }
  return true;
}

} // namespace hoxcfg

#pragma once

// Small helpers every test program may use.

#include "platform/runtime/Error.h"

#include <QByteArray>
#include <QString>
#include <QtGlobal>

#include <ctime>
#include <ostream>

// Readable texts in failure messages.
inline void PrintTo(const QString &text, std::ostream *out) {
  *out << '"' << text.toStdString() << '"';
}

namespace suite::test {

// The number of the plat::Error that call throws, or 0 when it throws none.
template <typename Call> int errorOf(Call &&call) {
  try {
    call();
  } catch (const plat::Error &e) {
    return e.number();
  }
  return 0;
}

// The local time rules of zone, daylight saving included, for as long as the object lives.
class ZoneOverride {
public:
  explicit ZoneOverride(const char *zone)
      : m_old(qgetenv("TZ")), m_had(qEnvironmentVariableIsSet("TZ")) {
    qputenv("TZ", zone);
    tzset();
  }
  ~ZoneOverride() {
    if (m_had)
      qputenv("TZ", m_old);
    else
      qunsetenv("TZ");
    tzset();
  }
  ZoneOverride(const ZoneOverride &) = delete;
  ZoneOverride &operator=(const ZoneOverride &) = delete;

private:
  QByteArray m_old;
  bool m_had;
};

} // namespace suite::test

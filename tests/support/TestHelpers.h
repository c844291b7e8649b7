#pragma once

// Small helpers every test program may use.

#include "platform/runtime/Error.h"

#include <QString>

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

} // namespace suite::test

#include "tests/support/TestEnvironment.h"

#include <QDir>

namespace suite::test {

QString privateRoot() {
  return qEnvironmentVariable("SUITE_TEST_ROOT");
}

QString freshDir(const QString &name) {
  QDir dir(privateRoot() + QStringLiteral("/work/") + name);
  dir.removeRecursively();
  dir.mkpath(QStringLiteral("."));
  return dir.absolutePath();
}

} // namespace suite::test

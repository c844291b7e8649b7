#pragma once

#include <QString>

namespace suite::test {

// The private folder that stands in for the user's home and XDG folders in this test process.
QString privateRoot();

// A fresh empty folder below privateRoot(), for one test's files.
QString freshDir(const QString &name);

} // namespace suite::test

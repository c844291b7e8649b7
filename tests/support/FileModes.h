#pragma once

#include <QString>
#include <QStringList>

namespace suite::test {

// The user's folders of this test process as the programs see them: XDG config, data, cache
// and runtime, and the home folder.
QStringList userFolders();

// Every file and folder below the given folders (them included, links not followed) that
// anyone but the user may read, write or enter, each as "<path> <octal mode>"; empty when all
// of it is private.
QStringList looseEntries(const QStringList &folders = userFolders());

// Every regular file below the given folders, as paths relative to privateRoot().
QStringList filesBelow(const QStringList &folders = userFolders());

} // namespace suite::test

/*
 * Checks the user's folders for entries that group or others can get into, and lists the regular
 * files found in them. userFolders reads the XDG folders and the home folder from the environment.
 * looseEntries and filesBelow both hand those folders to walk, which visits each folder and
 * everything beneath it through lstat, so a link is reported as itself and never followed.
 */
#include "tests/support/FileModes.h"

#include "tests/support/TestEnvironment.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>

#include <sys/stat.h>

namespace suite::test {

namespace {

// Each folder itself and everything below it, without following links.
template <typename Visit> void walk(const QStringList &folders, Visit &&visit) {
  for (const QString &folder : folders) {
    // A folder that lstat cannot read is skipped, along with everything below it; an entry that
    // fails lstat during the walk is skipped alone.
    struct stat st {};
    if (::lstat(QFile::encodeName(folder).constData(), &st) != 0)
      continue;
    visit(folder, st);
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
      const QString path = it.next();
      if (::lstat(QFile::encodeName(path).constData(), &st) == 0)
        visit(path, st);
    }
  }
}

} // namespace

QStringList userFolders() {
  QStringList folders;
  for (const char *name :
       {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_RUNTIME_DIR", "HOME"}) {
    const QString folder = qEnvironmentVariable(name);
    // Unset or empty variables are left out, and a folder named by two variables is listed only
    // once.
    if (!folder.isEmpty() && !folders.contains(folder))
      folders << folder;
  }
  return folders;
}

QStringList looseEntries(const QStringList &folders) {
  QStringList loose;
  walk(folders, [&](const QString &path, const struct stat &st) {
    if (S_ISLNK(st.st_mode))
      return; // a link's own mode means nothing
    // Any group or other bit makes an entry loose: mode 0750 is reported as "path 0750", while
    // 0700 passes.
    if ((st.st_mode & (S_IRWXG | S_IRWXO)) != 0)
      loose << path + QStringLiteral(" %1").arg(st.st_mode & 07777, 4, 8, QLatin1Char('0'));
  });
  return loose;
}

QStringList filesBelow(const QStringList &folders) {
  QStringList files;
  const QDir root(privateRoot());
  walk(folders, [&](const QString &path, const struct stat &st) {
    if (S_ISREG(st.st_mode))
      files << root.relativeFilePath(path);
  });
  return files;
}

} // namespace suite::test

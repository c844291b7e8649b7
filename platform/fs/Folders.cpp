#include "platform/fs/Folders.h"

#include <QDir>
#include <QFileInfo>
#include <QStringList>

#include <sys/stat.h>
#include <unistd.h>

namespace plat::fs {

namespace {

QString home() {
  const QString value = qEnvironmentVariable("HOME");
  return value.isEmpty() ? QDir::homePath() : value;
}

QString xdg(const char *variable, const QString &fallbackBelowHome) {
  QString value = qEnvironmentVariable(variable);
  if (value.isEmpty() || !QDir::isAbsolutePath(value))
    value = home() + QLatin1Char('/') + fallbackBelowHome;
  value = QDir::cleanPath(value);
  return value;
}

QString suiteData() {
  return dataHome() + QStringLiteral("/selvane");
}

QString tempBase() {
  return runtimeFolder() + QStringLiteral("/selvane");
}

QString folder(const QString &path, bool privateFolder) {
  if (!ensureFolder(path, privateFolder))
    qWarning("Cannot prepare the folder %s", qPrintable(path));
  return path;
}

} // namespace

QString configHome() {
  return xdg("XDG_CONFIG_HOME", QStringLiteral(".config"));
}
QString dataHome() {
  return xdg("XDG_DATA_HOME", QStringLiteral(".local/share"));
}
QString cacheHome() {
  return xdg("XDG_CACHE_HOME", QStringLiteral(".cache"));
}

QString runtimeFolder() {
  const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
  if (!runtime.isEmpty() && QDir::isAbsolutePath(runtime) && QFileInfo(runtime).isDir())
    return QDir::cleanPath(runtime);
  QString fallback = cacheHome() + QStringLiteral("/selvane/runtime");
  ensureFolder(fallback, true);
  return fallback;
}

void makeFilesPrivate() {
  ::umask(S_IRWXG | S_IRWXO);
}

bool ensureFolder(const QString &path, bool privateFolder) {
  const QString clean = QDir::cleanPath(QDir(path).absolutePath());
  // Walk down from the root so that every folder this call makes gets 0700 from the start.
  const QStringList parts = clean.split(QLatin1Char('/'), Qt::SkipEmptyParts);
  QString current;
  for (const QString &part : parts) {
    current += QLatin1Char('/') + part;
    const QFileInfo info(current);
    if (info.isDir())
      continue;
    if (info.exists() || info.isSymLink())
      return false;
    if (::mkdir(QFile::encodeName(current).constData(), S_IRWXU) != 0 &&
        !QFileInfo(current).isDir())
      return false;
  }
  if (!privateFolder)
    return true;
  // A private folder must be our own real folder, closed to everyone else.
  const QByteArray native = QFile::encodeName(clean);
  struct stat st {};
  if (::lstat(native.constData(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::getuid())
    return false;
  if ((st.st_mode & 07777) != S_IRWXU)
    return ::chmod(native.constData(), S_IRWXU) == 0;
  return true;
}

QString tlxProgramFolder() {
  return folder(suiteData() + QStringLiteral("/TLX"), false);
}
QString tlxTempFolder() {
  return folder(tempBase() + QStringLiteral("/TLX"), true);
}
QString hoxFolder() {
  QString path = folder(suiteData() + QStringLiteral("/HOX"), false);
  // The shared folders below it, as both HOX programs expect to find them.
  for (const char *sub : {"Sounds", "Logs", "Prompts"})
    ensureFolder(path + QLatin1Char('/') + QLatin1String(sub));
  ensureFolder(path + QStringLiteral("/Temp"), true);
  return path;
}
QString hoxTempFolder() {
  return folder(hoxFolder() + QStringLiteral("/Temp"), true);
}
QString zrkTempFolder() {
  return folder(tempBase() + QStringLiteral("/ZRKPlayer"), true);
}

std::optional<QString> joinRelative(const QString &folder, const QString &relativeName) {
  QString name = relativeName;
  name.replace(QLatin1Char('\\'), QLatin1Char('/'));
  if (name.isEmpty() || name.startsWith(QLatin1Char('/')) ||
      (name.size() >= 2 && name.at(1) == QLatin1Char(':')))
    return std::nullopt;
  QStringList kept;
  for (const QString &part : name.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
    if (part == QLatin1String(".."))
      return std::nullopt;
    if (part != QLatin1String("."))
      kept << part;
  }
  if (kept.isEmpty())
    return std::nullopt;
  QString base = folder;
  while (base.size() > 1 && base.endsWith(QLatin1Char('/')))
    base.chop(1);
  return base + QLatin1Char('/') + kept.join(QLatin1Char('/'));
}

} // namespace plat::fs

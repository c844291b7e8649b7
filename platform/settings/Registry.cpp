#include "platform/settings/Registry.h"

#include "platform/fs/FileLock.h"
#include "platform/fs/Folders.h"
#include "platform/settings/ValueFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

#include <atomic>

namespace plat::settings {

namespace {

const QLatin1String kSuffix(".ini");

// A key name may hold any character but "\"; the few that cannot stand in a file name are
// written as %XX.
QString encodeComponent(const QString &name) {
  QString out;
  for (const QChar c : name) {
    if (c == QLatin1Char('/') || c == QLatin1Char('%') || c.unicode() < 0x20)
      out += QStringLiteral("%%1").arg(c.unicode(), 2, 16, QLatin1Char('0')).toUpper();
    else
      out += c;
  }
  if (out.startsWith(QLatin1Char('.')))
    out.replace(0, 1, QStringLiteral("%2E"));
  return out;
}

QString decodeComponent(const QString &name) {
  QString out;
  for (qsizetype i = 0; i < name.size(); ++i) {
    if (name.at(i) == QLatin1Char('%') && i + 2 < name.size()) {
      bool ok = false;
      const uint code = name.mid(i + 1, 2).toUInt(&ok, 16);
      if (ok) {
        out += QChar(static_cast<char16_t>(code));
        i += 2;
        continue;
      }
    }
    out += name.at(i);
  }
  return out;
}

// The existing entry of `folder` that names the key `component` (as a subkey folder or a
// values file), matched without regard to case; the encoded name when there is none.
QString onDiskName(const QString &folder, const QString &component) {
  const QDir dir(folder);
  if (dir.exists()) {
    const QStringList names =
        dir.entryList(QDir::Dirs | QDir::Files | QDir::NoDotAndDotDot | QDir::Hidden);
    for (const QString &entry : names) {
      QString base = entry;
      if (QFileInfo(dir.filePath(entry)).isFile()) {
        if (!entry.endsWith(kSuffix))
          continue;
        base.chop(kSuffix.size());
      }
      if (decodeComponent(base).compare(component, Qt::CaseInsensitive) == 0)
        return base;
    }
  }
  return encodeComponent(component);
}

struct KeyPlace {
  bool valid = false;
  QString folder; // the key's subkey folder (without .ini)
  QString displayName;
};

QString rootName(RegRoot root) {
  switch (root) {
  case HKEY_CLASSES_ROOT:
    return QStringLiteral("HKEY_CLASSES_ROOT");
  case HKEY_CURRENT_USER:
    return QStringLiteral("HKEY_CURRENT_USER");
  case HKEY_LOCAL_MACHINE:
    return QStringLiteral("HKEY_LOCAL_MACHINE");
  case HKEY_USERS:
    return QStringLiteral("HKEY_USERS");
  default:
    return {};
  }
}

// Maps a key path to its place below the user's configuration folder. Only keys below SOFTWARE
// of the machine and user roots have a place.
KeyPlace place(RegRoot root, const QString &path) {
  KeyPlace result;
  if (root != HKEY_LOCAL_MACHINE && root != HKEY_CURRENT_USER)
    return result;
  QStringList parts = path.split(QLatin1Char('\\'), Qt::SkipEmptyParts);
  if (parts.size() < 2 ||
      parts.first().compare(QLatin1String("SOFTWARE"), Qt::CaseInsensitive) != 0)
    return result;
  QString folder = plat::fs::configHome();
  QStringList display{rootName(root)};
  display << parts.first();
  for (qsizetype i = 1; i < parts.size(); ++i) {
    if (parts.at(i).trimmed().isEmpty())
      return result;
    folder += QLatin1Char('/') + onDiskName(folder, parts.at(i));
    display << parts.at(i);
  }
  result.valid = true;
  result.folder = folder;
  result.displayName = display.join(QLatin1Char('\\'));
  return result;
}

bool keyExists(const KeyPlace &key) {
  return QFileInfo(key.folder + kSuffix).isFile() || QFileInfo(key.folder).isDir();
}

// Every change to the settings tree (a value, a key made or deleted) is one step under the one
// lock that all the programs' processes take, reading the file again under it: two programs, or
// two copies of one, that store values at once each keep theirs. A lock another program held
// past the time-out refuses the change as held (ERROR_LOCK_VIOLATION), so the caller can say so.
std::atomic<int> g_lockWaitMs = plat::fs::FileLock::kDefaultTimeoutMs;

plat::fs::FileLock lockSettings() {
  return plat::fs::FileLock(settingsLockPath(), g_lockWaitMs);
}

long lockFailure(const plat::fs::FileLock &lock) {
  return lock.heldByAnother() ? ERROR_LOCK_VIOLATION : ERROR_ACCESS_DENIED;
}

bool sameValue(const RegValue &a, const RegValue &b) {
  return a.type == b.type && a.text == b.text && a.dword == b.dword && a.data == b.data;
}

} // namespace

RegValue RegValue::fromText(const QString &value) {
  RegValue v;
  v.type = REG_SZ;
  v.text = value;
  return v;
}

RegValue RegValue::fromDword(quint32 value) {
  RegValue v;
  v.type = REG_DWORD;
  v.dword = value;
  return v;
}

RegValue RegValue::fromBinary(const QByteArray &value, int type) {
  RegValue v;
  v.type = type;
  v.data = value;
  return v;
}

QString RegValue::textUpToNul() const {
  const qsizetype nul = text.indexOf(QChar(0));
  return nul < 0 ? text : text.left(nul);
}

QString settingsLockPath() {
  return plat::fs::configHome() + QStringLiteral("/selvane/settings.lock");
}

int settingsLockWaitMs() {
  return g_lockWaitMs;
}

void setSettingsLockWaitMs(int ms) {
  g_lockWaitMs = ms;
}

QString settingsHeldText() {
  return plat::fs::FileLock::heldText(QStringLiteral("the settings"), settingsLockPath());
}

long checkKeyWritable(RegRoot root, const QString &path) {
  if (rootName(root).isEmpty())
    return ERROR_INVALID_HANDLE;
  const KeyPlace found = place(root, path);
  if (!found.valid)
    return ERROR_ACCESS_DENIED;
  const plat::fs::FileLock lock = lockSettings();
  if (!lock)
    return lockFailure(lock);
  // The file when it is there, else the nearest folder that is: where the write would go.
  QFileInfo where(found.folder + kSuffix);
  while (!where.exists() && where.absolutePath() != where.absoluteFilePath())
    where = QFileInfo(where.absolutePath());
  return where.exists() && where.isWritable() ? ERROR_SUCCESS : ERROR_ACCESS_DENIED;
}

bool RegValue::operator==(const RegValue &other) const {
  return sameValue(*this, other);
}

QString keyFilePath(RegRoot root, const QString &path) {
  const KeyPlace key = place(root, path);
  return key.valid ? key.folder + kSuffix : QString();
}

long RegKey::open(RegRoot root, const QString &path, RegKey &key) {
  key.close();
  if (rootName(root).isEmpty())
    return ERROR_INVALID_HANDLE;
  const KeyPlace found = place(root, path);
  if (!found.valid || !keyExists(found))
    return ERROR_FILE_NOT_FOUND;
  key.m_file = found.folder + kSuffix;
  key.m_name = found.displayName;
  return ERROR_SUCCESS;
}

long RegKey::create(RegRoot root, const QString &path, RegKey &key) {
  key.close();
  if (rootName(root).isEmpty())
    return ERROR_INVALID_HANDLE;
  const KeyPlace found = place(root, path);
  if (!found.valid)
    return path.split(QLatin1Char('\\'), Qt::SkipEmptyParts).isEmpty() ? ERROR_BADKEY
                                                                       : ERROR_ACCESS_DENIED;
  const QString file = found.folder + kSuffix;
  const plat::fs::FileLock lock = lockSettings();
  if (!lock)
    return lockFailure(lock);
  if (!QFileInfo(file).isFile()) {
    if (!plat::fs::ensureFolder(QFileInfo(file).absolutePath()))
      return ERROR_ACCESS_DENIED;
    detail::ValueFile values;
    values.header = found.displayName;
    if (!values.save(file))
      return ERROR_ACCESS_DENIED;
  }
  key.m_file = file;
  key.m_name = found.displayName;
  return ERROR_SUCCESS;
}

long RegKey::deleteKey(RegRoot root, const QString &path) {
  if (rootName(root).isEmpty())
    return ERROR_INVALID_HANDLE;
  const KeyPlace found = place(root, path);
  if (!found.valid || !keyExists(found))
    return ERROR_FILE_NOT_FOUND;
  const plat::fs::FileLock lock = lockSettings();
  if (!lock)
    return lockFailure(lock);
  if (!keyExists(found))
    return ERROR_FILE_NOT_FOUND;
  QDir sub(found.folder);
  if (sub.exists() &&
      !sub.entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden).isEmpty())
    return ERROR_ACCESS_DENIED;
  const QString file = found.folder + kSuffix;
  if (QFileInfo(file).isFile() && !QFile::remove(file))
    return ERROR_ACCESS_DENIED;
  if (sub.exists() && !QDir().rmdir(found.folder))
    return ERROR_ACCESS_DENIED;
  return ERROR_SUCCESS;
}

long RegKey::queryValue(const QString &name, RegValue &value) const {
  value = RegValue();
  if (!isOpen())
    return ERROR_INVALID_HANDLE;
  detail::ValueFile values;
  switch (values.load(m_file)) {
  case detail::ValueFile::LoadResult::Missing:
    return ERROR_FILE_NOT_FOUND;
  case detail::ValueFile::LoadResult::Unreadable:
    return ERROR_ACCESS_DENIED;
  case detail::ValueFile::LoadResult::Loaded:
    break;
  }
  const qsizetype index = values.find(name);
  if (index < 0)
    return ERROR_FILE_NOT_FOUND;
  value = values.value(index);
  return ERROR_SUCCESS;
}

long RegKey::setValue(const QString &name, const RegValue &value) {
  return setValues({{name, value}});
}

long RegKey::setValueWhen(const QString &name, const RegValue &value,
                          const std::function<bool(const RegValue *stored)> &when, bool *written) {
  int count = 0;
  const long result = setValues(
      {{name, value}}, [&when](const QString &, const RegValue *stored) { return when(stored); },
      &count);
  if (written)
    *written = count > 0;
  return result;
}

long RegKey::setValues(const QList<QPair<QString, RegValue>> &values,
                       const std::function<bool(const QString &name, const RegValue *stored)> &when,
                       int *written) {
  if (written)
    *written = 0;
  if (!isOpen())
    return ERROR_INVALID_HANDLE;
  const plat::fs::FileLock lock = lockSettings();
  if (!lock)
    return lockFailure(lock);
  detail::ValueFile file;
  const auto loaded = file.load(m_file);
  if (loaded == detail::ValueFile::LoadResult::Unreadable)
    return ERROR_ACCESS_DENIED;
  if (loaded == detail::ValueFile::LoadResult::Missing) {
    // A key made only of its subkey folder gets its values file now.
    if (!QFileInfo(m_file.chopped(kSuffix.size())).isDir())
      return ERROR_FILE_NOT_FOUND;
  }
  int count = 0;
  for (const auto &[name, value] : values) {
    const qsizetype index = file.find(name);
    if (when && !when(name, index < 0 ? nullptr : &file.value(index)))
      continue;
    file.set(name, value);
    ++count;
  }
  if (count == 0)
    return ERROR_SUCCESS;
  if (file.header.isEmpty())
    file.header = m_name;
  if (!file.save(m_file))
    return ERROR_ACCESS_DENIED;
  if (written)
    *written = count;
  return ERROR_SUCCESS;
}

long RegKey::deleteValue(const QString &name) {
  if (!isOpen())
    return ERROR_INVALID_HANDLE;
  const plat::fs::FileLock lock = lockSettings();
  if (!lock)
    return lockFailure(lock);
  detail::ValueFile values;
  const auto loaded = values.load(m_file);
  if (loaded == detail::ValueFile::LoadResult::Unreadable)
    return ERROR_ACCESS_DENIED;
  if (loaded != detail::ValueFile::LoadResult::Loaded || !values.remove(name))
    return ERROR_FILE_NOT_FOUND;
  if (values.header.isEmpty())
    values.header = m_name;
  return values.save(m_file) ? ERROR_SUCCESS : ERROR_ACCESS_DENIED;
}

void RegKey::close() {
  m_file.clear();
  m_name.clear();
}

} // namespace plat::settings

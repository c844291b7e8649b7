#include "call_client/link/modConfigDatabase.h"

#include "call_client/link/HoxConfigSchema.h"

#include "platform/db/Connection.h"
#include "platform/runtime/Error.h"
#include "platform/ui/Events.h"
#include "platform/ui/WaitGuard.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStringList>
#include <QVariant>

#include <cerrno>
#include <csignal>

#include <sys/stat.h>
#include <unistd.h>

namespace hox {

QVariant NewConfigurationOption(const QString &column) {
  const config::Table *options = config::TableNamed(QStringLiteral("Options"));
  const config::Column *found = config::ColumnNamed(*options, column);
  return found != nullptr && !found->own ? found->fresh : QVariant();
}

namespace {

// A database file and the rollback journal SQLite keeps beside it.
void removeDatabaseFiles(const QString &path) {
  QFile::remove(path);
  QFile::remove(path + QStringLiteral("-journal"));
}

// The side files (and journals) of starts that ended while they made the database.
void removeLeftSideFiles(const QString &path) {
  const QFileInfo target(path);
  const QRegularExpression side(QLatin1Char('^') + QRegularExpression::escape(target.fileName()) +
                                QStringLiteral("\\.(\\d+)\\.new(-journal)?$"));
  const QDir folder = target.dir();
  for (const QString &name : folder.entryList(QDir::Files | QDir::Hidden)) {
    const QRegularExpressionMatch match = side.match(name);
    if (!match.hasMatch())
      continue;
    const auto pid = static_cast<pid_t>(match.captured(1).toLongLong());
    if (pid != ::getpid() && ::kill(pid, 0) != 0 && errno == ESRCH)
      QFile::remove(folder.filePath(name));
  }
}

} // namespace

ConfigDatabaseLock::ConfigDatabaseLock(const QString &database, int timeoutMs)
    : m_lock(plat::fs::FileLock::beside(database), timeoutMs) {
  if (m_lock.heldByAnother())
    throw plat::Error(
        75, QStringLiteral("Path/File access error: ") +
                plat::fs::FileLock::heldText(QDir::toNativeSeparators(database), m_lock.path()));
  if (!m_lock.locked())
    throw plat::Error(75, QStringLiteral("Path/File access error: the lock file %1 could not be "
                                         "made or opened")
                              .arg(QDir::toNativeSeparators(m_lock.path())));
}

namespace {

int g_configLockWaitMs = plat::fs::FileLock::kDefaultTimeoutMs;

} // namespace

int ConfigLockWaitMs() {
  return g_configLockWaitMs;
}

void SetConfigLockWaitMs(int ms) {
  g_configLockWaitMs = ms;
}

std::unique_ptr<plat::fs::FileLock> TakeConfigDatabaseLock(QWidget *window,
                                                           const QString &database) {
  const QString path = plat::fs::FileLock::beside(database);
  std::unique_ptr<plat::fs::FileLock> taken;
  // Tried without waiting, again and again while the events run: a blocking wait would stop the
  // program for its whole length.
  const auto take = [&] {
    auto lock = std::make_unique<plat::fs::FileLock>(path, 0);
    if (lock->locked())
      taken = std::move(lock);
    return taken != nullptr;
  };
  if (take())
    return taken;
  if (window == nullptr) {
    // A road of no window (a test's, a tool's) waits as any writer does.
    auto lock = std::make_unique<plat::fs::FileLock>(path, g_configLockWaitMs);
    return lock->locked() ? std::move(lock) : nullptr;
  }
  bool cut = false;
  const plat::ui::WaitGuard wait(window, {}, [&cut] { cut = true; });
  plat::ui::waitFor(
      window, [&] { return cut || take(); }, g_configLockWaitMs);
  return taken;
}

QString FileIdentity(const QString &path) {
  struct stat info {};
  if (::stat(QFile::encodeName(path).constData(), &info) != 0)
    return {};
  return QStringLiteral("%1:%2").arg(quint64(info.st_dev)).arg(quint64(info.st_ino));
}

void CreateConfigDatabase(const QString &path) {
  // Made beside its place under a name of this process's and put there only once whole: a start
  // ended meanwhile (killed, the session's end) leaves no half-made configuration where the next
  // start of either program would take it for the user's.
  const QString side =
      QStringLiteral("%1.%2.new").arg(path).arg(QCoreApplication::applicationPid());
  removeDatabaseFiles(side);
  removeLeftSideFiles(path);
  {
    plat::db::Connection cn;
    try {
      cn.open(side, plat::db::Connection::OpenMode::CreateIfMissing);
      cn.beginTrans();
      // Each table made and given the rows a new configuration holds: the Options and Positions
      // rows, the system action and contact, the fifteen unconfigured buttons.
      for (const config::Table &table : config::Tables()) {
        cn.execute(config::CreateStatement(table));
        config::EnsureRows(cn, table, nullptr);
      }
      cn.commitTrans();
    } catch (...) {
      cn.close();
      removeDatabaseFiles(side);
      throw;
    }
    cn.close();
  }
  // Another program's first start may have put its own there meanwhile: the first one stays.
  if (!QFile::rename(side, path)) {
    removeDatabaseFiles(side);
    if (!QFile::exists(path))
      throw plat::Error(75, QStringLiteral("Path/File access error: cannot put %1 in place")
                                .arg(QDir::toNativeSeparators(path)));
  }
}

void EnsureConfigDatabase(const QString &path) {
  const QFileInfo file(path);
  // An empty file holds no configuration: a start of an earlier build that ended while it made
  // the database left it, and every later start refused it.
  if (file.exists() && !(file.isFile() && file.size() == 0))
    return;
  removeDatabaseFiles(path);
  CreateConfigDatabase(path);
}

} // namespace hox

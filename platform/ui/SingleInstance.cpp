#include "platform/ui/SingleInstance.h"

#include "platform/fs/Folders.h"

#include <QLockFile>
#include <QRegularExpression>

namespace plat::ui {

namespace {

QString safeName(const QString &programName) {
  QString name = programName;
  name.replace(QRegularExpression(QStringLiteral("[^A-Za-z0-9._-]")), QStringLiteral("_"));
  return name.isEmpty() ? QStringLiteral("program") : name;
}

} // namespace

SingleInstance::SingleInstance(const QString &programName)
    : m_path(plat::fs::runtimeFolder() + QStringLiteral("/selvane-") + safeName(programName) +
             QStringLiteral(".lock")) {}

SingleInstance::~SingleInstance() = default;

bool SingleInstance::tryLock() {
  if (m_lock && m_lock->isLocked())
    return true;
  m_lock = std::make_unique<QLockFile>(m_path);
  // A running copy holds its lock for as long as it runs: only a dead owner makes it stale.
  m_lock->setStaleLockTime(0);
  return m_lock->tryLock(0);
}

bool SingleInstance::isLocked() const {
  return m_lock && m_lock->isLocked();
}

QString SingleInstance::lockFilePath() const {
  return m_path;
}

bool SingleInstance::isRunning(const QString &programName) {
  QLockFile probe(SingleInstance(programName).lockFilePath());
  probe.setStaleLockTime(0);
  if (!probe.tryLock(0))
    return probe.error() == QLockFile::LockFailedError;
  probe.unlock();
  return false;
}

} // namespace plat::ui

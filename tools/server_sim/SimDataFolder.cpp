#include "tools/server_sim/SimDataFolder.h"

#include <QDir>
#include <QFileInfo>

namespace sim {

SimDataFolder::SimDataFolder(const QString &dir) : m_dir(QDir(dir).absolutePath()) {}

QString SimDataFolder::filesRoot() const {
  return m_dir + QStringLiteral("/files");
}
QString SimDataFolder::databasePath() const {
  return m_dir + QStringLiteral("/selvane.db");
}
QString SimDataFolder::logonsDir() const {
  return m_dir + QStringLiteral("/logons");
}
QString SimDataFolder::incomingDir() const {
  return m_dir + QStringLiteral("/incoming");
}

bool SimDataFolder::isPrepared() const {
  return QFileInfo(databasePath()).isFile();
}

bool SimDataFolder::isEmpty() const {
  const QDir d(m_dir);
  return !d.exists() || d.isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
}

bool SimDataFolder::prepare(QString *error) const {
  QDir(logonsDir()).removeRecursively();
  QDir(incomingDir()).removeRecursively();
  for (const QString &path : {filesRoot(), logonsDir(), incomingDir()}) {
    if (!QDir().mkpath(path)) {
      *error = QStringLiteral("cannot create %1").arg(path);
      return false;
    }
  }
  return true;
}

} // namespace sim

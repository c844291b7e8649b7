#pragma once

#include <QString>

#include <memory>

class QLockFile;

namespace plat::ui {

// One running copy per program and user: a lock file in the user's runtime folder
// (XDG_RUNTIME_DIR, or a private folder of the user's when there is none). The lock lives as
// long as the object; a lock left by a process that no longer runs is taken over.
class SingleInstance {
public:
  explicit SingleInstance(const QString &programName);
  ~SingleInstance();
  SingleInstance(const SingleInstance &) = delete;
  SingleInstance &operator=(const SingleInstance &) = delete;

  // Takes the lock; false when another running copy holds it (or it cannot be made).
  bool tryLock();
  bool isLocked() const;
  QString lockFilePath() const;

  // True when a running copy of the program (this one included) holds its lock.
  static bool isRunning(const QString &programName);

private:
  QString m_path;
  std::unique_ptr<QLockFile> m_lock;
};

} // namespace plat::ui

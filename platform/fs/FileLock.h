#pragma once

#include <QString>

namespace plat::fs {

// A lock between processes over a file that several of them write (a settings file, a database
// two programs share): an advisory lock (flock) on a lock file of its own, which is made when
// missing (private to the user) and never removed, so every process locks the same file whatever
// becomes of the data file beside it (replaced by a rename, deleted). The kernel lets the lock go
// with its process, so a writer that dies leaves no stale lock behind.
//
// Every writer of the data file takes the lock around its whole read-change-write, reading the
// file again under it, so that no writer replaces what another wrote meanwhile. Readers of a
// file that is only ever replaced whole (by a rename) need no lock.
//
// Locks of one thread nest: an inner lock of the same lock file while an outer one is held is
// taken at once (flock would otherwise wait for its own process). Two threads exclude each other
// as two processes do. The wait is bounded and lets no events run.
class FileLock {
public:
  // The longest a writer waits for another's lock: a writer holds it for one small read and write.
  static constexpr int kDefaultTimeoutMs = 10000;

  explicit FileLock(const QString &lockPath, int timeoutMs = kDefaultTimeoutMs);
  ~FileLock();
  FileLock(const FileLock &) = delete;
  FileLock &operator=(const FileLock &) = delete;

  // False when the lock file could not be made or opened, or another process held the lock for
  // longer than the time-out: the caller then writes nothing and says so.
  bool locked() const { return m_locked; }
  explicit operator bool() const { return m_locked; }
  QString path() const { return m_path; }

  // The lock file of a data file: hidden beside it, ".<file name>.lock" (never taken for a
  // leftover of a write, a copy or a backup of the data file).
  static QString beside(const QString &dataFile);

private:
  QString m_path;
  int m_fd = -1;
  bool m_locked = false;
};

} // namespace plat::fs

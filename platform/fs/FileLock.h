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
//
// The wait is bounded once per road, not once per lock: once a wait for a lock file ran out, every
// later lock of that file by the same thread tries once without waiting until the thread's event
// loop next runs, or for the time-out at most (a road with no event loop between its writes). A
// window's close that stores ten keys, or a program's end, then waits one time-out in all, not
// ten, and still stores what it can should the other program let go meanwhile.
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
  // True when the lock was not had because another process held it (now or earlier on this road).
  bool heldByAnother() const { return m_heldByAnother; }
  QString path() const { return m_path; }

  // How many waits for a lock another process held have run out on this thread, all told: a
  // road's count is the difference across it (one wait per user action, none for a read).
  static int waitsRunOut();

  // The lock file of a data file: hidden beside it, ".<file name>.lock" (never taken for a
  // leftover of a write, a copy or a backup of the data file).
  static QString beside(const QString &dataFile);

  // The words for a write refused because another program holds `lockPath`: what it holds
  // (`what`, e.g. "the settings") and the lock file, so the user knows what to close.
  static QString heldText(const QString &what, const QString &lockPath);

private:
  QString m_path;
  int m_fd = -1;
  bool m_locked = false;
  bool m_heldByAnother = false;
};

} // namespace plat::fs

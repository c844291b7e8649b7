#pragma once

// Another program holding a lock file (flock), for the tests of what a writer does meanwhile: a
// child process takes the lock and keeps it until release() or the holder's end. Header-only.

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

namespace suite::test {

class LockHolder {
public:
  // Returns once the child holds the lock (holding()) or could not take it.
  explicit LockHolder(const QString &lockPath) {
    QDir().mkpath(QFileInfo(lockPath).absolutePath());
    const QByteArray file = QFile::encodeName(lockPath);
    int ready[2];
    int release[2];
    if (::pipe2(ready, O_CLOEXEC) != 0)
      return;
    if (::pipe2(release, O_CLOEXEC) != 0) {
      ::close(ready[0]);
      ::close(ready[1]);
      return;
    }
    m_child = ::fork();
    if (m_child == 0) {
      // Only what is safe after a fork: the child holds the lock until the pipe closes (its
      // own copy of the writing end closed first, or it would never see the end).
      ::close(release[1]);
      ::close(ready[0]);
      const int fd = ::open(file.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
      char byte = 1;
      if (fd < 0 || ::flock(fd, LOCK_EX) != 0 || ::write(ready[1], &byte, 1) != 1)
        ::_exit(1);
      while (::read(release[0], &byte, 1) > 0) {
      }
      ::_exit(0);
    }
    ::close(ready[1]);
    ::close(release[0]);
    m_release = release[1];
    char byte = 0;
    m_holding = m_child > 0 && ::read(ready[0], &byte, 1) == 1;
    ::close(ready[0]);
  }
  ~LockHolder() { release(); }
  LockHolder(const LockHolder &) = delete;
  LockHolder &operator=(const LockHolder &) = delete;

  bool holding() const { return m_holding; }

  // Lets the lock go: returns once the child has ended.
  void release() {
    if (m_release >= 0) {
      ::close(m_release);
      m_release = -1;
    }
    if (m_child > 0) {
      int status = 0;
      ::waitpid(m_child, &status, 0);
      m_child = -1;
    }
    m_holding = false;
  }

private:
  pid_t m_child = -1;
  int m_release = -1;
  bool m_holding = false;
};

} // namespace suite::test

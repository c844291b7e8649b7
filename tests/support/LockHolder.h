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
      // Only what is safe after a fork: the child holds the lock until the pipe closes. It keeps
      // no descriptor of the test but its two pipe ends: a copy of the release pipe's writing end
      // would keep it from ever seeing the end, and a copy of a window's connection or listener
      // would keep that alive after the test closed it.
      keepOnly(ready[1], release[0]);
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
  // Closes every descriptor above the standard three but a and b (close_range is one system
  // call, safe after a fork; where the kernel lacks it, each up to the open-file limit).
  static void keepOnly(int a, int b) {
    const unsigned low = static_cast<unsigned>(a < b ? a : b);
    const unsigned high = static_cast<unsigned>(a < b ? b : a);
    if (low > 3)
      closeRange(3, low - 1);
    closeRange(low + 1, high - 1);
    closeRange(high + 1, ~0u);
  }
  static void closeRange(unsigned first, unsigned last) {
    if (first > last)
      return;
    if (::close_range(first, last, 0) == 0)
      return;
    const long max = ::sysconf(_SC_OPEN_MAX);
    if (max <= 0)
      return;
    const unsigned end =
        static_cast<unsigned long>(max) - 1 < last ? static_cast<unsigned>(max - 1) : last;
    for (unsigned fd = first; fd <= end; ++fd)
      ::close(static_cast<int>(fd));
  }

  pid_t m_child = -1;
  int m_release = -1;
  bool m_holding = false;
};

} // namespace suite::test

#include "platform/fs/FileLock.h"

#include "platform/fs/Folders.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QThread>

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace plat::fs {

namespace {

struct Held {
  int fd = -1;
  int count = 0;
};

// The lock files this thread holds: the descriptor that holds each and how many locks share it.
QHash<QString, Held> &heldHere() {
  thread_local QHash<QString, Held> held;
  return held;
}

} // namespace

QString FileLock::beside(const QString &dataFile) {
  const QFileInfo file(dataFile);
  return file.absolutePath() + QStringLiteral("/.") + file.fileName() + QStringLiteral(".lock");
}

FileLock::FileLock(const QString &lockPath, int timeoutMs)
    : m_path(QDir::cleanPath(QFileInfo(lockPath).absoluteFilePath())) {
  auto &held = heldHere();
  if (const auto it = held.find(m_path); it != held.end()) {
    ++it.value().count;
    m_locked = true;
    return;
  }
  if (!ensureFolder(QFileInfo(m_path).absolutePath()))
    return;
  m_fd = ::open(QFile::encodeName(m_path).constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW,
                S_IRUSR | S_IWUSR);
  if (m_fd < 0)
    return;
  const QDeadlineTimer deadline(timeoutMs);
  // Polled rather than blocking, so that a writer stopped while it holds the lock costs the
  // others their time-out, not their lives.
  int pauseMs = 1;
  for (;;) {
    if (::flock(m_fd, LOCK_EX | LOCK_NB) == 0) {
      m_locked = true;
      break;
    }
    if ((errno != EWOULDBLOCK && errno != EINTR) || deadline.hasExpired())
      break;
    QThread::msleep(static_cast<unsigned long>(pauseMs));
    pauseMs = std::min(pauseMs * 2, 4);
  }
  if (!m_locked) {
    ::close(m_fd);
    m_fd = -1;
    return;
  }
  held.insert(m_path, Held{m_fd, 1});
}

FileLock::~FileLock() {
  if (!m_locked)
    return;
  auto &held = heldHere();
  const auto it = held.find(m_path);
  if (it == held.end() || --it.value().count > 0)
    return;
  const int fd = it.value().fd;
  held.erase(it);
  ::flock(fd, LOCK_UN);
  ::close(fd);
}

} // namespace plat::fs

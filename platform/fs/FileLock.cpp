#include "platform/fs/FileLock.h"

#include "platform/fs/Folders.h"

#include <QAbstractEventDispatcher>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QThread>
#include <QTimer>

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

// The lock files whose wait ran out on this thread's present road, until when each stays so.
QHash<QString, QDeadlineTimer> &givenUpHere() {
  thread_local QHash<QString, QDeadlineTimer> givenUp;
  return givenUp;
}

int &waitsRunOutHere() {
  thread_local int count = 0;
  return count;
}

bool givenUp(const QString &path) {
  auto &givenUp = givenUpHere();
  const auto it = givenUp.find(path);
  if (it == givenUp.end())
    return false;
  if (!it.value().hasExpired())
    return true;
  givenUp.erase(it);
  return false;
}

// A road is what one turn of the thread's running event loop does (a close, an OK): it ends
// when the loop next runs (the user acts again), or at the latest at the time-out, and the next
// road waits again. Outside a running loop there is no road: every lock waits its time, as a
// writer working through a list of its own must not lose its later values to one busy moment.
void giveUp(const QString &path, int timeoutMs) {
  QAbstractEventDispatcher *loop = QAbstractEventDispatcher::instance(QThread::currentThread());
  if (loop == nullptr || QThread::currentThread()->loopLevel() == 0)
    return;
  givenUpHere().insert(path, QDeadlineTimer(std::max(timeoutMs, 0)));
  QTimer::singleShot(0, loop, [path] { givenUpHere().remove(path); });
}

} // namespace

QString FileLock::heldText(const QString &what, const QString &lockPath) {
  return QStringLiteral("Another program holds %1 (the lock file %2). Close that program, or try "
                        "again once it has finished.")
      .arg(what, QDir::toNativeSeparators(lockPath));
}

int FileLock::waitsRunOut() {
  return waitsRunOutHere();
}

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
  const bool onceOnly = givenUp(m_path);
  const QDeadlineTimer deadline(onceOnly ? 0 : timeoutMs);
  // Polled rather than blocking, so that a writer stopped while it holds the lock costs the
  // others their time-out, not their lives.
  int pauseMs = 1;
  int failure = 0;
  for (;;) {
    if (::flock(m_fd, LOCK_EX | LOCK_NB) == 0) {
      m_locked = true;
      break;
    }
    failure = errno;
    if ((failure != EWOULDBLOCK && failure != EINTR) || deadline.hasExpired())
      break;
    QThread::msleep(static_cast<unsigned long>(pauseMs));
    pauseMs = std::min(pauseMs * 2, 4);
  }
  if (!m_locked) {
    m_heldByAnother = failure == EWOULDBLOCK || failure == EINTR;
    ::close(m_fd);
    m_fd = -1;
    if (m_heldByAnother && !onceOnly) {
      ++waitsRunOutHere();
      giveUp(m_path, timeoutMs);
    }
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

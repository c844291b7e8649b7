#pragma once

#include <QDeadlineTimer>
#include <QObject>
#include <QPointer>

#include <algorithm>
#include <functional>

namespace plat {

// A wait that lets events run (a protocol control's wait for a reply, a program's nested event
// loop) announces itself for as long as it runs, with the longest it can last, so that the window
// layer can judge whether the window that started it guards it and whether the user can leave it,
// and interrupt it when that window is closed. The window layer (plat::ui::WaitGuard) watches;
// without it a notice does nothing.
class WaitNotice {
public:
  // A wait with no deadline of its own: only a Cancel of its window can end it early.
  static constexpr qint64 kUnbounded = -1;

  // owner: the object that waits (its window, if it has one, is the wait's window). what: the
  // primitive, for the report. boundMs: the longest the wait can last from now, in milliseconds
  // (its reply time-out, its timer), or kUnbounded. interrupt: ends the wait early (as a failure
  // of its own), or empty where the wait cannot be cut short.
  WaitNotice(const QObject *owner, const char *what, qint64 boundMs,
             std::function<void()> interrupt = {});
  ~WaitNotice();
  WaitNotice(const WaitNotice &) = delete;
  WaitNotice &operator=(const WaitNotice &) = delete;

  // The bound of a wait that ends at deadline.
  static qint64 boundOf(const QDeadlineTimer &deadline) {
    return deadline.isForever() ? kUnbounded : std::max<qint64>(deadline.remainingTime(), 0);
  }

  const QObject *owner() const { return m_owner; }
  const char *what() const { return m_what; }
  qint64 bound() const { return m_bound; }
  bool bounded() const { return m_bound >= 0; }
  bool interruptible() const { return static_cast<bool>(m_interrupt); }
  void interrupt() const {
    if (m_interrupt)
      m_interrupt();
  }

  // A command that may change what the server holds is about to leave owner (a protocol control,
  // at its own mark of the command): from now on the wait of owner's window is one for a change's
  // outcome, whose close waits for it. False when that window's close has already cut its waits
  // short: the command must not leave (nothing of the change was sent).
  static bool changeLeaves(const QObject *owner);

  // The window layer's watcher: told when a notice starts and when it ends, and when a change
  // leaves (true, by default, lets it go).
  struct Watcher {
    virtual ~Watcher() = default;
    virtual void waitStarted(WaitNotice &notice) = 0;
    virtual void waitEnded(WaitNotice &notice) = 0;
    virtual bool changeLeaving(const QObject *) { return true; }
  };
  static void setWatcher(Watcher *watcher);

private:
  QPointer<const QObject> m_owner;
  const char *m_what;
  qint64 m_bound;
  std::function<void()> m_interrupt;
};

} // namespace plat

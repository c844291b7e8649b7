#pragma once

#include <QObject>
#include <QPointer>

#include <functional>

namespace plat {

// A wait that lets events run (a protocol control's wait for a reply, a program's nested event
// loop) announces itself for as long as it runs, so that the window layer can judge whether the
// window that started it guards it, and interrupt it when that window is closed. The window
// layer (plat::ui::WaitGuard) watches; without it a notice does nothing.
class WaitNotice {
public:
  // owner: the object that waits (its window, if it has one, is the wait's window). what: the
  // primitive, for the report. interrupt: ends the wait early (as a failure of its own), or empty
  // where the wait cannot be cut short.
  WaitNotice(const QObject *owner, const char *what, std::function<void()> interrupt = {});
  ~WaitNotice();
  WaitNotice(const WaitNotice &) = delete;
  WaitNotice &operator=(const WaitNotice &) = delete;

  const QObject *owner() const { return m_owner; }
  const char *what() const { return m_what; }
  bool interruptible() const { return static_cast<bool>(m_interrupt); }
  void interrupt() const {
    if (m_interrupt)
      m_interrupt();
  }

  // The window layer's watcher: told when a notice starts and when it ends.
  struct Watcher {
    virtual ~Watcher() = default;
    virtual void waitStarted(WaitNotice &notice) = 0;
    virtual void waitEnded(WaitNotice &notice) = 0;
  };
  static void setWatcher(Watcher *watcher);

private:
  QPointer<const QObject> m_owner;
  const char *m_what;
  std::function<void()> m_interrupt;
};

} // namespace plat

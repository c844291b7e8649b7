#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>

namespace plat::ui {

// One rule for every wait that lets events run (a network exchange, another program's start):
// whatever the user does meanwhile cannot pull the wait's objects away or start it again.
//
// While a guard lives:
// - a close of its window (a window manager's close or close()) is held: the guard's cancel,
//   when it has one, runs at once, and the close itself is carried out from the event loop
//   after the window's last guard has ended and no modal window is open over it, so that
//   whatever the window frees on closing outlives the wait and the code that returns from it;
//   Escape on a waiting dialog is dropped;
// - the same command of the same window cannot start: a second guard with that command is not
//   started(), and its caller returns without doing anything.
// Guards nest: one for the command at the top of a handler, further ones (often without a
// command) deeper down where a wait has a cancel of its own. Everything runs on the GUI thread.
class WaitGuard {
public:
  // window: the window whose command starts the wait (its top-level window counts), or nullptr
  // for a wait that no window started. command: the command's name; empty for a step of a wait
  // already guarded, never refused. cancel: what a close of the window does during this wait.
  explicit WaitGuard(QWidget *window, const QString &command = {},
                     std::function<void()> cancel = {});
  ~WaitGuard();
  WaitGuard(const WaitGuard &) = delete;
  WaitGuard &operator=(const WaitGuard &) = delete;

  // Ends the wait now, as leaving its scope would: code that closes its own window once the wait
  // is over calls this first, so that its close is not held.
  void end();

  // False when the same command of the window was already waiting: nothing is guarded then.
  bool started() const { return m_started; }
  explicit operator bool() const { return m_started; }
  // True once a close of the window arrived during the wait (it is carried out afterwards).
  bool closeHeld() const;

  // True while a wait of the window runs: one started by command, or any one when it is empty.
  static bool busy(const QWidget *window, const QString &command = {});

private:
  friend class WaitCloseFilter;
  QPointer<QWidget> m_window;
  QString m_command;
  std::function<void()> m_cancel;
  bool m_started = false;
};

} // namespace plat::ui

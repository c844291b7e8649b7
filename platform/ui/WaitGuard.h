#pragma once

#include "platform/ui/NoWindow.h"

#include <QPointer>
#include <QString>
#include <QWidget>

#include <cstddef>
#include <functional>
#include <initializer_list>
#include <vector>

namespace plat::ui {

// One rule for every wait that lets events run (a network exchange, another program's start):
// whatever the user does meanwhile cannot pull the wait's objects away or start it again.
//
// While a guard lives:
// - a close of its window (a window manager's close or close()) is held: the guard's cancel,
//   when it has one, runs at once, and the close itself is carried out from the event loop
//   after the window's last guard has ended and no modal window is open over it, so that
//   whatever the window frees on closing outlives the wait and the code that returns from it;
//   Escape on a waiting window is the guard's cancel when it has one; else, while no change that
//   has left is under way, it cuts the window's waits short as a close does, and the window
//   stays; during such a change it is dropped;
// - the same command of the same window cannot start: a second guard with that command is not
//   started(), and its caller returns without doing anything.
// - the window takes no user input at all (mouse, keys, wheel, drops, shortcuts, context menus),
//   nor do the windows over it that were shown before the wait began (they feed it), except the
//   wait's Cancel (cancelWidget()), the window's close, and the widgets the window names as
//   independent of its waits (independent()); windows shown during the wait (its questions, its
//   progress) take input as usual. The window shows a busy cursor meanwhile, and disable() greys
//   chosen commands as well;
// - a close during a wait with no cancel of its own interrupts the waits that can be cut short
//   (the protocol controls' replies), and the boxes that report the interruption are not shown;
//   where nothing can be cut short, the window is greyed at once: it closes when the wait ends.
//   A held close is carried out for a hidden window too; only a window already gone is skipped.
// Guards nest: one for the command at the top of a handler, further ones (often without a
// command) deeper down where a wait has a cancel of its own. Everything runs on the GUI thread.
//
// Every primitive that runs events while it waits announces itself (plat::WaitNotice), with the
// longest it can last; one that runs while no guard of its window lives (for an object outside
// every window, the window named for it with belongsTo; a wait of no window needs a NoWindow guard
// while a window is shown) is reported to the unguarded-wait handler: a warning, and in the test
// programs a failure of the test that walked it. So is a wait the user cannot leave: every wait
// either ends within its bound (its reply time-out, its timer) or has a live Cancel, a cancel of a
// guard of its window that no change under way holds back, which the window's Cancel, Escape and
// close each run (a wait of no window has only its bound). So is a wait that only reads (no
// change of its window has left) that the user cannot leave at once: it must be one that can be
// cut short (a close, Escape and the program's end cut it), or have a live Cancel, or be over
// within half a second; only a change that has left holds its window, for its outcome. So is
// every enabled, shown input
// widget of a waiting window that would still take input (neither refused by the guards nor named
// independent).
//
// Apart from the waits, a keyboard command (a mnemonic or other shortcut, Enter or Return) first
// ends an open cell editor or box editor and keeps what was typed, as a click on the command does.
class WaitGuard {
public:
  // A wait that no window started (a question to another program): named so, never by leaving
  // the window out.
  using NoWindow = plat::ui::NoWindow;

  // window: the window whose command starts the wait (its top-level window counts), named by the
  // caller, never taken from which window is active. A window missing at run time while a window
  // is shown is reported as an unguarded wait. command: the command's name; empty for a step of
  // a wait already guarded, never refused. cancel: what a close of the window does during this
  // wait.
  explicit WaitGuard(QWidget *window, const QString &command = {},
                     std::function<void()> cancel = {});
  explicit WaitGuard(NoWindow, const QString &command = {}, std::function<void()> cancel = {});
  // A wait names its window: a null one cannot be written.
  WaitGuard(std::nullptr_t, const QString & = {}, std::function<void()> = {}) = delete;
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

  // Declares the wait a change to the server under way (the command may have left): from now
  // until the guard ends, a close of the window cuts nothing short and runs no cancel; it is
  // held until the change's outcome is known (the wait ends within its reply time-out), and the
  // boxes that tell the outcome are shown. Only waits that change nothing are cut by a close.
  // A protocol control's changing command (plat::WaitNotice::changeLeaves) declares it by itself
  // for every guard of its window, as the command leaves; one that would leave after a close cut
  // the window's waits short is not sent. Until then a close cuts the wait short at once.
  void holdForChange();
  bool holdsChange() const { return m_change; }

  // Greys these widgets (the window's commands that touch what the wait produces) until the
  // wait ends, when each that was enabled and still exists is enabled again. Input to them is
  // refused during the wait in any case; greying shows it.
  void disable(std::initializer_list<QWidget *> widgets);

  // Names the wait's Cancel: the one widget of the window (with what it holds) that takes input
  // during this wait.
  void cancelWidget(QWidget *cancel);

  // Names a widget (with what it holds) as independent of its window's waits: it takes input
  // while the window waits. Only for commands that touch nothing any wait of the window uses,
  // produces or sends; each is listed in the README's waits table.
  static void independent(QWidget *widget);
  static bool isIndependent(const QWidget *widget);

  // True when user input aimed at widget is refused now (a wait of its window lives).
  static bool refusesInput(const QWidget *widget);

  // Names the window whose waits object's waits are (object and the objects under it): for an
  // object outside every window, a connection a window opened. Its waits are then judged, and
  // cut short by a close, as that window's. nullptr takes the name back.
  static void belongsTo(QObject *object, QWidget *window);

  // The window object's waits and boxes are for: the window named for it or one of its parents
  // (belongsTo), else the window of the first widget among it and its parents; nullptr for none.
  static QWidget *windowOf(const QObject *object);

  // True while a wait of the window runs: one started by command, or any one when it is empty.
  static bool busy(const QWidget *window, const QString &command = {});

  // Cuts short the waits of the window that can be (see plat::WaitNotice): a Cancel offered
  // during a wait calls it. False when none could be.
  static bool interruptWaits(const QWidget *window);

  // The program's end: every wait that only reads is left at once, of every window (shown or not:
  // a splash, a window still loading), cut short as Escape cuts it, with no box for what it
  // leaves undone, and the waits those windows start until their guards end are cut too. A
  // change under way keeps its wait for its outcome; a wait with a cancel of its own (a question)
  // is left as the end answers or closes its window. ProgramEnd calls it, so that a stop signal
  // leaves every read.
  static void leaveReadOnlyWaits();

  // True while the window's close waits for a wait to end.
  static bool closePending(const QWidget *window);
  // True while a close interrupted a wait and has not been carried out yet: the boxes that
  // report the interruption are not shown.
  static bool quietForClose();
  // True while the user cut the window's waits short (its close, or Escape while only reads were
  // under way) and they have not ended: what the cut wait leaves undone is not reported as a
  // failure (the window's boxes are not shown meanwhile), and nothing new is asked of a peer for
  // it.
  static bool cutShort(const QWidget *window);

  // A network wait (a protocol control's reply, a send) that only read when it ran: its window
  // (by object name, "" for none) and whether a command of that window started it. Every one the
  // process ran is kept, so that a test walking a program's roads can find those its list of
  // waits that only read (ProgramStates.h) does not name.
  struct SeenWait {
    QString window;
    QString what;
    bool command = false;
    bool operator==(const SeenWait &) const = default;
  };
  static std::vector<SeenWait> readOnlyWaitsSeen();
  static void forgetWaitsSeen();

  // Where unguarded waits are reported; an empty handler restores the default (a warning).
  // Returns the handler it replaces.
  using UnguardedWaitHandler = std::function<void(const QString &report)>;
  static UnguardedWaitHandler setUnguardedWaitHandler(UnguardedWaitHandler handler);
  // Hands a breach of the rule found elsewhere (a box that names no window) to that handler.
  static void reportBreach(const QString &report);

private:
  WaitGuard(QWidget *window, const QString &command, std::function<void()> cancel, bool noWindow);
  friend class WaitCloseFilter;
  friend class WaitWatcher;
  friend class WaitInputFilter;
  QPointer<QWidget> m_window;
  QString m_command;
  std::function<void()> m_cancel;
  std::vector<QPointer<QWidget>> m_disabled;
  // The windows over this one that were shown when the wait began, and the wait's Cancel.
  std::vector<QPointer<QWidget>> m_feeding;
  QPointer<QWidget> m_cancelWidget;
  bool m_started = false;
  bool m_change = false;
  bool m_noWindow = false;
};

} // namespace plat::ui

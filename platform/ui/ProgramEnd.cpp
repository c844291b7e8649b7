#include "platform/ui/ProgramEnd.h"

#include "platform/ui/MsgBox.h"
#include "platform/ui/ProgramLoop.h"
#include "platform/ui/WaitGuard.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCoreApplication>
#include <QDialog>
#include <QMessageBox>
#include <QPoint>
#include <QPointer>
#include <QSocketNotifier>
#include <QStringList>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>
#include <utility>

namespace plat::ui {

namespace {

struct EndState {
  bool pending = false;
  bool finished = false;
  int code = 0;
  ProgramEnd::Finish finish;
  int stopSignal = 0;
  // The carry-out scheduled and not yet run: one at a time.
  bool scheduled = false;
  // Counts the ends asked for, so that a window reused from an earlier one starts afresh.
  int generation = 0;
  // The process's bound (boundTheProcess), 0 for none.
  int processBoundMs = 0;
};

EndState &state() {
  static EndState s;
  return s;
}

const char *const kTries = "plat_ui_endTries";

int g_signalPipe[2] = {-1, -1};
std::function<void()> g_beforeStopEnd;
std::function<void()> g_atForcedEnd;

// The process ends without its finish: what must not outlive it goes first.
void runForcedEnd() {
  if (const std::function<void()> last = std::exchange(g_atForcedEnd, {}))
    last();
}

void onStopSignal(int signalNumber) {
  const char number = char(signalNumber);
  [[maybe_unused]] const ssize_t written = ::write(g_signalPipe[1], &number, 1);
}

// Closes an open question as its "no change" answer would: Cancel, else No, else the box's own
// Escape answer; a dialog is rejected, and one that stays (its reject does nothing) is closed, then
// hidden, which ends its event loop.
void answerNoChange(QWidget *window) {
  const QPoint seen = window->property(kTries).toPoint();
  const int tries = seen.x() == state().generation ? seen.y() : 0;
  window->setProperty(kTries, QPoint(state().generation, tries + 1));
  if (auto *box = qobject_cast<QMessageBox *>(window);
      box != nullptr && tries == 0 && answerBoxNoChange(box))
    return;
  // A window waiting on a peer is closed as its user would close it, as often as it takes: the
  // wait's own rule (cancel it, or hold the close until a change's outcome is known) decides.
  if (WaitGuard::busy(window)) {
    window->close();
    return;
  }
  auto *dialog = qobject_cast<QDialog *>(window);
  if (dialog != nullptr && tries == 0)
    dialog->reject();
  else if (tries <= 1)
    window->close();
  else
    window->hide();
}

void closeLateWindows() {
  if (!state().pending || !state().finished || state().stopSignal == 0)
    return;
  const QWidgetList windows = QApplication::topLevelWidgets();
  for (const QPointer<QWidget> window : windows)
    if (window != nullptr && window->isVisible() && window->isModal())
      answerNoChange(window);
  QTimer::singleShot(50, qApp, closeLateWindows);
}

// The windows still shown, by name, for the report of an end that overran its bound.
QString windowsShown() {
  QStringList names;
  for (const QWidget *window : QApplication::topLevelWidgets())
    if (window->isVisible())
      names << (window->objectName().isEmpty()
                    ? QString::fromLatin1(window->metaObject()->className())
                    : window->objectName());
  return names.isEmpty() ? QStringLiteral("none") : names.join(QStringLiteral(", "));
}

// The end of this generation has not left the event loop within the process's bound: whatever
// holds it, the process ends now.
void overdue(int generation) {
  EndState &s = state();
  if (s.generation != generation || !s.pending)
    return;
  WaitGuard::reportBreach(
      QStringLiteral("The program's end did not finish within %1 s; windows shown: %2. The program "
                     "ends now.")
          .arg(s.processBoundMs / 1000)
          .arg(windowsShown()));
  runForcedEnd();
  std::fflush(stderr);
  if (s.stopSignal != 0) {
    ::signal(s.stopSignal, SIG_DFL);
    ::raise(s.stopSignal);
  }
  ::_exit(s.code != 0 ? s.code : 1);
}

void carryOut() {
  EndState &s = state();
  s.scheduled = false;
  if (!s.pending || s.finished)
    return;
  // The end holds only for a change under way: every read of every window (a splash's check, a
  // window still loading, none of them modal) is left at once.
  WaitGuard::leaveReadOnlyWaits();
  bool open = false;
  // A menu open over a window goes first, as a click elsewhere would take it away.
  for (int menus = 0; QApplication::activePopupWidget() != nullptr && menus < 8; ++menus) {
    open = true;
    QApplication::activePopupWidget()->close();
  }
  const QWidgetList windows = QApplication::topLevelWidgets();
  for (const QPointer<QWidget> window : windows) {
    if (window == nullptr || !window->isVisible() || !window->isModal())
      continue;
    open = true;
    answerNoChange(window);
  }
  // The askers' event loops return first, so that nothing an asker still holds goes under it.
  if (open || QApplication::activeModalWidget() != nullptr) {
    s.scheduled = true;
    QTimer::singleShot(20, qApp, carryOut);
    return;
  }
  s.finished = true;
  // After a stop signal nobody is there to answer: boxes the unload raises are answered in turn.
  if (s.stopSignal != 0)
    QTimer::singleShot(50, qApp, closeLateWindows);
  if (s.finish)
    s.finish(s.code);
  else
    endProgramLoop(s.code);
}

} // namespace

void ProgramEnd::setFinish(Finish finish) {
  state().finish = std::move(finish);
}

void ProgramEnd::request(int code) {
  EndState &s = state();
  // An end asked for once the last one was carried out (a window loaded again after it, as the
  // tests do) is an end of its own.
  if (s.finished) {
    s.finished = false;
    s.pending = false;
  }
  const bool fresh = !s.pending;
  if (fresh)
    ++s.generation;
  s.code = s.pending ? std::max(s.code, code) : code;
  s.pending = true;
  if (fresh && s.processBoundMs > 0)
    QTimer::singleShot(s.processBoundMs, qApp,
                       [generation = s.generation] { overdue(generation); });
  if (s.scheduled)
    return;
  s.scheduled = true;
  QTimer::singleShot(0, qApp, carryOut);
}

bool ProgramEnd::pending() {
  return state().pending;
}

bool ProgramEnd::finished() {
  return state().finished;
}

int ProgramEnd::exitCode() {
  return state().code;
}

void ProgramEnd::endOnStopSignals(std::function<void()> first) {
  g_beforeStopEnd = std::move(first);
  if (g_signalPipe[0] >= 0 || ::pipe2(g_signalPipe, O_CLOEXEC | O_NONBLOCK) != 0)
    return;
  auto *notifier =
      new QSocketNotifier(g_signalPipe[0], QSocketNotifier::Read, QCoreApplication::instance());
  QObject::connect(notifier, &QSocketNotifier::activated, [] {
    char number = 0;
    while (::read(g_signalPipe[0], &number, 1) == 1) {
      EndState &s = state();
      if (s.stopSignal != 0) {
        // Asked twice: the program ends now, as the signal does by default.
        if (g_beforeStopEnd)
          g_beforeStopEnd();
        runForcedEnd();
        ::signal(number, SIG_DFL);
        ::raise(number);
        return;
      }
      // The end is asked first: should the program's own first step raise a box (a log that
      // cannot be written), the end answers it.
      s.stopSignal = number;
      request(0);
      if (g_beforeStopEnd)
        g_beforeStopEnd();
    }
  });
  struct sigaction action {};
  action.sa_handler = onStopSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  for (const int number : {SIGTERM, SIGINT, SIGHUP, SIGQUIT})
    ::sigaction(number, &action, nullptr);
}

int ProgramEnd::stopSignal() {
  return state().stopSignal;
}

void ProgramEnd::raiseStopSignal() {
  const int number = state().stopSignal;
  if (number == 0)
    return;
  ::signal(number, SIG_DFL);
  ::raise(number);
}

bool ProgramEnd::closeWindow(QWidget *window) {
  const QPointer<QWidget> target = window;
  if (target == nullptr || !target->isVisible())
    return true;
  target->close();
  if (target == nullptr || !target->isVisible())
    return true;
  // Held by a wait of the window: carried out when the wait ends, within its bound.
  if (WaitGuard::closePending(target) || WaitGuard::busy(target))
    return false;
  WaitGuard::reportBreach(
      QStringLiteral("The window %1 refused the program's end: its close was ignored with no "
                     "wait of it running.")
          .arg(target->objectName()));
  target->hide();
  return true;
}

void ProgramEnd::boundTheProcess(int boundMs) {
  state().processBoundMs = std::max(boundMs, 0);
}

void ProgramEnd::atForcedEnd(std::function<void()> last) {
  g_atForcedEnd = std::move(last);
}

void ProgramEnd::reset() {
  EndState &s = state();
  // A bound still counting belongs to the end forgotten.
  ++s.generation;
  s.pending = false;
  s.finished = false;
  s.code = 0;
  s.finish = {};
  s.stopSignal = 0;
  // A carry-out still scheduled finds nothing pending.
}

} // namespace plat::ui

#pragma once

#include <functional>

class QWidget;

namespace plat::ui {

// One way out of a program. Every end that is not the user's own close with nothing open (a
// failed load, a login given up, a stop signal, a close that reaches the main window while a
// question is open) goes through request(): from the event loop, every question and modal window
// still open is closed, answered as Cancel (or No, where it has no Cancel) would answer it, and
// once none is open the program's finish runs (it unloads the main window and leaves the event
// loop). The askers find pending() true when their question returns, and act on nothing; no change
// to a server starts once the end is pending. After a stop signal, boxes the unload raises are
// answered too, since nobody is there to answer them. Everything runs on the GUI thread.
//
// The end is bounded: a window's close is held only by a wait of it (which ends within its reply
// time-out, or at once when nothing is under way); a close the end asks for is never refused
// otherwise (closeWindow). A program that bounds its process (boundTheProcess, from main) ends
// at the latest kBoundMs after the end was asked, whatever still runs.
class ProgramEnd {
public:
  // The longest an end may take: a change under way holds a close for its reply time-out (60 s),
  // then the unload runs.
  static constexpr int kBoundMs = 75000;

  // What carries the end out once nothing is open over the program, with the exit code: the
  // program sets it when its main window loads. Without one the end leaves every event loop
  // (QCoreApplication::exit), which the programs never use while a test runs.
  using Finish = std::function<void(int code)>;
  static void setFinish(Finish finish);

  // Asks for the end; the highest code asked for is the exit code. Returns at once: the end is
  // carried out from the event loop, after the caller (a box's handler, a socket's) has returned.
  // Asked again once an end was carried out, it is a new end.
  static void request(int code = 0);
  // True from the request on.
  static bool pending();
  // True once the finish ran.
  static bool finished();
  static int exitCode();

  // Routes SIGTERM, SIGINT, SIGHUP and SIGQUIT into request(), through the event loop: the end is
  // asked, then first runs (at once, before the end is carried out; a box it raises is answered
  // by the end), then the end closes what is open. A second stop signal runs first again and ends
  // the program at once, as the signal does by default.
  static void endOnStopSignals(std::function<void()> first = {});
  // The stop signal that asked for the end, 0 for none.
  static int stopSignal();
  // Once the program has unloaded after a stop signal: ends it by that signal, as the signal
  // would have (its parent sees it ended by the signal). Does nothing without one.
  static void raiseStopSignal();

  // Closes one of the program's windows for the end, as its finish does: true once it is closed
  // (or was not shown), false while a wait of the window holds the close (ask again from the event
  // loop: the wait ends within its bound). A window that refuses the close with no wait of it
  // running breaks the ends' rule: that is reported (see WaitGuard::reportBreach) and the window
  // is hidden, so that the end goes on.
  static bool closeWindow(QWidget *window);

  // From main(): the process ends at the latest boundMs after an end was asked, should its finish
  // not have left the event loop by then (reported as a breach, then the exit code asked for, or
  // the stop signal's own end).
  static void boundTheProcess(int boundMs = kBoundMs);

  // What must not outlive the process however it ends (a cache of secrets): run, on the GUI
  // thread, just before the process is ended without its finish (the bound overrun, a second
  // stop signal). The finish itself takes care of it on the ordinary road.
  static void atForcedEnd(std::function<void()> last);

  // Forgets an end and the finish (the tests, between programs run in one process).
  static void reset();
};

} // namespace plat::ui

#pragma once

#include <functional>

namespace plat::ui {

// One way out of a program. Every end that is not the user's own close with nothing open (a
// failed load, a login given up, a stop signal, a close that reaches the main window while a
// question is open) goes through request(): from the event loop, every question and modal window
// still open is closed, answered as Cancel (or No, where it has no Cancel) would answer it, and
// once none is open the program's finish runs (it unloads the main window and leaves the event
// loop). The askers find pending() true when their question returns, and act on nothing; no change
// to a server starts once the end is pending. After a stop signal, boxes the unload raises are
// answered too, since nobody is there to answer them. Everything runs on the GUI thread.
class ProgramEnd {
public:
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

  // Routes SIGTERM, SIGINT, SIGHUP and SIGQUIT into request(), through the event loop: first runs
  // (at once, before the end is carried out), then the end closes what is open. A second stop
  // signal ends the program at once, as the signal does by default.
  static void endOnStopSignals(std::function<void()> first = {});
  // The stop signal that asked for the end, 0 for none.
  static int stopSignal();
  // Once the program has unloaded after a stop signal: ends it by that signal, as the signal
  // would have (its parent sees it ended by the signal). Does nothing without one.
  static void raiseStopSignal();

  // Forgets an end and the finish (the tests, between programs run in one process).
  static void reset();
};

} // namespace plat::ui

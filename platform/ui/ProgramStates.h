#pragma once

// What every program lists of itself: each state it can be in (start-up included) and the ends
// that leave it. One list per program, in its own code; the end matrices are generated over it,
// so a state added to the list joins them, and a test that meets a window or box no state names
// fails (see tests/support/ProgramEnds.h).

namespace plat::ui {

// The ends a state can be left by, besides a stop signal, which leaves every state.
enum EndWay : unsigned {
  EndClose = 1u << 0,  // the window's close (its close box, Alt+F4): the program ends
  EndCancel = 1u << 1, // its Cancel button ends the program
  EndEscape = 1u << 2, // Escape ends the program
  EndOK = 1u << 3,     // its OK ends the program (a terminating error's box, a last notice)
  EndNo = 1u << 4,     // its No ends the program (a question whether to stay)
};

// A window whose close, Cancel and Escape each end the program (a login, a wizard).
inline constexpr unsigned kEndsOfALeavingWindow = EndClose | EndCancel | EndEscape;
// A box whose OK, close and Escape each end the program (a terminating error).
inline constexpr unsigned kEndsOfAFinalBox = EndOK | EndClose | EndEscape;

struct ProgramState {
  // A short name, the rows' name in the tests.
  const char *id;
  // What the user sees, as the README names it.
  const char *name;
  // Before the main window exists: the tests drive the real program to it.
  bool startUp;
  // The window that shows the state: its object name ("MsgBox" for a message box).
  const char *window;
  // A box: the start of its text, or its title; a wait: the status its window shows; "" for none.
  const char *text;
  // How it can be left besides a stop signal (EndWay, added together); 0: only by a stop signal
  // or by the program's end closing it.
  unsigned ends;
  // The exit status of the ends it lists (a stop signal's end ends by the signal).
  int exitCode;
};

// A wait that only reads: a listing, a loading read, a download, a connection attempt, a log-in
// check. It changes nothing, so it holds nothing: Escape, its window's close and a stop signal
// each leave it at once (and the window's Cancel, where the wait has one); what it leaves undone
// is not told as a failure. Escape leaves the window up; a close closes it. Every program lists its
// own beside its states, and the waits matrix is generated over the list (each wait against a peer
// that never answers, crossed with every way out), so a wait added to the list joins it, and a
// driver for a wait it does not name fails. What cannot be listed holds by the window layer's own
// check: a wait that only reads and could not be left at once fails the test that walked it (see
// WaitGuard).
struct ReadOnlyWait {
  // A short name, the rows' name in the tests.
  const char *id;
  // What the user sees waiting, as the README names it.
  const char *name;
  // The window that waits: its object name.
  const char *window;
  // The peer's step the wait hangs at when the peer never answers: the line the peer receives
  // (its start), or "connect" for a connection attempt, "broadcast" for a search.
  const char *hangsAt;
  // Escape reaches it: its window is shown and waits. False for a window not shown yet (a load
  // before the window comes up) and for a background wait of a window whose commands stay live
  // meanwhile (their keys are theirs); its close and a stop signal leave it all the same.
  bool escape;
  // Its window's Cancel button leaves it too (besides Escape, the close and a stop signal).
  bool cancel;
};

} // namespace plat::ui

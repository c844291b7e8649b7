#pragma once

// The program's own event loop, which its main runs once its first window is up, and the one
// way to end it. An end asked for while a box's or a wait's loop runs inside it leaves those
// first, as Qt's exit does. Asked for while no program loop runs (a start-up that failed before
// it, or tests that drive the windows from their own waits), it ends nothing: Qt's quit flag,
// once set outside QApplication::exec(), would make every later event loop of the process,
// every box and every wait, return at once.

namespace plat::ui {

// Runs the program's loop until endProgramLoop(); returns the code it was given.
int runProgramLoop();

// Ends the program's loop with this code, when it runs.
void endProgramLoop(int code);

} // namespace plat::ui

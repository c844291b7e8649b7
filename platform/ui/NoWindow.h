#pragma once

namespace plat::ui {

// Names a wait or a box that no window of the program started (a question to another program, a
// box before the first window opens): said so, never by leaving the window out.
struct NoWindow {};

} // namespace plat::ui

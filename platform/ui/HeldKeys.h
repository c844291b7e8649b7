#pragma once
// A key held down repeats, and a repeat belongs to the press that began it: it reaches only the
// window that press went to. A Return held from a login does not press the next window's button
// nor answer the box that comes up, and one held on a dialog's Done or a box's OK does not go on
// into the window under it once that closes. A repeat is known by the window system's mark or,
// where the desktop sends it as a release and a press of the same instant without the mark, by
// that instant. The watch starts with the application.

class QKeyEvent;

namespace plat::ui {

// Whether a key event continues a press already down (the desktop's repeat).
bool isKeyRepeat(const QKeyEvent *event);

// Starts the application's watch of held keys (done at the application's start).
void installHeldKeys();

} // namespace plat::ui

#pragma once

#include <QMargins>
#include <QPoint>
#include <QRect>

class QWidget;

namespace plat::ui {

// Where windows stand, for every program's position load and save. A place is always the
// frame's top-left (title bar and borders included), as the window manager shows it: stored and
// restored in those terms a window opens where it closed. (On X11 a top-level window's pos() is
// the frame's place while geometry() is the inner area; mixing the two moves a window by its
// title bar's height each time it opens.)

// The frame's top-left of a top-level window.
QPoint framePosition(const QWidget *window);

// Puts the window's frame at `frame`, kept whole on the screen it lands on. Works before the
// window is shown: the inner area goes where the frame's size, as last seen on a framed window,
// puts it, and once the window manager has framed the window it is moved again if that was off.
void placeFrame(QWidget *window, QPoint frame);

// Centres the window on its laid-out size (the size it shows with, not the one before layout):
// over `owner` when one is given and shown, else on the work area of the primary screen.
void centreWindow(QWidget *window, const QWidget *owner = nullptr);

// The frame's top-left that centres the window as centreWindow would, without moving it.
QPoint centredFramePosition(QWidget *window, const QWidget *owner = nullptr);

// `frame` moved into `area` as far as needed to be whole on it; a frame larger than the area
// keeps its top-left corner (the title bar) on it.
QRect keptOnScreen(const QRect &frame, const QRect &area);

// The frame's margins as last seen on a framed window (none before any was framed).
QMargins knownFrameMargins();

} // namespace plat::ui

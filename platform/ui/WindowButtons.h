#pragma once

class QWidget;

namespace plat::ui {

// The minimise and maximise buttons a top-level window's title bar offers: those its flags give
// it, as Qt declares them to the window system (no title bar, no buttons); a window fixed in size
// has no maximise, whatever its flags say.
struct TitleButtons {
  bool minimise = false;
  bool maximise = false;
};
TitleButtons titleButtons(const QWidget *window);

// Makes the window manager offer the window the buttons its flags give, where the declared hints
// alone do not. Called as the window shows, before it is mapped (the watch on every window in
// WindowPlace.cpp does so for every program).
void applyTitleButtons(QWidget *window);

} // namespace plat::ui

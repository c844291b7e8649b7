#pragma once

#include <functional>

class QObject;

namespace plat::ui {

// The waits of the programs name the object that waits (a window, or an object inside one): each
// announces itself while it runs (plat::WaitNotice), so that a wait no guard covers is reported
// (see WaitGuard), and its window's close or Escape can cut it short: waitFor then returns false
// with done() not met, pause returns early. The forms without an owner are for callers that drive
// the windows from outside, as the tests do.
void doEvents(const QObject *owner);
bool waitFor(const QObject *owner, const std::function<bool()> &done, int timeoutMs);
void pause(const QObject *owner, int ms);

// Lets pending window, timer and network events run once, then returns.
void doEvents();

// Pumps the event loop until done() returns true (true) or timeoutMs has passed (false).
// timeoutMs < 0 waits without a deadline. done() is checked before the first round.
bool waitFor(const std::function<bool()> &done, int timeoutMs);

// Pumps the event loop for ms milliseconds, so the window stays painted while the caller waits.
void pause(int ms);

} // namespace plat::ui

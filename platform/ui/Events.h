#pragma once

#include <functional>

namespace plat::ui {

// Lets pending window, timer and network events run once, then returns.
void doEvents();

// Pumps the event loop until done() returns true (true) or timeoutMs has passed (false).
// timeoutMs < 0 waits without a deadline. done() is checked before the first round.
bool waitFor(const std::function<bool()> &done, int timeoutMs);

// Pumps the event loop for ms milliseconds, so the window stays painted while the caller waits.
void pause(int ms);

} // namespace plat::ui

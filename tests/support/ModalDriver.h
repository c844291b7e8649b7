#pragma once

// Drives modal windows the way a user does: the call that opens one blocks, so what the user
// does in it is scheduled before, and runs once the window is up.

#include <QString>
#include <QWidget>

#include <functional>

namespace suite::test {

// Runs action on the modal window named objectName as soon as it is the active modal window.
// It polls rather than waits, so work still running under the opening call (a transfer, say)
// goes on. A window that has not come up within 30 s fails the test, and whatever modal window
// is up instead is closed so that the test ends rather than hangs.
void onModal(const QString &objectName, const std::function<void(QWidget *)> &action);
// True when every window scheduled for has come up.
bool allModalsSeen();
// Drops the waits still pending, so that none acts on a later test's windows.
void cancelModalWaits();

} // namespace suite::test

#pragma once

// What the read-only waits matrices share (each program's list of its waits that only read x every
// way out that reaches the wait): the ways out, which of them reach a listed wait, and the user
// taking one on the waiting window. Header-only.

#include "platform/ui/ProgramStates.h"
#include "tests/support/WaitActions.h"

#include <QPushButton>
#include <QTest>
#include <QWidget>

#include <csignal>
#include <vector>

namespace suite::test {

enum class LeaveWay { Escape, Close, Stop, Cancel };

inline const char *leaveWayName(LeaveWay way) {
  switch (way) {
  case LeaveWay::Escape:
    return "Escape";
  case LeaveWay::Close:
    return "the window's close";
  case LeaveWay::Stop:
    return "a stop signal";
  case LeaveWay::Cancel:
    break;
  }
  return "its Cancel";
}

// The ways out that reach the wait: its window's close and a stop signal always, Escape where the
// window is shown and waits, the window's Cancel where the wait has one.
inline std::vector<LeaveWay> waysOut(const plat::ui::ReadOnlyWait &wait) {
  std::vector<LeaveWay> ways;
  if (wait.escape)
    ways.push_back(LeaveWay::Escape);
  ways.push_back(LeaveWay::Close);
  ways.push_back(LeaveWay::Stop);
  if (wait.cancel)
    ways.push_back(LeaveWay::Cancel);
  return ways;
}

// The user leaves the wait of window: Escape where the focus is, the close as a window manager
// sends it, a stop signal to the program (its handler must be installed), or a click on the
// window's Cancel ("cmdCancel", else "btnCancel").
inline void leaveWait(LeaveWay way, QWidget *window) {
  switch (way) {
  case LeaveWay::Escape:
    QTest::keyClick(window->focusWidget() != nullptr ? window->focusWidget() : window,
                    Qt::Key_Escape);
    break;
  case LeaveWay::Close:
    closeAsWindowManager(window);
    break;
  case LeaveWay::Stop:
    ::raise(SIGTERM);
    break;
  case LeaveWay::Cancel: {
    auto *cancel = window->findChild<QPushButton *>(QStringLiteral("cmdCancel"));
    if (cancel == nullptr)
      cancel = window->findChild<QPushButton *>(QStringLiteral("btnCancel"));
    if (cancel != nullptr)
      QTest::mouseClick(cancel, Qt::LeftButton);
    break;
  }
  }
}

} // namespace suite::test

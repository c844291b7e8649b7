#pragma once

// What the programs' end matrices share (every end of a program x every question it can have
// open): seeing a question come up as the user sees it, and telling what is open. Header-only.

#include "platform/ui/ProgramEnd.h"
#include "platform/ui/ProgramStates.h"

#include <QApplication>
#include <QCloseEvent>
#include <QMessageBox>
#include <QSpontaneKeyEvent>
#include <QTimer>
#include <QWidget>

#include <gtest/gtest.h>

#include <cstddef>
#include <functional>
#include <memory>
#include <span>
#include <vector>

namespace suite::test {

// Runs action once the top modal window matches (polled, as a user would see it come up); *seen
// tells whether it came within 30 s.
inline void whenUp(std::function<bool(QWidget *)> match, std::function<void(QWidget *)> action,
                   std::shared_ptr<bool> seen = std::make_shared<bool>(false)) {
  auto *timer = new QTimer(qApp);
  auto waited = std::make_shared<int>(0);
  QObject::connect(timer, &QTimer::timeout, timer, [=] {
    QWidget *modal = QApplication::activeModalWidget();
    if (modal != nullptr && modal->isVisible() && match(modal)) {
      timer->stop();
      timer->deleteLater();
      *seen = true;
      action(modal);
      return;
    }
    if ((*waited += 10) > 30000) {
      timer->stop();
      timer->deleteLater();
    }
  });
  timer->start(10);
}

// The states of a program's own list that its end matrix walks, in the list's order: those the
// test has a driver for (hasDriver, by the state's id). A state of the running program without a
// driver fails the test, and so does a driver for a state the list does not name (drivers: how
// many the test has). The start-up's states are driven on the real program (apps_program_ends_test)
// and here only where the test has a driver.
inline std::vector<const plat::ui::ProgramState *>
drivenStates(std::span<const plat::ui::ProgramState> states,
             const std::function<bool(const char *id)> &hasDriver, std::size_t drivers) {
  std::vector<const plat::ui::ProgramState *> driven;
  for (const plat::ui::ProgramState &state : states) {
    const bool has = hasDriver(state.id);
    if (!state.startUp) {
      EXPECT_TRUE(has) << state.id << " has no driver";
    }
    if (has)
      driven.push_back(&state);
  }
  EXPECT_EQ(driven.size(), drivers) << "a driver for a state the program does not list";
  return driven;
}

// A message box whose text starts so.
inline std::function<bool(QWidget *)> boxSaying(const QString &start) {
  return [start](QWidget *w) {
    auto *box = qobject_cast<QMessageBox *>(w);
    return box != nullptr && box->text().startsWith(start);
  };
}

// A message box with that title.
inline std::function<bool(QWidget *)> boxTitled(const QString &title) {
  return [title](QWidget *w) {
    return qobject_cast<QMessageBox *>(w) != nullptr && w->windowTitle() == title;
  };
}

// A window of that object name.
inline std::function<bool(QWidget *)> windowNamed(const QString &name) {
  return [name](QWidget *w) { return w->objectName() == name; };
}

// The user's close from the title bar, as the window system delivers it (a spontaneous event).
inline void closeAsUser(QWidget *window) {
  QCloseEvent close;
  QSpontaneKeyEvent::setSpontaneous(&close);
  qApp->notify(window, &close); // sendEvent would take the mark off
}

// True while any modal window is shown.
inline bool anyModalOpen() {
  if (QApplication::activeModalWidget() != nullptr)
    return true;
  for (QWidget *w : QApplication::topLevelWidgets())
    if (w->isVisible() && w->isModal())
      return true;
  return false;
}

} // namespace suite::test

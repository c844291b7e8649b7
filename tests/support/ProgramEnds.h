#pragma once

// What the programs' end matrices share (every end of a program x every question it can have
// open): seeing a question come up as the user sees it, and telling what is open. Header-only.

#include "platform/ui/ProgramEnd.h"

#include <QApplication>
#include <QCloseEvent>
#include <QMessageBox>
#include <QSpontaneKeyEvent>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <memory>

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

#pragma once

// What a user does while a program waits on a peer, for the tables of waits: the window's close
// as a window manager sends it, the same command again, a message box raised from a window that
// closes itself when it stops being active, the window's close while it is hidden (in the tray),
// and another command of the window. Each runs once the simulator has seen the step's line, so it
// lands inside the wait. Header-only.

#include "platform/ui/Events.h"
#include "platform/ui/MsgBox.h"
#include "tests/support/ModalDriver.h"
#include "tools/server_sim/ServerSim.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QEvent>
#include <QMessageBox>
#include <QPointer>
#include <QTimer>
#include <QWindow>

#include <functional>
#include <memory>

namespace suite::test {

// Other presses the command the table names for the row (passed where Again takes the same one).
enum class WaitAction { Close, Again, Box, CloseHidden, Other };

inline const char *waitActionName(WaitAction action) {
  switch (action) {
  case WaitAction::Close:
    return "window closed";
  case WaitAction::Again:
    return "same command again";
  case WaitAction::CloseHidden:
    return "window hidden, then closed";
  case WaitAction::Other:
    return "another command of the window";
  default:
    return "message box from a self-closing window";
  }
}

// The number of lines of service the simulator received that start with prefix.
inline int linesSeen(const sim::ServerSim &server, const QString &service, const QString &prefix) {
  int count = 0;
  for (const QString &line : server.receivedLines(service))
    if (line.startsWith(prefix, Qt::CaseInsensitive))
      ++count;
  return count;
}

// Runs action once the simulator has received one more line of service starting with prefix
// than it had now. *fired tells whether it ran.
inline void whenSeen(const sim::ServerSim &server, const QString &service, const QString &prefix,
                     std::function<void()> action, std::shared_ptr<bool> fired) {
  const int before = linesSeen(server, service, prefix);
  auto *timer = new QTimer(qApp);
  QObject::connect(timer, &QTimer::timeout, timer, [=, &server] {
    if (linesSeen(server, service, prefix) <= before)
      return;
    timer->stop();
    timer->deleteLater();
    *fired = true;
    action();
  });
  timer->start(5);
}

// A window that closes itself, deleted, when it stops being active (as an About box does).
class SelfClosingWindow : public QDialog {
public:
  explicit SelfClosingWindow(QWidget *parent) : QDialog(parent) {
    setObjectName(QStringLiteral("SelfClosingWindow"));
    setAttribute(Qt::WA_DeleteOnClose);
    plat::ui::markClosesItself(this);
  }

protected:
  void changeEvent(QEvent *event) override {
    QDialog::changeEvent(event);
    if (event->type() == QEvent::ActivationChange && !isActiveWindow() && isVisible() &&
        !plat::ui::hasOpenBox(this))
      close();
  }
};

// Over window, opens a self-closing window and raises from it a real message box, which the
// user answers with OK. *answered tells whether the box came up and was answered.
inline void boxFromSelfClosingWindow(QWidget *window, std::shared_ptr<bool> answered) {
  QPointer<SelfClosingWindow> about = new SelfClosingWindow(window);
  about->show();
  about->activateWindow();
  plat::ui::MsgBoxRecorder::setShowBoxes(true);
  onModal(QStringLiteral("MsgBox"), [answered](QWidget *box) {
    *answered = true;
    static_cast<QMessageBox *>(box)->button(QMessageBox::Ok)->click();
  });
  plat::ui::msgBox(QStringLiteral("A box raised meanwhile."));
  plat::ui::MsgBoxRecorder::setShowBoxes(false);
  if (about)
    about->close();
}

// The window's close as a window manager sends it.
inline void closeAsWindowManager(QWidget *window) {
  if (window->windowHandle() != nullptr)
    window->windowHandle()->close();
  else
    window->close();
}

// What came of an action: whether it ran, whether its box was answered, and whether the window
// was still visible right after its close.
struct WaitActionState {
  bool fired = false;
  std::shared_ptr<bool> answered = std::make_shared<bool>(false);
  bool visibleAfterClose = false;
  QElapsedTimer closedAt; // started at the close
};

// The action on the window window() gives when it runs (it may not exist yet when the action is
// set up); again presses the waiting command once more. state records what came of it.
inline std::function<void()> actionOn(WaitAction action, std::function<QWidget *()> window,
                                      std::function<void()> again,
                                      std::shared_ptr<WaitActionState> state) {
  return [=] {
    state->fired = true;
    const QPointer<QWidget> target = window();
    switch (action) {
    case WaitAction::Close:
      closeAsWindowManager(target);
      state->visibleAfterClose = target != nullptr && target->isVisible();
      state->closedAt.start();
      break;
    case WaitAction::Again:
    case WaitAction::Other:
      again();
      break;
    case WaitAction::CloseHidden:
      if (target != nullptr) {
        target->hide();
        target->close();
      }
      state->visibleAfterClose = target != nullptr && target->isVisible();
      state->closedAt.start();
      break;
    case WaitAction::Box:
      boxFromSelfClosingWindow(target, state->answered);
      break;
    }
  };
}

inline std::function<void()> actionOn(WaitAction action, QWidget *window,
                                      std::function<void()> again,
                                      std::shared_ptr<WaitActionState> state) {
  const QPointer<QWidget> held = window;
  return actionOn(
      action, [held]() -> QWidget * { return held; }, std::move(again), std::move(state));
}

// Runs action on window once the simulator has received one more line of service starting with
// prefix than it had now (see whenSeen).
inline std::shared_ptr<WaitActionState>
actWhenSeen(const sim::ServerSim &server, const QString &service, const QString &prefix,
            WaitAction action, std::function<QWidget *()> window, std::function<void()> again) {
  auto state = std::make_shared<WaitActionState>();
  whenSeen(server, service, prefix, actionOn(action, std::move(window), std::move(again), state),
           std::make_shared<bool>(false));
  return state;
}

inline std::shared_ptr<WaitActionState> actWhenSeen(const sim::ServerSim &server,
                                                    const QString &service, const QString &prefix,
                                                    WaitAction action, QWidget *window,
                                                    std::function<void()> again) {
  const QPointer<QWidget> held = window;
  return actWhenSeen(
      server, service, prefix, action, [held]() -> QWidget * { return held; }, std::move(again));
}

} // namespace suite::test

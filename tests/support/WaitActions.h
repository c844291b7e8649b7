#pragma once

// What a user does while a program waits on a peer, for the tables of waits: the window's close
// as a window manager sends it, the same command again, a message box raised from a window that
// closes itself when it stops being active, the window's close while it is hidden (in the tray),
// another command of the window, and every input of the window by mouse and keys. Each runs once
// the simulator has seen the step's line, so it lands inside the wait. Header-only.

#include "platform/ui/Events.h"
#include "platform/ui/MsgBox.h"
#include "platform/ui/WaitGuard.h"
#include "tests/support/ModalDriver.h"
#include "tools/server_sim/ServerSim.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QElapsedTimer>
#include <QEvent>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QTabBar>
#include <QTest>
#include <QTimer>
#include <QWheelEvent>
#include <QWindow>

#include <functional>
#include <memory>

namespace suite::test {

// Other presses the command the table names for the row (passed where Again takes the same one);
// Input uses every input of the window by mouse and keys (useEveryInput).
enum class WaitAction { Close, Again, Box, CloseHidden, Other, Input };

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
  case WaitAction::Input:
    return "every input of the window, by mouse and keys";
  default:
    return "message box from a self-closing window";
  }
}

// Every input widget of window that a user could reach (enabled and shown), and of the windows
// over it, except those named to take input during its waits (its Cancel, the commands named
// independent).
inline QList<QWidget *> inputsOf(QWidget *window) {
  QList<QWidget *> inputs;
  QList<QWidget *> windows{window};
  const QWidgetList tops = QApplication::topLevelWidgets();
  for (QWidget *top : tops)
    for (QWidget *p = top->parentWidget(); p != nullptr && top->isVisible(); p = p->parentWidget())
      if (p == window) {
        windows << top;
        break;
      }
  for (QWidget *top : windows) {
    for (QWidget *w : top->findChildren<QWidget *>()) {
      const bool input =
          qobject_cast<QAbstractButton *>(w) != nullptr ||
          qobject_cast<QAbstractSlider *>(w) != nullptr ||
          qobject_cast<QAbstractSpinBox *>(w) != nullptr ||
          qobject_cast<QComboBox *>(w) != nullptr || qobject_cast<QLineEdit *>(w) != nullptr ||
          qobject_cast<QAbstractItemView *>(w) != nullptr || qobject_cast<QTabBar *>(w) != nullptr;
      if (input && w->window() == top && w->isVisible() && w->isEnabled() &&
          plat::ui::WaitGuard::refusesInput(w))
        inputs << w;
    }
  }
  return inputs;
}

// What a user does to every input of a waiting window, as the user does it: a click on each, a
// key and typed text on each, the wheel, and the mnemonic of each command. Returns how many
// widgets it tried.
inline int useEveryInput(QWidget *window) {
  const QList<QWidget *> inputs = inputsOf(window);
  for (const QPointer<QWidget> w : inputs) {
    if (w == nullptr || !w->isVisible())
      continue;
    QWidget *target = w;
    if (auto *view = qobject_cast<QAbstractItemView *>(w.data()))
      target = view->viewport();
    QTest::mouseClick(target, Qt::LeftButton);
    if (w == nullptr)
      continue;
    QTest::mouseDClick(target, Qt::LeftButton);
    if (w == nullptr)
      continue;
    QTest::keyClicks(w, QStringLiteral("9"));
    if (w == nullptr)
      continue;
    for (Qt::Key key : {Qt::Key_Down, Qt::Key_Space, Qt::Key_Delete, Qt::Key_Return})
      if (w != nullptr)
        QTest::keyClick(w, key);
    if (w == nullptr)
      continue;
    const QPoint at = target->rect().center();
    QWheelEvent wheel(at, target->mapToGlobal(at), {}, QPoint(0, -120), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(target, &wheel);
    if (auto *button = qobject_cast<QAbstractButton *>(w.data())) {
      const qsizetype amp = button->text().indexOf(QLatin1Char('&'));
      if (amp >= 0 && amp + 1 < button->text().size())
        QTest::keyClick(window, button->text().at(amp + 1).toLatin1(), Qt::AltModifier);
    }
  }
  plat::ui::doEvents();
  return int(inputs.size());
}

// Runs action on window once a wait of it runs events (its guard lives and the event loop turns
// under it); *fired tells whether it ran.
inline void whenWaiting(QWidget *window, std::function<void()> action,
                        std::shared_ptr<bool> fired) {
  const QPointer<QWidget> held = window;
  auto *timer = new QTimer(qApp);
  QObject::connect(timer, &QTimer::timeout, timer, [=] {
    if (held == nullptr) {
      timer->deleteLater();
      return;
    }
    if (!plat::ui::WaitGuard::busy(held))
      return;
    timer->stop();
    timer->deleteLater();
    *fired = true;
    action();
  });
  timer->start(0);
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
  plat::ui::msgBox(about.data(), QStringLiteral("A box raised meanwhile."));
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
  int inputsTried = 0;    // for Input, the widgets it used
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
    case WaitAction::Input:
      if (target != nullptr)
        state->inputsTried = useEveryInput(target);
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

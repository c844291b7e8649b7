#pragma once

// Shortens the reply time-out of every network control of one kind that a program makes while
// this object lives, so that a test of a silent server waits seconds, not the shipped minute.
// The control's own Timeout is set as soon as it opens its first socket (its first child), which
// comes after the program set its own value. Header-only: the test names the control's class.

#include <QCoreApplication>
#include <QEvent>
#include <QObject>

namespace suite::test {

template <typename Control> class ShortTimeouts : public QObject {
public:
  explicit ShortTimeouts(int seconds) : m_seconds(seconds) {
    QCoreApplication::instance()->installEventFilter(this);
  }
  ~ShortTimeouts() override { QCoreApplication::instance()->removeEventFilter(this); }

  bool eventFilter(QObject *watched, QEvent *event) override {
    if (event->type() == QEvent::ChildAdded) {
      if (auto *control = qobject_cast<Control *>(watched))
        control->setTimeout(m_seconds);
    }
    return false;
  }

private:
  int m_seconds;
};

} // namespace suite::test

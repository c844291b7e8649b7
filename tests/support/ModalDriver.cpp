#include "tests/support/ModalDriver.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QList>
#include <QPointer>
#include <QTimer>

#include <memory>

namespace suite::test {

namespace {

constexpr int kPollMs = 10;
constexpr int kAppearMs = 30000;

QList<QPointer<QTimer>> &pending() {
  static QList<QPointer<QTimer>> timers;
  return timers;
}

void finish(QTimer *timer) {
  timer->stop();
  pending().removeAll(timer);
  timer->deleteLater();
}

} // namespace

void onModal(const QString &objectName, const std::function<void(QWidget *)> &action) {
  auto *timer = new QTimer(qApp);
  pending().append(timer);
  auto waited = std::make_shared<int>(0);
  QObject::connect(timer, &QTimer::timeout, timer, [timer, waited, objectName, action] {
    QWidget *modal = QApplication::activeModalWidget();
    if (modal != nullptr && modal->objectName() == objectName && modal->isVisible()) {
      finish(timer);
      action(modal);
      return;
    }
    *waited += kPollMs;
    if (*waited > kAppearMs) {
      finish(timer);
      ADD_FAILURE() << objectName.toStdString() << " did not come up";
      if (modal != nullptr)
        modal->close();
    }
  });
  timer->start(kPollMs);
}

bool allModalsSeen() {
  pending().removeAll(nullptr);
  return pending().isEmpty();
}

void cancelModalWaits() {
  for (const QPointer<QTimer> &timer : std::as_const(pending())) {
    if (timer)
      timer->deleteLater();
  }
  pending().clear();
}

} // namespace suite::test

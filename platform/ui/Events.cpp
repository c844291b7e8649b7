#include "platform/ui/Events.h"

#include "platform/runtime/WaitNotice.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QThread>
#include <QTimer>

namespace plat::ui {

namespace {

// A short tick keeps processEvents from sleeping past the deadline or a change of done().
constexpr int kTickMs = 5;

} // namespace

void doEvents() {
  if (QCoreApplication::instance() == nullptr)
    return;
  QCoreApplication::sendPostedEvents();
  QCoreApplication::processEvents(QEventLoop::AllEvents);
}

bool waitFor(const std::function<bool()> &done, int timeoutMs) {
  QDeadlineTimer deadline =
      timeoutMs < 0 ? QDeadlineTimer(QDeadlineTimer::Forever) : QDeadlineTimer(timeoutMs);
  if (done())
    return true;
  if (QCoreApplication::instance() == nullptr) {
    while (!deadline.hasExpired()) {
      QThread::msleep(kTickMs);
      if (done())
        return true;
    }
    return false;
  }
  QTimer tick;
  tick.setInterval(kTickMs);
  tick.start();
  while (true) {
    QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    if (done())
      return true;
    if (deadline.hasExpired())
      return false;
  }
}

void pause(int ms) {
  QDeadlineTimer deadline(ms < 0 ? 0 : ms);
  waitFor([&deadline] { return deadline.hasExpired(); }, -1);
}

void doEvents(const QObject *owner) {
  const plat::WaitNotice notice(owner, "processEvents", 0);
  doEvents();
}

bool waitFor(const QObject *owner, const std::function<bool()> &done, int timeoutMs) {
  const plat::WaitNotice notice(owner, "event loop until done",
                                timeoutMs < 0 ? plat::WaitNotice::kUnbounded : timeoutMs);
  return waitFor(done, timeoutMs);
}

void pause(const QObject *owner, int ms) {
  const plat::WaitNotice notice(owner, "pause", ms < 0 ? 0 : ms);
  pause(ms);
}

} // namespace plat::ui

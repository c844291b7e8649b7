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
  // The window layer may cut the wait short (its window closed, Escape): it then returns false,
  // as at its deadline, with done() not met.
  bool cut = false;
  bool met = false;
  const plat::WaitNotice notice(owner, "event loop until done",
                                timeoutMs < 0 ? plat::WaitNotice::kUnbounded : timeoutMs,
                                [&cut] { cut = true; });
  waitFor(
      [&] {
        met = done();
        return met || cut;
      },
      timeoutMs);
  return met;
}

void pause(const QObject *owner, int ms) {
  bool cut = false;
  const plat::WaitNotice notice(owner, "pause", ms < 0 ? 0 : ms, [&cut] { cut = true; });
  QDeadlineTimer deadline(ms < 0 ? 0 : ms);
  waitFor([&] { return cut || deadline.hasExpired(); }, -1);
}

} // namespace plat::ui

#include "call_client/console/modTimer.h"

#include "call_client/link/HoxLogWriter.h"
#include "call_client/link/modFileAccess.h"
#include "call_client/link/modMain.h"
#include "platform/runtime/Error.h"

#include <QTimer>

#include <algorithm>
#include <limits>
#include <memory>

namespace hox {

namespace {

struct Reminder {
  std::unique_ptr<QTimer> timer;
  int minutes = 0;
  int minuteMs = 60000;
  std::function<void(const QString &)> play;
};

Reminder &reminder() {
  static Reminder r;
  return r;
}

void stopTimer() {
  reminder().timer.reset();
}

} // namespace

void StartTimer(int minutes) {
  Reminder &r = reminder();
  stopTimer();
  // A period below a minute (a hand-edited value) would sound without pause; HoxConfig's lowest
  // value, one minute, stands for it.
  r.minutes = std::max(minutes, 1);
  const qint64 period = qint64(r.minutes) * r.minuteMs;
  if (period > std::numeric_limits<qint32>::max() || period < std::numeric_limits<qint32>::min())
    throw plat::Error(6, QStringLiteral("Overflow"));
  r.timer = std::make_unique<QTimer>();
  r.timer->setObjectName(QStringLiteral("DndReminder"));
  r.timer->setSingleShot(true);
  QObject::connect(r.timer.get(), &QTimer::timeout, [] { DndReminderTimerProc(); });
  r.timer->start(int(qMax<qint64>(10, period)));
  LogEvent(SrcClient, CatSyst, 0, QStringLiteral("Connection Timer Initialized"),
           QStringLiteral("modTimer.StartTimer"), QString(), LevelDetailed);
}

void DndReminderTimerProc() {
  Reminder &r = reminder();
  // The timer is deleted from its own signal: let it go once the signal has returned.
  if (r.timer) {
    r.timer->disconnect();
    r.timer.release()->deleteLater();
  }
  if (g_bSoundDevice && r.play)
    r.play(g_strDNDAlertWav);
  try {
    StartTimer(r.minutes);
  } catch (const plat::Error &) {
    // The interval was accepted once; it cannot overflow now.
  }
}

void PurgeTimer() {
  stopTimer();
  LogEvent(SrcClient, CatSyst, 0, QStringLiteral("Connection Timer Destroyed"),
           QStringLiteral("modTimer.PurgeTimer"), QString(), LevelDetailed);
}

bool ReminderArmed() {
  return reminder().timer != nullptr && reminder().timer->isActive();
}

int ReminderMinutes() {
  return reminder().minutes;
}

void SetReminderPlayer(std::function<void(const QString &)> playWav) {
  reminder().play = std::move(playWav);
}

void SetReminderMinuteMs(int ms) {
  reminder().minuteMs = ms > 0 ? ms : 60000;
}

} // namespace hox

/*
 * Starts HoxConfig when it is not running and waits until its hooks server answers, reporting
 * success or error 429 through the caller's pointers. The program path and the wait are
 * process-wide settings that tests may replace before the first call. The wait asks the hooks once
 * a second and lets the window's events run between rounds.
 */
#include "call_client/link/modConfigHooks.h"

#include "call_client/link/HooksServer.h"
#include "call_client/link/clsClientHooks.h"
#include "platform/ui/Events.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QWidget>

#include <cerrno>
#include <csignal>

namespace hox {

namespace {

QString &programPath() {
  static QString path;
  return path;
}

int &startTimeout() {
  static int ms = 30000;
  return ms;
}

// Signal 0 only probes the process: ESRCH means there is no such process, while any other refusal
// counts as still running. An unknown pid of 0 is never reported gone.
bool processGone(qint64 pid) {
  return pid > 0 && ::kill(pid_t(pid), 0) != 0 && errno == ESRCH;
}

} // namespace

QString ConfigProgramPath() {
  if (!programPath().isEmpty())
    return programPath();
  return QCoreApplication::applicationDirPath() + QStringLiteral("/hoxconfig");
}

void SetConfigProgramPath(const QString &path) {
  programPath() = path;
}

int ConfigStartTimeoutMs() {
  return startTimeout();
}

void SetConfigStartTimeoutMs(int ms) {
  // Zero or a negative wait falls back to the 30-second default.
  startTimeout() = ms > 0 ? ms : 30000;
}

bool CreateConfigHooks(QWidget *window, int *errorNumber, QString *errorDescription) {
  auto fail = [&] {
    *errorNumber = 429;
    *errorDescription = QStringLiteral("ActiveX component can't create object");
    return false;
  };
  const QString hooks = QLatin1String(kConfigHooksName);
  // A HoxConfig that is already running answers here, so no second copy is started.
  if (HooksRequest(hooks, QStringLiteral("WindowLoaded"), 1000))
    return true;
  const QString program = ConfigProgramPath();
  const QFileInfo info(program);
  if (!info.isFile() || !info.isExecutable())
    return fail();
  qint64 pid = 0;
  if (!QProcess::startDetached(program, {}, info.absolutePath(), &pid))
    return fail();
  QElapsedTimer waited;
  waited.start();
  while (waited.elapsed() < startTimeout()) {
    // Each round pumps the event loop, so this program's own hooks keep answering.
    if (HooksRequest(hooks, QStringLiteral("WindowLoaded"), 1000))
      return true;
    if (processGone(pid))
      return fail();
    plat::ui::pause(window, 100);
  }
  return fail();
}

} // namespace hox

#include "mailbox_editor/core/modTLXGlobals.h"

#include "audio_media/clsAudioTools.h"
#include "mailbox_editor/core/clsRegistry.h"
#include "mailbox_editor/core/frmLogin.h"
#include "mailbox_editor/core/frmMain.h"
#include "mailbox_editor/core/modLogging.h"
#include "mailbox_editor/core/modReadBack.h"
#include "mailbox_editor/core/modTLXRecords.h"
#include "platform/net/FtpControl.h"
#include "platform/ui/ProgramEnd.h"
#include "platform/ui/ProgramLoop.h"

#include <QApplication>
#include <QCoreApplication>
#include <QPointer>
#include <QTimer>

#include <QGuiApplication>
#include <algorithm>
#include <utility>

#ifndef TLX_BUILD
#define TLX_BUILD "0"
#endif

static void initTLXResources() {
  Q_INIT_RESOURCE(tlx_core);
}

namespace tlx {

std::unique_ptr<clsRegistry> gobjRegistry;
QString gstrAppPath;
QString gstrMailbox;
QString gstrPassword;
bool gbSavePassword = false;
QString gstrServerIPAddress;
QString gstrServerHost;
std::int32_t glngServerPort = 0;
std::int32_t glngServerUDPPort = 0;
bool gbLoginOK = false;
bool gbAdministrator = false;
bool gbEmailReader = false;
bool gbSoundDevice = false;
QString gstrFirstName;
QString gstrLastName;
QString gstrMailboxCaption;
std::unique_ptr<clsAudioTools> gobjAudioTools;
std::array<QString, 15> gstrGreetingNames;
std::unique_ptr<QStringList> gcolCFFiles;
std::unique_ptr<QStringList> gcolCOSNames;

namespace {

bool g_programEnding = false;
int g_exitCode = 0;
std::function<void()> g_endHandler;

void ensureResources() {
  static const bool loaded = [] {
    initTLXResources();
    return true;
  }();
  (void)loaded;
}

} // namespace

QIcon AppIcon() {
  ensureResources();
  return QIcon(QStringLiteral(":/tlx/APPICON"));
}

void SetUpApplication() {
  QCoreApplication::setApplicationName(QString::fromLatin1(kAppTitle));
  QGuiApplication::setWindowIcon(AppIcon());
}

QPixmap TLXLogo() {
  ensureResources();
  return QIcon(QStringLiteral(":/tlx/TLXLOGO")).pixmap(QSize(160, 120));
}

QString BuildNumber() {
  return QStringLiteral(TLX_BUILD);
}

namespace {

// An end waits for a change under way at most its reply time-out, then its log-off, and starts no
// other exchange with the server (clsDataServer::EndStopsExchange): it finishes within the
// process's bound with time to spare.
static_assert((plat::net::FtpControl::kDefaultTimeoutSeconds +
               plat::net::FtpControl::kLogoffWaitSeconds) *
                      1000 <
                  plat::ui::ProgramEnd::kBoundMs,
              "an end held by a change under way must finish within the process's bound");

bool g_unknownLogged = false;

// The session's record of changes whose outcome is not known ends with the process: each is
// written to ERROR.LOG, named as its window names it, for the user to check the server.
void logUnknownChangesLeft() {
  if (std::exchange(g_unknownLogged, true))
    return;
  for (const UnknownChange &change : UnknownChanges().Entries())
    LogError(QStringLiteral("The program ended with a change whose outcome is not known: %1 "
                            "(%2); it may have been stored.")
                 .arg(change.What, change.Entry));
}

// Once no question is open: the main window unloads (its cache and greeting files go), the login
// window closes, and the event loop is left.
void finishEnd(int intExitCode) {
  bool held = false;
  const QWidgetList windows = QApplication::topLevelWidgets();
  for (const QPointer<QWidget> window : windows) {
    if (window == nullptr || !window->isVisible())
      continue;
    if (qobject_cast<frmMain *>(window.data()) == nullptr &&
        qobject_cast<frmLogin *>(window.data()) == nullptr)
      continue;
    // A close held by a wait of the window is carried out when the wait ends: the loop is left
    // only after the unload, or the cache would stay behind.
    held = !plat::ui::ProgramEnd::closeWindow(window) || held;
  }
  if (held) {
    QTimer::singleShot(20, qApp, [intExitCode] { finishEnd(intExitCode); });
    return;
  }
  LeaveNothingBehind();
  if (g_endHandler) {
    g_endHandler();
    return;
  }
  plat::ui::endProgramLoop(intExitCode);
}

} // namespace

namespace {

// The end leaves the event loop with its own exit code: a window closing on its way (the login
// window's close held by its wait) does not quit the program first with none.
void takeEnd() {
  g_programEnding = true;
  QGuiApplication::setQuitOnLastWindowClosed(false);
  plat::ui::ProgramEnd::setFinish(finishEnd);
}

} // namespace

void EndProgram(int intExitCode) {
  g_exitCode = g_programEnding ? std::max(g_exitCode, intExitCode) : intExitCode;
  takeEnd();
  // The one end: every question open is closed first (its answer then does nothing), from the
  // event loop, after the caller has returned.
  plat::ui::ProgramEnd::request(intExitCode);
}

void EndOnStopSignals() {
  plat::ui::ProgramEnd::endOnStopSignals(takeEnd);
}

void LeaveNothingBehind() {
  logUnknownChangesLeft();
  // The program's folder is known only once the start took the program's lock: a start refused
  // because another TLX runs leaves that one's cache alone.
  RemoveCacheFiles(gstrAppPath);
}

bool ProgramEnding() {
  return g_programEnding;
}

int ProgramExitCode() {
  return g_exitCode;
}

void SetEndProgramHandler(std::function<void()> handler) {
  g_endHandler = std::move(handler);
}

void ResetProgramEnding() {
  g_programEnding = false;
  g_exitCode = 0;
  g_unknownLogged = false;
  QGuiApplication::setQuitOnLastWindowClosed(true);
  plat::ui::ProgramEnd::reset();
}

} // namespace tlx

#include "mailbox_editor/core/modTLXGlobals.h"

#include "audio_media/clsAudioTools.h"
#include "mailbox_editor/core/clsRegistry.h"

#include <QCoreApplication>
#include <QGuiApplication>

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

void EndProgram(int intExitCode) {
  g_programEnding = true;
  g_exitCode = intExitCode;
  if (g_endHandler) {
    g_endHandler();
    return;
  }
  // Leaves every running event loop, modal ones included; later loops return at once.
  QCoreApplication::exit(intExitCode);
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
}

} // namespace tlx

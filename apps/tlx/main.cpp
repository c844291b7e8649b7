// TLX, the mailbox editor: starts in its login window; the main window follows a good login.

#include "mailbox_editor/core/frmLogin.h"
#include "mailbox_editor/core/modTLXGlobals.h"
#include "mailbox_editor/settings_dialogs/modSettingsDialogs.h"
#ifdef TLX_EMAIL_ADMIN
#include "mailbox_editor/email_admin/modEmailAdminDialogs.h"
#endif
#include "platform/fs/Folders.h"
#include "platform/ui/ProgramEnd.h"
#include "platform/ui/ProgramLoop.h"

#include <QApplication>
#include <QCommandLineParser>

int main(int argc, char **argv) {
  plat::fs::makeFilesPrivate(); // before anything is written
  QApplication app(argc, argv);
  tlx::SetUpApplication();
  QGuiApplication::setDesktopFileName(QStringLiteral("tlx")); // its menu entry and icon

  QCommandLineParser parser;
  parser.setApplicationDescription(QStringLiteral("TLX - Torlix Editor, the mailbox editor"));
  parser.addHelpOption();
  // "--server host[:port]" fills the server field for this run, as if the user had typed it,
  // without storing it (scripts/run points TLX at the simulator this way).
  const QCommandLineOption serverOption(
      QStringLiteral("server"),
      QStringLiteral("The server to log in to: host[:port], an IPv6 address in brackets "
                     "before a port ([::1]:2121)."),
      QStringLiteral("host[:port]"));
  parser.addOption(serverOption);
  parser.process(app);

  tlx::AddSettingsDialogs();
#ifdef TLX_EMAIL_ADMIN
  tlx::AddEmailAdminDialogs();
#endif

  // A stop signal (the session's end) closes what is open and unloads the windows.
  tlx::EndOnStopSignals();
  // Whatever holds it, an end ends the process within its bound.
  plat::ui::ProgramEnd::boundTheProcess();
  // Ended by the bound or a second stop signal, it still leaves no cache behind.
  plat::ui::ProgramEnd::atForcedEnd(tlx::LeaveNothingBehind);
  int code = 0;
  {
    tlx::frmLogin login;
    if (parser.isSet(serverOption))
      login.SetServerForThisRun(parser.value(serverOption));
    login.Form_Load();
    code = tlx::ProgramEnding() ? tlx::ProgramExitCode() : plat::ui::runProgramLoop();
  }
  // Ended by a stop signal: unloaded, the program now ends by that signal.
  plat::ui::ProgramEnd::raiseStopSignal();
  return code;
}

// HoxClient, the call-control client: logs the desk user's extension in to the switchboard and
// keeps it registered; the call window runs the program once the login succeeded.

#include "call_client/console/modMainStartup.h"
#include "platform/fs/Folders.h"
#include "platform/ui/ProgramEnd.h"
#include "platform/ui/ProgramLoop.h"

#include <QApplication>

int main(int argc, char **argv) {
  plat::fs::makeFilesPrivate(); // before anything is written
  QApplication app(argc, argv);
  // The program's title names its message boxes. It is the application name, not a display
  // name: Qt adds a display name to every window title the window system shows.
  QApplication::setApplicationName(QStringLiteral("HOX Client"));
  QGuiApplication::setDesktopFileName(QStringLiteral("hoxclient")); // its menu entry and icon
  // The call window hides in the notification area; the program ends through its unload.
  QApplication::setQuitOnLastWindowClosed(false);
  int code = 0;
  {
    hox::HoxClientProgram program;
    // A stop signal (the session's end) closes what is open and unloads the call window.
    program.EndOnStopSignals();
    // Whatever holds it, an end ends the process within its bound.
    plat::ui::ProgramEnd::boundTheProcess();
    code = program.Main() ? plat::ui::runProgramLoop() : program.ExitCode();
  }
  // Ended by a stop signal: unloaded, the program now ends by that signal.
  plat::ui::ProgramEnd::raiseStopSignal();
  return code;
}

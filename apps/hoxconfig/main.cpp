// HoxConfig, the configuration utility of HoxClient: edits HoxConfig.mdb, the call-control
// configuration HoxClient reads at its start, and the user's prompts on the voice server.

#include "call_config/modMain.h"
#include "call_config/modMainStartup.h"
#include "platform/fs/Folders.h"
#include "platform/ui/ProgramEnd.h"
#include "platform/ui/ProgramLoop.h"

#include <QApplication>

int main(int argc, char **argv) {
  plat::fs::makeFilesPrivate(); // before anything is written
  QApplication app(argc, argv);
  // The program's title names its message boxes. It is the application name, not a display
  // name: Qt adds a display name to every window title the window system shows.
  QApplication::setApplicationName(QStringLiteral("HOX Configuration Utility"));
  QGuiApplication::setDesktopFileName(QStringLiteral("hoxconfig")); // its menu entry and icon
  // The configuration window's unload ends the program, after its last message box.
  QApplication::setQuitOnLastWindowClosed(false);
  // A stop signal (the session's end) closes what is open and unloads the window.
  hoxcfg::EndOnStopSignals();
  // Whatever holds it, an end ends the process within its bound.
  plat::ui::ProgramEnd::boundTheProcess();
  int code = 0;
  {
    hoxcfg::HoxConfigProgram program;
    code = program.Main() ? plat::ui::runProgramLoop() : program.ExitCode();
  }
  // Ended by a stop signal: unloaded, the program now ends by that signal.
  plat::ui::ProgramEnd::raiseStopSignal();
  return code;
}

// ZRKPlayer: plays a voice message (.ZRK file), marks it on the voice server, or opens a new
// message; "/C" opens the configuration alone.
#include "message_player/General.h"
#include "message_player/frmAbout.h"
#include "message_player/frmMain.h"
#include "platform/fs/Folders.h"
#include "platform/ui/ProgramEnd.h"
#include "platform/ui/ProgramLoop.h"

#include <QApplication>
#include <QByteArray>
#include <QList>

int main(int argc, char **argv) {
  plat::fs::makeFilesPrivate(); // before anything is written
  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("ZRKPlayer"));
  QGuiApplication::setDesktopFileName(QStringLiteral("zrkplayer")); // its menu entry and icon
  QApplication::setWindowIcon(zrk::ProgramIcon());
  // The shell hands over the whole command line; the file association gives one argument. Its
  // arguments are file names in the system's encoding: taken as bytes, so that a name that is no
  // UTF-8 text (a Latin-1 archive's) still names its file.
  QList<QByteArray> arguments;
  for (int i = 1; i < argc; ++i)
    arguments << QByteArray(argv[i]);
  // What players killed or crashed left behind goes; a stop signal takes this player's own.
  zrk::RemoveStaleRunFolders();
  zrk::RemoveRunFolderOnStopSignals();
  // Whatever holds it, an end ends the process within its bound.
  plat::ui::ProgramEnd::boundTheProcess();
  int code = 0;
  {
    zrk::frmMain window;
    switch (window.Startup(arguments)) {
    case zrk::frmMain::StartResult::Ended:
      break;
    case zrk::frmMain::StartResult::Failed:
      code = 1;
      break;
    case zrk::frmMain::StartResult::Running:
      code = plat::ui::runProgramLoop();
      break;
    }
  }
  // Ended by a stop signal: unloaded, the program now ends by that signal.
  plat::ui::ProgramEnd::raiseStopSignal();
  return code;
}

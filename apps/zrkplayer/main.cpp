// ZRKPlayer: plays a voice message (.ZRK file), marks it on the voice server, or opens a new
// message; "/C" opens the configuration alone.
#include "message_player/frmAbout.h"
#include "message_player/frmMain.h"
#include "platform/fs/Folders.h"

#include <QApplication>
#include <QStringList>

int main(int argc, char **argv) {
  plat::fs::makeFilesPrivate(); // before anything is written
  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("ZRKPlayer"));
  QGuiApplication::setDesktopFileName(QStringLiteral("zrkplayer")); // its menu entry and icon
  QApplication::setWindowIcon(zrk::ProgramIcon());
  // The shell hands over the whole command line; the file association gives one argument.
  const QString commandLine = QApplication::arguments().mid(1).join(u' ');
  zrk::frmMain window;
  if (window.Startup(commandLine) == zrk::frmMain::StartResult::Ended)
    return 0;
  return QApplication::exec();
}

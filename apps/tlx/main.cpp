// TLX, the mailbox editor: starts in its login window; the main window follows a good login.

#include "mailbox_editor/core/clsRegistry.h"
#include "mailbox_editor/core/frmLogin.h"
#include "mailbox_editor/core/frmMain.h"
#include "mailbox_editor/core/modTLXGlobals.h"
#include "mailbox_editor/settings_dialogs/modSettingsDialogs.h"
#include "platform/fs/Folders.h"

#include <QApplication>
#include <QCommandLineParser>

namespace {

// "--server host[:port]" fills the server field as if the user had typed it (scripts/run points
// TLX at the simulator this way).
void presetServer(const QString &server) {
  tlx::clsRegistry registry;
  registry.CreateNewKey(tlx::clsRegistry::HKEY_LOCAL_MACHINE, tlx::clsRegistry::kTLXKey);
  registry.SetKeyValue(tlx::clsRegistry::HKEY_LOCAL_MACHINE, tlx::clsRegistry::kTLXKey,
                       QStringLiteral("ServerIPAddress"), server, tlx::clsRegistry::REG_SZ);
}

} // namespace

int main(int argc, char **argv) {
  plat::fs::makeFilesPrivate(); // before anything is written
  QApplication app(argc, argv);
  QApplication::setApplicationName(QString::fromLatin1(tlx::kAppTitle));
  QApplication::setApplicationDisplayName(QString::fromLatin1(tlx::kAppTitle));
  QApplication::setWindowIcon(tlx::AppIcon());

  QCommandLineParser parser;
  parser.setApplicationDescription(QStringLiteral("TLX - Torlix Editor, the mailbox editor"));
  parser.addHelpOption();
  const QCommandLineOption serverOption(QStringLiteral("server"),
                                        QStringLiteral("The server to log in to: host[:port]."),
                                        QStringLiteral("host[:port]"));
  parser.addOption(serverOption);
  parser.process(app);
  if (parser.isSet(serverOption))
    presetServer(parser.value(serverOption));

  tlx::AddSettingsDialogs();

  tlx::frmLogin login;
  login.Form_Load();
  if (tlx::ProgramEnding())
    return 0;
  return QApplication::exec();
}

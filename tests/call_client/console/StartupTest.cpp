// HoxClient's start-up roads: first run through the wizard and the login, automatic login with
// a saved password, a second copy.

#include "call_client/console/frmMain.h"
#include "call_client/console/modMainStartup.h"
#include "call_client/link/HooksServer.h"
#include "platform/settings/Protection.h"
#include "platform/ui/Events.h"
#include "tests/call_client/link/HoxTestSupport.h"

#include <QLineEdit>
#include <QPushButton>

#include <unistd.h>

namespace {

using hoxtest::HoxFixture;

// Startup adds nothing to HoxFixture; its tests use that fixture's simulator server, appFolder,
// setLogin and recorded boxes as they stand.
class Startup : public HoxFixture {};

TEST_F(Startup, FirstRunGoesThroughTheWizardAndTheLogin) {
  // The handlers are set before Main, which is what opens the wizard and the login; the wizard is
  // passed with a single Next.
  suite::test::onModal(QStringLiteral("frmWizard"), [](QWidget *wizard) {
    wizard->findChild<QPushButton *>(QStringLiteral("cmdNext"))->click();
  });
  const QString address = QStringLiteral("127.0.0.1:%1").arg(server.udpPort());
  suite::test::onModal(QStringLiteral("frmLogin"), [address](QWidget *login) {
    hoxtest::SavePicture(login);
    login->findChild<QLineEdit *>(QStringLiteral("txtExtension"))->setText("101");
    login->findChild<QLineEdit *>(QStringLiteral("txtPassword"))->setText("1234");
    login->findChild<QLineEdit *>(QStringLiteral("txtIPAddress"))->setText(address);
    login->findChild<QPushButton *>(QStringLiteral("cmdLogin"))->click();
  });
  hox::HoxClientProgram program;
  // appFolder is set before Main, so the program starts from the fixture's folder.
  program.appFolder = appFolder;
  // On failure the message carries every recorded box text, joined by '|'.
  ASSERT_TRUE(program.Main()) << plat::ui::MsgBoxRecorder::texts().join('|').toStdString();
  ASSERT_NE(program.MainWindow(), nullptr);
  EXPECT_TRUE(program.MainWindow()->isVisible());
  // The listener comes after the window is shown, so it is polled for up to ten seconds.
  EXPECT_TRUE(plat::ui::waitFor([&] { return program.MainWindow()->ListenerCreated(); }, 10000));
  // The hooks now hand the password to the same user.
  EXPECT_EQ(hox::HooksRequest(QStringLiteral("hoxclient"), QStringLiteral("UserData")),
            QStringLiteral("1234"));
  // The same hooks report the call window as loaded, which is what HoxConfigStandIn asks for.
  EXPECT_TRUE(hox::ProgramWindowLoaded(QStringLiteral("hoxclient")));
  program.MainWindow()->close();
}

TEST_F(Startup, ASavedPasswordLogsInWithoutTheUser) {
  // No frmLogin handler is set here: the run has to log in from the stored, protected password
  // alone.
  setLogin();
  plat::db::Connection cn;
  cn.open(hox::g_strConfigDB);
  cn.execute(QStringLiteral("UPDATE Options SET SavePass = 1, Password = ?"),
             {*plat::settings::protectText(QStringLiteral("1234"))});
  cn.close();
  hox::HoxClientProgram program;
  program.appFolder = appFolder;
  ASSERT_TRUE(program.Main()) << plat::ui::MsgBoxRecorder::texts().join('|').toStdString();
  EXPECT_TRUE(plat::ui::waitFor([&] { return program.MainWindow()->ListenerCreated(); }, 10000));
  // A second copy brings the running window forward and ends silently.
  hox::HoxClientProgram second;
  second.appFolder = appFolder;
  // A second Main over the same folder returns false, and the empty list of shown boxes proves it
  // said nothing.
  EXPECT_FALSE(second.Main());
  EXPECT_TRUE(plat::ui::MsgBoxRecorder::shown().isEmpty());
  program.MainWindow()->close();
}

TEST_F(Startup, OnlyAWindowThatWasShownKeepsItsPlace) {
  setLogin();
  plat::db::Connection cn;
  cn.open(hox::g_strConfigDB);
  cn.execute(QStringLiteral("UPDATE Options SET SavePass = 1, Password = ?"),
             {*plat::settings::protectText(QStringLiteral("1234"))});
  // The console's stored place is 300, 200 at 5000 by 3000; frmMainLeft starts at 0 so a kept call
  // window's place can be told from it.
  cn.execute(QStringLiteral("UPDATE Positions SET frmConsoleLeft = 300, frmConsoleTop = 200, "
                            "frmConsoleHeight = 3000, frmConsoleWidth = 5000, frmMainLeft = 0"));
  cn.close();
  {
    hox::HoxClientProgram program;
    program.appFolder = appFolder;
    ASSERT_TRUE(program.Main()) << plat::ui::MsgBoxRecorder::texts().join('|').toStdString();
    ASSERT_TRUE(plat::ui::waitFor([&] { return program.MainWindow()->ListenerCreated(); }, 10000));
    // Moving to x 150 makes the stored frmMainLeft differ from its 0 once the close stores it.
    program.MainWindow()->move(150, 90);
    // The console is never opened.
    program.MainWindow()->close();
  }
  QStringList console;
  cn.open(hox::g_strConfigDB);
  auto positions = cn.openRecordset(QStringLiteral("Positions"));
  for (const char *column : {"frmConsoleLeft", "frmConsoleTop"})
    console << positions.field(QLatin1String(column)).toString();
  EXPECT_EQ(console, (QStringList{"300", "200"}));
  EXPECT_EQ(positions.field(QStringLiteral("frmConsoleHeight")).toInt(), 3000);
  EXPECT_EQ(positions.field(QStringLiteral("frmConsoleWidth")).toInt(), 5000);
  // The call window was shown: its place is kept.
  EXPECT_GT(positions.field(QStringLiteral("frmMainLeft")).toDouble(), 0);
}

TEST_F(Startup, ASecondCopyDuringTheLoginIsTold) {
  setLogin();
  bool told = false;
  // The second copy starts inside the first one's login, while that run is still waiting there.
  suite::test::onModal(QStringLiteral("frmLogin"), [&](QWidget *login) {
    hox::HoxClientProgram second;
    second.appFolder = appFolder;
    EXPECT_FALSE(second.Main());
    told = plat::ui::MsgBoxRecorder::texts().contains(
        QStringLiteral("HOX Already Running.\r\nProgram Terminating...."));
    // Cancel ends the first run's login, so its Main returns false and no call window is made.
    login->findChild<QPushButton *>(QStringLiteral("cmdCancel"))->click();
  });
  hox::HoxClientProgram program;
  program.appFolder = appFolder;
  EXPECT_FALSE(program.Main());
  EXPECT_TRUE(told);
  EXPECT_EQ(program.MainWindow(), nullptr);
}

// HoxConfig's editor is open but does not hand over its login (its hooks answer another user
// only): the start ends, saying why on the screen as in the log.
TEST_F(Startup, AnUnauthorizedAnswerEndsHoxClientSayingWhy) {
  setLogin();
  hox::HooksServer config(QStringLiteral("hoxconfig"));
  // The hooks' owner is one user id above this process's, so their answer counts as another user's
  // even though it carries the right password, 1234.
  config.setOwnerUserId(::getuid() + 1);
  config.userData = [] { return QStringLiteral("1234"); };
  config.windowLoaded = [] { return true; };
  ASSERT_TRUE(config.listen());
  hox::HoxClientProgram program;
  program.appFolder = appFolder;
  EXPECT_FALSE(program.Main());
  // The refusal ends the start with exit code 1 and exactly one box.
  EXPECT_EQ(program.ExitCode(), 1);
  EXPECT_EQ(program.MainWindow(), nullptr);
  ASSERT_EQ(plat::ui::MsgBoxRecorder::shown().size(), 1);
  EXPECT_EQ(plat::ui::MsgBoxRecorder::shown().first().title, QStringLiteral("Application Error"));
  EXPECT_TRUE(plat::ui::MsgBoxRecorder::texts().first().contains(
      QStringLiteral("HOX Config's editor did not hand over its login")));
  const QString log = hoxtest::todaysLog();
  // Both the start-up error and the error number must reach the log as well as the screen.
  EXPECT_TRUE(log.contains(QStringLiteral("HOX Client StartUp OLE Error")));
  EXPECT_TRUE(log.contains(QStringLiteral("Error Starting Application, Error: 70")));
}

} // namespace

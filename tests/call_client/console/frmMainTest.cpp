// The call window's load, registration and unload against the simulator.

#include "call_client/console/frmMain.h"
#include "call_client/console/frmAbout.h"
#include "call_client/link/modMisc.h"
#include "platform/ui/Events.h"
#include "platform/ui/Twips.h"
#include "tests/call_client/console/CallWindowFixture.h"

#include <QLabel>
#include <QPushButton>

namespace {

// The tests below hold a window of their own for its whole life; the fixture's stays empty.
class CallWindow : public hoxtest::CallWindowFixture {
protected:
  void label(int number, const QString &text) {
    execute(QStringLiteral("UPDATE Buttons SET Label = ? WHERE Number = ?"), {text, number});
  }
};

TEST_F(CallWindow, LoadsRegistersAndUnloads) {
  label(1, QStringLiteral("Voice Mail"));
  label(6, QStringLiteral("Reception"));
  hox::SetLoggingDetail(2);
  {
    hox::frmMain window;
    ASSERT_TRUE(window.Form_Load());
    EXPECT_EQ(window.windowTitle(), QStringLiteral("Hoxline"));
    EXPECT_TRUE(window.isVisible());
    EXPECT_EQ(window.findChild<QPushButton *>(QStringLiteral("cmdAction1"))->text(),
              QStringLiteral("Voice Mail"));
    EXPECT_EQ(window.width(), plat::ui::twipsToPixelsX(7230));
    EXPECT_EQ(hox::g_lngMailbox, 101);
    EXPECT_EQ(hox::g_rsActions.field(QStringLiteral("Data")).toString(), QStringLiteral("101"));
    EXPECT_EQ(hox::g_lngDaemonPort, int(server.udpPort()) + 1);
    ASSERT_TRUE(plat::ui::waitFor([&] { return window.ListenerCreated(); }, 10000));
    EXPECT_EQ(window.findChild<QLabel *>(QStringLiteral("Status"))->text(),
              QStringLiteral("Status: Registered"));
    EXPECT_TRUE(server.hox().registration(QStringLiteral("101")).has_value());
    hoxtest::SavePicture(&window);
    window.move(120, 80);
    window.close();
    EXPECT_TRUE(window.ProgramEnded());
  }
  // The first action's mailbox stays in memory; the level and position are written.
  plat::db::Connection cn;
  cn.open(hox::g_strConfigDB);
  auto actions = cn.openRecordset(QStringLiteral("Actions"));
  EXPECT_EQ(actions.field(QStringLiteral("Data")).toString(), QStringLiteral(" "));
  EXPECT_EQ(option(QStringLiteral("LoggingDetail")).toInt(), 2);
  auto positions = cn.openRecordset(QStringLiteral("Positions"));
  EXPECT_GT(positions.field(QStringLiteral("frmMainLeft")).toDouble(), 0);
  EXPECT_TRUE(plat::ui::waitFor(
      [&] { return !server.hox().registration(QStringLiteral("101")).has_value(); }, 5000));
}

TEST_F(CallWindow, AUsurpedRegistrationEndsTheProgram) {
  hox::frmMain window;
  ASSERT_TRUE(window.Form_Load());
  ASSERT_TRUE(plat::ui::waitFor([&] { return window.ListenerCreated(); }, 10000));
  // Another workstation takes the extension over.
  hoxtest::IdleSwitchboardWindow other;
  hox::clsIPPort taker(&other);
  plat::ui::MsgBoxRecorder::answerNext(plat::ui::Yes);
  taker.RegisterExtension();
  ASSERT_TRUE(plat::ui::waitFor([&] { return window.ProgramEnded(); }, 10000));
  EXPECT_TRUE(plat::ui::MsgBoxRecorder::texts().contains(
      QStringLiteral("Registration Usurped, Shutdown Initiated.")));
}

TEST_F(CallWindow, AFailingDataServiceEndsTheLoadWithTheDelayedExit) {
  server.setRefuseLogin(true);
  hox::SetKillAppDelayMs(50);
  hox::frmMain window;
  window.Form_Load();
  EXPECT_FALSE(window.isVisible());
  const QStringList texts = plat::ui::MsgBoxRecorder::texts();
  ASSERT_EQ(texts.size(), 1);
  EXPECT_TRUE(texts.first().startsWith(QLatin1String("Application Error!")))
      << texts.first().toStdString();
  EXPECT_TRUE(plat::ui::waitFor([&] { return window.ProgramEnded(); }, 5000));
  hox::SetKillAppDelayMs(3000);
}

TEST_F(CallWindow, TheAboutBoxShowsTheTitleAndHasNoSystemInformation) {
  hox::frmAbout about;
  about.show();
  EXPECT_EQ(about.windowTitle(), QStringLiteral("About HOX Client"));
  EXPECT_EQ(about.lblTitle->text(), QStringLiteral("HOX Client"));
  EXPECT_EQ(about.lblVersion->text(), QStringLiteral("Build: %1").arg(hox::BuildNumber()));
  hoxtest::SavePicture(&about);
  about.findChild<QPushButton *>(QStringLiteral("cmdSysInfo"))->click();
  EXPECT_EQ(plat::ui::MsgBoxRecorder::texts(),
            QStringList{QStringLiteral("System Information Is Unavailable At This Time")});
  about.findChild<QPushButton *>(QStringLiteral("cmdOK"))->click();
  EXPECT_FALSE(about.isVisible());
}

} // namespace

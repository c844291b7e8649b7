// HoxClient's road under each fault of the simulator: the login window's check with the
// switchboard and the data service, then the call window's load (downloads and registration).
// A fault at the login is told once and leaves the window open with what was typed; a fault in
// the call window's load is the Application Error that ends the program. Either way nothing
// hangs and the configuration the user keeps in HoxConfig.mdb is as it was.

#include "call_client/console/frmMain.h"
#include "call_client/console/modMainStartup.h"
#include "call_client/link/frmLogin.h"
#include "call_client/link/modMisc.h"
#include "platform/net/FtpControl.h"
#include "platform/ui/Events.h"
#include "tests/call_client/link/HoxTestSupport.h"
#include "tests/support/ShortTimeouts.h"

#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

#include <functional>

namespace {

using hoxtest::HoxFixture;
using plat::ui::MsgBoxRecorder;

struct Fault {
  const char *name;
  std::function<void(sim::ServerSim &)> fault;
  const char *message; // how the one message starts
};

class HoxFaults : public HoxFixture {
protected:
  void SetUp() override {
    HoxFixture::SetUp();
    setLogin();
    plat::db::Connection cn;
    cn.open(hox::g_strConfigDB);
    cn.execute(QStringLiteral("UPDATE Buttons SET Label = 'Reception' WHERE Number = 6"));
  }
  // What the user keeps in the configuration database, as text.
  QStringList configuration() {
    QStringList rows;
    plat::db::Connection cn;
    cn.open(hox::g_strConfigDB);
    for (const char *table : {"Options", "Buttons", "Actions", "Contacts"}) {
      auto rs = cn.openRecordset(QStringLiteral("SELECT * FROM ") + QLatin1String(table));
      while (!rs.eof()) {
        QStringList values;
        for (int i = 0; i < rs.fieldCount(); ++i)
          values << rs.field(i).toString();
        rows << QLatin1String(table) + QLatin1Char(':') + values.join(QLatin1Char('|'));
        rs.moveNext();
      }
    }
    return rows;
  }

  // The data service's reply time-out, 60 s as shipped, is 2 s here.
  suite::test::ShortTimeouts<plat::net::FtpControl> shortTimeouts{2};
};

TEST_F(HoxFaults, TheLoginUnderEachFaultSaysSoAndKeepsWhatWasTyped) {
  const Fault cases[] = {
      {"refused log-on", [](sim::ServerSim &s) { s.setRefuseLogin(true); },
       "DataServer is Not Responding, Try Again!"},
      {"switchboard refuses",
       [](sim::ServerSim &s) { s.hox().setSwitchboardFault(sim::HoxFault::Refuse); },
       "Failed to Connect to Switchboard!"},
      {"switchboard drops the connection",
       [](sim::ServerSim &s) { s.hox().setSwitchboardFault(sim::HoxFault::Drop); },
       "Switchboard is Not Responding, Try Again!"},
      {"silent switchboard",
       [](sim::ServerSim &s) { s.hox().setSwitchboardFault(sim::HoxFault::Silent); },
       "Switchboard is Not Responding, Try Again!"},
      {"garbage message",
       [](sim::ServerSim &s) { s.hox().setSwitchboardFault(sim::HoxFault::Garbage); },
       "Switchboard is Not Responding, Try Again!"},
      {"silent data service", [](sim::ServerSim &s) { s.setSilentAfterLogon(true); },
       "DataServer is Not Responding, Try Again!"},
  };
  const QStringList before = configuration();
  const QString address = QStringLiteral("127.0.0.1:%1").arg(server.udpPort());
  for (const Fault &c : cases) {
    SCOPED_TRACE(c.name);
    MsgBoxRecorder::clear();
    hox::frmLogin login;
    ASSERT_TRUE(login.Form_Load());
    login.Timer1->setInterval(1000); // 10 s as shipped
    login.txtExtension->setText(QStringLiteral("101"));
    login.txtPassword->setText(QStringLiteral("1234"));
    login.txtIPAddress->setText(address);
    c.fault(server);
    login.cmdLogin->click();
    server.clearFaults();
    server.hox().setSwitchboardFault(sim::HoxFault::None);

    EXPECT_FALSE(hox::g_bLoggedIn);
    EXPECT_FALSE(login.FatalError());
    const QStringList texts = MsgBoxRecorder::texts();
    ASSERT_EQ(texts.size(), 1) << texts.join('|').toStdString();
    EXPECT_TRUE(texts[0].startsWith(QLatin1String(c.message))) << texts[0].toStdString();
    EXPECT_TRUE(login.cmdLogin->isEnabled());
    EXPECT_EQ(login.txtExtension->text(), QStringLiteral("101"));
    EXPECT_EQ(login.txtIPAddress->text(), address);
    EXPECT_EQ(configuration(), before);

    // The same click logs in once the server behaves.
    MsgBoxRecorder::clear();
    if (login.txtPassword->text().isEmpty())
      login.txtPassword->setText(QStringLiteral("1234"));
    login.cmdLogin->click();
    EXPECT_TRUE(hox::g_bLoggedIn) << MsgBoxRecorder::texts().join('|').toStdString();
    hox::g_bLoggedIn = false;
  }
}

TEST_F(HoxFaults, TheCallWindowsLoadUnderEachFaultEndsWithTheApplicationError) {
  const Fault cases[] = {
      {"refused log-on", [](sim::ServerSim &s) { s.setRefuseLogin(true); },
       "Application Error!\r\n"},
      {"error reply",
       [](sim::ServerSim &s) {
         s.setErrorReply(QStringLiteral("DCMD"), QStringLiteral("500 Server Error: Disk full"));
       },
       "Application Error!\r\n"},
      {"connection dropped mid-transfer",
       [](sim::ServerSim &s) { s.setDataDropAfterBytes(1000, QStringLiteral("RETR")); },
       "Application Error!\r\n"},
      {"silent server", [](sim::ServerSim &s) { s.setSilentFrom(QStringLiteral("RETR")); },
       "Application Error!\r\n"},
      {"garbage message",
       [](sim::ServerSim &s) {
         s.setMalformedReply(QStringLiteral("DCMD"), sim::ServerSim::MalformedReply::NotAReply);
       },
       "Application Error!\r\n"},
      // A byte does not renew the time-out: the load ends at it however long the server drips.
      {"data dripped a byte at a time", [](sim::ServerSim &s) { s.faults().setDataDrip(1, 200); },
       "Application Error!\r\n"},
      // The goodbye reads a stale line in place of its answer: the listing's answer may not have
      // been its own, and the load does not go on with it.
      {"goodbye out of step after the listing",
       [](sim::ServerSim &s) { s.faults().setLateUnaskedLine(QStringLiteral("NLST")); },
       "Application Error!\r\n"},
  };
  hox::SetKillAppDelayMs(50);
  const QStringList before = configuration();
  for (const Fault &c : cases) {
    SCOPED_TRACE(c.name);
    MsgBoxRecorder::clear();
    setProgramLogin();
    hox::g_bLoggedIn = true;
    c.fault(server);
    {
      hox::frmMain window;
      window.Form_Load();
      server.clearFaults();
      const QStringList texts = MsgBoxRecorder::texts();
      ASSERT_EQ(texts.size(), 1) << texts.join('|').toStdString();
      EXPECT_TRUE(texts[0].startsWith(QLatin1String(c.message))) << texts[0].toStdString();
      EXPECT_TRUE(
          texts[0].endsWith(QLatin1String("See Log File For Details, Program Terminating!")))
          << texts[0].toStdString();
      EXPECT_TRUE(plat::ui::waitFor([&] { return window.ProgramEnded(); }, 10000));
    }
    EXPECT_EQ(configuration(), before);
    hox::ResetProgramState();
    hox::SetProgramPaths(appFolder);
  }
  hox::SetKillAppDelayMs(3000);

  // Once the server behaves, the user starts HoxClient again and logs in: the call window runs.
  MsgBoxRecorder::clear();
  hox::ResetProgramState();
  const QString address = QStringLiteral("127.0.0.1:%1").arg(server.udpPort());
  suite::test::onModal(QStringLiteral("frmLogin"), [address](QWidget *login) {
    login->findChild<QLineEdit *>(QStringLiteral("txtPassword"))->setText("1234");
    login->findChild<QLineEdit *>(QStringLiteral("txtIPAddress"))->setText(address);
    login->findChild<QPushButton *>(QStringLiteral("cmdLogin"))->click();
  });
  hox::HoxClientProgram program;
  program.appFolder = appFolder;
  ASSERT_TRUE(program.Main()) << MsgBoxRecorder::texts().join('|').toStdString();
  EXPECT_TRUE(MsgBoxRecorder::texts().isEmpty()) << MsgBoxRecorder::texts().join('|').toStdString();
  EXPECT_TRUE(plat::ui::waitFor([&] { return program.MainWindow()->ListenerCreated(); }, 10000));
  EXPECT_EQ(configuration(), before);
  program.MainWindow()->close();
}

} // namespace

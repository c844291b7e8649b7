// HoxConfig's own login (no HoxClient to hand one over) with the switchboard named by a literal
// address, typed into its Switchboard IP Address and sent with Login, against the simulator.

#include "call_client/link/HooksServer.h"
#include "call_client/link/frmLogin.h"
#include "call_client/link/modFirstStart.h"
#include "call_client/link/modMain.h"
#include "call_config/frmConfig.h"
#include "call_config/modMain.h"
#include "call_config/modMainStartup.h"
#include "platform/db/Connection.h"
#include "platform/fs/Folders.h"
#include "platform/net/ServerAddress.h"
#include "platform/ui/MsgBox.h"
#include "tests/support/ModalDriver.h"
#include "tests/support/TestEnvironment.h"
#include "tools/server_sim/ServerSim.h"

#include <QByteArray>
#include <QDir>
#include <QHostAddress>
#include <QLineEdit>
#include <QLocalServer>
#include <QPushButton>
#include <QStringList>
#include <QTcpServer>

#include <gtest/gtest.h>

#include <ostream>

namespace {

using plat::ui::MsgBoxRecorder;

// True when this machine serves the IPv6 loopback (a container may have it switched off).
bool hasIpv6Loopback() {
  QTcpServer probe;
  return probe.listen(QHostAddress::LocalHostIPv6, 0);
}

struct LiteralRow {
  const char *simHost;
  const char *form; // %1: the switchboard's port
  const char *stored;
};

void PrintTo(const LiteralRow &row, std::ostream *out) {
  *out << row.form;
}

class LoginAddress : public ::testing::TestWithParam<LiteralRow> {
protected:
  void SetUp() override {
    hoxcfg::ResetProgramState();
    folder = plat::fs::hoxFolder();
    QDir(folder).removeRecursively();
    ASSERT_TRUE(hox::PrepareHoxFolder(folder));
    hoxcfg::SetProgramEnd([](int) {});
    MsgBoxRecorder::clear();
  }
  void TearDown() override {
    suite::test::cancelModalWaits();
    QLocalServer::removeServer(hox::HooksServer::SocketPathOf(QStringLiteral("hoxconfig")));
    server.stop();
    qunsetenv("SUITE_FTP_PORT");
    hoxcfg::SetProgramEnd({});
    hoxcfg::ResetProgramState();
  }

  sim::ServerSim server;
  QString folder;
};

// A text that is no address is refused in words naming the field and its forms, the window
// stays; the literal typed next logs in and is stored as its host and port.
TEST_P(LoginAddress, TheOwnLoginLogsInAtALiteralAddress) {
  const LiteralRow row = GetParam();
  if (QLatin1String(row.simHost).contains(u':') && !hasIpv6Loopback())
    GTEST_SKIP() << "this machine has no IPv6 loopback (::1)";
  sim::ServerSimOptions options;
  options.host = QLatin1String(row.simHost);
  ASSERT_TRUE(server.start(suite::test::freshDir(QStringLiteral("sim-login-address")), options))
      << server.errorString().toStdString();
  qputenv("SUITE_FTP_PORT", QByteArray::number(server.ftpPort()));
  {
    // A login stored before, so that the window opens without the first run's wizard.
    plat::db::Connection cn;
    cn.open(folder + QStringLiteral("/HoxConfig.mdb"));
    cn.execute(QStringLiteral("UPDATE Options SET Extension = '101', SBIPAddress = 'pbx1', "
                              "SBPort = 207, SavePass = 0"));
  }
  const QString address = QString::fromLatin1(row.form).arg(server.udpPort());
  const QString bad = QStringLiteral("[%1").arg(QLatin1String(row.simHost));
  QStringList refusedFirst;
  suite::test::onModal(QStringLiteral("frmLogin"), [&](QWidget *login) {
    login->findChild<QLineEdit *>(QStringLiteral("txtExtension"))->setText("101");
    login->findChild<QLineEdit *>(QStringLiteral("txtPassword"))->setText("1234");
    auto *field = login->findChild<QLineEdit *>(QStringLiteral("txtIPAddress"));
    auto *cmdLogin = login->findChild<QPushButton *>(QStringLiteral("cmdLogin"));
    field->setText(bad);
    cmdLogin->click();
    refusedFirst = MsgBoxRecorder::texts();
    MsgBoxRecorder::clear();
    field->setText(address);
    cmdLogin->click();
  });
  hoxcfg::HoxConfigProgram program;
  ASSERT_TRUE(program.Main()) << MsgBoxRecorder::texts().join('|').toStdString();
  EXPECT_EQ(refusedFirst, QStringList{plat::net::serverAddressRefusal(
                              QStringLiteral("Switchboard IP Address"), bad)});
  EXPECT_TRUE(MsgBoxRecorder::shown().isEmpty()) << MsgBoxRecorder::texts().join('|').toStdString();
  EXPECT_TRUE(hox::g_bLoggedIn);
  plat::db::Connection cn;
  cn.open(folder + QStringLiteral("/HoxConfig.mdb"));
  auto stored = cn.openRecordset(QStringLiteral("SELECT SBIPAddress, SBPort FROM Options"));
  EXPECT_EQ(stored.field(0).toString(), QLatin1String(row.stored));
  EXPECT_EQ(stored.field(1).toInt(), int(server.udpPort()));
  stored.close();
  cn.close();
  ASSERT_NE(program.ConfigWindow(), nullptr);
  program.ConfigWindow()->close();
}

INSTANTIATE_TEST_SUITE_P(Forms, LoginAddress,
                         ::testing::Values(LiteralRow{"::1", "[::1]:%1", "::1"},
                                           LiteralRow{"::1", " [IPv6:::1]:%1", "::1"},
                                           LiteralRow{"127.0.0.1", "[127.0.0.1]:%1", "127.0.0.1"}));

} // namespace

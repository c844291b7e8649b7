// A desk whose switchboard is reached over IPv6: the login typed as "[::1]:port" against the
// simulator on ::1, and the calls the audio module routes to the desk over that family.

#include "call_client/link/clsDaemon.h"
#include "call_client/link/frmLogin.h"
#include "tests/call_client/console/CallWindowFixture.h"
#include "tests/support/SimStart.h"

#include <QHostAddress>
#include <QLineEdit>
#include <QPushButton>
#include <QTcpServer>

namespace {

using hoxtest::CallWindowFixture;

bool hasIpv6Loopback() {
  QTcpServer probe;
  return probe.listen(QHostAddress::LocalHostIPv6, 0);
}

class CallsOverIpv6 : public CallWindowFixture {
protected:
  // The simulator again, on ::1 alone.
  ::testing::AssertionResult restartOnIpv6() {
    server.stop();
    sim::ServerSimOptions options;
    options.host = QStringLiteral("::1");
    if (!server.start(
            suite::test::freshDir(QStringLiteral("sim6-") + suite::test::currentTestName()),
            options))
      return ::testing::AssertionFailure() << server.errorString().toStdString();
    qputenv("SUITE_FTP_PORT", QByteArray::number(server.ftpPort()));
    return ::testing::AssertionSuccess();
  }
  // The login as the user types it.
  void logIn(const QString &address) {
    hox::g_bLoggedIn = false;
    hox::frmLogin login;
    ASSERT_TRUE(login.Form_Load());
    login.findChild<QLineEdit *>(QStringLiteral("txtExtension"))->setText(QStringLiteral("101"));
    login.findChild<QLineEdit *>(QStringLiteral("txtPassword"))->setText(QStringLiteral("1234"));
    login.findChild<QLineEdit *>(QStringLiteral("txtIPAddress"))->setText(address);
    login.findChild<QPushButton *>(QStringLiteral("cmdLogin"))->click();
    ASSERT_TRUE(hox::g_bLoggedIn) << plat::ui::MsgBoxRecorder::texts().join('|').toStdString();
  }
};

TEST_F(CallsOverIpv6, ADeskLoggedInOverIpv6ReceivesTheCallsRoutedToIt) {
  if (!hasIpv6Loopback())
    GTEST_SKIP() << "this machine has no IPv6 loopback (::1)";
  ASSERT_TRUE(restartOnIpv6());
  logIn(QStringLiteral("[::1]:") + QString::number(server.udpPort()));
  EXPECT_EQ(option(QStringLiteral("SBIPAddress")).toString(), QStringLiteral("::1"));
  ASSERT_NE(openWindow(), nullptr);
  // The listener takes the switchboard's family: the audio module connects from ::1.
  EXPECT_EQ(window->Daemon()->AcceptedPeers(),
            QList<QHostAddress>{QHostAddress(QStringLiteral("::1"))});
  QString key;
  const int n = presentCall(callFrom(QStringLiteral("6135550142")), &key);
  ASSERT_FALSE(key.isEmpty()) << server.transcriptText().join('\n').toStdString();
  window->cmdAccept->click();
  ASSERT_TRUE(waitReceived(n, 1));
}

} // namespace

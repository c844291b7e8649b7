// The login's switchboard discovery with its real broadcast to 255.255.255.255. It runs only in
// a private network namespace that the test makes (as root), whose only interface is loopback:
// a default route on lo carries the broadcast back to the simulator's discovery listener there.
// Elsewhere it is skipped.

#include "mailbox_editor/core/frmLogin.h"
#include "mailbox_editor/core/modTLXGlobals.h"
#include "platform/ui/MsgBox.h"
#include "tests/mailbox_editor/core/TlxTestSupport.h"
#include "tools/server_sim/SimFaults.h"
#include "tools/server_sim/SimTranscript.h"
#include "tools/server_sim/SwitchboardDiscovery.h"

#include <QCoreApplication>
#include <QLineEdit>
#include <QProcess>
#include <QStandardPaths>
#include <QStatusBar>

#include <gtest/gtest.h>

#include <unistd.h>

namespace {

const char *const kInsideNamespace = "TLX_TEST_IN_NETNS";

bool run(const QString &program, const QStringList &arguments, QString *output = nullptr) {
  QProcess process;
  process.setProcessChannelMode(QProcess::MergedChannels);
  process.start(program, arguments);
  const bool ok = process.waitForFinished(120000) && process.exitStatus() == QProcess::NormalExit &&
                  process.exitCode() == 0;
  if (output != nullptr)
    *output = QString::fromLocal8Bit(process.readAll());
  return ok;
}

class DiscoveryBroadcast : public tlxtest::TlxFixture {};

TEST_F(DiscoveryBroadcast, TheLoginFindsTheSwitchboardByTheRealBroadcast) {
  if (qEnvironmentVariable(kInsideNamespace) != QLatin1String("1")) {
    if (::geteuid() != 0)
      GTEST_SKIP() << "making a private network namespace needs root";
    const QString unshare = QStandardPaths::findExecutable(QStringLiteral("unshare"));
    const QString ip = QStandardPaths::findExecutable(QStringLiteral("ip"), {"/usr/sbin", "/sbin"});
    if (unshare.isEmpty() || ip.isEmpty())
      GTEST_SKIP() << "unshare or ip is missing";
    // A container may refuse new namespaces even to root.
    if (QProcess::execute(unshare, {QStringLiteral("-n"), QStringLiteral("true")}) != 0)
      GTEST_SKIP() << "this machine refuses a private network namespace";
    // The same test again, in a network namespace of its own.
    qputenv(kInsideNamespace, "1");
    // Lets the datagram leave loopback, in a network namespace other than the machine's only.
    qputenv("SUITE_PRIVATE_NETNS", "1");
    QString output;
    const bool ok = run(unshare,
                        {QStringLiteral("-n"), QCoreApplication::applicationFilePath(),
                         QStringLiteral("--gtest_filter=DiscoveryBroadcast.*")},
                        &output);
    qunsetenv(kInsideNamespace);
    qunsetenv("SUITE_PRIVATE_NETNS");
    if (output.contains(QLatin1String("[  SKIPPED ]")))
      GTEST_SKIP() << output.toStdString();
    EXPECT_TRUE(ok) << output.toStdString();
    EXPECT_TRUE(output.contains(QLatin1String("[  PASSED  ] 1 test"))) << output.toStdString();
    return;
  }

  // Inside the namespace: nothing here reaches a real network.
  const QString ip = QStandardPaths::findExecutable(QStringLiteral("ip"), {"/usr/sbin", "/sbin"});
  const QList<QStringList> setUp = {
      {"link", "set", "lo", "up"},
      // The limited broadcast leaves by the default route, here loopback alone.
      {"route", "add", "default", "dev", "lo"},
  };
  for (const QStringList &step : setUp) {
    QString output;
    if (!run(ip, step, &output))
      GTEST_SKIP() << "the namespace refuses its links: " << step.join(' ').toStdString() << ": "
                   << output.toStdString();
  }

  sim::SimFaults faults;
  sim::SimTranscript transcript;
  sim::SwitchboardDiscovery listener(&faults, &transcript);
  QString error;
  ASSERT_TRUE(listener.bind(QHostAddress::AnyIPv4, 0, &error)) << error.toStdString();

  qputenv("SUITE_DISCOVERY_ADDRESS", "255.255.255.255");
  tlx::frmLogin login;
  tlx::glngServerUDPPort = listener.port();
  login.txtIPAddress->clear();
  const bool found = login.LocateSwitchboard();
  qunsetenv("SUITE_DISCOVERY_ADDRESS");
  ASSERT_TRUE(found) << plat::ui::MsgBoxRecorder::texts().join('\n').toStdString() << " / "
                     << login.StatusBar1->currentMessage().toStdString();
  EXPECT_EQ(login.txtIPAddress->text(), QLatin1String("127.0.0.1"));
  const QStringList received = transcript.received(QStringLiteral("udp"));
  ASSERT_FALSE(received.isEmpty());
  EXPECT_TRUE(received.first().startsWith(QLatin1String("Where is the Switchboard")))
      << received.first().toStdString();
}

} // namespace

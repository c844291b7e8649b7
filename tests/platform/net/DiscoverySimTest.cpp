// The switchboard discovery exchange with UdpPort against the simulator's responder.
#include "platform/net/Discovery.h"
#include "platform/net/UdpPort.h"
#include "tests/support/TestEnvironment.h"
#include "tools/server_sim/ServerSim.h"

#include <gtest/gtest.h>

#include <QTest>

using plat::net::UdpPort;

namespace {

class DiscoverySim : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(server.start(suite::test::freshDir(QStringLiteral("discovery-sim"))))
        << server.errorString().toStdString();
    // As the login windows do it.
    port.setRemoteHost(plat::net::discoveryBroadcastAddress());
    port.setRemotePort(server.udpPort());
    port.setWinsockLoaded(true);
    port.setDontRoute(true);
    port.setActive(true);
    QObject::connect(
        &port, &UdpPort::DataIn, &port,
        [this](const QByteArray &, const QString &address, int) { answers.append(address); });
  }
  void TearDown() override { server.stop(); }

  sim::ServerSim server;
  UdpPort port;
  QStringList answers;
};

TEST_F(DiscoverySim, TheSwitchboardAnswersFromItsAddress) {
  port.setDataToSend(plat::net::discoveryRequest());
  ASSERT_TRUE(QTest::qWaitFor([&] { return !answers.isEmpty(); }, 10000));
  EXPECT_EQ(answers.first(), QStringLiteral("127.0.0.1"));
  EXPECT_TRUE(server.receivedLines(QStringLiteral("udp"))
                  .first()
                  .startsWith(QStringLiteral("Where is the Switchboard (from 127.0.0.1:")));
  port.setActive(false);
  EXPECT_FALSE(port.Active());
}

TEST_F(DiscoverySim, ASilentSwitchboardLeavesTheWaitWithoutAnswer) {
  server.setSilent(true);
  port.setDataToSend(plat::net::discoveryRequest());
  ASSERT_TRUE(QTest::qWaitFor(
      [&] { return !server.receivedLines(QStringLiteral("udp")).isEmpty(); }, 10000));
  QTest::qWait(100);
  EXPECT_TRUE(answers.isEmpty());
}

} // namespace

#include "platform/net/UdpPort.h"
#include "platform/net/Discovery.h"
#include "platform/runtime/Error.h"
#include "platform/settings/SettingsStore.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QHostAddress>
#include <QSignalSpy>
#include <QTest>

using plat::net::UdpPort;

namespace {

struct Received {
  QByteArray datagram;
  QString address;
  int port = 0;
};

void collect(UdpPort &port, QList<Received> &into) {
  QObject::connect(&port, &UdpPort::DataIn, &port,
                   [&into](const QByteArray &d, const QString &a, int p) {
                     into.append({d, a, p});
                   });
}

void openOnLoopback(UdpPort &port, int remotePort) {
  port.setRemoteHost(QStringLiteral("127.0.0.1"));
  port.setRemotePort(remotePort);
  port.setWinsockLoaded(true);
  port.setDontRoute(true);
  port.setActive(true);
}

TEST(UdpPort, SendsAndReceivesOnLoopbackWithTheSourceAddress) {
  UdpPort server;
  server.setActive(true);
  ASSERT_GT(server.LocalPort(), 0);
  QList<Received> atServer;
  collect(server, atServer);

  UdpPort client;
  openOnLoopback(client, server.LocalPort());
  QList<Received> atClient;
  collect(client, atClient);
  client.setDataToSend(plat::net::discoveryRequest());
  ASSERT_TRUE(QTest::qWaitFor([&] { return !atServer.isEmpty(); }, 5000));
  EXPECT_EQ(atServer[0].datagram, QByteArray("Where is the Switchboard"));
  EXPECT_EQ(atServer[0].address, QStringLiteral("127.0.0.1"));
  EXPECT_EQ(atServer[0].port, client.LocalPort());

  // The answer goes back to the source, as a switchboard answers.
  server.setRemoteHost(atServer[0].address);
  server.setRemotePort(atServer[0].port);
  server.setDataToSend(QByteArrayLiteral("here"));
  ASSERT_TRUE(QTest::qWaitFor([&] { return !atClient.isEmpty(); }, 5000));
  EXPECT_EQ(atClient[0].datagram, QByteArray("here"));
  EXPECT_EQ(atClient[0].port, server.LocalPort());
}

TEST(UdpPort, SwitchedOffInItsHandlerDeliversNoMore) {
  UdpPort server;
  server.setActive(true);
  int delivered = 0;
  QObject::connect(&server, &UdpPort::DataIn, &server, [&] {
    ++delivered;
    server.setActive(false);
  });
  UdpPort client;
  openOnLoopback(client, server.LocalPort());
  client.setDataToSend("one");
  client.setDataToSend("two");
  ASSERT_TRUE(QTest::qWaitFor([&] { return delivered > 0; }, 5000));
  QTest::qWait(50);
  EXPECT_EQ(delivered, 1);
  EXPECT_FALSE(server.Active());
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

TEST(UdpPort, MayBeDeletedInItsHandler) {
  auto *server = new UdpPort;
  server->setActive(true);
  bool deleted = false;
  QObject::connect(server, &UdpPort::DataIn, server, [&] {
    delete server;
    deleted = true;
  });
  UdpPort client;
  openOnLoopback(client, server->LocalPort());
  client.setDataToSend("one");
  client.setDataToSend("two");
  ASSERT_TRUE(QTest::qWaitFor([&] { return deleted; }, 5000));
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

TEST(UdpPort, RefusesToSendWhenClosedOrOffLoopbackUnderTest) {
  UdpPort port;
  port.setRemoteHost(QStringLiteral("127.0.0.1"));
  port.setRemotePort(9);
  try {
    port.setDataToSend("x");
    FAIL();
  } catch (const plat::Error &e) {
    EXPECT_EQ(e.number(), plat::net::ErrNotConnected);
  }
  port.setActive(true);
  port.setWinsockLoaded(false);
  EXPECT_FALSE(port.Active());
}

TEST(Discovery, OnlyTestsMayPointTheBroadcastElsewhere) {
  qunsetenv("SUITE_DISCOVERY_ADDRESS");
  EXPECT_EQ(plat::net::discoveryBroadcastAddress(), QStringLiteral("127.0.0.1"));
  qputenv("SUITE_DISCOVERY_ADDRESS", "127.0.0.5");
  EXPECT_EQ(plat::net::discoveryBroadcastAddress(), QStringLiteral("127.0.0.5"));
  // No setting moves it: outside the tests it is the limited broadcast.
  plat::settings::saveSetting(QStringLiteral("Selvane"), QStringLiteral("Network"),
                              QStringLiteral("DiscoveryAddress"), QStringLiteral("127.0.0.9"));
  qputenv("SUITE_TEST_MODE", "0");
  EXPECT_EQ(plat::net::discoveryBroadcastAddress(),
            QHostAddress(QHostAddress::Broadcast).toString());
  qputenv("SUITE_TEST_MODE", "1");
  qunsetenv("SUITE_DISCOVERY_ADDRESS");
  plat::settings::deleteSetting(QStringLiteral("Selvane"), QStringLiteral("Network"));
  EXPECT_EQ(plat::net::discoveryRequest().size(), 24);
}

} // namespace

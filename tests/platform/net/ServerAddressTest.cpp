// Every form a user may type into a program's server field or option, through the one reading
// the logins share: what a connection goes to, which port, and what is refused with a message.
#include "platform/net/ServerAddress.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QString>

namespace {

constexpr int kStandard = 21;

struct Row {
  const char *text;
  bool taken;
  const char *host; // for a text taken
  int port;
  bool portNamed;
};

const Row kRows[] = {
    // names
    {"voice.example.com", true, "voice.example.com", kStandard, false},
    {"voice.example.com:2121", true, "voice.example.com", 2121, true},
    {"localhost", true, "localhost", kStandard, false},
    {"  localhost:34000  ", true, "localhost", 34000, true},
    {"host_1.lan.", true, "host_1.lan.", kStandard, false},
    // IPv4
    {"127.0.0.1", true, "127.0.0.1", kStandard, false},
    {"127.0.0.1:34000", true, "127.0.0.1", 34000, true},
    {"[127.0.0.1]", true, "127.0.0.1", kStandard, false},
    {"[127.0.0.1]:34000", true, "127.0.0.1", 34000, true},
    {"127.0.0.1:0", true, "127.0.0.1", kStandard, true},
    {"127.0.0.1:65535", true, "127.0.0.1", 65535, true},
    {"127.0.0.0", true, "127.0.0.0", kStandard, false},
    {"127.168.1.10:2121", true, "127.168.1.10", 2121, true},
    {"127.255.255.255", true, "127.255.255.255", kStandard, false},
    {"127.200.250.199", true, "127.200.250.199", kStandard, false},
    // a name may hold numbers beside letters
    {"3com.example", true, "3com.example", kStandard, false},
    {"host.123", true, "host.123", kStandard, false},
    {"0x1.example.com", true, "0x1.example.com", kStandard, false},
    // IPv6, bare (no port) or bracketed
    {"::1", true, "::1", kStandard, false},
    {"0:0:0:0:0:0:0:1", true, "::1", kStandard, false},
    {"::ffff:127.0.0.7", true, "::ffff:127.0.0.7", kStandard, false},
    {"::ffff:127.0.0.1", true, "::ffff:127.0.0.1", kStandard, false},
    {"[::1]", true, "::1", kStandard, false},
    {"[::1]:34000", true, "::1", 34000, true},
    {"[::FFFF:127.0.0.7]:2121", true, "::ffff:127.0.0.7", 2121, true},
    {"[IPv6:::1]:2121", true, "::1", 2121, true},
    {"[::ffff:127.168.1.10]:21", true, "::ffff:127.168.1.10", 21, true},
    // refused: ports
    {"127.0.0.1:", false, "", 0, false},
    {"127.0.0.1:abc", false, "", 0, false},
    {"127.0.0.1:65536", false, "", 0, false},
    {"127.0.0.1:-1", false, "", 0, false},
    {"127.0.0.1:21.5", false, "", 0, false},
    {"127.0.0.1:２１", false, "", 0, false},
    {"[::1]:", false, "", 0, false},
    {"[::1]:x", false, "", 0, false},
    {"[::1]21", false, "", 0, false},
    // refused: hosts
    {"", false, "", 0, false},
    {"   ", false, "", 0, false},
    {":21", false, "", 0, false},
    {"[]", false, "", 0, false},
    {"[]:21", false, "", 0, false},
    {"[::1", false, "", 0, false},
    {"::1]", false, "", 0, false},
    {"[voice.example.com]", false, "", 0, false},
    {"[IPv6:127.0.0.1]", false, "", 0, false},
    {"[::1%lo]:21", false, "", 0, false},
    {"::1%lo", false, "", 0, false},
    {"::1:2:3:4:5:6:7:8:9", false, "", 0, false},
    {"127.0.0.999", false, "", 0, false},
    {"127.0.0.999:21", false, "", 0, false},
    {"my server", false, "", 0, false},
    {"a@b", false, "", 0, false},
    {"host:21:22", false, "", 0, false},
    {"-host", false, "", 0, false},
    // refused: the resolver's other numeric forms, which would reach another address
    {"127.000.001.010", false, "", 0, false}, // octal: 127.0.1.8
    {"0177.0.0.1", false, "", 0, false},      // octal: 127.0.0.1
    {"0177.0.0.1:21", false, "", 0, false},
    {"[0177.0.0.1]", false, "", 0, false},
    {"127.000.000.001", false, "", 0, false},
    {"2130706433", false, "", 0, false}, // a bare number: 127.0.0.1
    {"2130706433:21", false, "", 0, false},
    {"2147483647", false, "", 0, false}, // 127.255.255.255
    {"2147483647:34000", false, "", 0, false},
    {"127.1", false, "", 0, false},
    {"127.1:34000", false, "", 0, false},
    {"[127.1]:34000", false, "", 0, false},
    {"127.1.1", false, "", 0, false}, // 127.1.0.1
    {"0x7f.0.0.1", false, "", 0, false},
    {"0x7f000001", false, "", 0, false},
    {"0X7F.1:21", false, "", 0, false},
    {"0x", false, "", 0, false},
    {"127.0.0.1.", false, "", 0, false},
    {"127.0.0.1.5", false, "", 0, false},
    {"127.0.0.256", false, "", 0, false},
    {"::ffff:127.000.0.1", false, "", 0, false},
    {"[::ffff:0177.0.0.1]:21", false, "", 0, false},
};

TEST(ServerAddress, EveryFormOfTheTableIsReadOrRefused) {
  for (const Row &row : kRows) {
    SCOPED_TRACE(row.text);
    const auto address = plat::net::readServerAddress(QString::fromUtf8(row.text), kStandard);
    ASSERT_EQ(address.has_value(), row.taken);
    if (!address)
      continue;
    EXPECT_EQ(address->host, QString::fromUtf8(row.host));
    EXPECT_EQ(address->port, row.port);
    EXPECT_EQ(address->portNamed, row.portNamed);
    // What a connection goes to is never bracketed and reads back as itself.
    EXPECT_FALSE(address->host.contains(u'['));
    const auto again = plat::net::readServerAddress(address->host, kStandard);
    ASSERT_TRUE(again.has_value());
    EXPECT_EQ(again->host, address->host);
  }
}

TEST(ServerAddress, HostAndPortPutTogetherReadBackAsThemselves) {
  for (const Row &row : kRows) {
    if (!row.taken)
      continue;
    SCOPED_TRACE(row.text);
    const auto address = plat::net::readServerAddress(QString::fromUtf8(row.text), kStandard);
    ASSERT_TRUE(address.has_value());
    for (const int port : {0, 1, 2121, 65535}) {
      const QString text = plat::net::serverAddressText(address->host, port);
      const auto back = plat::net::readServerAddress(text, kStandard);
      ASSERT_TRUE(back.has_value()) << text.toStdString();
      EXPECT_EQ(back->host, address->host);
      EXPECT_EQ(back->port, port == 0 ? kStandard : port);
      EXPECT_EQ(back->portNamed, port != 0);
    }
  }
  // A host kept bracketed as typed is not bracketed twice.
  EXPECT_EQ(plat::net::serverAddressText(QStringLiteral("[::1]"), 34000),
            QStringLiteral("[::1]:34000"));
}

// A port alone names no host only where the field allows it (a search for the server).
TEST(ServerAddress, APortAloneNamesNoHostWhereTheFieldAllowsIt) {
  using plat::net::HostPart;
  const auto search =
      plat::net::readServerAddress(QStringLiteral(" :9 "), 207, HostPart::MayBeEmpty);
  ASSERT_TRUE(search.has_value());
  EXPECT_TRUE(search->host.isEmpty());
  EXPECT_EQ(search->port, 9);
  EXPECT_TRUE(search->portNamed);
  const auto standard =
      plat::net::readServerAddress(QStringLiteral(":0"), 207, HostPart::MayBeEmpty);
  ASSERT_TRUE(standard.has_value());
  EXPECT_EQ(standard->port, 207);
  for (const char *text : {":", ":x", "", "[]:9"})
    EXPECT_FALSE(plat::net::readServerAddress(QString::fromLatin1(text), 207, HostPart::MayBeEmpty))
        << text;
  // Every other row reads the same either way.
  for (const Row &row : kRows) {
    if (QByteArray(row.text).trimmed().startsWith(':'))
      continue;
    SCOPED_TRACE(row.text);
    const auto address =
        plat::net::readServerAddress(QString::fromUtf8(row.text), kStandard, HostPart::MayBeEmpty);
    ASSERT_EQ(address.has_value(), row.taken);
    if (address) {
      EXPECT_EQ(address->host, QString::fromUtf8(row.host));
    }
  }
}

// The connecting layers read a host alone: what readServerAddress reads as a host without a
// port, and nothing else.
TEST(ServerAddress, AHostAloneIsEveryRowsHostWithoutItsPort) {
  for (const Row &row : kRows) {
    SCOPED_TRACE(row.text);
    const auto host = plat::net::readServerHost(QString::fromUtf8(row.text));
    ASSERT_EQ(host.has_value(), row.taken && !row.portNamed);
    if (host) {
      EXPECT_EQ(*host, QString::fromUtf8(row.host));
    }
  }
  const QString refusal = plat::net::serverHostRefusal(QStringLiteral(" 127.1 "));
  for (const char *part : {"\"127.1\"", "four numbers from 0 to 255", "without leading zeros"})
    EXPECT_TRUE(refusal.contains(QLatin1String(part))) << part;
}

TEST(ServerAddress, TheRefusalNamesTheFieldTheTextAndTheForms) {
  const QString text = plat::net::serverAddressRefusal(QStringLiteral("Server IP Address"),
                                                       QStringLiteral(" [::1 "));
  for (const char *part :
       {"Server IP Address", "\"[::1\"", "::1", "[::1]:2121", "127.0.0.1:2121", "1 to 65535",
        "four numbers from 0 to 255 without leading zeros", "numbers alone"})
    EXPECT_TRUE(text.contains(QLatin1String(part))) << part;
  EXPECT_FALSE(text.contains(QLatin1String("Type mismatch")));
}

} // namespace

// Under test a connecting layer goes to loopback only: an address outside it is refused before
// any connection is made (the function only reads its text), a name is left to the resolver.
TEST(ServerAddress, UnderTestOnlyLoopbackAddressesAreConnectedTo) {
  ASSERT_EQ(qgetenv("SUITE_TEST_MODE"), QByteArray("1"));
  for (const char *host : {"127.0.0.1", "127.255.0.9", "::1", "localhost", "voice.example.com"})
    EXPECT_FALSE(plat::net::testConnectionRefusal(QString::fromLatin1(host))) << host;
  for (const char *host : {"203.0.113.5", "0.0.0.0", "2001:db8::7", "::ffff:203.0.113.5"}) {
    const auto refusal = plat::net::testConnectionRefusal(QString::fromLatin1(host));
    ASSERT_TRUE(refusal) << host;
    EXPECT_EQ(*refusal, QStringLiteral("Under test, connections go to loopback addresses only."));
  }
}

#include "platform/net/ServerAddress.h"
#include "platform/runtime/TestMode.h"

#include <QAbstractSocket>
#include <QHostAddress>
#include <QRegularExpression>

namespace plat::net {

namespace {

// Four decimal parts from 0 to 255, none with a leading zero: the only IPv4 form taken. The
// system's resolver reads other texts as addresses too (a bare number, fewer parts, octal and
// hexadecimal parts: "010.0.0.1" is 8.0.0.1, "127.1" and "25411" are addresses), so a text
// that looks like one of those is no name either; see legacyNumeric.
bool dottedDecimal(const QString &text) {
  static const QRegularExpression dotted(
      QStringLiteral("^(25[0-5]|2[0-4][0-9]|1[0-9][0-9]|[1-9][0-9]|[0-9])"
                     "(\\.(25[0-5]|2[0-4][0-9]|1[0-9][0-9]|[1-9][0-9]|[0-9])){3}$"));
  return dotted.match(text).hasMatch();
}

// A text every part of which is a number the resolver reads (decimal, octal or hexadecimal),
// with or without a final dot: "25411", "127.1", "0", "0x7f.1", "192.168.001.010", "1.2.3.4.",
// "999.0.0.1". None names a host; dotted decimal is checked before.
bool legacyNumeric(const QString &text) {
  static const QRegularExpression numeric(
      QStringLiteral("^([0-9]+|0[xX][0-9A-Fa-f]*)(\\.([0-9]+|0[xX][0-9A-Fa-f]*))*\\.?$"));
  return numeric.match(text).hasMatch();
}

// An address literal without brackets; a zone ("%eth0") is refused, as no peer can be told it.
std::optional<QHostAddress> literal(const QString &text,
                                    QAbstractSocket::NetworkLayerProtocol want) {
  if (text.contains(u'%'))
    return std::nullopt;
  if (want == QAbstractSocket::IPv4Protocol && !dottedDecimal(text))
    return std::nullopt;
  // An IPv6 address that ends in an IPv4 one holds that one in dotted decimal too.
  if (want == QAbstractSocket::IPv6Protocol && text.contains(u'.') &&
      !dottedDecimal(text.mid(text.lastIndexOf(u':') + 1)))
    return std::nullopt;
  QHostAddress address;
  if (!address.setAddress(text) || address.protocol() != want)
    return std::nullopt;
  return address;
}

bool hostName(const QString &text) {
  static const QRegularExpression name(
      QStringLiteral("^(?=.{1,253}$)[A-Za-z0-9_]([A-Za-z0-9_-]{0,61}[A-Za-z0-9_])?"
                     "(\\.[A-Za-z0-9_]([A-Za-z0-9_-]{0,61}[A-Za-z0-9_])?)*\\.?$"));
  return !legacyNumeric(text) && name.match(text).hasMatch();
}

std::optional<int> portNumber(const QString &text, int standardPort) {
  static const QRegularExpression digits(QStringLiteral("^[0-9]{1,5}$"));
  if (!digits.match(text).hasMatch())
    return std::nullopt;
  const int port = text.toInt();
  if (port > 65535)
    return std::nullopt;
  return port == 0 ? standardPort : port;
}

} // namespace

std::optional<ServerAddress> readServerAddress(const QString &text, int standardPort,
                                               HostPart hostPart) {
  const QString server = text.trimmed();
  if (server.isEmpty())
    return std::nullopt;
  ServerAddress address;
  address.port = standardPort;
  QString portText;
  if (server.startsWith(u'[')) {
    const qsizetype close = server.indexOf(u']');
    if (close < 0)
      return std::nullopt;
    QString inside = server.mid(1, close - 1);
    const QString rest = server.mid(close + 1);
    if (!rest.isEmpty()) {
      if (!rest.startsWith(u':'))
        return std::nullopt;
      portText = rest.mid(1);
      address.portNamed = true;
    }
    std::optional<QHostAddress> host;
    if (inside.startsWith(QLatin1String("IPv6:"), Qt::CaseInsensitive))
      host = literal(inside.mid(5), QAbstractSocket::IPv6Protocol);
    else
      host = inside.contains(u':') ? literal(inside, QAbstractSocket::IPv6Protocol)
                                   : literal(inside, QAbstractSocket::IPv4Protocol);
    if (!host)
      return std::nullopt;
    address.host = host->toString();
  } else {
    const qsizetype colons = server.count(u':');
    if (colons > 1) {
      // Bare IPv6: its colons are its own, so it names no port.
      const auto host = literal(server, QAbstractSocket::IPv6Protocol);
      if (!host)
        return std::nullopt;
      address.host = host->toString();
      return address;
    }
    QString hostText = server;
    if (colons == 1) {
      const qsizetype colon = server.indexOf(u':');
      hostText = server.left(colon).trimmed();
      portText = server.mid(colon + 1);
      address.portNamed = true;
    }
    if (hostText.isEmpty() && colons == 1 && hostPart == HostPart::MayBeEmpty) {
      address.host.clear();
    } else if (dottedDecimal(hostText)) {
      const auto host = literal(hostText, QAbstractSocket::IPv4Protocol);
      if (!host)
        return std::nullopt;
      address.host = host->toString();
    } else if (hostName(hostText)) {
      address.host = hostText;
    } else {
      return std::nullopt;
    }
  }
  if (address.portNamed) {
    const auto port = portNumber(portText.trimmed(), standardPort);
    if (!port)
      return std::nullopt;
    address.port = *port;
  }
  return address;
}

std::optional<QString> readServerHost(const QString &text) {
  const auto address = readServerAddress(text, 0);
  if (!address || address->portNamed)
    return std::nullopt;
  return address->host;
}

QString serverAddressRefusal(const QString &field, const QString &text) {
  return QStringLiteral("The %1 \"%2\" is not a server address. It takes a host name or an IPv4 "
                        "address, each with an optional port (server.example.com:2121, "
                        "127.0.0.1:2121), or an IPv6 address, alone (::1) or in brackets with "
                        "an optional port ([::1]:2121); a port is a number from 1 to 65535. An "
                        "IPv4 address is four numbers from 0 to 255 without leading zeros; a "
                        "name is not made of numbers alone.")
      .arg(field, text.trimmed());
}

QString serverHostRefusal(const QString &text) {
  return QStringLiteral("\"%1\" names no server: a server is a host name, an IPv4 address (four "
                        "numbers from 0 to 255 without leading zeros) or an IPv6 address.")
      .arg(text.trimmed());
}

std::optional<QString> testConnectionRefusal(const QString &host) {
  QHostAddress address;
  if (!plat::isTestMode() || !address.setAddress(host) || address.isLoopback())
    return std::nullopt;
  return QStringLiteral("Under test, connections go to loopback addresses only.");
}

QString serverAddressText(const QString &host, int port) {
  if (port == 0)
    return host;
  const QString shown =
      host.contains(u':') && !host.startsWith(u'[') ? QStringLiteral("[%1]").arg(host) : host;
  return shown + QLatin1Char(':') + QString::number(port);
}

} // namespace plat::net

#pragma once

// A server as a user names it in a login's field or on the command line: "host[:port]". One
// reading for every program, so that a literal address works wherever a name does.
//
// The host is a name, an IPv4 address, or an IPv6 address. An IPv6 address holds colons of its
// own, so bare ("::1") it takes no port; in brackets ("[::1]", "[::1]:2121") it may. An IPv4
// address may be bracketed too ("[127.0.0.1]:2121"), as a mail address's literal is, and a
// bracketed IPv6 address may carry the mail literal's tag ("[IPv6:::1]"). A connection goes to
// the address without its brackets.

#include <QString>

#include <optional>

namespace plat::net {

struct ServerAddress {
  QString host; // what a connection goes to: a name, or an address without brackets
  int port = 0; // the port named, or the standard one given to the reading
  bool portNamed = false;
};

enum class HostPart {
  Required,
  MayBeEmpty, // ":port" alone names a port and no host (a search for the server on that port)
};

// The address a text names (blanks at either end aside); nothing for an empty text or one that
// is none of the forms above. A port is 1 to 65535 in ASCII digits; 0 names the standard port.
std::optional<ServerAddress> readServerAddress(const QString &text, int standardPort,
                                               HostPart hostPart = HostPart::Required);

// The sentence a program shows for a text readServerAddress refuses, naming the field and the
// forms it takes.
QString serverAddressRefusal(const QString &field, const QString &text);

// host and port as one text that readServerAddress reads back: an IPv6 address is bracketed
// when a port follows; no port (0) gives the host alone.
QString serverAddressText(const QString &host, int port);

} // namespace plat::net

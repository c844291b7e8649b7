#pragma once

// A server as a user names it in a login's field or on the command line: "host[:port]". One
// reading for every program, so that a literal address works wherever a name does.
//
// The host is a name, an IPv4 address, or an IPv6 address. An IPv6 address holds colons of its
// own, so bare ("::1") it takes no port; in brackets ("[::1]", "[::1]:2121") it may. An IPv4
// address may be bracketed too ("[127.0.0.1]:2121"), as a mail address's literal is, and a
// bracketed IPv6 address may carry the mail literal's tag ("[IPv6:::1]"). A connection goes to
// the address without its brackets.
//
// An IPv4 address is four decimal numbers from 0 to 255 without leading zeros, and nothing
// else: the system's resolver would read a bare number, fewer parts, or octal and hexadecimal
// parts as an address too ("010.0.0.1" as 8.0.0.1, "127.1" as 127.0.0.1), so a text made of
// such numbers alone is refused rather than looked up. Every host a program connects to or
// looks up is read here first (readServerHost at the connecting layers), so no other reading
// of a typed or stored host reaches the resolver.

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

// A host alone, as a connecting layer is given it (a name, or an address bare or in brackets,
// no port): what the connection goes to, or nothing for a text that names no server.
std::optional<QString> readServerHost(const QString &text);

// The sentence a program shows for a text readServerAddress refuses, naming the field and the
// forms it takes.
QString serverAddressRefusal(const QString &field, const QString &text);
// The error a connecting layer gives for a host readServerHost refuses.
QString serverHostRefusal(const QString &text);

// Under test, every connection goes to loopback: the refusal a connecting layer gives for an
// address host (as readServerHost gave it) outside it, or nothing where the connection may go.
// Names are left to the resolver, which the tests point at loopback.
std::optional<QString> testConnectionRefusal(const QString &host);

// host and port as one text that readServerAddress reads back: an IPv6 address is bracketed
// when a port follows; no port (0) gives the host alone.
QString serverAddressText(const QString &host, int port);

} // namespace plat::net

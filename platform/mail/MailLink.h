#pragma once

#include "platform/net/ProtocolControl.h"

#include <QByteArray>
#include <QDeadlineTimer>
#include <QList>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>

class QEventLoop;
class QTcpSocket;

namespace plat::mail {

// The standard mail ports, unless the test-mode switch points the controls elsewhere: the
// environment variables SUITE_SMTP_PORT and SUITE_POP_PORT (a number from 1 to 65535) name the
// simulator's ports, so that tests and scripts/run need no privileged port. Not a user setting.
int defaultSmtpPort();
int defaultPopPort();

// True when the text holds no control character (CR, LF, NUL, any other below 32, or DEL), so
// that it can travel inside one protocol line.
bool isSendableText(const QString &text);
// Raises ErrInvalidArgument from source, naming what, for a text that isSendableText refuses.
void requireSendable(const QString &value, const char *what, const QString &source);

// A mail server as a user names it (blanks at either end aside): a host name, or an IPv4 or
// IPv6 address, bare or as an address literal ("127.0.0.1", "::1", "[127.0.0.1]", "[::1]",
// "[IPv6:::1]"), read as every program's server field is (plat::net::readServerHost: no port,
// and no form only the resolver takes, as a bare number). One rule for the SMTP and POP controls
// and for the mail addresses at the server.
bool isServerName(const QString &server);
// The host a connection goes to: an address without its brackets and tag; any other text as
// given, trimmed.
QString serverHost(const QString &server);
// The server as the domain of a mail address (RFC 5321 4.1.3): a host name as given, an address
// in its literal form ("[127.0.0.1]", "[IPv6:::1]"); any other text as given, trimmed.
QString serverDomain(const QString &server);

// This machine's host name when it is a fully qualified domain name (labels of letters, digits
// and hyphens, at least one dot, not localhost); else an empty text.
QString ownDomainName();

// One text-line connection of the SMTP and POP controls. Every wait runs the event loop until a
// line arrives, the socket fails, the deadline passes or the owner interrupts; failures raise
// plat::Error with the numbers of NetErrors.h and the owner's source name.
//
// What the server sends is read as it is asked for, a piece at a time with the event loop
// running between pieces, and the socket holds at most a small buffer: a server that floods
// lines fills no memory and freezes no window, and the owner's caps end the flood.
//
// The owner may be deleted while a wait runs (from one of its event handlers): the wait then
// raises ErrInterrupted without touching this object again.
class MailLink : public QObject {
  Q_OBJECT
public:
  // The owner's Timeout bounds each wait.
  MailLink(QString source, plat::net::ProtocolControl *owner);
  ~MailLink() override;

  QDeadlineTimer freshDeadline() const;
  // The owner's Timeout.
  int timeout() const;
  void setTimeout(int seconds);

  void open(const QString &host, int port);
  // Ends the connection: a close when the server has taken every byte written, else a reset, so
  // that nothing given up reaches the server afterwards.
  void close();
  bool connected() const;
  // The name a client gives in its EHLO greeting (RFC 5321 4.1.4): this machine's fully
  // qualified domain name, or else the address literal of the connection's local address
  // ("[192.0.2.1]", "[IPv6:2001:db8::1]").
  QString helloName() const;
  // The name for HELO, which takes a domain and never an address literal: the fully qualified
  // name, or else the machine's host name, or else "localhost" when that is no domain either.
  static QString heloDomain();

  // Asks the running wait to end with ErrInterrupted, unless interrupts are held.
  void interrupt();
  // While held, interrupt() (Action 0, the close of the waiting window) no longer cuts a wait
  // short, and the wait is announced as one that cannot be: what it waits for is no longer the
  // user's to cancel. cut() still ends it.
  void holdInterrupts(bool hold) { m_held = hold; }
  // Ends the running wait with ErrInterrupted, held or not.
  void cut();
  void clearInterrupt() { m_interrupted = m_cut = false; }
  bool interrupted() const { return m_interrupted; }

  // Sends bytes as they are; writeLine adds CR LF.
  void write(const QByteArray &bytes);
  void writeLine(const QString &line);
  // The next line from the server, without its line end. The deadline is the whole reply's: a
  // server that sends it a byte at a time does not renew it.
  QString readLine(QDeadlineTimer &deadline);
  QString readLine();
  // Takes the lines (and the start of a line) that came while nothing was asked; empty when
  // none came.
  QStringList takeUnasked();
  // Waits until fewer than `window` bytes wait to be sent, within the pace of the whole send
  // (the owner's pace(), made once for it), counted from the bytes the server acknowledged: a
  // long message that keeps moving never runs out, one the server takes a byte at a time does.
  void drain(qint64 window, plat::net::TransferPace &pace);
  // After the last bytes of a send: waits, within the pace, until the server has acknowledged
  // all that was written (or has answered already). Interrupts are not held: a Cancel ends the
  // wait with ErrInterrupted while the server still lacks some of the bytes, but one that comes
  // as it takes the last of them is too late and the wait ends as taken. A connection that ends
  // first ends the wait too (see wholeTaken).
  void waitTaken(plat::net::TransferPace &pace);
  // After waitTaken: true when the server acknowledged every byte written (or answered). When
  // the connection ended first, true when every byte had left the program (allLeft): a reset
  // carries no acknowledgement of the last bytes, which the server may hold all the same.
  bool wholeTaken() const { return m_wholeTaken; }
  // True when something the server sent is here unread: lines, or the start of one.
  bool holdsUnread() const;

  [[noreturn]] void fail(int number, const QString &description) const;

private:
  enum class Wait { UntilWoken, OneTurn, Poll };
  void pump(QDeadlineTimer &deadline, int timeoutNumber, Wait wait = Wait::UntilWoken);
  bool pull();
  void wake();
  // Bytes written that the server has not acknowledged: those the socket still holds and those
  // the system holds unacknowledged, counted also after the connection closed.
  qint64 untaken() const;
  // True when every byte handed to the link since it opened has been written into the
  // connection, out of the program's hands, whatever became of it after.
  bool allLeft() const { return m_handed <= m_written; }
  [[noreturn]] void failSocket() const;

  QString m_source;
  plat::net::ProtocolControl *m_owner;
  QTcpSocket *m_socket = nullptr;
  QByteArray m_buffer;
  QList<QByteArray> m_lines;
  bool m_overflow = false;
  qint64 m_handed = 0;              // bytes written to the socket since it opened
  qint64 m_written = 0;             // of those, the bytes the socket passed on to the system
  plat::net::ConnectionHold m_hold; // the connection, held past the socket's own close
  bool m_owesTurn = false;          // a piece was read since the event loop last ran
  bool m_interrupted = false;
  bool m_cut = false; // the wait was ended by cut(), which holds no Cancel back
  bool m_held = false;
  bool m_wholeTaken = false;
  QEventLoop *m_loop = nullptr;
  std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

} // namespace plat::mail

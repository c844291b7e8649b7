#pragma once

#include "platform/mail/MailErrors.h"
#include "platform/net/ProtocolControl.h"

#include <QDeadlineTimer>
#include <QObject>
#include <QString>

#include <memory>

namespace plat::mail {

class MailLink;

// A POP3 client driven the way the player drives its POP control: set the members, then write
// an action code or a raw command line. Connecting (ActConnect) reads the greeting and logs in
// with USER and PASS; a command line is sent as it is and its reply is awaited: one line, or for
// RETR, TOP, CAPA and LIST or UIDL without a message number, the status line and then the lines
// up to the closing "." (shown in the trail, not kept; a connection that ends before the "."
// fails with ErrConnectionReset). A status line that is not "+OK" fails with ErrPopRefused, the
// reply line as description (ReplyRules: CommandSet::Pop); one that is no status line at all
// ("-ERR" or "+OK") also drops the connection, and what the session would have kept at its QUIT
// is not kept.
//
// Each reply's status line must come within Timeout seconds from its command, however the server
// spreads it out, and each further line of a multi-line reply within Timeout of the one before,
// at TransferPace's pace over the reply (ErrReplyTimeout): a long message from an honest slow
// server is read to its end. Lines that arrive before a command is sent are not its reply: the
// command fails with ErrProtocol before it is sent and the connection is dropped. A change (the
// marking, DELE and any command not known to change nothing: CommandSet::Pop) whose answer
// (its acceptance or its refusal) already has a line behind it fails with ErrOutOfStep;
// otherwise that answer is its own and settles it. The server applies a session's changes at QUIT,
// so after a change QUIT's answer is their outcome: "+OK" done, "-ERR" with the connection closed
// behind it ErrPopRefused, and no answer, a drop, or a session the server ended before QUIT raise
// as the failure they are (the outcome is unknown); QUIT then waits as long as any answer. Without
// a change, disconnecting never fails for a server that does not say goodbye or ends the session
// ("-ERR" and the close), but lines it sent unasked after the last reply (a late answer, so that
// the one taken was not that command's) fail it with ErrOutOfStep, and so does a QUIT answered with
// anything else (a late refusal read in the goodbye's place). An unasked "-ERR" after which the
// server closed the connection is the server ending the session: the next command fails with
// ErrConnectionReset and its text, unsent, and the goodbye just closes.
// Actions complete inside the call while the event loop keeps running; a failure raises
// plat::Error out of the call after the Error event has been emitted.
//
// A command line, user or password holding CR, LF, NUL or another control character is refused
// (ErrInvalidArgument) and never sent, and so is an XMSGSTATE line whose message is not "V"
// followed by digits and ".ZRK".
//
// Re-entrancy: while an action runs, starting another raises ErrBusy; Action 0 (Idle)
// interrupts it (ErrInterrupted). The control may be deleted from its event handlers.
class PopControl : public plat::net::ProtocolControl {
  Q_OBJECT

public:
  enum Actions : int { ActIdle = 0, ActConnect = 1, ActDisconnect = 2 };

  explicit PopControl(QObject *parent = nullptr);
  ~PopControl() override;
  PopControl(const PopControl &) = delete;
  PopControl &operator=(const PopControl &) = delete;

  QString MailServer() const { return m_mailServer; }
  void setMailServer(const QString &host) { m_mailServer = host; }
  // The standard port 110 unless the test-mode switch names another (MailLink.h).
  int MailPort() const { return m_mailPort; }
  void setMailPort(int port) { m_mailPort = port; }
  QString User() const { return m_user; }
  void setUser(const QString &user) { m_user = user; }
  QString Password() const { return m_password; }
  void setPassword(const QString &password) { m_password = password; }

  void setAction(int code);

  // Sends one command line on the logged-in connection and returns when its reply has arrived.
  void setCommand(const QString &line);
  // The status line of the last reply (the line beginning with "+" or "-").
  QString LastReply() const { return m_lastReply; }

  bool WinsockLoaded() const { return m_winsockLoaded; }
  void setWinsockLoaded(bool loaded);
  bool Connected() const;

  // True for a message name the state command takes: "V", digits, ".ZRK".
  static bool isMessageName(const QString &name);

private:
  void beginAction() override;
  void abandon(int errorNumber) override;
  // POP has no closing reply code: an unasked "-ERR" after which the server closed the
  // connection ("-ERR Disconnected for inactivity.") is its closing message.
  bool isClosingLine(const QString &line) const override;
  void doConnect();
  void doDisconnect();
  QString exchange(const QString &line, const QString &shown = {});
  // The status line answering command (the greeting's for an empty one); ErrPopRefused unless it
  // is a "+OK".
  QString readReply(QDeadlineTimer &deadline, const QString &command);
  // The lines of a multi-line reply after its status line, up to the closing ".".
  void readListing();
  static bool isMultiLine(const QString &line);

  QString m_mailServer;
  int m_mailPort;
  QString m_user;
  QString m_password;
  bool m_winsockLoaded = true;
  bool m_loggedIn = false;
  bool m_uncommitted = false; // a change was answered and the session has not said QUIT since
  QString m_lastReply;
  MailLink *m_link;
};

} // namespace plat::mail

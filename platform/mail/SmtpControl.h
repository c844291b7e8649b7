#pragma once

#include "platform/mail/MailErrors.h"
#include "platform/net/ProtocolControl.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <memory>

namespace plat::mail {

class MailLink;

// An SMTP client driven the way the player drives its SMTP control: set the members, then
// write an action code or a raw command line. Every action completes inside the call while the
// event loop keeps running (Transfer and PITrail arrive during the call); a failure raises
// plat::Error out of the call after the Error event has been emitted.
//
// Sending (ActSend) connects when needed (greeting, EHLO or HELO with this machine's fully
// qualified name or else the address literal of the local address), names the sender and every
// recipient of SendTo, and submits its own header lines (Date, From, To, Subject, and a new
// Message-ID unless OtherHeaders holds one), then the lines of OtherHeaders, an empty line and the
// body: the bytes of MessageFile, or MessageText when no file is named. Every header line is
// written folded (GMime), within RFC 5322's limits; a Subject outside ASCII travels as encoded
// words. A value that cannot travel in a header or a command line (CR, LF, NUL or another control
// character; OtherHeaders may hold CR LF only between lines) is refused with ErrInvalidArgument
// before anything is sent, and so is a sender, recipient or line of OtherHeaders outside ASCII (no
// server is asked for SMTPUTF8). Every reply is judged by its command's rule (ReplyRules:
// CommandSet::Smtp): one outside the command's success class (the message's "." and every
// command: 2xx; DATA: 3xx) fails with ErrServerReply and the reply as the description, and one
// the command never takes (a 3xx to ".") also drops the connection; a 1xx is no SMTP reply.
//
// Each reply's first line must come within Timeout seconds from its command, each further line
// of a multi-line reply within Timeout of the one before, at TransferPace's pace over the reply,
// and the whole within 200 lines and 64 KiB (ErrReplyTimeout, ErrProtocol); lines that arrive
// before a command is sent are not its reply: the command fails with ErrProtocol and the
// connection is dropped; found at the goodbye (ActDisconnect), such lines fail it with
// ErrOutOfStep, since the reply taken for the last command may not have been its own, and so
// does a QUIT answered with anything but a 2xx or a 421 with the connection closed behind it. A
// change (the message, XSET and any command not known to change nothing: CommandSet::Smtp) whose
// answer already has a line behind it fails with ErrOutOfStep; otherwise that answer is its own
// and settles it. An unasked "421" is the server closing the connection (an idle or busy server
// may at any time, after a change as after any command):
// the next command fails, unsent, with ErrConnectionReset and the server's text, and the goodbye
// just closes. The goodbye never changes an outcome already settled: a 421 in answer to QUIT, no
// answer or a drop end the session, shown in the trail. While the body is sent, the server must
// take (acknowledge) TransferPace::kMinimumRate bytes a second: a long message that keeps moving
// never runs out, one the server takes a byte at a time does.
//
// Re-entrancy: while an action runs, starting another raises ErrBusy; Action 0 (Idle)
// interrupts it (ErrInterrupted) and drops the connection, so a message cut short is never
// completed. Until the server has taken (acknowledged) the whole message up to its final ".",
// Action 0 or a server that stops taking it (the pace's bound) fail the send as unsent. A
// connection that ends meanwhile fails it as unsent while part of the message was still in the
// program's hands, and with ErrDeliveryUnknown once every byte of it, the "." included, had left
// the program (a reset acknowledges nothing of what the server may have read). Once the server
// has taken it (AwaitingAnswer) Action 0 no longer interrupts the wait for its answer, which
// lasts one Timeout, and a wait that ends without one (time-out, dropped connection,
// WinsockLoaded false, the control deleted, a line that is no reply) fails with
// ErrDeliveryUnknown, never as unsent. The control may be deleted from its event handlers.
class SmtpControl : public plat::net::ProtocolControl {
  Q_OBJECT

public:
  enum Actions : int {
    ActIdle = 0,
    ActConnect = 1,
    ActDisconnect = 2, // QUIT, then the connection is closed
    ActSend = 3,
    ActResetHeaders = 4, // empties SendTo, From, Subject, OtherHeaders, MessageFile, MessageText
  };

  explicit SmtpControl(QObject *parent = nullptr);
  ~SmtpControl() override;
  SmtpControl(const SmtpControl &) = delete;
  SmtpControl &operator=(const SmtpControl &) = delete;

  QString MailServer() const { return m_mailServer; }
  void setMailServer(const QString &host) { m_mailServer = host; }
  // The standard port 25 unless the test-mode switch names another (MailLink.h).
  int MailPort() const { return m_mailPort; }
  void setMailPort(int port) { m_mailPort = port; }

  // Recipients separated by "," (blanks around them ignored).
  QString SendTo() const { return m_sendTo; }
  void setSendTo(const QString &list) { m_sendTo = list; }
  QString From() const { return m_from; }
  void setFrom(const QString &address) { m_from = address; }
  QString Subject() const { return m_subject; }
  void setSubject(const QString &subject) { m_subject = subject; }
  // Further header lines, each ended by CR LF.
  QString OtherHeaders() const { return m_otherHeaders; }
  void setOtherHeaders(const QString &headers) { m_otherHeaders = headers; }
  QString MessageFile() const { return m_messageFile; }
  void setMessageFile(const QString &path) { m_messageFile = path; }
  QString MessageText() const { return m_messageText; }
  void setMessageText(const QString &text) { m_messageText = text; }

  void setAction(int code);

  // Sends one raw command line (connecting first when needed) and returns when its reply has
  // arrived; LastReply holds the reply's last line.
  void setCommand(const QString &line);
  QString LastReply() const { return m_lastReply; }

  bool WinsockLoaded() const { return m_winsockLoaded; }
  // Writing false drops the connection at once (and interrupts a running action).
  void setWinsockLoaded(bool loaded);
  bool Connected() const;

  // The recipients of a SendTo text; raises ErrInvalidArgument for an address that cannot be
  // named in a command line.
  static QStringList recipients(const QString &sendTo);

signals:
  // Bytes of the body sent so far.
  void Transfer(qint64 BytesTransferred);
  // The server has taken the whole message, up to its final ".": from now on Action 0 no longer
  // interrupts the send, which waits for the server's answer within Timeout.
  void AwaitingAnswer();
  void EndTransfer();

private:
  struct Reply {
    int code = 0;
    QString line;
  };
  void beginAction() override;
  void abandon(int errorNumber) override;
  void ensureConnected();
  void doConnect();
  void doDisconnect();
  void doSend();
  void sendBody(const QByteArray &head, plat::net::TransferPace &pace);
  Reply readReply();
  Reply readReply(QDeadlineTimer deadline);
  Reply command(const QString &line);
  // The command's reply, which must be in its success class (ReplyRules); else ErrServerReply.
  Reply expect(const QString &line);
  // Raises ErrServerReply, the reply as its description, unless the reply is in the success class
  // of the command line's rule (the greeting's for an empty line); one out of the command's rules
  // also drops the connection.
  void requireSuccess(const QString &line, const Reply &reply);
  // After a command's answer: a change's answer with lines already behind it raises
  // ErrOutOfStep; one alone settles it (ProtocolControl::settleAnswer).
  void requireAlone();
  QByteArray headerBlock(const QStringList &to) const;
  void checkHeaders() const;

  QString m_mailServer;
  int m_mailPort;
  QString m_sendTo;
  QString m_from;
  QString m_subject;
  QString m_otherHeaders;
  QString m_messageFile;
  QString m_messageText;
  bool m_winsockLoaded = true;
  QString m_lastReply;
  MailLink *m_link;
};

} // namespace plat::mail

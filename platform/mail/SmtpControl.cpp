#include "platform/mail/SmtpControl.h"

#include "platform/runtime/WaitNotice.h"

#include "platform/mail/MailLink.h"
#include "platform/mail/Mime.h"
#include "platform/net/ReplyRules.h"
#include "platform/runtime/Error.h"

#include <QDateTime>
#include <QFile>
#include <QLocale>
#include <QRegularExpression>

#include <algorithm>
#include <cstdlib>
#include <optional>

namespace plat::mail {

namespace {

constexpr qint64 kChunk = 64 * 1024;
constexpr qint64 kSendWindow = 256 * 1024;
// The most one reply may hold: an EHLO answer has a few dozen short lines.
constexpr int kMaxReplyLines = 200;
constexpr qsizetype kMaxReplyBytes = 64 * 1024;

const QString kSource = QStringLiteral("SmtpControl");

[[noreturn]] void raise(int number, const QString &description) {
  throw plat::Error(number, description, kSource);
}

void requireSendable(const QString &value, const char *what) {
  plat::mail::requireSendable(value, what, kSource);
}

bool isAscii(const QString &text) {
  return std::all_of(text.cbegin(), text.cend(), [](QChar c) { return c.unicode() < 0x80; });
}

// Without SMTPUTF8 a command line and a header line carry ASCII only; a header's text outside
// ASCII travels as encoded words, which an address cannot be.
void requireAscii(const QString &value, const QString &what) {
  if (!isAscii(value))
    raise(ErrInvalidArgument,
          QStringLiteral("%1 holds characters outside ASCII, which a mail server does not take "
                         "there; the message was not sent.")
              .arg(what));
}

// The header lines of a block of lines ended by CR LF, as (name, value) with continuation lines
// joined to the line they continue.
QList<QPair<QString, QString>> headerFields(QString block) {
  QList<QPair<QString, QString>> fields;
  if (block.endsWith(QLatin1String("\r\n")))
    block.chop(2);
  if (block.isEmpty())
    return fields;
  for (const QString &line : block.split(QStringLiteral("\r\n"))) {
    if (!line.isEmpty() && line.front().isSpace() && !fields.isEmpty()) {
      fields.last().second += line;
      continue;
    }
    const qsizetype colon = line.indexOf(u':');
    fields.append({line.left(colon).trimmed(), line.mid(colon + 1).trimmed()});
  }
  return fields;
}

QString rfc2822Now() {
  const QDateTime now = QDateTime::currentDateTime();
  const int offset = now.offsetFromUtc() / 60;
  return QLocale::c().toString(now, QStringLiteral("ddd, dd MMM yyyy HH:mm:ss ")) +
         QStringLiteral("%1%2%3")
             .arg(offset < 0 ? QLatin1Char('-') : QLatin1Char('+'))
             .arg(std::abs(offset) / 60, 2, 10, QLatin1Char('0'))
             .arg(std::abs(offset) % 60, 2, 10, QLatin1Char('0'));
}

} // namespace

SmtpControl::SmtpControl(QObject *parent)
    : ProtocolControl(kSource, parent), m_mailPort(defaultSmtpPort()),
      m_link(new MailLink(kSource, this)) {}

SmtpControl::~SmtpControl() {
  *alive() = false;
}

bool SmtpControl::Connected() const {
  return m_link->connected();
}

void SmtpControl::setWinsockLoaded(bool loaded) {
  m_winsockLoaded = loaded;
  if (loaded)
    return;
  if (busy())
    m_link->cut();
  else
    m_link->close();
}

QStringList SmtpControl::recipients(const QString &sendTo) {
  QStringList out;
  requireSendable(sendTo, "recipient list");
  for (const QString &entry : sendTo.split(u',')) {
    const QString address = entry.trimmed();
    if (address.isEmpty())
      continue;
    if (address.contains(u' ') || address.contains(u'<') || address.contains(u'>'))
      raise(ErrInvalidArgument,
            QStringLiteral("The recipient %1 is not a mail address.").arg(address));
    requireAscii(address, QStringLiteral("The recipient %1").arg(address));
    out << address;
  }
  return out;
}

void SmtpControl::setAction(int code) {
  if (code == ActIdle) {
    if (busy())
      m_link->interrupt();
    return;
  }
  switch (code) {
  case ActConnect:
    run(code, [this] { doConnect(); });
    break;
  case ActDisconnect:
    run(code, [this] { doDisconnect(); });
    break;
  case ActSend:
    run(code, [this] { doSend(); });
    break;
  case ActResetHeaders:
    run(code, [this] {
      m_sendTo.clear();
      m_from.clear();
      m_subject.clear();
      m_otherHeaders.clear();
      m_messageFile.clear();
      m_messageText.clear();
    });
    break;
  default:
    run(code,
        [code] { raise(ErrInvalidArgument, QStringLiteral("Unknown action %1.").arg(code)); });
  }
}

void SmtpControl::setCommand(const QString &line) {
  run(ActIdle, [this, &line] {
    requireSendable(line, "command");
    if (line.trimmed().isEmpty())
      raise(ErrInvalidArgument, QStringLiteral("The command is empty."));
    ensureConnected();
    requireSuccess(line, command(line));
  });
}

void SmtpControl::beginAction() {
  m_link->clearInterrupt();
  m_link->holdInterrupts(false);
}

void SmtpControl::abandon(int errorNumber) {
  // A connection left in the middle of an exchange cannot be trusted any more; a refused value
  // or a refused command leaves it as it was.
  if (errorNumber != ErrInvalidArgument && errorNumber != ErrServerReply)
    m_link->close();
}

SmtpControl::Reply SmtpControl::readReply() {
  // One deadline for the whole reply, however the server spreads it out.
  return readReply(freshDeadline());
}

SmtpControl::Reply SmtpControl::readReply(QDeadlineTimer deadline) {
  // The classes SMTP names: a 1yz is no reply of it (ReplyRules).
  static const QRegularExpression start(QStringLiteral("^([2-5]\\d\\d)([ -]|$)"));
  QString code;
  int lines = 0;
  qsizetype bytes = 0;
  // The first line within the deadline; each further line of a multi-line reply within a
  // time-out of the one before, and at a transfer's pace over the whole.
  std::optional<plat::net::TransferPace> further;
  for (;;) {
    if (further)
      further->check(bytes);
    const QString line = m_link->readLine(further ? further->deadline() : deadline);
    m_lastReply = line;
    trail(TrailServer, line);
    bytes += line.size() + 2;
    if (++lines > kMaxReplyLines || bytes > kMaxReplyBytes)
      raise(ErrProtocol, QStringLiteral("The server's reply goes on past %1 lines or %2 bytes.")
                             .arg(kMaxReplyLines)
                             .arg(kMaxReplyBytes));
    const QRegularExpressionMatch m = start.match(line);
    if (!m.hasMatch() || (!code.isEmpty() && m.captured(1) != code))
      raise(ErrProtocol, QStringLiteral("The server sent a line that is not a reply: ") + line);
    code = m.captured(1);
    if (m.captured(2) != QLatin1String("-"))
      return {code.toInt(), line};
    if (!further)
      further.emplace(pace(plat::net::TransferPace::Flow::Receive));
  }
}

SmtpControl::Reply SmtpControl::command(const QString &line) {
  // A reply is what comes after its command: lines sent before it leave the exchange out of
  // step, and the connection is dropped rather than guessed at.
  if (const QStringList unasked = m_link->takeUnasked(); !unasked.isEmpty())
    failUnasked(unasked, ErrProtocol);
  noteCommand(plat::net::CommandSet::Smtp, line);
  // Until its own reply comes, the last one is no answer to this command.
  m_lastReply.clear();
  m_link->writeLine(line);
  trail(TrailClient, line);
  const Reply reply = readReply();
  requireAlone();
  return reply;
}

void SmtpControl::requireAlone() {
  settleAnswer([this] { return m_link->holdsUnread() ? m_link->takeUnasked() : QStringList(); });
}

SmtpControl::Reply SmtpControl::expect(const QString &line) {
  const Reply reply = command(line);
  requireSuccess(line, reply);
  return reply;
}

void SmtpControl::requireSuccess(const QString &line, const Reply &reply) {
  using plat::net::ReplyVerdict;
  const ReplyVerdict verdict = plat::net::judgeReply(plat::net::CommandSet::Smtp, line, reply.line);
  if (verdict == ReplyVerdict::Success)
    return;
  // A reply the command never takes (a 354 to the message's ".", a 3xx to MAIL) leaves the server
  // somewhere the exchange did not: whatever it meant, nothing more is sent on the connection.
  if (verdict == ReplyVerdict::OutOfRule)
    m_link->close();
  raise(ErrServerReply, reply.line);
}

void SmtpControl::ensureConnected() {
  if (!m_winsockLoaded)
    raise(ErrNotConnected, QStringLiteral("The socket layer is not loaded."));
  if (!m_link->connected())
    doConnect();
}

void SmtpControl::doConnect() {
  if (!m_winsockLoaded)
    raise(ErrNotConnected, QStringLiteral("The socket layer is not loaded."));
  trail(TrailInfo, QStringLiteral("Connecting to %1:%2").arg(m_mailServer).arg(m_mailPort));
  forgetLastCommand();
  m_link->open(m_mailServer, m_mailPort);
  requireSuccess(QString(), readReply());
  const QString ehlo = QStringLiteral("EHLO ") + m_link->helloName();
  const Reply hello = command(ehlo);
  // A server that does not know EHLO refuses it for good: it is greeted with HELO.
  if ((plat::net::replyRule(plat::net::CommandSet::Smtp, ehlo).otherRoad &
       plat::net::classBit(hello.code / 100)) != 0)
    expect(QStringLiteral("HELO ") + MailLink::heloDomain());
  else
    requireSuccess(ehlo, hello);
}

void SmtpControl::doDisconnect() {
  // QUIT's answer is 221, or a 421 with the connection closed behind it; a refusal or another
  // line in its place is an earlier command's answer come late, so the one taken for that
  // command was not its own.
  {
    Goodbye parts;
    parts.takeUnasked = [this] { return m_link->takeUnasked(); };
    parts.connected = [this] { return m_link->connected(); };
    parts.exchange = [this] {
      try {
        return command(QStringLiteral("QUIT")).line;
      } catch (const plat::Error &e) {
        if (e.number() != ErrProtocol || m_lastReply.isEmpty())
          throw;
        return m_lastReply;
      }
    };
    parts.accepts = [](const QString &answer) {
      return plat::net::judgeReply(plat::net::CommandSet::Smtp, QStringLiteral("QUIT"), answer) ==
             plat::net::ReplyVerdict::Success;
    };
    parts.closing = [this](const QString &answer) { return isClosingLine(answer); };
    parts.nextLine = [this](QDeadlineTimer &deadline) {
      const QString line = m_link->readLine(deadline);
      trail(TrailServer, line);
      return line;
    };
    goodbye(5, parts);
  }
  m_link->close();
}

void SmtpControl::checkHeaders() const {
  requireSendable(m_from, "sender");
  requireSendable(m_subject, "subject");
  if (m_from.contains(u'<') || m_from.contains(u'>') || m_from.contains(u' '))
    raise(ErrInvalidArgument, QStringLiteral("The sender %1 is not a mail address.").arg(m_from));
  requireAscii(m_from, QStringLiteral("The sender %1").arg(m_from));
  QString headers = m_otherHeaders;
  if (headers.endsWith(QLatin1String("\r\n")))
    headers.chop(2);
  if (headers.isEmpty())
    return;
  const QStringList lines = headers.split(QStringLiteral("\r\n"));
  if (lines.front().front().isSpace())
    raise(ErrInvalidArgument, QStringLiteral("The header lines start with a continuation line."));
  for (const QString &line : lines) {
    requireSendable(line, "header line");
    // An empty line would end the header block early and start the body with the rest.
    if (line.trimmed().isEmpty())
      raise(ErrInvalidArgument, QStringLiteral("The header lines hold an empty line."));
    if (!line.front().isSpace() && !line.contains(u':'))
      raise(ErrInvalidArgument, QStringLiteral("The header line %1 has no name.").arg(line));
    requireAscii(line, QStringLiteral("The header line \"%1\"").arg(line));
  }
}

QByteArray SmtpControl::headerBlock(const QStringList &to) const {
  // GMime writes the lines, folded, so that no line of a long recipient list or subject passes
  // what a server takes.
  QList<QPair<QString, QString>> fields{{QStringLiteral("Date"), rfc2822Now()},
                                        {QStringLiteral("From"), m_from},
                                        {QStringLiteral("To"), to.join(QStringLiteral(", "))},
                                        {QStringLiteral("Subject"), m_subject}};
  const QList<QPair<QString, QString>> other = headerFields(m_otherHeaders);
  const bool hasId = std::any_of(other.cbegin(), other.cend(), [](const auto &field) {
    return field.first.compare(QLatin1String("Message-ID"), Qt::CaseInsensitive) == 0;
  });
  if (!hasId) {
    // Named by this machine, or else by the sender's domain.
    QString domain = ownDomainName();
    if (domain.isEmpty())
      domain = m_from.section(u'@', -1);
    fields.append({QStringLiteral("Message-ID"), generateMessageId(domain)});
  }
  fields += other;
  return formatHeaders(fields) + "\r\n";
}

void SmtpControl::doSend() {
  const QStringList to = recipients(m_sendTo);
  if (to.isEmpty())
    raise(ErrInvalidArgument, QStringLiteral("No recipient was given."));
  checkHeaders();
  const QByteArray head = headerBlock(to);
  ensureConnected();
  expect(QStringLiteral("MAIL FROM:<%1>").arg(m_from));
  for (const QString &address : to)
    expect(QStringLiteral("RCPT TO:<%1>").arg(address));
  expect(QStringLiteral("DATA"));
  plat::net::TransferPace pace = this->pace();
  m_lastReply.clear();
  sendBody(head, pace);
  // Until the server has taken the whole message it cannot have read the final ".": a Cancel or
  // a server that stops taking it (the pace's bound) leaves the message unsent, as the server's
  // acknowledgements on a live connection tell. A connection that ends first decides by what
  // left the program: a message still partly in the program's hands never reached the server
  // whole, but one that left entire may be the server's (a reset carries no acknowledgement of
  // the last bytes).
  m_link->waitTaken(pace);
  if (!m_link->wholeTaken())
    raise(ErrConnectionReset,
          QStringLiteral("The server closed the connection before the whole message left."));
  // From then on the message's fate is the server's: a Cancel no longer cuts the wait for its
  // answer, which gets one time-out, and an answer that never comes leaves the message possibly
  // delivered, never unsent.
  m_link->holdInterrupts(true);
  plat::WaitNotice::changeLeaves(this);
  Reply done;
  try {
    const Alive alive = this->alive();
    emit AwaitingAnswer();
    requireAlive(alive, kSource);
    done = readReply(freshDeadline());
  } catch (const plat::Error &e) {
    throw plat::Error(ErrDeliveryUnknown,
                      QStringLiteral("The whole message was sent, but the server's answer to it "
                                     "did not come (%1), so the message may have been "
                                     "delivered.")
                          .arg(e.description()),
                      kSource);
  }
  requireAlone();
  // Only a 2xx says the server took the message; a 354 or another reply out of the exchange's
  // rules says it did not.
  requireSuccess(QStringLiteral("."), done);
  const Alive alive = this->alive();
  emit EndTransfer();
  requireAlive(alive, kSource);
}

void SmtpControl::sendBody(const QByteArray &head, plat::net::TransferPace &pace) {
  std::unique_ptr<QFile> file;
  QByteArray text;
  if (!m_messageFile.isEmpty()) {
    file = std::make_unique<QFile>(m_messageFile);
    if (!file->open(QIODevice::ReadOnly))
      raise(ErrLocalFile, QStringLiteral("Cannot read the message file %1: %2")
                              .arg(m_messageFile, file->errorString()));
  } else {
    text = m_messageText.toUtf8();
  }
  trail(TrailInfo, QStringLiteral("Sending the message"));
  m_link->write(head);
  // Lines are ended by CR LF on the wire, and a line that starts with "." gets a second one, so
  // that no line of the body can end the message early.
  bool lineStart = true;
  bool lastCr = false;
  qint64 sent = 0;
  qint64 offset = 0;
  const Alive alive = this->alive();
  for (;;) {
    QByteArray chunk;
    if (file) {
      chunk = file->read(kChunk);
      if (chunk.isEmpty() && file->error() != QFile::NoError)
        raise(ErrLocalFile, QStringLiteral("Cannot read the message file %1: %2")
                                .arg(m_messageFile, file->errorString()));
    } else {
      chunk = text.mid(offset, kChunk);
      offset += chunk.size();
    }
    if (chunk.isEmpty())
      break;
    QByteArray out;
    out.reserve(chunk.size() + chunk.size() / 32 + 4);
    for (const char c : chunk) {
      if (c == '\n' && !lastCr)
        out += '\r';
      if (lineStart && c == '.')
        out += '.';
      out += c;
      lastCr = c == '\r';
      lineStart = c == '\n';
    }
    m_link->write(out);
    sent += chunk.size();
    m_link->drain(kSendWindow, pace);
    emit Transfer(sent);
    requireAlive(alive, kSource);
    // A Cancel from the Transfer handler stops the message before its closing ".".
    if (m_link->interrupted())
      m_link->fail(ErrInterrupted, QStringLiteral("The action was interrupted."));
  }
  // The message leaves once the server has taken all of it (AwaitingAnswer): until then a Cancel
  // or a close stops it before its "." is read.
  noteCommand(plat::net::CommandSet::Smtp, QStringLiteral("."), true);
  m_link->write(lineStart ? QByteArray(".\r\n") : QByteArray("\r\n.\r\n"));
  trail(TrailClient, QStringLiteral("."));
}

} // namespace plat::mail

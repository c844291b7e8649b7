#include "tools/server_sim/MailSessions.h"

#include "platform/audio/codec/AudioInformation.h"
#include "platform/mail/Mime.h"
#include "tools/server_sim/MailService.h"
#include "tools/server_sim/SimFaults.h"
#include "tools/server_sim/SimTranscript.h"

#include <QRegularExpression>
#include <QTcpSocket>
#include <QTimer>

namespace sim {

namespace {

constexpr qsizetype kMaxLine = 64 * 1024;
constexpr qsizetype kMaxMessage = qsizetype(64) << 20;
// A flood stops there, and never holds more than this unsent.
constexpr qint64 kMaxFlood = qint64(64) << 20;
constexpr qint64 kFloodQueue = 64 * 1024;

using Dir = TranscriptLine::Direction;

} // namespace

// ---- shared ----------------------------------------------------------------------------------

MailSession::MailSession(QTcpSocket *socket, int id, const QString &service, MailService *mail,
                         QObject *parent)
    : QObject(parent), m_socket(socket), m_id(id), m_service(service), m_mail(mail) {
  m_socket->setParent(this);
  m_silent = m_mail->faults()->silent();
  connect(m_socket, &QTcpSocket::readyRead, this, &MailSession::onReadyRead);
  connect(m_socket, &QTcpSocket::disconnected, this, &MailSession::finished);
}

MailSession::~MailSession() = default;

void MailSession::start(const QString &greeting) {
  if (!m_silent)
    reply(greeting);
}

void MailSession::reply(const QString &line) {
  if (m_closing || m_silent)
    return;
  // A continuation line ("250-") does not settle the command; its last line does.
  std::optional<SimFaults::Fate> fate;
  if (line.mid(3, 1) != QLatin1String("-"))
    fate = std::exchange(m_fate, std::nullopt);
  if (fate && fate->fate == SimFaults::AnswerFate::Lost) {
    m_mail->transcript()->add(m_service, m_id, Dir::Sent,
                              QStringLiteral("<answer lost: %1>").arg(line));
    m_holding = false;
    m_held.clear();
    m_closing = true;
    m_silent = true;
    m_socket->flush();
    m_socket->abort();
    emit finished();
    return;
  }
  if (fate && fate->fate == SimFaults::AnswerFate::Late && !m_holding) {
    m_mail->transcript()->add(m_service, m_id, Dir::Sent,
                              QStringLiteral("<the answer held %1 ms>").arg(fate->delayMs));
    m_holding = true;
    QTimer::singleShot(fate->delayMs, this, &MailSession::releaseHeld);
  }
  if (!m_lateUnasked.isEmpty()) {
    const QString late = std::exchange(m_lateUnasked, {});
    m_mail->transcript()->add(m_service, m_id, Dir::Sent,
                              QStringLiteral("<a line nobody asked for, sent late>"));
    write(late.toUtf8() + "\r\n");
  }
  m_mail->transcript()->add(m_service, m_id, Dir::Sent, line);
  if (m_dripThis || !m_dripQueue.isEmpty()) {
    m_dripQueue += line.toUtf8() + "\r\n";
    return;
  }
  if (!m_unasked.isEmpty())
    m_mail->transcript()->add(
        m_service, m_id, Dir::Sent,
        QStringLiteral("<%1 lines nobody asked for>").arg(m_unasked.count('\n')));
  write(line.toUtf8() + "\r\n" + std::exchange(m_unasked, {}));
  if (fate && fate->fate == SimFaults::AnswerFate::WithClose) {
    m_mail->transcript()->add(m_service, m_id, Dir::Sent,
                              QStringLiteral("<closed with the answer>"));
    closeSession();
  }
}

void MailSession::write(const QByteArray &bytes) {
  if (m_holding)
    m_held += bytes;
  else
    m_socket->write(bytes);
}

void MailSession::releaseHeld() {
  if (!m_holding)
    return;
  m_holding = false;
  if (m_socket->state() == QAbstractSocket::ConnectedState)
    m_socket->write(std::exchange(m_held, {}));
  if (std::exchange(m_closeWhenReleased, false)) {
    m_closing = true;
    m_socket->disconnectFromHost();
  }
}

void MailSession::dripOne() {
  if (m_closing || m_dripQueue.isEmpty()) {
    m_dripTimer->stop();
    return;
  }
  m_socket->write(m_dripQueue.left(1));
  m_dripQueue.remove(0, 1);
}

void MailSession::dispatch(const QByteArray &raw) {
  const SimFaults *faults = m_mail->faults();
  const bool isCommand = readsCommands() && !m_silent;
  const QString line = QString::fromUtf8(raw);
  const auto misreply = isCommand ? faults->mailReplyFor(line) : std::nullopt;
  if (misreply && misreply->kind == SimFaults::MailReply::Flood) {
    startFlood(line);
    return;
  }
  m_dripThis = misreply.has_value();
  // The end of an SMTP message is no command, but it is the one line whose answer settles it.
  const bool endsMessage = !readsCommands() && !m_silent && raw == ".";
  if (isCommand || endsMessage)
    m_fate = faults->answerFateFor(endsMessage ? QStringLiteral(".") : line);
  // Unasked lines go out in the same write as the reply, so that they are there before the
  // client's next command.
  const int unasked = isCommand ? faults->unaskedLinesAfter(line) : 0;
  if (unasked > 0)
    m_unasked = (unaskedLine().toUtf8() + "\r\n").repeated(unasked);
  handleLine(raw);
  if (isCommand && faults->lateUnaskedLineAfter(line))
    m_lateUnasked = unaskedLine();
  m_dripThis = false;
  if (misreply && !m_dripQueue.isEmpty()) {
    if (!m_dripTimer) {
      m_dripTimer = new QTimer(this);
      connect(m_dripTimer, &QTimer::timeout, this, &MailSession::dripOne);
    }
    m_dripTimer->start(misreply->intervalMs);
  }
  if (!m_unasked.isEmpty() && !m_silent && !m_closing)
    m_socket->write(std::exchange(m_unasked, {}));
  m_unasked.clear();
}

void MailSession::startFlood(const QString &line) {
  received(line);
  m_mail->transcript()->add(m_service, m_id, Dir::Sent, QStringLiteral("<a reply without end>"));
  // Nothing else is answered from now on.
  m_silent = true;
  m_flooding = true;
  connect(m_socket, &QTcpSocket::bytesWritten, this, [this](qint64 bytes) {
    m_mail->faults()->addMailFloodBytes(bytes);
    topUpFlood();
  });
  m_socket->write(floodStart());
  m_floodQueued += floodStart().size();
  topUpFlood();
}

void MailSession::topUpFlood() {
  if (!m_flooding || m_closing || m_socket->state() != QAbstractSocket::ConnectedState)
    return;
  // As fast as the client takes it, but never more than a little held here.
  const QByteArray line = floodLine();
  while (m_socket->bytesToWrite() < kFloodQueue && m_floodQueued < kMaxFlood) {
    m_socket->write(line.repeated(1024));
    m_floodQueued += line.size() * 1024;
  }
}

void MailSession::received(const QString &shown) {
  m_mail->transcript()->add(m_service, m_id, Dir::Received, shown);
}

void MailSession::closeSession() {
  if (m_holding) {
    // A late answer still has to go out before the close.
    m_closeWhenReleased = true;
    return;
  }
  m_closing = true;
  m_socket->disconnectFromHost();
}

bool MailSession::forcedReply(const QString &line) {
  const SimFaults *faults = m_mail->faults();
  if (faults->silentFrom(line)) {
    m_silent = true;
    return true;
  }
  // A command has no transfer of its own here: a drop set for it closes the connection at once.
  // A drop set for every transfer (no prefix: it matches the empty line) is the data service's.
  if (faults->dataDropFor(line) && !faults->dataDropFor(QString())) {
    m_mail->transcript()->add(m_service, m_id, Dir::Sent, QStringLiteral("<connection dropped>"));
    closeSession();
    return true;
  }
  if (faults->malformedReplyFor(line)) {
    reply(QStringLiteral("this is not a mail reply"));
    return true;
  }
  if (const auto forced = faults->errorReplyFor(line)) {
    reply(*forced);
    if (SimFaults::closesAfter(*forced))
      closeSession();
    return true;
  }
  return false;
}

void MailSession::onReadyRead() {
  m_buffer += m_socket->readAll();
  qsizetype start = 0;
  while (!m_closing) {
    const qsizetype nl = m_buffer.indexOf('\n', start);
    if (nl < 0)
      break;
    QByteArray line = m_buffer.mid(start, nl - start);
    start = nl + 1;
    if (line.endsWith('\r'))
      line.chop(1);
    dispatch(line);
    if (m_socket->state() == QAbstractSocket::UnconnectedState)
      return;
  }
  m_buffer.remove(0, start);
  if (m_buffer.size() > kMaxLine) {
    reply(QStringLiteral("500 Line too long"));
    closeSession();
  }
}

// ---- SMTP ------------------------------------------------------------------------------------

SmtpSession::SmtpSession(QTcpSocket *socket, int id, MailService *mail, QObject *parent)
    : MailSession(socket, id, QStringLiteral("smtp"), mail, parent) {
  start(QStringLiteral("220 %1 Selvane mail service ready").arg(socket->localAddress().toString()));
}

void SmtpSession::handleLine(const QByteArray &raw) {
  if (m_inData) {
    dataLine(raw);
    return;
  }
  const QString line = QString::fromUtf8(raw);
  received(line);
  if (m_silent)
    return;
  if (forcedReply(line))
    return;
  command(line);
}

void SmtpSession::reset() {
  m_hasSender = false;
  m_sender.clear();
  m_mailboxes.clear();
  m_none = false;
  m_inData = false;
  m_message.clear();
  m_dataBytes = 0;
}

void SmtpSession::command(const QString &line) {
  const QString verb = line.section(u' ', 0, 0).toUpper();
  const QString arg = line.section(u' ', 1).trimmed();
  if (verb == QLatin1String("HELO") || verb == QLatin1String("EHLO")) {
    reset();
    reply(QStringLiteral("250 %1 Hello %2").arg(m_socket->localAddress().toString(), arg));
  } else if (verb == QLatin1String("MAIL")) {
    static const QRegularExpression re(QStringLiteral("^FROM:\\s*<([^<>]*)>"),
                                       QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch m = re.match(arg);
    if (!m.hasMatch()) {
      reply(QStringLiteral("501 Syntax: MAIL FROM:<address>"));
      return;
    }
    reset();
    m_hasSender = true;
    m_sender = m.captured(1);
    reply(QStringLiteral("250 OK"));
  } else if (verb == QLatin1String("RCPT")) {
    rcpt(arg);
  } else if (verb == QLatin1String("DATA")) {
    if (!m_hasSender || (m_mailboxes.isEmpty() && !m_none)) {
      reply(QStringLiteral("503 Need MAIL and RCPT first"));
      return;
    }
    m_inData = true;
    m_message.clear();
    m_dataBytes = 0;
    reply(QStringLiteral("354 End data with <CR><LF>.<CR><LF>"));
  } else if (verb == QLatin1String("RSET")) {
    reset();
    reply(QStringLiteral("250 OK"));
  } else if (verb == QLatin1String("NOOP")) {
    reply(QStringLiteral("250 OK"));
  } else if (verb == QLatin1String("QUIT")) {
    reply(QStringLiteral("221 Bye"));
    closeSession();
  } else if (verb == QLatin1String("XSET")) {
    registration(line);
  } else {
    reply(QStringLiteral("500 Command not recognised"));
  }
}

void SmtpSession::rcpt(const QString &arg) {
  static const QRegularExpression re(QStringLiteral("^TO:\\s*<([^<>@]+)@([^<>@]+)>"),
                                     QRegularExpression::CaseInsensitiveOption);
  if (!m_hasSender) {
    reply(QStringLiteral("503 Need MAIL first"));
    return;
  }
  const QRegularExpressionMatch m = re.match(arg);
  if (!m.hasMatch()) {
    reply(QStringLiteral("501 Syntax: RCPT TO:<mailbox@server>"));
    return;
  }
  const QString local = m.captured(1).trimmed();
  if (!MailService::wellFormedDomain(m.captured(2))) {
    reply(QStringLiteral("553 5.1.3 Error: malformed address"));
    return;
  }
  if (!m_mail->acceptsDomain(m.captured(2))) {
    reply(QStringLiteral("550 Relaying to %1 denied").arg(m.captured(2)));
    return;
  }
  if (local.compare(QLatin1String("NONE"), Qt::CaseInsensitive) == 0) {
    m_none = true;
    reply(QStringLiteral("250 OK"));
    return;
  }
  if (!m_mail->store().mailboxDisplay(local)) {
    reply(QStringLiteral("550 No such mailbox %1").arg(local));
    return;
  }
  if (!m_mailboxes.contains(local))
    m_mailboxes << local;
  reply(QStringLiteral("250 OK"));
}

void SmtpSession::dataLine(const QByteArray &raw) {
  if (raw == ".") {
    received(QStringLiteral("<message of %1 bytes>").arg(m_dataBytes));
    received(QStringLiteral("."));
    m_inData = false;
    finishMessage();
    return;
  }
  m_dataBytes += raw.size() + 2;
  const qint64 dropAfter = m_mail->faults()->dropAfterBytes();
  if (dropAfter >= 0 && m_dataBytes > dropAfter) {
    // The connection goes before the final "."; what came so far is discarded.
    m_mail->transcript()->add(m_service, m_id, Dir::Sent, QStringLiteral("<connection dropped>"));
    m_silent = true;
    m_message.clear();
    m_socket->abort();
    emit finished();
    return;
  }
  if (m_message.size() + raw.size() + 2 > kMaxMessage) {
    m_message = QByteArray("\0", 1); // marks an oversized message; the rest is read and dropped
    return;
  }
  if (m_message.size() == 1 && m_message[0] == '\0')
    return;
  m_message += raw.startsWith('.') ? raw.mid(1) : raw;
  m_message += "\r\n";
}

void SmtpSession::finishMessage() {
  const QByteArray message = std::exchange(m_message, {});
  const QStringList mailboxes = m_mailboxes;
  const QString sender = m_sender;
  reset();
  if (message.size() == 1 && message[0] == '\0') {
    reply(QStringLiteral("552 Message too large"));
    return;
  }
  QString error;
  const auto parsed = plat::mail::parseMessage(message, &error);
  if (!parsed) {
    reply(QStringLiteral("554 ") + error);
    return;
  }
  QList<QByteArray> voices;
  for (const plat::mail::MimePart &part : parsed->parts)
    if (part.contentType == QLatin1String("audio/x-wav") ||
        part.contentType == QLatin1String("audio/wav"))
      voices << part.content;
  if (!mailboxes.isEmpty() && voices.isEmpty()) {
    reply(QStringLiteral("554 No voice message attached"));
    return;
  }
  for (const QByteArray &voice : voices)
    if (!voice.startsWith("RIFF") || voice.mid(8, 4) != "WAVE") {
      reply(QStringLiteral("554 A voice attachment is not a wave file"));
      return;
    }

  MailStore &store = m_mail->store();
  MailStore::Info info;
  info.subject = parsed->subject;
  const QString fromMailbox = parsed->header(QStringLiteral("X-ZRKFromMailbox")).trimmed();
  const QString fromEmail = parsed->header(QStringLiteral("X-ZRKFromEmail")).trimmed();
  if (const auto display = store.mailboxDisplay(fromMailbox))
    info.from = *display;
  else
    info.from = !fromEmail.isEmpty() ? fromEmail : sender;
  info.flags = plat::audio::AudioInformation::FlagNew;
  if (parsed->header(QStringLiteral("Importance"))
              .compare(QLatin1String("High"), Qt::CaseInsensitive) == 0 ||
      parsed->header(QStringLiteral("X-Priority")).startsWith(u'1'))
    info.flags |= plat::audio::AudioInformation::FlagUrgent;
  if (parsed->header(QStringLiteral("Sensitivity"))
          .compare(QLatin1String("Private"), Qt::CaseInsensitive) == 0)
    info.flags |= plat::audio::AudioInformation::FlagPrivate;

  QStringList ids;
  for (const QString &mailbox : mailboxes) {
    info.to = store.mailboxDisplay(mailbox).value_or(mailbox);
    for (const QByteArray &voice : voices) {
      const auto id = store.deliver(mailbox, voice, info, &error);
      if (!id) {
        reply(QStringLiteral("451 Cannot store the message: ") + error);
        return;
      }
      ids << QStringLiteral("V%1").arg(*id);
    }
  }
  const QString emails = parsed->header(QStringLiteral("X-ZRKToEmail")).trimmed();
  if (!emails.isEmpty())
    store.recordOutbox(emails, info.from, info.subject);
  store.recordLastMessage(message);
  reply(ids.isEmpty() ? QStringLiteral("250 Message accepted")
                      : QStringLiteral("250 Message accepted as ") + ids.join(u' '));
}

void SmtpSession::registration(const QString &line) {
  static const QRegularExpression re(
      QStringLiteral("^XSET\\s+REG\\s+\"ZRK\\s+([^\"]*)\"\\s+\"([^\"]*)\"\\s*$"),
      QRegularExpression::CaseInsensitiveOption);
  const QRegularExpressionMatch m = re.match(line);
  if (!m.hasMatch()) {
    reply(QStringLiteral("501 Syntax: XSET REG \"ZRK <mailbox>\" \"Yes\""));
    return;
  }
  const QString mailbox = m.captured(1).trimmed();
  const bool known = m_mail->store().mailboxDisplay(mailbox).has_value();
  m_mail->store().recordRegistration(mailbox, m.captured(2), known);
  if (known)
    reply(QStringLiteral("250 Mailbox %1 registered").arg(mailbox));
  else
    reply(QStringLiteral("550 Mailbox %1 is not known on this server").arg(mailbox));
}

// ---- POP -------------------------------------------------------------------------------------

PopSession::PopSession(QTcpSocket *socket, int id, MailService *mail, QObject *parent)
    : MailSession(socket, id, QStringLiteral("pop"), mail, parent) {
  start(QStringLiteral("+OK Selvane POP service ready"));
}

void PopSession::handleLine(const QByteArray &raw) {
  const QString line = QString::fromUtf8(raw);
  const QStringList words = line.split(u' ', Qt::SkipEmptyParts);
  const QString verb = words.value(0).toUpper();
  received(verb == QLatin1String("PASS") ? QStringLiteral("PASS ********") : line);
  if (m_silent)
    return;
  if (forcedReply(line))
    return;
  if (verb == QLatin1String("QUIT")) {
    QString error;
    for (const auto &[message, state] : std::exchange(m_marks, {})) {
      QString failed;
      if (!m_mail->store().setState(message, state, &failed) && error.isEmpty())
        error = failed;
    }
    reply(error.isEmpty() ? QStringLiteral("+OK Bye") : QStringLiteral("-ERR ") + error);
    closeSession();
  } else if (verb == QLatin1String("USER")) {
    m_user = line.section(u' ', 1);
    m_loggedIn = false;
    reply(QStringLiteral("+OK"));
  } else if (verb == QLatin1String("PASS")) {
    const QString password = line.section(u' ', 1);
    const MailService::Config &config = m_mail->config();
    if (m_mail->faults()->refuseLogin() || m_user != config.popUser ||
        password != config.popPassword) {
      m_loggedIn = false;
      reply(QStringLiteral("-ERR Invalid user name or password"));
      return;
    }
    m_loggedIn = true;
    reply(QStringLiteral("+OK Logged in"));
  } else if (!m_loggedIn) {
    reply(QStringLiteral("-ERR Not logged in"));
  } else if (verb == QLatin1String("NOOP")) {
    reply(QStringLiteral("+OK"));
  } else if (verb == QLatin1String("STAT")) {
    reply(QStringLiteral("+OK 0 0"));
  } else if (verb == QLatin1String("XMSGSTATE")) {
    messageState(words);
  } else if (verb == QLatin1String("XVPIMCHECK")) {
    vpimCheck(words);
  } else {
    reply(QStringLiteral("-ERR Unknown command"));
  }
}

void PopSession::messageState(const QStringList &words) {
  static const QRegularExpression name(QStringLiteral("^V(\\d{1,9})\\.ZRK$"),
                                       QRegularExpression::CaseInsensitiveOption);
  const QRegularExpressionMatch m = name.match(words.value(1));
  const QString state = words.value(2).toUpper();
  if (words.size() != 3 || !m.hasMatch() ||
      (state != QLatin1String("SAVE") && state != QLatin1String("DELETE"))) {
    reply(QStringLiteral("-ERR Syntax: XMSGSTATE V<id>.ZRK SAVE|DELETE"));
    return;
  }
  QString error;
  if (!m_mail->store().hasMessage(m.captured(1).toInt(), &error)) {
    reply(QStringLiteral("-ERR ") + error);
    return;
  }
  m_marks.append(
      {m.captured(1).toInt(), state == QLatin1String("SAVE") ? QChar(u'S') : QChar(u'D')});
  reply(QStringLiteral("+OK V%1 marked %2").arg(m.captured(1), state));
}

void PopSession::vpimCheck(const QStringList &words) {
  if (words.size() != 2) {
    reply(QStringLiteral("-ERR Syntax: XVPIMCHECK <mailbox>"));
    return;
  }
  if (const auto address = MailStore::vpimAddress(words[1]))
    reply(QStringLiteral("+Ok ") + *address);
  else
    reply(QStringLiteral("-ERR %1 is not a networked mailbox").arg(words[1]));
}

} // namespace sim

#include "platform/mail/PopControl.h"

#include "platform/mail/MailLink.h"
#include "platform/net/ReplyRules.h"
#include "platform/runtime/Error.h"

#include <QRegularExpression>

#include <algorithm>
#include <utility>

namespace plat::mail {

namespace {

// The most a multi-line reply may carry: a listing or a message, never kept, only shown line by
// line in the trail.
constexpr qint64 kMaxListing = qint64(64) << 20;

const QString kSource = QStringLiteral("PopControl");

[[noreturn]] void raise(int number, const QString &description) {
  throw plat::Error(number, description, kSource);
}

void requireSendable(const QString &value, const char *what) {
  plat::mail::requireSendable(value, what, kSource);
}

} // namespace

PopControl::PopControl(QObject *parent)
    : ProtocolControl(kSource, parent), m_mailPort(defaultPopPort()),
      m_link(new MailLink(kSource, this)) {}

PopControl::~PopControl() {
  *alive() = false;
}

bool PopControl::Connected() const {
  return m_loggedIn && m_link->connected();
}

bool PopControl::isMessageName(const QString &name) {
  static const QRegularExpression re(QStringLiteral("^V\\d+\\.ZRK$"));
  return re.match(name).hasMatch();
}

void PopControl::setWinsockLoaded(bool loaded) {
  m_winsockLoaded = loaded;
  if (loaded)
    return;
  if (busy()) {
    m_link->interrupt();
  } else {
    m_link->close();
    m_loggedIn = false;
  }
}

void PopControl::setAction(int code) {
  switch (code) {
  case ActIdle:
    if (busy())
      m_link->interrupt();
    return;
  case ActConnect:
    run(code, [this] { doConnect(); });
    break;
  case ActDisconnect:
    run(code, [this] { doDisconnect(); });
    break;
  default:
    run(code,
        [code] { raise(ErrInvalidArgument, QStringLiteral("Unknown action %1.").arg(code)); });
  }
}

void PopControl::setCommand(const QString &line) {
  run(ActIdle, [this, &line] {
    requireSendable(line, "command");
    if (line.trimmed().isEmpty())
      raise(ErrInvalidArgument, QStringLiteral("The command is empty."));
    const QStringList words = line.split(u' ', Qt::SkipEmptyParts);
    if (words.first().compare(QLatin1String("XMSGSTATE"), Qt::CaseInsensitive) == 0 &&
        (words.size() < 2 || !isMessageName(words[1])))
      raise(ErrInvalidArgument,
            QStringLiteral("The message to mark is not named as V<number>.ZRK; nothing was sent."));
    if (m_loggedIn && !m_link->connected()) {
      // The server ended the session: what it said before it went is judged as unasked lines.
      if (const QStringList unasked = m_link->takeUnasked(); !unasked.isEmpty())
        failUnasked(unasked, ErrProtocol);
    }
    if (!Connected())
      raise(ErrNotConnected, QStringLiteral("Not logged in to the mail server."));
    exchange(line);
  });
}

void PopControl::beginAction() {
  m_link->clearInterrupt();
}

void PopControl::abandon(int errorNumber) {
  // Only a refused command or a refused value leaves the session usable.
  if (errorNumber != ErrInvalidArgument && !(errorNumber == ErrPopRefused && m_loggedIn)) {
    m_link->close();
    m_loggedIn = false;
    m_uncommitted = false;
  }
}

bool PopControl::isClosingLine(const QString &line) const {
  return plat::net::replyClass(plat::net::CommandSet::Pop, line) == 5 && !m_link->connected();
}

QString PopControl::readReply(QDeadlineTimer &deadline, const QString &command) {
  using plat::net::ReplyVerdict;
  const QString line = m_link->readLine(deadline);
  m_lastReply = line;
  trail(TrailServer, line);
  const ReplyVerdict verdict = plat::net::judgeReply(plat::net::CommandSet::Pop, command, line);
  if (verdict == ReplyVerdict::Success)
    return line;
  // A line that is no status line leaves the session where nobody knows: nothing more is sent on
  // it, and what it would have kept at QUIT is not kept.
  if (verdict == ReplyVerdict::OutOfRule)
    m_link->close();
  raise(ErrPopRefused, line);
}

void PopControl::readListing() {
  // Each line within a time-out of the one before, and at a transfer's pace over the whole: an
  // honest server that sends a long message slowly is read to its end, one that stops or drips
  // is not.
  plat::net::TransferPace pace = this->pace(plat::net::TransferPace::Flow::Receive);
  qint64 bytes = 0;
  for (;;) {
    QString line = m_link->readLine(pace.deadline());
    if (line == QLatin1String("."))
      return;
    bytes += line.size() + 2;
    if (bytes > kMaxListing)
      raise(ErrProtocol,
            QStringLiteral("The server's reply goes on past %1 bytes.").arg(kMaxListing));
    if (line.startsWith(QLatin1String("..")))
      line.remove(0, 1);
    trail(TrailServer, line);
    pace.check(bytes);
  }
}

bool PopControl::isMultiLine(const QString &line) {
  const QStringList words = line.split(u' ', Qt::SkipEmptyParts);
  const QString verb = words.value(0).toUpper();
  if (verb == QLatin1String("RETR") || verb == QLatin1String("TOP") ||
      verb == QLatin1String("CAPA"))
    return true;
  // LIST and UIDL list every message when no message is named.
  return (verb == QLatin1String("LIST") || verb == QLatin1String("UIDL")) && words.size() == 1;
}

QString PopControl::exchange(const QString &line, const QString &shown) {
  // A reply is what comes after its command: lines sent before it (a flood of "+OK", the rest of
  // an earlier reply) leave the exchange out of step, and the connection is dropped.
  if (const QStringList unasked = m_link->takeUnasked(); !unasked.isEmpty())
    failUnasked(unasked, ErrProtocol);
  noteCommand(plat::net::CommandSet::Pop, line);
  // Until its own reply comes, the last one is no answer to this command.
  m_lastReply.clear();
  m_link->writeLine(line);
  trail(TrailClient, shown.isEmpty() ? line : shown);
  // The status line within one time-out, however the server spreads it out.
  QDeadlineTimer deadline = freshDeadline();
  const auto settle = [this] {
    settleAnswer([this] { return m_link->holdsUnread() ? m_link->takeUnasked() : QStringList(); });
  };
  QString status;
  try {
    status = readReply(deadline, line);
  } catch (const plat::Error &e) {
    // A refusal settles a change as its acceptance does, when nothing came behind it.
    if (e.number() == ErrPopRefused)
      settle();
    throw;
  }
  if (isMultiLine(line))
    readListing();
  m_lastReply = status;
  // The server keeps a change when the session ends with QUIT.
  if (lastChanged())
    m_uncommitted = true;
  settle();
  return status;
}

void PopControl::doConnect() {
  if (!m_winsockLoaded)
    raise(ErrNotConnected, QStringLiteral("The socket layer is not loaded."));
  requireSendable(m_user, "user name");
  requireSendable(m_password, "password");
  m_loggedIn = false;
  m_uncommitted = false;
  trail(TrailInfo, QStringLiteral("Connecting to %1:%2").arg(m_mailServer).arg(m_mailPort));
  forgetLastCommand();
  m_link->open(m_mailServer, m_mailPort);
  QDeadlineTimer greeting = freshDeadline();
  readReply(greeting, QString());
  exchange(QStringLiteral("USER ") + m_user);
  exchange(QStringLiteral("PASS ") + m_password, QStringLiteral("PASS ********"));
  m_loggedIn = true;
}

void PopControl::doDisconnect() {
  // QUIT's answer is "+OK", or a "-ERR" with the connection closed behind it; another line in
  // its place is an earlier command's answer come late, so the one taken for that command was
  // not its own. The server applies the session's changes (a marking) at QUIT, so after one
  // QUIT's answer is their outcome.
  const bool commits = std::exchange(m_uncommitted, false);
  Goodbye parts;
  parts.takeUnasked = [this] { return m_link->takeUnasked(); };
  parts.connected = [this] { return m_link->connected(); };
  parts.exchange = [this] {
    try {
      return exchange(QStringLiteral("QUIT"));
    } catch (const plat::Error &e) {
      if (e.number() != ErrPopRefused)
        throw;
      return m_lastReply;
    }
  };
  parts.accepts = [](const QString &answer) {
    return plat::net::judgeReply(plat::net::CommandSet::Pop, QStringLiteral("QUIT"), answer) ==
           plat::net::ReplyVerdict::Success;
  };
  parts.closing = [](const QString &answer) {
    return plat::net::replyClass(plat::net::CommandSet::Pop, answer) == 5;
  };
  parts.nextLine = [this](QDeadlineTimer &deadline) {
    const QString line = m_link->readLine(deadline);
    trail(TrailServer, line);
    return line;
  };
  parts.commits = commits;
  parts.refusal = ErrPopRefused;
  goodbye(5, parts);
  m_link->close();
  m_loggedIn = false;
}

} // namespace plat::mail

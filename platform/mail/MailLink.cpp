#include "platform/mail/MailLink.h"

#include "platform/mail/MailErrors.h"
#include "platform/net/ProtocolControl.h"
#include "platform/net/ServerAddress.h"
#include "platform/runtime/Error.h"
#include "platform/runtime/WaitNotice.h"

#include <QEventLoop>
#include <QHostAddress>
#include <QHostInfo>
#include <QPointer>
#include <QRegularExpression>
#include <QTcpSocket>
#include <QTimer>

#include <algorithm>
#include <climits>

namespace plat::mail {

namespace {

constexpr qsizetype kMaxLine = qsizetype(64) * 1024;
// What is read from the socket at one time, and what the socket may hold unread.
constexpr qint64 kPiece = 16 * 1024;
constexpr qint64 kReadBuffer = 64 * 1024;
// How often a wait for the server's acknowledgements looks at the socket's queue, in ms.
constexpr qint64 kPoll = 25;

int portFromEnvironment(const char *name, int standard) {
  bool ok = false;
  const int port = qEnvironmentVariable(name).toInt(&ok);
  return ok && port >= 1 && port <= 65535 ? port : standard;
}

// The address a server text names, bare or as a literal; null for a name or a text that names
// no server. The text is read as every program's server field is (plat::net::readServerHost), so
// a form only the resolver takes (a bare number, octal parts) is no name either.
QHostAddress serverAddress(const QString &server) {
  const auto host = plat::net::readServerHost(server);
  QHostAddress address;
  if (!host || !address.setAddress(*host))
    return {};
  return address;
}

} // namespace

bool isServerName(const QString &server) {
  return plat::net::readServerHost(server).has_value();
}

QString serverHost(const QString &server) {
  const auto host = plat::net::readServerHost(server);
  return host ? *host : server.trimmed();
}

QString serverDomain(const QString &server) {
  const QHostAddress address = serverAddress(server);
  if (address.isNull())
    return server.trimmed();
  if (address.protocol() == QAbstractSocket::IPv6Protocol)
    return QStringLiteral("[IPv6:%1]").arg(address.toString());
  return QStringLiteral("[%1]").arg(address.toString());
}

int defaultSmtpPort() {
  return portFromEnvironment("SUITE_SMTP_PORT", 25);
}

int defaultPopPort() {
  return portFromEnvironment("SUITE_POP_PORT", 110);
}

bool isSendableText(const QString &text) {
  return std::none_of(text.cbegin(), text.cend(),
                      [](QChar c) { return c.unicode() < 0x20 || c.unicode() == 0x7f; });
}

void requireSendable(const QString &value, const char *what, const QString &source) {
  if (!isSendableText(value))
    throw plat::Error(ErrInvalidArgument,
                      QStringLiteral("The %1 holds a line break or another control character and "
                                     "was not sent.")
                          .arg(QLatin1String(what)),
                      source);
}

QString ownDomainName() {
  static const QRegularExpression fqdn(
      QStringLiteral("^(?=.{1,253}$)([A-Za-z0-9]([A-Za-z0-9-]{0,61}[A-Za-z0-9])?\\.)+"
                     "[A-Za-z]([A-Za-z0-9-]{0,61}[A-Za-z0-9])?$"));
  const QString host = QHostInfo::localHostName();
  if (!fqdn.match(host).hasMatch() ||
      host.startsWith(QLatin1String("localhost."), Qt::CaseInsensitive))
    return {};
  return host;
}

MailLink::MailLink(QString source, plat::net::ProtocolControl *owner)
    : QObject(owner), m_source(std::move(source)), m_owner(owner) {}

MailLink::~MailLink() {
  *m_alive = false;
  if (m_loop)
    m_loop->quit();
  close();
}

QDeadlineTimer MailLink::freshDeadline() const {
  return m_owner->freshDeadline();
}

int MailLink::timeout() const {
  return m_owner->Timeout();
}

void MailLink::setTimeout(int seconds) {
  m_owner->setTimeout(seconds);
}

void MailLink::fail(int number, const QString &description) const {
  throw plat::Error(number, description, m_source);
}

void MailLink::failSocket() const {
  const int number = socketErrorNumber(m_socket->error());
  fail(number, socketErrorText(number, m_socket->errorString()));
}

void MailLink::open(const QString &host, int port) {
  close();
  if (host.trimmed().isEmpty())
    fail(ErrHostNotFound, QStringLiteral("Host not found."));
  const auto server = plat::net::readServerHost(host);
  if (!server)
    fail(ErrHostNotFound, plat::net::serverHostRefusal(host));
  if (const auto refusal = plat::net::testConnectionRefusal(*server))
    fail(ErrNetworkUnreachable, *refusal);
  if (port < 1 || port > 65535)
    fail(ErrInvalidArgument, QStringLiteral("The port %1 is not valid.").arg(port));
  m_socket = new QTcpSocket(this);
  connect(m_socket, &QTcpSocket::readyRead, this, &MailLink::wake);
  connect(m_socket, &QTcpSocket::disconnected, this, &MailLink::wake);
  connect(m_socket, &QTcpSocket::errorOccurred, this, &MailLink::wake);
  connect(m_socket, &QTcpSocket::connected, this, &MailLink::wake);
  connect(m_socket, &QTcpSocket::bytesWritten, this, [this](qint64 bytes) {
    m_written += bytes;
    wake();
  });
  m_handed = 0;
  m_written = 0;
  m_socket->setReadBufferSize(kReadBuffer);
  m_socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
  // An address literal is connected to without its brackets.
  m_socket->connectToHost(*server, quint16(port));
  QDeadlineTimer deadline = freshDeadline();
  while (m_socket->state() != QAbstractSocket::ConnectedState) {
    if (m_socket->state() == QAbstractSocket::UnconnectedState)
      failSocket();
    pump(deadline, ErrTimedOut);
  }
  // What the server acknowledged can still be read once the socket has closed its own descriptor
  // at the server's close, and the connection's end stays this link's.
  m_hold.hold(m_socket);
}

void MailLink::close() {
  // Bytes the server has not taken never reach it after this: the connection is then reset, so
  // that a message given up is not completed by the system's queue.
  const qint64 held = m_socket ? m_handed - m_written : 0;
  m_hold.release(held);
  if (m_socket) {
    m_socket->disconnect(this);
    plat::net::endConnection(m_socket);
    delete m_socket;
    m_socket = nullptr;
  }
  m_buffer.clear();
  m_lines.clear();
  m_overflow = false;
}

bool MailLink::connected() const {
  return m_socket && m_socket->state() == QAbstractSocket::ConnectedState;
}

QString MailLink::helloName() const {
  const QString name = ownDomainName();
  if (!name.isEmpty())
    return name;
  QHostAddress local = m_socket ? m_socket->localAddress() : QHostAddress(QHostAddress::LocalHost);
  bool mapped = false;
  const QHostAddress v4(local.toIPv4Address(&mapped));
  if (mapped)
    local = v4;
  if (local.protocol() == QAbstractSocket::IPv6Protocol) {
    local.setScopeId({});
    return QStringLiteral("[IPv6:%1]").arg(local.toString());
  }
  return QStringLiteral("[%1]").arg(local.toString());
}

QString MailLink::heloDomain() {
  const QString name = ownDomainName();
  if (!name.isEmpty())
    return name;
  static const QRegularExpression domain(
      QStringLiteral("^(?=.{1,253}$)[A-Za-z0-9]([A-Za-z0-9-]{0,61}[A-Za-z0-9])?"
                     "(\\.[A-Za-z0-9]([A-Za-z0-9-]{0,61}[A-Za-z0-9])?)*$"));
  const QString host = QHostInfo::localHostName();
  return domain.match(host).hasMatch() ? host : QStringLiteral("localhost");
}

void MailLink::interrupt() {
  if (m_held)
    return;
  m_interrupted = true;
  wake();
}

void MailLink::cut() {
  m_cut = true;
  m_interrupted = true;
  wake();
}

qint64 MailLink::untaken() const {
  return m_handed - m_written + m_hold.unacknowledged();
}

bool MailLink::holdsUnread() const {
  return !m_lines.isEmpty() || !m_buffer.isEmpty() || m_overflow ||
         (m_socket && m_socket->bytesAvailable() > 0);
}

void MailLink::wake() {
  if (m_loop)
    m_loop->quit();
}

void MailLink::pump(QDeadlineTimer &deadline, int timeoutNumber, Wait wait) {
  // Announced to the window layer, which may interrupt it when the window that waits is closed.
  std::function<void()> cutShort;
  if (!m_held)
    cutShort = [link = QPointer<MailLink>(this)] {
      if (link)
        link->interrupt();
    };
  // The longest it lasts is what is left of the reply time-out, over all its turns.
  const plat::WaitNotice notice(m_owner, "mail reply", plat::WaitNotice::boundOf(deadline),
                                std::move(cutShort));
  const std::shared_ptr<bool> alive = m_alive;
  if (m_interrupted)
    fail(ErrInterrupted, QStringLiteral("The action was interrupted."));
  if (deadline.hasExpired())
    fail(timeoutNumber, timeoutNumber == ErrTimedOut
                            ? QStringLiteral("Connection timed out.")
                            : QStringLiteral("Timed out waiting for the server."));
  QEventLoop loop;
  QTimer timer;
  timer.setSingleShot(true);
  connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
  if (wait == Wait::OneTurn)
    timer.start(0);
  else if (wait == Wait::Poll)
    timer.start(
        int(std::clamp<qint64>(deadline.isForever() ? kPoll : deadline.remainingTime(), 1, kPoll)));
  else if (!deadline.isForever())
    timer.start(int(std::clamp<qint64>(deadline.remainingTime(), 1, INT_MAX)));
  m_loop = &loop;
  m_owesTurn = false;
  loop.exec();
  if (!*alive)
    throw plat::Error(ErrInterrupted,
                      QStringLiteral("The control was released while it was working."));
  m_loop = nullptr;
  if (m_interrupted)
    fail(ErrInterrupted, QStringLiteral("The action was interrupted."));
}

// Reads one piece of what the socket holds and splits it into lines; false when it held nothing.
bool MailLink::pull() {
  if (!m_socket || m_socket->bytesAvailable() <= 0)
    return false;
  m_buffer += m_socket->read(kPiece);
  qsizetype start = 0;
  for (;;) {
    const qsizetype nl = m_buffer.indexOf('\n', start);
    if (nl < 0)
      break;
    QByteArray line = m_buffer.mid(start, nl - start);
    if (line.endsWith('\r'))
      line.chop(1);
    m_lines.append(line);
    start = nl + 1;
  }
  m_buffer.remove(0, start);
  if (m_buffer.size() > kMaxLine) {
    m_overflow = true;
    m_buffer.clear();
  }
  return true;
}

void MailLink::write(const QByteArray &bytes) {
  if (!connected())
    fail(ErrConnectionReset, QStringLiteral("The server closed the connection."));
  if (m_socket->write(bytes) != bytes.size())
    failSocket();
  m_handed += bytes.size();
}

void MailLink::writeLine(const QString &line) {
  write(line.toUtf8() + "\r\n");
}

QString MailLink::readLine(QDeadlineTimer &deadline) {
  while (m_lines.isEmpty()) {
    if (m_overflow)
      fail(ErrProtocol, QStringLiteral("The server sent a line that is too long."));
    if (m_socket && m_socket->bytesAvailable() > 0) {
      // One piece per turn of the event loop: the window stays alive through a flood.
      if (m_owesTurn)
        pump(deadline, ErrReplyTimeout, Wait::OneTurn);
      m_owesTurn = pull();
      continue;
    }
    if (!connected())
      fail(ErrConnectionReset, QStringLiteral("The server closed the connection."));
    pump(deadline, ErrReplyTimeout);
  }
  return QString::fromUtf8(m_lines.takeFirst());
}

QString MailLink::readLine() {
  QDeadlineTimer deadline = freshDeadline();
  return readLine(deadline);
}

QStringList MailLink::takeUnasked() {
  QStringList unasked;
  if (!m_socket)
    return unasked;
  // One turn of the event loop first, so that what has reached the machine is seen.
  if (connected()) {
    QDeadlineTimer deadline = freshDeadline();
    pump(deadline, ErrReplyTimeout, Wait::OneTurn);
  }
  // What the socket holds is bounded by its buffer; the rest stays for the caller to refuse.
  for (int pieces = 0; pieces < 4 && pull(); ++pieces) {
  }
  for (const QByteArray &line : std::as_const(m_lines))
    unasked << QString::fromUtf8(line);
  if (!m_buffer.isEmpty() || m_overflow)
    unasked << QString::fromUtf8(m_buffer);
  m_lines.clear();
  m_buffer.clear();
  m_overflow = false;
  return unasked;
}

void MailLink::drain(qint64 window, plat::net::TransferPace &pace) {
  while (m_socket && m_socket->bytesToWrite() > window) {
    if (!connected())
      fail(ErrConnectionReset, QStringLiteral("The server closed the connection."));
    pace.check(m_handed - untaken());
    pump(pace.deadline(), ErrReplyTimeout);
  }
  if (!connected())
    fail(ErrConnectionReset, QStringLiteral("The server closed the connection."));
}

void MailLink::waitTaken(plat::net::TransferPace &pace) {
  m_wholeTaken = false;
  const std::shared_ptr<bool> alive = m_alive;
  // An answer means the server has read what it answers.
  const auto taken = [this] { return holdsUnread() || untaken() <= 0; };
  while (connected()) {
    if (taken()) {
      m_wholeTaken = true;
      return;
    }
    pace.check(m_handed - untaken());
    try {
      // No signal tells of an acknowledgement: the queue is looked at again now and then.
      pump(pace.deadline(), ErrReplyTimeout, Wait::Poll);
    } catch (const plat::Error &e) {
      if (!*alive || e.number() != ErrInterrupted || m_cut || !taken())
        throw;
      // The Cancel came as the server took the last bytes: the message is its now.
      m_interrupted = false;
      m_wholeTaken = true;
      return;
    }
  }
  // The connection ended first. A reset acknowledges nothing, so what the server took before it
  // may still count as unacknowledged: what the server may hold is what left the program.
  m_wholeTaken = holdsUnread() || allLeft();
}

} // namespace plat::mail

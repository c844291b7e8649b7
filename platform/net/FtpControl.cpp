#include "platform/net/FtpControl.h"

#include "platform/net/AnsiText.h"
#include "platform/net/ReplyRules.h"
#include "platform/net/ServerAddress.h"
#include "platform/runtime/Error.h"
#include "platform/runtime/WaitNotice.h"

#include <QDeadlineTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QHostAddress>
#include <QPointer>
#include <QRegularExpression>
#include <QSocketNotifier>
#include <QTcpSocket>
#include <QTemporaryFile>
#include <QTimer>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <optional>
#include <utility>

#include <csignal>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <pthread.h>
#include <sys/sendfile.h>
#include <sys/socket.h>
#include <unistd.h>

namespace plat::net {

namespace {

constexpr qsizetype kChunkSize = qsizetype(1) << 20;
// An upload returns to the event loop at least this often, even when the socket never fills.
constexpr qint64 kUploadBurst = qint64(16) << 20;
constexpr qsizetype kMaxLine = qsizetype(64) * 1024;

const QString &source() {
  static const QString s = QStringLiteral("FtpControl");
  return s;
}

[[noreturn]] void raise(int number, const QString &description) {
  throw plat::Error(number, description, source());
}

// The log-on and file names travel in UTF-8, as the data service announces (FEAT UTF8); raw
// command lines in the server's code page (setCommand).
QByteArray wire(const QString &s) {
  return s.toUtf8();
}
QString text(const QByteArray &b) {
  return QString::fromUtf8(b);
}

bool isReplyStart(const QByteArray &raw) {
  return raw.size() >= 3 && raw[0] >= '1' && raw[0] <= '5' && raw[1] >= '0' && raw[1] <= '9' &&
         raw[2] >= '0' && raw[2] <= '9' && (raw.size() == 3 || raw[3] == ' ' || raw[3] == '-');
}

// "150 Opening BINARY mode data connection for x (1234 bytes)." tells how much is coming. Servers
// put the size last, after the file's name, and the name may hold a "(N bytes)" of its own: only
// one that ends the line (a full stop and blanks aside) is the size, so a name's is never read
// as one when the server gives none.
qint64 announcedSize(const QString &line) {
  static const QRegularExpression re(QStringLiteral("\\((\\d+) bytes\\)\\.?\\s*$"),
                                     QRegularExpression::CaseInsensitiveOption);
  const QRegularExpressionMatch m = re.match(line);
  if (!m.hasMatch())
    return -1;
  bool ok = false;
  const qint64 size = m.captured(1).toLongLong(&ok);
  // Digits alone that do not fit are a size past any bound.
  return ok ? size : LLONG_MAX;
}

// sendfile(2) has no MSG_NOSIGNAL: a server that drops the data connection must not end the
// program with SIGPIPE, so the signal is held back for the call and a SIGPIPE it raised dropped.
ssize_t sendFileQuietly(int socket, int file, off_t *offset, size_t count) {
  sigset_t pipe;
  sigset_t old;
  sigset_t pending;
  sigemptyset(&pipe);
  sigaddset(&pipe, SIGPIPE);
  pthread_sigmask(SIG_BLOCK, &pipe, &old);
  sigpending(&pending);
  const bool wasPending = sigismember(&pending, SIGPIPE) == 1;
  const ssize_t n = ::sendfile(socket, file, offset, count);
  const int error = errno;
  if (n < 0 && error == EPIPE && !wasPending) {
    const timespec none{};
    while (sigtimedwait(&pipe, nullptr, &none) < 0 && errno == EINTR) {
    }
  }
  pthread_sigmask(SIG_SETMASK, &old, nullptr);
  errno = error;
  return n;
}

} // namespace

FtpControl::FtpControl(QObject *parent) : ProtocolControl(source(), parent) {}

FtpControl::~FtpControl() {
  // A running action sees this flag when its wait returns and ends without touching members.
  *alive() = false;
  if (m_loop)
    m_loop->quit();
  closeData();
  closeControl();
}

void FtpControl::setRemotePort(int port) {
  m_remotePort = port;
}

bool FtpControl::Connected() const {
  return m_control && m_control->state() == QAbstractSocket::ConnectedState;
}

void FtpControl::setTransferMode(int mode) {
  if (mode != TransferDefault && mode != TransferAscii && mode != TransferBinary)
    raise(ErrInvalidArgument, QStringLiteral("Unknown transfer mode %1.").arg(mode));
  if (mode != m_transferMode)
    m_typeSent = false;
  m_transferMode = mode;
}

void FtpControl::setPassive(bool passive) {
  if (!passive)
    raise(ErrUnsupported, QStringLiteral("Only passive data connections are offered."));
}

void FtpControl::setWinsockLoaded(bool loaded) {
  m_winsockLoaded = loaded;
  if (loaded)
    return;
  if (busy()) {
    m_interrupted = true;
    wake();
    return;
  }
  closeData();
  closeControl();
}

void FtpControl::setAction(int code) {
  if (code == ActIdle) {
    // Idle interrupts whatever runs; the running action then fails with ErrInterrupted.
    if (busy()) {
      m_interrupted = true;
      wake();
    }
    return;
  }
  switch (code) {
  case ActLogon:
    run(code, [this] { doLogon(); });
    break;
  case ActLogoff:
    run(code, [this] { doLogoff(); });
    break;
  case ActDownload:
    run(code, [this] { doDownload(); });
    break;
  case ActUpload:
    run(code, [this] { doUpload(); });
    break;
  case ActDeleteFile:
    run(code, [this] {
      requireConnected();
      requireName(m_remoteFile, "remote file");
      expectOk(QStringLiteral("DELE ") + m_remoteFile);
    });
    break;
  case ActRenameFile:
    run(code, [this] { doRename(); });
    break;
  case ActListDirectory:
    run(code, [this] { doList(false); });
    break;
  case ActListDirectoryLong:
    run(code, [this] { doList(true); });
    break;
  case ActMakeDirectory:
    run(code, [this] {
      requireConnected();
      requireName(m_remoteFile, "folder name");
      expectOk(QStringLiteral("MKD ") + m_remoteFile);
    });
    break;
  default:
    run(code,
        [code] { raise(ErrInvalidArgument, QStringLiteral("Unknown action %1.").arg(code)); });
  }
}

void FtpControl::setCommand(const QString &line) {
  run(ActIdle, [this, &line] {
    requireSendable(line, "command");
    const std::optional<QByteArray> bytes = toAnsi(line);
    // Sent as something else, the character would reach the server as other characters.
    if (!bytes)
      raise(ErrInvalidArgument,
            QStringLiteral("The command holds a character outside the Windows-1252 code page "
                           "and was not sent."));
    rawCommand(*bytes, line);
  });
}

void FtpControl::setCommandBytes(const QByteArray &line) {
  run(ActIdle, [this, &line] {
    if (line.contains('\r') || line.contains('\n') || line.contains('\0'))
      raise(ErrInvalidArgument,
            QStringLiteral("The command holds a line break or NUL character and was not sent."));
    rawCommand(line, fromAnsi(line));
  });
}

void FtpControl::rawCommand(const QByteArray &bytes, const QString &shown) {
  if (bytes.isEmpty())
    raise(ErrInvalidArgument, QStringLiteral("The command is empty."));
  requireConnected();
  const Reply reply = commandBytes(bytes, shown);
  if (!reply.ok())
    failReply(reply);
}

void FtpControl::setRemotePath(const QString &path) {
  if (!m_loggedOn || !Connected()) {
    m_remotePath = path;
    return;
  }
  if (path.isEmpty())
    return;
  run(ActIdle, [this, &path] {
    requireSendable(path, "folder name");
    doChangeFolder(path);
  });
}

void FtpControl::beginAction() {
  m_interrupted = false;
}

void FtpControl::requireConnected() {
  if (!m_winsockLoaded)
    raise(ErrNotConnected, QStringLiteral("The socket layer is not loaded."));
  if (m_loggedOn && !Connected()) {
    const QStringList unasked = takeUnasked();
    if (!unasked.isEmpty())
      failOutOfStep(unasked);
  }
  if (!m_loggedOn || !Connected())
    raise(ErrNotConnected, QStringLiteral("Not logged on to the server."));
}

void FtpControl::requireSendable(const QString &value, const char *what) {
  // A line break would let a value smuggle a second command onto the control connection.
  if (value.contains(u'\r') || value.contains(u'\n') || value.contains(QChar(0)))
    raise(ErrInvalidArgument,
          QStringLiteral("The %1 holds a line break or NUL character and was not sent.")
              .arg(QLatin1String(what)));
}

void FtpControl::requireName(const QString &value, const char *what) {
  requireSendable(value, what);
  if (value.isEmpty())
    raise(ErrInvalidArgument, QStringLiteral("No %1 was given.").arg(QLatin1String(what)));
}

void FtpControl::abandon(int errorNumber) {
  closeData();
  m_sink.reset(); // a download that did not finish leaves the previous local file as it was
  m_source.reset();
  m_listing.clear();
  // Without the final reply of the last command the connection cannot be trusted any more.
  if (!m_inSync || !m_winsockLoaded || errorNumber == ErrOutOfStep ||
      errorNumber == ErrStoreUnknown)
    closeControl();
}

void FtpControl::wake() {
  if (m_loop)
    m_loop->quit();
}

void FtpControl::pump(QDeadlineTimer &deadline, int timeoutNumber) {
  // Announced to the window layer, which may cut it short (as Action 0 does) when the window
  // that waits is closed.
  const plat::WaitNotice notice(this, "FTP reply", plat::WaitNotice::boundOf(deadline),
                                [control = QPointer<FtpControl>(this)] {
                                  if (control)
                                    control->setAction(ActIdle);
                                });
  const Alive alive = this->alive();
  if (m_interrupted)
    raise(ErrInterrupted, QStringLiteral("The action was interrupted."));
  if (deadline.hasExpired())
    raise(timeoutNumber, timeoutNumber == ErrTimedOut
                             ? QStringLiteral("Connection timed out.")
                             : QStringLiteral("Timed out waiting for the server."));
  QEventLoop loop;
  QTimer timer;
  if (!deadline.isForever()) {
    timer.setSingleShot(true);
    connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
    timer.start(int(std::clamp<qint64>(deadline.remainingTime(), 1, INT_MAX)));
  }
  m_loop = &loop;
  loop.exec();
  if (!*alive)
    raise(ErrInterrupted, QStringLiteral("The control was released while it was working."));
  m_loop = nullptr;
  if (m_interrupted)
    raise(ErrInterrupted, QStringLiteral("The action was interrupted."));
}

void FtpControl::trail(int direction, const QString &message) {
  ProtocolControl::trail(direction, message);
  if (m_interrupted)
    raise(ErrInterrupted, QStringLiteral("The action was interrupted."));
}

void FtpControl::failSocket(QTcpSocket *socket) {
  const int number = socketErrorNumber(socket->error());
  raise(number, socketErrorText(number, socket->errorString()));
}

// Control connection -----------------------------------------------------------------------

void FtpControl::connectControl(QDeadlineTimer &deadline) {
  closeControl();
  forgetLastCommand();
  if (m_remoteHost.trimmed().isEmpty())
    raise(ErrHostNotFound, QStringLiteral("Host not found."));
  // A stored host reaches here unread as well as a typed one: a form only the resolver takes
  // would connect to another machine than the one it names.
  const std::optional<QString> host = readServerHost(m_remoteHost);
  if (!host)
    raise(ErrHostNotFound, serverHostRefusal(m_remoteHost));
  if (const auto refusal = testConnectionRefusal(*host))
    raise(ErrNetworkUnreachable, *refusal);
  m_control = new QTcpSocket(this);
  connect(m_control, &QTcpSocket::readyRead, this, &FtpControl::onControlReadyRead);
  connect(m_control, &QTcpSocket::disconnected, this, &FtpControl::wake);
  connect(m_control, &QTcpSocket::errorOccurred, this, &FtpControl::wake);
  connect(m_control, &QTcpSocket::connected, this, &FtpControl::wake);
  m_control->setSocketOption(QAbstractSocket::LowDelayOption, 1);
  m_inSync = false; // the greeting is owed
  trail(TrailInfo, QStringLiteral("Connecting to %1:%2").arg(m_remoteHost).arg(m_remotePort));
  m_control->connectToHost(*host, quint16(m_remotePort));
  while (m_control->state() != QAbstractSocket::ConnectedState) {
    if (m_control->state() == QAbstractSocket::UnconnectedState)
      failSocket(m_control);
    pump(deadline, ErrTimedOut);
  }
  trail(TrailInfo, QStringLiteral("Connected to %1:%2")
                       .arg(m_control->peerAddress().toString())
                       .arg(m_control->peerPort()));
}

void FtpControl::closeControl() {
  if (m_control) {
    m_control->disconnect(this);
    endConnection(m_control);
    delete m_control;
    m_control = nullptr;
  }
  m_controlBuffer.clear();
  m_lines.clear();
  m_controlOverflow = false;
  m_inSync = true;
  m_loggedOn = false;
  m_typeSent = false;
  m_epsvRefused = false;
  m_remotePath.clear();
}

void FtpControl::onControlReadyRead() {
  if (!m_control)
    return;
  m_controlBuffer += m_control->readAll();
  qsizetype start = 0;
  for (;;) {
    const qsizetype nl = m_controlBuffer.indexOf('\n', start);
    if (nl < 0)
      break;
    QByteArray line = m_controlBuffer.mid(start, nl - start);
    if (line.endsWith('\r'))
      line.chop(1);
    m_lines.append(line);
    start = nl + 1;
  }
  m_controlBuffer.remove(0, start);
  if (m_controlBuffer.size() > kMaxLine) {
    m_controlOverflow = true;
    m_controlBuffer.clear();
  }
  wake();
}

void FtpControl::sendLine(const QString &line, const QString &shown) {
  requireSendable(line, "command");
  sendBytes(wire(line), shown.isEmpty() ? line : shown);
}

void FtpControl::sendBytes(QByteArray bytes, const QString &shown) {
  // A line that came while nothing was asked is no answer to this command, and may be the real
  // answer to the last one: the exchange is out of step, and nothing more is sent on it.
  const QStringList unasked = takeUnasked();
  if (!unasked.isEmpty()) {
    m_lastReply = unasked.last();
    m_inSync = false; // the connection is not used again, whatever the lines say
    failOutOfStep(unasked);
  }
  noteCommand(CommandSet::Ftp, shown);
  // An answer that never comes leaves no earlier one in its place.
  m_lastReply.clear();
  if (!Connected())
    raise(ErrConnectionReset, QStringLiteral("The server closed the connection."));
  bytes += "\r\n";
  m_inSync = false;
  if (m_control->write(bytes) != bytes.size())
    failSocket(m_control);
  trail(TrailClient, shown);
}

FtpControl::Reply FtpControl::readReply(QDeadlineTimer &deadline) {
  QByteArray code;
  // The first line within the caller's deadline; each further line of a multi-line reply within
  // a time-out of the one before, and at a transfer's pace over the whole, so that a long honest
  // reply is never cut short and a dripped one never runs on.
  std::optional<TransferPace> further;
  qint64 bytes = 0;
  for (;;) {
    QDeadlineTimer &wait = further ? further->deadline() : deadline;
    while (m_lines.isEmpty()) {
      if (m_controlOverflow)
        raise(ErrProtocol, QStringLiteral("The server sent a line that is too long."));
      if (!Connected()) {
        if (m_control && m_control->bytesAvailable() > 0) {
          onControlReadyRead();
          continue;
        }
        raise(ErrConnectionReset, QStringLiteral("The server closed the connection."));
      }
      pump(wait);
    }
    const QByteArray raw = m_lines.takeFirst();
    const QString line = text(raw);
    m_lastReply = line;
    trail(TrailServer, line);
    if (!further) {
      if (!isReplyStart(raw))
        raise(ErrProtocol, QStringLiteral("The server sent a line that is not a reply: ") + line);
      code = raw.left(3);
      if (raw.size() > 3 && raw[3] == '-') {
        further.emplace(pace(TransferPace::Flow::Receive));
        continue;
      }
      return {code.toInt(), line};
    }
    if (raw.startsWith(code) && (raw.size() == 3 || raw[3] == ' '))
      return {code.toInt(), line};
    bytes += raw.size() + 2;
    further->check(bytes);
  }
}

FtpControl::Reply FtpControl::readFinal(QDeadlineTimer &deadline, const QString &command) {
  const ReplyRule &rule = replyRule(CommandSet::Ftp, command);
  bool preliminary = false;
  for (;;) {
    Reply reply = readReply(deadline);
    reply.verdict = judgeReply(CommandSet::Ftp, rule, reply.code / 100, preliminary);
    if (reply.verdict == ReplyVerdict::Preliminary) {
      preliminary = true;
      continue;
    }
    m_inSync = true;
    return reply;
  }
}

FtpControl::Reply FtpControl::command(const QString &line, const QString &shown) {
  requireSendable(line, "command");
  return commandBytes(wire(line), shown.isEmpty() ? line : shown);
}

FtpControl::Reply FtpControl::commandBytes(const QByteArray &bytes, const QString &shown) {
  sendBytes(bytes, shown);
  QDeadlineTimer deadline = freshDeadline();
  const Reply reply = readFinal(deadline, shown);
  settle();
  if (reply.verdict == ReplyVerdict::OutOfRule)
    failOutOfRule(reply);
  return reply;
}

void FtpControl::settle() {
  settleAnswer([this] {
    QStringList behind = takeUnasked();
    if (!behind.isEmpty())
      m_inSync = false; // the connection is not used again, whatever the lines say
    return behind;
  });
}

FtpControl::Reply FtpControl::expectOk(const QString &line, const QString &shown) {
  Reply reply = command(line, shown);
  if (!reply.ok())
    failReply(reply);
  return reply;
}

void FtpControl::failReply(const Reply &reply) {
  raise(ErrServerReply, reply.line);
}

void FtpControl::failOutOfRule(const Reply &reply) {
  // Whatever the server meant, it did not do what was asked, and it is not where the command left
  // it: the connection is not used again.
  m_inSync = false;
  failReply(reply);
}

// Actions --------------------------------------------------------------------------------------

void FtpControl::doLogon() {
  if (!m_winsockLoaded)
    raise(ErrNotConnected, QStringLiteral("The socket layer is not loaded."));
  if (m_remotePort < 1 || m_remotePort > 65535)
    raise(ErrInvalidArgument, QStringLiteral("The remote port %1 is not valid.").arg(m_remotePort));
  requireSendable(m_user, "user name");
  requireSendable(m_password, "password");
  const QString wantedFolder = m_loggedOn ? QString() : m_remotePath;
  const Alive alive = this->alive();
  try {
    QDeadlineTimer deadline = freshDeadline();
    connectControl(deadline);
    deadline = freshDeadline();
    Reply reply = readFinal(deadline, QString());
    if (reply.verdict == ReplyVerdict::OutOfRule)
      failOutOfRule(reply);
    if (!reply.ok())
      failReply(reply);
    reply = expectOk(QStringLiteral("USER ") + m_user);
    if (reply.code == 331)
      reply = expectOk(QStringLiteral("PASS ") + m_password, QStringLiteral("PASS ********"));
    // A 332 (an account wanted) goes on to ACCT, which no program has to give.
    if (reply.code / 100 != 2)
      raise(ErrUnsupported, QStringLiteral("The server asks for more than a user name and "
                                           "password: ") +
                                reply.line);
    m_loggedOn = true;
    ensureType();
    if (!wantedFolder.isEmpty())
      doChangeFolder(wantedFolder);
    else
      refreshRemotePath();
  } catch (...) {
    // A half-made log-on leaves nothing open behind it.
    if (*alive)
      closeControl();
    throw;
  }
}

void FtpControl::doLogoff() {
  if (!m_control) {
    m_loggedOn = false;
    return;
  }
  {
    // QUIT's answer is 221, or a 421 with the connection closed behind it.
    Goodbye parts;
    parts.takeUnasked = [this] { return takeUnasked(); };
    parts.connected = [this] { return Connected(); };
    parts.exchange = [this] {
      sendLine(QStringLiteral("QUIT"));
      QDeadlineTimer deadline = freshDeadline();
      try {
        return readFinal(deadline, QStringLiteral("QUIT")).line;
      } catch (const plat::Error &e) {
        // A line that is no reply at all is no goodbye either.
        if (e.number() == ErrProtocol && !m_lastReply.isEmpty())
          return m_lastReply;
        throw;
      }
    };
    parts.accepts = [](const QString &answer) {
      return judgeReply(CommandSet::Ftp, QStringLiteral("QUIT"), answer) == ReplyVerdict::Success;
    };
    parts.closing = [this](const QString &answer) { return isClosingLine(answer); };
    parts.nextLine = [this](QDeadlineTimer &deadline) { return readReply(deadline).line; };
    goodbye(FtpControl::kLogoffWaitSeconds, parts);
  }
  closeControl();
}

QStringList FtpControl::takeUnasked() {
  if (m_control && m_control->bytesAvailable() > 0)
    onControlReadyRead();
  QStringList lines;
  while (!m_lines.isEmpty())
    lines << text(m_lines.takeFirst());
  return lines;
}

void FtpControl::doRename() {
  requireConnected();
  requireName(m_remoteFile, "remote file");
  requireName(m_renameTo, "new name");
  // RNFR's go-ahead is a 350, RNTO's completion a 2xx (ReplyRules).
  expectOk(QStringLiteral("RNFR ") + m_remoteFile);
  expectOk(QStringLiteral("RNTO ") + m_renameTo);
}

void FtpControl::doChangeFolder(const QString &path) {
  const QString before = m_remotePath;
  expectOk(QStringLiteral("CWD ") + path);
  if (!refreshRemotePath()) {
    if (path.startsWith(u'/') || before.isEmpty())
      m_remotePath = path;
    else
      m_remotePath = before + (before.endsWith(u'/') ? QString() : QStringLiteral("/")) + path;
  }
}

bool FtpControl::refreshRemotePath() {
  const Reply reply = command(QStringLiteral("PWD"));
  if (!reply.ok() || reply.code != 257)
    return false;
  // 257 "<path>" with inner quotes doubled.
  const qsizetype first = reply.line.indexOf(u'"');
  const qsizetype last = reply.line.lastIndexOf(u'"');
  if (first < 0 || last <= first)
    return false;
  m_remotePath = reply.line.mid(first + 1, last - first - 1)
                     .replace(QStringLiteral("\"\""), QStringLiteral("\""));
  return true;
}

void FtpControl::ensureType() {
  if (m_typeSent)
    return;
  expectOk(m_transferMode == TransferAscii ? QStringLiteral("TYPE A") : QStringLiteral("TYPE I"));
  m_typeSent = true;
}

void FtpControl::doDownload() {
  requireConnected();
  requireName(m_remoteFile, "remote file");
  if (m_localFile.isEmpty())
    raise(ErrLocalFile, QStringLiteral("No local file was given."));
  // The download goes to a file beside the target, which replaces the target only when the
  // whole file has arrived.
  m_sink = std::make_unique<QTemporaryFile>(m_localFile + QStringLiteral(".part-XXXXXX"));
  if (!m_sink->open())
    raise(ErrLocalFile, QStringLiteral("Cannot write the local file %1: %2")
                            .arg(m_localFile, m_sink->errorString()));
  ensureType();
  QDeadlineTimer deadline = freshDeadline();
  openDataConnection(deadline);
  transfer(QStringLiteral("RETR ") + m_remoteFile, false);
  closeData();
  commitDownload();
}

void FtpControl::commitDownload() {
  if (!m_sink->flush())
    raise(ErrLocalFile, QStringLiteral("Cannot write the local file %1: %2")
                            .arg(m_localFile, m_sink->errorString()));
  // The temporary file is private, and so stays a new file; one that replaces a file takes
  // that file's permissions.
  const QFileInfo target(m_localFile);
  if (target.exists())
    m_sink->setPermissions(target.permissions());
  // rename(2) replaces the target in one step, so a reader never sees half a file.
  if (::rename(QFile::encodeName(m_sink->fileName()).constData(),
               QFile::encodeName(m_localFile).constData()) != 0)
    raise(ErrLocalFile, QStringLiteral("Cannot replace the local file %1: %2")
                            .arg(m_localFile, QString::fromLocal8Bit(std::strerror(errno))));
  m_sink->setAutoRemove(false);
  m_sink.reset();
}

void FtpControl::doUpload() {
  requireConnected();
  requireName(m_remoteFile, "remote file");
  m_source = std::make_unique<QFile>(m_localFile);
  if (m_localFile.isEmpty() || !m_source->open(QIODevice::ReadOnly))
    raise(ErrLocalFile, QStringLiteral("Cannot read the local file %1: %2")
                            .arg(m_localFile, m_source->errorString()));
  ensureType();
  QDeadlineTimer deadline = freshDeadline();
  openDataConnection(deadline);
  const Alive alive = this->alive();
  try {
    transfer(QStringLiteral("STOR ") + m_remoteFile, true);
  } catch (const plat::Error &e) {
    // Once the file's last byte and its end have left the program and the server's system has
    // acknowledged them all, they are the server's: its program, however slow to read them, still
    // stores the whole file after the wait here was given up, as long as it has not ended the
    // data connection. Part of it not acknowledged yet is dropped with a reset (decided here, once:
    // the close keeps to it), so the server never has it whole. Only the server's answer tells
    // otherwise: its refusal, or one out of step, which has a road of its own.
    if (*alive && m_sourceDone && e.number() != ErrServerReply && e.number() != ErrOutOfStep) {
      const qint64 untaken =
          m_dataHold.descriptor() >= 0
              ? m_dataHold.unacknowledged() + (m_data ? m_data->bytesToWrite() : 0)
              : untakenBytes(m_data);
      if (untaken > 0)
        m_resetData = true;
      else if (dataPeerMayRead())
        raise(ErrStoreUnknown,
              QStringLiteral("The whole file was sent, but the server's answer to it did not "
                             "come (%1), so the file may have been stored.")
                  .arg(e.description()));
    }
    throw;
  }
  closeData();
  m_source.reset();
}

void FtpControl::doList(bool full) {
  requireConnected();
  requireSendable(m_remoteFile, "file pattern");
  m_listing.clear();
  QDeadlineTimer deadline = freshDeadline();
  openDataConnection(deadline);
  QString line = full ? QStringLiteral("LIST") : QStringLiteral("NLST");
  if (!m_remoteFile.isEmpty())
    line += u' ' + m_remoteFile;
  transfer(line, false);
  closeData();
  // A last line without its line end is a line too.
  if (!m_listing.isEmpty() && !m_listing.endsWith('\n'))
    checkListingBound(m_listingLines + 1, m_listing.size());
  if (!m_overrun.isEmpty())
    raise(ErrProtocol, m_overrun);
  const QByteArray listing = std::exchange(m_listing, {});
  const Alive alive = this->alive();
  for (qsizetype start = 0; start < listing.size();) {
    qsizetype end = listing.indexOf('\n', start);
    if (end < 0)
      end = listing.size();
    const QString entryLine = QString::fromUtf8(QByteArrayView(listing).sliced(start, end - start));
    start = end + 1;
    const std::optional<FtpListEntry> entry =
        full ? parseListLine(entryLine) : parseNameLine(entryLine);
    if (!entry)
      continue;
    emit DirList(entry->DirEntry, entry->FileName, entry->IsDir, entry->FileSize, entry->FileTime);
    if (!*alive)
      raise(ErrInterrupted, QStringLiteral("The control was released while it was working."));
    if (m_interrupted)
      raise(ErrInterrupted, QStringLiteral("The action was interrupted."));
  }
}

// Data connection ------------------------------------------------------------------------------

// The data port the server opened: EPSV's answer, which names the port alone and so serves a
// server on an IPv6 address too (PASV's answer cannot name one), or PASV's where the server
// refuses EPSV. The address in PASV's answer is not used: data goes only to the host of the
// control connection, so a server cannot point the client at a third machine.
int FtpControl::passivePort() {
  if (!m_epsvRefused) {
    const Reply reply = command(QStringLiteral("EPSV"));
    if (reply.ok()) {
      // "229 Entering Extended Passive Mode (|||6446|)": any one delimiter, the port alone.
      static const QRegularExpression re(
          QStringLiteral("\\(([\\x21-\\x7e])\\1\\1(\\d{1,5})\\1\\)"));
      const QRegularExpressionMatch m = re.match(reply.line);
      const int port = m.hasMatch() ? m.captured(2).toInt() : 0;
      if (reply.code != 229 || port < 1 || port > 65535)
        raise(ErrProtocol, QStringLiteral("Unexpected reply to EPSV: ") + reply.line);
      return port;
    }
    // A server that does not know EPSV refuses it for good (5xx): it is not asked again on this
    // connection. A failure for now (4xx) is raised as such.
    if ((replyRule(CommandSet::Ftp, QStringLiteral("EPSV")).otherRoad &
         classBit(reply.code / 100)) == 0)
      failReply(reply);
    m_epsvRefused = true;
  }
  const Reply reply = expectOk(QStringLiteral("PASV"));
  static const QRegularExpression re(
      QStringLiteral("(\\d{1,3}),(\\d{1,3}),(\\d{1,3}),(\\d{1,3}),(\\d{1,3}),(\\d{1,3})"));
  const QRegularExpressionMatch m = re.match(reply.line);
  const int port = m.hasMatch() ? m.captured(5).toInt() * 256 + m.captured(6).toInt() : 0;
  if (reply.code != 227 || port < 1 || port > 65535 || m.captured(5).toInt() > 255 ||
      m.captured(6).toInt() > 255)
    raise(ErrProtocol, QStringLiteral("Unexpected reply to PASV: ") + reply.line);
  return port;
}

void FtpControl::openDataConnection(QDeadlineTimer &deadline) {
  closeData();
  const int port = passivePort();
  const QHostAddress host = m_control->peerAddress();
  m_data = new QTcpSocket(this);
  // A bounded buffer keeps a fast server from piling the file up in memory: the socket then
  // waits for the file to take each megabyte, and the copies stay small and in cache.
  m_data->setReadBufferSize(kChunkSize);
  connect(m_data, &QTcpSocket::readyRead, this, &FtpControl::onDataReadyRead);
  connect(m_data, &QTcpSocket::disconnected, this, &FtpControl::onDataClosed);
  connect(m_data, &QTcpSocket::errorOccurred, this, &FtpControl::wake);
  connect(m_data, &QTcpSocket::connected, this, &FtpControl::wake);
  m_dataClosed = false;
  m_uploadStarted = false;
  m_sourceDone = false;
  m_resetData = false;
  m_sendFailed = false;
  m_sendOffset = 0;
  m_pending = 0;
  m_pendingAt = 0;
  m_useSendfile = true;
  m_localFailed = false;
  m_localError.clear();
  m_overrun.clear();
  m_expected = -1;
  m_listingLines = 0;
  m_received = 0;
  // Each transfer keeps its own pace: bytes an earlier one moved earn this one no time.
  m_moved = 0;
  if (m_chunk.size() != kChunkSize)
    m_chunk.resize(kChunkSize);
  trail(TrailInfo,
        QStringLiteral("Opening data connection to %1:%2").arg(host.toString()).arg(port));
  m_data->connectToHost(host, quint16(port));
  while (m_data->state() != QAbstractSocket::ConnectedState) {
    if (m_data->state() == QAbstractSocket::UnconnectedState)
      failSocket(m_data);
    pump(deadline, ErrTimedOut);
  }
  // An upload's end stays this control's even when the server closes its side first.
  if (m_source)
    m_dataHold.hold(m_data);
}

void FtpControl::closeData() {
  m_uploadNotifier.reset(); // before its socket goes
  // An upload whose file has not all gone is reset, however much the server took: a close would
  // tell it that the part it has is the whole file. One whose whole file has left the program is
  // reset while the system still holds part of it unacknowledged (as doUpload decided at its
  // failure): what the server's system acknowledged may still be read and stored by its program,
  // so an upload given up with all of it taken is never told as not stored (ErrStoreUnknown).
  const qint64 held = m_source && (!m_sourceDone || m_resetData) ? 1 : 0;
  m_dataHold.release(held);
  if (!m_data)
    return;
  m_data->disconnect(this);
  endConnection(m_data, held);
  delete m_data;
  m_data = nullptr;
}

bool FtpControl::dataPeerMayRead() const {
  const int descriptor = m_dataHold.descriptor() >= 0 ? m_dataHold.descriptor()
                         : m_data                     ? int(m_data->socketDescriptor())
                                                      : -1;
  tcp_info info{};
  socklen_t length = sizeof info;
  // A connection that cannot be asked is taken as one whose server may still read.
  if (descriptor < 0 || ::getsockopt(descriptor, IPPROTO_TCP, TCP_INFO, &info, &length) != 0)
    return true;
  // Our side may have ended (its FIN sent, acknowledged or not); the server's has not: no FIN and
  // no reset came from it.
  return info.tcpi_state == TCP_ESTABLISHED || info.tcpi_state == TCP_FIN_WAIT1 ||
         info.tcpi_state == TCP_FIN_WAIT2;
}

void FtpControl::transfer(const QString &line, bool upload) {
  sendLine(line);
  // Data that moves renews no time-out: the transfer keeps a pace from its command, counted from
  // what the server took (for an upload, what it acknowledged, not what entered the local
  // socket; for a download, what arrived), so a server that drips cannot hold it for ever. The
  // final reply is waited for one time-out once the server has all the data: when the data
  // connection's close handshake is complete (for an upload, the server closing its side after
  // reading ours).
  TransferPace pace = this->pace(upload ? TransferPace::Flow::Send : TransferPace::Flow::Receive);
  const ReplyRule &rule = replyRule(CommandSet::Ftp, line);
  bool opened = false; // the transfer's preliminary reply came
  std::optional<QDeadlineTimer> replyDeadline;
  const auto taken = [&] {
    return upload ? std::max<qint64>(m_moved - untakenBytes(m_data), 0) : m_moved;
  };
  const auto wait = [&]() -> QDeadlineTimer & {
    if (!m_dataClosed)
      return pace.deadline();
    if (!replyDeadline)
      replyDeadline = freshDeadline();
    return *replyDeadline;
  };
  bool finished = false;
  for (;;) {
    while (!finished && !m_lines.isEmpty()) {
      Reply reply = readReply(wait());
      reply.verdict = judgeReply(CommandSet::Ftp, rule, reply.code / 100, opened);
      if (reply.verdict == ReplyVerdict::Preliminary) {
        opened = true;
        // A download's size once announced stays: a later line without one does not lift the
        // bound. A listing's size is no count of entries, and is not checked.
        if (const qint64 size = announcedSize(reply.line); m_sink && size >= 0) {
          // A file past what a download may hold fails before any of it is written.
          if (size > kMaxDownloadBytes)
            raise(ErrProtocol,
                  QStringLiteral("The server announced %1 bytes for %2, more than the %3 a "
                                 "download may hold.")
                      .arg(size)
                      .arg(m_remoteFile)
                      .arg(kMaxDownloadBytes));
          m_expected = size;
          checkDownloadBound(); // data that came before the line is held to it too
        }
        if (upload && !m_uploadStarted) {
          m_uploadStarted = true;
          fillUpload();
        }
        continue;
      }
      m_inSync = true;
      // A final reply outside the transfer's success class, a 350 or a 226 that came before
      // the transfer opened (nothing moved) among them, is no completion.
      if (!reply.ok()) {
        settle();
        if (reply.verdict == ReplyVerdict::OutOfRule)
          failOutOfRule(reply);
        failReply(reply);
      }
      finished = true;
    }
    if (m_localFailed)
      raise(ErrLocalFile, m_localError);
    if (!m_overrun.isEmpty())
      raise(ErrProtocol, m_overrun);
    if (m_sendFailed)
      raise(ErrConnectionReset, QStringLiteral("The server closed the data connection."));
    if (!m_dataClosed && m_data->state() == QAbstractSocket::UnconnectedState)
      onDataClosed();
    if (m_dataClosed) {
      const QAbstractSocket::SocketError error = m_data->error();
      // The server ends a download by closing; an upload ends when everything has gone.
      const bool closedByServer = error == QAbstractSocket::RemoteHostClosedError &&
                                  (!upload || (m_sourceDone && m_data->bytesToWrite() == 0));
      const bool normalEnd = error == QAbstractSocket::UnknownSocketError || closedByServer;
      if (!normalEnd)
        failSocket(m_data);
      if (upload && !m_sourceDone && m_uploadStarted)
        raise(ErrConnectionReset, QStringLiteral("The server closed the data connection."));
    }
    if (finished && m_dataClosed)
      break;
    // A server that answers before closing its side has the whole file once it acknowledged it.
    if (finished && upload && m_sourceDone && untakenBytes(m_data) == 0)
      break;
    if (!finished && !Connected() && m_lines.isEmpty() &&
        (!m_control || m_control->bytesAvailable() == 0))
      raise(ErrConnectionReset, QStringLiteral("The server closed the connection."));
    if (!m_dataClosed)
      pace.check(taken());
    pump(wait());
  }
  // An upload's answer is judged as any change's, once the data is through: lines that came
  // behind it leave it out of step.
  settle();
  if (m_sink && m_expected >= 0 && m_transferMode != TransferAscii && m_received != m_expected)
    raise(
        ErrConnectionReset,
        QStringLiteral("The transfer ended after %1 of %2 bytes.").arg(m_received).arg(m_expected));
}

// What a download may hold: the size its 150 line announced (twice that in ASCII mode), and
// never more than kMaxDownloadBytes, whatever a server announces.
qint64 FtpControl::downloadLimit() const {
  if (m_expected < 0)
    return kMaxDownloadBytes;
  if (m_transferMode == TransferAscii)
    return std::min(m_expected, kMaxDownloadBytes / 2) * 2;
  return std::min(m_expected, kMaxDownloadBytes);
}

// A download past its bound is a server that sends another file than it announced, or one
// without end: it fails before more is written, and the part written goes with the sink.
void FtpControl::checkDownloadBound() {
  if (!m_sink || !m_overrun.isEmpty() || m_received <= downloadLimit())
    return;
  m_overrun = m_expected >= 0
                  ? QStringLiteral("The server sent more than the %1 bytes it announced for %2.")
                        .arg(m_expected)
                        .arg(m_remoteFile)
                  : QStringLiteral("The server's file %1 goes on past %2 bytes.")
                        .arg(m_remoteFile)
                        .arg(kMaxDownloadBytes);
  wake();
}

// A listing is held whole before its entries are given, and each entry costs its receiver
// memory of its own: past either bound the server is flooding, and the action fails rather than
// fill the memory.
void FtpControl::checkListingBound(qint64 lines, qint64 bytes) {
  if (!m_overrun.isEmpty())
    return;
  if (lines > kMaxListingEntries)
    m_overrun =
        QStringLiteral("The server's listing goes on past %1 entries.").arg(kMaxListingEntries);
  else if (bytes > kMaxListingBytes)
    m_overrun = QStringLiteral("The server's listing goes on past %1 bytes.").arg(kMaxListingBytes);
  else
    return;
  m_listing.clear();
  m_listing.squeeze();
  wake();
}

// The file goes from the page cache straight to the socket (sendfile), past the socket's own
// buffer: one copy fewer than a read and a write, and no event for every block written.
void FtpControl::fillUpload() {
  if (!m_data || !m_source || m_sourceDone || m_sendFailed || m_localFailed)
    return;
  // The held descriptor: the socket closes its own when the server closes its side.
  const int socket =
      m_dataHold.descriptor() >= 0 ? m_dataHold.descriptor() : int(m_data->socketDescriptor());
  if (!m_uploadNotifier) {
    m_uploadNotifier = std::make_unique<QSocketNotifier>(socket, QSocketNotifier::Write);
    connect(m_uploadNotifier.get(), &QSocketNotifier::activated, this, &FtpControl::fillUpload);
  }
  for (qint64 burst = 0; burst < kUploadBurst;) {
    const qint64 n = sendSome(socket);
    const int error = errno;
    if (n > 0) {
      m_moved += n;
      burst += n;
      continue;
    }
    if (n < 0 && !m_localFailed && error == EINTR)
      continue;
    if (n < 0 && !m_localFailed && (error == EAGAIN || error == EWOULDBLOCK)) {
      m_uploadNotifier->setEnabled(true);
      return;
    }
    // Kept, disabled, until the data connection goes: this may be the notifier's own signal.
    m_uploadNotifier->setEnabled(false);
    if (n == 0) {
      m_sourceDone = true;
      // Closing our side of the data connection is how the server learns that the file is
      // complete. The descriptor stays open until the server closes its side, so that what it
      // has acknowledged can still be asked and its close seen.
      ::shutdown(socket, SHUT_WR);
    } else if (!m_localFailed) {
      m_sendFailed = true;
    }
    wake();
    return;
  }
  m_uploadNotifier->setEnabled(true); // more at the next turn of the event loop
}

// Sends the next piece of the file: the bytes sent, 0 at its end, -1 on a failure (with errno
// of the socket, or m_localFailed set for the file).
qint64 FtpControl::sendSome(int socket) {
  const int file = m_source->handle();
  const auto localFailure = [this](int error) {
    m_localFailed = true;
    m_localError = QStringLiteral("Cannot read the local file %1: %2")
                       .arg(m_localFile, QString::fromLocal8Bit(std::strerror(error)));
    return qint64(-1);
  };
  if (m_useSendfile) {
    off_t offset = off_t(m_sendOffset);
    const ssize_t n = sendFileQuietly(socket, file, &offset, size_t(kChunkSize));
    const int error = errno;
    m_sendOffset = qint64(offset);
    if (n >= 0 || (error != EINVAL && error != ENOSYS && error != ESPIPE)) {
      errno = error;
      return n;
    }
    // A file that sendfile cannot read (a pipe): read it on from where sendfile left it.
    m_useSendfile = false;
    if (::lseek(file, off_t(m_sendOffset), SEEK_SET) < 0 && errno != ESPIPE)
      return localFailure(errno);
  }
  if (m_pending == 0) {
    const ssize_t n = ::read(file, m_chunk.data(), size_t(m_chunk.size()));
    if (n < 0 && errno == EINTR) {
      errno = EINTR;
      return -1;
    }
    if (n < 0)
      return localFailure(errno);
    if (n == 0)
      return 0;
    m_sendOffset += n;
    m_pending = n;
    m_pendingAt = 0;
  }
  const ssize_t n = ::send(socket, m_chunk.constData() + m_pendingAt, size_t(m_pending),
                           MSG_NOSIGNAL | MSG_DONTWAIT);
  if (n > 0) {
    m_pending -= n;
    m_pendingAt += n;
  }
  return n;
}

void FtpControl::onDataReadyRead() {
  if (!m_data)
    return;
  if (m_sink) {
    while (!m_localFailed && m_overrun.isEmpty()) {
      const qint64 n = m_data->read(m_chunk.data(), m_chunk.size());
      if (n <= 0)
        break;
      m_received += n;
      m_moved += n;
      checkDownloadBound();
      if (!m_overrun.isEmpty())
        break;
      if (m_sink->write(m_chunk.constData(), n) != n) {
        m_localFailed = true;
        m_localError = QStringLiteral("Cannot write the local file %1: %2")
                           .arg(m_localFile, m_sink->errorString());
        wake();
      }
    }
  } else if (m_source) {
    m_data->readAll(); // nothing is expected from the server while uploading
  } else if (m_overrun.isEmpty()) {
    const QByteArray piece = m_data->readAll();
    m_moved += piece.size();
    m_listingLines += piece.count('\n');
    checkListingBound(m_listingLines, m_listing.size() + piece.size());
    if (m_overrun.isEmpty())
      m_listing += piece;
  }
}

void FtpControl::onDataClosed() {
  if (!m_data)
    return;
  onDataReadyRead();
  m_dataClosed = true;
  wake();
}

} // namespace plat::net

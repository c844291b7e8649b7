#include "tools/server_sim/FtpSession.h"

#include "platform/net/AnsiText.h"
#include "tools/server_sim/DcmdProcessor.h"
#include "tools/server_sim/FtpListing.h"
#include "tools/server_sim/ServerDatabase.h"
#include "tools/server_sim/SimFaults.h"
#include "tools/server_sim/SimTranscript.h"

#include <QDir>
#include <QFile>
#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QUuid>

#include <utility>

#include <sys/socket.h>

namespace sim {

namespace {
constexpr qint64 kChunk = qint64(64) * 1024;
constexpr int kDataConnectTimeoutMs = 30000;
constexpr int kMaxLine = 64 * 1024;
constexpr int kDrainMs = 5000;
const QString kService = QStringLiteral("ftp");
const QString kFileNotFound = QStringLiteral("500 Server Error: File not found");

// The data service reads its statements in the server's code page (Windows-1252), one
// character per byte, so a value such as an enciphered password arrives as the bytes that were
// sent; names of users and files come in UTF-8, as FEAT announces.
QString decodeLine(const QByteArray &raw) {
  const bool dcmd = raw.size() >= 4 && qstrnicmp(raw.constData(), "DCMD", 4) == 0 &&
                    (raw.size() == 4 || raw.at(4) == ' ');
  return dcmd ? plat::net::fromAnsi(raw) : QString::fromUtf8(raw);
}
} // namespace

FtpSession::FtpSession(QTcpSocket *control, int id, const DataServiceContext &context,
                       QObject *parent)
    : QObject(parent), m_control(control), m_id(id), m_ctx(context) {
  m_control->setParent(this);
  m_silent = m_ctx.faults->silent();
  connect(m_control, &QTcpSocket::readyRead, this, &FtpSession::onReadyRead);
  connect(m_control, &QTcpSocket::disconnected, this, &FtpSession::closeSession);
  m_dataTimer = new QTimer(this);
  m_dataTimer->setSingleShot(true);
  connect(m_dataTimer, &QTimer::timeout, this, [this] {
    if (m_transfer != Transfer::None && !m_flowStarted) {
      resetDataChannel();
      reply(QStringLiteral("425 Can't open data connection"));
    }
  });
  m_dripTimer = new QTimer(this);
  m_dripTimer->setSingleShot(true);
  connect(m_dripTimer, &QTimer::timeout, this, [this] {
    m_dripDue = true;
    pumpOutgoing();
  });
  if (!m_silent)
    reply(QStringLiteral("220 Selvane data service ready"));
  else
    m_ctx.transcript->add(kService, m_id, TranscriptLine::Direction::Sent,
                          QStringLiteral("<accepted, never answered>"));
}

FtpSession::~FtpSession() {
  endLogon();
}

void FtpSession::reply(const QString &line) {
  if (m_closing || m_silent || m_draining)
    return;
  // Only the final reply settles a command: a preliminary 1xx or a continuation line does not.
  const bool final = !line.startsWith(QLatin1Char('1')) && line.mid(3, 1) != QLatin1String("-");
  std::optional<SimFaults::Fate> fate;
  if (final)
    fate = std::exchange(m_fate, std::nullopt);
  if (fate && fate->fate == SimFaults::AnswerFate::Lost) {
    m_ctx.transcript->add(kService, m_id, TranscriptLine::Direction::Sent,
                          QStringLiteral("<answer lost: %1>").arg(line));
    dropEverything();
    return;
  }
  if (fate && fate->fate == SimFaults::AnswerFate::Late && !m_holding) {
    m_ctx.transcript->add(kService, m_id, TranscriptLine::Direction::Sent,
                          QStringLiteral("<the answer held %1 ms>").arg(fate->delayMs));
    m_holding = true;
    QTimer::singleShot(fate->delayMs, this, &FtpSession::releaseHeld);
  }
  if (std::exchange(m_lateUnasked, false)) {
    m_ctx.transcript->add(kService, m_id, TranscriptLine::Direction::Sent,
                          QStringLiteral("<a line nobody asked for, sent late>"));
    write("200 OK\r\n");
    const int apart = std::exchange(m_staleApartMs, 0);
    if (apart == SimFaults::kUntilNextLine && !m_holding) {
      m_ctx.transcript->add(kService, m_id, TranscriptLine::Direction::Sent,
                            QStringLiteral("<the answer held until the client's next line, apart "
                                           "from the stale one>"));
      m_holding = true;
      m_releaseOnNextLine = true;
    } else if (apart > 0 && !m_holding) {
      m_ctx.transcript->add(
          kService, m_id, TranscriptLine::Direction::Sent,
          QStringLiteral("<the answer held %1 ms, apart from the stale one>").arg(apart));
      m_holding = true;
      QTimer::singleShot(apart, this, &FtpSession::releaseHeld);
    }
  }
  m_ctx.transcript->add(kService, m_id, TranscriptLine::Direction::Sent, line);
  write(line.toUtf8() + "\r\n");
  if (fate && fate->fate == SimFaults::AnswerFate::WithClose) {
    m_ctx.transcript->add(kService, m_id, TranscriptLine::Direction::Sent,
                          QStringLiteral("<closed with the answer>"));
    closeAfterReply();
  }
}

void FtpSession::write(const QByteArray &bytes) {
  if (m_holding)
    m_held += bytes;
  else
    m_control->write(bytes);
}

void FtpSession::releaseHeld() {
  if (!m_holding)
    return;
  m_holding = false;
  if (!m_closing)
    m_control->write(std::exchange(m_held, {}));
  if (std::exchange(m_closeWhenReleased, false)) {
    m_control->flush();
    closeSession();
  }
}

void FtpSession::replyMulti(const QStringList &lines) {
  for (const QString &line : lines)
    reply(line);
}

void FtpSession::closeSession() {
  if (m_closing)
    return;
  if (m_holding) {
    // A late answer still has to go out before the close.
    m_closeWhenReleased = true;
    return;
  }
  m_closing = true;
  resetDataChannel();
  endLogon();
  m_control->disconnectFromHost();
  emit finished();
}

void FtpSession::closeAfterReply() {
  if (m_draining)
    return;
  // Closing with unread input would reset the connection and lose the reply on the client's
  // side: the reply goes out with an end of stream after it, input is read and dropped until
  // the client closes, and a client that never does is cut off after a while.
  m_draining = true;
  m_inbuf.clear();
  resetDataChannel();
  endLogon();
  const auto shutDownSending = [this] {
    // A held answer goes out first: its release writes it, and this runs again once it has left.
    if (m_holding || m_control->bytesToWrite() > 0 || m_control->socketDescriptor() < 0)
      return false;
    ::shutdown(int(m_control->socketDescriptor()), SHUT_WR);
    return true;
  };
  m_control->flush();
  if (!shutDownSending()) {
    connect(m_control, &QTcpSocket::bytesWritten, this, [shutDownSending] { shutDownSending(); });
  }
  QTimer::singleShot(kDrainMs, this, &FtpSession::closeSession);
  m_control->readAll();
}

void FtpSession::onReadyRead() {
  // The client's next line: the answer held for it goes ahead of anything said to that line.
  if (std::exchange(m_releaseOnNextLine, false))
    releaseHeld();
  if (m_draining) {
    m_control->readAll();
    return;
  }
  m_inbuf += m_control->readAll();
  for (;;) {
    const qsizetype eol = m_inbuf.indexOf('\n');
    if (eol < 0) {
      if (m_inbuf.size() > kMaxLine) {
        reply(QStringLiteral("500 Line too long"));
        closeAfterReply();
      }
      return;
    }
    QByteArray raw = m_inbuf.left(eol);
    m_inbuf.remove(0, eol + 1);
    if (raw.endsWith('\r'))
      raw.chop(1);
    const QString line = decodeLine(raw);
    handleLine(line);
    if (m_closing)
      return;
    if (!m_silent && m_ctx.faults->lateUnaskedLineAfter(line))
      m_lateUnasked = true;
  }
}

void FtpSession::handleLine(const QString &line) {
  m_ctx.transcript->add(kService, m_id, TranscriptLine::Direction::Received, line);
  m_ctx.faults->received(line);
  if (m_silent)
    return;
  if (m_ctx.faults->silentFrom(line)) {
    m_silent = true;
    m_stalled = m_transfer != Transfer::None;
    return;
  }
  if (m_ctx.faults->dropFrom(line)) {
    dropEverything();
    return;
  }
  m_fate = m_ctx.faults->answerFateFor(line);
  if (const auto stale = m_ctx.faults->staleAnswerBefore(line)) {
    m_lateUnasked = true;
    m_staleApartMs = *stale;
  }
  if (const auto forced = m_ctx.faults->errorReplyFor(line)) {
    reply(*forced);
    if (SimFaults::closesAfter(*forced))
      closeAfterReply();
    return;
  }
  const qsizetype space = line.indexOf(QLatin1Char(' '));
  const QString verb = (space < 0 ? line : line.left(space)).toUpper();
  const QString arg = space < 0 ? QString() : line.mid(space + 1);
  if (const auto malformed = m_ctx.faults->malformedReplyFor(line))
    return sendMalformed(verb, *malformed);
  m_line = line;

  if (verb == QLatin1String("USER"))
    return cmdUser(arg);
  if (verb == QLatin1String("PASS"))
    return cmdPass(arg);
  if (verb == QLatin1String("QUIT")) {
    reply(QStringLiteral("221 Goodbye"));
    m_control->flush();
    closeSession();
    return;
  }
  if (verb == QLatin1String("NOOP"))
    return reply(QStringLiteral("200 NOOP command successful"));
  if (verb == QLatin1String("SYST"))
    return reply(QStringLiteral("215 UNIX Type: L8"));
  if (verb == QLatin1String("FEAT"))
    return replyMulti({QStringLiteral("211-Features:"), QStringLiteral(" PASV"),
                       QStringLiteral(" EPSV"), QStringLiteral(" UTF8"),
                       QStringLiteral("211 End")});
  if (verb == QLatin1String("OPTS"))
    return reply(QStringLiteral("200 Always in UTF8 mode"));
  if (!m_loggedIn)
    return reply(QStringLiteral("530 Please login with USER and PASS"));

  if (verb == QLatin1String("TYPE")) {
    const QString t = arg.trimmed().toUpper();
    if (t.startsWith(QLatin1Char('A')) || t.startsWith(QLatin1Char('I')) ||
        t.startsWith(QLatin1Char('L')))
      return reply(QStringLiteral("200 Type set to ") + t.left(1));
    return reply(QStringLiteral("504 Type not supported"));
  }
  if (verb == QLatin1String("MODE"))
    return reply(arg.trimmed().compare(QLatin1String("S"), Qt::CaseInsensitive) == 0
                     ? QStringLiteral("200 Mode set to S")
                     : QStringLiteral("504 Only stream mode"));
  if (verb == QLatin1String("STRU"))
    return reply(arg.trimmed().compare(QLatin1String("F"), Qt::CaseInsensitive) == 0
                     ? QStringLiteral("200 Structure set to F")
                     : QStringLiteral("504 Only file structure"));
  if (verb == QLatin1String("PWD") || verb == QLatin1String("XPWD"))
    return reply(QStringLiteral("257 \"%1\" is the current directory").arg(m_cwd));
  if (verb == QLatin1String("CWD") || verb == QLatin1String("XCWD"))
    return cmdCwd(arg);
  if (verb == QLatin1String("CDUP") || verb == QLatin1String("XCUP"))
    return cmdCdup();
  if (verb == QLatin1String("PASV"))
    return cmdPasv(false);
  if (verb == QLatin1String("EPSV"))
    return cmdPasv(true);
  if (verb == QLatin1String("PORT") || verb == QLatin1String("EPRT"))
    return reply(QStringLiteral("502 Active mode is not supported; use PASV"));
  if (verb == QLatin1String("LIST"))
    return cmdList(arg, false);
  if (verb == QLatin1String("NLST"))
    return cmdList(arg, true);
  if (verb == QLatin1String("RETR"))
    return cmdRetr(arg);
  if (verb == QLatin1String("STOR"))
    return cmdStor(arg);
  if (verb == QLatin1String("DELE"))
    return cmdDele(arg);
  if (verb == QLatin1String("RNFR"))
    return cmdRnfr(arg);
  if (verb == QLatin1String("RNTO"))
    return cmdRnto(arg);
  if (verb == QLatin1String("MKD") || verb == QLatin1String("XMKD"))
    return cmdMkd(arg);
  if (verb == QLatin1String("ABOR")) {
    const bool busy = m_transfer != Transfer::None;
    resetDataChannel();
    if (busy)
      reply(QStringLiteral("426 Transfer aborted"));
    return reply(QStringLiteral("226 ABOR command successful"));
  }
  if (verb == QLatin1String("DCMD"))
    return cmdDcmd(arg);
  reply(QStringLiteral("502 Command not implemented"));
}

// ---- log-on ---------------------------------------------------------------------------------

void FtpSession::cmdUser(const QString &arg) {
  endLogon();
  m_pendingUser = arg.trimmed();
  if (m_pendingUser.isEmpty())
    return reply(QStringLiteral("501 User name required"));
  reply(QStringLiteral("331 Password required for %1").arg(m_pendingUser));
}

void FtpSession::cmdPass(const QString &arg) {
  if (m_loggedIn)
    return reply(QStringLiteral("230 Already logged in"));
  if (m_pendingUser.isEmpty())
    return reply(QStringLiteral("503 Login with USER first"));
  const QString user = m_pendingUser;
  m_pendingUser.clear();
  if (m_ctx.faults->refuseLogin())
    return reply(QStringLiteral("530 Login incorrect"));
  ServerDatabase check;
  QString error;
  if (!check.open(m_ctx.databasePath, &error))
    return reply(QStringLiteral("421 Service not available: ") + error);
  if (!check.findLogin(user, arg))
    return reply(QStringLiteral("530 Login incorrect"));
  check.close();
  if (!startLogon(user)) {
    reply(QStringLiteral("421 Service not available: cannot prepare the log-on's data folder"));
    closeSession();
    return;
  }
  reply(QStringLiteral("230 User %1 logged in").arg(user));
  if (m_ctx.faults->silentAfterLogon())
    m_silent = true;
}

bool FtpSession::startLogon(const QString &user) {
  const QString dir = QDir(m_ctx.logonsDir)
                          .filePath(QStringLiteral("%1-%2").arg(m_id).arg(
                              QUuid::createUuid().toString(QUuid::Id128).left(8)));
  if (!QDir().mkpath(dir))
    return false;
  auto db = std::make_unique<ServerDatabase>();
  QString error;
  if (!db->open(m_ctx.databasePath, &error) ||
      !db->attachScratch(QDir(dir).filePath(QStringLiteral("selvane.mdb")), &error)) {
    QDir(dir).removeRecursively();
    return false;
  }
  m_scratchDir = dir;
  m_db = std::move(db);
  m_dcmd = std::make_unique<DcmdProcessor>(*m_db, m_scratchDir, m_ctx.statementTimeLimitMs);
  m_names = std::make_unique<FtpNamespace>(m_ctx.filesRoot, m_scratchDir);
  m_user = user;
  m_loggedIn = true;
  m_cwd = QStringLiteral("/");
  return true;
}

void FtpSession::endLogon() {
  m_dcmd.reset();
  m_db.reset();
  m_names.reset();
  m_loggedIn = false;
  m_renameFrom.clear();
  if (!m_scratchDir.isEmpty() && !m_ctx.keepScratch)
    QDir(m_scratchDir).removeRecursively();
  m_scratchDir.clear();
}

// ---- folders --------------------------------------------------------------------------------

void FtpSession::cmdCwd(const QString &arg) {
  const auto r = m_names->resolve(m_cwd, arg.isEmpty() ? QStringLiteral("/") : arg);
  if (!r.ok || !r.exists || !r.isDir || r.scratch)
    return reply(QStringLiteral("550 %1: No such directory").arg(arg));
  m_cwd = r.virtualPath;
  if (m_cwd.size() > 1 && m_cwd.endsWith(QLatin1Char('/')))
    m_cwd.chop(1);
  reply(QStringLiteral("250 CWD command successful. \"%1\" is current directory.").arg(m_cwd));
}

void FtpSession::cmdCdup() {
  const qsizetype slash = m_cwd.lastIndexOf(QLatin1Char('/'));
  m_cwd = slash <= 0 ? QStringLiteral("/") : m_cwd.left(slash);
  reply(QStringLiteral("250 CDUP command successful. \"%1\" is current directory.").arg(m_cwd));
}

void FtpSession::cmdMkd(const QString &arg) {
  const auto r = m_names->resolve(m_cwd, arg);
  if (!r.ok)
    return reply(QStringLiteral("550 %1: %2").arg(arg, r.error));
  if (r.exists)
    return reply(QStringLiteral("550 %1: Already exists").arg(arg));
  if (!QDir().mkdir(r.realPath))
    return reply(QStringLiteral("550 %1: Cannot create directory").arg(arg));
  reply(QStringLiteral("257 \"%1\" directory created").arg(r.virtualPath));
}

// ---- files ----------------------------------------------------------------------------------

void FtpSession::cmdDele(const QString &arg) {
  QString pattern;
  const auto r = m_names->resolvePattern(m_cwd, arg, &pattern);
  if (!r.ok)
    return reply(r.error == QLatin1String("No such file or directory")
                     ? kFileNotFound
                     : QStringLiteral("550 %1: %2").arg(arg, r.error));
  QStringList targets;
  if (pattern.isEmpty()) {
    if (!r.exists)
      return reply(kFileNotFound);
    if (r.isDir)
      return reply(QStringLiteral("550 %1: Is a directory").arg(arg));
    targets.append(r.realPath);
  } else {
    if (!r.exists || !r.isDir)
      return reply(kFileNotFound);
    for (const QString &name : FtpNamespace::matchingEntries(r.realPath, pattern)) {
      const QString path = QDir(r.realPath).filePath(name);
      if (QFileInfo(path).isFile())
        targets.append(path);
    }
    if (targets.isEmpty())
      return reply(kFileNotFound);
  }
  for (const QString &path : targets) {
    if (!QFile::remove(path))
      return reply(QStringLiteral("550 %1: Cannot delete").arg(arg));
  }
  reply(QStringLiteral("250 DELE command successful"));
}

void FtpSession::cmdRnfr(const QString &arg) {
  m_renameFrom.clear();
  const auto r = m_names->resolve(m_cwd, arg);
  if (!r.ok || !r.exists)
    return reply(QStringLiteral("550 %1: File not found").arg(arg));
  m_renameFrom = r.realPath;
  reply(QStringLiteral("350 File exists, ready for destination name"));
}

void FtpSession::cmdRnto(const QString &arg) {
  if (m_renameFrom.isEmpty())
    return reply(QStringLiteral("503 Bad sequence of commands: RNFR first"));
  const QString from = m_renameFrom;
  m_renameFrom.clear();
  const auto r = m_names->resolve(m_cwd, arg);
  if (!r.ok)
    return reply(QStringLiteral("550 %1: %2").arg(arg, r.error));
  if (!QFileInfo::exists(from))
    return reply(QStringLiteral("550 File not found"));
  const bool sameFile =
      QFileInfo(from).absoluteFilePath() == QFileInfo(r.realPath).absoluteFilePath();
  if (r.exists && !sameFile) {
    if (r.isDir)
      return reply(QStringLiteral("550 %1: Is a directory").arg(arg));
    QFile::remove(r.realPath);
  }
  // A name that differs only in case resolves to the file itself; rename to the new spelling.
  QString target = r.realPath;
  if (sameFile) {
    const QString wanted = QString(arg).replace(QLatin1Char('\\'), QLatin1Char('/'));
    target = QDir(QFileInfo(from).absolutePath())
                 .filePath(wanted.mid(wanted.lastIndexOf(QLatin1Char('/')) + 1));
  }
  if (!QDir().rename(from, target))
    return reply(QStringLiteral("550 Rename failed"));
  reply(QStringLiteral("250 Rename successful"));
}

void FtpSession::cmdList(const QString &argIn, bool namesOnly) {
  QString arg = argIn.trimmed();
  // Options a client may put before the name ("-l", "-la").
  while (arg.startsWith(QLatin1Char('-'))) {
    const qsizetype space = arg.indexOf(QLatin1Char(' '));
    arg = space < 0 ? QString() : arg.mid(space + 1).trimmed();
  }
  QString pattern;
  const auto r =
      m_names->resolvePattern(m_cwd, arg.isEmpty() ? QStringLiteral(".") : arg, &pattern);
  if (!r.ok || !r.exists)
    return reply(QStringLiteral("550 %1: No such file or directory").arg(arg));
  QList<QFileInfo> entries;
  if (r.isDir) {
    for (const QString &name : FtpNamespace::matchingEntries(r.realPath, pattern))
      entries.append(QFileInfo(QDir(r.realPath).filePath(name)));
  } else {
    entries.append(QFileInfo(r.realPath));
  }
  m_outgoing = namesOnly ? FtpListing::names(entries) : FtpListing::longFormat(entries);
  beginTransfer(Transfer::List);
}

void FtpSession::cmdRetr(const QString &arg) {
  const auto r = m_names->resolve(m_cwd, arg);
  if (!r.ok || !r.exists || r.isDir)
    return reply(QStringLiteral("550 %1: File not found").arg(arg));
  auto file = std::make_unique<QFile>(r.realPath);
  if (!file->open(QIODevice::ReadOnly))
    return reply(QStringLiteral("550 %1: Cannot open file").arg(arg));
  m_file = std::move(file);
  beginTransfer(Transfer::Retrieve);
}

void FtpSession::cmdStor(const QString &arg) {
  const auto r = m_names->resolve(m_cwd, arg);
  if (!r.ok)
    return reply(QStringLiteral("550 %1: %2").arg(arg, r.error));
  if (r.isDir)
    return reply(QStringLiteral("550 %1: Is a directory").arg(arg));
  // Received into a side file; the target is replaced only when the upload is complete.
  QDir().mkpath(m_ctx.incomingDir);
  const QString temp = QDir(m_ctx.incomingDir)
                           .filePath(QStringLiteral("upload-%1-%2")
                                         .arg(m_id)
                                         .arg(QUuid::createUuid().toString(QUuid::Id128).left(8)));
  auto file = std::make_unique<QFile>(temp);
  if (!file->open(QIODevice::WriteOnly | QIODevice::Truncate))
    return reply(QStringLiteral("550 %1: Cannot create file").arg(arg));
  m_file = std::move(file);
  m_storeTarget = r.realPath;
  beginTransfer(Transfer::Store);
}

// ---- DCMD -----------------------------------------------------------------------------------

void FtpSession::cmdDcmd(const QString &arg) {
  m_db->setOutOfKeyOrder(m_ctx.faults->rowsOutOfKeyOrder());
  reply(m_dcmd->execute(arg));
}

// ---- faults ---------------------------------------------------------------------------------

void FtpSession::sendMalformed(const QString &verb, const SimFaults::Malformed &malformed) {
  switch (malformed.kind) {
  case SimFaults::MalformedReply::NotAReply:
    reply(QStringLiteral("this is not an FTP reply"));
    return;
  case SimFaults::MalformedReply::BadPassive: {
    if (verb == QLatin1String("EPSV"))
      return reply(QStringLiteral("229 Entering Extended Passive Mode (|||99999|)"));
    // Port bytes over 255: read naively they make a port number beyond 65535.
    bool ok = false;
    quint32 ip = m_control->localAddress().toIPv4Address(&ok);
    if (!ok)
      ip = 0x7f000001;
    reply(QStringLiteral("227 Entering Passive Mode (%1,%2,%3,%4,256,999)")
              .arg((ip >> 24) & 0xff)
              .arg((ip >> 16) & 0xff)
              .arg((ip >> 8) & 0xff)
              .arg(ip & 0xff));
    return;
  }
  case SimFaults::MalformedReply::EndlessMultiline: {
    reply(QStringLiteral("200-Reply follows"));
    m_ctx.transcript->add(kService, m_id, TranscriptLine::Direction::Sent,
                          QStringLiteral("(continuation lines without end)"));
    // Nothing else is answered from now on; the timer goes with the session.
    m_silent = true;
    if (m_endless)
      return;
    m_endless = new QTimer(this);
    m_endless->setInterval(malformed.intervalMs);
    connect(m_endless, &QTimer::timeout, this, [this] {
      // A client that stops reading does not make the simulator buffer without limit.
      if (m_closing || m_control->bytesToWrite() > kChunk)
        return;
      m_control->write(" continued\r\n");
    });
    m_endless->start();
    return;
  }
  }
}

// ---- data connection ------------------------------------------------------------------------

void FtpSession::cmdPasv(bool extended) {
  resetDataChannel();
  m_pasv = new QTcpServer(this);
  QHostAddress address = m_control->localAddress();
  if (address.protocol() == QAbstractSocket::IPv6Protocol) {
    bool ok = false;
    const quint32 v4 = address.toIPv4Address(&ok);
    if (ok)
      address = QHostAddress(v4);
  }
  if (!m_pasv->listen(address, 0)) {
    delete m_pasv;
    m_pasv = nullptr;
    return reply(QStringLiteral("425 Cannot open passive connection"));
  }
  connect(m_pasv, &QTcpServer::newConnection, this, &FtpSession::onDataConnection);
  const quint16 port = m_pasv->serverPort();
  if (extended)
    return reply(QStringLiteral("229 Entering Extended Passive Mode (|||%1|)").arg(port));
  const quint32 ip = address.toIPv4Address();
  reply(QStringLiteral("227 Entering Passive Mode (%1,%2,%3,%4,%5,%6)")
            .arg((ip >> 24) & 0xff)
            .arg((ip >> 16) & 0xff)
            .arg((ip >> 8) & 0xff)
            .arg(ip & 0xff)
            .arg(port >> 8)
            .arg(port & 0xff));
}

void FtpSession::onDataConnection() {
  while (m_pasv && !m_data) {
    QTcpSocket *socket = m_pasv->nextPendingConnection();
    if (!socket)
      return;
    // Whoever guesses the port must not get the client's data (nor give it ours).
    if (!socket->peerAddress().isEqual(m_control->peerAddress(),
                                       QHostAddress::TolerantConversion)) {
      m_ctx.transcript->add(kService, m_id, TranscriptLine::Direction::Sent,
                            QStringLiteral("(data connection from %1 refused)")
                                .arg(socket->peerAddress().toString()));
      socket->abort();
      socket->deleteLater();
      continue;
    }
    acceptDataConnection(socket);
  }
}

void FtpSession::acceptDataConnection(QTcpSocket *socket) {
  socket->setParent(this);
  m_data = socket;
  m_pasv->close();
  connect(socket, &QTcpSocket::readyRead, this, &FtpSession::onDataReadyRead);
  connect(socket, &QTcpSocket::bytesWritten, this, &FtpSession::pumpOutgoing);
  connect(socket, &QTcpSocket::disconnected, this, &FtpSession::onDataDisconnected);
  if (m_transfer != Transfer::None)
    startDataFlow();
}

void FtpSession::beginTransfer(Transfer kind) {
  if (!m_pasv && !m_data) {
    m_file.reset();
    m_outgoing.clear();
    return reply(QStringLiteral("425 Use PASV first"));
  }
  m_transfer = kind;
  m_sent = 0;
  m_received = 0;
  m_announced = -1;
  m_flowStarted = false;
  m_stalled = false;
  m_hung = false;
  // The earliest of the faults that cut a transfer short applies.
  m_cut = Cut::None;
  m_cutAfter = -1;
  m_cutReply.clear();
  const auto consider = [this](Cut cut, qint64 after) {
    if (after >= 0 && (m_cut == Cut::None || after < m_cutAfter)) {
      m_cut = cut;
      m_cutAfter = after;
    }
  };
  consider(Cut::DropAll, m_ctx.faults->dropAfterBytes());
  if (const auto drop = m_ctx.faults->dataDropFor(m_line)) {
    consider(Cut::DropData, drop->afterBytes);
    m_cutReply = drop->finalReply;
  }
  consider(Cut::Stall, m_ctx.faults->stallAfterBytes());
  switch (kind) {
  case Transfer::List:
    reply(QStringLiteral("150 Opening ASCII mode data connection for file list"));
    break;
  case Transfer::Retrieve:
    m_announced = m_ctx.faults->announcedSize();
    reply(QStringLiteral("150 Opening BINARY mode data connection (%1 bytes)")
              .arg(m_announced >= 0 ? m_announced : m_file->size()));
    break;
  case Transfer::Store:
    reply(QStringLiteral("150 Opening BINARY mode data connection"));
    m_hung = m_ctx.faults->hangingUploads();
    break;
  case Transfer::None:
    break;
  }
  if (m_data)
    startDataFlow();
  else
    m_dataTimer->start(kDataConnectTimeoutMs);
}

void FtpSession::startDataFlow() {
  m_dataTimer->stop();
  m_flowStarted = true;
  if (m_transfer == Transfer::Store) {
    if (m_hung) {
      // Nothing more is read: the data and its end wait in the system's buffers, taken there.
      m_data->setReadBufferSize(1);
      m_silent = true;
      m_ctx.transcript->add(kService, m_id, TranscriptLine::Direction::Sent,
                            QStringLiteral("(upload hangs)"));
      return;
    }
    onDataReadyRead();
    if (m_data && m_data->state() != QAbstractSocket::ConnectedState)
      onDataDisconnected();
    return;
  }
  pumpOutgoing();
}

void FtpSession::pumpOutgoing() {
  if (!m_data || !m_flowStarted ||
      (m_transfer != Transfer::List && m_transfer != Transfer::Retrieve))
    return;
  if (m_stalled || m_data->bytesToWrite() > kChunk)
    return;
  const bool limited = m_cut != Cut::None;
  if (limited && m_sent >= m_cutAfter) {
    if (m_data->bytesToWrite() == 0)
      cutTransfer();
    return;
  }
  qint64 want = kChunk;
  if (limited)
    want = std::min(want, m_cutAfter - m_sent);
  if (const auto drip = m_ctx.faults->dataDrip()) {
    if (!m_dripDue) {
      if (!m_dripTimer->isActive())
        m_dripTimer->start(drip->intervalMs);
      return;
    }
    m_dripDue = false;
    want = std::min(want, drip->bytes);
  }
  QByteArray chunk;
  if (m_transfer == Transfer::List) {
    chunk = m_outgoing.mid(m_sent, want);
  } else if (m_announced >= 0) {
    // The lie is kept: the file again from its start, up to the size announced.
    want = std::min(want, m_announced - m_sent);
    if (want > 0 && m_file->atEnd())
      m_file->seek(0);
    chunk = m_file->read(want);
    if (want > 0 && chunk.isEmpty())
      chunk = QByteArray(want, '\0'); // an empty file gives nothing to repeat
  } else {
    chunk = m_file->read(want);
  }
  if (chunk.isEmpty()) {
    if (limited) {
      // The whole file is shorter than the limit: the transfer is still cut.
      if (m_data->bytesToWrite() == 0)
        cutTransfer();
      return;
    }
    // Everything queued: closing waits for the socket to flush, then the reply follows.
    m_data->disconnectFromHost();
    return;
  }
  m_sent += chunk.size();
  m_data->write(chunk);
}

void FtpSession::onDataReadyRead() {
  if (!m_data || m_transfer != Transfer::Store || !m_flowStarted || m_hung)
    return;
  QByteArray bytes = m_data->readAll();
  if (m_stalled)
    return;
  if (m_cut != Cut::None && m_received + bytes.size() >= m_cutAfter) {
    bytes.truncate(m_cutAfter - m_received);
    m_received += bytes.size();
    m_file->write(bytes);
    cutTransfer();
    return;
  }
  m_received += bytes.size();
  if (m_file->write(bytes) != bytes.size()) {
    resetDataChannel();
    reply(QStringLiteral("452 Cannot write file"));
  }
}

void FtpSession::onDataDisconnected() {
  if (!m_data || m_hung)
    return;
  if (m_stalled) {
    // A stalled transfer never completes, whoever closes it.
    resetDataChannel();
    return;
  }
  if (m_transfer == Transfer::None || !m_flowStarted) {
    m_data->deleteLater();
    m_data = nullptr;
    return;
  }
  if (m_transfer == Transfer::Store) {
    onDataReadyRead();
    if (m_transfer == Transfer::None || m_closing)
      return;
    m_file->close();
    const QString temp = m_file->fileName();
    m_file.reset();
    if (QFileInfo::exists(m_storeTarget))
      QFile::remove(m_storeTarget);
    if (!QFile::rename(temp, m_storeTarget)) {
      QFile::remove(temp);
      return finishTransfer(QStringLiteral("550 Cannot store file"));
    }
    return finishTransfer(QStringLiteral("226 Transfer complete"));
  }
  const bool complete = m_transfer == Transfer::List ? m_sent >= m_outgoing.size()
                        : m_announced >= 0           ? m_sent >= m_announced
                                                     : m_file && m_file->atEnd();
  if (!complete || m_data->bytesToWrite() > 0)
    return finishTransfer(QStringLiteral("426 Connection closed; transfer aborted"));
  finishTransfer(QStringLiteral("226 Transfer complete"));
}

void FtpSession::finishTransfer(const QString &finalReply) {
  resetDataChannel();
  reply(finalReply);
}

void FtpSession::cutTransfer() {
  switch (m_cut) {
  case Cut::None:
    return;
  case Cut::DropAll:
    return dropEverything();
  case Cut::DropData:
    m_ctx.transcript->add(kService, m_id, TranscriptLine::Direction::Sent,
                          QStringLiteral("(data connection closed)"));
    return finishTransfer(m_cutReply);
  case Cut::Stall:
    // Both connections stay open and nothing more comes on either.
    m_ctx.transcript->add(kService, m_id, TranscriptLine::Direction::Sent,
                          QStringLiteral("(transfer stalled)"));
    m_stalled = true;
    m_silent = true;
    return;
  }
}

void FtpSession::dropEverything() {
  // The fault: both connections vanish in the middle of the transfer.
  m_holding = false;
  m_held.clear();
  resetDataChannel();
  m_ctx.transcript->add(kService, m_id, TranscriptLine::Direction::Sent,
                        QStringLiteral("(connection dropped)"));
  m_control->flush();
  m_control->abort();
  closeSession();
}

void FtpSession::resetDataChannel() {
  m_dataTimer->stop();
  if (m_transfer == Transfer::Store && m_file) {
    const QString temp = m_file->fileName();
    m_file->close();
    QFile::remove(temp);
  }
  m_file.reset();
  m_outgoing.clear();
  m_transfer = Transfer::None;
  m_flowStarted = false;
  m_stalled = false;
  m_hung = false;
  m_cut = Cut::None;
  m_dripTimer->stop();
  m_dripDue = false;
  m_storeTarget.clear();
  if (m_data) {
    QTcpSocket *data = m_data;
    m_data = nullptr;
    data->disconnect(this);
    if (data->state() != QAbstractSocket::UnconnectedState)
      data->abort();
    data->deleteLater();
  }
  if (m_pasv) {
    m_pasv->close();
    m_pasv->deleteLater();
    m_pasv = nullptr;
  }
}

} // namespace sim

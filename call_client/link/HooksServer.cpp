/*
 * Serves one-line requests on a per-user local socket and asks them of other programs. listen
 * makes the QLocalServer and starts a watch timer that calls listen again whenever the server is
 * no longer listening. Each accepted connection gets an idle timer and is answered by onReadyRead
 * once a full line arrives, after which the server disconnects it. HooksRequest is the asking
 * side: it connects, writes one line and waits, with the event loop running, until a line comes
 * back or the time runs out.
 */
#include "call_client/link/HooksServer.h"

#include "platform/fs/Folders.h"
#include "platform/ui/Events.h"
#include "platform/ui/WaitGuard.h"

#include <QLocalServer>
#include <QLocalSocket>
#include <QPointer>
#include <QTimer>

#include <sys/socket.h>
#include <unistd.h>

namespace hox {

namespace {

// The longest request line read; a peer that sends more than this without a newline is cut off.
constexpr qsizetype kMaxRequest = 256;
constexpr int kWatchMs = 500;

// Reads the peer's user id with SO_PEERCRED on the socket's descriptor; a failed call gives
// nullopt, which turns UserData into "Unauthorized".
std::optional<uid_t> peerUserId(QLocalSocket *socket) {
  ucred credentials{};
  socklen_t length = sizeof credentials;
  if (::getsockopt(int(socket->socketDescriptor()), SOL_SOCKET, SO_PEERCRED, &credentials,
                   &length) != 0)
    return std::nullopt;
  return credentials.uid;
}

} // namespace

HooksServer::HooksServer(const QString &programName, QObject *parent)
    : QObject(parent), m_program(programName), m_owner(::getuid()) {}

HooksServer::~HooksServer() {
  if (m_server != nullptr)
    m_server->close();
}

QString HooksServer::SocketPathOf(const QString &programName) {
  return plat::fs::runtimeFolder() + QLatin1Char('/') + programName + QStringLiteral(".hooks");
}

QString HooksServer::socketPath() const {
  return SocketPathOf(m_program);
}

bool HooksServer::listen() {
  // The watch is made once and restarted on every listen, so repeated listens share one timer.
  if (!m_watch) {
    // A failed accept closes the server without a signal: looked for here, twice a second.
    m_watch = new QTimer(this);
    m_watch->setInterval(kWatchMs);
    connect(m_watch, &QTimer::timeout, this, &HooksServer::keepListening);
  }
  m_watch->start();
  // Any earlier server is deleted before a new one takes the path; on the first call the pointer
  // is null and the delete does nothing.
  delete m_server;
  m_server = new QLocalServer(this);
  m_server->setSocketOptions(QLocalServer::UserAccessOption);
  connect(m_server, &QLocalServer::newConnection, this, &HooksServer::onNewConnection);
  const QString path = socketPath();
  // A socket file left by a copy that ended without closing it.
  QLocalServer::removeServer(path);
  return m_server->listen(path);
}

// Does nothing while listening; otherwise rebuilds the server, and a failed listen is tried again
// on the next tick.
void HooksServer::keepListening() {
  if (m_server && m_server->isListening())
    return;
  listen();
}

void HooksServer::onNewConnection() {
  // Takes every pending connection in one signal. A socket is deleted after its disconnect or its
  // idle timeout; the idle timer is its child and goes with it.
  while (QLocalSocket *socket = m_server->nextPendingConnection()) {
    connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
    // A request is one short line: a connection that has not sent it by now is let go.
    auto *idle = new QTimer(socket);
    idle->setSingleShot(true);
    connect(idle, &QTimer::timeout, socket, [socket] {
      socket->abort();
      socket->deleteLater();
    });
    idle->start(m_idleMs);
    connect(socket, &QLocalSocket::readyRead, this, [this, socket] { onReadyRead(socket); });
    // Data that arrived before the readyRead connection was made raises no signal for it, so it is
    // read at once.
    if (socket->bytesAvailable() > 0)
      onReadyRead(socket);
  }
}

void HooksServer::onReadyRead(QLocalSocket *socket) {
  // A partial line waits for more data, unless more than kMaxRequest bytes are already waiting
  // with no newline.
  if (!socket->canReadLine()) {
    if (socket->bytesAvailable() > kMaxRequest)
      socket->abort();
    return;
  }
  const QString request = QString::fromUtf8(socket->readLine(kMaxRequest)).trimmed();
  QString answer;
  if (request == QLatin1String("UserData")) {
    const auto peer = peerUserId(socket);
    // The password goes only to a peer whose user id equals m_owner and only when a provider is
    // set; a peer of another user, or a failed getsockopt, gets "Unauthorized".
    answer = peer && *peer == m_owner && userData ? userData() : QStringLiteral("Unauthorized");
  } else if (request == QLatin1String("WindowLoaded")) {
    // WindowLoaded and Raise are answered without a look at the peer's user.
    answer = windowLoaded && windowLoaded() ? QStringLiteral("1") : QStringLiteral("0");
  } else if (request == QLatin1String("Raise")) {
    if (raise)
      raise();
    answer = QStringLiteral("1");
  } else {
    answer = QStringLiteral("Unknown");
  }
  socket->write(answer.toUtf8() + '\n');
  socket->flush();
  // The answer ends the connection: one request per connection.
  socket->disconnectFromServer();
}

std::optional<QString> HooksRequest(const QString &programName, const QString &request,
                                    int timeoutMs) {
  // A question to another program, with events flowing: it belongs to no window, and no
  // window's close can take what it uses.
  const plat::ui::WaitGuard asking{plat::ui::WaitGuard::NoWindow{}};
  QLocalSocket socket;
  bool failed = false;
  // PeerClosedError is no failure: the server closes right after its answer, which may come before
  // the read below finishes.
  QObject::connect(&socket, &QLocalSocket::errorOccurred, &socket,
                   [&failed](QLocalSocket::LocalSocketError error) {
                     if (error != QLocalSocket::PeerClosedError)
                       failed = true;
                   });
  socket.connectToServer(HooksServer::SocketPathOf(programName));
  // Nullopt when neither a connection nor an error comes within timeoutMs, or when an error came.
  if (!plat::ui::waitFor(
          nullptr, [&] { return failed || socket.state() == QLocalSocket::ConnectedState; },
          timeoutMs) ||
      failed)
    return std::nullopt;
  socket.write(request.toUtf8() + '\n');
  socket.flush();
  QByteArray answer;
  const bool done = plat::ui::waitFor(
      nullptr,
      [&] {
        // Gathers data as it arrives, stopping at the first newline or once the peer is gone; a
        // peer that closes without a full line still gives nullopt.
        answer += socket.readAll();
        return answer.contains('\n') || socket.state() == QLocalSocket::UnconnectedState;
      },
      timeoutMs);
  // Picks up bytes that came after the last check.
  answer += socket.readAll();
  if (!done || !answer.contains('\n'))
    return std::nullopt;
  // Only the first line is returned, without its newline: "1\n" gives "1".
  return QString::fromUtf8(answer.left(answer.indexOf('\n')));
}

// False also when nobody answers, as when the program is not running.
bool ProgramWindowLoaded(const QString &programName) {
  const auto answer = HooksRequest(programName, QStringLiteral("WindowLoaded"));
  return answer && *answer == QLatin1String("1");
}

} // namespace hox

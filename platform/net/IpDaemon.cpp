#include "platform/net/IpDaemon.h"

#include "platform/net/AnsiText.h"
#include "platform/net/TcpSend.h"
#include "platform/runtime/Error.h"
#include "platform/runtime/TestMode.h"

#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <sys/socket.h>

#include <algorithm>
#include <chrono>
#include <limits>
#include <utility>

namespace plat::net {

namespace {

const QString &source() {
  static const QString s = QStringLiteral("IpDaemon");
  return s;
}

constexpr int kMaxId = 32767;

QString plainAddress(const QHostAddress &address) {
  bool isV4 = false;
  const quint32 v4 = address.toIPv4Address(&isV4);
  return isV4 ? QHostAddress(v4).toString() : address.toString();
}

} // namespace

IpDaemon::IpDaemon(QObject *parent)
    : ProtocolControl(source(), parent), m_silenceTimer(new QTimer(this)) {
  m_silenceTimer->setSingleShot(true);
  // A coarse timer may fire up to a twentieth early; the sweep checks the clock in any case.
  m_silenceTimer->setTimerType(Qt::PreciseTimer);
  connect(m_silenceTimer, &QTimer::timeout, this, &IpDaemon::sweepSilent);
}

IpDaemon::~IpDaemon() {
  *ProtocolControl::alive() = false;
  m_silent.clear();
  m_heard = 0;
  const auto connections = std::exchange(m_connections, {});
  for (const Connection &c : connections)
    release(c.socket);
  closeServers();
}

int IpDaemon::LocalPort() const {
  return m_servers.isEmpty() ? m_localPort : int(m_servers.first()->serverPort());
}

void IpDaemon::setLocalPort(int port) {
  if (port < 0 || port > 65535)
    throw plat::Error(ErrInvalidArgument, QStringLiteral("The port %1 is not valid.").arg(port),
                      source());
  m_localPort = port;
}

void IpDaemon::setFamily(QAbstractSocket::NetworkLayerProtocol family) {
  if (family != QAbstractSocket::IPv6Protocol && family != QAbstractSocket::AnyIPProtocol)
    family = QAbstractSocket::IPv4Protocol;
  m_family = family;
}

bool IpDaemon::Listening() const {
  return !m_servers.isEmpty() && m_servers.first()->isListening();
}

void IpDaemon::closeServers() {
  for (QTcpServer *server : std::exchange(m_servers, {})) {
    server->close();
    delete server;
  }
}

void IpDaemon::setListening(bool listening) {
  if (!listening) {
    closeServers();
    return;
  }
  if (Listening())
    return;
  QList<QHostAddress> addresses;
  if (!m_localHost.trimmed().isEmpty()) {
    QHostAddress address;
    if (!address.setAddress(m_localHost.trimmed()))
      throw plat::Error(ErrInvalidArgument,
                        QStringLiteral("'%1' is not a local address.").arg(m_localHost), source());
    addresses << address;
  } else if (!plat::isTestMode()) {
    addresses << (m_family == QAbstractSocket::IPv6Protocol    ? QHostAddress::AnyIPv6
                  : m_family == QAbstractSocket::AnyIPProtocol ? QHostAddress::Any
                                                               : QHostAddress::AnyIPv4);
  } else {
    if (m_family != QAbstractSocket::IPv6Protocol)
      addresses << QHostAddress(QHostAddress::LocalHost);
    if (m_family != QAbstractSocket::IPv4Protocol)
      addresses << QHostAddress(QHostAddress::LocalHostIPv6);
  }
  // The first address takes the port asked for (or one the system chooses); the others the
  // same one, so that LocalPort names every address listened on. A port the system chose may be
  // taken at another address: then another is chosen, a few times.
  for (int attempt = 1;; ++attempt) {
    quint16 port = quint16(m_localPort);
    for (const QHostAddress &address : addresses) {
      auto *server = new QTcpServer(this);
      if (!server->listen(address, port)) {
        const int number = socketErrorNumber(server->serverError());
        const QString text = socketErrorText(number, server->errorString());
        delete server;
        // Both loopbacks under tests: a machine without an IPv6 one still takes IPv4 peers.
        if (!m_servers.isEmpty() && number != ErrAddressInUse) {
          qInfo("IpDaemon: not listening on %s: %s", qPrintable(address.toString()),
                qPrintable(text));
          continue;
        }
        closeServers();
        if (number == ErrAddressInUse && m_localPort == 0 && port != 0 && attempt < 8)
          break;
        throw plat::Error(number, text, source());
      }
      port = server->serverPort();
      m_servers << server;
      connect(server, &QTcpServer::newConnection, this,
              [this, server] { onNewConnection(server); });
    }
    if (!m_servers.isEmpty() || addresses.isEmpty())
      return;
  }
}

int IpDaemon::ConnectionCount() const {
  return m_heard + int(m_silent.size());
}

void IpDaemon::setSilenceTimeout(int ms) {
  m_silenceTimeout = ms < 0 ? 0 : ms;
  m_silenceTimer->stop();
  sweepSilent();
}

void IpDaemon::setClock(std::function<qint64()> clock) {
  m_clock = std::move(clock);
}

qint64 IpDaemon::now() const {
  if (m_clock)
    return m_clock();
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

void IpDaemon::leaveOpen(int id, Connection &c) {
  if (c.closing)
    return;
  c.closing = true;
  if (c.heard)
    --m_heard;
  else
    m_silent.removeOne(id);
}

bool IpDaemon::markHeard(Connections::iterator it) {
  if (it->heard || it->closing)
    return !it->closing;
  if (m_maxHeard > 0 && m_heard >= m_maxHeard) {
    closeWith(it.key(), FullStatus,
              QStringLiteral("%1 connections that sent something are open already; the "
                             "connection was closed.")
                  .arg(m_heard));
    return false;
  }
  m_silent.removeOne(it.key());
  it->heard = true;
  ++m_heard;
  return true;
}

bool IpDaemon::spokeAlready(const Connection &c) const {
  // Bytes that arrived but whose signal has not been handled yet make the peer one that spoke:
  // a real call accepted just before a burst of silent ones is not pushed out by them.
  char first = 0;
  return ::recv(int(c.socket->socketDescriptor()), &first, 1, MSG_PEEK | MSG_DONTWAIT) > 0;
}

void IpDaemon::closeWith(int id, int status, const QString &description) {
  const auto it = m_connections.find(id);
  if (it == m_connections.end() || it->closing)
    return;
  leaveOpen(id, *it);
  it->status = status;
  it->description = description;
  // Its descriptor goes now; the event follows from the event loop.
  it->socket->disconnect(this);
  endLink(it->socket);
  QTimer::singleShot(0, this, [this, id] { finish(id); });
}

void IpDaemon::closeSilent(int id, int status, const QString &description) {
  const auto it = m_connections.find(id);
  if (it == m_connections.end() || it->closing || it->heard) {
    m_silent.removeOne(id); // never listed, but the callers' loops must end
    return;
  }
  if (spokeAlready(*it)) {
    markHeard(it);
    return;
  }
  closeWith(id, status, description);
}

void IpDaemon::makeRoom() {
  // The oldest silent one goes, whatever its age: a newcomer may be a call about to speak, and
  // the oldest has had the longest to. One whose first bytes have come (peeked) is heard, not
  // closed, and the next oldest goes instead.
  while (m_maxSilent > 0 && m_silent.size() > m_maxSilent)
    closeSilent(m_silent.first(), EvictedStatus,
                QStringLiteral("Nothing received; closed to make room for a new connection."));
}

void IpDaemon::sweepSilent() {
  if (m_silenceTimeout <= 0)
    return;
  const qint64 at = now();
  while (!m_silent.isEmpty()) {
    const int id = m_silent.first();
    const qint64 left = m_connections.constFind(id)->acceptedAt + m_silenceTimeout - at;
    if (left > 0) {
      // Armed once for the oldest; when that one goes first, the timer finds the next one.
      if (!m_silenceTimer->isActive())
        m_silenceTimer->start(int(std::min<qint64>(left, std::numeric_limits<int>::max())));
      return;
    }
    closeSilent(id, SilenceStatus,
                QStringLiteral("Nothing received within %1 ms; the connection was closed.")
                    .arg(m_silenceTimeout));
  }
}

int IpDaemon::freeId() const {
  for (int id = 1; id <= kMaxId; ++id) {
    if (!m_connections.contains(id))
      return id;
  }
  return 0;
}

void IpDaemon::onNewConnection(QTcpServer *server) {
  const Dispatch dispatch(this);
  const std::shared_ptr<bool> alive = ProtocolControl::alive();
  while (m_servers.contains(server) && server->hasPendingConnections()) {
    QTcpSocket *socket = server->nextPendingConnection();
    const int id = freeId();
    if (id == 0) {
      endLink(socket);
      socket->deleteLater();
      continue;
    }
    socket->setParent(this);
    socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
    Connection c;
    c.socket = socket;
    c.acceptedAt = now();
    m_connections.insert(id, c);
    m_silent.append(id);
    // Silent until its first bytes are read, or peeked when room must be made.
    sweepSilent();
    connect(socket, &QTcpSocket::readyRead, this, [this, id] { onReadyRead(id); });
    connect(socket, &QTcpSocket::errorOccurred, this, [this, id] { onSocketError(id); });
    connect(socket, &QTcpSocket::disconnected, this, [this, id] { onDisconnected(id); });
    emit Connected(id, 0, QString());
    if (!*alive)
      return;
    // The peer may have sent (or closed) before the handlers were connected.
    if (m_connections.contains(id) && socket->bytesAvailable() > 0)
      onReadyRead(id);
    if (!*alive)
      return;
    if (m_connections.contains(id) && socket->state() == QAbstractSocket::UnconnectedState)
      onDisconnected(id);
    if (!*alive)
      return;
    makeRoom();
  }
}

void IpDaemon::onReadyRead(int id) {
  const Dispatch dispatch(this);
  const auto it = m_connections.find(id);
  if (it == m_connections.end() || it->closing)
    return;
  const QByteArray chunk = it->socket->readAll();
  if (chunk.isEmpty() || (!it->heard && !markHeard(it)))
    return;
  const std::shared_ptr<bool> alive = ProtocolControl::alive();
  emit DataIn(id, fromAnsi(chunk));
  if (!*alive)
    return;
  // Bytes that came while the handler ran (one that waits with events flowing) raise no signal
  // of their own: they are read from the event loop now, not left for the peer's next bytes.
  const auto again = m_connections.constFind(id);
  if (again != m_connections.cend() && !again->closing && again->socket->bytesAvailable() > 0)
    QMetaObject::invokeMethod(
        this, [this, id] { onReadyRead(id); }, Qt::QueuedConnection);
}

void IpDaemon::onSocketError(int id) {
  const Dispatch dispatch(this);
  const auto it = m_connections.find(id);
  if (it == m_connections.end())
    return;
  const int number = socketErrorNumber(it->socket->error());
  if (number == ErrConnectionReset)
    return;
  it->status = number - 15001;
  it->description = socketErrorText(number, it->socket->errorString());
}

void IpDaemon::onDisconnected(int id) {
  const Dispatch dispatch(this);
  const std::shared_ptr<bool> alive = ProtocolControl::alive();
  const auto it = m_connections.find(id);
  if (it == m_connections.end())
    return;
  if (!it->closing && it->socket->bytesAvailable() > 0) {
    onReadyRead(id);
    if (!*alive)
      return;
  }
  const auto open = m_connections.find(id);
  if (open == m_connections.end())
    return;
  leaveOpen(id, *open);
  QTimer::singleShot(0, this, [this, id] { finish(id); });
}

void IpDaemon::finish(int id) {
  const auto it = m_connections.find(id);
  if (it == m_connections.end())
    return;
  leaveOpen(id, *it);
  const Connection c = *it;
  m_connections.erase(it);
  release(c.socket);
  emit Disconnected(id, c.status, c.description);
}

void IpDaemon::release(QTcpSocket *socket) {
  if (!socket)
    return;
  socket->disconnect(this);
  // A send still under way is given up with the connection (endLink): none of it goes out.
  if (socket->state() == QAbstractSocket::ConnectedState && *ProtocolControl::alive() &&
      socket->bytesToWrite() == 0) {
    // A clean close: what was sent still goes out, then the socket goes.
    socket->setParent(nullptr);
    connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    // The socket's own timer goes with it (a single-shot timer would stay registered for its
    // whole interval, one per call, and every timer start in the thread walks that list).
    auto *linger = new QTimer(socket);
    linger->setSingleShot(true);
    connect(linger, &QTimer::timeout, socket, [socket] { endLink(socket); });
    linger->start(5000);
    socket->disconnectFromHost();
    return;
  }
  endLink(socket);
  if (dispatching() > 0) {
    socket->setParent(nullptr);
    socket->deleteLater();
  } else {
    delete socket;
  }
}

bool IpDaemon::IsConnected(int connectionId) const {
  const auto it = m_connections.constFind(connectionId);
  return it != m_connections.cend() && !it->closing &&
         it->socket->state() == QAbstractSocket::ConnectedState;
}

QString IpDaemon::RemoteHost(int connectionId) const {
  const auto it = m_connections.constFind(connectionId);
  return it == m_connections.cend() ? QString() : plainAddress(it->socket->peerAddress());
}

int IpDaemon::RemotePort(int connectionId) const {
  const auto it = m_connections.constFind(connectionId);
  return it == m_connections.cend() ? 0 : int(it->socket->peerPort());
}

void IpDaemon::Disconnect(int connectionId) {
  const auto it = m_connections.find(connectionId);
  if (it == m_connections.end() || it->closing)
    return;
  leaveOpen(connectionId, *it);
  QTimer::singleShot(0, this, [this, connectionId] { finish(connectionId); });
}

void IpDaemon::send(int id, const QByteArray &bytes) {
  const std::shared_ptr<bool> alive = ProtocolControl::alive();
  try {
    if (!IsConnected(id))
      throw plat::Error(ErrNotConnected, QStringLiteral("Connection %1 is not open.").arg(id),
                        source());
    writeAndWait(m_connections.value(id).socket, bytes, Timeout(), source());
  } catch (const plat::Error &e) {
    if (*alive)
      emit Error(e.number(), e.description());
    throw;
  }
}

void IpDaemon::SendText(int connectionId, const QString &text) {
  QByteArray bytes;
  try {
    bytes = sendableText(text, source());
  } catch (const plat::Error &e) {
    emit Error(e.number(), e.description());
    throw;
  }
  send(connectionId, bytes);
}

void IpDaemon::SendBytes(int connectionId, const QByteArray &bytes) {
  send(connectionId, bytes);
}

} // namespace plat::net

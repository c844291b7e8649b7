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

IpDaemon::IpDaemon(QObject *parent) : ProtocolControl(source(), parent) {}

IpDaemon::~IpDaemon() {
  *ProtocolControl::alive() = false;
  m_silent.clear();
  const auto connections = std::exchange(m_connections, {});
  for (const Connection &c : connections)
    release(c.socket);
  delete m_server;
}

int IpDaemon::LocalPort() const {
  return m_server ? int(m_server->serverPort()) : m_localPort;
}

void IpDaemon::setLocalPort(int port) {
  if (port < 0 || port > 65535)
    throw plat::Error(ErrInvalidArgument, QStringLiteral("The port %1 is not valid.").arg(port),
                      source());
  m_localPort = port;
}

bool IpDaemon::Listening() const {
  return m_server && m_server->isListening();
}

void IpDaemon::setListening(bool listening) {
  if (!listening) {
    if (m_server) {
      m_server->close();
      delete std::exchange(m_server, nullptr);
    }
    return;
  }
  if (Listening())
    return;
  QHostAddress address(QHostAddress::AnyIPv4);
  if (!m_localHost.trimmed().isEmpty()) {
    if (!address.setAddress(m_localHost.trimmed()))
      throw plat::Error(ErrInvalidArgument,
                        QStringLiteral("'%1' is not a local address.").arg(m_localHost), source());
  } else if (plat::isTestMode()) {
    address = QHostAddress(QHostAddress::LocalHost);
  }
  auto *server = new QTcpServer(this);
  if (!server->listen(address, quint16(m_localPort))) {
    const int number = socketErrorNumber(server->serverError());
    const QString text = socketErrorText(number, server->errorString());
    delete server;
    throw plat::Error(number, text, source());
  }
  m_server = server;
  connect(m_server, &QTcpServer::newConnection, this, &IpDaemon::onNewConnection);
}

int IpDaemon::ConnectionCount() const {
  return int(std::count_if(m_connections.cbegin(), m_connections.cend(),
                           [](const Connection &c) { return !c.closing; }));
}

void IpDaemon::closeSilent(int id, const QString &description) {
  m_silent.removeOne(id);
  const auto it = m_connections.find(id);
  if (it == m_connections.end() || it->closing || it->heard)
    return;
  // Bytes that arrived but whose signal has not been handled yet make the peer one that spoke:
  // a real call accepted just before a burst of silent ones is not pushed out by them.
  char first = 0;
  if (::recv(int(it->socket->socketDescriptor()), &first, 1, MSG_PEEK | MSG_DONTWAIT) > 0) {
    it->heard = true;
    return;
  }
  it->closing = true;
  it->status = SilenceStatus;
  it->description = description;
  // Its descriptor goes now; the event follows from the event loop.
  it->socket->disconnect(this);
  it->socket->abort();
  QTimer::singleShot(0, this, [this, id] { finish(id); });
}

int IpDaemon::freeId() const {
  for (int id = 1; id <= kMaxId; ++id) {
    if (!m_connections.contains(id))
      return id;
  }
  return 0;
}

void IpDaemon::onNewConnection() {
  const Dispatch dispatch(this);
  const std::shared_ptr<bool> alive = ProtocolControl::alive();
  while (m_server && m_server->hasPendingConnections()) {
    QTcpSocket *socket = m_server->nextPendingConnection();
    const int id = freeId();
    if (id == 0) {
      socket->abort();
      socket->deleteLater();
      continue;
    }
    socket->setParent(this);
    socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
    Connection c;
    c.socket = socket;
    // A peer whose first bytes are already here has spoken, even before they are read.
    char first = 0;
    c.heard = ::recv(int(socket->socketDescriptor()), &first, 1, MSG_PEEK | MSG_DONTWAIT) > 0;
    m_connections.insert(id, c);
    if (!c.heard)
      m_silent.append(id);
    if (m_silenceTimeout > 0) {
      const int ms = m_silenceTimeout;
      QTimer::singleShot(ms, socket, [this, alive, id, socket, ms] {
        const auto it = m_connections.constFind(id);
        if (*alive && it != m_connections.cend() && it->socket == socket)
          closeSilent(id, QStringLiteral("Nothing received within %1 ms; the connection was "
                                         "closed.")
                              .arg(ms));
      });
    }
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
    while (m_maxSilent > 0 && m_silent.size() > m_maxSilent) {
      closeSilent(m_silent.first(),
                  QStringLiteral("Nothing received; closed to make room for a new connection."));
    }
  }
}

void IpDaemon::onReadyRead(int id) {
  const Dispatch dispatch(this);
  const auto it = m_connections.find(id);
  if (it == m_connections.end() || it->closing)
    return;
  const QByteArray chunk = it->socket->readAll();
  if (chunk.isEmpty())
    return;
  if (!it->heard) {
    it->heard = true;
    m_silent.removeOne(id);
  }
  emit DataIn(id, fromAnsi(chunk));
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
  if (!m_connections.contains(id))
    return;
  m_connections[id].closing = true;
  m_silent.removeOne(id);
  QTimer::singleShot(0, this, [this, id] { finish(id); });
}

void IpDaemon::finish(int id) {
  const auto it = m_connections.find(id);
  if (it == m_connections.end())
    return;
  const Connection c = *it;
  m_connections.erase(it);
  m_silent.removeOne(id);
  release(c.socket);
  emit Disconnected(id, c.status, c.description);
}

void IpDaemon::release(QTcpSocket *socket) {
  if (!socket)
    return;
  socket->disconnect(this);
  if (socket->state() == QAbstractSocket::ConnectedState && *ProtocolControl::alive()) {
    // A clean close: what was sent still goes out, then the socket goes.
    socket->setParent(nullptr);
    connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    QTimer::singleShot(5000, socket, [socket] { socket->abort(); });
    socket->disconnectFromHost();
    return;
  }
  socket->abort();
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
  it->closing = true;
  m_silent.removeOne(connectionId);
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

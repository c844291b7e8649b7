#include "platform/net/IpPort.h"

#include "platform/net/AnsiText.h"
#include "platform/net/ServerAddress.h"
#include "platform/net/TcpSend.h"
#include "platform/runtime/Error.h"
#include "platform/runtime/TestMode.h"

#include <QHostAddress>
#include <QTcpSocket>
#include <QTimer>

#include <utility>

namespace plat::net {

namespace {

const QString &source() {
  static const QString s = QStringLiteral("IpPort");
  return s;
}

// The events carry the socket library's number, the error tables the number plus 15001.
int statusOf(int number) {
  return number - 15001;
}

} // namespace

IpPort::IpPort(QObject *parent)
    : ProtocolControl(source(), parent), m_attemptTimer(new QTimer(this)) {
  m_attemptTimer->setSingleShot(true);
  connect(m_attemptTimer, &QTimer::timeout, this,
          [this] { failAttempt(ErrTimedOut, socketErrorText(ErrTimedOut, {})); });
}

IpPort::~IpPort() {
  *ProtocolControl::alive() = false;
  dropSocket();
}

void IpPort::setRemotePort(int port) {
  if (port < 1 || port > 65535)
    throw plat::Error(ErrInvalidArgument, QStringLiteral("The port %1 is not valid.").arg(port),
                      source());
  m_remotePort = port;
}

bool IpPort::IsConnected() const {
  return m_socket && m_established && m_socket->state() == QAbstractSocket::ConnectedState;
}

QString IpPort::RemoteAddress() const {
  if (!IsConnected())
    return {};
  QHostAddress peer = m_socket->peerAddress();
  bool isV4 = false;
  const quint32 v4 = peer.toIPv4Address(&isV4);
  return isV4 ? QHostAddress(v4).toString() : peer.toString();
}

int IpPort::LocalPort() const {
  return IsConnected() ? int(m_socket->localPort()) : 0;
}

void IpPort::setConnected(bool connected) {
  if (!connected) {
    m_held.clear();
    m_heldBytes = 0;
    m_closeHeld = false;
    if (!m_socket)
      return;
    const bool wasEstablished = m_established;
    dropSocket();
    if (wasEstablished) {
      QTimer::singleShot(0, this, [this] { emit Disconnected(0, QString()); });
    }
    return;
  }
  if (m_socket)
    return;
  m_held.clear();
  m_heldBytes = 0;
  m_closeHeld = false;
  const QString host = m_remoteHost.trimmed();
  if (host.isEmpty()) {
    QTimer::singleShot(0, this, [this] {
      emit Connected(statusOf(ErrHostNotFound), socketErrorText(ErrHostNotFound, {}));
    });
    return;
  }
  // Read as every typed or stored host is: a form only the resolver takes names no server.
  const auto readable = readServerHost(host);
  if (!readable) {
    QTimer::singleShot(0, this, [this, host] {
      emit Connected(statusOf(ErrHostNotFound), serverHostRefusal(host));
    });
    return;
  }
  if (const auto refusal = testConnectionRefusal(*readable)) {
    QTimer::singleShot(0, this, [this, text = *refusal] {
      emit Connected(statusOf(ErrNetworkUnreachable), text);
    });
    return;
  }
  m_socket = new QTcpSocket(this);
  m_socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
  // Bounds what one read takes in; the rest waits in the system's buffers.
  m_socket->setReadBufferSize(m_maxHeld);
  connect(m_socket, &QTcpSocket::connected, this, &IpPort::onConnected);
  connect(m_socket, &QTcpSocket::errorOccurred, this, &IpPort::onSocketError);
  connect(m_socket, &QTcpSocket::readyRead, this, &IpPort::onReadyRead);
  connect(m_socket, &QTcpSocket::disconnected, this, &IpPort::onDisconnected);
  if (Timeout() > 0)
    m_attemptTimer->start(Timeout() * 1000);
  m_socket->connectToHost(*readable, quint16(m_remotePort));
}

void IpPort::onConnected() {
  const Dispatch dispatch(this);
  m_attemptTimer->stop();
  m_established = true;
  emit Connected(0, QString());
}

void IpPort::onSocketError() {
  const Dispatch dispatch(this);
  if (!m_socket)
    return;
  const int number = socketErrorNumber(m_socket->error());
  const QString text = socketErrorText(number, m_socket->errorString());
  if (!m_established) {
    failAttempt(number, text);
    return;
  }
  // An established connection that fails also ends with disconnected(), which reports it.
  m_heldStatus = number == ErrConnectionReset ? 0 : statusOf(number);
  m_heldDescription = number == ErrConnectionReset ? QString() : text;
  if (number != ErrConnectionReset)
    emit Error(number, text);
}

void IpPort::failAttempt(int number, const QString &description) {
  if (!m_socket || m_established)
    return;
  dropSocket();
  emit Connected(statusOf(number), description);
}

void IpPort::onReadyRead() {
  const Dispatch dispatch(this);
  if (!m_socket)
    return;
  const QByteArray chunk = m_socket->readAll();
  if (chunk.isEmpty())
    return;
  // Reads are delivered from the event loop, not inside the socket's signal, so that reading
  // (and the cap on what waits) goes on while a handler waits on the user.
  if (m_heldBytes + chunk.size() > m_maxHeld) {
    overflow();
    return;
  }
  m_held.append(chunk);
  m_heldBytes += chunk.size();
  if (m_acceptData)
    scheduleDrain();
}

void IpPort::scheduleDrain() {
  if (m_drainPending)
    return;
  m_drainPending = true;
  QTimer::singleShot(0, this, [this] {
    m_drainPending = false;
    drain();
  });
}

void IpPort::overflow() {
  // No peer of ours sends this much unasked: the connection goes, and so does what it sent.
  const QString text =
      QStringLiteral("More than %1 bytes arrived while reception was held; the connection was "
                     "dropped.")
          .arg(m_maxHeld);
  m_held.clear();
  m_heldBytes = 0;
  if (m_socket) {
    m_socket->disconnect(this);
    endLink(m_socket);
  }
  dropSocket();
  m_closeHeld = true;
  m_heldStatus = statusOf(ErrProtocol);
  m_heldDescription = text;
  emit Error(ErrProtocol, text);
}

void IpPort::onDisconnected() {
  const Dispatch dispatch(this);
  if (!m_socket || !m_established)
    return;
  const std::shared_ptr<bool> alive = ProtocolControl::alive();
  if (m_socket->bytesAvailable() > 0)
    onReadyRead();
  if (!*alive || !m_socket)
    return;
  const int status = std::exchange(m_heldStatus, 0);
  const QString description = std::exchange(m_heldDescription, QString());
  dropSocket();
  if (!m_held.isEmpty()) {
    // Reported once the held data has been delivered.
    m_closeHeld = true;
    m_heldStatus = status;
    m_heldDescription = description;
    return;
  }
  emit Disconnected(status, description);
}

void IpPort::setAcceptData(bool accept) {
  m_acceptData = accept;
  if (accept && (!m_held.isEmpty() || m_closeHeld))
    scheduleDrain();
}

void IpPort::drain() {
  // One message at a time: a drain asked for inside a handler is left to the running one.
  if (m_draining)
    return;
  const std::shared_ptr<bool> alive = ProtocolControl::alive();
  m_draining = true;
  while (m_acceptData && !m_held.isEmpty()) {
    const QByteArray chunk = m_held.takeFirst();
    m_heldBytes -= chunk.size();
    emit DataIn(fromAnsi(chunk));
    if (!*alive)
      return;
  }
  m_draining = false;
  if (m_acceptData && m_held.isEmpty() && m_closeHeld) {
    m_closeHeld = false;
    const int status = std::exchange(m_heldStatus, 0);
    emit Disconnected(status, std::exchange(m_heldDescription, QString()));
  }
}

void IpPort::dropSocket() {
  m_attemptTimer->stop();
  m_established = false;
  QTcpSocket *socket = std::exchange(m_socket, nullptr);
  if (!socket)
    return;
  socket->disconnect(this);
  socket->setParent(nullptr);
  // A send still under way is given up with the connection (endLink): none of it goes out.
  if (socket->state() == QAbstractSocket::ConnectedState && *ProtocolControl::alive() &&
      socket->bytesToWrite() == 0) {
    // A clean close: what was sent still goes out, then the socket goes.
    connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    QTimer::singleShot(5000, socket, [socket] { endLink(socket); });
    socket->disconnectFromHost();
    return;
  }
  endLink(socket);
  if (dispatching() > 0) {
    // Dropped from inside one of the socket's own signals: it goes once that has returned.
    socket->setParent(nullptr);
    socket->deleteLater();
  } else {
    delete socket;
  }
}

void IpPort::send(const QByteArray &bytes) {
  const std::shared_ptr<bool> alive = ProtocolControl::alive();
  try {
    if (!IsConnected())
      throw plat::Error(ErrNotConnected, QStringLiteral("Not connected."), source());
    writeAndWait(m_socket, bytes, Timeout(), source());
  } catch (const plat::Error &e) {
    if (*alive)
      emit Error(e.number(), e.description());
    throw;
  }
}

void IpPort::SendText(const QString &text) {
  QByteArray bytes;
  try {
    bytes = sendableText(text, source());
  } catch (const plat::Error &e) {
    emit Error(e.number(), e.description());
    throw;
  }
  send(bytes);
}

void IpPort::SendBytes(const QByteArray &bytes) {
  send(bytes);
}

} // namespace plat::net

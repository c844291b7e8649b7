#include "platform/net/UdpPort.h"

#include "platform/net/ServerAddress.h"
#include "platform/runtime/TestMode.h"

#include "platform/runtime/Error.h"

#include <QHostAddress>
#include <QHostInfo>
#include <QNetworkDatagram>
#include <QUdpSocket>

#include <sys/socket.h>
#include <unistd.h>

#include <utility>

namespace plat::net {

namespace {

QByteArray networkNamespace(const QByteArray &link) {
  char target[64] = {};
  const ssize_t length = ::readlink(link.constData(), target, sizeof target - 1);
  return length > 0 ? QByteArray(target, int(length)) : QByteArray();
}

// A test that made a network namespace of its own (and says so) may reach the addresses it made
// inside it; nothing there leads to a real network.
bool inTestsOwnNetwork() {
  if (qEnvironmentVariable("SUITE_PRIVATE_NETNS") != QLatin1String("1"))
    return false;
  // The namespace of the process that started this one: the test outside it.
  const QByteArray own = networkNamespace(QByteArrayLiteral("/proc/self/ns/net"));
  const QByteArray outside =
      networkNamespace(QStringLiteral("/proc/%1/ns/net").arg(::getppid()).toLocal8Bit());
  return !own.isEmpty() && !outside.isEmpty() && own != outside;
}

[[noreturn]] void raise(int number, const QString &description) {
  throw plat::Error(number, description, QStringLiteral("UdpPort"));
}

QHostAddress resolve(const QString &text) {
  // Read as every typed or stored host is: a form only the resolver takes names no server.
  const auto host = readServerHost(text);
  if (!host)
    raise(ErrHostNotFound, serverHostRefusal(text));
  QHostAddress address;
  if (address.setAddress(*host))
    return address;
  const QHostInfo info = QHostInfo::fromName(*host);
  for (const QHostAddress &candidate : info.addresses()) {
    if (candidate.protocol() == QAbstractSocket::IPv4Protocol)
      return candidate;
  }
  raise(ErrHostNotFound, QStringLiteral("Host not found."));
}

} // namespace

UdpPort::UdpPort(QObject *parent) : QObject(parent) {}

UdpPort::~UdpPort() {
  *m_alive = false;
  close();
}

int UdpPort::LocalPort() const {
  return m_socket ? int(m_socket->localPort()) : m_localPort;
}

void UdpPort::setLocalPort(int port) {
  if (port < 0 || port > 65535)
    raise(ErrInvalidArgument, QStringLiteral("The local port %1 is not valid.").arg(port));
  m_localPort = port;
}

void UdpPort::setDontRoute(bool on) {
  m_dontRoute = on;
  if (m_socket)
    applyDontRoute();
}

void UdpPort::setWinsockLoaded(bool loaded) {
  m_winsockLoaded = loaded;
  if (!loaded)
    close();
}

bool UdpPort::Active() const {
  return m_socket != nullptr;
}

void UdpPort::setActive(bool active) {
  if (active && !m_socket)
    open();
  else if (!active)
    close();
}

void UdpPort::open() {
  if (!m_winsockLoaded)
    raise(ErrNotConnected, QStringLiteral("The socket layer is not loaded."));
  auto *socket = new QUdpSocket(this);
  // Under test the port takes datagrams on loopback only, as the tests' listeners do.
  const QHostAddress local = plat::isTestMode() && !inTestsOwnNetwork()
                                 ? QHostAddress(QHostAddress::LocalHost)
                                 : QHostAddress(QHostAddress::AnyIPv4);
  if (!socket->bind(local, quint16(m_localPort))) {
    const int number = socketErrorNumber(socket->error());
    const QString description = socketErrorText(number, socket->errorString());
    delete socket;
    raise(number, description);
  }
  const int on = 1;
  ::setsockopt(int(socket->socketDescriptor()), SOL_SOCKET, SO_BROADCAST, &on, sizeof on);
  m_socket = socket;
  applyDontRoute();
  connect(m_socket, &QUdpSocket::readyRead, this, &UdpPort::onReadyRead);
}

void UdpPort::close() {
  if (!m_socket)
    return;
  QUdpSocket *socket = std::exchange(m_socket, nullptr);
  socket->disconnect(this);
  socket->close();
  if (m_dispatching > 0) {
    // Switched off from a DataIn handler: the socket is still delivering its signal.
    socket->setParent(nullptr);
    socket->deleteLater();
  } else {
    delete socket;
  }
}

void UdpPort::applyDontRoute() {
  const int on = m_dontRoute ? 1 : 0;
  ::setsockopt(int(m_socket->socketDescriptor()), SOL_SOCKET, SO_DONTROUTE, &on, sizeof on);
}

void UdpPort::setDataToSend(const QByteArray &datagram) {
  if (!m_socket)
    raise(ErrNotConnected, QStringLiteral("The UDP port is not active."));
  if (m_remotePort < 1 || m_remotePort > 65535)
    raise(ErrInvalidArgument, QStringLiteral("The remote port %1 is not valid.").arg(m_remotePort));
  const QHostAddress address = resolve(m_remoteHost);
  if (plat::isTestMode() && !address.isLoopback() && !inTestsOwnNetwork())
    raise(ErrInvalidArgument,
          QStringLiteral("Under test, datagrams go to loopback addresses only."));
  const qint64 sent = m_socket->writeDatagram(datagram, address, quint16(m_remotePort));
  if (sent != datagram.size()) {
    const int number = socketErrorNumber(m_socket->error());
    raise(number, socketErrorText(number, m_socket->errorString()));
  }
}

void UdpPort::onReadyRead() {
  QUdpSocket *const socket = m_socket;
  if (!socket)
    return;
  QList<QNetworkDatagram> batch;
  while (socket->hasPendingDatagrams())
    batch.append(socket->receiveDatagram());
  const std::shared_ptr<bool> alive = m_alive;
  ++m_dispatching;
  for (const QNetworkDatagram &datagram : std::as_const(batch)) {
    QHostAddress sender = datagram.senderAddress();
    bool isV4 = false;
    const quint32 v4 = sender.toIPv4Address(&isV4);
    if (isV4)
      sender = QHostAddress(v4);
    emit DataIn(datagram.data(), sender.toString(), datagram.senderPort());
    if (!*alive)
      return;
    if (m_socket != socket)
      break; // switched off (or reopened) by the handler: the rest is not for this socket
  }
  --m_dispatching;
  // Datagrams that came while a handler waited with events flowing raise no signal of their
  // own: they are read from the event loop now, not left for the next one.
  if (m_socket == socket && socket->hasPendingDatagrams())
    QMetaObject::invokeMethod(
        this, [this] { onReadyRead(); }, Qt::QueuedConnection);
}

} // namespace plat::net

#pragma once

// Peers on loopback that never answer, for the waits that only read: each binds a port of its
// own (port 0, said by the system) and holds it for as long as it lives. Header-only.
//
// - SilentSwitchboard: a host that does not answer a connection attempt (its SYNs dropped).
// - MuteSwitchboard: a host that takes the connection and what is sent, and never answers.
// - SilentDiscovery: a UDP port that takes a search's datagram and never answers.

#include <QByteArray>
#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUdpSocket>

#include <memory>
#include <vector>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace suite::test {

// A listener whose queue of unaccepted connections is full, so the system drops every further
// SYN and a connection attempt waits as one to a silent host does. Closing it ends the wait (the
// next SYN is refused).
class SilentSwitchboard {
public:
  SilentSwitchboard() {
    m_fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (m_fd < 0 || ::bind(m_fd, reinterpret_cast<sockaddr *>(&address), length) != 0 ||
        ::listen(m_fd, 0) != 0 ||
        ::getsockname(m_fd, reinterpret_cast<sockaddr *>(&address), &length) != 0)
      return;
    m_port = ntohs(address.sin_port);
    // Fill the queue until a connection no longer completes.
    for (int i = 0; i < 8; ++i) {
      auto filler = std::make_unique<QTcpSocket>();
      filler->connectToHost(QHostAddress::LocalHost, m_port);
      const bool connected = filler->waitForConnected(300);
      m_fillers.push_back(std::move(filler));
      if (!connected) {
        m_silent = true;
        return;
      }
    }
  }
  ~SilentSwitchboard() { close(); }
  SilentSwitchboard(const SilentSwitchboard &) = delete;
  SilentSwitchboard &operator=(const SilentSwitchboard &) = delete;
  void close() {
    if (m_fd >= 0)
      ::close(m_fd);
    m_fd = -1;
    m_fillers.clear();
  }
  quint16 port() const { return m_port; }
  bool silent() const { return m_silent; }

private:
  int m_fd = -1;
  quint16 m_port = 0;
  bool m_silent = false;
  std::vector<std::unique_ptr<QTcpSocket>> m_fillers;
};

// Takes every connection and every byte sent on it, and never says a word.
class MuteSwitchboard {
public:
  MuteSwitchboard() {
    m_listener.listen(QHostAddress::LocalHost, 0);
    QObject::connect(&m_listener, &QTcpServer::newConnection, &m_listener, [this] {
      while (QTcpSocket *socket = m_listener.nextPendingConnection()) {
        ++m_connections;
        socket->setParent(&m_listener);
        QObject::connect(socket, &QTcpSocket::readyRead, socket,
                         [this, socket] { m_received += socket->readAll(); });
      }
    });
  }
  quint16 port() const { return m_listener.serverPort(); }
  // What the peers sent, all connections together.
  const QByteArray &received() const { return m_received; }
  // The connections taken so far: a peer waiting for a greeting is one that connected.
  int connections() const { return m_connections; }

private:
  QTcpServer m_listener;
  QByteArray m_received;
  int m_connections = 0;
};

// A switchboard that never answers a search: it takes the broadcast and says nothing.
class SilentDiscovery {
public:
  SilentDiscovery() { m_socket.bind(QHostAddress::LocalHost, 0); }
  quint16 port() const { return m_socket.localPort(); }
  // True once a search's datagram has arrived.
  bool asked() const { return m_socket.hasPendingDatagrams(); }

private:
  QUdpSocket m_socket;
};

} // namespace suite::test

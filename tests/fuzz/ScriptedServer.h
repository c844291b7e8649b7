#pragma once

// A server on the loopback address that answers every connection with the fuzz input, as one
// stream, and then closes its side: the client under test reads the input as the server's
// replies, whatever it sent, and then sees the connection end (never a silent wait).

#include <QByteArray>
#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>

#include <cstdlib>

namespace fuzz {

class ScriptedServer {
public:
  ScriptedServer() {
    if (!m_server.listen(QHostAddress::LocalHost, 0))
      std::abort();
    QObject::connect(&m_server, &QTcpServer::newConnection, [this] {
      while (QTcpSocket *socket = m_server.nextPendingConnection()) {
        QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        socket->write(m_script);
        socket->disconnectFromHost();
      }
    });
  }
  int port() const { return m_server.serverPort(); }
  void setScript(const QByteArray &script) { m_script = script; }

private:
  QTcpServer m_server;
  QByteArray m_script;
};

} // namespace fuzz

#pragma once

#include "platform/net/NetErrors.h"

#include <QByteArray>
#include <QHash>
#include <QObject>
#include <QString>

#include <memory>

class QTcpServer;
class QTcpSocket;

namespace plat::net {

// A TCP listener driven the way HoxClient drives its IPDaemon control: set LocalPort, write
// Listening true, and every accepted connection gets a connection id; the events name it.
//
// Connection ids are signed 16-bit numbers from 1 upwards: a new connection takes the lowest id
// that no open connection holds, so an id comes back once its connection has ended (its
// Disconnected event has been delivered). A connection beyond 32767 open ones is refused.
//
// Reception: one DataIn carries what one read of a connection returned, decoded from the
// Windows-1252 code page. The audio module sends each HOX message in one piece and the
// receiver takes one DataIn as one whole message; two messages that arrive in one read are
// delivered together in one DataIn (and read as one message whose last field runs on), and a
// message that arrives in pieces comes as several DataIn. Nothing is joined or split here.
//
// Listening false stops accepting new connections and keeps the open ones; true listens again.
// Disconnected is raised for every connection that ends, whoever closed it, always from the
// event loop and never inside Disconnect. Sends return once the bytes have left, pumping the
// event loop meanwhile (other events may run inside). The control may be deleted from any of
// its event handlers; no further events follow.
class IpDaemon : public QObject {
  Q_OBJECT

public:
  explicit IpDaemon(QObject *parent = nullptr);
  ~IpDaemon() override;
  IpDaemon(const IpDaemon &) = delete;
  IpDaemon &operator=(const IpDaemon &) = delete;

  // The address listened on: empty listens on every IPv4 address (loopback alone under tests).
  QString LocalHost() const { return m_localHost; }
  void setLocalHost(const QString &host) { m_localHost = host; }
  // 0 lets the system choose; while listening it reads the port actually bound.
  int LocalPort() const;
  void setLocalPort(int port);
  // Seconds a send may take; 0 waits without a limit. 60 by default.
  int Timeout() const { return m_timeout; }
  void setTimeout(int seconds) { m_timeout = seconds < 0 ? 0 : seconds; }

  // Raises plat::Error when listening cannot start (ErrAddressInUse, ...).
  bool Listening() const;
  void setListening(bool listening);

  int ConnectionCount() const { return int(m_connections.size()); }
  bool IsConnected(int connectionId) const;
  // The peer's address and port of an open connection; empty and 0 for an unknown id.
  QString RemoteHost(int connectionId) const;
  int RemotePort(int connectionId) const;

  // Sends text as Windows-1252 bytes in one write on the connection. Raises plat::Error:
  // ErrInvalidArgument (NUL or a character outside the code page; nothing is sent),
  // ErrNotConnected for an unknown id, ErrTimedOut or the socket's error.
  void SendText(int connectionId, const QString &text);
  void SendBytes(int connectionId, const QByteArray &bytes);
  // Closes the connection (after the bytes already sent); Disconnected follows. An unknown id
  // is ignored.
  void Disconnect(int connectionId);

signals:
  void Connected(int ConnectionId, int StatusCode, const QString &Description);
  void Disconnected(int ConnectionId, int StatusCode, const QString &Description);
  void DataIn(int ConnectionId, const QString &Text);
  void Error(int ErrorCode, const QString &Description);

private:
  struct Connection {
    QTcpSocket *socket = nullptr;
    bool closing = false;
    int status = 0;
    QString description;
  };
  struct Dispatch;

  void onNewConnection();
  void onReadyRead(int id);
  void onSocketError(int id);
  void onDisconnected(int id);
  void finish(int id);
  void release(QTcpSocket *socket);
  int freeId() const;
  void send(int id, const QByteArray &bytes);

  QString m_localHost;
  int m_localPort = 0;
  int m_timeout = 60;
  QTcpServer *m_server = nullptr;
  QHash<int, Connection> m_connections;
  int m_dispatching = 0;
  std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

} // namespace plat::net

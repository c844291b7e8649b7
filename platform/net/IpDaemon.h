#pragma once

#include "platform/net/NetErrors.h"
#include "platform/net/ProtocolControl.h"

#include <QByteArray>
#include <QHash>
#include <QList>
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
//
// Silent connections (accepted, nothing received yet) can be bounded: SilenceTimeout closes
// one that sends nothing in time, and MaxSilentConnections keeps that many at most, closing
// the oldest when a new one comes, so that a peer with something to say is always taken and a
// flood of silent peers cannot fill the process's descriptors (one whose first bytes are
// already waiting when it is accepted counts as heard). Either ends with
// Disconnected(id, SilenceStatus, description).
class IpDaemon : public ProtocolControl {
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
  // Timeout (ProtocolControl): seconds a send may take; 0 waits without a limit; 60 by
  // default.

  // Milliseconds a new connection may stay silent; 0 (the default) has no limit. Applies to
  // connections accepted after it is set.
  int SilenceTimeout() const { return m_silenceTimeout; }
  void setSilenceTimeout(int ms) { m_silenceTimeout = ms < 0 ? 0 : ms; }
  // The most silent connections kept; 0 (the default) has no limit.
  int MaxSilentConnections() const { return m_maxSilent; }
  void setMaxSilentConnections(int count) { m_maxSilent = count < 0 ? 0 : count; }
  // The status of Disconnected for a connection closed for its silence.
  static constexpr int SilenceStatus = ErrReplyTimeout - 15001;
  int SilentCount() const { return int(m_silent.size()); }

  // Raises plat::Error when listening cannot start (ErrAddressInUse, ...).
  bool Listening() const;
  void setListening(bool listening);

  // Open connections: one cut for its silence no longer counts, though its event is to come.
  int ConnectionCount() const;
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

private:
  // Sends may nest (each waits pumping the event loop), so no action of the base runs here.
  void abandon(int) override {}
  struct Connection {
    QTcpSocket *socket = nullptr;
    bool closing = false;
    bool heard = false;
    int status = 0;
    QString description;
  };

  void onNewConnection();
  void closeSilent(int id, const QString &description);
  void onReadyRead(int id);
  void onSocketError(int id);
  void onDisconnected(int id);
  void finish(int id);
  void release(QTcpSocket *socket);
  int freeId() const;
  void send(int id, const QByteArray &bytes);

  QString m_localHost;
  int m_localPort = 0;
  int m_silenceTimeout = 0;
  int m_maxSilent = 0;
  QTcpServer *m_server = nullptr;
  QHash<int, Connection> m_connections;
  QList<int> m_silent; // silent open connections, oldest first
};

} // namespace plat::net

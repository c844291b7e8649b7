#pragma once

#include "platform/net/NetErrors.h"
#include "platform/net/ProtocolControl.h"

#include <QAbstractSocket>
#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>

class QTcpServer;
class QTcpSocket;
class QTimer;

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
// Bytes that arrive while a DataIn handler of the same connection waits with events flowing
// come in a DataIn of their own from the event loop once that handler has returned.
//
// Listening false stops accepting new connections and keeps the open ones; true listens again.
// Disconnected is raised for every connection that ends, whoever closed it, always from the
// event loop and never inside Disconnect. Sends return once the bytes have left, pumping the
// event loop meanwhile (other events may run inside). The control may be deleted from any of
// its event handlers; no further events follow.
//
// Silent connections (accepted, nothing received yet) can be bounded, so that a peer with
// something to say is always taken and a flood of silent peers cannot fill the process's
// descriptors (one whose first bytes are already waiting, though unread, counts as heard):
// - SilenceTimeout closes one that sends nothing in time: Disconnected(id, SilenceStatus, ...).
// - MaxSilentConnections keeps that many at most. A new one beyond it closes the oldest silent
//   one, whatever its age (Disconnected(id, EvictedStatus, ...)); one whose first bytes have
//   arrived, though unread, is heard and not closed, and the next oldest goes. A peer that
//   speaks is thus lost only when more than the bound connect before its bytes come: the bound
//   is set above what the listener can accept in that time.
// - MaxHeardConnections bounds the connections that have sent something: one more is closed
//   when its first bytes come, before they are delivered (Disconnected(id, FullStatus, ...)).
// The silence bounds read a monotonic clock (setClock lets tests step it); the silence close is
// checked when its timer fires and whenever a connection is accepted.
class IpDaemon : public ProtocolControl {
  Q_OBJECT

public:
  explicit IpDaemon(QObject *parent = nullptr);
  ~IpDaemon() override;
  IpDaemon(const IpDaemon &) = delete;
  IpDaemon &operator=(const IpDaemon &) = delete;

  // The address listened on: empty listens on every address of Family (loopback alone under
  // tests).
  QString LocalHost() const { return m_localHost; }
  void setLocalHost(const QString &host) { m_localHost = host; }
  // The addresses listened on without a LocalHost: IPv4 (the default), IPv6, or both
  // (AnyIPProtocol), so that a peer reached over either family can connect back. Both are one
  // dual-stack socket; under tests, the two loopback addresses on one port (the IPv6 one left
  // out where the machine has none).
  QAbstractSocket::NetworkLayerProtocol Family() const { return m_family; }
  void setFamily(QAbstractSocket::NetworkLayerProtocol family);
  // 0 lets the system choose; while listening it reads the port actually bound.
  int LocalPort() const;
  void setLocalPort(int port);
  // Timeout (ProtocolControl): seconds a send may take; 0 waits without a limit; 60 by
  // default.

  // Milliseconds a new connection may stay silent; 0 (the default) has no limit.
  int SilenceTimeout() const { return m_silenceTimeout; }
  void setSilenceTimeout(int ms);
  // The most silent connections kept; 0 (the default) has no limit.
  int MaxSilentConnections() const { return m_maxSilent; }
  void setMaxSilentConnections(int count) { m_maxSilent = count < 0 ? 0 : count; }
  // The most connections that have sent something kept open; 0 (the default) has no limit.
  int MaxHeardConnections() const { return m_maxHeard; }
  void setMaxHeardConnections(int count) { m_maxHeard = count < 0 ? 0 : count; }
  // Milliseconds of a monotonic clock; an empty function restores the system's.
  void setClock(std::function<qint64()> clock);
  // The status of Disconnected for a connection closed for its silence, closed to make room for
  // a newer one, or closed because the listener already holds its most connections.
  static constexpr int SilenceStatus = ErrReplyTimeout - 15001;
  static constexpr int EvictedStatus = ErrInterrupted - 15001;
  static constexpr int FullStatus = ErrBusy - 15001;
  int SilentCount() const { return int(m_silent.size()); }

  // Raises plat::Error when listening cannot start (ErrAddressInUse, ...).
  bool Listening() const;
  void setListening(bool listening);

  // Open connections: one already closed no longer counts, though its event is to come.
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
    qint64 acceptedAt = 0; // on the clock
    int status = 0;
    QString description;
  };
  using Connections = QHash<int, Connection>;

  void onNewConnection(QTcpServer *server);
  void closeServers();
  qint64 now() const;
  // Open connections are either silent (in m_silent, oldest first) or heard (counted); these
  // move a connection between the states and keep both right.
  void leaveOpen(int id, Connection &c);
  // False when the connection was closed instead, the listener holding its most heard ones.
  bool markHeard(Connections::iterator it);
  bool spokeAlready(const Connection &c) const;
  void closeWith(int id, int status, const QString &description);
  void closeSilent(int id, int status, const QString &description);
  void makeRoom();
  void sweepSilent();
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
  int m_maxHeard = 0;
  std::function<qint64()> m_clock;
  // One timer for every silent connection, armed for the oldest one's end (a timer each would
  // cost the event loop a registration per connection).
  QTimer *m_silenceTimer = nullptr;
  QAbstractSocket::NetworkLayerProtocol m_family = QAbstractSocket::IPv4Protocol;
  QList<QTcpServer *> m_servers; // one per address listened on; empty when not listening
  Connections m_connections;
  QList<int> m_silent; // silent open connections, oldest first
  int m_heard = 0;     // heard open connections
};

} // namespace plat::net

#pragma once

#include "platform/net/NetErrors.h"
#include "platform/net/ProtocolControl.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>

#include <memory>

class QTcpSocket;
class QTimer;

namespace plat::net {

// A TCP client driven the way the HOX programs drive their IPPort control: set RemoteHost and
// RemotePort, write Connected true, and learn the outcome from the Connected event; send with
// SendText; received data arrives as DataIn events.
//
// Reception: one DataIn carries what one read of the socket returned, decoded from the
// Windows-1252 code page, delivered from the event loop, one at a time (a handler that pumps
// the event loop gets no further DataIn inside it; the socket is still read meanwhile). The peers
// send each HOX message in one piece and the receivers take one DataIn as one whole message; when
// two messages arrive in one read they are delivered together in one DataIn (and read as one
// message whose last field runs on), and a message that arrives in pieces is delivered as several
// DataIn. Nothing is joined or split here. While AcceptData is false, reads are held back in the
// order they came and delivered, still one DataIn per read, once AcceptData is true again (from the
// event loop, not inside the setter). A close by the peer while data is held back is reported after
// that data. What waits for delivery is capped (MaxHeldBytes, and one read is never larger): a peer
// that sends more while reception is held, or while a handler waits, loses the connection. The held
// data is discarded, the control raises Error(ErrProtocol, description) at once and
// Disconnected(ErrProtocol - 15001, description) once data is accepted again, as a close by the
// peer would be.
//
// Events: Connected(0, "") when the connection stands, or Connected(code, description) when
// the attempt failed (code is the socket library's number, the NetErrors.h number less 15001;
// 10061 refused, 10060 timed out, 11001 host not found). Disconnected when an established
// connection ends, whoever closed it; it always arrives from the event loop, never inside
// a call. Error(number, description) before a send raises and when an established connection
// fails.
//
// Connecting never blocks; SendText returns once the bytes have left and pumps the event loop
// while it waits (other events may run inside it). The control may be deleted from any of its
// event handlers.
class IpPort : public ProtocolControl {
  Q_OBJECT

public:
  explicit IpPort(QObject *parent = nullptr);
  ~IpPort() override;
  IpPort(const IpPort &) = delete;
  IpPort &operator=(const IpPort &) = delete;

  QString RemoteHost() const { return m_remoteHost; }
  void setRemoteHost(const QString &host) { m_remoteHost = host; }
  int RemotePort() const { return m_remotePort; }
  // Raises ErrInvalidArgument for a port outside 1 to 65535.
  void setRemotePort(int port);
  // Timeout (ProtocolControl): seconds a connection attempt or a send may take; 0 waits without a
  // limit; 60 by default.

  // True while the connection stands (the control's Connected property; the event of the same
  // name is the signal below). Writing true starts an attempt (nothing happens while
  // one runs or the connection stands); writing false drops the connection or the attempt.
  bool IsConnected() const;
  void setConnected(bool connected);

  // The peer's address and port while connected; empty and 0 otherwise.
  QString RemoteAddress() const;
  int LocalPort() const;

  bool AcceptData() const { return m_acceptData; }
  void setAcceptData(bool accept);
  // The most bytes held back while AcceptData is false, and the largest single read; 64 KiB by
  // default (a HOX message is a few dozen bytes). Takes effect for the next connection.
  int MaxHeldBytes() const { return m_maxHeld; }
  void setMaxHeldBytes(int bytes) { m_maxHeld = bytes < 1 ? 1 : bytes; }

  // Sends text as Windows-1252 bytes in one write. Raises plat::Error: ErrInvalidArgument for a
  // NUL or a character outside the code page (nothing is sent), ErrNotConnected, ErrTimedOut or
  // the socket's error.
  void SendText(const QString &text);
  // Sends bytes as they are (the simulator's garbage messages).
  void SendBytes(const QByteArray &bytes);

signals:
  void Connected(int StatusCode, const QString &Description);
  void Disconnected(int StatusCode, const QString &Description);
  void DataIn(const QString &Text);

private:
  // Sends may nest (each waits pumping the event loop), so no action of the base runs here.
  void abandon(int) override {}
  void onConnected();
  void onSocketError();
  void onReadyRead();
  void onDisconnected();
  void failAttempt(int number, const QString &description);
  void drain();
  void finishClose(int statusCode, const QString &description);
  void dropSocket();
  void overflow();
  void scheduleDrain();
  void send(const QByteArray &bytes);

  QString m_remoteHost;
  int m_remotePort = 0;
  bool m_acceptData = true;
  bool m_established = false;
  QTcpSocket *m_socket = nullptr;
  QTimer *m_attemptTimer = nullptr;
  QList<QByteArray> m_held;
  qsizetype m_heldBytes = 0;
  int m_maxHeld = 64 * 1024;
  bool m_drainPending = false;
  bool m_draining = false;
  bool m_closeHeld = false;
  int m_heldStatus = 0;
  QString m_heldDescription;
};

} // namespace plat::net

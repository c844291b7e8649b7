#pragma once

#include "platform/net/NetErrors.h"

#include <QByteArray>
#include <QObject>
#include <QString>

#include <memory>

class QUdpSocket;

namespace plat::net {

// A UDP socket driven the way the login windows drive their UDP control: set the remote end,
// switch Active on, assign DataToSend to send one datagram, and receive every datagram that
// arrives on the socket as a DataIn event. Broadcast destinations are allowed. Failures raise
// plat::Error with the numbers of NetErrors.h.
//
// The control may be switched off or deleted from its DataIn handler.
class UdpPort : public QObject {
  Q_OBJECT

public:
  explicit UdpPort(QObject *parent = nullptr);
  ~UdpPort() override;
  UdpPort(const UdpPort &) = delete;
  UdpPort &operator=(const UdpPort &) = delete;

  QString RemoteHost() const { return m_remoteHost; }
  void setRemoteHost(const QString &host) { m_remoteHost = host; }
  int RemotePort() const { return m_remotePort; }
  void setRemotePort(int port) { m_remotePort = port; }
  // 0 lets the system choose; while active it reads the port actually bound.
  int LocalPort() const;
  void setLocalPort(int port);
  // Keeps datagrams on the local network (no routing), applied when the socket opens.
  bool DontRoute() const { return m_dontRoute; }
  void setDontRoute(bool on);
  bool WinsockLoaded() const { return m_winsockLoaded; }
  void setWinsockLoaded(bool loaded);

  bool Active() const;
  void setActive(bool active);

  // Assigning sends the bytes as one datagram to RemoteHost:RemotePort.
  QByteArray DataToSend() const { return {}; }
  void setDataToSend(const QByteArray &datagram);

signals:
  void DataIn(const QByteArray &Datagram, const QString &SourceAddress, int SourcePort);

private:
  void open();
  void close();
  void onReadyRead();
  void applyDontRoute();

  QString m_remoteHost;
  int m_remotePort = 0;
  int m_localPort = 0;
  bool m_dontRoute = false;
  bool m_winsockLoaded = true;
  QUdpSocket *m_socket = nullptr;
  int m_dispatching = 0;
  std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

} // namespace plat::net

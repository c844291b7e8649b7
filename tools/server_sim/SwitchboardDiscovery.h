#pragma once

#include <QHostAddress>
#include <QObject>

class QUdpSocket;

namespace sim {

class SimFaults;
class SimTranscript;

// Answers the switchboard discovery datagram so that clients find the server: every
// "Where is the Switchboard" gets one datagram back to its sender's address and port.
class SwitchboardDiscovery : public QObject {
  Q_OBJECT
public:
  SwitchboardDiscovery(SimFaults *faults, SimTranscript *transcript, QObject *parent = nullptr);
  bool bind(const QHostAddress &address, quint16 port, QString *error);
  quint16 port() const;
  void close();

  static QByteArray request() { return QByteArrayLiteral("Where is the Switchboard"); }
  static QByteArray answer() { return QByteArrayLiteral("Selvane Switchboard"); }

private:
  void onReadyRead();

  SimFaults *m_faults;
  SimTranscript *m_transcript;
  QUdpSocket *m_socket;
};

} // namespace sim

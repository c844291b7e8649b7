#include "tools/server_sim/SwitchboardDiscovery.h"

#include "tools/server_sim/SimFaults.h"
#include "tools/server_sim/SimTranscript.h"

#include <QNetworkDatagram>
#include <QUdpSocket>

namespace sim {

namespace {
const QString kService = QStringLiteral("udp");
}

SwitchboardDiscovery::SwitchboardDiscovery(SimFaults *faults, SimTranscript *transcript,
                                           QObject *parent)
    : QObject(parent), m_faults(faults), m_transcript(transcript), m_socket(new QUdpSocket(this)) {
  connect(m_socket, &QUdpSocket::readyRead, this, &SwitchboardDiscovery::onReadyRead);
}

bool SwitchboardDiscovery::bind(const QHostAddress &address, quint16 port, QString *error) {
  if (!m_socket->bind(address, port)) {
    *error = QStringLiteral("switchboard discovery on %1:%2: %3")
                 .arg(address.toString())
                 .arg(port)
                 .arg(m_socket->errorString());
    return false;
  }
  return true;
}

quint16 SwitchboardDiscovery::port() const {
  return m_socket->localPort();
}

void SwitchboardDiscovery::close() {
  m_socket->close();
}

void SwitchboardDiscovery::onReadyRead() {
  while (m_socket->hasPendingDatagrams()) {
    const QNetworkDatagram datagram = m_socket->receiveDatagram();
    if (!datagram.isValid())
      continue;
    const QString from = QStringLiteral(" (from %1:%2)")
                             .arg(datagram.senderAddress().toString())
                             .arg(datagram.senderPort());
    m_transcript->add(kService, 0, TranscriptLine::Direction::Received,
                      QString::fromLatin1(datagram.data()) + from);
    // Only the exact request is answered; anything else on the port is noise.
    if (datagram.data() != request() || m_faults->silent())
      continue;
    m_socket->writeDatagram(answer(), datagram.senderAddress(), datagram.senderPort());
    m_transcript->add(kService, 0, TranscriptLine::Direction::Sent,
                      QString::fromLatin1(answer()) + QStringLiteral(" (to %1:%2)")
                                                          .arg(datagram.senderAddress().toString())
                                                          .arg(datagram.senderPort()));
  }
}

} // namespace sim

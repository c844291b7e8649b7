#include "tools/server_sim/HoxPeers.h"

#include "tools/server_sim/HoxAudioModule.h"
#include "tools/server_sim/HoxSwitchboard.h"

#include <QTcpServer>
#include <QUdpSocket>

namespace sim {

HoxPeers::HoxPeers(SimTranscript *transcript, const QString &databasePath, const QString &filesRoot,
                   QObject *parent)
    : QObject(parent), m_switchboard(new HoxSwitchboard(transcript, databasePath, filesRoot, this)),
      m_audio(new HoxAudioModule(m_switchboard, transcript, this)) {}

HoxPeers::~HoxPeers() {
  // The audio module's calls go before the switchboard they watch.
  delete m_audio;
  delete m_switchboard;
}

bool HoxPeers::start(const QHostAddress &address, quint16 switchboardPort, QString *error) {
  return m_switchboard->listen(address, switchboardPort, error);
}

void HoxPeers::stop() {
  m_switchboard->close();
}

quint16 HoxPeers::pickSwitchboardPort(const QHostAddress &address) {
  for (int attempt = 0; attempt < 50; ++attempt) {
    QUdpSocket udp;
    if (!udp.bind(address, 0))
      return 0;
    const quint16 port = udp.localPort();
    if (port >= 65535)
      continue;
    QTcpServer tcp;
    QTcpServer next;
    if (tcp.listen(address, port) && next.listen(address, quint16(port + 1)))
      return port;
  }
  return 0;
}

} // namespace sim

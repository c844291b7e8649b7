#include "tools/server_sim/HoxPeers.h"

#include "tools/server_sim/HoxAudioModule.h"
#include "tools/server_sim/HoxSwitchboard.h"

#include <QRandomGenerator>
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
  // Picked below the system's range for outgoing connections (32768 and up by default): the
  // client's listener binds the next port only later, and a port in that range can meanwhile be
  // taken by any connection made on the machine, a flood test's thousands among them.
  // Even ports only: the odd one after each is its client's listener, so two simulators started
  // at once never pick a port the other's client is about to bind.
  static constexpr int kFirst = 20000;
  static constexpr int kCount = 6000;
  const int start = QRandomGenerator::global()->bounded(kCount);
  for (int attempt = 0; attempt < 200; ++attempt) {
    const auto port = quint16(kFirst + 2 * ((start + attempt * 7) % kCount));
    QUdpSocket udp;
    QTcpServer tcp;
    QTcpServer next;
    if (udp.bind(address, port) && tcp.listen(address, port) &&
        next.listen(address, quint16(port + 1)))
      return port;
  }
  return 0;
}

} // namespace sim

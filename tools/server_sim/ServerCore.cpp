#include "tools/server_sim/ServerCore.h"

#include "tools/server_sim/DataService.h"
#include "tools/server_sim/SwitchboardDiscovery.h"

namespace sim {

ServerCore::ServerCore(SimFaults *faults, SimTranscript *transcript)
    : m_faults(faults), m_transcript(transcript) {}

ServerCore::~ServerCore() {
  stopServices();
}

bool ServerCore::startServices(const Config &config, QString *error) {
  stopServices();
  DataServiceContext ctx;
  ctx.filesRoot = config.filesRoot;
  ctx.databasePath = config.databasePath;
  ctx.logonsDir = config.logonsDir;
  ctx.incomingDir = config.incomingDir;
  ctx.keepScratch = config.keepScratch;
  ctx.faults = m_faults;
  ctx.transcript = m_transcript;
  m_data = new DataService(ctx, this);
  if (!m_data->listen(config.host, config.ftpPort, error)) {
    stopServices();
    return false;
  }
  m_discovery = new SwitchboardDiscovery(m_faults, m_transcript, this);
  if (!m_discovery->bind(config.host, config.udpPort, error)) {
    stopServices();
    return false;
  }
  m_ftpPort = m_data->port();
  m_udpPort = m_discovery->port();
  return true;
}

void ServerCore::stopServices() {
  if (m_data) {
    m_data->close();
    delete m_data;
    m_data = nullptr;
  }
  if (m_discovery) {
    m_discovery->close();
    delete m_discovery;
    m_discovery = nullptr;
  }
  m_ftpPort = 0;
  m_udpPort = 0;
}

} // namespace sim

/*
 * Starts and stops the simulated server's network services as one unit: a data service on the FTP
 * port, a switchboard discovery responder with the peer service started on the responder's port,
 * and the mail service on the SMTP and POP ports. startServices first tears down whatever is
 * running, then builds the services in that order. On any failure it calls stopServices, so a
 * half-started set is not left behind. stopServices deletes each service, nulls its pointer and
 * zeroes the cached ports; the destructor calls it too.
 */
#include "tools/server_sim/ServerCore.h"

#include "tools/server_sim/DataService.h"
#include "tools/server_sim/HoxPeers.h"
#include "tools/server_sim/MailService.h"
#include "tools/server_sim/SwitchboardDiscovery.h"

namespace sim {

ServerCore::ServerCore(SimFaults *faults, SimTranscript *transcript)
    : m_faults(faults), m_transcript(transcript) {}

ServerCore::~ServerCore() {
  stopServices();
}

bool ServerCore::startServices(const Config &config, QString *error) {
  // Restarting a live core closes the old listeners first, so their ports are free to be bound
  // again.
  stopServices();
  DataServiceContext ctx;
  ctx.filesRoot = config.filesRoot;
  ctx.databasePath = config.databasePath;
  ctx.logonsDir = config.logonsDir;
  ctx.incomingDir = config.incomingDir;
  ctx.keepScratch = config.keepScratch;
  ctx.statementTimeLimitMs = config.statementTimeLimitMs;
  ctx.faults = m_faults;
  ctx.transcript = m_transcript;
  m_data = new DataService(ctx, this);
  if (!m_data->listen(config.host, config.ftpPort, error)) {
    stopServices();
    return false;
  }
  // The switchboard answers on TCP at the discovery port. A port picked here is only free
  // when picked: another process may take it before the bind, so a picked port is tried again.
  const int tries = config.udpPort ? 1 : 5;
  // A fixed udpPort gets a single try, since the same taken port would fail the same way; a picked
  // port gets up to five tries.
  for (int attempt = 1;; ++attempt) {
    const quint16 switchboardPort =
        config.udpPort ? config.udpPort : HoxPeers::pickSwitchboardPort(config.host);
    m_discovery = new SwitchboardDiscovery(m_faults, m_transcript, this);
    m_hox = new HoxPeers(m_transcript, config.databasePath, config.filesRoot, this);
    // HoxPeers is given the port the responder actually bound, not switchboardPort.
    if (m_discovery->bind(config.host, switchboardPort, error) &&
        m_hox->start(config.host, m_discovery->port(), error))
      break;
    // A failed attempt deletes both objects and nulls them, so the next try or stopServices finds
    // nothing stale.
    m_hox->stop();
    delete m_hox;
    m_hox = nullptr;
    m_discovery->close();
    delete m_discovery;
    m_discovery = nullptr;
    if (attempt >= tries) {
      stopServices();
      return false;
    }
  }
  MailService::Config mail;
  mail.store.filesRoot = config.filesRoot;
  mail.store.mailDir = config.mailDir;
  mail.store.databasePath = config.databasePath;
  // An empty password leaves MailService::Config's own default in place.
  if (!config.popPassword.isEmpty())
    mail.popPassword = config.popPassword;
  m_mail = new MailService(m_faults, m_transcript, this);
  if (!m_mail->start(mail, config.host, config.smtpPort, config.popPort, error)) {
    stopServices();
    return false;
  }
  // Ports are read back from the services, so a 0 in Config becomes the port that was actually
  // bound.
  m_ftpPort = m_data->port();
  m_udpPort = m_discovery->port();
  return true;
}

// Each service is stopped and deleted only when its pointer is set. A second call, or a call after
// a partial start, handles only what exists.
void ServerCore::stopServices() {
  if (m_hox) {
    m_hox->stop();
    delete m_hox;
    m_hox = nullptr;
  }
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
  if (m_mail) {
    m_mail->close();
    delete m_mail;
    m_mail = nullptr;
  }
  m_ftpPort = 0;
  m_udpPort = 0;
}

// Zero while no mail service runs.
quint16 ServerCore::smtpPort() const {
  return m_mail ? m_mail->smtpPort() : 0;
}

quint16 ServerCore::popPort() const {
  return m_mail ? m_mail->popPort() : 0;
}

} // namespace sim

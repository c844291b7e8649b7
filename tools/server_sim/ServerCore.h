#pragma once

#include <QHostAddress>
#include <QObject>

namespace sim {

class DataService;
class HoxPeers;
class MailService;
class SimFaults;
class SimTranscript;
class SwitchboardDiscovery;

// The services of the simulated server. Lives on the simulator's own thread; ServerSim starts
// and stops it there. The switchboard connection, the audio module and the mail services join
// here as further members beside the data service and the discovery responder.
class ServerCore : public QObject {
  Q_OBJECT
public:
  struct Config {
    QHostAddress host;
    quint16 ftpPort = 0;
    quint16 udpPort = 0;
    QString filesRoot;
    QString databasePath;
    QString logonsDir;
    QString incomingDir;
    bool keepScratch = false;
    int statementTimeLimitMs = 0;
    quint16 smtpPort = 0;
    quint16 popPort = 0;
    QString mailDir;
    QString popPassword;
  };

  ServerCore(SimFaults *faults, SimTranscript *transcript);
  ~ServerCore() override;

  bool startServices(const Config &config, QString *error);
  void stopServices();

  quint16 ftpPort() const { return m_ftpPort; }
  quint16 udpPort() const { return m_udpPort; }
  HoxPeers *hox() const { return m_hox; }
  quint16 smtpPort() const;
  quint16 popPort() const;

private:
  SimFaults *m_faults;
  SimTranscript *m_transcript;
  DataService *m_data = nullptr;
  SwitchboardDiscovery *m_discovery = nullptr;
  HoxPeers *m_hox = nullptr;
  MailService *m_mail = nullptr;
  quint16 m_ftpPort = 0;
  quint16 m_udpPort = 0;
};

} // namespace sim

#pragma once

#include "tools/server_sim/MailStore.h"

#include <QHostAddress>
#include <QObject>

class QTcpServer;

namespace sim {

class SimFaults;
class SimTranscript;

// The server's mail service: SMTP that takes the player's voice messages and registrations,
// and POP with the player's extra commands (XMSGSTATE, XVPIMCHECK). Loopback only, like every
// service of the simulator; the fault modes and the transcript ("smtp", "pop") are the shared
// ones.
class MailService : public QObject {
  Q_OBJECT
public:
  struct Config {
    MailStore::Config store;
    QString popPassword = QStringLiteral("Quillmorn");
    QString popUser = QStringLiteral("ZRKPlayer");
    QString hostName; // the mail domain besides the served address and "localhost"
  };

  MailService(SimFaults *faults, SimTranscript *transcript, QObject *parent = nullptr);
  bool start(const Config &config, const QHostAddress &host, quint16 smtpPort, quint16 popPort,
             QString *error);
  void close();
  quint16 smtpPort() const;
  quint16 popPort() const;

  // What the sessions share.
  MailStore &store() { return m_store; }
  const Config &config() const { return m_config; }
  SimFaults *faults() const { return m_faults; }
  SimTranscript *transcript() const { return m_transcript; }
  bool acceptsDomain(const QString &domain) const;
  // False for a domain a strict server refuses as malformed (a bare IPv6 address).
  static bool wellFormedDomain(const QString &domain);

private:
  void onSmtpConnection();
  void onPopConnection();

  SimFaults *m_faults;
  SimTranscript *m_transcript;
  Config m_config;
  QHostAddress m_host;
  MailStore m_store;
  QTcpServer *m_smtp;
  QTcpServer *m_pop;
  int m_nextSmtp = 1;
  int m_nextPop = 1;
};

} // namespace sim

#include "tools/server_sim/MailService.h"

#include "tools/server_sim/MailSessions.h"

#include <QTcpServer>
#include <QTcpSocket>

namespace sim {

MailService::MailService(SimFaults *faults, SimTranscript *transcript, QObject *parent)
    : QObject(parent), m_faults(faults), m_transcript(transcript), m_smtp(new QTcpServer(this)),
      m_pop(new QTcpServer(this)) {
  connect(m_smtp, &QTcpServer::newConnection, this, &MailService::onSmtpConnection);
  connect(m_pop, &QTcpServer::newConnection, this, &MailService::onPopConnection);
}

bool MailService::start(const Config &config, const QHostAddress &host, quint16 smtpPort,
                        quint16 popPort, QString *error) {
  m_config = config;
  m_host = host;
  if (!m_store.open(config.store, error))
    return false;
  if (!m_smtp->listen(host, smtpPort)) {
    *error = QStringLiteral("mail service (SMTP) on %1:%2: %3")
                 .arg(host.toString())
                 .arg(smtpPort)
                 .arg(m_smtp->errorString());
    return false;
  }
  if (!m_pop->listen(host, popPort)) {
    *error = QStringLiteral("mail service (POP) on %1:%2: %3")
                 .arg(host.toString())
                 .arg(popPort)
                 .arg(m_pop->errorString());
    return false;
  }
  return true;
}

void MailService::close() {
  m_smtp->close();
  m_pop->close();
  const auto sessions = findChildren<MailSession *>(Qt::FindDirectChildrenOnly);
  for (MailSession *session : sessions)
    delete session;
}

quint16 MailService::smtpPort() const {
  return m_smtp->serverPort();
}

quint16 MailService::popPort() const {
  return m_pop->serverPort();
}

bool MailService::acceptsDomain(const QString &domain) const {
  const QString d = domain.trimmed();
  if (d.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0)
    return true;
  if (!m_config.hostName.isEmpty() && d.compare(m_config.hostName, Qt::CaseInsensitive) == 0)
    return true;
  const QHostAddress address(d);
  return !address.isNull() && address.isEqual(m_host, QHostAddress::TolerantConversion);
}

void MailService::onSmtpConnection() {
  while (QTcpSocket *socket = m_smtp->nextPendingConnection()) {
    auto *session = new SmtpSession(socket, m_nextSmtp++, this, this);
    connect(session, &MailSession::finished, session, &QObject::deleteLater);
  }
}

void MailService::onPopConnection() {
  while (QTcpSocket *socket = m_pop->nextPendingConnection()) {
    auto *session = new PopSession(socket, m_nextPop++, this, this);
    connect(session, &MailSession::finished, session, &QObject::deleteLater);
  }
}

} // namespace sim

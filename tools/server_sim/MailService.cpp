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
  // The served address as a literal (RFC 5321 4.1.3: "[127.0.0.1]", "[IPv6:::1]"), or an IPv4
  // address bare, as older clients write it. An IPv6 address is a literal with its tag only.
  QString text = d;
  if (d.size() >= 2 && d.startsWith(u'[') && d.endsWith(u']')) {
    text = d.mid(1, d.size() - 2);
    if (text.startsWith(QLatin1String("IPv6:"), Qt::CaseInsensitive))
      text = text.mid(5);
    else if (text.contains(u':'))
      return false;
  } else if (d.contains(u':')) {
    return false;
  }
  const QHostAddress address(text);
  return !address.isNull() && address.isEqual(m_host, QHostAddress::TolerantConversion);
}

bool MailService::wellFormedDomain(const QString &domain) {
  // A colon belongs only inside an address literal's brackets.
  const QString d = domain.trimmed();
  return !d.contains(u':') || (d.startsWith(u'[') && d.endsWith(u']'));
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

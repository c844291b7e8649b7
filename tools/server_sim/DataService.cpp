#include "tools/server_sim/DataService.h"

#include <QTcpServer>
#include <QTcpSocket>

namespace sim {

DataService::DataService(const DataServiceContext &context, QObject *parent)
    : QObject(parent), m_ctx(context), m_server(new QTcpServer(this)) {
  connect(m_server, &QTcpServer::newConnection, this, &DataService::onNewConnection);
}

bool DataService::listen(const QHostAddress &address, quint16 port, QString *error) {
  if (!m_server->listen(address, port)) {
    *error = QStringLiteral("data service on %1:%2: %3")
                 .arg(address.toString())
                 .arg(port)
                 .arg(m_server->errorString());
    return false;
  }
  return true;
}

quint16 DataService::port() const {
  return m_server->serverPort();
}

void DataService::close() {
  m_server->close();
  const auto sessions = findChildren<FtpSession *>(Qt::FindDirectChildrenOnly);
  for (FtpSession *session : sessions)
    delete session;
}

void DataService::onNewConnection() {
  while (QTcpSocket *socket = m_server->nextPendingConnection()) {
    auto *session = new FtpSession(socket, m_nextId++, m_ctx, this);
    connect(session, &FtpSession::finished, session, &QObject::deleteLater);
  }
}

} // namespace sim

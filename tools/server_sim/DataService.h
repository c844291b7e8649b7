#pragma once

#include "tools/server_sim/FtpSession.h"

#include <QHostAddress>
#include <QObject>

class QTcpServer;

namespace sim {

// The data service: accepts control connections and gives each its FtpSession.
class DataService : public QObject {
  Q_OBJECT
public:
  explicit DataService(const DataServiceContext &context, QObject *parent = nullptr);
  bool listen(const QHostAddress &address, quint16 port, QString *error);
  quint16 port() const;
  void close();

private:
  void onNewConnection();

  DataServiceContext m_ctx;
  QTcpServer *m_server;
  int m_nextId = 1;
};

} // namespace sim

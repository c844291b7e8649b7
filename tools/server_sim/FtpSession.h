#pragma once

#include "tools/server_sim/FtpNamespace.h"
#include "tools/server_sim/SimFaults.h"

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QString>

#include <memory>
#include <optional>

class QFile;
class QTcpServer;
class QTcpSocket;
class QTimer;

namespace sim {

class DcmdProcessor;
class ServerDatabase;
class SimTranscript;

// What every data-service connection shares: where things live and what to record.
struct DataServiceContext {
  QString filesRoot;    // the folder clients see as "/"
  QString databasePath; // the server database
  QString logonsDir;    // a scratch folder per log-on is made below it
  QString incomingDir;  // uploads land here before they replace their target
  bool keepScratch = false;
  int statementTimeLimitMs = 0; // a DCMD line running longer is stopped; 0: no limit
  SimFaults *faults = nullptr;
  SimTranscript *transcript = nullptr;
};

// One control connection of the data service: an FTP server with the DCMD extension.
class FtpSession : public QObject {
  Q_OBJECT
public:
  FtpSession(QTcpSocket *control, int id, const DataServiceContext &context,
             QObject *parent = nullptr);
  ~FtpSession() override;

signals:
  void finished();

private:
  enum class Transfer { None, List, Retrieve, Store };
  // How a transfer ends early when a fault asks for it.
  enum class Cut { None, DropAll, DropData, Stall };

  void onReadyRead();
  void handleLine(const QString &line);
  void reply(const QString &line);
  void replyMulti(const QStringList &lines);
  void closeSession();
  void closeAfterReply();

  void cmdUser(const QString &arg);
  void cmdPass(const QString &arg);
  void cmdCwd(const QString &arg);
  void cmdCdup();
  void cmdPasv(bool extended);
  void cmdList(const QString &arg, bool namesOnly);
  void cmdRetr(const QString &arg);
  void cmdStor(const QString &arg);
  void cmdDele(const QString &arg);
  void cmdRnfr(const QString &arg);
  void cmdRnto(const QString &arg);
  void cmdMkd(const QString &arg);
  void cmdDcmd(const QString &arg);
  void sendMalformed(const QString &verb, const SimFaults::Malformed &malformed);

  bool startLogon(const QString &user);
  void endLogon();

  // Data connection handling.
  void beginTransfer(Transfer kind);
  void onDataConnection();
  void acceptDataConnection(QTcpSocket *socket);
  void startDataFlow();
  void pumpOutgoing();
  void onDataReadyRead();
  void onDataDisconnected();
  void finishTransfer(const QString &finalReply);
  void cutTransfer();
  void dropEverything();
  void resetDataChannel();
  void write(const QByteArray &bytes);
  void releaseHeld();

  QTcpSocket *m_control;
  int m_id;
  DataServiceContext m_ctx;
  QByteArray m_inbuf;
  bool m_silent = false;
  bool m_closing = false;
  bool m_draining = false;               // the last reply is out; input is dropped until the close
  QString m_line;                        // the command being carried out
  std::optional<SimFaults::Fate> m_fate; // what becomes of the final reply to that command
  bool m_holding = false;                // replies wait behind a late answer
  QByteArray m_held;
  bool m_closeWhenReleased = false;
  QTimer *m_endless = nullptr;

  QString m_user;
  QString m_pendingUser;
  bool m_loggedIn = false;
  QString m_cwd = QStringLiteral("/");
  QString m_scratchDir;
  std::unique_ptr<FtpNamespace> m_names;
  std::unique_ptr<ServerDatabase> m_db;
  std::unique_ptr<DcmdProcessor> m_dcmd;
  QString m_renameFrom;

  QTcpServer *m_pasv = nullptr;
  QPointer<QTcpSocket> m_data;
  QTimer *m_dataTimer = nullptr;
  Transfer m_transfer = Transfer::None;
  QByteArray m_outgoing; // listing text
  std::unique_ptr<QFile> m_file;
  QString m_storeTarget;
  qint64 m_sent = 0;
  qint64 m_received = 0;
  qint64 m_announced = -1; // a download's lying size: the file goes over and over up to it
  Cut m_cut = Cut::None;
  qint64 m_cutAfter = -1;
  QString m_cutReply;
  bool m_stalled = false;
  bool m_hung = false; // an upload that hangs (SimFaults::setHangingUploads): nothing more is read
  bool m_flowStarted = false;
  QTimer *m_dripTimer = nullptr;
  bool m_dripDue = false;     // the drip's interval has passed: the next piece may go
  bool m_lateUnasked = false; // a "200 OK" nobody asked for goes before the next reply
  int m_staleApartMs = 0;     // ... and the reply then waits this long, in a write of its own
  // A held reply goes once the client sends anything more.
  bool m_releaseOnNextLine = false;
};

} // namespace sim

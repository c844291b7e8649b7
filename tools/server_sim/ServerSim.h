#pragma once

#include "tools/server_sim/SimFaults.h"
#include "tools/server_sim/SimTranscript.h"

#include <QHostAddress>
#include <QString>
#include <QStringList>

#include <memory>

class QThread;

namespace sim {

class HoxControl;
class ServerCore;

struct ServerSimOptions {
  QString host = QStringLiteral("127.0.0.1");
  quint16 ftpPort = 0; // 0: a free port, see ServerSim::ftpPort()
  quint16 udpPort = 0;
  quint16 smtpPort = 0; // the mail service
  quint16 popPort = 0;
  QString popPassword;      // empty: the player's shipped POP password
  bool seedDemo = true;     // seed an empty (or missing) data folder with the demo data
  bool keepScratch = false; // keep each log-on's scratch folder after the log-on ends
  bool echo = false;        // print the transcript on stderr as it grows
  // A DCMD line that runs longer is stopped and answered with an error, so that one client's
  // runaway statement cannot hold up the others; 0: no limit.
  int statementTimeLimitMs = 5000;
};

// The stand-in for the server's services: a data service (FTP with DCMD) and the switchboard
// discovery responder, on loopback, running on a thread of their own so that a test's client
// can block on its sockets meanwhile. Every line received and sent is kept in a transcript, and
// faults can be switched on while it runs.
class ServerSim {
public:
  ServerSim();
  ~ServerSim();
  ServerSim(const ServerSim &) = delete;
  ServerSim &operator=(const ServerSim &) = delete;

  // Starts the services on dataDir. False with errorString() on failure (a host outside
  // 127.0.0.0/8, ports taken, a data folder that is neither empty nor the simulator's).
  bool start(const QString &dataDir, const ServerSimOptions &options = {});
  void stop();
  bool isRunning() const;
  QString errorString() const;

  QHostAddress host() const;
  quint16 ftpPort() const;
  quint16 udpPort() const;
  quint16 smtpPort() const;
  quint16 popPort() const;
  // "127.0.0.1:<ftp port>", the server text the clients take.
  QString ftpAddress() const;
  // The switchboard (TCP at udpPort()) and the audio module; see HoxControl.h.
  HoxControl hox() const;

  QString dataDir() const;
  QString filesRoot() const;    // the data service's "/"
  QString databasePath() const; // the server database (SQLite)

  // Transcript of every line (passwords masked).
  QList<TranscriptLine> transcript() const;
  QStringList transcriptText() const; // "C> ..." / "S> ..."
  QStringList receivedLines(const QString &service = QStringLiteral("ftp")) const;
  void clearTranscript();

  // Faults, effective from the next decision the server makes.
  void setRefuseLogin(bool refuse);
  void setErrorReply(const QString &commandPrefix, const QString &reply);
  void clearErrorReplies();
  void setDropAfterBytes(qint64 bytes); // negative: off
  void setSilent(bool silent);
  // The fault modes below are described at SimFaults.
  void setSilentAfterLogon(bool silent);
  void setSilentFrom(const QString &commandPrefix); // empty: off
  void setStallAfterBytes(qint64 bytes);            // negative: off
  void setDataDropAfterBytes(qint64 bytes, const QString &commandPrefix = {},
                             const QString &finalReply = SimFaults::defaultDataDropReply());
  using MalformedReply = SimFaults::MalformedReply;
  void setMalformedReply(const QString &commandPrefix, MalformedReply kind, int intervalMs = 100);
  void clearMalformedReplies();
  void clearFaults();
  // Every fault mode, those above and those without a shortcut (the mail services' own).
  SimFaults &faults() { return *m_faults; }

  // Seeds dataDir with the demo database and files when it is empty; true when it holds a
  // server database afterwards.
  static bool seedDemo(const QString &dataDir, QString *error);
  // True for addresses in 127.0.0.0/8 and ::1.
  static bool isLoopback(const QHostAddress &address);

private:
  std::unique_ptr<SimFaults> m_faults;
  std::unique_ptr<SimTranscript> m_transcript;
  QThread *m_thread = nullptr;
  ServerCore *m_core = nullptr;
  QString m_error;
  QString m_dataDir;
  QHostAddress m_host;
  quint16 m_ftpPort = 0;
  quint16 m_udpPort = 0;
  quint16 m_smtpPort = 0;
  quint16 m_popPort = 0;
};

} // namespace sim

/*
 * Owns the simulator's fault switches and transcript, and runs a ServerCore on a thread of its
 * own. start checks that the host is a loopback address, seeds and prepares the data folder, then
 * creates the thread and core. It moves the core onto the thread and runs startServices there
 * through a blocking queued call, then copies the bound ports back. stop runs stopServices on the
 * core's thread, then quits and joins the thread; the core is deleted by deleteLater once the
 * thread finishes. m_faults and m_transcript outlive each start and stop, and the core holds them
 * by raw pointer.
 */
#include "tools/server_sim/ServerSim.h"

#include "tools/server_sim/DemoSeed.h"
#include "tools/server_sim/HoxControl.h"
#include "tools/server_sim/MailStore.h"
#include "tools/server_sim/ServerCore.h"
#include "tools/server_sim/SimDataFolder.h"
#include "tools/server_sim/SimFaults.h"

#include <QMetaObject>
#include <QThread>

namespace sim {

ServerSim::ServerSim()
    : m_faults(std::make_unique<SimFaults>()), m_transcript(std::make_unique<SimTranscript>()) {}

ServerSim::~ServerSim() {
  stop();
}

bool ServerSim::isLoopback(const QHostAddress &address) {
  // Qt counts the whole of 127.0.0.0/8.
  return address.isLoopback();
}

bool ServerSim::seedDemo(const QString &dataDir, QString *error) {
  const SimDataFolder folder(dataDir);
  // A prepared folder is left as it is. A non-empty folder without simulator data is refused
  // instead of being seeded over.
  if (folder.isPrepared())
    return true;
  if (!folder.isEmpty()) {
    *error = QStringLiteral("%1 is not empty and holds no simulator data").arg(folder.dir());
    return false;
  }
  return DemoSeed::create(folder, error);
}

bool ServerSim::start(const QString &dataDir, const ServerSimOptions &options) {
  stop();
  m_error.clear();
  QHostAddress host(options.host);
  // A string that is not a literal address, such as localhost, gives a null QHostAddress, so host
  // names are refused rather than resolved.
  if (host.isNull()) {
    m_error = QStringLiteral("'%1' is not an IP address").arg(options.host);
    return false;
  }
  if (!isLoopback(host)) {
    m_error = QStringLiteral("refusing to serve on %1, which is not a loopback address")
                  .arg(options.host);
    return false;
  }
  const SimDataFolder folder(dataDir);
  // Seeding runs before the isPrepared check, so an empty folder passes it.
  if (options.seedDemo && !seedDemo(dataDir, &m_error))
    return false;
  if (!folder.isPrepared()) {
    m_error = QStringLiteral("%1 holds no server database").arg(folder.dir());
    return false;
  }
  if (!folder.prepare(&m_error))
    return false;
  m_transcript->setEcho(options.echo);

  ServerCore::Config config;
  config.host = host;
  config.ftpPort = options.ftpPort;
  config.udpPort = options.udpPort;
  config.filesRoot = folder.filesRoot();
  config.databasePath = folder.databasePath();
  config.logonsDir = folder.logonsDir();
  config.incomingDir = folder.incomingDir();
  config.keepScratch = options.keepScratch;
  config.statementTimeLimitMs = options.statementTimeLimitMs;
  config.smtpPort = options.smtpPort;
  config.popPort = options.popPort;
  config.popPassword = options.popPassword;
  config.mailDir = MailStore::mailDir(folder.dir());

  // The thread has no parent; stop deletes it.
  m_thread = new QThread;
  m_thread->setObjectName(QStringLiteral("selvane-sim"));
  m_core = new ServerCore(m_faults.get(), m_transcript.get());
  m_core->moveToThread(m_thread);
  // Connected before the thread starts, so the core is deleted on its own thread when the thread's
  // loop ends.
  QObject::connect(m_thread, &QThread::finished, m_core, &QObject::deleteLater);
  m_thread->start();
  bool ok = false;
  QString error;
  // The blocking queued call runs the lambda on m_thread and waits for it, so ok, error and
  // config, captured by reference, are still alive while it runs.
  QMetaObject::invokeMethod(
      m_core, [&] { ok = m_core->startServices(config, &error); }, Qt::BlockingQueuedConnection);
  // On failure, startServices has already stopped its own services, so stop only has to end the
  // thread.
  if (!ok) {
    m_error = error;
    stop();
    return false;
  }
  m_dataDir = folder.dir();
  m_host = host;
  // Read directly from this thread: the blocking call has returned, and the ports change only in
  // stopServices.
  m_ftpPort = m_core->ftpPort();
  m_udpPort = m_core->udpPort();
  m_smtpPort = m_core->smtpPort();
  m_popPort = m_core->popPort();
  return true;
}

// Does nothing when not running.
void ServerSim::stop() {
  if (!m_thread)
    return;
  if (m_core) {
    // Sockets must be closed on the thread that owns them; the core itself goes when the
    // thread finishes.
    ServerCore *core = m_core;
    QMetaObject::invokeMethod(
        core, [core] { core->stopServices(); }, Qt::BlockingQueuedConnection);
    // From here hox() hands out a control holding null, even though the core object lives until
    // its thread ends.
    m_core = nullptr;
  }
  // quit ends the thread's event loop, and finished then triggers the core's deleteLater on that
  // thread.
  m_thread->quit();
  m_thread->wait();
  delete m_thread;
  m_thread = nullptr;
  // m_host and m_dataDir are kept, so host(), dataDir(), filesRoot() and databasePath() still
  // answer after stop.
  m_ftpPort = 0;
  m_udpPort = 0;
  m_smtpPort = 0;
  m_popPort = 0;
}

bool ServerSim::isRunning() const {
  return m_thread != nullptr;
}
QString ServerSim::errorString() const {
  return m_error;
}
QHostAddress ServerSim::host() const {
  return m_host;
}
quint16 ServerSim::ftpPort() const {
  return m_ftpPort;
}
quint16 ServerSim::udpPort() const {
  return m_udpPort;
}
quint16 ServerSim::smtpPort() const {
  return m_smtpPort;
}
quint16 ServerSim::popPort() const {
  return m_popPort;
}

QString ServerSim::ftpAddress() const {
  return QStringLiteral("%1:%2").arg(m_host.toString()).arg(m_ftpPort);
}

// The control holds null while no core runs.
HoxControl ServerSim::hox() const {
  return HoxControl(m_core ? m_core->hox() : nullptr);
}

QString ServerSim::dataDir() const {
  return m_dataDir;
}
// Derived from the stored data folder on each call, not asked of the core.
QString ServerSim::filesRoot() const {
  return SimDataFolder(m_dataDir).filesRoot();
}
QString ServerSim::databasePath() const {
  return SimDataFolder(m_dataDir).databasePath();
}

QList<TranscriptLine> ServerSim::transcript() const {
  return m_transcript->lines();
}
QStringList ServerSim::transcriptText() const {
  return m_transcript->formatted();
}
QStringList ServerSim::receivedLines(const QString &service) const {
  return m_transcript->received(service);
}
void ServerSim::clearTranscript() {
  m_transcript->clear();
}

// These setters write m_faults from the caller's thread, while the services read it on the
// simulator thread.
void ServerSim::setRefuseLogin(bool refuse) {
  m_faults->setRefuseLogin(refuse);
}
void ServerSim::setErrorReply(const QString &commandPrefix, const QString &reply) {
  m_faults->setErrorReply(commandPrefix, reply);
}
void ServerSim::clearErrorReplies() {
  m_faults->clearErrorReplies();
}
void ServerSim::setDropAfterBytes(qint64 bytes) {
  m_faults->setDropAfterBytes(bytes);
}
void ServerSim::setSilent(bool silent) {
  m_faults->setSilent(silent);
}
void ServerSim::setSilentAfterLogon(bool silent) {
  m_faults->setSilentAfterLogon(silent);
}
void ServerSim::setSilentFrom(const QString &commandPrefix) {
  m_faults->setSilentFrom(commandPrefix);
}
void ServerSim::setStallAfterBytes(qint64 bytes) {
  m_faults->setStallAfterBytes(bytes);
}
void ServerSim::setDataDropAfterBytes(qint64 bytes, const QString &commandPrefix,
                                      const QString &finalReply) {
  m_faults->setDataDropAfterBytes(bytes, commandPrefix, finalReply);
}
void ServerSim::setMalformedReply(const QString &commandPrefix, MalformedReply kind,
                                  int intervalMs) {
  m_faults->setMalformedReply(commandPrefix, kind, intervalMs);
}
void ServerSim::clearMalformedReplies() {
  m_faults->clearMalformedReplies();
}
void ServerSim::clearFaults() {
  m_faults->clear();
}

} // namespace sim

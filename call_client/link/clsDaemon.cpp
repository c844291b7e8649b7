/*
 * Listens for the switchboard audio module's call connections, takes each call's messages apart,
 * shows the call in the call window's tree and answers with routing instructions. Class_Initialize
 * must run first: it resolves the switchboard's addresses into m_peers, creates the IpDaemon
 * listener, connects its three signals and sets the port, the address family and the connection
 * limits. A connection from an address outside m_peers is closed at once. For the others,
 * msgACIncomingCall opens the call record, routing chooses voice mail, a contact's action or
 * presentation from the routing mode and the contact row, and SendMsg carries the instruction.
 * Per-connection maps record whether a call still awaits an instruction, the last instruction sent
 * and which connections were refused. notePeer and flushPeerLog turn floods of listener events
 * into periodic summary lines.
 */
#include "call_client/link/clsDaemon.h"

#include "call_client/link/HoxConfigRules.h"
#include "call_client/link/HoxConfigSchema.h"
#include "call_client/link/HoxLogWriter.h"
#include "call_client/link/HoxMessages.h"
#include "call_client/link/PromptName.h"
#include "call_client/link/clsFTPPort.h"
#include "call_client/link/modCallRecords.h"
#include "call_client/link/modFileAccess.h"
#include "call_client/link/modMain.h"
#include "call_client/link/modMisc.h"
#include "call_client/link/modPhoneNumbers.h"
#include "platform/net/IpDaemon.h"
#include "platform/net/NetErrors.h"
#include "platform/net/ServerAddress.h"
#include "platform/runtime/Error.h"
#include "platform/ui/WaitGuard.h"

#include <QFile>
#include <QHostInfo>
#include <QTimer>
#include <QTreeWidget>
#include <QTreeWidgetItem>

#include <sys/resource.h>

#include <algorithm>
#include <utility>

namespace hox {

namespace {

// The procedure name under which the message handler and every routing step log their lines.
const QString kDataIn = QStringLiteral("m_uctlDaemon_DataIn");
// Stands for an unknown caller name or number. The routing steps compare against this same value,
// so OpenRecord and SetCallerId must store exactly this text.
const QString kNone = QStringLiteral("<none>");

// Thrown when a call's tree node has gone. Like every plat::Error raised while a message is
// handled, it ends in the catch of m_uctlDaemon_DataIn, which logs it and closes the connection.
plat::Error elementNotFound() {
  return plat::Error(35601, QStringLiteral("Element not found"));
}

plat::Error invalidUseOfNull() {
  return plat::Error(94, QStringLiteral("Invalid use of Null"));
}

// A text column of the configuration copies; a Null fails where the routing needs the value.
QString requiredText(const plat::db::Recordset &rs, const QString &column) {
  // A missing column gives an invalid QVariant and is refused in the same way as a Null.
  const QVariant value = rs.field(column);
  if (!value.isValid() || value.isNull())
    throw invalidUseOfNull();
  return value.toString();
}

// A Null gives the empty text instead of an error, so an empty Prompt or Data column still routes
// the call.
QString optionalText(const plat::db::Recordset &rs, const QString &column) {
  const QVariant value = rs.field(column);
  return value.isNull() ? QString() : value.toString();
}

// Reads a stored flag whatever its type. "True" in any letter case, or any text or value whose
// number is not zero, is true; "yes", "0", a Null and a missing column are false.
bool flagValue(const QVariant &value) {
  if (!value.isValid() || value.isNull())
    return false;
  if (value.typeId() == QMetaType::QString) {
    const QString text = value.toString().trimmed();
    if (text.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0)
      return true;
    return text.toDouble() != 0;
  }
  return value.toDouble() != 0;
}

// Builds the node title as "NAME:number". SetCallerId reads the name back as the text before the
// first colon.
QString callerText(const QString &name, const QString &number) {
  return name + QLatin1Char(':') + FormatPhoneNumber(number);
}

// The addresses compared as IPv4 when they are IPv4-mapped IPv6 ones.
QHostAddress plainAddress(const QHostAddress &address) {
  bool isV4 = false;
  const quint32 v4 = address.toIPv4Address(&isV4);
  return isV4 ? QHostAddress(v4) : address;
}

// Descriptors kept for the rest of the program (database, log, sounds, links, name downloads).
constexpr qint64 kReservedFiles = 512;
// The lowest bound for waiting connections, used even when the file limit leaves less room than
// this.
constexpr qint64 kFewestSilent = 64;

// The process's limit of open files, its soft limit first raised to the hard one.
qint64 raisedFileLimit() {
  // A failed query is treated as a limit of 1024, and an unlimited hard limit is treated as 2^20.
  rlimit limit{};
  if (::getrlimit(RLIMIT_NOFILE, &limit) != 0)
    return 1024;
  const rlim_t most = limit.rlim_max == RLIM_INFINITY ? rlim_t(1) << 20 : limit.rlim_max;
  // A soft limit that is already unlimited or at the top is not raised; the value returned is
  // capped at 2^20 so the subtraction in Class_Initialize works on a finite number.
  if (limit.rlim_cur == RLIM_INFINITY || limit.rlim_cur >= most)
    return qint64(std::min<rlim_t>(limit.rlim_cur, rlim_t(1) << 20));
  // Example: soft 1024 and hard 4096 raise the soft limit to 4096, and 4096 is returned. If
  // setrlimit fails, 1024 is returned and the bound is computed from that.
  rlimit raised = limit;
  raised.rlim_cur = most;
  if (::setrlimit(RLIMIT_NOFILE, &raised) == 0)
    return qint64(most);
  return qint64(limit.rlim_cur);
}

// What SendMsg logs for an instruction that ends the call here.
const QHash<QString, QString> kSentTexts = {
    {QStringLiteral("msgCAAcceptCall"), QStringLiteral("Call sent to User's Phone.")},
    {QStringLiteral("msgCASendCallVmail"), QStringLiteral("Call sent to Voicemail: ")},
    {QStringLiteral("msgCASendCallToNumber"), QStringLiteral("Call sent to Number: ")},
    {QStringLiteral("msgCASendCallToExtension"), QStringLiteral("Call sent to Extension: ")},
    {QStringLiteral("msgCASendCallToMenu"), QStringLiteral("Call sent to Menu: ")},
    {QStringLiteral("msgCASendCallToTimeControl"), QStringLiteral("Call sent to Time Control: ")},
    {QStringLiteral("msgCASendCallToCommandFile"), QStringLiteral("Call sent to Command File: ")},
};

} // namespace

// The peer-log timer is single-shot, and flushPeerLog arms it again only while summaries keep
// coming. No listener exists until Class_Initialize runs.
clsDaemon::clsDaemon(CallWindow *window, QObject *parent)
    : QObject(parent), m_window(window), m_peerLogTimer(new QTimer(this)) {
  m_peerLogTimer->setSingleShot(true);
  connect(m_peerLogTimer, &QTimer::timeout, this, &clsDaemon::flushPeerLog);
}

// releaseListener comes first: once m_uctlDaemon is null, the final flushPeerLog writes the counts
// it holds without arming the timer again.
clsDaemon::~clsDaemon() {
  releaseListener();
  flushPeerLog();
  log(SrcClient, CatSyst, 0, QStringLiteral("Inbound Connection Services Shutdown"),
      QStringLiteral("Class_Terminate"), {}, LevelDetailed);
}

// Every procedure is logged with the "clsDaemon." prefix.
void clsDaemon::log(int source, int category, int connId, const QString &text,
                    const QString &procedure, const QString &body, int level) {
  LogEvent(source, category, connId, text, QStringLiteral("clsDaemon.") + procedure, body, level);
}

// The member is cleared before anything else, so code inside the listener's own handlers finds no
// listener. disconnect then keeps any further signal from reaching this object.
void clsDaemon::releaseListener() {
  if (m_uctlDaemon != nullptr) {
    plat::net::IpDaemon *daemon = m_uctlDaemon;
    m_uctlDaemon = nullptr;
    daemon->disconnect(this);
    // Not listening from now on, whenever the control goes: no call connects to a program that
    // is ending (its box may wait a long time).
    daemon->setListening(false);
    // The control may be inside one of its own handlers.
    daemon->deleteLater();
  }
}

// Returns false after any plat::Error. In that case the listener is released, m_startError and
// m_startFailure are set, DaemonError is emitted, and LocalPort reads 0.
bool clsDaemon::Class_Initialize() {
  const QString procedure = QStringLiteral("Class_Initialize");
  log(SrcClient, CatSyst, 0, QStringLiteral("Initializing IPDaemon."), procedure, {},
      LevelDetailed);
  try {
    // Resolved before the listener exists: an address that readServerHost refuses throws here, and
    // listenerFamily needs m_peers further down.
    resolveSwitchboard();
    m_uctlDaemon = new plat::net::IpDaemon(this);
    connect(m_uctlDaemon, &plat::net::IpDaemon::Connected, this,
            &clsDaemon::m_uctlDaemon_Connected);
    connect(m_uctlDaemon, &plat::net::IpDaemon::Disconnected, this,
            &clsDaemon::m_uctlDaemon_Disconnected);
    connect(m_uctlDaemon, &plat::net::IpDaemon::DataIn, this, &clsDaemon::m_uctlDaemon_DataIn);
    // Checked after the listener is created; a bad port throws into the catch, which releases it.
    if (g_lngDaemonPort < 1 || g_lngDaemonPort > 65535)
      throw plat::Error(plat::net::ErrInvalidArgument, QStringLiteral("Invalid port number"));
    m_uctlDaemon->setLocalPort(g_lngDaemonPort);
    m_uctlDaemon->setFamily(listenerFamily());
    m_uctlDaemon->setSilenceTimeout(SilenceTimeoutMs);
    // One descriptor per waiting connection: the process's soft limit is raised to the hard
    // one, and the bound kept within what that leaves.
    const qint64 files = raisedFileLimit();
    // Example: with a file limit of 1024 and a MaxOpenCalls of 100, room is 1024 - 512 - 100 =
    // 412, so a larger MaxSilentConnections is lowered to 412. With a limit of 600, room is -12
    // and the bound becomes 64.
    const qint64 room = files - kReservedFiles - MaxOpenCalls;
    if (MaxSilentConnections > room) {
      log(SrcClient, CatSyst, 0,
          QStringLiteral("Open File Limit %1: at Most %2 Connections Wait for a Message")
              .arg(files)
              .arg(std::max<qint64>(room, kFewestSilent)),
          procedure, {}, LevelStandard);
      // The global itself is lowered, so the PeerEvent::Full log line reports the bound actually
      // in force.
      MaxSilentConnections = int(std::max<qint64>(room, kFewestSilent));
    }
    m_uctlDaemon->setMaxSilentConnections(MaxSilentConnections);
    m_uctlDaemon->setMaxHeardConnections(MaxOpenCalls);
    m_uctlDaemon->setListening(true);
    log(SrcClient, CatSyst, 0,
        QStringLiteral("Inbound Connection Services Started on Port: %1").arg(g_lngDaemonPort),
        procedure, {}, LevelDetailed);
    return true;
  } catch (const plat::Error &e) {
    log(SrcClient, CatErro, 0,
        QStringLiteral("Error Starting Inbound Connection Services on Port: %1, Error: %2, "
                       "Description: %3")
            .arg(g_lngDaemonPort)
            .arg(e.number())
            .arg(e.description()),
        procedure, {}, LevelStandard);
    // Kept for PortTakenText, which reads the failure of a probe instance.
    m_startError = e.number();
    // Only an address-in-use failure gets the text about another program; every other failure
    // quotes the error's description.
    m_startFailure = e.number() == plat::net::ErrAddressInUse
                         ? QStringLiteral("Port %1, where the Hox Client listens for its calls, is "
                                          "used by another program (another Hox Client on this "
                                          "computer, say).")
                               .arg(g_lngDaemonPort)
                         : QStringLiteral("The Hox Client cannot listen for its calls on port %1: "
                                          "%2.")
                               .arg(g_lngDaemonPort)
                               .arg(e.description());
    releaseListener();
    emit DaemonError();
    return false;
  }
}

// The globals are swapped in for the probe and put back afterwards. The probe has no window and is
// destroyed at the end of its block, which releases its listener at once. Returns the empty text
// on success and on any failure other than address in use, an unreadable switchboard address
// included.
QString clsDaemon::PortTakenText(const QString &switchboard, int port) {
  // The listener's own start, on a listener of its own let go at once: the same addresses and
  // families as the call window's will take.
  const QString address = std::exchange(g_strSBIPAddress, switchboard);
  const int listening = std::exchange(g_lngDaemonPort, port);
  QString taken;
  {
    clsDaemon probe(nullptr);
    probe.Class_Initialize();
    if (probe.m_startError == plat::net::ErrAddressInUse)
      taken = probe.m_startFailure;
  }
  g_strSBIPAddress = address;
  g_lngDaemonPort = listening;
  return taken;
}

// An empty address leaves m_peers empty: allowedPeer then refuses every connection, and the
// listener takes IPv4 only.
void clsDaemon::resolveSwitchboard() {
  m_peers.clear();
  const QString text = g_strSBIPAddress.trimmed();
  if (text.isEmpty())
    return;
  // The stored address is read as the login reads it: a form the resolver alone would take
  // (a bare number, octal parts) names no switchboard to take calls from.
  const auto host = plat::net::readServerHost(text);
  if (!host)
    throw plat::Error(plat::net::ErrInvalidArgument, plat::net::serverHostRefusal(text));
  QHostAddress literal;
  if (literal.setAddress(*host)) {
    m_peers << plainAddress(literal);
    return;
  }
  // A host name is looked up once, as the login's connection did.
  const QHostInfo info = QHostInfo::fromName(*host);
  for (const QHostAddress &address : info.addresses())
    m_peers << plainAddress(address);
}

QAbstractSocket::NetworkLayerProtocol clsDaemon::listenerFamily() const {
  // The audio module connects from the switchboard's host over the family the switchboard was
  // reached by: the listener takes every family the switchboard's address has.
  bool v4 = m_peers.isEmpty();
  bool v6 = false;
  for (const QHostAddress &peer : m_peers)
    (peer.protocol() == QAbstractSocket::IPv6Protocol ? v6 : v4) = true;
  if (v4 && v6)
    return QAbstractSocket::AnyIPProtocol;
  return v6 ? QAbstractSocket::IPv6Protocol : QAbstractSocket::IPv4Protocol;
}

// An address text that QHostAddress cannot parse becomes a null address and is refused. Any other
// address must equal one of the resolved switchboard addresses.
bool clsDaemon::allowedPeer(const QString &address) const {
  const QHostAddress peer = plainAddress(QHostAddress(address));
  if (peer.isNull())
    return false;
  for (const QHostAddress &allowed : m_peers)
    if (allowed == peer)
      return true;
  return false;
}

// Reads 0 while nothing listens: before Class_Initialize, after a failed start, while paused, and
// after the listener is released.
int clsDaemon::LocalPort() const {
  return m_uctlDaemon != nullptr && m_uctlDaemon->Listening() ? m_uctlDaemon->LocalPort() : 0;
}

int clsDaemon::ConnectionCount() const {
  return m_uctlDaemon != nullptr ? m_uctlDaemon->ConnectionCount() : 0;
}

bool clsDaemon::IsConnected(int intConnId) const {
  return m_uctlDaemon != nullptr && m_uctlDaemon->IsConnected(intConnId);
}

// A pause stops listening, and a resume listens again. A failed resume sets m_bResumeOwed and
// retries every ResumeRetryMs, emitting ResumeFailed only on the first failure. The resume that
// finally succeeds logs the start line and emits Resumed. A failure while pausing, or with no
// listener at all, releases the listener and emits DaemonError instead.
void clsDaemon::setDaemonPause(bool bPause) {
  try {
    if (m_uctlDaemon == nullptr)
      throw plat::Error(91, QStringLiteral("Object variable or With block variable not set"));
    m_uctlDaemon->setListening(!bPause);
    // While paused nothing is retried; the resume that ends the pause tries again.
    if (m_resumeTimer != nullptr)
      m_resumeTimer->stop();
    // A plain resume that was never owed ends here without a log line.
    if (bPause || !m_bResumeOwed)
      return;
    m_bResumeOwed = false;
    log(SrcClient, CatSyst, 0,
        QStringLiteral("Inbound Connection Services Started on Port: %1").arg(g_lngDaemonPort),
        QStringLiteral("DaemonPause"), {}, LevelStandard);
    emit Resumed();
  } catch (const plat::Error &e) {
    // A retry that fails again is not logged again.
    if (!m_bResumeOwed || bPause)
      log(SrcClient, CatErro, 0,
          QStringLiteral("Error Pausing Data Flow In IPDaemon Control, Error: %1, Description: %2")
              .arg(e.number())
              .arg(e.description()),
          QStringLiteral("DaemonPause"), {}, LevelStandard);
    // Only a failed resume is retried; a failed pause, or a missing listener, ends the listener.
    if (bPause || m_uctlDaemon == nullptr) {
      releaseListener();
      emit DaemonError();
      return;
    }
    // The port was let go for the pause and someone else has it now. The calls in hand and the
    // session go on; the listener comes back when the port is free again.
    const bool bFirst = !m_bResumeOwed;
    m_bResumeOwed = true;
    if (m_resumeTimer == nullptr) {
      m_resumeTimer = new QTimer(this);
      // The lambda checks the flag, so a tick after a successful resume does nothing. Each retry
      // stops the timer first and arms it again only if the resume fails again.
      connect(m_resumeTimer, &QTimer::timeout, this, [this] {
        if (m_bResumeOwed)
          setDaemonPause(false);
      });
    }
    m_resumeTimer->start(ResumeRetryMs);
    if (bFirst)
      emit ResumeFailed(e.description());
  }
}

// Does nothing when there is no listener.
void clsDaemon::closeConnection(int id) {
  if (m_uctlDaemon != nullptr)
    m_uctlDaemon->Disconnect(id);
}

// Gives null when there is no window or the call's node has gone; the callers that need the node
// throw elementNotFound.
QTreeWidgetItem *clsDaemon::callNode(int id) const {
  return m_window != nullptr ? FindCallNode(m_window->CallTree(), id) : nullptr;
}

// ------------------------------------------------------------------------------------------
// Connections
// ------------------------------------------------------------------------------------------

void clsDaemon::m_uctlDaemon_Connected(int ConnectionId, int StatusCode,
                                       const QString &Description) {
  // A non-zero StatusCode means the connection failed. It is logged and closed without any change
  // to the call tree.
  const QString procedure = QStringLiteral("m_uctlDaemon_Connected");
  if (StatusCode != 0) {
    log(SrcListener, CatErro, ConnectionId,
        QStringLiteral("Connection Error, WinSock Error: %1, KQ Error: %2, Description: %3")
            .arg(StatusCode)
            .arg(StatusCode + 15001)
            .arg(Description),
        procedure, {}, LevelStandard);
    closeConnection(ConnectionId);
    return;
  }
  const QString address =
      m_uctlDaemon != nullptr ? m_uctlDaemon->RemoteHost(ConnectionId) : QString();
  if (!allowedPeer(address)) {
    // Only the switchboard's audio module presents calls; anyone else is turned away unheard.
    m_bCallPending.remove(ConnectionId);
    notePeer(PeerEvent::Refused, ConnectionId, address);
    m_refused.insert(ConnectionId);
    closeConnection(ConnectionId);
    return;
  }
  log(SrcListener, CatConn, ConnectionId,
      QStringLiteral("Connection Established, IP Address: %1").arg(address), procedure, {},
      LevelDetailed);
  // The configuration entries stay disabled while any call is in the tree;
  // m_uctlDaemon_Disconnected enables them again when the tree is empty.
  if (m_window != nullptr)
    m_window->SetConfigEntriesEnabled(false);
  // Stays false until msgACIncomingCall opens the record, so a connection that closes before then
  // is not logged as a caller who hung up.
  m_bCallPending.insert(ConnectionId, false);
  // Whatever is left under a reused id is cleared, so the new call does not inherit the previous
  // call's last instruction or its node.
  m_lastSent.remove(ConnectionId);
  if (m_window != nullptr)
    RemoveCallNode(m_window->CallTree(), ConnectionId);
}

// The first event of each kind in a period is logged in full, and later ones are only counted
// until flushPeerLog writes a summary. m_lastRefused is updated even while quiet, so the summary
// names the newest refused address.
void clsDaemon::notePeer(PeerEvent event, int id, const QString &detail) {
  Told &told = m_told[int(event)];
  if (event == PeerEvent::Refused)
    m_lastRefused = detail;
  if (told.quiet) {
    ++told.count;
    return;
  }
  const QString seconds = QString::number(SilenceTimeoutMs / 1000.0);
  switch (event) {
  case PeerEvent::Refused:
    log(SrcListener, CatErro, id,
        QStringLiteral("Connection Refused, IP Address: %1 is not the Switchboard's").arg(detail),
        QStringLiteral("m_uctlDaemon_Connected"), {}, LevelStandard);
    break;
  case PeerEvent::Silent:
    log(SrcListener, CatDisc, id,
        QStringLiteral("Connection Closed, No Message within %1 s").arg(seconds),
        QStringLiteral("m_uctlDaemon_Disconnected"), {}, LevelStandard);
    break;
  case PeerEvent::Evicted:
    log(SrcListener, CatDisc, id,
        QStringLiteral("Connection Closed, No Message Yet, to Make Room for a Newer Connection"),
        QStringLiteral("m_uctlDaemon_Disconnected"), {}, LevelStandard);
    break;
  case PeerEvent::Full:
    log(SrcListener, CatErro, id,
        QStringLiteral("Connection Refused, the Listener Holds Its Most Connections: %1 Calls "
                       "and %2 Waiting for a Message")
            .arg(MaxOpenCalls)
            .arg(MaxSilentConnections),
        QStringLiteral("m_uctlDaemon_Disconnected"), {}, LevelStandard);
    break;
  case PeerEvent::Repeated:
    log(SrcClient, CatSyst, id,
        QStringLiteral(
            "Instruction Sent Again, the AV Module Has Not Ended the Call, MessageId: ") +
            detail,
        QStringLiteral("SendMsg"), {}, LevelStandard);
    break;
  case PeerEvent::Count:
    break;
  }
  // Marks the kind as told and arms the timer only if it is not running, so one period covers
  // every kind.
  told.quiet = true;
  if (!m_peerLogTimer->isActive())
    m_peerLogTimer->start(PeerLogIntervalMs);
}

// Example: three refusals in one period log the first in full and count two. The flush writes "2
// more" and keeps the kind quiet. A later flush with a count of 0 clears quiet, so the next
// refusal is again logged in full.
void clsDaemon::flushPeerLog() {
  const QString seconds = QString::number(SilenceTimeoutMs / 1000.0);
  bool again = false;
  for (int kind = 0; kind < int(PeerEvent::Count); ++kind) {
    Told &told = m_told[kind];
    const int count = std::exchange(told.count, 0);
    // While they keep coming, one summary a period; after a quiet period, the next is told.
    told.quiet = count > 0;
    if (count == 0)
      continue;
    again = true;
    switch (PeerEvent(kind)) {
    case PeerEvent::Refused:
      log(SrcListener, CatErro, 0,
          QStringLiteral("Connections Refused: %1 more from addresses other than the "
                         "Switchboard's, the last from IP Address: %2")
              .arg(count)
              .arg(m_lastRefused),
          QStringLiteral("m_uctlDaemon_Connected"), {}, LevelStandard);
      break;
    case PeerEvent::Silent:
      log(SrcListener, CatDisc, 0,
          QStringLiteral("Connections Closed: %1 more sent no message within %2 s")
              .arg(count)
              .arg(seconds),
          QStringLiteral("m_uctlDaemon_Disconnected"), {}, LevelStandard);
      break;
    case PeerEvent::Evicted:
      log(SrcListener, CatDisc, 0,
          QStringLiteral("Connections Closed: %1 more sent no message yet and made room for newer "
                         "ones")
              .arg(count),
          QStringLiteral("m_uctlDaemon_Disconnected"), {}, LevelStandard);
      break;
    case PeerEvent::Full:
      log(SrcListener, CatErro, 0,
          QStringLiteral("Connections Refused: %1 more while the listener held its most "
                         "connections")
              .arg(count),
          QStringLiteral("m_uctlDaemon_Disconnected"), {}, LevelStandard);
      break;
    case PeerEvent::Repeated:
      log(SrcClient, CatSyst, 0,
          QStringLiteral("Instructions Sent Again: %1 more on calls the AV Module has not ended")
              .arg(count),
          QStringLiteral("SendMsg"), {}, LevelStandard);
      break;
    case PeerEvent::Count:
      break;
    }
  }
  // Armed again only when something was summarized and the listener still exists; the destructor
  // depends on the second condition to stop the cycle.
  if (again && m_uctlDaemon != nullptr)
    m_peerLogTimer->start(PeerLogIntervalMs);
}

void clsDaemon::m_uctlDaemon_Disconnected(int ConnectionId, int StatusCode, const QString &) {
  // A refused connection was logged at connect time and never reached the call tree, so nothing
  // more is done.
  if (m_refused.remove(ConnectionId))
    return;
  // Cleared so that a new connection reusing this id does not take its first instruction for a
  // repeat.
  m_lastSent.remove(ConnectionId);
  // The listener's own closing reasons go through the rate-limited log; any other code gets no
  // extra line.
  if (StatusCode == plat::net::IpDaemon::SilenceStatus)
    notePeer(PeerEvent::Silent, ConnectionId, {});
  else if (StatusCode == plat::net::IpDaemon::EvictedStatus)
    notePeer(PeerEvent::Evicted, ConnectionId, {});
  else if (StatusCode == plat::net::IpDaemon::FullStatus)
    notePeer(PeerEvent::Full, ConnectionId, {});
  const QString procedure = QStringLiteral("m_uctlDaemon_Disconnected");
  // A true flag means the record was opened but no instruction went out before the connection
  // ended.
  if (m_bCallPending.value(ConnectionId, false))
    log(SrcClient, CatSyst, ConnectionId, QStringLiteral("Caller Hung Up."), procedure, {},
        LevelStandard);
  if (m_window == nullptr)
    return;
  RemoveCallNode(m_window->CallTree(), ConnectionId);
  log(SrcClient, CatDisc, ConnectionId, QStringLiteral("Connection Destroyed"), procedure, {},
      LevelDetailed);
  // CallTerminated may destroy this object, so members are used after it only while alive still
  // points to it.
  QPointer<clsDaemon> alive(this);
  m_window->CallTerminated(ConnectionId);
  if (!alive)
    return;
  // The last call is gone, so the configuration entries disabled on connect are enabled again.
  if (m_window->CallTree()->topLevelItemCount() == 0)
    m_window->SetConfigEntriesEnabled(true);
  m_window->RefreshCallButtons();
}

// ------------------------------------------------------------------------------------------
// Messages
// ------------------------------------------------------------------------------------------

void clsDaemon::m_uctlDaemon_DataIn(int ConnectionId, const QString &Text) {
  const int id = ConnectionId;
  QPointer<clsDaemon> alive(this);
  try {
    QString work = Text;
    // ReadMessageId leaves work holding only the fields after the id, and each case below consumes
    // them.
    const auto messageId = ReadMessageId(work);
    if (!messageId)
      throw plat::Error(13, QStringLiteral("Type mismatch"));
    auto received = [&](int level, const QString &name) {
      log(SrcAudioModule, CatMesg, id,
          QStringLiteral("Received Message from AV Module, MessageId: ") + name, kDataIn, Text,
          level);
    };
    switch (*messageId) {
    case msgACIncomingCall: {
      received(LevelDetailed, QStringLiteral("msgACIncomingCall"));
      // The first field is the extension the call is meant for. A call for any other extension is
      // logged and closed without a record.
      const auto extension = FieldToInt32(NextField(work));
      if (!extension)
        throw plat::Error(13, QStringLiteral("Type mismatch"));
      if (*extension != g_lngExtension) {
        log(SrcClient, CatInfo, id,
            QStringLiteral("Received Message from AV Module in Error, MessageId: "
                           "msgACIncomingCall"),
            kDataIn, Text, LevelDetailed);
        closeConnection(id);
        return;
      }
      // OpenRecord consumes the rest of work and sets number and name, each to kNone when it is
      // not found. The routing decides on these values.
      QString number, name;
      OpenRecord(id, work, &number, &name);
      RouteIncomingCall(id, number, name, Text);
      break;
    }
    case msgACCallerName:
      received(LevelDetailed, QStringLiteral("msgACCallerName"));
      // The remaining text is the recording's path. The download may process events during which
      // this object is destroyed, hence the alive check before Present.
      AttachRecordedName(id, work, Text);
      if (!alive)
        return;
      Present(id);
      break;
    case msgACCallerId: {
      received(LevelDetailed, QStringLiteral("msgACCallerId"));
      QString number, name;
      // Answers msgCAGetCallerId: the number replaces the node's, the name shown so far is kept,
      // and routing runs again as a caller-id answer.
      SetCallerId(id, work, &number, &name);
      RouteCallerId(id, number, name, Text);
      break;
    }
    case msgACCallDropped:
    case msgACInstructionError:
    case msgACCallProcessed:
      // Each of these ends the call's exchange, so the connection is closed.
      received(LevelDetailed, MessageName(*messageId));
      closeConnection(id);
      break;
    default:
      // The id is a number but not one handled here, including the ids of every other direction.
      log(SrcAudioModule, CatMesg, id,
          QStringLiteral("Received Unknown Message from AV Module, MessageId: UnknownMessage"),
          kDataIn, Text, LevelStandard);
      closeConnection(id);
      break;
    }
  } catch (const plat::Error &e) {
    // If the object is gone, nothing is logged or closed.
    if (!alive)
      return;
    log(SrcClient, CatErro, id,
        QStringLiteral("Error Processing AvHox Message, Error: %1, Description: %2")
            .arg(e.number())
            .arg(e.description()),
        kDataIn, {}, LevelStandard);
    closeConnection(id);
  }
}

// Sends one message on a call connection and logs it. A failed send logs the whole message,
// forgets the last instruction, closes the connection and removes the call's node. For the
// call-ending instructions in kSentTexts, an identical repeat on the same connection is only
// counted. Any other instruction is logged with its target, and in both cases the call stops
// counting as pending.
void clsDaemon::SendMsg(int intConnId, const QString &strMessage, const QString &strMessageId) {
  const QString procedure = QStringLiteral("SendMsg");
  QPointer<clsDaemon> alive(this);
  try {
    if (m_uctlDaemon == nullptr)
      throw plat::Error(91, QStringLiteral("Object variable or With block variable not set"));
    m_uctlDaemon->SendText(intConnId, strMessage);
  } catch (const plat::Error &e) {
    if (!alive)
      return;
    log(SrcClient, CatErro, intConnId,
        QStringLiteral("Error Sending Message, MessageId: %1, Error: %2, Description: %3")
            .arg(strMessageId)
            .arg(e.number())
            .arg(e.description()),
        procedure, strMessage, LevelStandard);
    m_lastSent.remove(intConnId);
    closeConnection(intConnId);
    if (m_window != nullptr)
      RemoveCallNode(m_window->CallTree(), intConnId);
    return;
  }
  if (!alive)
    return;
  // Only instructions that end the call are checked for repeats and get a target line.
  // msgCAGetCallerId and msgCAGetCallerName are logged and leave the call pending.
  const auto sent = kSentTexts.constFind(strMessageId);
  if (sent != kSentTexts.cend()) {
    // The call window sends a call's instruction again each second while the audio module has
    // not ended the call: the repeats are counted, not logged one by one.
    QString &last = m_lastSent[intConnId];
    // Example: sending the same 4520 voice-mail text twice gives one "Message Sent" line and one
    // repeat count, while a changed text is logged as a new instruction.
    if (last == strMessage) {
      notePeer(PeerEvent::Repeated, intConnId, strMessageId);
      m_bCallPending.insert(intConnId, false);
      return;
    }
    last = strMessage;
  }
  log(SrcClient, CatMesg, intConnId, QStringLiteral("Message Sent, MessageId: ") + strMessageId,
      procedure, strMessage, LevelDetailed);
  if (sent == kSentTexts.cend())
    return;
  // The target is the first field. Every id here has four digits, so after the id and its
  // separator the field starts at index 5. Example: "4530", separator, "5551234", separator,
  // "None" gives 5551234; with no second separator the target is empty.
  const qsizetype end = strMessage.indexOf(MessageSeparator, 5);
  const QString target = end < 0 ? QString() : strMessage.mid(5, end - 5);
  // Accepting a call names no target, so only the fixed text is logged.
  const bool accepted = strMessageId == QLatin1String("msgCAAcceptCall");
  log(SrcClient, CatSyst, intConnId, accepted ? *sent : *sent + target, procedure, {},
      LevelStandard);
  // The call now has its instruction, so a later disconnect is not logged as a hang-up.
  m_bCallPending.insert(intConnId, false);
}

// ------------------------------------------------------------------------------------------
// Call records
// ------------------------------------------------------------------------------------------

void clsDaemon::OpenRecord(int id, QString work, QString *callerNumber, QString *callerName) {
  HoxLogWriter &writer = ClientLog();
  writer.setCallsToday(writer.CallsToday() + 1);
  if (m_window != nullptr)
    m_window->SetPanelText(2, QStringLiteral("%1 Calls Today").arg(writer.CallsToday()));
  m_bCallPending.insert(id, true);
  if (m_window == nullptr)
    throw plat::Error(91, QStringLiteral("Object variable or With block variable not set"));
  QTreeWidgetItem *node = AddCallNode(m_window->CallTree(), id);
  // Without a sound device the recorded name counts as known, so PresentWithNameRequest never asks
  // for one.
  int bits = 0;
  if (!g_bSoundDevice)
    bits |= CallNameKnown;
  SetNodeBits(node, bits);

  QString number, name;
  bool holdLine = false;
  auto startHoldTime = [this](QTreeWidgetItem *line) {
    SetNodeTag(line, HoldClockNow());
    UpdateHoldTime(line);
    // Started once: restarted with each call, a steady stream of calls would hold off the
    // supervision of those already waiting.
    if (QTimer *timer = m_window->HoldingCallsTimer(); timer != nullptr && !timer->isActive())
      timer->start(1000);
  };
  // NextField gives the empty text when no separator is left. The remaining text is then the last
  // field, and the loop ends after it.
  for (;;) {
    QString field = NextField(work);
    const bool last = field.isEmpty();
    if (last)
      field = work;
    QTreeWidgetItem *line = AddDetailLine(node, field);
    // "Caller ID Name=" does not contain "Caller ID=", so neither test takes the other's line.
    // Example: "Caller ID=(555) 123-4567" gives 5551234567, and "Caller ID Name=smith" gives
    // SMITH.
    if (field.contains(QLatin1String("Caller ID="))) {
      number = DigitsOnly(field.mid(field.indexOf(QLatin1Char('=')) + 1).trimmed());
    } else if (field.contains(QLatin1String("Caller ID Name="))) {
      name = field.mid(field.indexOf(QLatin1Char('=')) + 1).trimmed().toUpper();
    } else if (field.contains(kHoldTimeLine)) {
      holdLine = true;
      startHoldTime(line);
    }
    if (last)
      break;
  }
  // Every call gets a hold-time line with a running clock, whether or not the message carried one.
  if (!holdLine)
    startHoldTime(AddDetailLine(node, kHoldTimeLine));
  if (number.isEmpty())
    number = kNone;
  if (name.isEmpty())
    name = kNone;
  // When neither value is known, the node keeps the title AddCallNode gave it.
  if (name != kNone || number != kNone)
    node->setText(0, callerText(name, number));
  *callerNumber = number;
  *callerName = name;
}

// Keeps the answer's text after the first '=' (all of it when there is none) as digits only:
// "Caller ID=555-1234" gives 5551234. The name is whatever precedes the first colon of the node's
// title, or kNone when the title has no colon.
void clsDaemon::SetCallerId(int id, const QString &text, QString *callerNumber,
                            QString *callerName) {
  QString value = text.trimmed();
  const qsizetype equals = value.indexOf(QLatin1Char('='));
  if (equals >= 0)
    value = value.mid(equals + 1);
  const QString number = DigitsOnly(value);
  QTreeWidgetItem *node = callNode(id);
  if (node == nullptr)
    throw elementNotFound();
  const QString shown = node->text(0);
  const qsizetype colon = shown.indexOf(QLatin1Char(':'));
  const QString name = colon < 0 ? kNone : shown.left(colon);
  node->setText(0, callerText(name, number));
  SetNodeBits(node, NodeBits(node) | CallIdKnown);
  AddDetailLine(node, QStringLiteral("Caller ID=") + FormatPhoneNumber(number));
  *callerNumber = number;
  *callerName = name;
}

// Downloads the recorded name at path over a data-service link of its own and adds it to the
// call's node. A Logon error is left for the download to report. A failed Logoff deletes a fetched
// file and falls back to the path as received.
void clsDaemon::AttachRecordedName(int id, const QString &path, const QString &message) {
  if (callNode(id) == nullptr)
    throw elementNotFound();
  QPointer<clsDaemon> alive(this);
  QString recording = path;
  bool fetched = false;
  // A close of the call window meanwhile would free the connection under the download: it
  // waits for it.
  const plat::ui::WaitGuard wait(m_window != nullptr ? m_window->CallTree() : nullptr);
  // With no listener, nothing is downloaded and the failure line is logged.
  if (m_uctlDaemon != nullptr) {
    // Each download has a data-service link of its own: calls that arrive together wait for
    // their names side by side, and none logs on or off over another's exchange.
    clsFTPPort link;
    link.setWindow(m_window != nullptr ? m_window->CallTree() : nullptr);
    CallWindow *window = m_window;
    link.closeNamePlayer = [window](const QString &file) {
      if (window != nullptr)
        window->CloseNamePlayer(file);
    };
    try {
      link.Logon();
    } catch (const plat::Error &) {
      // The download below reports the failure.
    }
    fetched = link.func_bGetNameRecording(recording);
    // A goodbye out of step says the download's answer may not have been its own: no name.
    try {
      link.Logoff();
    } catch (const plat::Error &) {
      if (fetched)
        QFile::remove(recording);
      fetched = false;
      recording = path;
    }
    // The download can process events; if this object was destroyed meanwhile, nothing more is
    // logged or changed.
    if (!alive)
      return;
  }
  if (fetched) {
    log(SrcAudioModule, CatSyst, id,
        QStringLiteral("Downloaded Caller's Recorded Name, Filename: ") + recording, kDataIn,
        message, LevelDetailed);
  } else {
    log(SrcAudioModule, CatErro, id,
        QStringLiteral("Failed to Download Caller's Recorded Name, Filename: ") + recording,
        kDataIn, message, LevelStandard);
  }
  // The call may have ended while the recording came.
  QTreeWidgetItem *node = callNode(id);
  if (node == nullptr)
    throw elementNotFound();
  // Only a fetched recording sets CallNameKnown. A failure adds a line saying so and leaves the
  // bit clear; the caller presents the call in both cases.
  if (fetched) {
    AddDetailLine(node, kRecordedNameLine, recording);
    SetNodeBits(node, NodeBits(node) | CallNameKnown);
  } else {
    AddDetailLine(node, kNoRecordedNameLine);
  }
}

// ------------------------------------------------------------------------------------------
// Routing
// ------------------------------------------------------------------------------------------

void clsDaemon::RouteIncomingCall(int id, const QString &callerNumber, QString callerName,
                                  const QString &message) {
  auto info = [&](const QString &text) {
    log(SrcClient, CatInfo, id, text, kDataIn, message, LevelDetailed);
  };
  if (callerNumber == kNone) {
    const int mode = m_window->RoutingMode();
    if (mode == 3) {
      info(QStringLiteral("DND Mode is Active"));
      SendToVoiceMail(id, QStringLiteral("None"));
    } else if (g_bCIDAlways || mode == 2 || mode == 1) {
      // This instruction does not end the call here, so m_bCallPending stays true until the
      // answer's routing sends one.
      SendMsg(id, BuildMessage(msgCAGetCallerId), QStringLiteral("msgCAGetCallerId"));
    } else {
      PresentWithNameRequest(id);
    }
    return;
  }
  RouteKnownCaller(id, callerNumber, std::move(callerName), message, false);
}

void clsDaemon::RouteCallerId(int id, const QString &callerNumber, QString callerName,
                              const QString &message) {
  RouteKnownCaller(id, callerNumber, std::move(callerName), message, true);
}

// FindContact leaves the matching contact as the current row of g_rsContacts, and the later reads
// of Name, Priority, Action and Prompt depend on that. An unknown caller is presented in mode 0
// (NORM) and sent to voice mail without a prompt in every other mode, DND included.
void clsDaemon::RouteKnownCaller(int id, const QString &callerNumber, QString callerName,
                                 const QString &message, bool fromCallerIdMessage) {
  auto info = [&](const QString &text) {
    log(SrcClient, CatInfo, id, text, kDataIn, message, LevelDetailed);
  };
  auto receivedFrom = [&] {
    QTreeWidgetItem *node = callNode(id);
    if (node == nullptr)
      throw elementNotFound();
    log(SrcAudioModule, CatMesg, id, QStringLiteral("Received Call from ") + node->text(0), kDataIn,
        message, LevelStandard);
  };
  const bool found = FindContact(callerNumber) >= 0;
  const int mode = m_window->RoutingMode();
  if (!found) {
    receivedFrom();
    if (mode == 0) {
      PresentWithNameRequest(id);
    } else {
      info(QStringLiteral("NORM Mode is NOT Active"));
      SendToVoiceMail(id, QStringLiteral("None"));
    }
    return;
  }
  // Only a caller without a name takes the stored one: trimmed and upper-cased for an incoming
  // call, and as stored for a caller-id answer.
  if (callerName == kNone) {
    const QString stored = requiredText(g_rsContacts, QStringLiteral("Name"));
    callerName = fromCallerIdMessage ? stored : stored.trimmed().toUpper();
    QTreeWidgetItem *node = callNode(id);
    if (node == nullptr)
      throw elementNotFound();
    node->setText(0, callerText(callerName, callerNumber));
  }
  // Logged after the title is final, so the line shows the contact's name.
  receivedFrom();
  switch (mode) {
  case 3:
    info(QStringLiteral("DND Mode is Active"));
    SendToVoiceMail(id, QStringLiteral("None"));
    break;
  case 1:
    info(QStringLiteral("ACH Mode is Active"));
    CarryOutContactAction(id, message);
    break;
  case 2:
    info(QStringLiteral("PRI Mode is Active"));
    // Priority is read through flagValue, so "True", 1 or -1 all mark a priority caller. Other
    // callers go to voice mail with the contact's prompt, which becomes "None" when SendablePrompt
    // refuses it.
    if (flagValue(g_rsContacts.field(QStringLiteral("Priority")))) {
      info(QStringLiteral("Caller is a Priority Caller"));
      PresentWithNameRequest(id);
    } else {
      SendToVoiceMail(id, SendablePrompt(optionalText(g_rsContacts, QStringLiteral("Prompt"))));
    }
    break;
  // Mode 0, and any other value, presents the call.
  default:
    info(QStringLiteral("NORM Mode is Active"));
    PresentWithNameRequest(id);
    break;
  }
}

// Compares each contact's Phone as digits only: a stored "(555) 123-4567" matches the caller
// number 5551234567. A match becomes the current row at its 1-based position, hence row + 1, and a
// miss leaves the recordset past its last row. A Null Phone in any row reached before the match
// throws.
int clsDaemon::FindContact(const QString &callerNumber) {
  if (!g_rsContacts.isOpen())
    throw plat::Error(91, QStringLiteral("Object variable or With block variable not set"));
  const int count = g_rsContacts.recordCount();
  // An empty table returns without moving, so the current row stays where it was.
  if (count == 0)
    return -1;
  g_rsContacts.moveFirst();
  const int phone = g_rsContacts.fieldIndex(QStringLiteral("Phone"));
  if (phone < 0)
    throw plat::Error(3265, QStringLiteral("Item cannot be found in the collection corresponding "
                                           "to the requested name or ordinal."));
  for (int row = 0; row < count; ++row) {
    const QVariant value = g_rsContacts.valueAt(row, phone);
    if (!value.isValid() || value.isNull())
      throw invalidUseOfNull();
    if (DigitsOnly(value.toString()) == callerNumber) {
      // The contact stays the current row for the steps that read it.
      g_rsContacts.setAbsolutePosition(row + 1);
      return row;
    }
  }
  g_rsContacts.moveLast();
  g_rsContacts.moveNext();
  return -1;
}

// Reads the contact's Action and Prompt first, because the scan below moves only g_rsActions. The
// first actions row that has the contact's Action as its Name and a usable function is sent with
// its Data and the prompt. A row passed over lets the scan go on to a later row of the same name.
void clsDaemon::CarryOutContactAction(int id, const QString &) {
  const QVariant actionValue = g_rsContacts.field(QStringLiteral("Action"));
  const QString prompt = SendablePrompt(optionalText(g_rsContacts, QStringLiteral("Prompt")));
  // A closed or empty actions table throws before anything is sent, because the fallback needs the
  // table's first row.
  if (!g_rsActions.isOpen() || g_rsActions.recordCount() == 0)
    throw plat::Error(3021, QStringLiteral("Either BOF or EOF is True, or the current record has "
                                           "been deleted."));
  if (actionValue.isValid() && !actionValue.isNull()) {
    const QString action = actionValue.toString();
    g_rsActions.moveFirst();
    while (!g_rsActions.eof()) {
      if (optionalText(g_rsActions, QStringLiteral("Name")) == action) {
        // Hold sends nothing a contact's call can go to: its row is passed over, as is one of
        // no function and a number that holds nothing to dial (pauses alone, or none).
        const int routing =
            config::ActionFunctionMessage(optionalText(g_rsActions, QStringLiteral("Function")));
        const QString data = optionalText(g_rsActions, QStringLiteral("Data"));
        if (routing == msgCASendCallToNumber && !config::HoldsSomethingToDial(data)) {
          log(SrcClient, CatErro, id,
              QStringLiteral("Error Routing ACH Call, Action: ") + action +
                  QStringLiteral(", the action's Data holds nothing to dial; it is passed over."),
              QStringLiteral("CarryOutContactAction"), data, LevelStandard);
        } else if (routing != 0 && routing != msgCAHoldCall) {
          SendMsg(id, BuildMessage(routing, {data, prompt}), MessageName(routing));
          return;
        }
      }
      g_rsActions.moveNext();
    }
  }
  // No action to carry out: the user's own voice mail, with the contact's prompt.
  g_rsActions.moveFirst();
  // This fallback covers no Action, no row of that name and only unusable rows. The first actions
  // row's Data names the voice mail, as in SendToVoiceMail.
  SendMsg(
      id,
      BuildMessage(msgCASendCallVmail, {optionalText(g_rsActions, QStringLiteral("Data")), prompt}),
      QStringLiteral("msgCASendCallVmail"));
}

// The first actions row holds the voice mail's Data. The missed-call sound plays before the
// message is sent, and only when it is enabled and a sound device exists.
void clsDaemon::SendToVoiceMail(int id, const QString &prompt) {
  if (!g_rsActions.isOpen() || g_rsActions.recordCount() == 0)
    throw plat::Error(3021, QStringLiteral("Either BOF or EOF is True, or the current record has "
                                           "been deleted."));
  g_rsActions.moveFirst();
  const QString message =
      BuildMessage(msgCASendCallVmail, {optionalText(g_rsActions, QStringLiteral("Data")), prompt});
  if (g_bMissedAlert && g_bSoundDevice && m_window != nullptr)
    m_window->PlayWav(g_strMissedAlertWav);
  SendMsg(id, message, QStringLiteral("msgCASendCallVmail"));
}

// With the name unknown and g_bRecordAlways set, the call is not presented yet: msgCAGetCallerName
// is sent, and its answer reaches Present through AttachRecordedName.
void clsDaemon::PresentWithNameRequest(int id) {
  QTreeWidgetItem *node = callNode(id);
  if (node == nullptr)
    throw elementNotFound();
  if (g_bExpandDetails)
    node->setExpanded(true);
  if ((NodeBits(node) & CallNameKnown) == 0 && g_bRecordAlways) {
    SendMsg(id, BuildMessage(msgCAGetCallerName), QStringLiteral("msgCAGetCallerName"));
    return;
  }
  Present(id);
}

// Brings the window up only on a call's first presentation, and never in alert mode 2; the
// CallPresented bit keeps a second Present from doing it again.
void clsDaemon::Present(int id) {
  QTreeWidgetItem *node = callNode(id);
  if (node == nullptr)
    throw elementNotFound();
  if ((NodeBits(node) & CallPresented) == 0) {
    if (g_lngAlertMode != 2)
      m_window->PresentWindow();
    // The node is fetched again after PresentWindow, and a call that ended meanwhile throws
    // elementNotFound.
    node = callNode(id);
    if (node == nullptr)
      throw elementNotFound();
    SetNodeBits(node, NodeBits(node) | CallPresented);
  }
  // CallActionable is set on every Present, repeated or not, before the buttons are refreshed.
  SetNodeBits(node, NodeBits(node) | CallActionable);
  m_window->RefreshCallButtons();
}

} // namespace hox

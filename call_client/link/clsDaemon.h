#pragma once

// The audio-module listener: the server's audio module opens one TCP connection per call
// presented to this desk, on the switchboard port plus one, and sends HOX messages on it. Each
// connection becomes a call record in the call window's tree (modCallRecords.h); the incoming
// call and the caller id go through the routing at once, in the message handler; the console
// sends its instructions through SendMsg; the audio module's end of the call closes the
// connection, and the end of the connection removes the record.
//
// Only the switchboard's own address (the one the login stored, resolved once when it is a host
// name) may connect; any other peer is closed. The call ids are the listener's connection ids
// (1 to 32767); the pending flags grow with them.
//
// The listener listens on every address of each family the switchboard's address has (IPv4,
// IPv6 or both), so that the audio module reaches it over the family the login used, so it bounds
// what any peer can make of it: the audio module sends its incoming call as soon as it connects, so
// a connection that sends nothing within SilenceTimeoutMs is closed, and at most
// MaxSilentConnections wait unheard: a new one closes the oldest silent one, never one whose bytes
// have come, so a real call that speaks before that many more connect is always taken (the bound is
// set above what the listener accepts in a second, and the process's open-file limit is raised to
// its hard limit to hold them); at most MaxOpenCalls connections that have sent something stay open
// (one more is closed unread). A refused peer, a connection closed for its silence or to make room,
// one refused for want of room, and an instruction sent again on a call the audio module has not
// ended (the call window repeats it each second) each get one log line; more of the same kind
// within PeerLogIntervalMs are counted and told in one summary line at its end (and at the class
// end).
//
// Everything runs on the user-interface thread. Sends pump the event loop, so other handlers can
// run inside one; every step finds its call again by key. The object may be deleted by a
// handler that runs inside one of its own (the window's unload).

#include <QAbstractSocket>
#include <QHash>
#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>

#include <memory>

class QTimer;
class QTreeWidget;
class QTreeWidgetItem;

namespace plat::net {
class IpDaemon;
}

namespace hox {

class clsFTPPort;

// What the listener drives in the call window.
class CallWindow {
public:
  virtual ~CallWindow() = default;
  virtual QTreeWidget *CallTree() = 0;
  // The selected index of the routing list (0 NORM, 1 ACH, 2 PRI, 3 DND), read at each decision.
  virtual int RoutingMode() const = 0;
  // Status bar panel 2 shows the calls of the day.
  virtual void SetPanelText(int panel, const QString &text) = 0;
  virtual void PlayWav(const QString &path) = 0;
  // The once-a-second hold and no-answer supervision: the listener arms it with each call.
  virtual QTimer *HoldingCallsTimer() = 0;
  // Brings the call window forward (the pop-up alert).
  virtual void PresentWindow() = 0;
  // g_bNodeClickByCode, then the tree's node click with the selected node: the buttons follow
  // the selected call (the first call when none is selected, all off on an empty tree).
  virtual void RefreshCallButtons() = 0;
  // Import Configuration and Export Configuration.
  virtual void SetConfigEntriesEnabled(bool enabled) = 0;
  // The transfer picker lets go of a call whose connection has ended.
  virtual void CallTerminated(int id) = 0;
  // Closes the recorded-name player when it holds this recording file, which is about to be
  // replaced; a name of another call that the user listens to plays on.
  virtual void CloseNamePlayer(const QString &file) = 0;
};

class clsDaemon : public QObject {
  Q_OBJECT
public:
  explicit clsDaemon(CallWindow *window, QObject *parent = nullptr);
  ~clsDaemon() override;

  // Class start: listens on g_lngDaemonPort. A failure is logged and raises DaemonError (the
  // owner connects to it before calling this); false then.
  bool Class_Initialize();
  // Why the listener could not start, in the user's words (the port, and that another program
  // uses it when so); empty while it has not failed.
  QString StartFailure() const { return m_startFailure; }
  // Whether the listener could start now for the switchboard at switchboard on port: empty when
  // so; else, when another program holds the port, the words StartFailure() would give. The
  // login asks before anything is registered, so that the desk is refused there and stays up.
  static QString PortTakenText(const QString &switchboard, int port);

  // True stops accepting new connections (open ones go on); false listens again. When the port
  // cannot be taken again (another program holds it now), the program goes on without a
  // listener and tries again every ResumeRetryMs until it listens; ResumeFailed says so once.
  void setDaemonPause(bool bPause);
  bool ResumeOwed() const { return m_bResumeOwed; }
  // Sends a complete message built by the caller on the call's connection; strMessageId is its
  // name ("msgCAAcceptCall", ...) for the log and the pending flag. A failed send is logged,
  // the connection closed and the record removed at once.
  void SendMsg(int intConnId, const QString &strMessage, const QString &strMessageId);

  // The port listened on (0 when not listening) and the open connections.
  int LocalPort() const;
  int ConnectionCount() const;
  bool IsConnected(int intConnId) const;
  // True while the call waits for the client to send it somewhere.
  bool CallPending(int intConnId) const { return m_bCallPending.value(intConnId, false); }
  // The addresses accepted as the audio module's (the switchboard's).
  QList<QHostAddress> AcceptedPeers() const { return m_peers; }

  // Read at class start; tests shorten them.
  int SilenceTimeoutMs = 15000;
  // Lowered at class start to what the open-file limit leaves, when it leaves less.
  int MaxSilentConnections = 4096;
  int MaxOpenCalls = 128;
  int PeerLogIntervalMs = 60000;
  int ResumeRetryMs = 30000;

signals:
  // The listener cannot be started or paused: the owner ends the program.
  void DaemonError();
  // Listening again after a pause failed (strDescription says why); it is tried again.
  void ResumeFailed(const QString &strDescription);
  // Listening again after such a failure.
  void Resumed();

private:
  void m_uctlDaemon_Connected(int ConnectionId, int StatusCode, const QString &Description);
  void m_uctlDaemon_Disconnected(int ConnectionId, int StatusCode, const QString &Description);
  void m_uctlDaemon_DataIn(int ConnectionId, const QString &Text);

  // Call records.
  void OpenRecord(int id, QString work, QString *callerNumber, QString *callerName);
  void SetCallerId(int id, const QString &text, QString *callerNumber, QString *callerName);
  void AttachRecordedName(int id, const QString &path, const QString &message);
  // Routing.
  void RouteIncomingCall(int id, const QString &callerNumber, QString callerName,
                         const QString &message);
  void RouteCallerId(int id, const QString &callerNumber, QString callerName,
                     const QString &message);
  void RouteKnownCaller(int id, const QString &callerNumber, QString callerName,
                        const QString &message, bool fromCallerIdMessage);
  int FindContact(const QString &callerNumber);
  void CarryOutContactAction(int id, const QString &message);
  void SendToVoiceMail(int id, const QString &prompt);
  void PresentWithNameRequest(int id);
  void Present(int id);

  bool allowedPeer(const QString &address) const;
  // The limited log of refused and silent peers and of repeated instructions.
  enum class PeerEvent { Refused, Silent, Evicted, Full, Repeated, Count };
  // detail: the refused address, or the repeated message's name.
  void notePeer(PeerEvent event, int id, const QString &detail);
  void flushPeerLog();
  void resolveSwitchboard();
  QAbstractSocket::NetworkLayerProtocol listenerFamily() const;
  void closeConnection(int id);
  void releaseListener();
  void log(int source, int category, int connId, const QString &text, const QString &procedure,
           const QString &body, int level);
  QTreeWidgetItem *callNode(int id) const;

  CallWindow *m_window;
  plat::net::IpDaemon *m_uctlDaemon = nullptr;
  QHash<int, bool> m_bCallPending;
  QList<QHostAddress> m_peers;
  QSet<int> m_refused;              // connections turned away: their end is no call's
  QHash<int, QString> m_lastSent;   // each call's last instruction, to tell a repeat
  QTimer *m_peerLogTimer = nullptr; // runs while further events are only counted
  QTimer *m_resumeTimer = nullptr;  // runs while a resume is owed
  bool m_bResumeOwed = false;
  QString m_startFailure;
  int m_startError = 0;
  struct Told {
    bool quiet = false; // its line was logged this period: more are only counted
    int count = 0;
  };
  Told m_told[int(PeerEvent::Count)];
  QString m_lastRefused;
};

} // namespace hox

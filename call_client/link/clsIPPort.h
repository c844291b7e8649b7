#pragma once

// The lasting switchboard connection: registers the extension with the routing mode, keeps the
// message counts in the call window's status bar and follows the switchboard's claims on the
// extension. Every event of the link goes through one state machine (SwitchboardLinkState.h);
// PortStatus reads its state: 0 idle, 1 connected, 2 registered, -1 shut down by the user,
// -2 usurped, -3 network error.

#include "call_client/link/SwitchboardLinkState.h"

#include <QObject>
#include <QString>

#include <memory>

class QTimer;

namespace plat::net {
class IpPort;
}

namespace hox {

// What the connection drives in the call window.
class SwitchboardWindow {
public:
  virtual ~SwitchboardWindow() = default;
  // The selected index of the routing list (0 NORM, 1 ACH, 2 PRI, 3 DND).
  virtual int RoutingMode() const = 0;
  // The reconnect timer: an interval above 0 arms it, 0 stops it.
  virtual QTimer *ReconnectTimer() = 0;
  // Status bar panel 1 to 3 text.
  virtual void SetPanelText(int panel, const QString &text) = 0;
  // Panel 1's picture: connected or lost.
  virtual void SetStatusPicture(bool connected) = 0;
  virtual void PlayWav(const QString &path) = 0;
  // True once the program is ending: a question of the link closed by the end answers nothing.
  virtual bool EndPending() const { return false; }
};

class clsIPPort : public QObject {
  Q_OBJECT
public:
  explicit clsIPPort(SwitchboardWindow *window, QObject *parent = nullptr);
  ~clsIPPort() override;

  int PortStatus() const { return LinkPortStatus(m_state); }
  LinkState State() const { return m_state; }
  // True while the connection stands (a close the switchboard made while reception was held
  // counts as gone).
  bool LinkStands() const;
  void setDataInPause(bool bPause);
  void DisconnectExtension();
  void RegisterExtension();
  void UpdateMessages();
  void UpdateRoutingStatus();

  // The mode code sent with 4000, 4010 and 4040.
  int ModeCode() const;

  // The wait for a connection (15 s) and the reconnect interval (30 s); tests shorten them.
  int ConnectDeadlineMs = 15000;
  int ReconnectIntervalMs = 30000;

signals:
  void SBStatusChange(int lngStatusCode);

private:
  // The one place each event goes through.
  void handle(LinkEvent event);
  void connectLink();
  void sendRegister();
  void askInUse();
  void showRegistered();
  void reportLost();
  void reportEnded();
  void onConnected(int StatusCode, const QString &Description);
  void onDisconnected(int StatusCode, const QString &Description);
  void onDataIn(const QString &Text);
  void onPortError(int ErrorCode, const QString &Description);
  void armReconnect(int ms);
  bool sendLogged(int id, const QStringList &fields, const QString &procedure,
                  const QString &failText, const QString &sentText, int sentCategory);
  void log(int source, int category, const QString &text, const QString &procedure,
           const QString &body, int level);
  void releasePort();

  SwitchboardWindow *m_window;
  plat::net::IpPort *m_uctlIPPort = nullptr;
  LinkState m_state = LinkState::Idle;
  // The counts of the status update being handled.
  int m_newCount = 0;
  int m_savedCount = 0;
  // While an attempt is awaited, the registration it calls for waits for the wait's end.
  bool m_connectWaiting = false;
  bool m_registerDue = false;
};

} // namespace hox

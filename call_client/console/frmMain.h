#pragma once

// The call window "Hoxline": loads the configuration (InitConfig), downloads the server's system
// database and command files, opens and drives the switchboard connection, and runs the
// program until its unload. Sections below: start-up and configuration load, switchboard
// connection, shut-down (here); routing, menus, tray and sounds; calls and the audio-module
// listener (later additions fill them).

#include "call_client/link/clsIPPort.h"

#include <QMainWindow>
#include <QString>

#include <memory>

class QComboBox;
class QLabel;
class QMenu;
class QPushButton;
class QSystemTrayIcon;
class QTimer;
class QTreeWidget;

namespace plat::media {
class WaveDevice;
}

namespace hox {

class clsFTPPort;

class frmMain : public QMainWindow, public SwitchboardWindow {
  Q_OBJECT
public:
  explicit frmMain(QWidget *parent = nullptr);
  ~frmMain() override;

  // --- Start-up and configuration load ---
  // Runs the load; false when the program ends (the load failed or the own mailbox is missing).
  bool Form_Load();
  // True once the program has been told to end (unload done, or an immediate end).
  bool ProgramEnded() const { return m_ended; }
  int ExitCode() const { return m_exitCode; }

  // --- Public procedures used by the other parts of the program ---
  void PlayWav(const QString &path) override;
  void ForceForegroundWindow(QWidget *window);
  clsIPPort *IPPort() const { return m_objIPPort.get(); }

  // SwitchboardWindow
  int RoutingMode() const override;
  QTimer *ReconnectTimer() override { return tmrReconnect; }
  void SetPanelText(int panel, const QString &text) override;
  void SetStatusPicture(bool connected) override;

  // Controls, named as the window's users know them.
  QTreeWidget *tviewCalls;
  QPushButton *cmdAccept;
  QPushButton *cmdName;
  QPushButton *cmdID;
  QLabel *Label1;
  QComboBox *cboRouting;
  QPushButton *cmdAction[16]; // 1 to 15; [0] unused
  QLabel *panelStatus;
  QLabel *panelStatusPicture;
  QLabel *panelCalls;
  QLabel *panelMessages;
  QTimer *tmrSignaling;
  QTimer *tmrHoldingCalls;
  QTimer *tmrReconnect;
  plat::media::WaveDevice *mmcSoundFX;
  plat::media::WaveDevice *mmcNamePlayer;
  QSystemTrayIcon *uctlTray = nullptr;
  QMenu *mnuFile;
  QMenu *mnuSetup;
  QMenu *mnuDetail;
  QMenu *mnuView;
  QMenu *mnuHelp;
  QAction *mnuImport, *mnuExport, *mnuExit, *mnuConfig, *mnuStandardLogging, *mnuDetailedLogging,
      *mnuDebugLogging, *mnuContacts, *mnuPhoneBook, *mnuConsole, *mnuCallLog, *mnuAbout;

  // Whether the status-2 handling has made the audio-module listener.
  bool ListenerCreated() const { return m_listenerCreated; }
  // Made on the first registration; the listener's class plugs in here.
  std::function<void()> createListener;

signals:
  void Unloaded();

protected:
  void closeEvent(QCloseEvent *event) override;
  void changeEvent(QEvent *event) override;

private:
  // --- Start-up and configuration load ---
  void InitConfig();
  void buildMenus();
  void logEvent(int source, int category, const QString &text, const QString &procedure, int level);
  // --- Switchboard connection ---
  void m_objIPPort_SBStatusChange(int lngStatusCode);
  void tmrReconnect_Timer();
  void checkLoggingMenu(int level);
  // --- Shut-down ---
  void Form_Unload();
  void endProgram(int code);

  std::unique_ptr<clsIPPort> m_objIPPort;
  std::unique_ptr<clsFTPPort> m_objFTPPort;
  bool m_listenerCreated = false;
  bool m_unloaded = false;
  bool m_ended = false;
  int m_exitCode = 0;
};

} // namespace hox

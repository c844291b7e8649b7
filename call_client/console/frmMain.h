#pragma once

// The call window "Hoxline": loads the configuration (InitConfig), downloads the server's system
// database and command files, opens and drives the switchboard connection, makes the
// audio-module listener on the first registration, and runs the program until its unload.
// Sections: start-up and configuration load, switchboard connection, shut-down, routing, menus,
// tray and sounds (frmMain.cpp); call handling (frmMainCalls.cpp).

#include "call_client/link/clsDaemon.h"
#include "call_client/link/clsIPPort.h"

#include <QElapsedTimer>
#include <QHash>
#include <QMainWindow>
#include <QString>

#include <functional>
#include <memory>
#include <utility>
#include <vector>

class QComboBox;
class QKeyEvent;
class QLabel;
class QMenu;
class QPushButton;
class QSystemTrayIcon;
class QTimer;
class QTreeWidget;
class QTreeWidgetItem;

namespace plat::media {
class WaveDevice;
}

namespace hox {

class clsFTPPort;
class frmInteractive;

class frmMain : public QMainWindow, public SwitchboardWindow, public CallWindow {
  Q_OBJECT
public:
  explicit frmMain(QWidget *parent = nullptr);
  ~frmMain() override;

  // --- Start-up and configuration load ---
  // Runs the load; false when the program ends (the load failed or the own mailbox is missing).
  bool Form_Load();
  // True once the program has been told to end (unload done, or an immediate end).
  bool ProgramEnded() const { return m_ended; }
  // Every end of the running program goes through here: the extension taken over, No to
  // "Extension In Use", the link shut down, a failed listener, an import. The end is kept and
  // carried out whatever the user is asked meanwhile: the questions and boxes open over the
  // program close (their askers find the end pending and do nothing more), and the window's
  // close follows once none is open (held, like any close, while a wait of the window runs).
  // code is the program's exit status; a failure's 1 outranks a 0.
  void RequestEnd(int code);
  // A terminating error of the running program (the extension taken over, a failed listener):
  // the end is asked for at once, and its box (text, title) is shown by the unload, once the
  // end has closed every question open over the program, so that it never stands over one that
  // can no longer be answered.
  void EndWithNotice(int code, const QString &text, const QString &title);
  // Makes the program's one end (plat::ui::ProgramEnd) this window's: an end asked for there
  // closes what is open over the window, then unloads it.
  void TakeProgramEnd();
  // True from an end's request until the program has ended.
  bool EndPending() const override { return m_endPending && !m_ended; }
  int ExitCode() const { return m_exitCode; }

  // --- Public procedures used by the other parts of the program ---
  void SetButtonMode(int lngBitField);
  void PlayWav(const QString &strWavFile) override;
  void PlayName(const QString &strWavFile);
  // Raises plat::Error when the switchboard link cannot be paused or resumed.
  void PauseComm(bool bPause);
  void ForceForegroundWindow(QWidget *window);
  clsIPPort *IPPort() const { return m_objIPPort.get(); }
  clsDaemon *Daemon() const { return m_objDaemon.get(); }

  // SwitchboardWindow
  int RoutingMode() const override;
  QTimer *ReconnectTimer() override { return tmrReconnect; }
  void SetPanelText(int panel, const QString &text) override;
  void SetStatusPicture(bool connected) override;
  // CallWindow
  QTreeWidget *CallTree() override { return tviewCalls; }
  QTimer *HoldingCallsTimer() override { return tmrHoldingCalls; }
  void PresentWindow() override { ForceForegroundWindow(this); }
  void RefreshCallButtons() override;
  void SetConfigEntriesEnabled(bool enabled) override;
  void CloseNamePlayer(const QString &file) override;

  // The icon the window and the tray show: "PHONE", or "DND-PHONE" in DND mode.
  QString TrayIconName() const { return m_trayIcon; }
  // Whether the desktop has a notification area now (tests set their own; empty restores
  // QSystemTrayIcon's own check).
  static void SetTrayCheck(std::function<bool()> check);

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
  // Looks again for a notification area: one that appears later gets the icon.
  QTimer *tmrTray;
  plat::media::WaveDevice *mmcSoundFX;
  plat::media::WaveDevice *mmcNamePlayer;
  // Made with the window; shown only while the desktop has a notification area. The window
  // hides on minimise only while the icon shows, so that it can always be found again.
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

  // The Configuration menu and the Space key: HoxConfig's window forward, or HoxConfig started.
  void mnuConfig_Click();
  // Routing-list choice (the user's, or the load's selection of the stored mode).
  void cboRouting_Click();

  // call handling
public:
  // The tree's node click: the buttons follow the node's call (Node may be nullptr).
  void tviewCalls_NodeClick(QTreeWidgetItem *Node);
  // The listener's end of a call: the transfer picker lets go of it.
  void CallTerminated(int intConnId) override;
  // Unload and minimise: the picker and the views' window are unloaded (the picker gives back a
  // call it holds).
  void UnloadPicker();
  // The transfer picker, made on its first use; it serves the calls' transfers only.
  frmInteractive *Interactive();
  // The View menu's window for the contacts and the phonebook, made on its first use.
  frmInteractive *View();
  // True while a presented call waits for the user (the tray icon flashes, or the window asks
  // for attention where there is no notification area).
  bool TrayFlashing() const { return m_bTrayFlashing; }

private:
  // Connects the call buttons, the tree's click, the supervision and signalling timers and the
  // View menu's ACH Contacts and Selvane Phonebook; the constructor calls it last.
  void initCallHandling();
  void cmdAccept_Click();
  void cmdName_Click();
  void cmdID_Click();
  void cmdAction_Click(int Index);
  void tmrSignaling_Timer();
  // A key reaches the call tree: a call or line it selects counts as the user's click.
  void KeySelectingCall();
  void tmrHoldingCalls_Timer();
  void mnuContacts_Click();
  void mnuPhoneBook_Click();
  void showView(bool contacts);
  // An action that asks at the desk, pressed for a call while the picker holds another: the press
  // is not carried out, the call stays actionable and the user is told; the picker comes forward.
  void pickerInUse(const QString &key, int connId, const QString &function);
  void SetTrayFlashing(bool flashing);
  QTreeWidgetItem *selectedNode() const;
  // Marks the selected call attended and not actionable; its key, empty when none is selected.
  QString markSelectedCallAttended();
  void callButton(const char *button, int level, int id, const char *name);
  void callLog(int category, int connId, const QString &text, const QString &procedure,
               const QString &body, int level);
  void sendOnCall(int connId, const QString &message, const QString &messageName);
  QStringList supervisedCallKeys() const;
  // Logs a handler's failure and shows the "Application Error!" box naming it as not done; the
  // window and its calls stay. A timer's (tick) is told once until one of its ticks goes through.
  void reportCallError(const QString &text, int number, const QString &description,
                       const QString &procedure, bool tick);
  // The timers whose last tick failed and was told.
  QStringList m_failingTicks;

  frmInteractive *m_frmInteractive = nullptr;
  frmInteractive *m_frmView = nullptr;
  QTimer *m_tmrFlash = nullptr;
  bool m_bFlashOn = false;
  bool m_bTrayFlashing = false;
  bool m_bInHoldingTick = false;
  bool m_bKeySelecting = false;
  // When each key now down went down, on m_keyClock, as this program saw it go down (a key held
  // since before, in another window or program, is not in it).
  QHash<int, qint64> m_keysDown;
  QElapsedTimer m_keyClock;
  // Stamps each call the listener has just made actionable with the moment it appeared.
  void noteAppearedCalls();
  // True when the key of this press went down after the selected call appeared: a key already
  // down (or repeating) when a call comes never acts on that call.
  bool pressIsForSelectedCall(const QKeyEvent *press) const;
  // end of call handling

signals:
  void Unloaded();

protected:
  void closeEvent(QCloseEvent *event) override;
  void changeEvent(QEvent *event) override;
  bool eventFilter(QObject *watched, QEvent *event) override;

private:
  // --- Start-up and configuration load ---
  void InitConfig();
  // Ends the program at once from its load, as a configuration it cannot work with does.
  void endAtOnce();
  // Ends it so for a stored extension the login would refuse, saying why.
  void endForExtension(const QString &why);
  void buildMenus();
  void logEvent(int source, int category, const QString &text, const QString &procedure, int level);
  // --- Switchboard connection and listener ---
  void m_objIPPort_SBStatusChange(int lngStatusCode);
  void m_objDaemon_DaemonError();
  void m_objDaemon_ResumeFailed(const QString &strDescription);
  void tmrReconnect_Timer();
  void checkLoggingMenu(int level);
  // --- Shut-down ---
  void Form_Unload();
  // The unload's store of the logging level and the windows' places into HoxConfig.mdb: another
  // program holding it past one wait is told, naming what was not kept.
  void StoreAtEnd();
  void endProgram(int code);
  // The pending end's close, once no question or box is open over the program.
  void carryOutEnd();
  // --- Routing, menus, tray and sounds ---
  void setModeIcon(const QString &name);
  // Shows the icon when a notification area is there, hides it when there is none; true while
  // it shows.
  bool refreshTray();
  void uctlTray_Click();
  void mnuCallLog_Click();
  void playOn(plat::media::WaveDevice *player, const QString &path, const QString &procedure,
              const QString &what);

  std::unique_ptr<clsIPPort> m_objIPPort;
  std::unique_ptr<clsDaemon> m_objDaemon;
  std::unique_ptr<clsFTPPort> m_objFTPPort;
  QString m_trayIcon = QStringLiteral("PHONE");
  bool m_listenerCreated = false;
  // The load showed the window at its restored place; only then is its place worth keeping.
  bool m_bPlaced = false;
  bool m_unloaded = false;
  bool m_ended = false;
  int m_exitCode = 0;
  bool m_endPending = false;
  int m_endCode = 0;
  // The terminating errors' boxes the unload shows: text, title.
  std::vector<std::pair<QString, QString>> m_endNotices;
};

} // namespace hox

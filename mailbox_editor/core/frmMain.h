#pragma once

// TLX's main window: the five settings areas as buttons and as the User menu, the
// administrator's lists, Help, and the clean-up of the local cache when it closes.

#include <QMainWindow>

#include <array>
#include <functional>

class QAction;
class QGroupBox;
class QMenu;
class QProgressBar;
class QPushButton;
class QStatusBar;

namespace tlx {

class frmMain : public QMainWindow {
  Q_OBJECT
public:
  explicit frmMain(QWidget *parent = nullptr);
  ~frmMain() override;

  // A settings command: the loader fetches the area's data (True when ready), the dialog shows
  // it modally. The dialogs are registered through RegisterMainDialog (modMainEntries.h).
  using Loader = std::function<bool(frmMain &)>;
  using Dialog = std::function<void(frmMain &)>;
  struct MainCommand {
    Loader loader; // none: the dialog uses what the login fetched
    Dialog dialog;
  };
  static constexpr int kUserCommands = 5;
  static constexpr int kAdminCommands = 2;
  static std::array<MainCommand, kUserCommands> UserCommands;
  static std::array<MainCommand, kAdminCommands> AdminCommands;

  QGroupBox *Frame3;
  std::array<QPushButton *, 6> Command2{};
  QProgressBar *ProgressBar1;
  QStatusBar *StatusBar1;
  QMenu *mnuFileMenu;
  QAction *mnuExit;
  QMenu *mnuUserMenu;
  std::array<QAction *, 5> mnuUser{};
  QMenu *mnuAdministratorMenu;
  std::array<QAction *, 2> mnuAdmin{};
  QMenu *mnuHelpMenu;
  QAction *mnuAbout;

  void SetMenuEnabled(bool bEnabled);
  void SaveAndDisableMainMenu();
  void RestoreMainMenu();
  bool Busy() const { return m_bBusy; }

  // The settings loaders: each fetches its area into the local cache and the records, writing
  // its progress to this window, and returns True when the area's dialog may open. Their bodies
  // live in the loader modules (modGreetingLoader, modNotifyLoader, ...).
  bool DSGetGreetings();
  bool DSGetUserNotifySettings();
  bool DSGetLocatorSettings();
  bool DSGetEMailSettings();
  bool DSGetEMailMasterList();
  bool DSGetSubscribers();

  // Handlers, reachable as the user reaches them.
  void Command2_Click(int Index);
  void mnuUser_Click(int Index);
  void mnuAdmin_Click(int Index);
  void mnuAbout_Click();
  // The Exit button and menu item: unloads the window, busy or not.
  void Exit();

protected:
  void closeEvent(QCloseEvent *event) override;
  void keyPressEvent(QKeyEvent *event) override;
  bool eventFilter(QObject *watched, QEvent *event) override;

private:
  void Form_Load();
  void Form_Unload();
  void RunMainCommand(int Index, bool bFromMenu);
  // Entry: the User commands' indexes, then the administrator's (see MainEntry).
  bool RunCommand(int Entry);
  void Command2_MouseMove(int Index);
  void Frame3_MouseMove();
  void setHoverLook(int Index, bool bOn);

  int m_intHovered = -1;
  bool m_bBusy = false;
  std::array<bool, 7> m_bSavedButtonStates{};
  bool m_bUnloaded = false;
  bool m_bExitFromCode = false;
  // The user closed the window while a command ran outside any wait: carried out once it ends.
  bool m_bCloseAsked = false;
};

} // namespace tlx

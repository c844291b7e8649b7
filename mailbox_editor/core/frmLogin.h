#pragma once

// TLX's login window. Its load is the program's start-up; its Login button finds the server,
// logs the mailbox on to the data service and fetches the mailbox's record, then opens the
// main window.

#include <QDialog>

#include <memory>

class QCheckBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QStatusBar;
class QTimer;

namespace plat::net {
class FtpControl;
class UdpPort;
} // namespace plat::net

namespace plat::ui {
class SingleInstance;
}

namespace plat::ui {
class WaitGuard;
}

namespace tlx {

class frmSplash;

class frmLogin : public QDialog {
  Q_OBJECT
public:
  explicit frmLogin(QWidget *parent = nullptr);
  ~frmLogin() override;

  // The start-up: one running copy, splash, settings, window place and fields, first-run
  // wizard; shows the window. Afterwards ProgramEnding() tells whether TLX is to end instead.
  void Form_Load();
  // A server named on the command line: it fills the server field for this run, before
  // Form_Load, and is not stored as the user's setting unless the user edits the field.
  void SetServerForThisRun(const QString &strServer) {
    m_strServerForThisRun = strServer.trimmed();
  }

  QLabel *lblMailbox;
  QLineEdit *txtMailbox;
  QLabel *lblPassword;
  QLineEdit *txtPassword;
  QCheckBox *ckbSavePassword;
  QLabel *lblIPAddress;
  QLineEdit *txtIPAddress;
  QPushButton *cmdLogin;
  QPushButton *cmdCancel;
  QStatusBar *StatusBar1;
  QProgressBar *ProgressBar1;
  QTimer *Timer1;
  plat::net::FtpControl *FTP1;

  bool ExecuteDCMD(const QString &strCmdString, QString &strResponseStr);
  bool DSGetUserInfo();
  bool LocateSwitchboard();

  // How long the splash stays up at start, in milliseconds after its first 100.
  static int SplashMilliseconds;

protected:
  void closeEvent(QCloseEvent *event) override;
  void keyPressEvent(QKeyEvent *event) override;
  bool eventFilter(QObject *watched, QEvent *event) override;

private:
  void txtMailbox_Change();
  void txtPassword_Change();
  void txtIPAddress_Change();
  void ckbSavePassword_Click();
  // Stores the fields that differ from the settings, in one change, with any value kept
  // unstored earlier; false when the settings could not take them.
  bool StoreFields();
  // Names the values the settings could not take, and why, in a box over the window.
  void TellUnstoredSettings();
  void cmdLogin_Click();
  void cmdCancel_Click();
  void m_UDPPort1_DataIn(const QByteArray &Datagram, const QString &SourceAddress, int SourcePort);
  void Timer1_Timer();
  void SetControlsEnabled(bool bEnabled);
  void ShowWizard();
  void FinishLogin();
  void ResetFTP();

  std::unique_ptr<plat::ui::SingleInstance> m_instance;
  std::unique_ptr<frmSplash> m_splash;
  QString m_strServerForThisRun;
  std::unique_ptr<plat::net::UdpPort> m_UDPPort1;
  bool m_bFound = false;
  // The server field held a port that is not a number; the attempt just goes back to waiting.
  bool m_bBadServerField = false;
  // The switchboard search was left by a close or Escape.
  bool m_bSearchCut = false;
  // The last statement of the log-on check got no answer within the reply time-out.
  bool m_bNoAnswer = false;
  // The successful Login stored the window's place with the fields (or kept it unstored).
  bool m_bPlaceStored = false;
  // Login's wait, while it runs: its own close on success is not held.
  plat::ui::WaitGuard *m_loginWait = nullptr;
};

} // namespace tlx

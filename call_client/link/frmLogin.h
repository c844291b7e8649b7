#pragma once

// HoxClient's login window ("HOX Switchboard Login"): extension, password and switchboard
// address (blank: found by a broadcast); validated on a short connection to the switchboard
// (4030) and by a logon to the data service; on success the login fields go into the Options
// row of HoxConfig.mdb and the password into g_strPassword.
//
// Use: construct, Form_Load() (false: the program ends, e.g. the wizard was cancelled), then
// exec(). g_bLoggedIn tells the result once it has closed.
//
// HoxConfig shows the same window through setConfigVariant: its lines go to HoxConfig's log
// writer, LoggingDetail is not read, a switchboard that is not found reads "Switchboard Could
// Not be Found, Try Again!" in the status bar, and the data-service check is HoxConfig's.

#include "platform/db/Connection.h"
#include "platform/db/Recordset.h"

#include <QDialog>
#include <QString>

#include <functional>
#include <memory>

class QCheckBox;
class QLineEdit;
class QPushButton;
class QLabel;
class QStatusBar;
class QTimer;

namespace plat::fs {
class FileLock;
} // namespace plat::fs

namespace plat::net {
class IpPort;
class UdpPort;
} // namespace plat::net

namespace hox {

class clsFTPPort;

class frmLogin : public QDialog {
  Q_OBJECT
public:
  explicit frmLogin(QWidget *parent = nullptr);
  ~frmLogin() override;

  bool Form_Load();
  bool LocateSwitchboard();
  void cmdLogin_Click();
  void cmdCancel_Click();

  struct ConfigVariant {
    // HoxConfig's LogEvent(source, category, text, procedure, body).
    std::function<void(int, int, const QString &, const QString &, const QString &)> log;
    // HoxConfig's data-service check (user, password, host).
    std::function<bool(const QString &, const QString &, const QString &)> locateDataServer;
  };
  void setConfigVariant(ConfigVariant variant);
  bool IsConfigVariant() const { return m_config != nullptr; }

  QString StatusText() const;
  // True when a fatal error ended the window (the program ends).
  bool FatalError() const { return m_fatal; }

  QLineEdit *txtExtension;
  QLineEdit *txtPassword;
  QCheckBox *chkSavePass;
  QLineEdit *txtIPAddress;
  QPushButton *cmdLogin;
  QPushButton *cmdCancel;
  QStatusBar *StatusBar1;
  // The status line's text, on two lines where one does not hold it whole.
  QLabel *lblStatus;
  QTimer *LogonTimer;
  QTimer *Timer1; // 10 s per wait; tests shorten it

protected:
  void closeEvent(QCloseEvent *event) override;
  void reject() override;
  bool eventFilter(QObject *watched, QEvent *event) override;

private:
  void log(int source, int category, const QString &text, const QString &procedure, int level,
           const QString &body = {}) const;
  void setStatus(const QString &text);
  void enableFields(bool enabled);
  void failField(QLineEdit *box, const QString &text, const QString &title, int icon,
                 const QString &status = {});
  void fatal(const QString &firstLine, const QString &logText, const QString &procedure, int number,
             const QString &description);
  bool storeLogin();
  // HoxConfig.mdb's lock for the login's store, waited for with the window's events running;
  // false (told in the window, the login not stored, the fields kept) when another program kept it.
  bool takeConfigLock();
  // Whether the port the call window listens on is free; false (told in the window, the fields
  // kept) when another program holds it.
  bool listenerPortFree();
  void releaseControls();
  void onDatagram(const QByteArray &Datagram, const QString &SourceAddress, int SourcePort);
  void onConnected(int StatusCode, const QString &Description);
  void onDataIn(const QString &Text);
  void onTimer1();
  // The user left the login's wait (its close, Escape, the program's end): the attempt and the
  // checks, which change nothing, end at once and tell nothing.
  bool leftByUser() const;

  plat::db::Connection m_cnOptions;
  plat::db::Recordset m_rsOptions;
  // The file m_cnOptions opened (FileIdentity): HoxConfig may put another in its place.
  QString m_configIdentity;
  int m_lngPort = 207;
  bool m_bWaitOver = false;
  // The switchboard search was left by a close or Escape.
  bool m_bSearchCut = false;
  bool m_bLoginBusy = false;
  bool m_bReplied = false;
  bool m_closing = false;
  bool m_fatal = false;
  int m_connectError = 0;
  QString m_connectDescription;
  // HoxConfig.mdb's lock, from a login's success to its store.
  std::unique_ptr<plat::fs::FileLock> m_configLock;
  std::unique_ptr<plat::net::UdpPort> m_UDPPort1;
  std::unique_ptr<plat::net::IpPort> m_IPPort1;
  std::unique_ptr<ConfigVariant> m_config;
};

} // namespace hox

#pragma once

// The owner's first name, last name and password: stored in the mailbox's row and its directory
// rows on the server over the dialog's own data-service connection, then in the program.

#include <QDialog>

#include <array>

class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QStatusBar;

namespace plat::net {
class FtpControl;
}

namespace tlx {

class dlgEditName : public QDialog {
  Q_OBJECT
public:
  explicit dlgEditName(QWidget *parent = nullptr);
  ~dlgEditName() override;

  // Fills the boxes from the program's values, then shows the dialog modally.
  int exec() override;

  std::array<QLabel *, 3> Label1{};
  QLineEdit *txtFirstName;
  QLineEdit *txtLastName;
  QLineEdit *txtPassword;
  QPushButton *OKButton;
  QPushButton *CancelButton;
  QProgressBar *ProgressBar1;
  QStatusBar *StatusBar1;
  plat::net::FtpControl *FTP1;

  bool ExecuteDCMD(const QString &strCmdString, QString &strResponseStr);

  // The login refuses an empty password and allows ten characters at most.
  static constexpr int kPasswordMaxLength = 10;

public slots:
  void reject() override;
  void done(int r) override;

private:
  void CancelButton_Click();
  void Form_Load();
  void OKButton_Click();
  void FTP1_PITrail(int Direction, const QString &Message);
  void SetButtonsEnabled(bool bEnabled);
  void Logoff();

  bool m_bReplySeen = false;
  QString m_strLastError;
  // The mailbox row is stored and its directory rows are not yet.
  bool m_bDirectoryPending = false;
};

} // namespace tlx

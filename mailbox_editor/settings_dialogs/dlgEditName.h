#pragma once

// The owner's first name, last name and password: stored in the mailbox's row and its directory
// rows on the server over the dialog's own data-service connection, then in the program.

#include <QDialog>

#include <array>
#include <optional>

class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QStatusBar;

namespace plat::net {
class FtpControl;
}

namespace tlx {

class StoreFailures;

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
  bool LogOn();
  void Logoff();
  // Whether the server holds the mailbox row (or directory row) as sent: nullopt when it could
  // not be read.
  std::optional<bool> MailboxRowHeld(const QString &strFirst, const QString &strLast,
                                     const QString &strPassword);
  std::optional<bool> DirectoryRowHeld(const QString &strFirst, const QString &strLast,
                                       const QString &strDirKey);
  // The mailbox row as the server holds it becomes the program's (the session's password).
  void TakeStoredMailboxRow(const QString &strFirst, const QString &strLast,
                            const QString &strPassword);
  // After a line out of step: whether the mailbox row counted stored is on the server; the
  // program's values follow what it holds.
  bool MailboxRowStillHeld(const QString &strOldFirst, const QString &strOldLast,
                           const QString &strOldPassword, StoreFailures &failures);
  void KeepUnknown(const QString &strFirst, const QString &strLast, const QString &strPassword);
  static QString UnknownReason();
  static QString UnknownMessage();

  bool m_bReplySeen = false;
  QString m_strLastError;
  // The mailbox row is stored and its directory rows are not yet.
  bool m_bDirectoryPending = false;
  // The directory statement sent whose outcome the server did not tell: read back before it
  // goes again.
  QString m_strDirectoryUnknown;
  // A mailbox row sent whose outcome the server did not tell: checked at the next Done.
  bool m_bMailboxUnknown = false;
  QString m_strUnknownFirst;
  QString m_strUnknownLast;
  QString m_strUnknownPassword;
  int m_intLastError = 0;
  bool m_bOutOfStep = false;
  // The entry of the server changes the statement being sent carries out.
  QString m_strChange;
};

} // namespace tlx

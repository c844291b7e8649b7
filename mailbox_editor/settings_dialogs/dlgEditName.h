#pragma once

// The owner's first name, last name and password: stored in the mailbox's row and its directory
// rows on the server over the dialog's own data-service connection, then in the program.

#include "mailbox_editor/core/modTLXSchema.h"

#include "mailbox_editor/core/modReadBack.h"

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

  // The login refuses an empty password and allows ten characters at most (the password's rule
  // in the schema, which Done applies).
  static constexpr int kPasswordMaxLength = kLogOnLength;

public slots:
  void reject() override;
  void done(int r) override;

private:
  void CancelButton_Click();
  void Form_Load();
  void OKButton_Click();
  void FTP1_PITrail(int Direction, const QString &Message);
  void SetButtonsEnabled(bool bEnabled);
  // Tells, in a box over the window, the values the settings could not take (the saved password
  // the server now holds); true when there were any, and the window then stays for another OK.
  bool PasswordSettingTold();
  bool LogOn();
  void Logoff();
  // Whether the server holds the mailbox row (or directory row) as sent: nullopt when it could
  // not be read.
  std::optional<bool> MailboxRowHeld(const QString &strFirst, const QString &strLast,
                                     const QString &strPassword);
  std::optional<bool> DirectoryRowHeld(const RowChange &change);
  // The mailbox row as the server holds it becomes the program's (the session's password).
  void TakeStoredMailboxRow(const QString &strFirst, const QString &strLast,
                            const QString &strPassword);
  // After a line out of step: whether the mailbox row counted stored is on the server; the
  // program's values follow what it holds.
  bool MailboxRowStillHeld(const RowChange &change, const QString &strOldFirst,
                           const QString &strOldLast, const QString &strOldPassword,
                           StoreFailures &failures);
  // The mailbox row sent whose outcome the server did not tell: kept in the session's record,
  // so that any later window (this one opened again, a log-on) reads it back.
  void KeepUnknown(const RowChange &change);
  // The columns of the mailbox row and of the directory entry that this dialog writes.
  static SqlTerms MailboxTerms(const QString &strFirst, const QString &strLast,
                               const QString &strPassword);
  static SqlTerms DirectoryTerms(const QString &strFirst, const QString &strLast);
  // The rows' forms as this dialog writes them.
  static RowForm MailboxForm();
  static RowForm DirectoryForm();
  // The session's record's entry of the mailbox row, if any.
  static const UnknownChange *PendingMailboxRow();
  // Reads back a pending mailbox row: the program takes what the server holds.
  void SettleMailboxRow();
  // The boxes show the names stored, or those of a pending mailbox row.
  void ShowStoredNames();
  static QString UnknownReason();
  static QString UnknownMessage();

  bool m_bReplySeen = false;
  QString m_strLastError;
  // The directory entry's columns as this window takes them to be stored: the program's names
  // when it opened, then what it stored there. A Done sends the entry what differs.
  SqlTerms m_directoryStored;
  int m_intLastError = 0;
  bool m_bOutOfStep = false;
  // The entry of the server changes the statement being sent carries out.
  QString m_strChange;
};

} // namespace tlx

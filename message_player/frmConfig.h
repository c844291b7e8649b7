#pragma once

#include <QDialog>

class QCheckBox;
class QGroupBox;
class QLineEdit;
class QPushButton;

namespace zrk {

// The player's connection settings and behaviour options. OK registers the mailbox with the
// voice server's mail service ("XSET REG"), stores the settings and, when asked, the .ZRK
// association; Cancel stores nothing.
class frmConfig : public QDialog {
  Q_OBJECT
public:
  explicit frmConfig(QWidget *parent = nullptr);

  QLineEdit *txtServer;
  QLineEdit *txtMailbox;
  QLineEdit *txtPassword;
  QLineEdit *txtReturnAddress;
  QCheckBox *chkAutoPlay;
  QCheckBox *chkRegisterApplicationExtension;
  QCheckBox *chkConfirmDelete;
  QGroupBox *frameAutoClose;
  QCheckBox *chkAutoCloseReply;
  QCheckBox *chkAutoCloseFwd;
  QCheckBox *chkAutoCloseSave;
  QCheckBox *chkAutoCloseDel;
  QPushButton *cmdOK;
  QPushButton *cmdCancel;

private:
  void cmdOK_Click();
  // Cancel, and Cancel during OK's registration: the registration is cut short and OK stores
  // nothing.
  void cmdCancel_Click();
  void StoreSettings();
  // The registration's failure reason; empty when the server took it.
  static QString RegisterMailbox(const QString &server, const QString &mailbox);
  static QString QuoteText(const QString &text);

  bool eventFilter(QObject *watched, QEvent *event) override;

  bool m_bCancelled = false;
};

} // namespace zrk

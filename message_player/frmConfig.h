#pragma once

#include <QDialog>

#include <functional>
#include <utility>
#include <vector>

class QCheckBox;
class QGroupBox;
class QLineEdit;
class QPushButton;

namespace zrk {

// The player's connection settings and behaviour options. OK finds the settings writable (not
// held by another program), registers the mailbox with the voice server's mail service ("XSET
// REG"), stores what its user changed in one change and, when asked, the .ZRK association; a
// refusal of either keeps the window and says what the server and the settings each hold. Cancel
// stores nothing.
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
  // Cancel, and Cancel during OK's registration before its command has left: the registration
  // is cut short and OK stores nothing. Once it has left, Cancel is greyed and does nothing.
  void cmdCancel_Click();
  // Writes what the user changed since the load, nothing else.
  void StoreSettings();
  // The controls the user left alone take the store's present values.
  void ReloadUnchanged();
  std::vector<std::pair<QLineEdit *, const char *>> boxes() const;
  std::vector<std::pair<QCheckBox *, const char *>> flags() const;
  // The registration's failure reason; empty when the server took it. unknown: no answer of its
  // own came (the server may hold the registration). leaving runs just before the command is
  // written, once the connection stands.
  static QString RegisterMailbox(QWidget *window, const QString &server, const QString &mailbox,
                                 bool *unknown, const std::function<void()> &leaving);
  static QString QuoteText(const QString &text);

  bool eventFilter(QObject *watched, QEvent *event) override;

  bool m_bCancelled = false;
  // OK's registration command has left: a change to the server under way.
  bool m_bSent = false;
};

} // namespace zrk

#pragma once

// The transfer picker: a small modeless window, owned by the call window, in which the user
// picks the target of a transfer that an action button left open (voice mailboxes,
// extensions, menus, time controls, command files, or a typed phone number). The same window,
// made a second time for views, shows the ACH contacts or the server's extensions without a
// call. Each is made on its first use and then only hidden and shown again.
//
// A picker belongs to the one call it was prepared for until that call's transfer is sent, the
// user cancels, or the call ends: another window taking the focus, another call arriving or
// being chosen leaves it open with its call, and a preparation for another call (or a view) is
// refused while it holds one. It holds its call by node key, never by node: the call can leave
// the tree while the picker is open (the listener then calls CallTerminated). Every close runs
// the reset, which makes a call still in the tree actionable again.

#include <QDialog>
#include <QString>

#include <functional>

class QLabel;
class QLineEdit;
class QListWidget;
class QListWidgetItem;
class QPushButton;
class QTreeWidget;

namespace hox {

// Sends a complete HOX message on a call's connection; the listener's SendMsg, which logs the
// send and handles its failure.
using SendMsgFunction =
    std::function<void(int intConnId, const QString &strMessage, const QString &strMessageId)>;

class frmInteractive : public QDialog {
  Q_OBJECT
public:
  // What one window is made for: the transfers of calls ("frmInteractive"), or the View menu's
  // lists ("frmInteractiveView", which takes no call and keeps no place of its own).
  enum class Use { Transfers, Views };
  // callTree is the call window's tree, setButtonMode its SetButtonMode; owner is the call
  // window.
  frmInteractive(QTreeWidget *callTree, std::function<void(int)> setButtonMode,
                 QWidget *owner = nullptr, Use use = Use::Transfers);
  ~frmInteractive() override;

  // The listener's end of a call's connection: closes the picker when it serves that call.
  void CallTerminated(int intConnId);
  // The two views; the caller sets cmdOK to "Done" and enabled, hides cmdCancel and shows the
  // window. Only the window made for views takes them.
  void DisplayContacts();
  void DisplayExtensions();
  // Prepares the picker for one call (strKey "k<connection id>", msgMessage the transfer's
  // message id, strMessageId its name, strPrompt the prompt field); the caller shows it.
  // Refused (nothing changes) while the picker holds a call, and by a window made for views.
  void TransferCall(SendMsgFunction objDaemon, const QString &strKey, int msgMessage,
                    const QString &strMessageId, const QString &strPrompt);
  // Builds and sends the transfer message; the OK action runs it.
  void DispatchCall();

  // True while the picker holds a call or a view (a failed preparation leaves it empty).
  bool Prepared() const { return m_bViewOnly || !m_strKey.isEmpty(); }
  // True while the picker holds a call: it is that call's until sent, cancelled or ended.
  bool HoldsCall() const { return !m_strKey.isEmpty(); }
  int ConnectionId() const { return m_intConnId; }
  int Kind() const { return m_lngKind; }
  bool ViewOnly() const { return m_bViewOnly; }

  // Gives back a call it holds and stores the position; the call window runs it before it
  // deletes the picker (minimised to the tray, or ending).
  void Form_Unload();

  QListWidget *lstSelection;
  QLineEdit *txtNumber;
  QLabel *lblNumber;
  QPushButton *cmdOK;
  QPushButton *cmdCancel;
  QPushButton *cmdSort;

protected:
  void changeEvent(QEvent *event) override;
  void showEvent(QShowEvent *event) override;
  void hideEvent(QHideEvent *event) override;
  void closeEvent(QCloseEvent *event) override;
  void reject() override;

private:
  void Form_Activate();
  void Form_Deactivate();
  void ClosePicker();
  void cmdOK_Click();
  void cmdCancel_Click();
  void cmdSort_Click();
  void lstSelection_Click();
  void lstSelection_DblClick();
  void fillExtensions(bool byMailbox);
  void fillContacts();
  void log(int category, const QString &text, const QString &procedure, const QString &body,
           int level);

  QTreeWidget *m_callTree;
  std::function<void(int)> m_setButtonMode;
  Use m_use;

  bool m_bViewOnly = false;
  SendMsgFunction m_objDaemon;
  QString m_strKey; // the call's node key; empty when none
  int m_lngKind = 0;
  QString m_strMessageId;
  QString m_strPrompt;
  int m_intConnId = 0;
  bool m_bSort = false;

  bool m_inReset = false;
  bool m_unloaded = false;
  bool m_bShown = false;
};

} // namespace hox

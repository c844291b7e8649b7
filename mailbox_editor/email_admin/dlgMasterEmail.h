#pragma once

// The editor of one e-mail master-list entry: a new Private or System entry of a chosen mailbox,
// or the names, priority, address, phone and (for a mailbox's own entry) Push Vmail of an
// existing one. Done writes the one cache row, marks it New or Changed and sets the master
// list's bChanged; the server sees it at the list's Done.

#include <QDialog>
#include <QList>
#include <QString>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QStatusBar;

namespace tlx {

class dlgMasterEmails;

class dlgMasterEmail : public QDialog {
  Q_OBJECT
public:
  explicit dlgMasterEmail(dlgMasterEmails *frmList, QWidget *parent = nullptr);
  ~dlgMasterEmail() override;

  int exec() override;

  bool bNewRecord = false;
  QString strDirType;
  QString strMailbox;
  QString strLastname;
  QString strFirstname;
  QString strPriorityNum;
  QString strEmailAddress;
  QString strPhoneNumber;
  QString strUniqueID;
  bool bEmailPushEnabled = false;

  QLabel *lblDirType;
  QComboBox *cboDirType;
  QLabel *lblMailbox;
  QComboBox *cboTemplateMailbox;
  QLineEdit *txtFirstname;
  QLineEdit *txtLastname;
  QLineEdit *txtPriorityNum;
  QLineEdit *txtEmailAddress;
  QCheckBox *ckbEmailPushEnabled;
  QLineEdit *txtPhoneNumber;
  QPushButton *btnDone;
  QPushButton *btnCancel;
  QStatusBar *StatusBar1;

  void LoadTemplateMailboxList();
  bool AddEmailRecord();
  bool EditEmailRecord();

public slots:
  void done(int r) override;

protected:
  bool eventFilter(QObject *watched, QEvent *event) override;

private:
  void Form_Load();
  void btnDone_Click();
  void btnCancel_Click();
  void MarkListChanged();

  dlgMasterEmails *m_frmList;
  int m_intMailboxIndex = -1;
  // The boxes the user changed, known before Done puts what goes in them, and whether Push Vmail
  // was switched.
  QList<QLineEdit *> m_colEdited;
  bool m_bPushChanged = false;
};

} // namespace tlx

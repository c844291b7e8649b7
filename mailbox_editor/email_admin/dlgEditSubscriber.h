#pragma once

// The editor of one subscriber: a new mailbox copied from a template mailbox, or the password,
// names and class of service of an existing one. Done writes the one cache row, marks it New or
// Changed and counts it in the subscriber list; the server sees it at the list's Done.

#include <QDialog>
#include <QList>
#include <QString>
#include <QVariantMap>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QStatusBar;

namespace plat::db {
class Connection;
}

namespace tlx {

class dlgEditSubscribers;

class dlgEditSubscriber : public QDialog {
  Q_OBJECT
public:
  explicit dlgEditSubscriber(dlgEditSubscribers *frmList, QWidget *parent = nullptr);
  ~dlgEditSubscriber() override;

  int exec() override;

  bool bNewRecord = false;
  QString strMailbox;
  QString strExtension;
  QString strPassword;
  QString strLastname;
  QString strFirstname;
  QString strCOS;
  // The cache row edited (its rowid), set with the texts: what Done writes is that row alone,
  // never every row whose mailbox reads like it.
  qlonglong lngRowKey = -1;

  QLineEdit *txtMailbox;
  QLineEdit *txtExtension;
  QLineEdit *txtPassword;
  QLineEdit *txtFirstname;
  QLineEdit *txtLastname;
  QLabel *lblCOS;
  QComboBox *cboCOS;
  QLabel *lblTemplateMailbox;
  QComboBox *cboTemplateMailbox;
  QPushButton *btnDone;
  QPushButton *btnCancel;
  QStatusBar *StatusBar1;

  bool AddSubscriberRecord();
  bool EditSubscriberRecord();
  void LoadTemplateMailboxList();

public slots:
  void done(int r) override;

private:
  void Form_Load();
  void btnDone_Click();
  void btnCancel_Click();
  // Which mailbox other than the one edited holds one of values (a unique column of MBXEXT and
  // the value typed for it) in that column or one sharing its values, in words ("210 is mailbox
  // <110>'s extension."); empty when none does. Raises plat::Error when the cache cannot be read.
  QString TakenByAnother(plat::db::Connection &cn, const QVariantMap &values) const;
  // A stored extension its rule refuses, or another mailbox's too: the one road out is to mend
  // it here, so its box is open.
  bool ExtensionToMend() const;

  dlgEditSubscribers *m_frmList;
  // The boxes the user changed, known before Done puts what goes in them.
  QList<QLineEdit *> m_colEdited;
};

} // namespace tlx

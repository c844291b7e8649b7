#pragma once

// The mailbox owner's e-mail reader settings: the personal e-mail contacts of the local cache
// (tmpEmailDirectory) in a grid, with the canned replies and the mail-account passwords one
// button away. Everything is edited locally; Done sends what changed to the server.

#include "mailbox_editor/email_admin/modCacheGrid.h"
#include "mailbox_editor/email_admin/modRowsBefore.h"
#include "mailbox_editor/email_admin/modServerNumbers.h"

#include <QDialog>
#include <QList>
#include <QString>
#include <QVariant>

class QProgressBar;
class QPushButton;
class QStatusBar;

namespace plat::ui {
class WaitGuard;
}

namespace tlx {

class CacheGrid;
class dlgEmailContact;

class dlgEMailContacts : public QDialog, public ListWindowParts {
  Q_OBJECT
public:
  explicit dlgEMailContacts(QWidget *parent = nullptr);
  ~dlgEMailContacts() override;

  // Something for Done to send: set by Remove and by the contact, replies and account dialogs.
  static bool bChanged;

  void SetButtonEnable(bool bEnabled);
  // Sends the changed replies, contacts and account passwords and the removals over one
  // data-service connection. What the server accepted is marked as stored (a second run sends
  // only what failed); False when the logon, the cache or any statement failed.
  bool UpdateEmailDirectory();
  static bool IsBlank(const QVariant &varValue);

  // Loads the window (position, caption, grid) and shows it modally.
  int exec() override;

  // The UniqueID numbers Done deletes on the server, in the order of removal.
  const QList<qlonglong> &RemovalList() const { return m_colRemoved; }

  QPushButton *btnEmailResponses;
  QPushButton *btn;

public slots:
  void reject() override;
  void done(int r) override;

private:
  void Form_Load();
  void btnDone_Click();
  void btnCancel_Click();
  void btnAdd_Click();
  void btnEdit_Click();
  void btnRemove_Click();
  void btnEmailResponses_Click();
  void btn_Click();
  void DataGrid1_HeadClick(int ColIndex);
  void DataGrid1_AfterColUpdate(int intRow, const QString &strField, const QString &strText);
  // The warning that refuses a text typed into a cell, as the contact editor refuses it.
  QString CellRefusal(int intRow, const QString &strField, const QString &strText) const;
  void RefreshGrid();

  dlgEmailContact *m_editor;
  QList<qlonglong> m_colRemoved;
  // Contacts a Done inserted on the server while the window stayed open.
  ServerNumbering m_numbering;
  // The contacts as they were before this window changed them (an edit, a typed cell): a
  // changed contact's Done sends what differs.
  RowsBefore m_before{QStringLiteral("tmpEmailDirectory"), QStringLiteral("UniqueID")};
  // The last upload lost its connection and said so in its one message.
  bool m_bLossTold = false;
  // Done's wait, while it lasts: a close held by it leaves the window once the outcome is told.
  const plat::ui::WaitGuard *m_doneWait = nullptr;
};

} // namespace tlx

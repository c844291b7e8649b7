#pragma once

// The administrator's e-mail master list: every directory entry of the cache in a grid. Opening
// it gives every mailbox without one its own entry and brings the mailbox entries' names in line
// with the mailboxes; Add and Edit go through the entry editor, Remove deletes the cache row and
// remembers the server entry. Done uploads; Cancel has the server bring its mailbox entries'
// names in line and uploads nothing.

#include "mailbox_editor/email_admin/modCacheGrid.h"
#include "mailbox_editor/email_admin/modRowsBefore.h"
#include "mailbox_editor/email_admin/modServerNumbers.h"

#include <QDialog>
#include <QList>

#include <memory>

class QKeyEvent;
class QProgressBar;
class QPushButton;
class QStatusBar;

namespace tlx {

class CacheGrid;
class dlgMasterEmail;

class dlgMasterEmails : public QDialog, public ListWindowParts {
  Q_OBJECT
public:
  explicit dlgMasterEmails(QWidget *parent = nullptr);
  ~dlgMasterEmails() override;

  int exec() override;

  // Something for Done to upload.
  bool bChanged = false;

  dlgMasterEmail &Editor() { return *m_frmEditor; }
  // UniqueIDs of server entries removed here and not yet deleted on the server.
  const QList<qlonglong> &RemovedEntries() const { return m_colRemoved; }

  void SetButtonEnable(bool bEnabled);
  bool ImportMailboxes();
  // The upload. True when the logon succeeded and the pass ran to its end; m_bAllStored then
  // says whether the server took every statement.
  bool UpdateEmailDirectory();

  void btnAdd_Click();
  void btnEdit_Click();
  void btnRemove_Click();
  void btnDone_Click();
  void btnCancel_Click();
  void DataGrid1_HeadClick(int ColIndex);

public slots:
  void done(int r) override;
  // The window manager's close leaves without contacting the server, and not while the window
  // talks to it.
  void reject() override;

protected:
  void keyPressEvent(QKeyEvent *event) override;

private:
  void Form_Load();
  void Form_Unload();
  void RefreshGrid();
  void SetStatus(const QString &strText);

  std::unique_ptr<dlgMasterEmail> m_frmEditor;
  QList<qlonglong> m_colRemoved;
  // Entries a Done inserted on the server while the window stayed open.
  ServerNumbering m_numbering;
  // The entries as the server holds them, before the window changed them (the opening's
  // alignment, an edit): the Done's UPDATE of an entry sends what differs.
  RowsBefore m_beforeWindow{QStringLiteral("tmpEmailDirectory"), QStringLiteral("UniqueID")};
  // The entries as their user first saw them in the editor: the names of a mailbox entry that
  // differ go to its mailbox row.
  RowsBefore m_beforeUser{QStringLiteral("tmpEmailDirectory"), QStringLiteral("UniqueID")};
  bool m_bAllStored = true;
};

} // namespace tlx

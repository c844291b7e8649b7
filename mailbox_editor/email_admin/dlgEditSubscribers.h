#pragma once

// The administrator's subscriber list: the cache's copy of the server's mailboxes in a grid.
// Add and Edit go through the subscriber editor, Remove deletes the cache row and remembers the
// mailbox; nothing reaches the server before Done, which deletes the removed mailboxes there and
// sends the new and changed ones.

#include "mailbox_editor/email_admin/modCacheGrid.h"
#include "mailbox_editor/email_admin/modRowsBefore.h"

#include <QDialog>
#include <QHash>
#include <QStringList>

#include <QVariantMap>

#include <cstdint>
#include <functional>
#include <memory>
#include <unordered_map>

class QProgressBar;
class QPushButton;
class QStatusBar;

namespace tlx {

class CacheGrid;
class StoreRun;
class ServerNow;
class RowChange;
class dlgEditSubscriber;

class dlgEditSubscribers : public QDialog, public ListWindowParts {
  Q_OBJECT
public:
  explicit dlgEditSubscribers(QWidget *parent = nullptr);
  ~dlgEditSubscribers() override;

  int exec() override;

  // Changes made through the editor since the window opened; Done's question counts them.
  std::int16_t intNewSubscribers = 0;
  std::int16_t intUpdatedSubscribers = 0;

  // The editor the window opens for Add and Edit; it lives as long as the window.
  dlgEditSubscriber &Editor() { return *m_frmEditor; }
  // Mailboxes removed from the cache and not yet deleted on the server, in order of removal.
  const QStringList &MailboxesToDelete() const { return m_colMailboxesToDelete; }

  void btnAdd_Click();
  void btnEdit_Click();
  void btnCancel_Click();
  void btnDone_Click();
  void btnRemove_Click();
  void DataGrid1_HeadClick(int ColIndex);

  // Renames the removed mailbox's message files of one state to the deleted state D. True when
  // every listing and rename succeeded.
  bool RenameHostSubscriberMessageFiles(const QString &strMailboxToDelete,
                                        const QString &strMailboxPath,
                                        const QString &strMessageType, bool bParts = true);
  // Deletes one removed mailbox on the server: its row, every row it owns in the tables keyed by
  // a mailbox (its directory entries among them), its own files, and marks its messages deleted.
  // True when every step succeeded; a mark refused sends nothing more. bMarked: its row is marked
  // for deletion already (a removal cut after its first step goes on from there).
  bool DeleteHostSubscriber(const QString &strMailboxToDelete, bool bMarked = false);
  // Everything of a mailbox under its number but its row: its directory entries, its rows in
  // every other table a mailbox owns, its own files, its messages marked deleted. bParts: each
  // part is named to the run (a removal's report).
  bool ClearNumber(const QString &strMailbox, bool bParts);
  // Before a new mailbox's INSERT: the number cleared, when the server holds no mailbox under it,
  // so that nothing an earlier owner left is inherited. False when it could not be.
  bool ClearNumberForNew(const QString &strMailbox);
  // The removals of the session's record that an earlier Done began and did not finish: each
  // whose mailbox the server shows gone gets its remaining steps; one whose number stands goes.
  void FinishKeptRemovals(StoreRun &run);
  // The upload. True when it ran to its end; m_bAllStored then says whether the server took
  // every statement.
  bool UpdateHostSubscribers();
  void SetButtonEnable(bool bEnabled);

public slots:
  void done(int r) override;
  // Esc and the window manager's close act as Cancel, and not while the upload runs.
  void reject() override;

private:
  void Form_Load();
  void Form_Unload();
  void RefreshGrid();
  void ShowCaption();
  void SetStatus(const QString &strText);
  // The ruled columns, and those Done writes, of every cache row as the window read them
  // (m_asRead); with rows, of those rows only (the server took them: they hold what it holds).
  void ReadRuledValues(const QVariantList *rows = nullptr);
  // After an upload that the server did not take whole: the marks and counters that are left.
  void RecountChanges();
  // After a Done that lost its connection: the changes whose answer was lost are read back on a
  // log-on of their own (a password by a log-on with it), then the one message is told.
  void ReadBackAfterLoss(StoreRun &run, const QStringList &lost, QStringList unsure);
  // A removal the lost connection cut after it began, carried on over again (a log-on of its
  // own) when the server shows its row marked or gone, so that no half-removed mailbox is left
  // on the server, even when the window closes meanwhile.
  void FinishCutRemoval(clsDataServer *again, QStringList &confirmed);
  // Why a row about to be sent waits (the text to warn): a unique value it takes (field reads the
  // cache row; asRead, the row as the window read it, whose values are its own) belongs to a
  // mailbox whose removal has not gone through. Empty when it may go.
  QString HeldBackBy(const std::function<QVariant(const char *)> &field,
                     const QVariantMap *asRead) const;
  // One step of a removal or a clearing through the run; strFailure warned when not taken.
  bool SendStep(const char *change, const RowChange &row, const QString &strFailure);

  std::unique_ptr<dlgEditSubscriber> m_frmEditor;
  QStringList m_colMailboxesToDelete;
  // The unique values (SchemaUniqueColumns) of each mailbox of the removal list as its row held
  // them: a new row that takes one waits until that removal has gone through.
  QHash<QString, QVariantMap> m_removedValues;
  // The Done walk under way, while the upload runs, and what the server held of the mailboxes
  // before its first write.
  StoreRun *m_run = nullptr;
  const ServerNow *m_now = nullptr;
  // The removal the lost connection cut after it began, until it is carried on.
  QString m_strRemovalCut;
  // The removal under way got past its first step (its row may be gone from its number).
  bool m_bRemovalBegun = false;
  bool m_bAllStored = true;
  // New mailboxes whose INSERT got no answer of its own and that the server has not been read
  // for since: read back by their number before anything is sent for them.
  QStringList m_colUnsureMailboxes;
  // The columns with a rule, and the columns a changed row's UPDATE writes, of every cache row
  // when the window opened (or last stored it), by row: a value changed since must pass its
  // column's rule before it is sent; one left as read is not sent, so what another window
  // stored meanwhile stays.
  std::unordered_map<qint64, QVariantMap> m_asRead;
  // The columns a Done sent for each row (by rowid) that the server has not taken since: the
  // next Done sends them again, whatever m_asRead holds of them.
  SentColumns m_sent;
  // The logged-on mailbox's names as the server holds them: the editor shows an edit of them in
  // the captions at once, and the session goes back to these when the window closes.
  QString m_strHeldFirst;
  QString m_strHeldLast;
};

} // namespace tlx

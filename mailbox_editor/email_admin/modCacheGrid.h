#pragma once

// A grid over one query of the local cache, in place of a grid bound to a hidden data control:
// the rows are read whole when the grid is refreshed and shown from memory, so a long list
// scrolls without touching the file. While a dialog writes the cache the grid is detached
// (record source and connection set aside), then attached and refreshed again.

#include "mailbox_editor/core/modReadBack.h"
#include "mailbox_editor/core/modRowChange.h"
#include "platform/db/Recordset.h"
#include "platform/net/ChangeOutcome.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QTableView>
#include <QVariant>
#include <QVector>

#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>
#include <vector>

class QDialog;
class QProgressBar;
class QPushButton;
class QStatusBar;

namespace plat {
class Error;
}

namespace tlx {

class CacheGridModel;
class RowsBefore;
class StoreRun;
class clsDataServer;

// The ORDER BY terms of a list window: each column of strColumns (", "-separated) as
// <table>.<column>; texts sort without regard to case, as the server's database sorts them,
// the numeric columns as numbers.
QString OrderTerms(const QString &strTable, const QString &strColumns,
                   const QStringList &numericColumns = {});

class CacheGrid : public QTableView {
  Q_OBJECT
public:
  enum class Show {
    Plain,  // the value as text
    Masked, // one asterisk per character
    YesNo,  // a flag as "Yes" or "No"
  };
  struct Column {
    QString strCaption;
    QString strField;
    bool bVisible = true;
    Show show = Show::Plain;
    // The user may type into this column's cell of the current row; CellEdited hands the text
    // to the window, which writes the cache and refreshes.
    bool bEditable = false;
  };

  explicit CacheGrid(QWidget *parent = nullptr);
  ~CacheGrid() override;

  // The grid's columns, in order; a header click reports the index in this list.
  void SetColumns(const QVector<Column> &columns);

  // The cache file (empty while detached) and the SELECT whose rows the grid shows.
  QString ConnectionString;
  QString RecordSource;

  // Reads the rows of RecordSource again; the current row stays at its place when it still
  // exists. Raises plat::Error when the cache cannot be read, leaving the grid empty.
  void Refresh();
  // Shows no rows and holds nothing of the cache.
  void Clear();

  // While another connection writes the cache: the record source and the connection are set
  // aside and emptied and the grid is disabled; the rows read last stay in view.
  void Detach();
  // Sets back what Detach set aside and enables the grid; the caller refreshes it.
  void Attach();
  // Runs work (an editor shown modally, a short write) with the grid detached, and attaches it
  // again however work ends.
  void WhileDetached(const std::function<void()> &work);

  // The check of a text typed into a cell: the warning that refuses strText for strField of
  // row intRow, or an empty string when the cell takes it. Unset, every text is taken. A refused
  // text is held: the cell keeps its value and becomes the current one, and the warning is shown
  // once the cell's editor has closed (or at once by TakeCellEdits).
  std::function<QString(int intRow, const QString &strField, const QString &strText)> CellRefusal;
  // Before a command of the window goes on: ends an open cell editor, so that its text is taken
  // or refused. A refused text shows its warning now; False then, and the command stops.
  bool TakeCellEdits();

  // What the window tells when the rows cannot be read again; unset, the grid just stays empty.
  std::function<void(const plat::Error &err)> OnReadError;
  // Refresh, with a failure told through OnReadError instead of raised.
  void Reread();
  // A header click's new order: the grid disabled, RecordSource replaced, the rows read again.
  void Resort(const QString &strRecordSource);
  // Add and Edit of a list window: dialog shown modally with the grid detached (then, still
  // detached, afterwards), and the rows read again in the order last chosen.
  void ShowDetached(QDialog &dialog, const std::function<void()> &afterwards = {});

  int RecordCount() const;
  // 0-based, -1 when no row is current.
  int CurrentRow() const;
  void SetCurrentRow(int intRow);
  // The current row's stored value of a field (Null as an invalid QVariant), and its text as the
  // grid shows it.
  QVariant Value(const QString &strField) const;
  QString Text(const QString &strField) const;
  // Any row's stored value, for the tests and the benchmark.
  QVariant ValueAt(int intRow, const QString &strField) const;

signals:
  void HeaderClicked(int intColumn);
  void RowDoubleClicked();
  void CellEdited(int intRow, const QString &strField, const QString &strText);

private:
  friend class CacheGridModel;
  struct HeldRefusal {
    int row = -1;
    int column = -1;
    QString strText;
    QString strWarning;
  };
  // A text the check refused; false when it matched the one held already.
  bool HoldRefusal(int intRow, int intColumn, const QString &strText, const QString &strWarning);
  // Shows the held refusal's warning and opens its cell's editor again with the text.
  bool ShowHeldRefusal();

  CacheGridModel *m_model;
  std::optional<HeldRefusal> m_held;
  // The refusal told last: the closing editor may hand the same text in again.
  std::optional<HeldRefusal> m_told;
  plat::db::Recordset m_rs;
  QString m_strKeptConnection;
  QString m_strKeptSource;
  bool m_bDetached = false;
};

// ---- what the list windows (subscribers, master list, personal contacts) share ----

// A button of a list window's button column; no button takes Enter by itself.
QPushButton *NewListButton(QWidget *window, const char *name, const char *caption);
// The controls every list window has, under the names it gives them.
struct ListWindowParts {
  CacheGrid *DataGrid1 = nullptr;
  QPushButton *btnDone = nullptr;
  QPushButton *btnCancel = nullptr;
  QPushButton *btnAdd = nullptr;
  QPushButton *btnEdit = nullptr;
  QPushButton *btnRemove = nullptr;
  QStatusBar *StatusBar1 = nullptr;
  QProgressBar *ProgressBar1 = nullptr;

  // Makes the grid, then Done (the default button), Cancel, Add, Edit and Remove.
  void NewListParts(QWidget *window, const char *cancelCaption);
  // A command of the window: handler runs only once the grid has taken what was typed into its
  // cells (CacheGrid::TakeCellEdits); a refused text stops it. Every command but Cancel, which
  // leaves without storing anything, goes through here.
  void OnCommand(QPushButton *button, const std::function<void()> &handler) const;
  // Lays the window out (see LayOutListWindow) with the five buttons, then the window's own.
  void LayOutListParts(QWidget *window, std::initializer_list<QPushButton *> more = {});
};
struct ListWindowBars {
  QProgressBar *ProgressBar1;
  QStatusBar *StatusBar1;
};
// Lays a list window out: the grid on the left, the buttons top to bottom on the right, the
// progress bar and the status bar along the bottom (both made here, with their names).
ListWindowBars LayOutListWindow(QWidget *window, CacheGrid *grid,
                                const QList<QPushButton *> &buttons);
// The status line's text; an empty text clears it.
void ShowListStatus(QStatusBar *bar, const QString &strText);
// SetButtonEnable of a list window: the buttons of always and the grid take bEnabled, the
// buttons of withRows only while the grid has a row.
void EnableListButtons(bool bEnabled, CacheGrid *grid, std::initializer_list<QPushButton *> always,
                       std::initializer_list<QPushButton *> withRows);
// A double-click on a row is Edit, while Edit is enabled.
void EditOnDoubleClick(CacheGrid *grid, QPushButton *btnEdit);
// Remove of the directory-entry lists (master list, personal contacts): asks for the current
// entry, deletes its cache row with the grid detached and, for an entry the server has (not
// New) or may have (a new entry whose INSERT got no answer: mayBeOnServer), appends its UniqueID
// to colRemoved once; the grid then reads the rows again. True when the row was deleted.
bool RemoveDirectoryEntry(CacheGrid *grid, QList<qlonglong> &colRemoved,
                          const std::function<bool(qlonglong lngUniqueID)> &mayBeOnServer = {});

// ---- the Done upload of the list windows ----

// The log-on of a Done, with the window's buttons already off: the hourglass and "Connecting
// to server." while it connects. On a refusal the pointer and the status line are put back,
// "Unable to store changes back to server." is told and nullptr comes back; the window then
// gives back its buttons. A change of the session's own password whose outcome is unknown is
// settled by the log-on (clsDataServer::Logon).
std::unique_ptr<clsDataServer> LogOnToStore(QStatusBar *bar);
// A log-on of its own with strPassword, for reading the server back after a Done lost its
// connection; nullptr, silently, when the server cannot be reached or refuses it.
std::unique_ptr<clsDataServer> LogOnQuietly(QWidget *window, const QString &strPassword);

// One change of a Done's item, sent under its entry of the server changes (entry): done or
// refused by its own answer, or unknown (sent, and no answer of its own came). Nothing is sent
// once the connection is gone: refused, the server as it was.
plat::net::ChangeOutcome SendChange(StoreRun &run, const char *entry, const RowChange &change);
// The one message of a Done that lost its connection (or found the answers out of step, or could
// not read back rows whose earlier change is of unknown outcome, and so left them unsent), told
// only after the changes whose answer was lost were read back: the window's own (confirmed, unsure)
// and the run's UPDATEs and DELETEs, read on again (a log-on of its own; nullptr: none could be
// had). Confirmed ones (the server holds them) are named as stored, unsure ones (the server could
// not be read) as possibly stored, for the next Done to check first. An item confirmed whole is
// named once, without the parts the run listed for it. A window whose close waited for the Done
// is told that what it did not store is not kept, instead of being asked for another Done.
void ReportLossReadBack(const QObject *owner, StoreRun &run, clsDataServer *again,
                        QStringList confirmed, QStringList unsure);
// The end of a walk whose connection stands: its log-off (StoreRun::Finish), and whether the one
// message is due: the answers came out of step and something was not stored or may have been, or
// rows were left unsent because the server could not be read back for them (unsure, the window's;
// StoreRun::NotRead, the run's).
bool FinishWalk(StoreRun &run, const QStringList &unsure);

// The removals of a Done, in order: remove(entry, i, n) sends the i-th of the n entries and
// tells whether the server took it; one taken leaves colRemoved. False when any stays.
template <typename T, typename Remove>
bool SendRemovals(QList<T> &colRemoved, const Remove &remove) {
  const QList<T> pending = colRemoved;
  bool bAll = true;
  for (qsizetype i = 0; i < pending.size(); ++i) {
    if (remove(pending.at(i), i, pending.size()))
      colRemoved.removeOne(pending.at(i));
    else
      bAll = false;
  }
  return bAll;
}

// Runs strSQL (an UPDATE of the cache that marks one row again, its key the one value) on a
// connection of its own; a failure leaves the cache as it is.
void MarkCacheRow(const QString &strSQL, const QVariant &vKey);

// The order a Done walks tmpEmailDirectory in: the server's entries as the cache holds them,
// then the new ones in the order they were added (their own numbers count down from -1).
QString DirectoryWalkOrder();

// A cache value as a Done's statement sends it back to its column: a Null as NULL (the cache
// holds one only where the server's row held one and the user left it alone), a text quoted as
// it is, a number as the number.
QString StoredSQL(const QVariant &vValue);
QString StoredSQLNumber(const QVariant &vValue);
// The UPDATE of an EmailDirectory entry that a list's Done sends for a changed cache row: the
// mailbox, priority, names, kind, address and phone (and, with bPush, Push Vmail) as the cache
// holds them, the directory key worked out from the last name. field reads the cache row. With
// before, only what the window changed (ChangedRowUpdate) when before keeps the entry.
RowChange DirectoryEntryUpdate(const std::function<QVariant(const char *column)> &field,
                               qlonglong lngUniqueID, bool bPush,
                               const RowsBefore *before = nullptr);
// An EmailDirectory entry's rows as the lists write them, and its DELETE.
RowForm DirectoryEntryForm(qlonglong lngUniqueID);
RowChange DirectoryEntryDelete(qlonglong lngUniqueID);

// What became of one cache row a Done sent.
enum class RowSent {
  Taken,   // the server took all of it: its marks may go
  Refused, // something was refused: the marks stay for another Done
  Passed,  // nothing to send
};
// The rows of a Done: strSelect reads the cache rows marked New or Changed, in the order they
// were written; send(rs, i, total) stores the current row, the i-th of total. The strKeyField
// value of each row taken is added to storedKeys at once, so a later failure keeps them. False
// when any row was refused.
bool SendMarkedRows(
    const QString &strSelect, const QString &strKeyField, QVariantList &storedKeys,
    const std::function<RowSent(const plat::db::Recordset &rs, int i, int total)> &send);

// A list's changes of its rows whose outcome the session's record keeps (its entries among
// entries), as its Done begins.
std::vector<UnknownChange> KeptRowChanges(std::initializer_list<const char *> entries);
// After a Done's walk, on its connection: each change of kept that the walk left as it was (its
// row not written again) is read back by the values it sent, and what the server holds settles it,
// held or not: the window shows the row as the server holds it. One the server cannot be read
// for stays kept, as all do once the connection is lost or the window's close is held.
void SettleKeptRows(StoreRun &run, QWidget *window, const std::vector<UnknownChange> &kept);

} // namespace tlx

#pragma once

// Reading the server's state back after a change whose own answer did not come: a change's rows
// by their key, compared by its values; whether a log-on with a password is taken; whether a file
// is in its folder's listing. Each says what the server holds, or that it could not be read. And
// the session's one record of the changes whose outcome is not known yet.

#include "mailbox_editor/core/modRowChange.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QVariantMap>

#include <optional>
#include <utility>
#include <vector>

class QWidget;

namespace tlx {

class clsDataServer;

// The rows strSelect ("SELECT ... FROM ... WHERE <key>") gives on the server, over ds (logged
// on); nullopt when they could not be read. Column names as the server spells them; a Null
// column is missing from its row.
std::optional<QList<QVariantMap>> ReadRowsBack(clsDataServer &ds, const QString &strSelect);

// Whether the server holds a change: its rows read by their key and compared by the values it
// sets (a DELETE: no row left). nullopt when they could not be read, or when a value it sets is
// one the read-back cannot carry.
std::optional<bool> ServerHolds(clsDataServer &ds, const RowChange &change);

// What a Done sends so that a row holds what the user now wants, once an earlier change of it
// ended unknown: the row read back by its key. Not there: its INSERT (an UPDATE of what it wants
// where the row is never inserted); there: the UPDATE of the columns it holds otherwise (or
// cannot carry back); None when it holds them all. nullopt when it could not be read.
std::optional<RowChange> ChangeToSend(clsDataServer &ds, const RowStore &row);

// Why a change that writes a row a mailbox owns (an INSERT of it, or an UPDATE that sets its
// mailbox to another) may not go now: the server does not hold the mailbox it names, as ds read
// the mailboxes on its log-on (clsDataServer::MailboxHeld: one read per log-on, not per row).
// Empty when it may go: it names no mailbox or the one ds logged on as, its table has no owner (or
// is the mailbox's own row), the server holds the mailbox, or the server could not be read (the
// write's own answer then decides).
QString OwnerRefusal(clsDataServer &ds, const RowChange &change);

// A change whose outcome is not known: what it changed and what it sent.
struct UnknownChange {
  QString Entry;    // its entry of the server changes, "dlgLocatorNumbers.EntryInsert"
  QString What;     // as its window names it to the user
  RowChange Change; // a change of rows: its table, key and values
  QString File;     // a change of a file: its path on the server
  QByteArray Bytes; // an upload's bytes (a deletion has none)
  bool Upload = false;
  QString RenameTo; // a rename's new path
  // A removal of several steps cut short: the mailbox it removes. Its remaining steps are sent
  // once the server is read and shows the mailbox gone.
  QString Removal;
  // Its place in the record: the rows' mark, the file's path, or the mailbox removed.
  QString Mark() const;
  // The window that sent it (its entry's first part, "dlgLocatorNumbers"): the one that shows
  // what it kept and settles it.
  QString Window() const;
};

// An unknown change of rows, as its window names it.
UnknownChange UnknownOfRows(const QString &strEntry, const QString &strWhat,
                            const RowChange &change);

// The session's one record of changes whose outcome is not known, whichever window sent them.
// An entry stays until the server is read back for the values it sent and settles it, or a later
// write sets every value it sent: a window that shows or sends those rows consults it, and leaving
// the window keeps it. Rows several windows write (a mailbox's own row, its advanced settings) may
// have an entry of each: one window's change never settles another's, which its own window shows
// again and settles by its own values.
class UnknownRecord {
public:
  // Keeps change, in place of an earlier entry of the same window for the same rows or file.
  void Note(UnknownChange change);
  // An entry for these rows or this file: of any window, or of strWindow's.
  const UnknownChange *Find(const QString &strMark) const;
  const UnknownChange *Find(const QString &strMark, const QString &strWindow) const;
  bool contains(const QString &strMark) const { return Find(strMark) != nullptr; }
  bool contains(const QString &strMark, const QString &strWindow) const {
    return Find(strMark, strWindow) != nullptr;
  }
  // strWindow read the server for its entry of the rows (the values it sent, or what it now
  // wants) and settled it: that entry goes; another window's of the same rows stays.
  void Settle(const QString &strMark, const QString &strWindow);
  // The server was read for a file, or a removal, that one window alone changes: its entries go.
  void Settle(const QString &strMark);
  // The server took change, or was read to hold every value it sets: those columns hold what a
  // user last wanted, so every entry of the same rows keeps only the values change does not set,
  // and one left with none goes. A DELETE of the rows, or an alignment, settles their entries.
  void Written(const RowChange &change);
  // The server was read for the rows of change: bHeld, it holds every value change sets (as
  // Written); else an entry that sent exactly those values is known not stored and goes. Other
  // entries stay, for their own values to be read.
  void ReadBack(const RowChange &change, bool bHeld);
  // The entry that may have set the password of strMailbox's own row.
  const UnknownChange *PasswordOf(const QString &strMailbox) const;
  const std::vector<UnknownChange> &Entries() const { return m_entries; }
  bool isEmpty() const { return m_entries.empty(); }
  void clear() { m_entries.clear(); }

private:
  std::vector<UnknownChange> m_entries;
};
UnknownRecord &UnknownChanges();
// True for a change that sets the password of the session's own mailbox row to another one.
bool SetsSessionPassword(const RowChange &change);
// True while the record holds a change a window sent (its entries are "<window>.<what>").
bool HasUnknownChanges(const char *window);

// Whether the server takes a log-on of strMailbox with strPassword: true or false as the server
// answered, nullopt when it could not be asked (no connection, no answer). window: the window
// whose command asks.
std::optional<bool> LogOnTakes(QWidget *window, const QString &strMailbox,
                               const QString &strPassword);

// Whether the server holds a deletion or a rename of files (change.File, which may name several
// with a wildcard; change.RenameTo): none left under the path, and for a rename the new name
// there. nullopt when the listing could not be read.
std::optional<bool> FileChangeHeld(clsDataServer &ds, const UnknownChange &change);

// The size of strName in the server folder strFolder, -1 when it is not there: nullopt when
// the listing could not be read.
std::optional<qint64> FileOnServer(clsDataServer &ds, const QString &strFolder,
                                   const QString &strName);

} // namespace tlx

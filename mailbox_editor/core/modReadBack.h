#pragma once

// Reading the server's state back after a change whose own answer did not come: the rows a
// statement selects (the row by its key), whether a log-on with a password is taken, whether a
// file is in its folder's listing. Each says what the server holds, or that it could not be read.

#include <QList>
#include <QSet>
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

// What an UPDATE sets, to be read back: "SQL UPDATE t SET t.c = literal, ... WHERE <key>" gives
// the statement that selects those columns of the rows the key names, and each column's literal
// as the statement writes it. Select is empty for a statement of another form.
struct UpdateReadBack {
  QString Select;
  std::vector<std::pair<QString, QString>> Values;
};
UpdateReadBack ReadBackOfUpdate(const QString &strStatement);

// Whether rows read back hold what the UPDATE set: at least one row, and in each every column
// as its literal says (a text as written, a flag as True or False, a date or a time as the
// moment it names, Null as a column left out of the row). Column names are compared without
// case.
bool RowsHold(const QList<QVariantMap> &rows, const UpdateReadBack &update);

// The same for a DELETE ("SQL DELETE [...] FROM t WHERE <key>"): the statement that selects the
// rows it removes; empty for a statement of another form.
QString ReadBackOfDelete(const QString &strStatement);

// The rows an UPDATE or a DELETE addresses, as the mark of its unknown outcome: its table and key,
// whatever columns a later statement sets there. Empty for a statement read back otherwise.
QString ChangeMark(const QString &strStatement);

// The session's changes whose outcome could not be read, by mark (ChangeMark, or a new row's key
// select): each is read back before it is sent again, whichever window sends it.
QSet<QString> &UnknownChanges();

// Whether the server holds what an UPDATE or a DELETE does: every column as the UPDATE sets it,
// no row left for a DELETE. nullopt when it could not be read, or for a statement of another form.
std::optional<bool> ServerHoldsChange(clsDataServer &ds, const QString &strStatement);

// Whether the server takes a log-on of strMailbox with strPassword: true or false as the server
// answered, nullopt when it could not be asked (no connection, no answer). window: the window
// whose command asks.
std::optional<bool> LogOnTakes(QWidget *window, const QString &strMailbox,
                               const QString &strPassword);

// The size of strName in the server folder strFolder, -1 when it is not there: nullopt when
// the listing could not be read.
std::optional<qint64> FileOnServer(clsDataServer &ds, const QString &strFolder,
                                   const QString &strName);

} // namespace tlx

#pragma once

// Reading the server's state back after a change whose own answer did not come: the rows a
// statement selects (the row by its key), whether a log-on with a password is taken, whether a
// file is in its folder's listing. Each says what the server holds, or that it could not be read.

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

#pragma once

// Reading the server's state back after a change whose own answer did not come: the rows a
// statement selects (the row by its key), whether a log-on with a password is taken, whether a
// file is in its folder's listing. Each says what the server holds, or that it could not be read.

#include <QList>
#include <QString>
#include <QVariantMap>

#include <optional>

class QWidget;

namespace tlx {

class clsDataServer;

// The rows strSelect ("SELECT ... FROM ... WHERE <key>") gives on the server, over ds (logged
// on); nullopt when they could not be read. Column names as the server spells them; a Null
// column is missing from its row.
std::optional<QList<QVariantMap>> ReadRowsBack(clsDataServer &ds, const QString &strSelect);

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

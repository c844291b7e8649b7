#pragma once

// Cases generated from HoxConfig.mdb's schema (call_client/link/HoxConfigSchema), for the tests
// of both programs that read it: for every column of every table a Null, an empty text, a value
// outside its range, and texts with a quote, a comma, parentheses and the HOX separator; for the
// tables of many rows, the rows stored in reverse order; for every table that a new configuration
// gives rows, the table stored empty. Each case is one change to a database
// that holds a user's action, contact and button besides the shipped rows; a test starts the
// program on it, opens the windows that show the table, leaves with Done or OK without an edit
// and compares every table with what it held.

#include "call_client/link/HoxConfigSchema.h"
#include "call_client/link/modConfigDatabase.h"
#include "call_client/link/modMain.h"
#include "call_client/link/modMisc.h"
#include "platform/db/Connection.h"
#include "platform/db/Recordset.h"

#include <QFile>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>
#include <limits>
#include <ostream>
#include <string>
#include <vector>

namespace storedrows {

struct Case {
  std::string name; // Options_LoggingDetail_Null, Buttons_ReverseOrder, Actions_EmptyTable
  QString table;
  QString column; // empty for a reverse-order or empty-table case
  QVariant value; // invalid for a Null
  bool reverse = false;
  bool empty = false; // the table holds no row
};

inline void PrintTo(const Case &c, std::ostream *out) {
  *out << c.name;
}

// The user's rows every case starts from: an action, a contact and button 2 that uses both.
inline void AddUserRows(plat::db::Connection &cn) {
  cn.execute(QStringLiteral("INSERT INTO Actions (Name, Function, Data, Interactive, FIndex) "
                            "VALUES ('Desk 200', 'Transfer to Extension', '200', 0, 0)"));
  cn.execute(QStringLiteral("INSERT INTO Contacts (Name, Phone, Priority, Prompt, Action) VALUES "
                            "('Jane Roe', '(613) 555-1234', 0, 'None', 'Desk 200')"));
  cn.execute(QStringLiteral("UPDATE Buttons SET Label = 'Desk 200', Prompt = 'None', "
                            "Action = 'Desk 200' WHERE Number = 2"));
}

// The configuration database of the run with the user's rows, then change.
inline void PrepareRows(const std::function<void(plat::db::Connection &)> &change) {
  plat::db::Connection cn;
  cn.open(hox::g_strConfigDB);
  AddUserRows(cn);
  change(cn);
}

// The values of a column's cases, by name.
inline std::vector<std::pair<const char *, QVariant>> ValuesFor(const hox::config::Column &c) {
  const QString sep(hox::MessageSeparator);
  QVariant outside;
  if (c.kind == hox::config::Kind::Number) {
    outside = c.high >= std::numeric_limits<int>::max()            ? QVariant(qint64(1) << 40)
              : QLatin1String(c.declared) == QLatin1String("REAL") ? QVariant(c.high * 2)
                                                                   : QVariant(qint64(c.high) + 1);
  } else {
    // A text longer than its box.
    outside = QString(c.length > 0 ? c.length + 10 : 300, QLatin1Char('X'));
  }
  return {{"Null", QVariant()},
          {"Empty", QStringLiteral("")},
          {"OutOfRange", outside},
          {"Quote", QStringLiteral("O\"BRIEN 'X'")},
          {"Comma", QStringLiteral("SMITH, JR.")},
          {"Parentheses", QStringLiteral("SMITH (SALES)")},
          {"Separator", QStringLiteral("A") + sep + QStringLiteral("B")}};
}

// Every case of the schema; keep(table, column) leaves out columns a program does not read.
inline std::vector<Case>
Cases(const std::function<bool(const QString &, const QString &)> &keep = {}) {
  std::vector<Case> cases;
  for (const hox::config::Table &table : hox::config::Tables()) {
    const QString tableName = QLatin1String(table.name);
    for (const hox::config::Column &column : table.columns) {
      if (column.kind == hox::config::Kind::Key)
        continue; // the database gives the key: the reverse order covers it
      const QString columnName = QLatin1String(column.name);
      if (keep && !keep(tableName, columnName))
        continue;
      for (const auto &[what, value] : ValuesFor(column))
        cases.push_back({std::string(table.name) + "_" + column.name + "_" + what, tableName,
                         columnName, value, false});
    }
    if (table.rows != hox::config::Table::Rows::One)
      cases.push_back({std::string(table.name) + "_ReverseOrder", tableName, {}, {}, true});
    if (!hox::config::NewRows(table).empty() && (!keep || keep(tableName, QString())))
      cases.push_back({std::string(table.name) + "_EmptyTable", tableName, {}, {}, false, true});
  }
  return cases;
}

// The row a case changes: the user's own row of a table of many, the one row otherwise.
inline QString RowOf(const QString &table) {
  if (table == QLatin1String("Actions"))
    return QStringLiteral("rowid = (SELECT rowid FROM Actions WHERE Name = 'Desk 200')");
  if (table == QLatin1String("Contacts"))
    return QStringLiteral("rowid = (SELECT rowid FROM Contacts WHERE Name = 'Jane Roe')");
  if (table == QLatin1String("Buttons"))
    return QStringLiteral("rowid = (SELECT rowid FROM Buttons WHERE Number = 2)");
  return QStringLiteral("1 = 1");
}

inline void Apply(plat::db::Connection &cn, const Case &c) {
  if (c.empty) {
    cn.execute(QStringLiteral("DELETE FROM [%1]").arg(c.table));
    return;
  }
  if (!c.reverse) {
    cn.execute(
        QStringLiteral("UPDATE [%1] SET [%2] = ? WHERE %3").arg(c.table, c.column, RowOf(c.table)),
        {c.value});
    return;
  }
  // The same rows, stored last to first (keys kept).
  cn.execute(QStringLiteral("CREATE TEMP TABLE Reversed AS SELECT * FROM [%1] ORDER BY rowid DESC")
                 .arg(c.table));
  cn.execute(QStringLiteral("DELETE FROM [%1]").arg(c.table));
  cn.execute(QStringLiteral("INSERT INTO [%1] SELECT * FROM Reversed").arg(c.table));
  cn.execute(QStringLiteral("DROP TABLE Reversed"));
}

// Every table as stored: for each, its rows in stored order, each value as SQLite's literal
// (NULL, 'text', 12, 1.5), so that a type or a byte that changed shows.
using Snapshot = QMap<QString, QList<QStringList>>;
inline Snapshot Take(const QString &path) {
  Snapshot snapshot;
  plat::db::Connection cn;
  cn.open(path);
  for (const hox::config::Table &table : hox::config::Tables()) {
    QStringList columns;
    for (const hox::config::Column &column : table.columns)
      columns << QStringLiteral("quote([%1])").arg(QLatin1String(column.name));
    plat::db::Recordset rs =
        cn.openRecordset(QStringLiteral("SELECT %1 FROM [%2] ORDER BY rowid")
                             .arg(columns.join(QStringLiteral(", ")), QLatin1String(table.name)));
    QList<QStringList> rows;
    for (int r = 0; r < rs.recordCount(); ++r) {
      QStringList row;
      for (int f = 0; f < rs.fieldCount(); ++f)
        row << rs.valueAt(r, f).toString();
      rows << row;
    }
    snapshot.insert(QLatin1String(table.name), rows);
  }
  return snapshot;
}

// A new configuration's tables, as Take gives them (made in folder).
inline Snapshot NewConfiguration(const QString &folder) {
  const QString path = folder + QStringLiteral("/NewConfiguration.mdb");
  QFile::remove(path);
  hox::CreateConfigDatabase(path);
  return Take(path);
}

// For an empty-table case whose program stores the rows it read the table with: the table is
// to hold a new configuration's rows after the run. Their keys are the database's to give
// (IsKey).
inline void ExpectNewRows(Snapshot &before, const Case &c, const QString &folder) {
  before[c.table] = NewConfiguration(folder).value(c.table);
}
inline bool IsKey(const QString &table, const QString &column) {
  const hox::config::Table *t = hox::config::TableNamed(table);
  const hox::config::Column *c = t != nullptr ? hox::config::ColumnNamed(*t, column) : nullptr;
  return c != nullptr && c->kind == hox::config::Kind::Key;
}

// The differences between two snapshots, as "Table row n Column: before -> after", leaving out
// the columns a program writes by design (allowed).
inline QStringList Differences(
    const Snapshot &before, const Snapshot &after,
    const std::function<bool(const QString &table, int row, const QString &column)> &allowed) {
  QStringList found;
  for (const hox::config::Table &table : hox::config::Tables()) {
    const QString name = QLatin1String(table.name);
    const QList<QStringList> a = before.value(name);
    const QList<QStringList> b = after.value(name);
    if (a.size() != b.size()) {
      found << QStringLiteral("%1: %2 rows -> %3").arg(name).arg(a.size()).arg(b.size());
      continue;
    }
    for (int r = 0; r < a.size(); ++r)
      for (int f = 0; f < int(table.columns.size()); ++f) {
        const QString column = QLatin1String(table.columns[size_t(f)].name);
        if (a[r][f] != b[r][f] && !(allowed && allowed(name, r + 1, column)))
          found << QStringLiteral("%1 row %2 %3: %4 -> %5")
                       .arg(name)
                       .arg(r + 1)
                       .arg(column, a[r][f], b[r][f]);
      }
  }
  return found;
}

// An Actions table that lacks what a new configuration's holds: each program starts with the
// system action first.
struct ActionsCase {
  const char *name;
  const char *statement;
  bool desk; // the user's action "Desk 200" is still there
};
inline constexpr ActionsCase kActionsLackingCases[] = {
    {"empty", "DELETE FROM Actions", false},
    {"lacking the system action", "DELETE FROM Actions WHERE Name = 'Send to My Voicemail'", true},
    {"the system action after another",
     "UPDATE Actions SET ActionID = 100 WHERE Name = 'Send to My Voicemail'", true},
};

} // namespace storedrows

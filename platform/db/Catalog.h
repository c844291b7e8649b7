#pragma once

#include <QList>
#include <QString>

namespace plat::db {

class Connection;

// A column of a table as the catalog reports it.
struct Column {
  QString name;
  QString type;        // declared type without size, e.g. "TEXT"
  int definedSize = 0; // the size in "TEXT(100)"; 0 when the type has none
  bool notNull = false;
  QString defaultValue; // SQL text of the default; empty when none
  bool primaryKey = false;

  QString declaredType() const; // "TEXT(100)" or "TEXT"
};

// The table definitions of an open connection. SQLite cannot alter a column, so a change
// rebuilds the table inside a transaction, with its rows, order, indexes and triggers.
// Failures throw plat::Error and leave the table as it was.
class Catalog {
public:
  explicit Catalog(Connection &connection);

  bool hasTable(const QString &table) const;
  QList<Column> columns(const QString &table) const; // in table order; 3265 for no table
  Column column(const QString &table, const QString &name) const; // 3265 when missing

  void appendColumn(const QString &table, const Column &column);
  void changeColumn(const QString &table, const QString &name, const QString &type,
                    int definedSize);

private:
  Connection &m_connection;
};

} // namespace plat::db

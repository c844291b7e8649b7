#pragma once

// Internal to the data layer: the open database behind a Connection, shared with the recordsets
// opened on it so that they notice when it is closed.

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantList>

#include <vector>

namespace plat::db::detail {

struct ColumnDef {
  QString name;
  QString type; // as declared, e.g. "TEXT(100)"
  bool notNull = false;
  QString defaultValue; // SQL text, empty when none
  int primaryKey = 0;   // position in the primary key, 0 when not part of it
};

class ConnectionImpl {
public:
  explicit ConnectionImpl(QString path);
  ~ConnectionImpl();
  ConnectionImpl(const ConnectionImpl &) = delete;
  ConnectionImpl &operator=(const ConnectionImpl &) = delete;

  const QString &path() const { return m_path; }
  QSqlDatabase &db() { return m_db; }
  int transactionLevel() const { return m_transLevel; }

  // Prepares and runs one statement with positional parameters; throws plat::Error.
  QSqlQuery run(const QString &sql, const QVariantList &params, const QString &source);
  bool tryRun(const QString &sql); // for statements whose failure the caller handles

  int beginTrans();
  void commitTrans();
  void rollbackTrans();

  // The real name of a table (names are case-insensitive) or empty when there is none.
  QString tableName(const QString &name);
  std::vector<ColumnDef> columns(const QString &table);

private:
  QString m_name;
  QString m_path;
  QSqlDatabase m_db;
  int m_transLevel = 0;
};

QString quoteIdent(const QString &name);
// Null database values become an invalid QVariant; everything else stays as read.
QVariant fromDb(const QVariant &value);
// An invalid QVariant is Null; any text, even a null QString, is text.
QVariant toDb(const QVariant &value);
[[noreturn]] void raise(int number, const QString &description, const QString &source);
// Raises one of the layer's own numbers with its standard text (errorText).
[[noreturn]] void raise(int number, const QString &source);

} // namespace plat::db::detail

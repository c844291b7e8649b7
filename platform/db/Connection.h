#pragma once

#include "platform/db/DbError.h"
#include "platform/db/Recordset.h"

#include <QString>
#include <QVariantList>

#include <memory>

namespace plat::db {

namespace detail {
class ConnectionImpl;
}

// One open database file (SQLite in the Jet file's place). Each object holds a database
// connection of its own, released on close or destruction. Failures throw plat::Error.
class Connection {
public:
  enum class OpenMode {
    Existing,        // the file must exist and be a database (a missing file is error 3024)
    CreateIfMissing, // make an empty database when there is no file
  };

  Connection();
  ~Connection();
  Connection(Connection &&) noexcept;
  Connection &operator=(Connection &&) noexcept;
  Connection(const Connection &) = delete;
  Connection &operator=(const Connection &) = delete;

  void open(const QString &path, OpenMode mode = OpenMode::Existing);
  // Rolls back an unfinished transaction; recordsets opened here keep their rows.
  void close();
  bool isOpen() const;
  QString path() const;

  // Runs one statement; values from outside go in as "?" parameters. Returns the rows
  // changed by INSERT, UPDATE or DELETE, 0 for other statements.
  int execute(const QString &sql, const QVariantList &params = {});

  // A static client-side recordset over a SELECT statement or a table name.
  Recordset openRecordset(const QString &source, const QVariantList &params = {},
                          LockType lock = LockType::ReadOnly);

  // Transactions nest; each returns or ends one level.
  int beginTrans();
  void commitTrans();
  void rollbackTrans();
  int transactionLevel() const;

private:
  friend class Recordset;
  friend class Catalog;
  detail::ConnectionImpl &impl(const char *operation) const;
  std::shared_ptr<detail::ConnectionImpl> m_impl;
};

} // namespace plat::db

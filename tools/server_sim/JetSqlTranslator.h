#pragma once

#include <QString>

namespace sim {

// Turns one statement in the Jet dialect the clients send into SQLite's dialect.
class JetSqlTranslator {
public:
  struct Result {
    bool ok = false;
    QString error;
    QString sql;       // SQLite text; for a make-table query, the SELECT without its INTO
    QString intoTable; // set for "SELECT ... INTO table ..."
  };

  static Result translate(const QString &jet);
};

} // namespace sim

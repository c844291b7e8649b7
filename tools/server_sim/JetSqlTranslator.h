#pragma once

#include <QList>
#include <QString>

namespace sim {

// Turns one statement in the Jet dialect that the clients send into SQLite's dialect:
// "..." texts, [bracketed] names, True/False, #date# literals, '&' joins, Jet wildcards in LIKE,
// the Jet functions in use, "SELECT ... INTO t", qualified columns in SET, "DELETE t.* FROM",
// "DELETE * FROM", "UPDATE t LEFT JOIN u ON ... SET ...", and "CREATE INDEX ... WITH PRIMARY".
// It works on tokens, so nothing inside a text literal is ever touched.
class JetSqlTranslator {
public:
  struct Options {
    // Also accept table and index definitions (CREATE, ALTER, DROP), for local databases.
    bool allowDefinitions = false;
  };

  struct Result {
    bool ok = false;
    QString error;
    QString sql;       // SQLite text; for a make-table query, the SELECT without its INTO
    QString intoTable; // set for "SELECT ... INTO table ..."
  };

  static Result translate(const QString &jet, const Options &options);
  static Result translate(const QString &jet) { return translate(jet, Options{}); }

  struct Token {
    enum class Kind { Space, Word, Bracketed, Text, Number, Date, Symbol };
    Kind kind = Kind::Space;
    QString text;  // as written
    QString value; // a name without brackets, a text without quotes, a date in stored form
  };
  // Splits a statement into tokens; false with error for an unclosed text, name or date.
  // A name in SQLite's double quotes, inner quotes doubled.
  static QString quoteIdentifier(const QString &name);
  static bool tokenize(const QString &jet, QList<Token> *tokens, QString *error);
};

} // namespace sim

#include "tools/server_sim/JetSqlTranslator.h"

#include "tools/server_sim/JetFunctions.h"

#include <QHash>
#include <QSet>

namespace sim {

namespace {

using Token = JetSqlTranslator::Token;
using Kind = Token::Kind;
using Tokens = QList<Token>;

// SQLite words that cannot stand as bare column names; Jet lets some of them through.
const QSet<QString> &sqliteKeywords() {
  static const QSet<QString> words = [] {
    QSet<QString> s;
    for (const char *w :
         {"ABORT",       "ACTION",    "ADD",     "AFTER",     "ALL",        "ALTER",
          "ANALYZE",     "AND",       "AS",      "ASC",       "ATTACH",     "AUTOINCREMENT",
          "BEFORE",      "BEGIN",     "BETWEEN", "BY",        "CASCADE",    "CASE",
          "CAST",        "CHECK",     "COLLATE", "COLUMN",    "COMMIT",     "CONFLICT",
          "CONSTRAINT",  "CREATE",    "CROSS",   "CURRENT",   "DATABASE",   "DEFAULT",
          "DEFERRABLE",  "DEFERRED",  "DELETE",  "DESC",      "DETACH",     "DISTINCT",
          "DO",          "DROP",      "EACH",    "ELSE",      "END",        "ESCAPE",
          "EXCEPT",      "EXCLUSIVE", "EXISTS",  "EXPLAIN",   "FAIL",       "FILTER",
          "FOR",         "FOREIGN",   "FROM",    "FULL",      "GLOB",       "GROUP",
          "HAVING",      "IF",        "IGNORE",  "IMMEDIATE", "IN",         "INDEX",
          "INDEXED",     "INITIALLY", "INNER",   "INSERT",    "INSTEAD",    "INTERSECT",
          "INTO",        "IS",        "ISNULL",  "JOIN",      "KEY",        "LEFT",
          "LIKE",        "LIMIT",     "MATCH",   "NATURAL",   "NO",         "NOT",
          "NOTHING",     "NOTNULL",   "NULL",    "OF",        "OFFSET",     "ON",
          "OR",          "ORDER",     "OUTER",   "OVER",      "PLAN",       "PRAGMA",
          "PRIMARY",     "QUERY",     "RAISE",   "RECURSIVE", "REFERENCES", "REGEXP",
          "REINDEX",     "RELEASE",   "RENAME",  "REPLACE",   "RESTRICT",   "RETURNING",
          "RIGHT",       "ROLLBACK",  "ROW",     "ROWS",      "SAVEPOINT",  "SELECT",
          "SET",         "TABLE",     "TEMP",    "TEMPORARY", "THEN",       "TO",
          "TRANSACTION", "TRIGGER",   "UNION",   "UNIQUE",    "UPDATE",     "USING",
          "VACUUM",      "VALUES",    "VIEW",    "VIRTUAL",   "WHEN",       "WHERE",
          "WINDOW",      "WITH",      "WITHOUT"})
      s.insert(QLatin1String(w));
    return s;
  }();
  return words;
}

// Jet functions by the names SQLite knows them under.
const QHash<QString, QString> &functionNames() {
  static const QHash<QString, QString> names = {
      {QStringLiteral("UCASE"), QStringLiteral("upper")},
      {QStringLiteral("LCASE"), QStringLiteral("lower")},
      {QStringLiteral("LEN"), QStringLiteral("length")},
      {QStringLiteral("MID"), QStringLiteral("substr")},
      {QStringLiteral("LEFT"), QStringLiteral("jet_left")},
      {QStringLiteral("RIGHT"), QStringLiteral("jet_right")},
      {QStringLiteral("NZ"), QStringLiteral("jet_nz")},
      {QStringLiteral("IIF"), QStringLiteral("iif")},
      {QStringLiteral("NOW"), QStringLiteral("jet_now")},
      {QStringLiteral("DATE"), QStringLiteral("jet_date")},
      {QStringLiteral("TIME"), QStringLiteral("jet_time")},
      {QStringLiteral("INSTR"), QStringLiteral("instr")},
      {QStringLiteral("CDATE"), QStringLiteral("jet_datetime")},
      {QStringLiteral("DATEVALUE"), QStringLiteral("jet_datetime")},
  };
  return names;
}

QString quoteText(const QString &text) {
  QString q = text;
  q.replace(QLatin1Char('\''), QLatin1String("''"));
  return QLatin1Char('\'') + q + QLatin1Char('\'');
}

bool isWord(const Token &t, const char *word) {
  return t.kind == Kind::Word && t.value.compare(QLatin1String(word), Qt::CaseInsensitive) == 0;
}

bool isSymbol(const Token &t, const char *symbol) {
  return t.kind == Kind::Symbol && t.text == QLatin1String(symbol);
}

bool isName(const Token &t) {
  return t.kind == Kind::Word || t.kind == Kind::Bracketed;
}

// Index of the next token at or after i that is not blank; size() when none.
qsizetype nextSig(const Tokens &t, qsizetype i) {
  while (i < t.size() && t.at(i).kind == Kind::Space)
    ++i;
  return i;
}

qsizetype prevSig(const Tokens &t, qsizetype i) {
  --i;
  while (i >= 0 && t.at(i).kind == Kind::Space)
    --i;
  return i;
}

// Index of the first word at bracket depth 0 at or after from, or size().
qsizetype findTopWord(const Tokens &t, qsizetype from, const char *word) {
  int depth = 0;
  for (qsizetype i = from; i < t.size(); ++i) {
    if (isSymbol(t.at(i), "("))
      ++depth;
    else if (isSymbol(t.at(i), ")"))
      --depth;
    else if (depth == 0 && isWord(t.at(i), word))
      return i;
  }
  return t.size();
}

Tokens slice(const Tokens &t, qsizetype from, qsizetype to) {
  return t.mid(from, std::max<qsizetype>(0, to - from));
}

Tokens trimmed(Tokens t) {
  while (!t.isEmpty() && t.first().kind == Kind::Space)
    t.removeFirst();
  while (!t.isEmpty() && t.last().kind == Kind::Space)
    t.removeLast();
  return t;
}

Tokens lex(const QString &jet) {
  Tokens out;
  QString error;
  JetSqlTranslator::tokenize(jet, &out, &error);
  return out;
}

// One table reference "name [AS alias]" starting at i; returns the index after it.
qsizetype readTableRef(const Tokens &t, qsizetype i, QString *name, QString *alias) {
  i = nextSig(t, i);
  if (i >= t.size() || !isName(t.at(i)))
    return -1;
  *name = t.at(i).value;
  qsizetype j = nextSig(t, i + 1);
  if (j < t.size() && isWord(t.at(j), "AS")) {
    j = nextSig(t, j + 1);
    if (j >= t.size() || !isName(t.at(j)))
      return -1;
    *alias = t.at(j).value;
    return j + 1;
  }
  if (j < t.size() && isName(t.at(j)) && !sqliteKeywords().contains(t.at(j).value.toUpper())) {
    *alias = t.at(j).value;
    return j + 1;
  }
  return i + 1;
}

// Renders tokens as SQLite text.
QString render(const Tokens &t) {
  QString out;
  bool likeNext = false;
  for (qsizetype i = 0; i < t.size(); ++i) {
    const Token &tok = t.at(i);
    switch (tok.kind) {
    case Kind::Space:
      if (!out.endsWith(QLatin1Char(' ')))
        out += QLatin1Char(' ');
      break;
    case Kind::Bracketed:
      out += JetSqlTranslator::quoteIdentifier(tok.value);
      break;
    case Kind::Text: {
      QString value = tok.value;
      if (likeNext) {
        // Jet's wildcards in a LIKE pattern.
        value.replace(QLatin1Char('*'), QLatin1Char('%'))
            .replace(QLatin1Char('?'), QLatin1Char('_'));
      }
      out += quoteText(value);
      break;
    }
    case Kind::Date:
      out += quoteText(tok.value);
      break;
    case Kind::Number:
      out += tok.text;
      break;
    case Kind::Symbol:
      out += tok.text == QLatin1String("&") ? QStringLiteral("||") : tok.text;
      break;
    case Kind::Word: {
      const QString upper = tok.value.toUpper();
      const qsizetype p = prevSig(t, i);
      const qsizetype n = nextSig(t, i + 1);
      const bool afterDot = p >= 0 && isSymbol(t.at(p), ".");
      const bool beforeDot = n < t.size() && isSymbol(t.at(n), ".");
      const bool beforeParen = n < t.size() && isSymbol(t.at(n), "(");
      if (afterDot) {
        out += sqliteKeywords().contains(upper) ? JetSqlTranslator::quoteIdentifier(tok.value)
                                                : tok.text;
      } else if (!beforeDot && !beforeParen && upper == QLatin1String("TRUE")) {
        out += QStringLiteral("-1");
      } else if (!beforeDot && !beforeParen && upper == QLatin1String("FALSE")) {
        out += QStringLiteral("0");
      } else if (beforeParen && functionNames().contains(upper)) {
        out += functionNames().value(upper);
      } else if (upper == QLatin1String("MOD") && !beforeDot && !beforeParen) {
        out += QLatin1Char('%');
      } else if (upper == QLatin1String("DESC") || upper == QLatin1String("ASC")) {
        // An ordering word only right after an ORDER BY item; elsewhere it is a column name.
        const bool afterItem = p >= 0 && !isSymbol(t.at(p), ",") && !isSymbol(t.at(p), "(") &&
                               !isWord(t.at(p), "BY") && !isWord(t.at(p), "SELECT") &&
                               !isWord(t.at(p), "DISTINCT");
        const bool endsItem = n >= t.size() || isSymbol(t.at(n), ",") || isSymbol(t.at(n), ")") ||
                              isWord(t.at(n), "LIMIT");
        out += (afterItem && endsItem) ? tok.text : JetSqlTranslator::quoteIdentifier(tok.value);
      } else {
        out += tok.text;
      }
      likeNext = upper == QLatin1String("LIKE");
      continue;
    }
    }
    if (tok.kind != Kind::Space)
      likeNext = false;
  }
  return out.trimmed();
}

JetSqlTranslator::Result fail(const QString &error) {
  JetSqlTranslator::Result r;
  r.error = error;
  return r;
}

JetSqlTranslator::Result done(const Tokens &t, const QString &into = {}) {
  JetSqlTranslator::Result r;
  r.ok = true;
  r.sql = render(t);
  r.intoTable = into;
  return r;
}

JetSqlTranslator::Result translateSelect(Tokens t) {
  const qsizetype into = findTopWord(t, 0, "INTO");
  const qsizetype from = findTopWord(t, 0, "FROM");
  if (into >= t.size() || into > from)
    return done(t);
  const qsizetype nameAt = nextSig(t, into + 1);
  if (nameAt >= t.size() || !isName(t.at(nameAt)))
    return fail(QStringLiteral("Syntax error in SELECT INTO: table name expected."));
  const qsizetype after = nextSig(t, nameAt + 1);
  if (after < t.size() && isWord(t.at(after), "IN"))
    return fail(QStringLiteral("SELECT INTO another database is not supported."));
  const QString table = t.at(nameAt).value;
  t.remove(into, nameAt + 1 - into);
  return done(t, table);
}

JetSqlTranslator::Result translateDelete(Tokens t) {
  const qsizetype del = nextSig(t, 0);
  const qsizetype from = findTopWord(t, del + 1, "FROM");
  if (from >= t.size())
    return fail(QStringLiteral("Syntax error in DELETE statement: FROM expected."));
  // "DELETE t.* FROM" and "DELETE * FROM" name what every DELETE removes: whole rows.
  t.remove(del + 1, from - del - 1);
  t.insert(del + 1, Token{Kind::Space, QStringLiteral(" "), {}});
  if (findTopWord(t, 0, "JOIN") < t.size())
    return fail(QStringLiteral("DELETE with a join is not supported."));
  return done(t);
}

// Takes "t.col" (or "[t].[col]") before '=' in each SET assignment down to the column alone.
Tokens unqualifyAssignments(const Tokens &assignments) {
  Tokens out;
  int depth = 0;
  bool atTarget = true;
  for (qsizetype i = 0; i < assignments.size(); ++i) {
    const Token &tok = assignments.at(i);
    if (isSymbol(tok, "("))
      ++depth;
    if (isSymbol(tok, ")"))
      --depth;
    if (depth == 0 && isSymbol(tok, ","))
      atTarget = true;
    if (depth == 0 && isSymbol(tok, "="))
      atTarget = false;
    if (atTarget && isName(tok)) {
      const qsizetype dot = nextSig(assignments, i + 1);
      const qsizetype col = nextSig(assignments, dot + 1);
      if (dot < assignments.size() && isSymbol(assignments.at(dot), ".") &&
          col < assignments.size() && isName(assignments.at(col))) {
        // Drop the qualifier and its point; the column follows.
        i = col - 1;
        continue;
      }
    }
    out.append(tok);
  }
  return out;
}

JetSqlTranslator::Result translateUpdate(const Tokens &t) {
  const qsizetype upd = nextSig(t, 0);
  const qsizetype set = findTopWord(t, upd + 1, "SET");
  if (set >= t.size())
    return fail(QStringLiteral("Syntax error in UPDATE statement: SET expected."));
  const qsizetype where = findTopWord(t, set + 1, "WHERE");
  const Tokens target = trimmed(slice(t, upd + 1, set));
  const Tokens assignments = trimmed(unqualifyAssignments(slice(t, set + 1, where)));
  const Tokens condition = trimmed(slice(t, where + 1, t.size()));

  const qsizetype join = findTopWord(target, 0, "JOIN");
  if (join >= target.size()) {
    Tokens out = slice(t, 0, set + 1);
    out += lex(QStringLiteral(" "));
    out += assignments;
    out += lex(QStringLiteral(" "));
    out += slice(t, where, t.size());
    return done(out);
  }

  // "UPDATE a LEFT JOIN b ON ... SET ... WHERE ...": the joined rows come from a subquery
  // that carries the target's rowid, matched back to the row being updated.
  QString name, alias;
  const qsizetype afterTarget = readTableRef(target, 0, &name, &alias);
  if (afterTarget < 0)
    return fail(QStringLiteral("Syntax error in UPDATE statement: table name expected."));
  QString otherName, otherAlias;
  if (readTableRef(target, join + 1, &otherName, &otherAlias) < 0)
    return fail(QStringLiteral("Syntax error in JOIN: table name expected."));
  if (findTopWord(target, join + 1, "JOIN") < target.size())
    return fail(QStringLiteral("UPDATE with more than one join is not supported."));
  const QString targetRef = alias.isEmpty() ? name : alias;
  const QString otherRef = otherAlias.isEmpty() ? otherName : otherAlias;

  Tokens out = lex(QStringLiteral("UPDATE "));
  out += slice(target, 0, afterTarget);
  out += lex(QStringLiteral(" SET "));
  out += assignments;
  out += lex(QStringLiteral(" FROM (SELECT [%1].rowid AS [__sim_rowid], [%2].* FROM ")
                 .arg(targetRef, otherRef));
  out += target;
  out += lex(
      QStringLiteral(") AS [%1] WHERE [%2].rowid = [%1].[__sim_rowid]").arg(otherRef, targetRef));
  if (where < t.size()) {
    out += lex(QStringLiteral(" AND ("));
    out += condition;
    out += lex(QStringLiteral(")"));
  }
  return done(out);
}

JetSqlTranslator::Result translateCreate(Tokens t) {
  const qsizetype create = nextSig(t, 0);
  qsizetype i = nextSig(t, create + 1);
  if (i < t.size() && isWord(t.at(i), "UNIQUE"))
    i = nextSig(t, i + 1);
  if (i < t.size() && isWord(t.at(i), "INDEX")) {
    // Jet index options: the primary key flag and null handling have no SQLite spelling on
    // CREATE INDEX; a unique index gives the same guarantee.
    const qsizetype close = [&] {
      for (qsizetype k = t.size() - 1; k >= 0; --k) {
        if (isSymbol(t.at(k), ")"))
          return k;
      }
      return qsizetype(-1);
    }();
    if (close >= 0) {
      const qsizetype with = nextSig(t, close + 1);
      if (with < t.size() && isWord(t.at(with), "WITH"))
        t.remove(close + 1, t.size() - close - 1);
    }
  }
  return done(t);
}

} // namespace

bool JetSqlTranslator::tokenize(const QString &jet, QList<Token> *tokens, QString *error) {
  tokens->clear();
  const qsizetype n = jet.size();
  qsizetype i = 0;
  auto isWordStart = [](QChar c) {
    return c.isLetter() || c == QLatin1Char('_') || c == QLatin1Char('$');
  };
  auto isWordChar = [](QChar c) {
    return c.isLetterOrNumber() || c == QLatin1Char('_') || c == QLatin1Char('$');
  };
  while (i < n) {
    const QChar c = jet.at(i);
    const qsizetype start = i;
    if (c.isSpace()) {
      while (i < n && jet.at(i).isSpace())
        ++i;
      tokens->append({Kind::Space, jet.mid(start, i - start), {}});
    } else if (c == QLatin1Char('[')) {
      const qsizetype close = jet.indexOf(QLatin1Char(']'), i + 1);
      if (close < 0) {
        *error = QStringLiteral("Invalid bracketing of name '%1'.").arg(jet.mid(i));
        return false;
      }
      const QString name = jet.mid(i + 1, close - i - 1);
      i = close + 1;
      tokens->append({Kind::Bracketed, jet.mid(start, i - start), name});
    } else if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
      QString value;
      ++i;
      bool closed = false;
      while (i < n) {
        if (jet.at(i) == c) {
          if (i + 1 < n && jet.at(i + 1) == c) {
            value += c;
            i += 2;
            continue;
          }
          ++i;
          closed = true;
          break;
        }
        value += jet.at(i++);
      }
      if (!closed) {
        *error =
            QStringLiteral("Syntax error in string in query expression '%1'.").arg(jet.mid(start));
        return false;
      }
      tokens->append({Kind::Text, jet.mid(start, i - start), value});
    } else if (c == QLatin1Char('#')) {
      const qsizetype close = jet.indexOf(QLatin1Char('#'), i + 1);
      const auto date =
          close < 0 ? std::nullopt : JetFunctions::normalizeDateTime(jet.mid(i + 1, close - i - 1));
      if (!date) {
        *error = QStringLiteral("Syntax error in date in query expression '%1'.").arg(jet.mid(i));
        return false;
      }
      i = close + 1;
      tokens->append({Kind::Date, jet.mid(start, i - start), *date});
    } else if (c.isDigit() || (c == QLatin1Char('.') && i + 1 < n && jet.at(i + 1).isDigit())) {
      while (i < n && jet.at(i).isDigit())
        ++i;
      if (i < n && jet.at(i) == QLatin1Char('.')) {
        ++i;
        while (i < n && jet.at(i).isDigit())
          ++i;
      }
      if (i < n && (jet.at(i) == QLatin1Char('e') || jet.at(i) == QLatin1Char('E'))) {
        qsizetype k = i + 1;
        if (k < n && (jet.at(k) == QLatin1Char('+') || jet.at(k) == QLatin1Char('-')))
          ++k;
        if (k < n && jet.at(k).isDigit()) {
          i = k;
          while (i < n && jet.at(i).isDigit())
            ++i;
        }
      }
      tokens->append({Kind::Number, jet.mid(start, i - start), jet.mid(start, i - start)});
    } else if (isWordStart(c)) {
      while (i < n && isWordChar(jet.at(i)))
        ++i;
      tokens->append({Kind::Word, jet.mid(start, i - start), jet.mid(start, i - start)});
    } else {
      const QString two = jet.mid(i, 2);
      if (two == QLatin1String("--") || two == QLatin1String("/*")) {
        *error = QStringLiteral("Syntax error: comments are not allowed in a statement.");
        return false;
      }
      if (two == QLatin1String("<>") || two == QLatin1String("<=") || two == QLatin1String(">=") ||
          two == QLatin1String("!=") || two == QLatin1String("||")) {
        i += 2;
        tokens->append({Kind::Symbol, two, two});
        continue;
      }
      static const QString singles = QStringLiteral("(),.;=<>+-*/&%");
      if (!singles.contains(c)) {
        *error = QStringLiteral("Invalid character '%1' in query expression.").arg(c);
        return false;
      }
      ++i;
      tokens->append({Kind::Symbol, QString(c), QString(c)});
    }
  }
  return true;
}

JetSqlTranslator::Result JetSqlTranslator::translate(const QString &jet, const Options &options) {
  Tokens t;
  QString error;
  if (!tokenize(jet, &t, &error))
    return fail(error);
  // One statement: a closing ';' is allowed, anything after it is not.
  while (!t.isEmpty() && (t.last().kind == Kind::Space || isSymbol(t.last(), ";"))) {
    const bool semicolon = isSymbol(t.last(), ";");
    t.removeLast();
    if (semicolon)
      break;
  }
  for (const Token &tok : t) {
    if (isSymbol(tok, ";"))
      return fail(QStringLiteral("Characters found after end of SQL statement."));
  }
  const qsizetype first = nextSig(t, 0);
  if (first >= t.size())
    return fail(QStringLiteral("Invalid SQL statement; expected 'DELETE', 'INSERT', "
                               "'PROCEDURE', 'SELECT', or 'UPDATE'."));
  const Token &head = t.at(first);
  if (isWord(head, "SELECT"))
    return translateSelect(t);
  if (isWord(head, "INSERT"))
    return done(t);
  if (isWord(head, "UPDATE"))
    return translateUpdate(t);
  if (isWord(head, "DELETE"))
    return translateDelete(t);
  if (options.allowDefinitions) {
    if (isWord(head, "CREATE"))
      return translateCreate(t);
    if (isWord(head, "ALTER") || isWord(head, "DROP"))
      return done(t);
  }
  return fail(QStringLiteral("Invalid SQL statement; expected 'DELETE', 'INSERT', "
                             "'PROCEDURE', 'SELECT', or 'UPDATE'."));
}

QString JetSqlTranslator::quoteIdentifier(const QString &name) {
  QString q = name;
  q.replace(QLatin1Char('"'), QLatin1String("\"\""));
  return QLatin1Char('"') + q + QLatin1Char('"');
}

} // namespace sim

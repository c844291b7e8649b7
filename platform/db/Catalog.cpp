#include "platform/db/Catalog.h"

#include "platform/db/Connection.h"
#include "platform/db/ConnectionImpl.h"
#include "platform/db/DbError.h"

#include <QRegularExpression>

namespace plat::db {

using detail::quoteIdent;
using detail::raise;

namespace {

Column toColumn(const detail::ColumnDef &def) {
  static const QRegularExpression sized(
      QStringLiteral(R"(^\s*(.*?)\s*\(\s*(\d+)\s*(?:,[^)]*)?\)\s*$)"));
  Column column;
  column.name = def.name;
  column.type = def.type.trimmed();
  const QRegularExpressionMatch match = sized.match(def.type);
  if (match.hasMatch()) {
    column.type = match.captured(1);
    column.definedSize = match.captured(2).toInt();
  }
  column.notNull = def.notNull;
  column.defaultValue = def.defaultValue;
  column.primaryKey = def.primaryKey > 0;
  return column;
}

// Position just past a quoted identifier or string starting at `i`, or -1 when unclosed.
qsizetype skipQuoted(const QString &text, qsizetype i) {
  const QChar open = text.at(i);
  const QChar close = open == QLatin1Char('[') ? QLatin1Char(']') : open;
  for (qsizetype j = i + 1; j < text.size(); ++j) {
    if (text.at(j) != close)
      continue;
    if (close != QLatin1Char(']') && j + 1 < text.size() && text.at(j + 1) == close) {
      ++j; // a doubled quote stands for itself
      continue;
    }
    return j + 1;
  }
  return -1;
}

bool isQuote(QChar c) {
  return c == QLatin1Char('"') || c == QLatin1Char('\'') || c == QLatin1Char('`') ||
         c == QLatin1Char('[');
}

bool isWordChar(QChar c) {
  return c.isLetterOrNumber() || c == QLatin1Char('_') || c == QLatin1Char('$');
}

// The parts of a CREATE TABLE statement: text before the column list, the definitions, the rest.
struct TableSql {
  QStringList definitions;
  QString tail;
};

[[noreturn]] void unreadable(const QString &table) {
  raise(errc::ProviderError, QStringLiteral("Cannot read the definition of table '%1'.").arg(table),
        QStringLiteral("Catalog.Columns"));
}

TableSql splitCreate(const QString &sql, const QString &table) {
  TableSql result;
  qsizetype i = 0;
  while (i < sql.size() && sql.at(i) != QLatin1Char('(')) {
    if (isQuote(sql.at(i))) {
      i = skipQuoted(sql, i);
      if (i < 0)
        unreadable(table);
    } else {
      ++i;
    }
  }
  if (i >= sql.size())
    unreadable(table);
  int depth = 0;
  qsizetype start = i + 1;
  for (qsizetype j = i + 1; j < sql.size(); ++j) {
    const QChar c = sql.at(j);
    if (isQuote(c)) {
      j = skipQuoted(sql, j);
      if (j < 0)
        unreadable(table);
      --j;
    } else if (c == QLatin1Char('(')) {
      ++depth;
    } else if (c == QLatin1Char(')') && depth > 0) {
      --depth;
    } else if (c == QLatin1Char(',') && depth == 0) {
      result.definitions << sql.mid(start, j - start);
      start = j + 1;
    } else if (c == QLatin1Char(')')) {
      result.definitions << sql.mid(start, j - start);
      result.tail = sql.mid(j + 1);
      return result;
    }
  }
  unreadable(table);
}

QString unquote(const QString &name) {
  if (name.size() >= 2 && isQuote(name.at(0))) {
    QString inner = name.mid(1, name.size() - 2);
    if (name.at(0) != QLatin1Char('['))
      inner.replace(QString(2, name.at(0)), QString(name.at(0)));
    return inner;
  }
  return name;
}

// Replaces the type of a column definition ("Data TEXT(50) NOT NULL") and returns true, or
// returns false when the definition is of another column or is a table constraint.
bool retype(QString &definition, const QString &column, const QString &newType) {
  static const QStringList constraintWords = {
      QStringLiteral("CONSTRAINT"), QStringLiteral("PRIMARY"), QStringLiteral("NOT"),
      QStringLiteral("NULL"),       QStringLiteral("UNIQUE"),  QStringLiteral("CHECK"),
      QStringLiteral("DEFAULT"),    QStringLiteral("COLLATE"), QStringLiteral("REFERENCES"),
      QStringLiteral("GENERATED"),  QStringLiteral("AS"),      QStringLiteral("FOREIGN")};
  qsizetype i = 0;
  while (i < definition.size() && definition.at(i).isSpace())
    ++i;
  if (i >= definition.size())
    return false;
  const qsizetype nameStart = i;
  if (isQuote(definition.at(i))) {
    i = skipQuoted(definition, i);
    if (i < 0)
      return false;
  } else {
    while (i < definition.size() && isWordChar(definition.at(i)))
      ++i;
    if (constraintWords.contains(definition.mid(nameStart, i - nameStart).toUpper()))
      return false;
  }
  if (unquote(definition.mid(nameStart, i - nameStart)).compare(column, Qt::CaseInsensitive) != 0)
    return false;

  const qsizetype typeStart = i;
  qsizetype typeEnd = i;
  for (;;) {
    qsizetype j = typeEnd;
    while (j < definition.size() && definition.at(j).isSpace())
      ++j;
    if (j < definition.size() && definition.at(j) == QLatin1Char('(')) {
      const qsizetype close = definition.indexOf(QLatin1Char(')'), j);
      if (close < 0)
        return false;
      typeEnd = close + 1;
      break;
    }
    qsizetype k = j;
    while (k < definition.size() && isWordChar(definition.at(k)))
      ++k;
    if (k == j || constraintWords.contains(definition.mid(j, k - j).toUpper()))
      break;
    typeEnd = k;
  }
  definition.replace(typeStart, typeEnd - typeStart, QStringLiteral(" ") + newType);
  return true;
}

} // namespace

QString Column::declaredType() const {
  return definedSize > 0 ? QStringLiteral("%1(%2)").arg(type).arg(definedSize) : type;
}

Catalog::Catalog(Connection &connection) : m_connection(connection) {}

bool Catalog::hasTable(const QString &table) const {
  return !m_connection.impl("Tables").tableName(table).isEmpty();
}

QList<Column> Catalog::columns(const QString &table) const {
  detail::ConnectionImpl &c = m_connection.impl("Tables");
  const QString real = c.tableName(table);
  if (real.isEmpty())
    raise(errc::ItemNotFound, QStringLiteral("Catalog.Tables"));
  QList<Column> result;
  for (const auto &def : c.columns(real))
    result << toColumn(def);
  return result;
}

Column Catalog::column(const QString &table, const QString &name) const {
  for (const Column &column : columns(table))
    if (column.name.compare(name, Qt::CaseInsensitive) == 0)
      return column;
  raise(errc::ItemNotFound, QStringLiteral("Catalog.Columns"));
}

void Catalog::appendColumn(const QString &table, const Column &column) {
  detail::ConnectionImpl &c = m_connection.impl("Columns.Append");
  const QString real = c.tableName(table);
  if (real.isEmpty())
    raise(errc::ItemNotFound, QStringLiteral("Catalog.Tables"));
  QString sql = QStringLiteral("ALTER TABLE ") + quoteIdent(real) + QStringLiteral(" ADD COLUMN ") +
                quoteIdent(column.name) + QLatin1Char(' ') + column.declaredType();
  if (column.notNull)
    sql += QStringLiteral(" NOT NULL");
  if (!column.defaultValue.isEmpty())
    sql += QStringLiteral(" DEFAULT ") + column.defaultValue;
  c.run(sql, {}, QStringLiteral("Catalog.Columns.Append"));
}

void Catalog::changeColumn(const QString &table, const QString &name, const QString &type,
                           int definedSize) {
  const QString source = QStringLiteral("Catalog.Columns");
  detail::ConnectionImpl &c = m_connection.impl("Columns");
  const QString real = c.tableName(table);
  if (real.isEmpty())
    raise(errc::ItemNotFound, source);

  QSqlQuery read =
      c.run(QStringLiteral("SELECT sql FROM sqlite_master WHERE type = 'table' AND name = ?"),
            {real}, source);
  if (!read.next())
    raise(errc::ItemNotFound, source);
  TableSql parts = splitCreate(read.value(0).toString(), real);
  Column wanted;
  wanted.type = type;
  wanted.definedSize = definedSize;
  bool found = false;
  for (QString &definition : parts.definitions)
    if (retype(definition, name, wanted.declaredType())) {
      found = true;
      break;
    }
  if (!found)
    raise(errc::ItemNotFound, source);

  QStringList extras; // indexes and triggers go with the old table and are made again
  read = c.run(QStringLiteral("SELECT sql FROM sqlite_master WHERE tbl_name = ? AND type IN "
                              "('index', 'trigger') AND sql IS NOT NULL"),
               {real}, source);
  while (read.next())
    extras << read.value(0).toString();
  read = QSqlQuery();

  QStringList columnNames;
  for (const auto &def : c.columns(real))
    columnNames << quoteIdent(def.name);
  const bool withRowid = !parts.tail.contains(QStringLiteral("WITHOUT"), Qt::CaseInsensitive);
  const QString columnList =
      (withRowid ? QStringLiteral("rowid, ") : QString()) + columnNames.join(QStringLiteral(", "));
  const QString scratch = quoteIdent(QStringLiteral("plat_rebuild_") + real);

  const auto pragma = [&](const QString &pragmaName) {
    QSqlQuery q = c.run(QStringLiteral("PRAGMA ") + pragmaName, {}, source);
    return q.next() && q.value(0).toInt() != 0;
  };
  const bool foreignKeys = c.transactionLevel() == 0 && pragma(QStringLiteral("foreign_keys"));
  const bool legacyAlter = pragma(QStringLiteral("legacy_alter_table"));
  if (foreignKeys)
    c.run(QStringLiteral("PRAGMA foreign_keys = OFF"), {}, source);

  c.beginTrans();
  try {
    const bool hasSequence = !c.tableName(QStringLiteral("sqlite_sequence")).isEmpty();
    QVariant sequence;
    if (hasSequence) {
      QSqlQuery seq =
          c.run(QStringLiteral("SELECT seq FROM sqlite_sequence WHERE name = ?"), {real}, source);
      if (seq.next())
        sequence = seq.value(0);
    }
    c.run(QStringLiteral("CREATE TABLE ") + scratch + QStringLiteral(" (") +
              parts.definitions.join(QLatin1Char(',')) + QLatin1Char(')') + parts.tail,
          {}, source);
    c.run(QStringLiteral("INSERT INTO ") + scratch + QStringLiteral(" (") + columnList +
              QStringLiteral(") SELECT ") + columnList + QStringLiteral(" FROM ") +
              quoteIdent(real),
          {}, source);
    c.run(QStringLiteral("DROP TABLE ") + quoteIdent(real), {}, source);
    // Views naming the table stay as they are and find the new one by its name.
    c.run(QStringLiteral("PRAGMA legacy_alter_table = ON"), {}, source);
    c.run(QStringLiteral("ALTER TABLE ") + scratch + QStringLiteral(" RENAME TO ") +
              quoteIdent(real),
          {}, source);
    if (!legacyAlter)
      c.run(QStringLiteral("PRAGMA legacy_alter_table = OFF"), {}, source);
    for (const QString &sql : std::as_const(extras))
      c.run(sql, {}, source);
    if (sequence.isValid())
      c.run(QStringLiteral("UPDATE sqlite_sequence SET seq = max(seq, ?) WHERE name = ?"),
            {sequence, real}, source);
    c.commitTrans();
  } catch (...) {
    c.rollbackTrans();
    if (!legacyAlter)
      c.tryRun(QStringLiteral("PRAGMA legacy_alter_table = OFF"));
    if (foreignKeys)
      c.tryRun(QStringLiteral("PRAGMA foreign_keys = ON"));
    throw;
  }
  if (foreignKeys)
    c.run(QStringLiteral("PRAGMA foreign_keys = ON"), {}, source);
}

} // namespace plat::db

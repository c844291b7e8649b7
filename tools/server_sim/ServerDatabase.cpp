#include "tools/server_sim/ServerDatabase.h"

#include "tools/server_sim/JetSqlTranslator.h"

#include "tools/server_sim/JetFunctions.h"
#include "tools/server_sim/StoredQueries.h"

#include <QFile>

#include <utility>

#include <sqlite3.h>

namespace sim {

namespace {

// Virtual machine steps between two looks at the deadline.
constexpr int kProgressSteps = 1000;
// Values one result may hold in memory.
constexpr qint64 kMaxResultValues = 1'000'000;

// Frees a prepared statement however the function that made it returns.
struct Statement {
  sqlite3_stmt *stmt = nullptr;
  // sqlite3_finalize accepts a null pointer, so a failed prepare that left stmt null needs no
  // check.
  ~Statement() { sqlite3_finalize(stmt); }
};

// Parameter indexes are 1-based, as SQLite requires. Invalid or null variants bind NULL, the four
// integer types go through int64, byte arrays bind as blobs, and any other type binds as the UTF-8
// text of its toString().
void bindValue(sqlite3_stmt *stmt, int index, const QVariant &value) {
  if (!value.isValid() || value.isNull()) {
    sqlite3_bind_null(stmt, index);
    return;
  }
  switch (value.typeId()) {
  case QMetaType::Bool:
    // True binds as -1, as in Jet, where a yes/no true is -1.
    sqlite3_bind_int(stmt, index, value.toBool() ? -1 : 0);
    break;
  case QMetaType::Int:
  case QMetaType::LongLong:
  case QMetaType::UInt:
  case QMetaType::ULongLong:
    sqlite3_bind_int64(stmt, index, value.toLongLong());
    break;
  case QMetaType::Double:
    sqlite3_bind_double(stmt, index, value.toDouble());
    break;
  case QMetaType::QByteArray: {
    const QByteArray bytes = value.toByteArray();
    // SQLITE_TRANSIENT makes SQLite copy the bytes, which is needed because bytes is destroyed
    // when this case ends, before the statement steps.
    sqlite3_bind_blob(stmt, index, bytes.constData(), int(bytes.size()), SQLITE_TRANSIENT);
    break;
  }
  default: {
    // Copied for the same reason as the blob above.
    const QByteArray text = value.toString().toUtf8();
    sqlite3_bind_text(stmt, index, text.constData(), int(text.size()), SQLITE_TRANSIENT);
    break;
  }
  }
}

// Converts by the value's storage class in the current row, not by the declared type: integers
// become qint64, and NULL gives an invalid QVariant.
QVariant columnValue(sqlite3_stmt *stmt, int column) {
  switch (sqlite3_column_type(stmt, column)) {
  case SQLITE_INTEGER:
    return QVariant(qint64(sqlite3_column_int64(stmt, column)));
  case SQLITE_FLOAT:
    return QVariant(sqlite3_column_double(stmt, column));
  case SQLITE_BLOB:
    return QVariant(QByteArray(static_cast<const char *>(sqlite3_column_blob(stmt, column)),
                               sqlite3_column_bytes(stmt, column)));
  case SQLITE_TEXT:
    return QVariant(
        QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(stmt, column)),
                          sqlite3_column_bytes(stmt, column)));
  default:
    return QVariant();
  }
}

// True when a result column reads straight from a table column that is a primary key whose
// declared type is exactly INTEGER, SQLite's rowid alias. Expressions have no origin and give
// false. A column declared INT PRIMARY KEY also gives false, since only the type name INTEGER
// passes.
bool isRowNumber(sqlite3 *db, sqlite3_stmt *stmt, int column) {
  const char *schema = sqlite3_column_database_name(stmt, column);
  const char *table = sqlite3_column_table_name(stmt, column);
  const char *origin = sqlite3_column_origin_name(stmt, column);
  if (!schema || !table || !origin)
    return false;
  const char *type = nullptr;
  int primaryKey = 0;
  int autoIncrement = 0;
  if (sqlite3_table_column_metadata(db, schema, table, origin, &type, nullptr, nullptr, &primaryKey,
                                    &autoIncrement) != SQLITE_OK)
    return false;
  return primaryKey && type && QByteArray(type).compare("INTEGER", Qt::CaseInsensitive) == 0;
}

} // namespace

ServerDatabase::~ServerDatabase() {
  close();
}

bool ServerDatabase::open(const QString &path, QString *error) {
  close();
  // The file must already exist even though SQLITE_OPEN_CREATE is passed, so a wrong path fails
  // with this message instead of creating an empty database.
  if (!QFile::exists(path)) {
    *error = QStringLiteral("server database %1 is missing").arg(path);
    return false;
  }
  const QByteArray file = path.toUtf8();
  if (sqlite3_open_v2(file.constData(), &m_db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE,
                      nullptr) != SQLITE_OK) {
    *error = lastError();
    // sqlite3_open_v2 usually hands back a handle even when it fails; close releases it. The error
    // text is read first, because close nulls m_db.
    close();
    return false;
  }
  // A lock held by another connection is waited on for up to 5 seconds before SQLITE_BUSY is
  // returned.
  sqlite3_busy_timeout(m_db, 5000);
  // SQLite calls progress every kProgressSteps virtual-machine steps, and progress interrupts the
  // statement once m_deadline has expired.
  sqlite3_progress_handler(m_db, kProgressSteps, &ServerDatabase::progress, this);
  // A simulator need not survive a power cut; waiting for the disk on every statement would
  // only slow the tests down.
  exec(QStringLiteral("PRAGMA synchronous = OFF"));
  JetFunctions::registerAll(m_db);
  return true;
}

// Binding path as a parameter means quotes in the path need no escaping.
bool ServerDatabase::attachScratch(const QString &path, QString *error) {
  auto r = exec(QStringLiteral("ATTACH DATABASE ? AS scratch"), {path});
  if (r.ok)
    r = exec(QStringLiteral("PRAGMA scratch.synchronous = OFF"));
  if (!r.ok) {
    *error = r.error;
    return false;
  }
  m_hasScratch = true;
  sqlite3_set_authorizer(m_db, &ServerDatabase::authorize, nullptr);
  return StoredQueries::createSelectQueries(*this, error);
}

int ServerDatabase::authorize(void *, int action, const char *, const char *, const char *,
                              const char *) {
  // Statements come from clients: no other database files, no engine settings.
  switch (action) {
  // Every other action is allowed, and the object names passed in are not examined.
  case SQLITE_ATTACH:
  case SQLITE_DETACH:
  case SQLITE_PRAGMA:
    return SQLITE_DENY;
  default:
    return SQLITE_OK;
  }
}

// Prepare stops at the end of the first statement and tail points to the rest, which must be
// blank. For example, "DELETE FROM T; DROP TABLE T" fails with the trailing-characters message
// before anything runs.
ServerDatabase::Result ServerDatabase::execOne(const QString &sql) {
  if (!m_db)
    return {false, lastError(), 0};
  Statement s;
  const QByteArray text = sql.toUtf8();
  const char *tail = nullptr;
  if (sqlite3_prepare_v2(m_db, text.constData(), int(text.size()), &s.stmt, &tail) != SQLITE_OK)
    return {false, lastError(), 0};
  // Text made only of blanks or a comment prepares to a null statement.
  if (!s.stmt)
    return {false, QStringLiteral("No statement"), 0};
  if (tail && !QByteArray(tail).trimmed().isEmpty())
    return {false, QStringLiteral("Characters found after end of SQL statement."), 0};
  int rc;
  // The rows of a SELECT are stepped through and discarded.
  while ((rc = sqlite3_step(s.stmt)) == SQLITE_ROW) {
  }
  if (rc != SQLITE_DONE)
    return {false, lastError(), 0};
  // SQLite keeps the count of the last change through any later reading statement.
  return {true, {}, sqlite3_stmt_readonly(s.stmt) ? 0 : sqlite3_changes(m_db)};
}

// The scratch attachment ends with the connection, so m_hasScratch is cleared with it.
void ServerDatabase::close() {
  if (m_db)
    sqlite3_close_v2(m_db);
  m_db = nullptr;
  m_hasScratch = false;
}

// Returns early when nothing changes or no database is open. In the second case m_outOfKeyOrder is
// left as it was.
void ServerDatabase::setOutOfKeyOrder(bool outOfOrder) {
  if (!m_db || outOfOrder == m_outOfKeyOrder)
    return;
  // An engine setting of the simulator's own, which the clients' statements may not make.
  sqlite3_set_authorizer(m_db, nullptr, nullptr);
  exec(outOfOrder ? QStringLiteral("PRAGMA reverse_unordered_selects = ON")
                  : QStringLiteral("PRAGMA reverse_unordered_selects = OFF"));
  // The authorizer is put back only if attachScratch had installed it.
  if (m_hasScratch)
    sqlite3_set_authorizer(m_db, &ServerDatabase::authorize, nullptr);
  m_outOfKeyOrder = outOfOrder;
}

// Clears m_timedOut, so an interrupt from an earlier deadline is not reported against the new one.
void ServerDatabase::setDeadline(QDeadlineTimer deadline) {
  m_deadline = deadline;
  m_timedOut = false;
}

// A nonzero return makes SQLite abort the running statement with SQLITE_INTERRUPT; m_timedOut lets
// lastError tell that abort apart from others.
int ServerDatabase::progress(void *self) {
  auto *db = static_cast<ServerDatabase *>(self);
  if (!db->m_deadline.hasExpired())
    return 0;
  db->m_timedOut = true;
  return 1;
}

// The timeout text is given only when the deadline fired and SQLite's last error is the interrupt
// it caused.
QString ServerDatabase::lastError() const {
  if (m_db && m_timedOut && sqlite3_errcode(m_db) == SQLITE_INTERRUPT)
    return QStringLiteral("Query timeout expired");
  return m_db ? QString::fromUtf8(sqlite3_errmsg(m_db)) : QStringLiteral("database not open");
}

// ?1 appears three times, so two bound values fill four places. The ORDER BY puts a mailbox match
// before an extension match: MAILBOX = ?1 is 1 for the former and 0 for the latter, and DESC sorts
// 1 first. For example, user 12 matching mailbox 12 and another row's extension 12 returns mailbox
// 12.
std::optional<QString> ServerDatabase::findLogin(const QString &user, const QString &password) {
  Rowset rows;
  // The password is compared exactly, whatever the column's collation.
  const auto r = query(QStringLiteral("SELECT MAILBOX FROM MBXEXT WHERE (MAILBOX = ?1 OR "
                                      "EXTENSION = ?1) AND PASSWORD = ?2 COLLATE BINARY "
                                      "ORDER BY MAILBOX = ?1 DESC LIMIT 1"),
                       &rows, {user, password});
  // An empty user is refused even when a row matched.
  if (!r.ok || rows.rows.isEmpty() || user.isEmpty())
    return std::nullopt;
  return rows.rows.first().value(0).toString();
}

// Each prepare sets next to the start of the remaining text, and the loop ends at the end of the
// buffer. On failure, the changes made so far come back in changes, and earlier statements stay
// applied.
ServerDatabase::Result ServerDatabase::exec(const QString &sql) {
  Result r;
  if (!m_db)
    return {false, lastError(), 0};
  const QByteArray text = sql.toUtf8();
  const char *tail = text.constData();
  const char *end = text.constData() + text.size();
  while (tail && tail < end) {
    Statement s;
    const char *next = nullptr;
    if (sqlite3_prepare_v2(m_db, tail, int(end - tail), &s.stmt, &next) != SQLITE_OK)
      return {false, lastError(), r.changes};
    tail = next;
    if (!s.stmt)
      continue; // blanks or a lone ';'
    int rc;
    while ((rc = sqlite3_step(s.stmt)) == SQLITE_ROW) {
    }
    if (rc != SQLITE_DONE)
      return {false, lastError(), r.changes};
    r.changes += sqlite3_changes(m_db);
  }
  return r;
}

// The tail is not requested, so text after the first statement is ignored rather than refused.
// Parameters that are not bound stay NULL.
ServerDatabase::Result ServerDatabase::exec(const QString &sql, const QVariantList &params) {
  if (!m_db)
    return {false, lastError(), 0};
  Statement s;
  const QByteArray text = sql.toUtf8();
  if (sqlite3_prepare_v2(m_db, text.constData(), int(text.size()), &s.stmt, nullptr) != SQLITE_OK)
    return {false, lastError(), 0};
  for (int i = 0; i < params.size(); ++i)
    bindValue(s.stmt, i + 1, params.at(i));
  int rc;
  while ((rc = sqlite3_step(s.stmt)) == SQLITE_ROW) {
  }
  if (rc != SQLITE_DONE)
    return {false, lastError(), 0};
  return {true, {}, sqlite3_changes(m_db)};
}

// *out is cleared first, so an early failure leaves it empty.
ServerDatabase::Result ServerDatabase::query(const QString &sql, Rowset *out,
                                             const QVariantList &params) {
  *out = {};
  if (!m_db)
    return {false, lastError(), 0};
  Statement s;
  const QByteArray text = sql.toUtf8();
  const char *tail = nullptr;
  if (sqlite3_prepare_v2(m_db, text.constData(), int(text.size()), &s.stmt, &tail) != SQLITE_OK)
    return {false, lastError(), 0};
  if (!s.stmt)
    return {false, QStringLiteral("No statement"), 0};
  if (tail && !QByteArray(tail).trimmed().isEmpty())
    return {false, QStringLiteral("Characters found after end of SQL statement."), 0};
  for (int i = 0; i < params.size(); ++i)
    bindValue(s.stmt, i + 1, params.at(i));
  // Column metadata is read from the prepared statement before the first step, so an empty result
  // still carries its names, types and sources.
  const int columns = sqlite3_column_count(s.stmt);
  for (int c = 0; c < columns; ++c) {
    out->columns.append(QString::fromUtf8(sqlite3_column_name(s.stmt, c)));
    const char *type = sqlite3_column_decltype(s.stmt, c);
    out->declaredTypes.append(type ? QString::fromUtf8(type) : QString());
    const char *table = sqlite3_column_table_name(s.stmt, c);
    out->sourceTables.append(table ? QString::fromUtf8(table) : QString());
    out->autoNumbers.append(isRowNumber(m_db, s.stmt, c));
  }
  int rc;
  qint64 values = 0;
  // The limit counts cells, not rows. With 10 columns, the limit is passed on row 100,001, because
  // 10 × 100,001 exceeds 1,000,000.
  while ((rc = sqlite3_step(s.stmt)) == SQLITE_ROW) {
    // A runaway join would fill the memory long before its time is up.
    values += columns;
    if (values > kMaxResultValues) {
      *out = {};
      return {false, QStringLiteral("The result is too large"), 0};
    }
    QVariantList row;
    row.reserve(columns);
    for (int c = 0; c < columns; ++c)
      row.append(columnValue(s.stmt, c));
    out->rows.append(row);
  }
  if (rc != SQLITE_DONE)
    return {false, lastError(), 0};
  // A default Result means ok with zero changes.
  return {};
}

// For example, columns ID, NAME, ID from MBXEXT and COS are first named MBXEXT.ID, NAME, COS.ID.
// In the second step, names that equal an earlier one ignoring case get a number: a and A become a
// and A2.
ServerDatabase::Result ServerDatabase::selectInto(const QString &selectSql, const QString &target) {
  if (!m_hasScratch)
    return {false, QStringLiteral("no scratch database"), 0};
  Rowset rows;
  auto r = query(selectSql, &rows);
  if (!r.ok)
    return r;
  // Names that appear twice (MBXEXT.*, COS.* sharing a column) get their table in front, as
  // make-table queries name them.
  QStringList names = rows.columns;
  for (int i = 0; i < names.size(); ++i) {
    const int dupes = int(rows.columns.count(rows.columns.at(i)));
    if (dupes > 1 && !rows.sourceTables.at(i).isEmpty())
      names[i] = rows.sourceTables.at(i) + QLatin1Char('.') + rows.columns.at(i);
  }
  // j = -1 restarts the scan after each rename, so the new name is also checked against every
  // earlier one. A clash with an existing A2 therefore goes on to A3.
  for (int i = 0; i < names.size(); ++i) {
    int n = 1;
    QString base = names.at(i);
    for (int j = 0; j < i; ++j) {
      if (names.at(j).compare(names.at(i), Qt::CaseInsensitive) == 0) {
        names[i] = base + QString::number(++n);
        j = -1;
      }
    }
  }
  // A table's own row number stays one in the extract, so rows added to the extract later are
  // numbered as they would be in the table.
  const bool keepRowNumber = rows.autoNumbers.count(true) == 1;
  const QString table = QStringLiteral("scratch.") + JetSqlTranslator::quoteIdentifier(target);
  // The row-number key is kept only when exactly one column is a row number. If the key attempt
  // fails, for example because a join repeats a key value that an INTEGER PRIMARY KEY refuses, the
  // table is built once more with plain declared types. When keepRowNumber is false, both passes
  // are alike and the loop stops after the first.
  for (const bool rowNumber : {keepRowNumber, false}) {
    QStringList defs;
    for (int i = 0; i < names.size(); ++i) {
      QString def = JetSqlTranslator::quoteIdentifier(names.at(i));
      // Out of key order the rows keep the SELECT's order, which a row-number key would undo.
      if (rowNumber && rows.autoNumbers.at(i) && !m_outOfKeyOrder)
        def += QStringLiteral(" INTEGER PRIMARY KEY");
      else if (!rows.declaredTypes.at(i).isEmpty())
        def += QLatin1Char(' ') + rows.declaredTypes.at(i);
      defs.append(def);
    }
    // The drop, create and inserts share one savepoint, so a failure leaves any earlier table of
    // that name as it was.
    r = exec(QStringLiteral("SAVEPOINT selectinto"));
    if (!r.ok)
      return r;
    r = exec(QStringLiteral("DROP TABLE IF EXISTS ") + table);
    if (r.ok)
      r = exec(QStringLiteral("CREATE TABLE %1 (%2)").arg(table, defs.join(QStringLiteral(", "))));
    QStringList marks;
    for (int i = 0; i < names.size(); ++i)
      marks.append(QStringLiteral("?"));
    const QString insert =
        QStringLiteral("INSERT INTO %1 VALUES (%2)").arg(table, marks.join(QLatin1Char(',')));
    // Stops at the first failing row, and r then carries its error.
    for (qsizetype n = 0; r.ok && n < rows.rows.size(); ++n)
      r = exec(insert, rows.rows.at(n));
    if (r.ok) {
      exec(QStringLiteral("RELEASE selectinto"));
      // The change count reported is the number of rows copied.
      return {true, {}, int(rows.rows.size())};
    }
    // Undoing must not be cut short by the deadline that may have stopped the statement:
    // a savepoint left open would hold the database from every other log-on.
    const QDeadlineTimer deadline = std::exchange(m_deadline, QDeadlineTimer::Forever);
    exec(QStringLiteral("ROLLBACK TO selectinto"));
    exec(QStringLiteral("RELEASE selectinto"));
    m_deadline = deadline;
    // A timed-out attempt is not retried without the key, because the deadline has already expired
    // and would stop the retry as well.
    if (!rowNumber || m_timedOut)
      break;
  }
  // Holds the error of the last attempt.
  return r;
}

} // namespace sim

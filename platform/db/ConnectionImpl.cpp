#include "platform/db/ConnectionImpl.h"

#include "platform/db/DbError.h"

#include <QSqlError>
#include <QSqlRecord>

#include <atomic>

namespace plat::db::detail {

namespace {

QString nextConnectionName() {
  static std::atomic<unsigned> counter{0};
  return QStringLiteral("plat_db_%1").arg(++counter);
}

int numberFor(const QSqlError &error) {
  // SQLite's primary code 1 (SQLITE_ERROR) is what it gives for bad SQL and unknown names.
  const int native = error.nativeErrorCode().toInt();
  return (native & 0xff) == 1 ? errc::CommandError : errc::ProviderError;
}

} // namespace

void raise(int number, const QString &description, const QString &source) {
  throw plat::Error(number, description, source);
}

void raise(int number, const QString &source) {
  raise(number, errorText(number), source);
}

QString quoteIdent(const QString &name) {
  QString quoted = name;
  quoted.replace(QLatin1Char('"'), QStringLiteral("\"\""));
  return QLatin1Char('"') + quoted + QLatin1Char('"');
}

QVariant fromDb(const QVariant &value) {
  return value.isNull() ? QVariant() : value;
}

QVariant toDb(const QVariant &value) {
  if (!value.isValid())
    return {};
  // The driver binds a null QString as NULL; a text is never Null here.
  if (value.typeId() == QMetaType::QString && value.toString().isNull())
    return QVariant(QStringLiteral(""));
  if (value.typeId() == QMetaType::QByteArray && value.toByteArray().isNull())
    return QVariant(QByteArray(""));
  return value;
}

ConnectionImpl::ConnectionImpl(QString path)
    : m_name(nextConnectionName()), m_path(std::move(path)) {
  m_db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_name);
  m_db.setDatabaseName(m_path);
  // HoxClient and HoxConfig may have the same file open for a moment.
  m_db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=5000"));
}

ConnectionImpl::~ConnectionImpl() {
  if (m_db.isOpen()) {
    if (m_transLevel > 0)
      m_db.rollback();
    m_db.close();
  }
  m_db = QSqlDatabase();
  QSqlDatabase::removeDatabase(m_name);
}

QSqlQuery ConnectionImpl::run(const QString &sql, const QVariantList &params,
                              const QString &source) {
  QSqlQuery query(m_db);
  query.setForwardOnly(true);
  if (!query.prepare(sql))
    raise(numberFor(query.lastError()), query.lastError().databaseText(), source);
  for (const QVariant &value : params)
    query.addBindValue(toDb(value));
  if (!query.exec())
    raise(numberFor(query.lastError()), query.lastError().databaseText(), source);
  return query;
}

bool ConnectionImpl::tryRun(const QString &sql) {
  QSqlQuery query(m_db);
  return query.exec(sql);
}

int ConnectionImpl::beginTrans() {
  const QString source = QStringLiteral("Connection.BeginTrans");
  if (m_transLevel == 0) {
    if (!m_db.transaction())
      raise(numberFor(m_db.lastError()), m_db.lastError().databaseText(), source);
  } else {
    run(QStringLiteral("SAVEPOINT plat_level_%1").arg(m_transLevel + 1), {}, source);
  }
  return ++m_transLevel;
}

void ConnectionImpl::commitTrans() {
  const QString source = QStringLiteral("Connection.CommitTrans");
  if (m_transLevel == 0)
    raise(errc::NoTransaction, source);
  if (m_transLevel == 1) {
    if (!m_db.commit())
      raise(numberFor(m_db.lastError()), m_db.lastError().databaseText(), source);
  } else {
    run(QStringLiteral("RELEASE plat_level_%1").arg(m_transLevel), {}, source);
  }
  --m_transLevel;
}

void ConnectionImpl::rollbackTrans() {
  const QString source = QStringLiteral("Connection.RollbackTrans");
  if (m_transLevel == 0)
    raise(errc::NoTransaction, source);
  if (m_transLevel == 1) {
    if (!m_db.rollback())
      raise(numberFor(m_db.lastError()), m_db.lastError().databaseText(), source);
  } else {
    const QString name = QStringLiteral("plat_level_%1").arg(m_transLevel);
    run(QStringLiteral("ROLLBACK TO ") + name, {}, source);
    run(QStringLiteral("RELEASE ") + name, {}, source);
  }
  --m_transLevel;
}

QString ConnectionImpl::tableName(const QString &name) {
  QSqlQuery query =
      run(QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table' AND name = ? "
                         "COLLATE NOCASE"),
          {name}, QStringLiteral("Catalog.Tables"));
  return query.next() ? query.value(0).toString() : QString();
}

std::vector<ColumnDef> ConnectionImpl::columns(const QString &table) {
  std::vector<ColumnDef> result;
  QSqlQuery query = run(QStringLiteral("PRAGMA table_info(") + quoteIdent(table) + QLatin1Char(')'),
                        {}, QStringLiteral("Catalog.Columns"));
  while (query.next()) {
    ColumnDef column;
    column.name = query.value(1).toString();
    column.type = query.value(2).toString();
    column.notNull = query.value(3).toInt() != 0;
    column.defaultValue = query.value(4).isNull() ? QString() : query.value(4).toString();
    column.primaryKey = query.value(5).toInt();
    result.push_back(std::move(column));
  }
  return result;
}

} // namespace plat::db::detail

namespace plat::db {

QString errorText(int number) {
  switch (number) {
  case errc::BadArguments:
    return QStringLiteral("Arguments are of the wrong type, are out of acceptable range, or are in "
                          "conflict with one another.");
  case errc::NoCurrentRecord:
    return QStringLiteral("Either BOF or EOF is True, or the current record has been deleted. "
                          "Requested operation requires a current record.");
  case errc::NoTransaction:
    return QStringLiteral("You tried to commit or rollback a transaction without first beginning "
                          "a transaction.");
  case errc::NotUpdatable:
    return QStringLiteral("Current Recordset does not support updating. This may be a limitation "
                          "of the provider, or of the selected locktype.");
  case errc::ItemNotFound:
    return QStringLiteral(
        "Item cannot be found in the collection corresponding to the requested name or ordinal.");
  case errc::ObjectClosed:
    return QStringLiteral("Operation is not allowed when the object is closed.");
  case errc::ConnectionUnusable:
    return QStringLiteral("The connection cannot be used to perform this operation. It is either "
                          "closed or invalid in this context.");
  default:
    return {};
  }
}

} // namespace plat::db

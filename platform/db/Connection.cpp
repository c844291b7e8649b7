#include "platform/db/Connection.h"

#include "platform/db/ConnectionImpl.h"

#include <QFileInfo>
#include <QRegularExpression>
#include <QSqlError>

namespace plat::db {

using detail::raise;

Connection::Connection() = default;
Connection::~Connection() {
  close();
}
Connection::Connection(Connection &&) noexcept = default;

Connection &Connection::operator=(Connection &&other) noexcept {
  if (this != &other) {
    close();
    m_impl = std::move(other.m_impl);
  }
  return *this;
}

void Connection::open(const QString &path, OpenMode mode) {
  const QString source = QStringLiteral("Connection.Open");
  if (m_impl)
    raise(errc::ProviderError, QStringLiteral("Operation is not allowed when the object is open."),
          source);
  const QFileInfo info(path);
  const QString fullPath = info.absoluteFilePath();
  // Opening must never leave an empty database where a downloaded or shipped file is missing.
  if (info.exists() ? !info.isFile() : mode == OpenMode::Existing)
    raise(errc::FileNotFound, QStringLiteral("Could not find file '%1'.").arg(fullPath), source);
  // SQLite takes an empty file for an empty database; here it is a download that failed.
  if (mode == OpenMode::Existing && info.size() == 0)
    raise(errc::UnrecognizedFormat,
          QStringLiteral("Unrecognized database format '%1'.").arg(fullPath), source);

  auto impl = std::make_shared<detail::ConnectionImpl>(fullPath);
  if (!impl->db().open())
    raise(errc::ProviderError, impl->db().lastError().text().trimmed(), source);
  // SQLite reads the header lazily; a truncated or foreign file shows here.
  if (!impl->tryRun(QStringLiteral("SELECT count(*) FROM sqlite_master")))
    raise(errc::UnrecognizedFormat,
          QStringLiteral("Unrecognized database format '%1'.").arg(fullPath), source);
  m_impl = std::move(impl);
}

void Connection::close() {
  m_impl.reset();
}

bool Connection::isOpen() const {
  return static_cast<bool>(m_impl);
}

QString Connection::path() const {
  return m_impl ? m_impl->path() : QString();
}

detail::ConnectionImpl &Connection::impl(const char *operation) const {
  if (!m_impl)
    raise(errc::ObjectClosed, QStringLiteral("Connection.") + QLatin1String(operation));
  return *m_impl;
}

int Connection::execute(const QString &sql, const QVariantList &params) {
  QSqlQuery query = impl("Execute").run(sql, params, QStringLiteral("Connection.Execute"));
  // Other statements leave the driver's count of the last change in place.
  static const QRegularExpression changing(QStringLiteral("^\\s*(INSERT|UPDATE|DELETE|REPLACE)\\b"),
                                           QRegularExpression::CaseInsensitiveOption);
  return changing.match(sql).hasMatch() ? query.numRowsAffected() : 0;
}

int Connection::beginTrans() {
  return impl("BeginTrans").beginTrans();
}
void Connection::commitTrans() {
  impl("CommitTrans").commitTrans();
}
void Connection::rollbackTrans() {
  impl("RollbackTrans").rollbackTrans();
}
int Connection::transactionLevel() const {
  return m_impl ? m_impl->transactionLevel() : 0;
}

} // namespace plat::db

/*
 * Keeps, for each row key, the cache row as it stood before its first change and the columns
 * already sent for it, and builds a Done's UPDATE from both. Keep reads a row once, and later
 * calls for the same key leave the kept values alone. Find and Reader hand out what was kept, and
 * ChangedRowUpdate compares the current terms against it. Forget and Clear drop the kept values
 * and the sent columns together, so the next Keep reads the row again.
 */
#include "mailbox_editor/email_admin/modRowsBefore.h"

#include "mailbox_editor/core/modTLXRecords.h"
#include "platform/db/Connection.h"
#include "platform/runtime/Error.h"

#include <algorithm>
#include <utility>

namespace tlx {

namespace {

// Compares the bare form of strColumn against the list, ignoring case.
bool namesColumn(const QStringList &columns, const QString &strColumn) {
  return columns.contains(BareColumn(strColumn), Qt::CaseInsensitive);
}

} // namespace

void SentColumns::Sent(qlonglong lngKey, const RowChange &change) {
  // operator[] creates an empty list for a new key, so the key is recorded even when the change
  // carries no values.
  QStringList &columns = m_columns[lngKey];
  for (const SqlTerm &term : change.Values)
    if (!namesColumn(columns, term.Column))
      columns << BareColumn(term.Column);
}

QStringList SentColumns::Of(qlonglong lngKey) const {
  return m_columns.value(lngKey);
}

void SentColumns::Forget(const QVariantList &keys) {
  for (const QVariant &key : keys)
    m_columns.remove(key.toLongLong());
}

void SentColumns::Clear() {
  m_columns.clear();
}

RowsBefore::RowsBefore(QString strTable, QString strKeyColumn)
    : m_strTable(std::move(strTable)), m_strKey(std::move(strKeyColumn)) {}

void RowsBefore::Keep(qlonglong lngKey) {
  // The first change's values must survive later changes, so a row already kept is not read again.
  if (m_rows.contains(lngKey))
    return;
  // A failed open or read leaves the row unkept: Find then returns nullptr and ChangedRowUpdate
  // sends every term.
  try {
    plat::db::Connection cn;
    OpenCache(cn);
    Keep(cn, m_strKey + QStringLiteral(" = ?"), {lngKey});
  } catch (const plat::Error &) { // NOLINT(bugprone-empty-catch): the row goes whole at Done
  }
}

qsizetype RowsBefore::Keep(plat::db::Connection &cn, const QString &strWhere,
                           const QVariantList &values) {
  // A row is read whole: which columns a Done writes is the window's business.
  plat::db::Recordset rs =
      cn.openRecordset(QStringLiteral("SELECT %1 AS KeptKey, * FROM %2 WHERE %3")
                           .arg(m_strKey, m_strTable, strWhere),
                       values);
  const int n = rs.fieldCount();
  qsizetype picked = 0;
  // The loop's increment also runs on continue, so picked counts rows that were kept already.
  for (; !rs.eof(); rs.moveNext(), ++picked) {
    const qlonglong lngKey = rs.field(0).toLongLong();
    if (m_rows.contains(lngKey))
      continue;
    QVariantMap row;
    for (int i = 1; i < n; ++i)
      row.insert(rs.fieldName(i), rs.field(i));
    m_rows.insert(lngKey, row);
  }
  return picked;
}

const QVariantMap *RowsBefore::Find(qlonglong lngKey) const {
  const auto it = m_rows.constFind(lngKey);
  return it == m_rows.constEnd() ? nullptr : &*it;
}

std::function<QVariant(const char *)> RowsBefore::Reader(const QVariantMap &row) {
  return [&row](const char *column) {
    const QString name = QLatin1String(column);
    for (auto it = row.constBegin(); it != row.constEnd(); ++it)
      if (it.key().compare(name, Qt::CaseInsensitive) == 0)
        return it.value();
    return QVariant();
  };
}

void RowsBefore::Forget(const QVariantList &keys) {
  for (const QVariant &key : keys)
    m_rows.remove(key.toLongLong());
  m_sent.Forget(keys);
}

void RowsBefore::Clear() {
  m_rows.clear();
  m_sent.Clear();
}

RowChange ChangedRowUpdate(const RowForm &form, const SqlTerms &now, const SqlTerms *before,
                           const QStringList &sent) {
  if (before == nullptr)
    return UpdateRow(form, now);
  const SqlTerms changed = ChangedTerms(now, *before);
  SqlTerms sets;
  for (const SqlTerm &term : now) {
    const bool bChanged = std::any_of(changed.begin(), changed.end(), [&term](const SqlTerm &t) {
      return BareColumn(t.Column).compare(BareColumn(term.Column), Qt::CaseInsensitive) == 0;
    });
    // An unchanged column still goes when an earlier Done sent it without the row being stored.
    if (bChanged || namesColumn(sent, term.Column))
      sets.push_back(term);
  }
  return UpdateRow(form, sets);
}

} // namespace tlx

#pragma once

// What a list window's Done sends of a changed row: only what its user changed. A row is kept as
// it was before the window changed it (RowsBefore, at its first change: an edit, a typed cell, the
// opening's own alignment), and the Done's UPDATE sets the columns whose value differs from the
// one kept, so a column its user left alone is never written back over what another window, or
// another user, stored meanwhile. The columns a Done sent without the row being stored are sent
// again by the next one (SentColumns): what the server holds of them is not known, so a value set
// back to the one kept still goes. A row the server took is forgotten, and kept afresh at its
// next change.

#include "mailbox_editor/core/modRowChange.h"

#include <QHash>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantList>
#include <QVariantMap>

#include <functional>

namespace plat::db {
class Connection;
}

namespace tlx {

// The columns a window's Dones sent for each row (keyed by a whole number) since the server last
// took the row.
class SentColumns {
public:
  // A Done sent change for the row keyed lngKey.
  void Sent(qlonglong lngKey, const RowChange &change);
  // The columns sent for the row (bare names, as the statements name them).
  QStringList Of(qlonglong lngKey) const;
  // The server took these rows: what it holds of them is known.
  void Forget(const QVariantList &keys);
  void Clear();

private:
  QHash<qlonglong, QStringList> m_columns;
};

class RowsBefore {
public:
  // The cache table's rows, named by strKeyColumn (a whole number: a UniqueID, a rowid).
  RowsBefore(QString strTable, QString strKeyColumn);

  // Before a change of the row keyed lngKey: its values as the cache holds them, unless kept
  // already. A row the cache cannot give is not kept (its Done then sends the whole row).
  void Keep(qlonglong lngKey);
  // The same for every row strWhere (after "WHERE", with values) picks, over cn; how many it
  // picked, kept already or not.
  qsizetype Keep(plat::db::Connection &cn, const QString &strWhere,
                 const QVariantList &values = {});
  // The row's values as kept, column by column as the cache names them; nullptr when none were.
  const QVariantMap *Find(qlonglong lngKey) const;
  // A field reader over the kept values, whatever case a caller names a column in.
  static std::function<QVariant(const char *)> Reader(const QVariantMap &row);
  // A Done sent change for the row, and the columns sent since the server last took it.
  void Sent(qlonglong lngKey, const RowChange &change) { m_sent.Sent(lngKey, change); }
  QStringList SentOf(qlonglong lngKey) const { return m_sent.Of(lngKey); }
  // The rows the server took now hold what the cache holds.
  void Forget(const QVariantList &keys);
  void Clear();

private:
  QString m_strTable;
  QString m_strKey;
  QHash<qlonglong, QVariantMap> m_rows;
  SentColumns m_sent;
};

// What a list's Done sends of a changed row of form, now being every column it writes as the
// cache holds them: the terms whose value differs from before's (the same columns of the row as it
// was before the window changed it; nullptr: every term of now) and those whose columns are in
// sent (a Done sent them without the row being stored). None when none is left.
RowChange ChangedRowUpdate(const RowForm &form, const SqlTerms &now, const SqlTerms *before,
                           const QStringList &sent);

} // namespace tlx

#include "mailbox_editor/email_admin/modServerNumbers.h"

#include "mailbox_editor/core/clsDataServer.h"
#include "mailbox_editor/core/modTLXGlobals.h"
#include "mailbox_editor/core/modTLXRecords.h"
#include "mailbox_editor/core/modUtils.h"
#include "platform/db/Connection.h"
#include "platform/runtime/Error.h"

#include <QFile>
#include <QHash>
#include <QScopeGuard>
#include <QSet>

#include <algorithm>

#include <exception>

namespace tlx {

namespace {

// Beside the cache: the server's entries are read from here.
const QString kNumbersFile = QStringLiteral("tlxnumbers.mdb");

QString text(const QVariant &v) {
  return IsNullValue(v) ? QString() : v.toString();
}

// A read that fails says only that the server could not be read, which its caller tells: no box
// of the connection's own while it lasts.
auto readQuietly(clsDataServer &ds) {
  const bool bQuiet = ds.QuietErrors();
  ds.SetQuietErrors(true);
  return qScopeGuard([&ds, bQuiet] { ds.SetQuietErrors(bQuiet); });
}

// The lowest number given out so far in this program.
qlonglong glngLowestNewEntry = 0;

} // namespace

NewEntryNumbers::NewEntryNumbers(plat::db::Connection &cn) {
  plat::db::Recordset rs =
      cn.openRecordset(QStringLiteral("SELECT MIN(UniqueID) FROM tmpEmailDirectory"));
  const QVariant vLowest = rs.field(0);
  rs.close();
  if (!IsNullValue(vLowest))
    m_lngLowest = std::min<qlonglong>(m_lngLowest, CacheLong(vLowest));
}

qlonglong NewEntryNumbers::Next() {
  // Below the cache's rows as read, the numbers this block gave and every number given out
  // since the program started, on whichever connection.
  m_lngLowest = std::min(m_lngLowest, glngLowestNewEntry) - 1;
  glngLowestNewEntry = m_lngLowest;
  return m_lngLowest;
}

qlonglong NewEntryNumber(plat::db::Connection &cn) {
  return NewEntryNumbers(cn).Next();
}

std::optional<bool> ServerHoldsRow(clsDataServer &ds, const QString &strExtract,
                                   const QString &strTable) {
  const QString strFile = gstrAppPath + kNumbersFile;
  std::optional<bool> held;
  const auto quiet = readQuietly(ds);
  try {
    QString strReply;
    if (ds.ExecuteDCMD(strExtract, strReply) &&
        ds.GetFile(QStringLiteral("$p\\selvane.mdb"), strFile)) {
      plat::db::Connection server;
      server.open(strFile);
      plat::db::Recordset rs =
          server.openRecordset(QStringLiteral("SELECT COUNT(*) FROM ") + strTable);
      held = CacheLong(rs.field(0)) > 0;
      rs.close();
      server.close();
    }
  } catch (const std::exception &) { // NOLINT(bugprone-empty-catch): not read
  }
  QFile::remove(strFile);
  return held;
}

void ServerNumbering::Inserted(qlonglong lngLocal, const QMap<QString, QString> &sent) {
  m_sent.insert(lngLocal, sent);
  m_unsure.remove(lngLocal);
}

void ServerNumbering::Unsure(qlonglong lngLocal, const QMap<QString, QString> &sent) {
  m_sent.insert(lngLocal, sent);
  m_unsure.insert(lngLocal);
}

void ServerNumbering::Learn(clsDataServer &ds, const QString &strExtract,
                            QList<qlonglong> &colRemoved) {
  if (m_sent.isEmpty())
    return;
  const QString strNumbers = gstrAppPath + kNumbersFile;
  QString strReply;
  const auto quiet = readQuietly(ds);
  try {
    if (!ds.ExecuteDCMD(strExtract, strReply) ||
        !ds.GetFile(QStringLiteral("$p\\selvane.mdb"), strNumbers)) {
      QFile::remove(strNumbers);
      return;
    }
    plat::db::Connection server;
    server.open(strNumbers);
    const plat::db::Recordset serverRows =
        server.openRecordset(QStringLiteral("SELECT * FROM tmpEmailDirectory ORDER BY UniqueID"));
    server.close();
    const int idColumn = serverRows.fieldIndex(QStringLiteral("UniqueID"));
    if (idColumn < 0)
      throw plat::Error(3265, QStringLiteral("Item not found in this collection."));
    // The server's entries by the values an INSERT wrote, each value list's numbers in the
    // server's order: one walk over the rows per set of columns, not one per entry.
    QHash<QStringList, QHash<QStringList, QList<qlonglong>>> byColumns;
    const auto candidates = [&](const QMap<QString, QString> &sent) -> const QList<qlonglong> & {
      const QStringList columns = sent.keys();
      auto found = byColumns.find(columns);
      if (found == byColumns.end()) {
        QList<int> indexes;
        for (const QString &column : columns) {
          const int index = serverRows.fieldIndex(column);
          if (index < 0)
            throw plat::Error(3265, QStringLiteral("Item not found in this collection."));
          indexes << index;
        }
        QHash<QStringList, QList<qlonglong>> index;
        for (int row = 0; row < serverRows.recordCount(); ++row) {
          QStringList values;
          for (const int column : indexes)
            values << text(serverRows.valueAt(row, column));
          index[values].append(CacheLong(serverRows.valueAt(row, idColumn)));
        }
        found = byColumns.insert(columns, index);
      }
      static const QList<qlonglong> none;
      const auto hit = found->constFind(sent.values());
      return hit == found->constEnd() ? none : *hit;
    };
    // Worked on copies: a failure leaves the window's numbers as they were, with the cache.
    QMap<qlonglong, QMap<QString, QString>> mapSent = m_sent;
    QSet<qlonglong> setUnsure = m_unsure;
    QSet<qlonglong> setConfirmed = m_confirmed;
    QList<qlonglong> colRemovedNow = colRemoved;
    plat::db::Connection cn;
    cn.open(CacheFilePath());
    // One transaction: the renumbering of many entries is one write of the cache, and a failure
    // leaves it as it was.
    cn.beginTrans();
    // Numbers the window already uses for server entries are not candidates: every number
    // above zero in the cache and among the removals is the server's.
    QSet<qlonglong> setTaken;
    for (const qlonglong id : colRemovedNow) {
      if (id > 0)
        setTaken.insert(id);
    }
    {
      plat::db::Recordset known = cn.openRecordset(
          QStringLiteral("SELECT UniqueID FROM tmpEmailDirectory WHERE UniqueID > 0"));
      for (; !known.eof(); known.moveNext()) {
        const qlonglong id = CacheLong(known.field(0));
        if (!mapSent.contains(id))
          setTaken.insert(id);
      }
    }
    for (const qlonglong lngLocal : mapSent.keys()) {
      qlonglong lngServer = -1;
      for (const qlonglong candidate : candidates(mapSent.value(lngLocal))) {
        if (!setTaken.contains(candidate)) {
          lngServer = candidate;
          break;
        }
      }
      if (lngServer < 0) {
        // An INSERT whose answer was lost and that the server does not hold: the row stays new,
        // for the next Done to insert.
        if (setUnsure.remove(lngLocal))
          mapSent.remove(lngLocal);
        continue;
      }
      if (lngServer != lngLocal) {
        cn.execute(QStringLiteral("UPDATE tmpEmailDirectory SET UniqueID = ? WHERE UniqueID = ?"),
                   {lngServer, lngLocal});
        // This row, removed since: its deletion names the server's number. A local number is
        // never a server entry's, so no other removal is renamed.
        for (qlonglong &id : colRemovedNow) {
          if (id == lngLocal)
            id = lngServer;
        }
      }
      // An INSERT whose answer was lost, found on the server: stored.
      if (setUnsure.remove(lngLocal)) {
        cn.execute(QStringLiteral("UPDATE tmpEmailDirectory SET New = 0 WHERE UniqueID = ?"),
                   {lngServer});
        setConfirmed.insert(lngLocal);
      }
      setTaken.insert(lngServer);
      mapSent.remove(lngLocal);
    }
    cn.commitTrans();
    cn.close();
    m_sent = mapSent;
    m_unsure = setUnsure;
    m_confirmed = setConfirmed;
    colRemoved = colRemovedNow;
  } catch (const std::exception &) { // NOLINT(bugprone-empty-catch): the rows stay unnumbered
  }
  QFile::remove(strNumbers);
}

} // namespace tlx

#include "mailbox_editor/email_admin/modServerNumbers.h"

#include "mailbox_editor/core/clsDataServer.h"
#include "mailbox_editor/core/modTLXGlobals.h"
#include "mailbox_editor/core/modTLXRecords.h"
#include "mailbox_editor/core/modUtils.h"
#include "platform/db/Connection.h"
#include "platform/runtime/Error.h"

#include <QFile>
#include <QHash>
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

} // namespace

void ServerNumbering::Inserted(qlonglong lngLocal, const QMap<QString, QString> &sent) {
  m_sent.insert(lngLocal, sent);
}

void ServerNumbering::Learn(clsDataServer &ds, const QString &strExtract,
                            QList<qlonglong> &colRemoved) {
  if (m_sent.isEmpty())
    return;
  const QString strNumbers = gstrAppPath + kNumbersFile;
  QString strReply;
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
    QList<qlonglong> colRemovedNow = colRemoved;
    plat::db::Connection cn;
    cn.open(CacheFilePath());
    // One transaction: the renumbering of many entries is one write of the cache, and a failure
    // leaves it as it was.
    cn.beginTrans();
    // Numbers the window already uses for server entries are not candidates; a removed entry
    // still waiting for its number holds only the cache's number, which may well be the one the
    // server gave it.
    QSet<qlonglong> setTaken;
    for (const qlonglong id : colRemovedNow) {
      if (!mapSent.contains(id))
        setTaken.insert(id);
    }
    {
      plat::db::Recordset known =
          cn.openRecordset(QStringLiteral("SELECT UniqueID FROM tmpEmailDirectory WHERE New = 0"));
      for (; !known.eof(); known.moveNext()) {
        const qlonglong id = CacheLong(known.field(0));
        if (!mapSent.contains(id))
          setTaken.insert(id);
      }
    }
    qlonglong lngFree = 0;
    {
      plat::db::Recordset top =
          cn.openRecordset(QStringLiteral("SELECT MAX(UniqueID) + 1 FROM tmpEmailDirectory"));
      lngFree = CacheLong(top.field(0));
    }
    QList<qlonglong> colWork = mapSent.keys();
    for (qsizetype i = 0; i < colWork.size(); ++i) {
      const qlonglong lngLocal = colWork.at(i);
      qlonglong lngServer = -1;
      for (const qlonglong candidate : candidates(mapSent.value(lngLocal))) {
        if (!setTaken.contains(candidate)) {
          lngServer = candidate;
          break;
        }
      }
      if (lngServer < 0)
        continue;
      if (lngServer != lngLocal) {
        // A row the cache numbered itself may hold the server's number: it moves aside first.
        lngFree = std::max(lngFree, lngServer + 1);
        if (cn.execute(QStringLiteral("UPDATE tmpEmailDirectory SET UniqueID = ? "
                                      "WHERE UniqueID = ?"),
                       {lngFree, lngServer}) > 0 &&
            mapSent.contains(lngServer)) {
          mapSent.insert(lngFree, mapSent.take(lngServer));
          colWork.replace(colWork.indexOf(lngServer), lngFree);
        }
        ++lngFree;
        cn.execute(QStringLiteral("UPDATE tmpEmailDirectory SET UniqueID = ? WHERE UniqueID = ?"),
                   {lngServer, lngLocal});
        // An entry removed since: its deletion names the server's number.
        for (qlonglong &id : colRemovedNow) {
          if (id == lngLocal)
            id = lngServer;
        }
      }
      setTaken.insert(lngServer);
      mapSent.remove(lngLocal);
    }
    cn.commitTrans();
    cn.close();
    m_sent = mapSent;
    colRemoved = colRemovedNow;
  } catch (const std::exception &) { // NOLINT(bugprone-empty-catch): the rows stay unnumbered
  }
  QFile::remove(strNumbers);
}

} // namespace tlx

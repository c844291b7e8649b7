#include "mailbox_editor/email_admin/modServerNumbers.h"

#include "mailbox_editor/core/clsDataServer.h"
#include "mailbox_editor/core/modTLXGlobals.h"
#include "mailbox_editor/core/modTLXRecords.h"
#include "mailbox_editor/core/modUtils.h"
#include "platform/db/Connection.h"

#include <QFile>
#include <QSet>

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
    plat::db::Recordset serverRows =
        server.openRecordset(QStringLiteral("SELECT * FROM tmpEmailDirectory ORDER BY UniqueID"));
    server.close();
    plat::db::Connection cn;
    cn.open(CacheFilePath());
    // Numbers the window already uses for server entries are not candidates; a removed entry
    // still waiting for its number holds only the cache's number, which may well be the one the
    // server gave it.
    QSet<qlonglong> setTaken;
    for (const qlonglong id : colRemoved) {
      if (!m_sent.contains(id))
        setTaken.insert(id);
    }
    {
      plat::db::Recordset known =
          cn.openRecordset(QStringLiteral("SELECT UniqueID FROM tmpEmailDirectory WHERE New = 0"));
      for (; !known.eof(); known.moveNext()) {
        const qlonglong id = CacheLong(known.field(0));
        if (!m_sent.contains(id))
          setTaken.insert(id);
      }
    }
    QList<qlonglong> colWork = m_sent.keys();
    for (qsizetype i = 0; i < colWork.size(); ++i) {
      const qlonglong lngLocal = colWork.at(i);
      const QMap<QString, QString> sent = m_sent.value(lngLocal);
      qlonglong lngServer = -1;
      for (serverRows.moveFirst(); !serverRows.eof(); serverRows.moveNext()) {
        const qlonglong candidate = CacheLong(serverRows.field(QStringLiteral("UniqueID")));
        if (setTaken.contains(candidate))
          continue;
        bool bSame = true;
        for (auto it = sent.begin(); bSame && it != sent.end(); ++it)
          bSame = text(serverRows.field(it.key())) == it.value();
        if (bSame) {
          lngServer = candidate;
          break;
        }
      }
      if (lngServer < 0)
        continue;
      if (lngServer != lngLocal) {
        // A row the cache numbered itself may hold the server's number: it moves aside first.
        plat::db::Recordset top =
            cn.openRecordset(QStringLiteral("SELECT MAX(UniqueID) + 1 FROM tmpEmailDirectory"));
        const qlonglong lngFree = CacheLong(top.field(0));
        if (cn.execute(QStringLiteral("UPDATE tmpEmailDirectory SET UniqueID = ? "
                                      "WHERE UniqueID = ?"),
                       {lngFree, lngServer}) > 0 &&
            m_sent.contains(lngServer)) {
          m_sent.insert(lngFree, m_sent.take(lngServer));
          colWork.replace(colWork.indexOf(lngServer), lngFree);
        }
        cn.execute(QStringLiteral("UPDATE tmpEmailDirectory SET UniqueID = ? WHERE UniqueID = ?"),
                   {lngServer, lngLocal});
        // An entry removed since: its deletion names the server's number.
        for (qlonglong &id : colRemoved) {
          if (id == lngLocal)
            id = lngServer;
        }
      }
      setTaken.insert(lngServer);
      m_sent.remove(lngLocal);
    }
    cn.close();
  } catch (const std::exception &) { // NOLINT(bugprone-empty-catch): the rows stay unnumbered
  }
  QFile::remove(strNumbers);
}

} // namespace tlx

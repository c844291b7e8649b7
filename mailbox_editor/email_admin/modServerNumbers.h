#pragma once

// The server numbers its directory entries itself. A window that stays open after a Done the
// server took only in part must address the entries that Done inserted by the server's numbers
// before it sends anything else for them: any other number names another entry on the server.
// The master list and the personal contacts window keep one of these each.

#include <QList>
#include <QMap>
#include <QString>

namespace tlx {

class clsDataServer;

class ServerNumbering {
public:
  // An entry the server took an INSERT for: its cache number and the values the statement wrote,
  // by column, as the server holds them.
  void Inserted(qlonglong lngLocal, const QMap<QString, QString> &sent);
  // True while the entry's number on the server is not known: nothing may be sent for it.
  bool Unnumbered(qlonglong lngUniqueID) const { return m_sent.contains(lngUniqueID); }
  bool Pending() const { return !m_sent.isEmpty(); }
  // Copies the server's entries with strExtract (a statement into tmpEmailDirectory), finds the
  // entry each inserted one became and gives the cache row (or the entry in colRemoved) the
  // server's number. A cache row that holds that number already moves to a free one. Only the
  // server's numbers count as taken. Entries that cannot be found stay unnumbered; nothing is
  // reported. Nothing to learn: returns at once.
  void Learn(clsDataServer &ds, const QString &strExtract, QList<qlonglong> &colRemoved);
  void Clear() { m_sent.clear(); }

private:
  QMap<qlonglong, QMap<QString, QString>> m_sent;
};

} // namespace tlx

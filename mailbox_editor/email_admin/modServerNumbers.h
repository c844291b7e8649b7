#pragma once

// The server numbers its directory entries itself. A window that stays open after a Done the
// server took only in part must address the entries that Done inserted by the server's numbers
// before it sends anything else for them: any other number names another entry on the server.
// The master list and the personal contacts window keep one of these each.
//
// A row the server has is known by the server's number. A new row takes a number of its own
// below zero (NewEntryNumber), where the server numbers nothing, until its number on the server
// is learned; so a removal (a server number) and a new row can never be taken for each other.

#include <QList>
#include <QMap>
#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>
#include <utility>

namespace plat::db {
class Connection;
}

namespace tlx {

class clsDataServer;

// The number of a directory entry a window adds to the cache (tmpEmailDirectory on cn): below
// zero and below every number given out before in this program, so that it names no entry of
// the server and no row this session has held, a removed one included.
qlonglong NewEntryNumber(plat::db::Connection &cn);

// The same numbers for many entries added in one write of the cache on cn: the cache is read
// once and the numbers then count down, each below every number given out before it.
class NewEntryNumbers {
public:
  explicit NewEntryNumbers(plat::db::Connection &cn);
  qlonglong Next();

private:
  qlonglong m_lngLowest = 0;
};

// Whether the server holds a row: strExtract (a statement into strTable that picks the row by its
// key) is carried out and its file read. Nothing when the server could not be read.
std::optional<bool> ServerHoldsRow(clsDataServer &ds, const QString &strExtract,
                                   const QString &strTable);

class ServerNumbering {
public:
  // An entry the server took an INSERT for: its cache number and the values the statement wrote,
  // by column, as the server holds them.
  void Inserted(qlonglong lngLocal, const QMap<QString, QString> &sent);
  // An entry whose INSERT got no answer of its own: it may be on the server. Until Learn has read
  // the server, nothing is sent for it (an INSERT again could make it twice); Learn then marks it
  // stored (found) or leaves it new, for the next Done to insert (not found).
  void Unsure(qlonglong lngLocal, const QMap<QString, QString> &sent);
  // An entry counted inserted whose INSERT turned out not to be on the server: new again.
  void Forget(qlonglong lngLocal) {
    m_sent.remove(lngLocal);
    m_unsure.remove(lngLocal);
  }
  // Learn found this unsure entry on the server.
  bool Confirmed(qlonglong lngLocal) const { return m_confirmed.contains(lngLocal); }
  // True while the entry's number on the server is not known: nothing may be sent for it.
  bool Unnumbered(qlonglong lngUniqueID) const { return m_sent.contains(lngUniqueID); }
  bool Pending() const { return !m_sent.isEmpty(); }
  // After Learn: the names of the entries whose INSERT got no answer, those found on the server
  // to confirmed and those still unnumbered to unsure (those Learn found absent stay new).
  void SortReadBack(const QList<std::pair<qlonglong, QString>> &lost, QStringList &confirmed,
                    QStringList &unsure) const {
    for (const auto &[lngLocal, strWhat] : lost) {
      if (Confirmed(lngLocal))
        confirmed << strWhat;
      else if (Unnumbered(lngLocal))
        unsure << strWhat;
    }
  }
  // Copies the server's entries with strExtract (a statement into tmpEmailDirectory), finds the
  // entry each inserted one became and gives the cache row (or, for a row removed since, its
  // entry in colRemoved) the server's number. Only the row's own number is ever replaced: an
  // entry of colRemoved that names a server entry stays as it is. Numbers the cache or
  // colRemoved hold for server entries are never taken. Entries that cannot be found stay
  // unnumbered; nothing is reported. Nothing to learn: returns at once.
  void Learn(clsDataServer &ds, const QString &strExtract, QList<qlonglong> &colRemoved);
  void Clear() {
    m_sent.clear();
    m_unsure.clear();
    m_confirmed.clear();
  }

private:
  QMap<qlonglong, QMap<QString, QString>> m_sent;
  QSet<qlonglong> m_unsure;
  QSet<qlonglong> m_confirmed;
};

} // namespace tlx

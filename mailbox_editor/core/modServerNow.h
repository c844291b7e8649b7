#pragma once

// What the server holds now of the tables a Done writes, read once before the Done's first write:
// one statement per table whatever the number of rows, so that a Done costs the same few round
// trips at ten rows and at ten thousand. Each row the Done is about to write is compared with it
// and with what its window read at its opening: a row another user removed meanwhile, changed in
// a column the Done writes, or a unique value (a key) another user took, is refused in words that
// name the row and the holder before anything of it is sent; the rest of the Done goes on. The
// read-back of a Done cut short or answered out of step reads the same way.

#include "mailbox_editor/core/modRowChange.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <functional>
#include <optional>

namespace tlx {

class clsDataServer;

class ServerNow {
public:
  // One read of strTable over ds (logged on): the columns named (every column when empty) of the
  // rows strWhere picks (after "WHERE"; every row when empty). False when it could not be read:
  // the table then decides nothing, and each write's own answer does.
  bool Read(clsDataServer &ds, const QString &strTable, const QStringList &columns = {},
            const QString &strWhere = {});
  bool IsRead(const QString &strTable) const;
  // What to read of a table when a Done writes few rows: the WHERE of the rows holding one of
  // values (the keys and unique values the Done writes) in one of columns; empty for no values.
  // nullopt when there are too many for one statement: the table is then read whole.
  static std::optional<QString> RowsHolding(const QStringList &columns,
                                            const QSet<QString> &values);
  // The rows read of strTable that terms address (each column holding its literal, texts without
  // regard to case, as the server compares them; "Null": the column is Null).
  QList<QVariantMap> RowsOf(const QString &strTable, const SqlTerms &terms) const;
  // The rows a change addresses: its key, or the values of a new row the server numbers.
  QList<QVariantMap> RowsOf(const RowChange &change) const;
  // Whether the server holds change, as ServerHolds reads it, from what was read; nullopt when its
  // table was not read (or a value cannot be carried back).
  std::optional<bool> Holds(const RowChange &change) const;
  // The same, reading change's table over ds the first time one of its changes asks (an
  // alignment reads its own rows): a read-back of many changes costs one read per table.
  std::optional<bool> HeldReading(clsDataServer &ds, const RowChange &change);
  // The mailboxes read (MBXEXT's MAILBOX), in lower case; nullopt when MBXEXT was not read.
  std::optional<QSet<QString>> Mailboxes() const;

  // Why change (a write of the row the user knows as strWhat) may not go now; empty when it may.
  // asRead: the row as its window read it at its opening (nullptr for a new row, or none kept).
  // An UPDATE whose row is gone, or whose column it sets holds another value than asRead's (and
  // than the one it sets), is refused; so is a unique value of the row (its key, or a column
  // the schema keeps unique, a group of columns as one) that another row holds. skip: rows read
  // that do not count as holders (the rows this Done removes before it writes).
  QString Conflict(const RowChange &change, const QVariantMap *asRead, const QString &strWhat,
                   const std::function<bool(const QVariantMap &)> &skip = {}) const;
  // The other row holding a unique value of the row change writes, and how it is told ("the
  // extension 399 is mailbox <300>'s"); empty when none does.
  QString TakenBy(const RowChange &change,
                  const std::function<bool(const QVariantMap &)> &skip = {}) const;

  // How the user knows the row a change writes: "mailbox <300>", "entry <12>", else its table
  // and key.
  static QString RowNamed(const RowChange &change);
  // The server's refusal of change (strReply: its reason) in words that name the row: a key
  // another row holds, a row no longer there. Empty for any other refusal.
  static QString RefusalWords(const RowChange &change, const QString &strReply);
  // The words of a refusal of strWhat.
  static QString RemovedWords(const QString &strWhat);
  static QString ChangedWords(const QString &strWhat, const QString &strColumn,
                              const QString &strNow);
  static QString TakenWords(const QString &strWhat, const QString &strHeld);

private:
  struct Table {
    QList<QVariantMap> Rows;
    // The rows by a column's value (trimmed, in lower case), made at its first use: finding a
    // Done's rows costs no scan of the table per row.
    mutable QHash<QString, QMultiHash<QString, qsizetype>> Index;
    const QMultiHash<QString, qsizetype> &IndexOf(const QString &strColumn) const;
  };
  static QList<QVariantMap> Matching(const Table &table, const SqlTerms &terms);
  QHash<QString, Table> m_tables; // by table name in lower case
  // HeldReading's reads, by table and the rows it read of it; tried once each.
  QSet<QString> m_tried;
  QHash<QString, Table> m_scoped;
};

// A column of a row read back (bare name, case aside); nullopt for Null or missing.
std::optional<QString> ColumnOf(const QVariantMap &row, const QString &strColumn);

} // namespace tlx

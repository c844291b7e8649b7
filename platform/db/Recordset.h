#pragma once

#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantList>

#include <memory>

namespace plat::db {

class Connection;
namespace detail {
class ConnectionImpl;
}

// True when a field value is a number; Yes/No values count (True is -1).
bool isNumericValue(const QVariant &value);

enum class LockType {
  ReadOnly,        // no changes
  Optimistic,      // Update writes the row to the source table at once
  BatchOptimistic, // Update keeps the change in memory until updateBatch()
};

enum class EditMode { None, InProgress, Add };

// A static, client-side set of rows read whole when opened. Field names are case-insensitive;
// a Null value is an invalid QVariant, apart from the empty text. When the rows came from one
// table (a table name, or a SELECT of that table's columns) changes can be written back;
// a disconnected recordset keeps its changes in memory. Failures throw plat::Error.
class Recordset {
public:
  static constexpr int PosUnknown = -1;
  static constexpr int PosBOF = -2;
  static constexpr int PosEOF = -3;

  Recordset();
  ~Recordset();
  Recordset(Recordset &&) noexcept;
  Recordset &operator=(Recordset &&) noexcept;
  Recordset(const Recordset &) = delete;
  Recordset &operator=(const Recordset &) = delete;

  // An open, empty recordset bound to no database, with these fields.
  static Recordset createDetached(const QStringList &fieldNames);

  bool isOpen() const;
  void close();
  LockType lockType() const;
  QString source() const;

  bool bof() const;
  bool eof() const;
  void moveFirst();
  void moveLast();
  void moveNext();
  void movePrevious();
  int recordCount() const;
  int absolutePosition() const; // 1-based, or PosUnknown / PosBOF / PosEOF
  void setAbsolutePosition(int position);

  int fieldCount() const;
  QStringList fieldNames() const;
  QString fieldName(int index) const;
  int fieldIndex(const QString &name) const; // -1 when there is none
  QVariant field(const QString &name) const;
  QVariant field(int index) const;
  void setField(const QString &name, const QVariant &value);
  void setField(int index, const QVariant &value);
  // A value of row `row` (0-based, in the current order and filter) without moving; for grids.
  QVariant valueAt(int row, int field) const;

  EditMode editMode() const;
  void addNew();
  void update(); // moving to another record updates implicitly
  void cancelUpdate();
  // Drops a pending AddNew or edit, if there is one; never raises, for the error paths.
  void discardEdit() noexcept;
  void deleteRecord();
  void updateBatch(); // writes the changes kept in memory, all or nothing

  QString sort() const;
  void setSort(const QString &criteria); // "col [ASC|DESC], ..."; "" restores the read order
  QString filter() const;
  void setFilter(const QString &criteria); // "col = 'x' AND col2 LIKE 'a*' OR ..."; "" clears
  void requery();

  bool isConnected() const;
  void disconnect();
  void setActiveConnection(const Connection &connection);

private:
  friend class Connection;
  struct Impl;
  std::unique_ptr<Impl> d;
};

} // namespace plat::db

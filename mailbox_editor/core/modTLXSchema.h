#pragma once

// The server tables as TLX reads and writes them, and the cache's copies of them ("tmp" + the
// table's name): one place that names each column's kind, the range a typed value must fall in,
// the value a new entry holds and what a Null reads as where that differs. The readers take a
// value that is Null or does not read as its kind as the column's value below and note it; a
// stored number outside its range reads as stored and is questioned at the Done that would send
// it; what is read and not edited goes back unchanged. The tests walk this table to place every
// kind of odd value in every column.

#include <QString>
#include <QVariant>

#include <cstdint>
#include <vector>

namespace tlx {

enum class ColumnKind {
  Text,
  Number, // a whole number
  Flag,   // True or False (-1 or 0)
  Date,   // a day
  Time,   // a time of day
};

enum class ColumnRole {
  Edited,   // TLX shows it and sends it back, as read or as edited
  Key,      // names the row: the mailbox, a slot or a unique number; never changed by TLX
  Derived,  // worked out from other columns when the row is sent (a directory key, a mode code)
  ReadOnly, // TLX reads or copies it but never sends it on its own
};

struct SchemaColumn {
  const char *name;
  ColumnKind kind;
  ColumnRole role;
  // The value a new entry holds, in the column's stored form; nullptr for a Null. "%n" stands
  // for the row's slot number.
  const char *newValue;
  // What a Null reads as where it is not newValue; nullptr when it is newValue.
  const char *nullReads = nullptr;
  // For a number, the range a typed value must fall in.
  std::int32_t low = 0;
  std::int32_t high = 0;
};

struct SchemaTable {
  const char *name;
  // The key, in the order rows are read in; empty for a table of one row a mailbox.
  const char *order;
  std::vector<SchemaColumn> columns;
};

// Every server table TLX reads, with every column it has.
const std::vector<SchemaTable> &TLXSchema();
// The table or column by name (case-insensitive, "tmp" in front allowed); raises
// std::out_of_range for one outside the schema.
const SchemaTable &SchemaTableOf(const QString &strTable);
const SchemaColumn &SchemaColumnOf(const QString &strTable, const QString &strColumn);
// The new value of a column for a row's slot ("%n" replaced), or a null string for a Null.
QString SchemaNewValue(const SchemaColumn &column, int intSlot);
// True when a stored value reads as the column's kind (a Null does not).
bool SchemaValueReads(const SchemaColumn &column, const QVariant &vValue);
// True when text typed for a number column is a whole number in its range.
bool SchemaNumberInRange(const SchemaColumn &column, const QString &strText);

} // namespace tlx

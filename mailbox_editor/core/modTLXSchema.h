#pragma once

// The server tables as TLX reads and writes them, and the cache's copies of them ("tmp" + the
// table's name): one place that names each column's kind, the range a typed value must fall in,
// the value a new entry holds and what a Null reads as where that differs. The readers take a
// value that is Null or does not read as its kind as the column's value below and note it; a
// stored number outside its range reads as stored and is questioned at the Done that would send
// it; what is read and not edited goes back unchanged. The tests walk this table to place every
// kind of odd value in every column.

#include "platform/net/MailboxNumber.h"

#include <QString>
#include <QVariant>

#include <cstdint>
#include <functional>
#include <optional>
#include <utility>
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

// The most characters the log-on takes for the mailbox and the password.
inline constexpr int kLogOnLength = 10;
// The mark of a mailbox being removed: the removal's first step writes it into the row's MAILBOX
// and EXTENSION, its second deletes every row whose MAILBOX holds it.
inline constexpr const auto &kRemovalMark = plat::net::kMailboxRemovalMark;

// What the readers of a stored value refuse (the log-ons, the switchboard, the server's files,
// ZRKPlayer's address lists; each column's readers are listed where its rule is made), so that
// every road that writes the column (an editor's Done, typed or pasted, an upload, the name and
// password dialog) refuses it first and no write locks an owner out or names another row. It
// holds for what a road changes: a value left as read goes back as stored.
struct ColumnRule {
  const char *what = nullptr;  // the value's name in a refusal ("password"); nullptr: no rule
  const char *blank = nullptr; // the refusal of an empty value or blanks alone; nullptr: taken
  int maxLength = 0;           // the most characters taken; 0: any number
  bool bNoDoubleQuote = false; // the reader removes double quotes from what is typed
  bool bNoOuterBlank = false;  // a reader trims what is typed, or its peer the line it sends
  bool bSendable = false;      // only characters every reader can send (SchemaSendable)
  // Characters a reader takes for its own (a file name's, an address list's); none anywhere.
  const char *refusedCharacters = nullptr;
  // A value the program writes into the column for its own purpose (the removal's mark): never
  // a user's value, so that what acts on the mark acts on no user's row.
  const char *marker = nullptr;
  // A mailbox number, held to the one rule of every reader of one (plat::net::checkMailboxNumber)
  // as the column uses it: the number a new mailbox is given, one naming a mailbox, or a desk's
  // extension, which HoxClient reads as a whole number. It stands in place of the fields above
  // but what and blank; without blank an empty value (or blanks alone, a Null's reading) is
  // taken.
  std::optional<plat::net::MailboxUse> mailboxNumber = std::nullopt;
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
  ColumnRule rule = {};
  // No two rows hold the same value, as its readers compare values (SchemaSameValue): a reader
  // finds the row by it (the log-ons, the switchboard).
  bool bUnique = false;
  // Unique columns of a table under one group name hold their values in common: a row's value in
  // any of them is no other row's value in any of them, for a reader that takes either would find
  // two rows by it. nullptr: the column alone.
  const char *uniqueGroup = nullptr;
  // What a refusal calls the column's value as the row that holds it has it ("number"); nullptr:
  // the rule's what.
  const char *heldAs = nullptr;
};

struct SchemaTable {
  const char *name;
  // The key, in the order rows are read in; empty for a table of one row a mailbox.
  const char *order;
  std::vector<SchemaColumn> columns;
  // The column naming the mailbox a row belongs to, in a table whose rows a mailbox owns (a
  // removed mailbox takes them with it); nullptr for a table no mailbox owns.
  const char *owner = nullptr;
  // What the rows are, as a removal names them ("greeting rules").
  const char *ownedRows = nullptr;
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

// Every table whose rows a mailbox owns, MBXEXT (the mailbox's own row) among them, in the
// schema's order.
std::vector<const SchemaTable *> MailboxOwnedTables();

// A column that names a mailbox in rows the mailbox does not own (another mailbox's rule that
// watches it). A removal of the mailbox, and a number given again, leave no row naming it: each
// such row takes the sets below, which keep what the row did while the mailbox stood.
struct SchemaReference {
  const char *table;
  const char *column;
  // Each column and the literal it takes, the reference's own among them.
  std::vector<std::pair<const char *, const char *>> sets;
  // What the rows are, as a removal names them ("notification rules naming it").
  const char *rows;
};
const std::vector<SchemaReference> &MailboxReferences();
// The columns of MBXEXT no two mailboxes share.
std::vector<const SchemaColumn *> SchemaUniqueColumns(const SchemaTable &table);
// The unique columns whose values in other rows a value of column may not equal: column itself
// and the columns of its group, in the table's order.
std::vector<const SchemaColumn *> SchemaUniqueRivals(const SchemaTable &table,
                                                     const SchemaColumn &column);
// The column of another row (other reads it; a Null reads as an empty text) that holds strValue,
// a value of the unique column; nullptr when none does. A blank value names no row.
const SchemaColumn *SchemaUniqueHolder(const SchemaTable &table, const SchemaColumn &column,
                                       const QString &strValue,
                                       const std::function<QString(const char *column)> &other);
// How a refusal names a unique column's value ("number", "extension").
QString SchemaHeldAs(const SchemaColumn &column);
// Which mailbox holds a value, as a refusal says it: "210 is mailbox <110>'s extension."
QString SchemaHolderText(const QString &strValue, const SchemaColumn &held,
                         const QString &strMailbox);
// Whether two values of a unique column are the same to any of its readers: the server compares
// without regard to case, the switchboard and the data service's log-on trim what they get, and
// HoxClient and HoxConfig read a mailbox's digits as a whole number ("0101" is 101).
bool SchemaSameValue(const QString &a, const QString &b);
// The columns of a table that have a rule.
std::vector<const SchemaColumn *> SchemaRuledColumns(const SchemaTable &table);
// The HOX wire's field separator: a value holding it is split in two on its way.
inline constexpr char16_t kHoxFieldSeparator = u'\u00B6';
// True when every reader of a log-on value can send each character of strText: HoxClient's
// log-on line takes the Windows-1252 code page without the field separator and NUL; ZRKPlayer's
// and TLX's log-on command takes no line break or NUL; and no log-on box types a control
// character (a tab moves on to the next box), so a value holding one could never be typed.
bool SchemaSendable(const QString &strText);
// Why column's rule refuses strValue (the text to show), or an empty string when it takes it.
QString SchemaRefusal(const SchemaColumn &column, const QString &strValue);
// The first refusal among the ruled columns of a row about to be written, whose columns value
// gives (a Null stands for an empty text); asRead, for a row read from the server, what those
// columns held then: a value left as read is not questioned. Empty when the row may go.
QString SchemaRowRefusal(const SchemaTable &table,
                         const std::function<QVariant(const char *column)> &value,
                         const QVariantMap *asRead);

} // namespace tlx

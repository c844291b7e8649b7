#pragma once

// A change of the server's rows carried as what it is: the table, the key of the rows it
// addresses and the values it sets. Its statement is written from these in the window's own wire
// form, and its mark in the session's record of unknown outcomes and its read-back come from the
// same data, never from the statement's text.

#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <map>
#include <optional>
#include <vector>

namespace tlx {

// One column and the literal that stores a value in it, as a statement writes it: 'text',
// "text", 12, True, Null.
struct SqlTerm {
  QString Column; // as the statement names it, without its table ("[PASSWORD]")
  QString Literal;
  bool operator==(const SqlTerm &) const = default;
};
using SqlTerms = std::vector<SqlTerm>;

// A column's name without its table and brackets ("MBXEXT.[PASSWORD]" gives "PASSWORD").
QString BareColumn(const QString &strColumn);
// The text a literal stores: a quoted text without its quotes (its doubled quotes single), a
// number or a flag as written; nullopt for Null.
std::optional<QString> LiteralText(const QString &strLiteral);

// What a value read back says of a literal.
enum class TermHeld {
  Yes,
  No,
  Unreadable, // the literal holds a character a read-back cannot carry: no answer either way
};
// Whether a column read back (nullopt: Null, or left out of its row) holds what the literal
// writes: a text as written, a flag as True or False, a date or a time as the moment it names, a
// number as the number.
TermHeld LiteralHeld(const std::optional<QString> &stored, const QString &strLiteral);
// True when a text holds a character the server's XML rowset cannot carry (a control character
// other than tab, line feed and carriage return, or a non-character): read back, it would come
// without it.
bool ReadBackCannotCarry(const QString &strText);

class RowChange {
public:
  enum class Kind {
    None,   // nothing to send
    Insert, // a new row: its key and every value it writes
    Update, // the rows of its key: the values it sets
    Delete, // the rows of its key, removed
    Align,  // every row a condition selects, set from another table: held when none is left
  };

  Kind Op = Kind::None;
  QString Table;
  // The rows it addresses: each column equal to its literal ("Null": the column is Null). An
  // INSERT's key names the row it makes.
  SqlTerms Key;
  // What the change sets, and what its read-back compares: an INSERT's values besides its key
  // and the defaults a new row takes, an UPDATE's sets.
  SqlTerms Values;
  // The statement as it goes on the wire, "SQL ...", written from the above.
  QString Text;
  // Align: the SELECT of the rows still to be changed.
  QString Remaining;

  bool IsNone() const { return Op == Kind::None; }
  // The rows it addresses, as the session's record knows them: its table and key (values as
  // they read, without regard to case). The same for an INSERT, an UPDATE and a DELETE of one
  // row, whatever they set; an Align's is its statement.
  QString Mark() const;
  // The SELECT that reads back the columns it sets (an INSERT's and a DELETE's: every column)
  // of the rows its key addresses.
  QString ReadBackSelect() const;
  // Whether rows read back by ReadBackSelect hold it: an INSERT or an UPDATE every value in
  // every row (and at least one row), a DELETE no row left, an Align no row left to change;
  // nullopt when a value it sets could not have been carried back.
  std::optional<bool> HeldBy(const QList<QVariantMap> &rows) const;
  // The value it sets in a column (bare name, without regard to case).
  std::optional<QString> ValueOf(const QString &strColumn) const;
};

// How one window writes the statements of a row: its table and key, the WHERE of its UPDATEs,
// and its INSERT's text. Each window keeps its own wire form; every statement is written from
// the row's terms.
struct RowForm {
  QString Table;
  SqlTerms Key;
  // The key as the window's UPDATE writes it, from "WHERE" on (" WHERE" with a blank before it
  // where the window writes two blanks).
  QString Where;
  // The INSERT: the text between "SQL INSERT INTO <table> " and "VALUES (" (empty: "(" + the
  // columns joined by ", " + ") "), the separator of its values and, at some places, another
  // (a blank before a comma), and what closes the values.
  QString InsertColumns;
  QString Separator = QStringLiteral(", ");
  std::map<int, QString> SeparatorAfter;
  QString Close = QStringLiteral(")");
};

// One row as the user wants it, and how its statements are written: its INSERT (None for a row
// that is never inserted) and the values an UPDATE gives it (every column the window writes).
struct RowStore {
  RowForm Form;
  RowChange Insert;
  SqlTerms Wanted;
  // Its place in the session's record.
  QString Mark() const;
};

// "SQL UPDATE <table> SET <table>.<column> = <literal>, ... " + the form's WHERE; None when sets
// is empty.
RowChange UpdateRow(const RowForm &form, const SqlTerms &sets);
// "SQL INSERT INTO <table> (...) VALUES (...)": row holds every value in the statement's order,
// the key's among them. defaults: the columns it writes only because a new row needs them (the
// other flags of an advanced-settings row), which its read-back does not compare.
RowChange InsertRow(const RowForm &form, const SqlTerms &row, const QStringList &defaults = {});
// "SQL DELETE <what> FROM <table> WHERE " + strWhere: what is "*" or "<table>.*".
RowChange DeleteRows(const QString &strTable, const SqlTerms &key, const QString &strWhat,
                     const QString &strWhere);
// The terms of now whose literal differs from stored's for the same column (a column stored has
// not: differs).
SqlTerms ChangedTerms(const SqlTerms &now, const SqlTerms &stored);
// What a row read back holds of wanted when change is what it lacks (ChangeToSend): the terms
// whose columns change does not set; none when change inserts the row.
SqlTerms TermsHeld(const SqlTerms &wanted, const RowChange &change);
// A statement over every row strRemaining selects; held once none is left.
RowChange AlignRows(const QString &strTable, const QString &strText, const QString &strRemaining);

} // namespace tlx

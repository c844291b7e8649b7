#pragma once

// The tables of HoxConfig.mdb, one description for HoxClient and HoxConfig: each column's type
// as the table is made, the range a program can use, and what a new configuration holds there.
// The database is made from it, and every read of a stored value goes through it: a Null, a
// value that does not read as its type or lies outside its range gives the new configuration's
// value (logged and named once by the program), a table lacking rows a new configuration holds
// is read with them (Lacking: one rule for every table), and Buttons are read by Number whatever
// their order. What is read and not edited goes back as it was stored: a program writes a column
// only when the user changed what it showed.

#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>
#include <vector>

namespace plat::db {
class Connection;
class Recordset;
} // namespace plat::db

namespace hox::config {

enum class Kind {
  Text,   // any text; length is the typing limit of its box (a longer stored text is kept)
  Number, // a number from low to high, whole unless the type is REAL
  Key,    // the row's key, given by the database
};

struct RuleContext;

// A row of a table as a rule sees it: its stored values by the schema's column names.
using RowValues = QVariantMap;

// The rule a column's value keeps whenever a program writes it: the refusal the editor shows
// ("Each Action Must have a Non-Blank Name!"), or an empty text for a value it takes. A rule may
// read the row's other columns (an action's number against its function).
using Rule = QString (*)(const RowValues &row, const RuleContext &context);

// The row a value names: an action by its Name (exactly, as HoxClient finds it), one a contact
// may name (an action that asks nobody at the desk), or a prompt file of the Prompts folder
// (letter case aside). A blank value, and a prompt's "None", name nothing.
enum class Refers { None, Action, PlainAction, Prompt };

struct Column {
  const char *name;
  const char *declared; // the type as the table is made
  Kind kind;
  double low = 0; // Number: the range a program can use
  double high = 0;
  int length = 0; // Text: the box's typing limit, 0 for none
  // What a new configuration holds (invalid for a key).
  QVariant fresh;
  // The user's own value (the extension and the switchboard's address and port): the login
  // starts from the new configuration's value and stores what the user logged in with; the
  // call window, which runs after the login, has no stand-in for it.
  bool own = false;
  // The number is stored as text (DNDAlertTimer).
  bool numberAsText = false;
  // What a program writes here keeps this rule (nullptr: none).
  Rule rule = nullptr;
  // The value is unique among the table's rows, letter case and blanks around it aside (the
  // names of actions and contacts); the refusal a repeated one gets.
  const char *unique = nullptr;
  // The row the value names; when it goes, the editor's own rule: the value becomes whenGone,
  // or (nullptr) the row is cleared to a new row's values (a button whose action is deleted).
  Refers refers = Refers::None;
  const char *whenGone = nullptr;
  // Number: the range a typed value must keep (a stored one outside it is put to the user at
  // Done); both 0 for the read range.
  double entryLow = 0;
  double entryHigh = 0;
};

struct Table {
  enum class Rows {
    One,   // one row (Options, Positions): an empty table gets the new configuration's row
    Keyed, // one row per key value from keyLow to keyHigh (Buttons by Number)
    Many,  // any number of rows in the order of their key (Actions, Contacts)
  };
  const char *name;
  Rows rows;
  std::vector<Column> columns;
  const char *key = nullptr; // Keyed, Many: the column that orders the rows
  int keyLow = 0;
  int keyHigh = 0;
  // Many: the Name of the system's own row, which a new configuration holds first and the
  // programs take by its place (Actions' "Send to My Voicemail", which HoxClient sends voice mail
  // by and contacts fall back to by name); its other values are a new row's. nullptr: none.
  const char *system = nullptr;
};

// The functions an action performs, in the order of their index: an action's Function is one of
// these texts, exactly, and its FIndex that text's place. HoxClient carries an action out by its
// Function; the editor's function list is this list.
const QStringList &ActionFunctions();
// The message HoxClient sends to carry out an action whose Function is that text (one of
// ActionFunctions(), exactly); 0 for any other text.
int ActionFunctionMessage(const QString &function);
// The function a stored action performs, as the programs show and carry it out: the place of its
// Function among ActionFunctions(), else its FIndex as read (a new action's for a Null or odd
// one).
int ActionFunction(const RowValues &row);

// Every table of the database, in the order it is made.
const std::vector<Table> &Tables();
// The table of that name (case-insensitive); nullptr for none.
const Table *TableNamed(const QString &name);
// The column of that name in table (case-insensitive); nullptr for none.
const Column *ColumnNamed(const Table &table, const QString &name);

enum class Fault { None, Null, Unreadable, OutOfRange };

// A stored value as a program may use it.
struct Reading {
  QVariant value; // the stored value, or the new configuration's one for a fault
  Fault fault = Fault::None;
  bool fellBack() const { return fault != Fault::None; }
};

// Reads a stored value of column. A Text is any non-Null value as text; a Number reads from a
// number or a text holding one (" 30 " reads 30) and comes back as an int (a double for REAL).
Reading Read(const Column &column, const QVariant &stored);
// The same by names; a column the schema lacks reads as stored.
Reading Read(const QString &table, const QString &column, const QVariant &stored);
// A value of table's column in a recordset of it, of its current row (row < 0) or of row
// (0-based, in its order), read as Read does; a field the recordset lacks reads as Null.
QVariant Field(const QString &table, const plat::db::Recordset &rs, const QString &column,
               int row = -1);
// How the log names a fault: " is Null", " Does Not Read as a Number", " is Outside its Range".
QString FaultText(Fault fault);

// A fault found while reading rows, for the one note a program shows.
struct Note {
  QString table;
  QString column;       // empty for a note about a row or the table itself
  int row = 0;          // 1-based place in the stored order; 0 for a one-row table or the table
  QString what;         // as FaultText, or the note about the row ("Holds No Usable Number")
  QString text() const; // "Options.LoggingDetail is Null", "Buttons row 3 ..."
};
// The names of the notes for the user, joined: "Options.LoggingDetail, Contacts row 2: Phone".
QString NotesList(const std::vector<Note> &notes);

// The rows of a table a program only reads (HoxClient's Actions, Buttons and Contacts), as a
// recordset detached from the database: every value replaced by its reading, Many tables in key
// order, and a Keyed table with exactly one row per key from keyLow to keyHigh, the first stored
// row of each number; what the table lacks (Lacking) is read as a new configuration holds it.
// Faults are added to notes.
plat::db::Recordset ReadRows(const Table &table, plat::db::Recordset &stored,
                             std::vector<Note> *notes);

// The new configuration's row of a one-row table, or of a new row of another (keys left out).
QVariantList FreshRow(const Table &table);
// The rows a new configuration holds in table, as FreshRow: the one row of a one-row table, a
// blank row for each key of a keyed table, the system row of a table of many.
std::vector<QVariantList> NewRows(const Table &table);

// What a table as stored lacks of the rows a new configuration holds, the one rule for every
// table and program: an empty table where rows are expected is read with the new configuration's
// rows, a keyed table with a blank row for each key it lacks, and a table with a system row
// with that row first (the stored row of its name, else the new configuration's).
struct Lack {
  std::vector<QVariantList> rows; // rows to add, as NewRows gives them
  bool inFront = false;           // Many: the added row comes before every stored row
  int toFront = -1;               // Many: the stored row (place in key order) to read first
  std::vector<Note> notes;        // one for the table ("Actions is Empty") or each missing key
  bool none() const { return rows.empty() && toFront < 0; }
};
// count is the stored rows' number; stored gives a value of a row (0-based, in key order for a
// table of many) by column name.
Lack Lacking(const Table &table, int count,
             const std::function<QVariant(int row, const QString &column)> &stored);
// Starts a new row of table in rs (a recordset of the table, in AddNew until its update) holding
// row, as NewRows gives it.
void AddNewRow(plat::db::Recordset &rs, const Table &table, const QVariantList &row);
// Adds to table in the database what it lacks by Lacking (a row put first gets a key below the
// others); true when it changed the table. The notes are added to notes. Throws plat::Error.
bool EnsureRows(plat::db::Connection &cn, const Table &table, std::vector<Note> *notes);
// The statement that makes table.
QString CreateStatement(const Table &table);
// The columns the schema names that the database's table lacks ("Options.SavePass"), and the
// tables it lacks ("Positions"); empty when a program can read every column. Throws plat::Error.
QStringList MissingColumns(plat::db::Connection &cn);

} // namespace hox::config

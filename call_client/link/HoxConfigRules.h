#pragma once

// The rules HoxConfig.mdb's values keep whenever a program writes them, declared with their
// columns in HoxConfigSchema: each column's own rule, the names that are unique, and the
// references (a button's or contact's action or prompt). Every road that writes the file applies
// them: the editor's Save Changes, Done and Apply, the merge of its changes onto a file another
// program changed meanwhile, and HoxClient's import. A value read and not edited goes back as it
// was stored: a write is refused only for what it makes refused.

#include "call_client/link/HoxConfigSchema.h"

#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <map>
#include <optional>
#include <vector>

namespace plat::db {
class Connection;
}

namespace hox::config {

// What a rule needs beyond the row.
struct RuleContext {
  // The number of digits the user may dial (the class of service's "Ro"; 99 without one).
  int dialRestriction = 99;
  // The prompt files there are ("<name>.wav"); unset, references to prompts are not checked (an
  // import, which brings no prompts: they live on the server).
  std::optional<QStringList> prompts;
};

// A row of a stored table: its identity (the rowid) and its values by the schema's column names.
struct StoredRow {
  qint64 id = 0;
  RowValues values;
  bool operator==(const StoredRow &) const = default;
};
// Every table of the schema, by its name as the schema spells it; rows in rowid order.
using Store = std::map<QString, std::vector<StoredRow>>;
// Reads every table of the schema from a database (columns it lacks read as Null). Throws
// plat::Error.
Store ReadStore(plat::db::Connection &cn);

struct Refusal {
  enum class Kind {
    Value,    // the column's own rule refuses the value
    Repeated, // a unique name another row holds too
    Dangling, // a reference to a row or prompt that is not there
  };
  Kind kind = Kind::Value;
  QString table;
  QString column;
  qint64 id = 0; // the row's identity in the store checked (0 for a row not stored)
  QString row;   // the row as the user knows it: "Button# 4", "Action: Desk", "Contact: Ann"
  QString value; // the value refused (as stored)
  QString text;  // what the editor says of it ("Each Action Must Have a Unique Name!")
  // "Action: Desk: Each Action Must Have a Unique Name!"
  QString line() const;
};

// The row as the user knows it ("Button# 4", "Action: Desk", "Contact: Ann").
QString RowLabel(const Table &table, const RowValues &row);
// True for a row the system owns (Actions' and Contacts' system row, by its name): the editor
// refuses to change it and no rule applies to it.
bool IsSystemRow(const Table &table, const RowValues &row);
// The refusals of a row's values by their columns' rules (not unique names or references).
std::vector<Refusal> RowRefusals(const Table &table, const RowValues &row,
                                 const RuleContext &context);
// The same for the row about to replace `before` (nullptr for a new row): a value the row held
// as stored, refused alike, is kept.
std::vector<Refusal> ChangeRefusals(const Table &table, const RowValues *before,
                                    const RowValues &after, const RuleContext &context);
// Every refusal a store holds: the rules of its rows, its repeated unique names, its references
// that name nothing there. In table order, then row order, then column order.
std::vector<Refusal> StoreRefusals(const Store &store, const RuleContext &context);
// What a write makes refused: the refusals of `after`, the store about to be written, that
// `before`, the same store before the write (with the prompts there were then), did not hold for
// the same row, column, value and reason. With an empty `before` every refusal counts.
std::vector<Refusal> WriteRefusals(const Store &before, const RuleContext &contextBefore,
                                   const Store &after, const RuleContext &context);
// The refusals' lines, one a line.
QString RefusalLines(const std::vector<Refusal> &refusals);

// True for a text of dialling characters only: 0-9, A-D, P, T, "&" and ",", letter case aside.
bool IsDialString(const QString &text);
// True for a phone number that holds something to dial: a digit or a tone A-D, letter case
// aside. Pauses, the tone switch and the flash (",", "P", "T", "&") alone dial nothing. Every
// program judges a number by it: the editor's rule of an action's Data, HoxClient's buttons,
// contacts, import and transfer picker.
bool HoldsSomethingToDial(const QString &number);
// What a number that holds nothing to dial is refused with.
QString NothingToDialText();

} // namespace hox::config

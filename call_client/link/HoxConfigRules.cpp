/*
 * Checks configuration rows against the column rules of Tables() and reports each breach as a
 * Refusal. ReadStore loads every table into a Store keyed by table name, its rows in rowid order
 * with one value per declared column. RowRefusals runs a row's column rules; StoreRefusals adds
 * unique values held by more than one row and references to actions or prompts that are not there.
 * ChangeRefusals and WriteRefusals keep only refusals the earlier state did not already hold, so a
 * refusal present before does not stop a change. The dial helpers check phone-number text.
 */
#include "call_client/link/HoxConfigRules.h"

#include "platform/db/Connection.h"
#include "platform/db/Recordset.h"

#include <algorithm>
#include <set>
#include <tuple>

namespace hox::config {

namespace {

QString nameOf(const Column &column) {
  return QLatin1String(column.name);
}

// A value as the programs read it (a Null as a new configuration's value).
QString valueText(const Column &column, const RowValues &row) {
  // A column missing from the row reads as an invalid QVariant and goes through Read like a stored
  // Null.
  return Read(column, row.value(nameOf(column))).value.toString();
}

// The names a reference may take in the store: the actions, or those a contact may use.
QStringList actionNames(const Store &store, bool plainOnly) {
  const Table *actions = TableNamed(QStringLiteral("Actions"));
  const Column *name = ColumnNamed(*actions, QStringLiteral("Name"));
  const Column *interactive = ColumnNamed(*actions, QStringLiteral("Interactive"));
  // The system action is there whatever the table holds: every program reads it in.
  QStringList names{QLatin1String(actions->system)};
  const auto found = store.find(QLatin1String(actions->name));
  if (found == store.end())
    return names;
  // With plainOnly, only actions whose Interactive reads as 0 are kept; the system action is in
  // both lists.
  for (const StoredRow &row : found->second)
    if (!plainOnly || valueText(*interactive, row.values).toInt() == 0)
      names << valueText(*name, row.values);
  return names;
}

// The refusal of a reference, or an empty text when it names something there (or nothing).
QString danglingText(const Column &column, const QString &value, const QStringList &actions,
                     const QStringList &plainActions, const RuleContext &context) {
  // A blank or whitespace-only reference is never refused.
  if (value.trimmed().isEmpty())
    return {};
  switch (column.refers) {
  case Refers::None:
    return {};
  case Refers::Action:
  case Refers::PlainAction:
    // Action names are compared as stored, letter case and blanks included; a PlainAction must
    // first exist, then must not be interactive.
    if (!actions.contains(value))
      return QStringLiteral("The action \"%1\" does not exist").arg(value);
    if (column.refers == Refers::PlainAction && !plainActions.contains(value))
      return QStringLiteral("The action \"%1\" asks at the desk: an ACH contact cannot use it")
          .arg(value);
    return {};
  case Refers::Prompt:
    // "None" is allowed, and with no prompt list in the context prompts are not checked; otherwise
    // the name must match one of the files, letter case aside.
    if (value == QLatin1String("None") || !context.prompts)
      return {};
    for (const QString &file : *context.prompts)
      if (file.compare(value, Qt::CaseInsensitive) == 0)
        return {};
    return QStringLiteral("The prompt \"%1\" does not exist").arg(value);
  }
  return {};
}

} // namespace

QString Refusal::line() const {
  return row + QStringLiteral(": ") + text;
}

// Each table's rows come from one SELECT with rowid first as hoxRowId. Columns are matched to
// fields by name, letter case aside, from field 1 on, so the rowid never stands for a column; a
// declared column the table lacks is stored as a null QVariant.
Store ReadStore(plat::db::Connection &cn) {
  Store store;
  for (const Table &table : Tables()) {
    // The table's entry exists even when it holds no rows.
    std::vector<StoredRow> &rows = store[QLatin1String(table.name)];
    plat::db::Recordset rs =
        cn.openRecordset(QStringLiteral("SELECT rowid AS hoxRowId, * FROM [%1] ORDER BY rowid")
                             .arg(QLatin1String(table.name)));
    const QStringList names = rs.fieldNames();
    std::vector<int> fields;
    for (const Column &column : table.columns) {
      int field = -1;
      for (int f = 1; f < names.size() && field < 0; ++f)
        if (names[f].compare(nameOf(column), Qt::CaseInsensitive) == 0)
          field = f;
      fields.push_back(field);
    }
    for (int r = 0; r < rs.recordCount(); ++r) {
      StoredRow row;
      row.id = rs.valueAt(r, 0).toLongLong();
      for (size_t c = 0; c < table.columns.size(); ++c)
        row.values.insert(nameOf(table.columns[c]),
                          fields[c] < 0 ? QVariant() : rs.valueAt(r, fields[c]));
      rows.push_back(std::move(row));
    }
  }
  return store;
}

// For example, a Buttons row with Number 7 gives "Button# 7", an Actions row named " Dial " gives
// "Action: Dial", and a row of any other table gives the table's name.
QString RowLabel(const Table &table, const RowValues &row) {
  const QString name = QLatin1String(table.name);
  if (name == QLatin1String("Buttons"))
    return QStringLiteral("Button# ") + row.value(QStringLiteral("Number")).toString();
  if (name == QLatin1String("Actions"))
    return QStringLiteral("Action: ") + row.value(QStringLiteral("Name")).toString().trimmed();
  if (name == QLatin1String("Contacts"))
    return QStringLiteral("Contact: ") + row.value(QStringLiteral("Name")).toString().trimmed();
  return name;
}

// The system row only when the table names one and the row's Name equals it exactly; a null Name
// never matches.
bool IsSystemRow(const Table &table, const RowValues &row) {
  const QVariant name = row.value(QStringLiteral("Name"));
  return table.system != nullptr && !name.isNull() &&
         name.toString() == QLatin1String(table.system);
}

std::vector<Refusal> RowRefusals(const Table &table, const RowValues &row,
                                 const RuleContext &context) {
  std::vector<Refusal> refusals;
  // The system row is never refused.
  if (IsSystemRow(table, row))
    return refusals;
  for (const Column &column : table.columns) {
    if (column.rule == nullptr)
      continue;
    const QString text = column.rule(row, context);
    if (!text.isEmpty())
      refusals.push_back({Refusal::Kind::Value, QLatin1String(table.name), nameOf(column), 0,
                          RowLabel(table, row), row.value(nameOf(column)).toString(), text});
  }
  return refusals;
}

// A new row (before null) gets all its refusals; an edited row drops those whose column, value and
// text were already refused before, so an unchanged value does not block edits to other columns.
std::vector<Refusal> ChangeRefusals(const Table &table, const RowValues *before,
                                    const RowValues &after, const RuleContext &context) {
  std::vector<Refusal> refusals = RowRefusals(table, after, context);
  if (before == nullptr)
    return refusals;
  const std::vector<Refusal> held = RowRefusals(table, *before, context);
  std::erase_if(refusals, [&held](const Refusal &r) {
    for (const Refusal &h : held)
      if (h.column == r.column && h.value == r.value && h.text == r.text)
        return true;
    return false;
  });
  return refusals;
}

std::vector<Refusal> StoreRefusals(const Store &store, const RuleContext &context) {
  std::vector<Refusal> refusals;
  const QStringList actions = actionNames(store, false);
  const QStringList plainActions = actionNames(store, true);
  for (const Table &table : Tables()) {
    const auto found = store.find(QLatin1String(table.name));
    if (found == store.end())
      continue;
    const std::vector<StoredRow> &rows = found->second;
    // How many rows hold each unique name, letter case and blanks around it aside.
    std::map<QString, std::map<QString, int>> holders;
    for (const Column &column : table.columns)
      if (column.unique != nullptr)
        for (const StoredRow &row : rows) {
          const QString key = valueText(column, row.values).trimmed().toUpper();
          if (!key.isEmpty())
            ++holders[nameOf(column)][key];
        }
    for (const StoredRow &row : rows) {
      // A row's own refusals are placed column by column, in the table's column order, each given
      // the stored row's id.
      std::vector<Refusal> own = RowRefusals(table, row.values, context);
      for (const Column &column : table.columns) {
        const QString value = valueText(column, row.values);
        const QString label = RowLabel(table, row.values);
        for (const Refusal &r : own)
          if (r.column == nameOf(column)) {
            refusals.push_back(r);
            refusals.back().id = row.id;
          }
        // Every row holding a repeated value is refused, not only the later ones; a blank value
        // was never counted, so it is never repeated.
        if (column.unique != nullptr && holders[nameOf(column)][value.trimmed().toUpper()] > 1)
          refusals.push_back({Refusal::Kind::Repeated, QLatin1String(table.name), nameOf(column),
                              row.id, label, value, QLatin1String(column.unique)});
        const QString dangling = danglingText(column, value, actions, plainActions, context);
        if (!dangling.isEmpty())
          refusals.push_back({Refusal::Kind::Dangling, QLatin1String(table.name), nameOf(column),
                              row.id, label, value, dangling});
      }
    }
  }
  return refusals;
}

std::vector<Refusal> WriteRefusals(const Store &before, const RuleContext &contextBefore,
                                   const Store &after, const RuleContext &context) {
  // A refusal is held by its reason too: a rule that reads the row's other columns (an action's
  // FIndex against its Function) refuses the same value anew when one of them changes.
  using Key = std::tuple<QString, qint64, QString, int, QString, QString>;
  std::set<Key> held;
  for (const Refusal &r : StoreRefusals(before, contextBefore))
    held.insert({r.table, r.id, r.column, int(r.kind), r.value, r.text});
  // Refusals match by table, row id, column, kind, value and text. A duplicate name present before
  // stays silent; adding a second row named like an existing one refuses both rows, since neither
  // held a Repeated refusal before.
  std::vector<Refusal> made = StoreRefusals(after, context);
  std::erase_if(made, [&held](const Refusal &r) {
    return held.count({r.table, r.id, r.column, int(r.kind), r.value, r.text}) != 0;
  });
  return made;
}

// Joined with CR LF and no line break at the end; an empty list gives an empty text.
QString RefusalLines(const std::vector<Refusal> &refusals) {
  QStringList lines;
  for (const Refusal &r : refusals)
    lines << r.line();
  return lines.join(QStringLiteral("\r\n"));
}

// Allowed, letter case aside: digits, A to D, P, T, comma and ampersand; an empty text passes.
bool IsDialString(const QString &text) {
  for (const QChar c : text.toUpper()) {
    const char16_t u = c.unicode();
    const bool allowed = (u >= u'0' && u <= u'9') || (u >= u'A' && u <= u'D') || u == u'P' ||
                         u == u'T' || u == u',' || u == u'&';
    if (!allowed)
      return false;
  }
  return true;
}

// True when at least one digit or letter A to D is there: ",,P" holds nothing to dial, "P5" does.
bool HoldsSomethingToDial(const QString &number) {
  return std::any_of(number.cbegin(), number.cend(), [](QChar c) {
    const char16_t u = c.toUpper().unicode();
    return (u >= u'0' && u <= u'9') || (u >= u'A' && u <= u'D');
  });
}

QString NothingToDialText() {
  return QStringLiteral("The phone number holds nothing to dial.");
}

} // namespace hox::config

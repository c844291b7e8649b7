#include "call_client/link/HoxConfigSchema.h"

#include "call_client/link/HoxConfigRules.h"
#include "call_client/link/HoxMessages.h"
#include "call_client/link/PromptName.h"
#include "platform/db/Connection.h"
#include "platform/db/Recordset.h"
#include "platform/runtime/Error.h"
#include "platform/ui/StoredValues.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>

namespace hox::config {

namespace {

constexpr double kIntLow = std::numeric_limits<int>::min();
constexpr double kIntHigh = std::numeric_limits<int>::max();

Column text(const char *name, const char *declared, int length, QVariant fresh) {
  return {name, declared, Kind::Text, 0, 0, length, std::move(fresh)};
}
Column number(const char *name, double low, double high, QVariant fresh) {
  return {name, "INTEGER", Kind::Number, low, high, 0, std::move(fresh)};
}
// A check box: 0 off, 1 on, 2 greyed; -1, a flag's True, is on too (HoxClient reads any
// number but 0 as on).
Column check(const char *name, int fresh) {
  return number(name, -1, 2, fresh);
}
// A flag stored as -1 and 0; any other number counts as set.
Column flag(const char *name, int fresh) {
  return number(name, kIntLow, kIntHigh, fresh);
}
// A window's place or size in twips.
Column place(const char *name) {
  return {name, "REAL", Kind::Number, -1.0e9, 1.0e9, 0, 0.0};
}
Column own(Column column) {
  column.own = true;
  return column;
}
Column ruled(Column column, Rule rule) {
  column.rule = rule;
  return column;
}
Column unique(Column column, const char *refusal) {
  column.unique = refusal;
  return column;
}
Column refers(Column column, Refers to, const char *whenGone) {
  column.refers = to;
  column.whenGone = whenGone;
  return column;
}
Column typed(Column column, double low, double high) {
  column.entryLow = low;
  column.entryHigh = high;
  return column;
}
Column key(const char *name) {
  // A key has no value of a new configuration: every field given, so none is left to chance.
  return {name, "INTEGER PRIMARY KEY AUTOINCREMENT", Kind::Key, 0, 0, 0, QVariant()};
}

// The columns' rules. Each reads the row's values as the programs read them (a Null as a new
// configuration's value) and gives the editor's refusal.

QString valueOf(const RowValues &row, const char *table, const char *column) {
  return Read(QLatin1String(table), QLatin1String(column), row.value(QLatin1String(column)))
      .value.toString();
}

// A text HoxClient sends in a message field (or shows beside one) holds what a field carries.
QString unsendable(const QString &text, const char *what) {
  if (plat::ui::refusedCharacter(text, hox::MessageFieldRule()).isNull())
    return {};
  return QStringLiteral("The ") + QLatin1String(what) +
         QStringLiteral(" holds a character that cannot be stored.");
}

QString actionName(const RowValues &row, const RuleContext &) {
  const QString name = valueOf(row, "Actions", "Name");
  if (name.trimmed().isEmpty())
    return QStringLiteral("Each Action Must have a Non-Blank Name!");
  return unsendable(name, "action name");
}

// A stored value as a refusal names it.
QString storedText(const QVariant &stored) {
  return stored.isNull() ? QStringLiteral("Null") : stored.toString();
}

// A row's Function and FIndex name one function, so that no reader takes the row for another:
// HoxClient carries the action out by its Function, an editor may show it by its FIndex.
QString actionFunction(const RowValues &row, const RuleContext &) {
  const QString function = valueOf(row, "Actions", "Function");
  const int place = int(ActionFunctions().indexOf(function));
  if (place < 0)
    return QStringLiteral("The function \"%1\" is not one an action can perform.").arg(function);
  const QVariant stored = row.value(QStringLiteral("FIndex"));
  const Reading index = Read(QStringLiteral("Actions"), QStringLiteral("FIndex"), stored);
  if (!index.fellBack() && index.value.toInt() == place)
    return {};
  return QStringLiteral("The function \"%1\" is stored with FIndex %2, the index of %3.")
      .arg(function, storedText(stored),
           index.fellBack() ? QStringLiteral("no function")
                            : QLatin1Char('"') + ActionFunctions().value(index.value.toInt()) +
                                  QLatin1Char('"'));
}

// HoxClient decides what an action does by its Function; the editor writes FIndex beside it.
// Either naming the function makes its Data keep that function's rule.
bool actionIs(const RowValues &row, const char *function) {
  const QString text = QLatin1String(function);
  return valueOf(row, "Actions", "Function") == text ||
         Read(QStringLiteral("Actions"), QStringLiteral("FIndex"),
              row.value(QStringLiteral("FIndex")))
                 .value.toInt() == ActionFunctions().indexOf(text);
}

// HoxClient asks at the desk for the action's target when its Data is "Prompt", exactly.
bool asksAtTheDesk(const RowValues &row) {
  return valueOf(row, "Actions", "Data") == QLatin1String("Prompt");
}

// A row's Data and Interactive say alike whether the action asks at the desk, so that no reader
// takes it for the other kind: HoxClient goes by the Data, the contacts' action list and their
// reference rule by Interactive.
QString actionInteractive(const RowValues &row, const RuleContext &) {
  const QVariant stored = row.value(QStringLiteral("Interactive"));
  const bool flagged =
      Read(QStringLiteral("Actions"), QStringLiteral("Interactive"), stored).value.toInt() != 0;
  const bool asks = asksAtTheDesk(row);
  if (flagged == asks)
    return {};
  return QStringLiteral("The data \"%1\" %2 but is stored with Interactive %3.")
      .arg(valueOf(row, "Actions", "Data"),
           asks ? QStringLiteral("asks at the desk") : QStringLiteral("names a target"),
           storedText(stored));
}

// The Data HoxClient sends with the call: nothing for Hold; otherwise a target ("Prompt" asks
// for one at the desk), and a phone number it dials, of dialling characters only and no longer
// than the user may dial.
QString actionData(const RowValues &row, const RuleContext &context) {
  if (actionIs(row, "Hold"))
    return {};
  const QString data = valueOf(row, "Actions", "Data");
  const QString target = data.trimmed();
  if (target.isEmpty())
    return QStringLiteral("Each Action Must Have Function Data!");
  const bool phone = actionIs(row, "Transfer to Phone Number");
  if (phone && !asksAtTheDesk(row)) {
    if (!IsDialString(target))
      return QStringLiteral(
          "Invalid Phone Number Specified!\r\nYou are only permitted to use valid dialing "
          "characters: ( 0-9 A-D P T & , )");
    if (!HoldsSomethingToDial(target))
      return NothingToDialText();
    if (target.size() > context.dialRestriction)
      return QStringLiteral(
                 "Invalid Phone Number Specified! You are Only Permitted to Dial %1 Digits.")
          .arg(context.dialRestriction);
  }
  return unsendable(data, phone ? "number" : "function data");
}

bool blank(const RowValues &row, const char *table, const char *column) {
  return valueOf(row, table, column).trimmed().isEmpty();
}

// A button that does something has a label to press and an action to do.
QString buttonLabel(const RowValues &row, const RuleContext &) {
  if (blank(row, "Buttons", "Label") && !blank(row, "Buttons", "Action"))
    return QStringLiteral("Each Active Button must have a Non-Blank Label!");
  return {};
}
QString buttonAction(const RowValues &row, const RuleContext &) {
  if (!blank(row, "Buttons", "Label") && blank(row, "Buttons", "Action"))
    return QStringLiteral("Each Button Must have an Action Assigned!");
  return {};
}

// A prompt HoxClient names to the server: "None", blank, or a prompt file's name.
QString prompt(const QString &value) {
  if (value == QLatin1String("None") || value.trimmed().isEmpty() ||
      hox::IsValidPromptFile(value, QStringLiteral(".wav")))
    return {};
  return QStringLiteral("Invalid Prompt File Name!");
}
QString buttonPrompt(const RowValues &row, const RuleContext &) {
  return prompt(valueOf(row, "Buttons", "Prompt"));
}
QString contactPrompt(const RowValues &row, const RuleContext &) {
  return prompt(valueOf(row, "Contacts", "Prompt"));
}

QString contactName(const RowValues &row, const RuleContext &) {
  const QString name = valueOf(row, "Contacts", "Name");
  if (name.trimmed().isEmpty())
    return QStringLiteral("Each Contact Must Have a Non-Blank Name!");
  return unsendable(name, "contact name");
}
QString contactPhone(const RowValues &row, const RuleContext &) {
  const QString phone = valueOf(row, "Contacts", "Phone");
  if (phone.trimmed().isEmpty())
    return QStringLiteral("Each Contact Must Have a Non-Blank Phone Number!");
  return unsendable(phone, "phone number");
}

std::vector<Table> makeTables() {
  // The user's own values (extension, switchboard address and port) hold what the login's
  // first run starts from: an empty extension opens the wizard, a blank address broadcasts.
  Column timer = typed(
      {"DNDAlertTimer", "TEXT", Kind::Number, kIntLow, kIntHigh, 0, QStringLiteral("30")}, 1, 999);
  timer.numberAsText = true;
  Table options{"Options",
                Table::Rows::One,
                {
                    own(text("Extension", "TEXT", 0, QStringLiteral(""))),
                    own(text("SBIPAddress", "TEXT", 0, QStringLiteral(" "))),
                    own(number("SBPort", 0, 65535, 207)),
                    number("LoggingDetail", 0, 3, 1),
                    check("SavePass", 0),
                    text("Password", "TEXT", 0, QStringLiteral(" ")),
                    // Time-outs are read over the whole range; the editor asks about one outside
                    // the range it takes when typed.
                    typed(number("NoAnswerTimeOut", kIntLow, kIntHigh, 30), 1, 999999999),
                    typed(number("HoldTimeOut", kIntLow, kIntHigh, 120), 1, 999999999),
                    check("CIDAlways", 0),
                    check("RecordAlways", 0),
                    number("CallRoutingMode", 0, 3, 0),
                    check("AutoMin", 0),
                    check("ExpandDetails", 0),
                    flag("InboundAlertPop", -1),
                    flag("InboundAlert", 0),
                    flag("InboundPop", 0),
                    text("InboundAlertWav", "TEXT", 0, QStringLiteral("Inbound.wav")),
                    text("MissedAlertWav", "TEXT", 0, QStringLiteral("Missed.wav")),
                    text("DNDAlertWav", "TEXT", 0, QStringLiteral("DNDReminder.wav")),
                    text("MessageAlertWav", "TEXT", 0, QStringLiteral("Message.wav")),
                    check("MissedAlert", 0),
                    check("DNDAlert", 0),
                    check("MessageAlert", 0),
                    timer,
                }};
  Table actions{"Actions",
                Table::Rows::Many,
                {key("ActionID"),
                 unique(ruled(text("Name", "TEXT", 0, QStringLiteral(" ")), actionName),
                        "Each Action Must Have a Unique Name!"),
                 text("Function", "TEXT", 0, QStringLiteral("Send To Voice Mail")),
                 ruled(text("Data", "VARCHAR(100)", 100, QStringLiteral(" ")), actionData),
                 ruled(flag("Interactive", 0), actionInteractive),
                 ruled(number("FIndex", 0, 6, 6), actionFunction)},
                "ActionID",
                0,
                0,
                "Send to My Voicemail"};
  Table buttons{"Buttons",
                Table::Rows::Keyed,
                {number("Number", 1, 15, QVariant()),
                 ruled(text("Label", "VARCHAR(30)", 30, QStringLiteral(" ")), buttonLabel),
                 refers(ruled(text("Prompt", "TEXT", 0, QStringLiteral(" ")), buttonPrompt),
                        Refers::Prompt, "None"),
                 // An action deleted clears the button.
                 refers(ruled(text("Action", "TEXT", 0, QStringLiteral(" ")), buttonAction),
                        Refers::Action, nullptr)},
                "Number",
                1,
                15};
  Table contacts{"Contacts",
                 Table::Rows::Many,
                 {key("ContactID"),
                  unique(ruled(text("Name", "VARCHAR(39)", 39, QStringLiteral(" ")), contactName),
                         "Each Contact Must Have a Unique Name!"),
                  ruled(text("Phone", "VARCHAR(30)", 30, QStringLiteral(" ")), contactPhone),
                  flag("Priority", 0),
                  refers(ruled(text("Prompt", "TEXT", 0, QStringLiteral("None")), contactPrompt),
                         Refers::Prompt, "None"),
                  // An action deleted, or one that asks at the desk, leaves the contact the
                  // user's voice mail.
                  refers(text("Action", "TEXT", 0, QStringLiteral("Send to My Voicemail")),
                         Refers::PlainAction, "Send to My Voicemail")},
                 "ContactID",
                 0,
                 0,
                 "Unknown Caller"};
  Table positions{"Positions", Table::Rows::One, {}};
  static const char *const placeNames[] = {
      "frmConfigLeft",  "frmConfigTop",       "frmRecordLeft",     "frmRecordTop",   "frmMainLeft",
      "frmMainTop",     "frmInteractiveLeft", "frmInteractiveTop", "frmAboutLeft",   "frmAboutTop",
      "frmConsoleLeft", "frmConsoleTop",      "frmConsoleHeight",  "frmConsoleWidth"};
  for (const char *name : placeNames)
    positions.columns.push_back(place(name));
  return {options, actions, buttons, contacts, positions};
}

bool sameName(const QString &a, const char *b) {
  return a.compare(QLatin1String(b), Qt::CaseInsensitive) == 0;
}

// The functions in the order of their index, with the message that carries each out.
struct FunctionEntry {
  const char *text;
  int message;
};
constexpr FunctionEntry kFunctions[] = {
    {"Transfer to Extension", msgCASendCallToExtension},
    {"Transfer to Phone Number", msgCASendCallToNumber},
    {"Hold", msgCAHoldCall},
    {"Send To Command File", msgCASendCallToCommandFile},
    {"Send To Menu", msgCASendCallToMenu},
    {"Send To Time Control", msgCASendCallToTimeControl},
    {"Send To Voice Mail", msgCASendCallVmail},
};

} // namespace

const QStringList &ActionFunctions() {
  static const QStringList functions = [] {
    QStringList texts;
    for (const FunctionEntry &f : kFunctions)
      texts << QLatin1String(f.text);
    return texts;
  }();
  return functions;
}

int ActionFunctionMessage(const QString &function) {
  const qsizetype place = ActionFunctions().indexOf(function);
  return place < 0 ? 0 : kFunctions[place].message;
}

int ActionFunction(const RowValues &row) {
  const int place = int(ActionFunctions().indexOf(valueOf(row, "Actions", "Function")));
  if (place >= 0)
    return place;
  return Read(QStringLiteral("Actions"), QStringLiteral("FIndex"),
              row.value(QStringLiteral("FIndex")))
      .value.toInt();
}

const std::vector<Table> &Tables() {
  static const std::vector<Table> tables = makeTables();
  return tables;
}

const Table *TableNamed(const QString &name) {
  for (const Table &table : Tables())
    if (sameName(name, table.name))
      return &table;
  return nullptr;
}

const Column *ColumnNamed(const Table &table, const QString &name) {
  for (const Column &column : table.columns)
    if (sameName(name, column.name))
      return &column;
  return nullptr;
}

Reading Read(const Column &column, const QVariant &stored) {
  if (column.kind == Kind::Key)
    return {stored, Fault::None};
  if (!stored.isValid() || stored.isNull())
    return {column.fresh, Fault::Null};
  if (column.kind == Kind::Text)
    return {stored.toString(), Fault::None};
  bool ok = false;
  double value = 0;
  if (stored.typeId() == QMetaType::QString || stored.typeId() == QMetaType::QByteArray) {
    value = stored.toString().trimmed().toDouble(&ok);
  } else {
    value = stored.toDouble(&ok);
  }
  if (!ok || !std::isfinite(value))
    return {column.fresh, Fault::Unreadable};
  const bool real = sameName(QLatin1String(column.declared), "REAL");
  if (!real)
    value = std::round(value);
  if (value < column.low || value > column.high)
    return {column.fresh, Fault::OutOfRange};
  if (real)
    return {value, Fault::None};
  return {int(value), Fault::None};
}

Reading Read(const QString &table, const QString &column, const QVariant &stored) {
  const Table *t = TableNamed(table);
  const Column *c = t != nullptr ? ColumnNamed(*t, column) : nullptr;
  if (c == nullptr)
    return {stored, Fault::None};
  return Read(*c, stored);
}

QVariant Field(const QString &table, const plat::db::Recordset &rs, const QString &column,
               int row) {
  const int field = rs.fieldIndex(column);
  const QVariant stored =
      field < 0 ? QVariant() : (row < 0 ? rs.field(field) : rs.valueAt(row, field));
  return Read(table, column, stored).value;
}

QString FaultText(Fault fault) {
  switch (fault) {
  case Fault::Null:
    return QStringLiteral(" is Null");
  case Fault::Unreadable:
    return QStringLiteral(" Does Not Read as a Number");
  case Fault::OutOfRange:
    return QStringLiteral(" is Outside its Range");
  case Fault::None:
    break;
  }
  return {};
}

QString Note::text() const {
  QString place = table;
  if (row > 0)
    place += QStringLiteral(" row %1").arg(row);
  if (!column.isEmpty())
    place += (row > 0 ? QStringLiteral(" ") : QStringLiteral(".")) + column;
  return place + what;
}

QString NotesList(const std::vector<Note> &notes) {
  QStringList names;
  for (const Note &note : notes) {
    QString name = note.table;
    if (note.row > 0)
      name += QStringLiteral(" row %1").arg(note.row);
    if (!note.column.isEmpty())
      name += (note.row > 0 ? QStringLiteral(": ") : QStringLiteral(".")) + note.column;
    else if (note.row == 0)
      name += note.what; // a note about the table itself: "Buttons has no row Number 4"
    if (!names.contains(name))
      names << name;
  }
  return names.join(QStringLiteral(", "));
}

namespace {

// A stored row as read, with its key.
struct ReadRow {
  QVariantList values;
  double key = 0;
};

// The place of the key in a row as NewRows gives it (a keyed table's key is no Key column).
int keyPlace(const Table &table) {
  int place = 0;
  for (const Column &column : table.columns) {
    if (column.kind == Kind::Key)
      continue;
    if (table.key != nullptr && sameName(QLatin1String(column.name), table.key))
      return place;
    ++place;
  }
  return -1;
}

// A row as NewRows gives it, in the order of a recordset's fields (a key and a field the schema
// lacks are Null).
QVariantList inStoredOrder(const Table &table, const QStringList &names, const QVariantList &row) {
  QVariantList values;
  for (const QString &name : names) {
    int place = 0;
    QVariant value;
    for (const Column &column : table.columns) {
      if (column.kind == Kind::Key)
        continue;
      if (sameName(name, column.name)) {
        value = row.value(place);
        break;
      }
      ++place;
    }
    values << value;
  }
  return values;
}

Lack lacking(const Table &table, const std::vector<ReadRow> &read, const QStringList &names,
             std::vector<Note> *notes) {
  Lack lack = Lacking(table, int(read.size()), [&](int row, const QString &column) {
    for (qsizetype f = 0; f < names.size(); ++f)
      if (names[f].compare(column, Qt::CaseInsensitive) == 0)
        return read[size_t(row)].values.value(f);
    return QVariant();
  });
  if (notes != nullptr)
    notes->insert(notes->end(), lack.notes.begin(), lack.notes.end());
  return lack;
}

} // namespace

plat::db::Recordset ReadRows(const Table &table, plat::db::Recordset &stored,
                             std::vector<Note> *notes) {
  const QStringList names = stored.fieldNames();
  plat::db::Recordset rows = plat::db::Recordset::createDetached(names);
  auto note = [&](int row, const QString &column, const QString &what) {
    if (notes != nullptr)
      notes->push_back({QLatin1String(table.name), column, row, what});
  };
  // The stored rows, each as read through the schema.
  using Row = ReadRow;
  std::vector<Row> read;
  const int keyField = table.key != nullptr ? stored.fieldIndex(QLatin1String(table.key)) : -1;
  for (int r = 0; r < stored.recordCount(); ++r) {
    Row row;
    for (int f = 0; f < names.size(); ++f) {
      const QVariant value = stored.valueAt(r, f);
      const Column *column = ColumnNamed(table, names[f]);
      if (column == nullptr || column->kind == Kind::Key || f == keyField) {
        row.values << value;
        continue;
      }
      const Reading reading = Read(*column, value);
      if (reading.fellBack() && reading.value.isValid())
        note(r + 1, QLatin1String(column->name), FaultText(reading.fault));
      row.values << (reading.fellBack() && reading.value.isValid() ? reading.value : value);
    }
    if (keyField >= 0)
      row.key = stored.valueAt(r, keyField).toDouble();
    read.push_back(std::move(row));
  }
  auto add = [&rows](const QVariantList &values) {
    rows.addNew();
    for (int f = 0; f < values.size(); ++f)
      rows.setField(f, values[f]);
    rows.update();
  };
  if (table.rows == Table::Rows::Keyed && keyField >= 0) {
    const Column *keyColumn = ColumnNamed(table, QLatin1String(table.key));
    std::map<int, const Row *> byKey;
    for (size_t r = 0; r < read.size(); ++r) {
      const Reading number = Read(*keyColumn, stored.valueAt(int(r), keyField));
      if (number.fellBack()) {
        note(int(r) + 1, QLatin1String(table.key), FaultText(number.fault));
        continue;
      }
      if (!byKey.emplace(number.value.toInt(), &read[r]).second)
        note(int(r) + 1, QLatin1String(table.key),
             QStringLiteral(" Repeats %1").arg(number.value.toInt()));
    }
    const Lack lack = lacking(table, read, names, notes);
    for (int k = table.keyLow; k <= table.keyHigh; ++k) {
      const auto found = byKey.find(k);
      if (found != byKey.end()) {
        add(found->second->values);
        continue;
      }
      for (const QVariantList &fresh : lack.rows)
        if (fresh.value(keyPlace(table)).toInt() == k)
          add(inStoredOrder(table, names, fresh));
    }
  } else {
    if (keyField >= 0)
      std::stable_sort(read.begin(), read.end(),
                       [](const Row &a, const Row &b) { return a.key < b.key; });
    const Lack lack = lacking(table, read, names, notes);
    if (lack.toFront > 0)
      std::rotate(read.begin(), read.begin() + lack.toFront, read.begin() + lack.toFront + 1);
    if (lack.inFront)
      for (const QVariantList &fresh : lack.rows)
        add(inStoredOrder(table, names, fresh));
    for (const Row &row : read)
      add(row.values);
    if (!lack.inFront)
      for (const QVariantList &fresh : lack.rows)
        add(inStoredOrder(table, names, fresh));
  }
  if (rows.recordCount() > 0)
    rows.moveFirst();
  return rows;
}

QVariantList FreshRow(const Table &table) {
  QVariantList values;
  for (const Column &column : table.columns)
    if (column.kind != Kind::Key)
      values << column.fresh;
  return values;
}

std::vector<QVariantList> NewRows(const Table &table) {
  switch (table.rows) {
  case Table::Rows::One:
    return {FreshRow(table)};
  case Table::Rows::Keyed: {
    std::vector<QVariantList> rows;
    for (int k = table.keyLow; k <= table.keyHigh; ++k) {
      QVariantList row = FreshRow(table);
      row[keyPlace(table)] = k;
      rows.push_back(row);
    }
    return rows;
  }
  case Table::Rows::Many:
    break;
  }
  if (table.system == nullptr)
    return {};
  QVariantList row;
  for (const Column &column : table.columns)
    if (column.kind != Kind::Key)
      row << (sameName(QLatin1String(column.name), "Name") ? QVariant(QLatin1String(table.system))
                                                           : column.fresh);
  return {row};
}

Lack Lacking(const Table &table, int count,
             const std::function<QVariant(int row, const QString &column)> &stored) {
  Lack lack;
  const QString name = QLatin1String(table.name);
  auto note = [&](const QString &what) { lack.notes.push_back({name, QString(), 0, what}); };
  if (count == 0) {
    lack.rows = NewRows(table);
    lack.inFront = true;
    if (!lack.rows.empty())
      note(QStringLiteral(" is Empty"));
    return lack;
  }
  if (table.rows == Table::Rows::Keyed) {
    const Column *keyColumn = ColumnNamed(table, QLatin1String(table.key));
    QList<int> present;
    for (int r = 0; r < count; ++r) {
      const Reading number = Read(*keyColumn, stored(r, QLatin1String(table.key)));
      if (!number.fellBack())
        present << number.value.toInt();
    }
    for (const QVariantList &row : NewRows(table)) {
      const int k = row.value(keyPlace(table)).toInt();
      if (present.contains(k))
        continue;
      lack.rows.push_back(row);
      note(QStringLiteral(" has no row %1 %2").arg(QLatin1String(table.key)).arg(k));
    }
    return lack;
  }
  if (table.rows != Table::Rows::Many || table.system == nullptr)
    return lack;
  // The system row is known by its exact name, as the rows that refer to it name it.
  const QString system = QLatin1String(table.system);
  for (int r = 0; r < count; ++r) {
    const QVariant named = stored(r, QStringLiteral("Name"));
    if (named.isNull() || named.toString() != system)
      continue;
    if (r > 0) {
      lack.toFront = r;
      note(QStringLiteral(" Holds \"%1\" as Row %2, Not First").arg(system).arg(r + 1));
    }
    return lack;
  }
  lack.rows = NewRows(table);
  lack.inFront = true;
  note(QStringLiteral(" Lacks its First Row \"%1\"").arg(system));
  return lack;
}

void AddNewRow(plat::db::Recordset &rs, const Table &table, const QVariantList &row) {
  rs.addNew();
  int place = 0;
  for (const Column &column : table.columns)
    if (column.kind != Kind::Key)
      rs.setField(QLatin1String(column.name), row.value(place++));
}

bool EnsureRows(plat::db::Connection &cn, const Table &table, std::vector<Note> *notes) {
  const QString name = QLatin1String(table.name);
  const bool ordered = table.rows == Table::Rows::Many && table.key != nullptr;
  plat::db::Recordset stored = cn.openRecordset(
      QStringLiteral("SELECT * FROM [%1]").arg(name) +
      (ordered ? QStringLiteral(" ORDER BY [%1]").arg(QLatin1String(table.key)) : QString()));
  const Lack lack = Lacking(table, stored.recordCount(), [&stored](int row, const QString &column) {
    const int field = stored.fieldIndex(column);
    return field >= 0 ? stored.valueAt(row, field) : QVariant();
  });
  if (lack.none())
    return false;
  if (notes != nullptr)
    notes->insert(notes->end(), lack.notes.begin(), lack.notes.end());
  // A row put first takes a key below the stored ones.
  QVariant firstKey;
  if (ordered && stored.recordCount() > 0)
    firstKey =
        stored.valueAt(0, stored.fieldIndex(QLatin1String(table.key))).toLongLong() - qint64(1);
  QVariant movedKey;
  if (lack.toFront >= 0)
    movedKey = stored.valueAt(lack.toFront, stored.fieldIndex(QLatin1String(table.key)));
  stored.close();
  QStringList columns;
  QStringList marks;
  for (const Column &column : table.columns) {
    if (column.kind == Kind::Key)
      continue;
    columns << QLatin1Char('[') + QLatin1String(column.name) + QLatin1Char(']');
    marks << QStringLiteral("?");
  }
  for (const QVariantList &row : lack.rows) {
    QVariantList values = row;
    QStringList into = columns;
    QStringList at = marks;
    if (lack.inFront && firstKey.isValid()) {
      into << QLatin1Char('[') + QLatin1String(table.key) + QLatin1Char(']');
      at << QStringLiteral("?");
      values << firstKey;
    }
    cn.execute(QStringLiteral("INSERT INTO [%1] (%2) VALUES (%3)")
                   .arg(name, into.join(QStringLiteral(", ")), at.join(QStringLiteral(", "))),
               values);
  }
  if (movedKey.isValid())
    cn.execute(QStringLiteral("UPDATE [%1] SET [%2] = ? WHERE [%2] = ?")
                   .arg(name, QLatin1String(table.key)),
               {firstKey, movedKey});
  return true;
}

QString CreateStatement(const Table &table) {
  QStringList columns;
  for (const Column &column : table.columns)
    columns << QLatin1String(column.name) + QLatin1Char(' ') + QLatin1String(column.declared);
  return QStringLiteral("CREATE TABLE ") + QLatin1String(table.name) + QStringLiteral(" (") +
         columns.join(QStringLiteral(", ")) + QLatin1Char(')');
}

QStringList MissingColumns(plat::db::Connection &cn) {
  QStringList missing;
  for (const Table &table : Tables()) {
    QStringList present;
    try {
      plat::db::Recordset rs = cn.openRecordset(
          QStringLiteral("SELECT * FROM [%1] WHERE 0").arg(QLatin1String(table.name)));
      present = rs.fieldNames();
    } catch (const plat::Error &) {
      missing << QLatin1String(table.name);
      continue;
    }
    for (const Column &column : table.columns) {
      bool found = false;
      for (const QString &name : present)
        found = found || sameName(name, column.name);
      if (!found)
        missing << QLatin1String(table.name) + QLatin1Char('.') + QLatin1String(column.name);
    }
  }
  return missing;
}

} // namespace hox::config

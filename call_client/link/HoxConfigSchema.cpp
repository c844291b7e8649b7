#include "call_client/link/HoxConfigSchema.h"

#include "platform/db/Connection.h"
#include "platform/db/Recordset.h"
#include "platform/runtime/Error.h"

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
Column key(const char *name) {
  return {name, "INTEGER PRIMARY KEY AUTOINCREMENT", Kind::Key};
}

std::vector<Table> makeTables() {
  // The user's own values (extension, switchboard address and port) hold what the login's
  // first run starts from: an empty extension opens the wizard, a blank address broadcasts.
  Column timer{"DNDAlertTimer", "TEXT", Kind::Number, kIntLow, kIntHigh, 0, QStringLiteral("30")};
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
                    number("NoAnswerTimeOut", kIntLow, kIntHigh, 30),
                    number("HoldTimeOut", kIntLow, kIntHigh, 120),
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
                {key("ActionID"), text("Name", "TEXT", 0, QStringLiteral(" ")),
                 text("Function", "TEXT", 0, QStringLiteral("Send To Voice Mail")),
                 text("Data", "VARCHAR(100)", 100, QStringLiteral(" ")), flag("Interactive", 0),
                 number("FIndex", 0, 6, 6)},
                "ActionID"};
  Table buttons{"Buttons",
                Table::Rows::Keyed,
                {number("Number", 1, 15, QVariant()),
                 text("Label", "VARCHAR(30)", 30, QStringLiteral(" ")),
                 text("Prompt", "TEXT", 0, QStringLiteral(" ")),
                 text("Action", "TEXT", 0, QStringLiteral(" "))},
                "Number",
                1,
                15};
  Table contacts{"Contacts",
                 Table::Rows::Many,
                 {key("ContactID"), text("Name", "VARCHAR(39)", 39, QStringLiteral(" ")),
                  text("Phone", "VARCHAR(30)", 30, QStringLiteral(" ")), flag("Priority", 0),
                  text("Prompt", "TEXT", 0, QStringLiteral("None")),
                  text("Action", "TEXT", 0, QStringLiteral("Send to My Voicemail"))},
                 "ContactID"};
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

} // namespace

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

plat::db::Recordset ReadRows(const Table &table, plat::db::Recordset &stored,
                             std::vector<Note> *notes) {
  const QStringList names = stored.fieldNames();
  plat::db::Recordset rows = plat::db::Recordset::createDetached(names);
  auto note = [&](int row, const QString &column, const QString &what) {
    if (notes != nullptr)
      notes->push_back({QLatin1String(table.name), column, row, what});
  };
  // The stored rows, each as read through the schema.
  struct Row {
    QVariantList values;
    double key = 0;
  };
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
    for (int k = table.keyLow; k <= table.keyHigh; ++k) {
      const auto found = byKey.find(k);
      if (found != byKey.end()) {
        add(found->second->values);
        continue;
      }
      QVariantList fresh;
      for (const QString &name : names) {
        const Column *column = ColumnNamed(table, name);
        fresh << (sameName(name, table.key) ? QVariant(k)
                  : column != nullptr       ? column->fresh
                                            : QVariant());
      }
      note(0, QString(), QStringLiteral(" has no row %1 %2").arg(QLatin1String(table.key)).arg(k));
      add(fresh);
    }
  } else {
    if (keyField >= 0)
      std::stable_sort(read.begin(), read.end(),
                       [](const Row &a, const Row &b) { return a.key < b.key; });
    for (const Row &row : read)
      add(row.values);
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

bool EnsureOneRow(plat::db::Connection &cn, const Table &table) {
  {
    plat::db::Recordset count = cn.openRecordset(
        QStringLiteral("SELECT COUNT(*) FROM [%1]").arg(QLatin1String(table.name)));
    if (!count.eof() && count.field(0).toInt() > 0)
      return false;
  }
  QStringList columns;
  QStringList marks;
  for (const Column &column : table.columns) {
    if (column.kind == Kind::Key)
      continue;
    columns << QLatin1Char('[') + QLatin1String(column.name) + QLatin1Char(']');
    marks << QStringLiteral("?");
  }
  cn.execute(QStringLiteral("INSERT INTO [%1] (%2) VALUES (%3)")
                 .arg(QLatin1String(table.name), columns.join(QStringLiteral(", ")),
                      marks.join(QStringLiteral(", "))),
             FreshRow(table));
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

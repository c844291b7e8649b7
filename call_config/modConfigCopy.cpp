#include "call_config/modConfigCopy.h"

#include "call_client/link/HoxConfigSchema.h"
#include "call_client/link/modConfigDatabase.h"
#include "call_config/modMain.h"
#include "call_config/modServerChanges.h"
#include "platform/db/Connection.h"
#include "platform/runtime/Error.h"

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <QHash>

#include <map>
#include <memory>
#include <optional>
#include <set>
#include <tuple>

namespace hoxcfg {

namespace {

constexpr QFileDevice::Permissions kPrivate = QFileDevice::ReadOwner | QFileDevice::WriteOwner;

[[noreturn]] void fileError(const QString &what) {
  throw plat::Error(75, QStringLiteral("Path/File access error: ") + what);
}

void removeWithJournal(const QString &path) {
  for (const char *suffix : {"", "-journal", "-wal", "-shm"})
    QFile::remove(path + QLatin1String(suffix));
}

// The Positions columns HoxClient keeps for its own windows.
bool isClientPosition(const QString &column) {
  return !column.startsWith(QLatin1String("frmConfig"), Qt::CaseInsensitive) &&
         !column.startsWith(QLatin1String("frmRecord"), Qt::CaseInsensitive);
}

void takeClientColumns(const QString &scratch, const QString &master, bool savePassWasOn) {
  plat::db::Connection from;
  from.open(master);
  plat::db::Recordset options = from.openRecordset(QStringLiteral("Options"));
  plat::db::Recordset positions = from.openRecordset(QStringLiteral("Positions"));
  // An empty table in the master (emptied while the editor ran) has nothing of HoxClient's to
  // keep: the copy's row, which the editor made, goes back.
  plat::db::Connection to;
  to.open(scratch);
  bool turnedOff = false;
  if (savePassWasOn) {
    plat::db::Recordset own = to.openRecordset(QStringLiteral("SELECT SavePass FROM Options"));
    turnedOff = !own.eof() && hox::config::Read(QStringLiteral("Options"),
                                                QStringLiteral("SavePass"), own.field(0))
                                      .value.toInt() == 0;
  }
  to.beginTrans();
  try {
    QStringList columns{QStringLiteral("LoggingDetail"), QStringLiteral("Extension"),
                        QStringLiteral("SBIPAddress"), QStringLiteral("SBPort")};
    if (!turnedOff)
      columns << QStringLiteral("SavePass") << QStringLiteral("Password");
    QStringList sets;
    QVariantList values;
    for (const QString &column : columns) {
      sets << column + QStringLiteral(" = ?");
      values << options.field(column);
    }
    if (!options.eof())
      to.execute(QStringLiteral("UPDATE Options SET ") + sets.join(QStringLiteral(", ")), values);
    sets.clear();
    values.clear();
    plat::db::Recordset target = to.openRecordset(QStringLiteral("Positions"));
    for (const QString &column : positions.eof() ? QStringList() : positions.fieldNames()) {
      if (!isClientPosition(column) || target.fieldIndex(column) < 0)
        continue;
      sets << QLatin1Char('[') + column + QStringLiteral("] = ?");
      values << positions.field(column);
    }
    target.close();
    if (!sets.isEmpty())
      to.execute(QStringLiteral("UPDATE Positions SET ") + sets.join(QStringLiteral(", ")), values);
    to.commitTrans();
  } catch (...) {
    to.rollbackTrans();
    throw;
  }
  to.close();
  from.close();
}

// A stored value against another: a Null only matches a Null; a number stored as text matches
// the same number.
bool same(const QVariant &a, const QVariant &b) {
  if (a.isNull() || b.isNull())
    return a.isNull() == b.isNull();
  return a == b || a.toString() == b.toString();
}

// A table's rows as stored, each with its rowid, its values by column in `columns`' order.
struct StoredRow {
  qint64 rowid = 0;
  QVariantList values;
};

std::vector<StoredRow> readTable(plat::db::Connection &cn, const QString &table,
                                 const QStringList &columns) {
  QStringList quoted;
  for (const QString &column : columns)
    quoted << QLatin1Char('[') + column + QLatin1Char(']');
  plat::db::Recordset rs =
      cn.openRecordset(QStringLiteral("SELECT rowid, %1 FROM [%2] ORDER BY rowid")
                           .arg(quoted.join(QStringLiteral(", ")), table));
  std::vector<StoredRow> rows;
  for (int r = 0; r < rs.recordCount(); ++r) {
    StoredRow row;
    row.rowid = rs.valueAt(r, 0).toLongLong();
    for (int c = 0; c < columns.size(); ++c)
      row.values << rs.valueAt(r, c + 1);
    rows.push_back(row);
  }
  return rows;
}

// The rows by their identity: the key column's value (the first stored row of each), or one
// row for a one-row table.
std::map<QString, StoredRow> byIdentity(const std::vector<StoredRow> &rows, int keyAt) {
  std::map<QString, StoredRow> out;
  for (const StoredRow &row : rows) {
    const QString id = keyAt < 0 ? QString() : row.values.value(keyAt).toString().trimmed();
    out.emplace(id, row);
    if (keyAt < 0)
      break;
  }
  return out;
}

bool sameRow(const StoredRow &a, const StoredRow &b, int skip) {
  for (int c = 0; c < a.values.size(); ++c)
    if (c != skip && !same(a.values.value(c), b.values.value(c)))
      return false;
  return true;
}

// Writes onto `to` (the database as it now stands) what the user changed: the rows of `edited`
// that differ from `base`. Returns the changes not written.
QStringList mergeChanges(plat::db::Connection &base, plat::db::Connection &edited,
                         plat::db::Connection &to) {
  QStringList notWritten;
  for (const hox::config::Table &table : hox::config::Tables()) {
    const QString name = QLatin1String(table.name);
    QStringList columns;
    int keyAt = -1;  // the row's identity
    int autoAt = -1; // a key the database gives (left out of an insert)
    for (const hox::config::Column &column : table.columns) {
      if (column.kind == hox::config::Kind::Key)
        autoAt = int(columns.size());
      if (table.key != nullptr && qstrcmp(column.name, table.key) == 0)
        keyAt = int(columns.size());
      columns << QLatin1String(column.name);
    }
    const bool oneRow = table.rows == hox::config::Table::Rows::One;
    const auto was = byIdentity(readTable(base, name, columns), oneRow ? -1 : keyAt);
    const auto now = byIdentity(readTable(edited, name, columns), oneRow ? -1 : keyAt);
    const auto there = byIdentity(readTable(to, name, columns), oneRow ? -1 : keyAt);
    auto label = [&](const StoredRow &row) {
      const int at = int(columns.indexOf(QStringLiteral("Name")));
      return name + QStringLiteral(": ") +
             row.values.value(at >= 0 ? at : std::max(keyAt, 0)).toString().trimmed();
    };
    auto insert = [&](const StoredRow &row) {
      QStringList names;
      QStringList marks;
      QVariantList values;
      for (int c = 0; c < columns.size(); ++c) {
        if (c == autoAt)
          continue;
        names << QLatin1Char('[') + columns[c] + QLatin1Char(']');
        marks << QStringLiteral("?");
        values << row.values.value(c);
      }
      to.execute(QStringLiteral("INSERT INTO [%1] (%2) VALUES (%3)")
                     .arg(name, names.join(QStringLiteral(", ")), marks.join(QStringLiteral(", "))),
                 values);
    };
    auto update = [&](qint64 rowid, const QStringList &set, const QVariantList &values) {
      if (set.isEmpty())
        return;
      QVariantList params = values;
      params << rowid;
      to.execute(QStringLiteral("UPDATE [%1] SET %2 WHERE rowid = ?")
                     .arg(name, set.join(QStringLiteral(", "))),
                 params);
    };
    if (oneRow) {
      if (now.empty() || was.empty())
        continue;
      const StoredRow &b = was.begin()->second;
      const StoredRow &c = now.begin()->second;
      if (there.empty()) {
        insert(c);
        continue;
      }
      const StoredRow &m = there.begin()->second;
      QStringList set;
      QVariantList values;
      for (int i = 0; i < columns.size(); ++i) {
        if (same(b.values.value(i), c.values.value(i)) ||
            same(m.values.value(i), c.values.value(i)))
          continue;
        if (!same(m.values.value(i), b.values.value(i))) {
          // A window's place is not worth a word; another value the user set is.
          if (table.rows == hox::config::Table::Rows::One && name != QLatin1String("Positions"))
            notWritten << name + QLatin1Char('.') + columns[i];
          continue;
        }
        set << QLatin1Char('[') + columns[i] + QStringLiteral("] = ?");
        values << c.values.value(i);
      }
      update(m.rowid, set, values);
      continue;
    }
    // A row of many values stands for one thing: it is changed only where the database still
    // holds it as loaded.
    for (const auto &[id, b] : was) {
      const auto c = now.find(id);
      const auto m = there.find(id);
      if (c != now.end() && sameRow(b, c->second, -1))
        continue;
      if (m == there.end()) {
        if (c != now.end())
          notWritten << label(c->second);
        continue;
      }
      if (c != now.end() && sameRow(m->second, c->second, -1))
        continue;
      if (!sameRow(m->second, b, -1)) {
        notWritten << label(c != now.end() ? c->second : b);
        continue;
      }
      if (c == now.end()) {
        to.execute(QStringLiteral("DELETE FROM [%1] WHERE rowid = ?").arg(name), {m->second.rowid});
        continue;
      }
      QStringList set;
      QVariantList values;
      for (int i = 0; i < columns.size(); ++i)
        if (i != autoAt && !same(b.values.value(i), c->second.values.value(i))) {
          set << QLatin1Char('[') + columns[i] + QStringLiteral("] = ?");
          values << c->second.values.value(i);
        }
      update(m->second.rowid, set, values);
    }
    for (const auto &[id, c] : now) {
      if (was.count(id) != 0)
        continue;
      // A new row: one the database gives its key to goes in as new; a numbered one only where
      // that number is free.
      if (autoAt < 0) {
        const auto m = there.find(id);
        if (m != there.end()) {
          if (!sameRow(m->second, c, -1))
            notWritten << label(c);
          continue;
        }
      }
      insert(c);
    }
  }
  return notWritten;
}

// Keeps the rules of the values over a save (HoxConfigRules.h): `to` is the database about to
// be stored, `before` the same as it stood before the save (with the prompts there were then),
// `loaded` its rows as the editor loaded them (what another program stored since differs), and
// `ours` the user's working copy. Each round mends the first refusal the save made and reads the
// database again, until none is left. Only a conflict with what another program stored is put
// to the user; a refusal of the user's own making takes the editor's rule.
class MakeWhole {
public:
  MakeWhole(plat::db::Connection &to, const hox::config::Store &before,
            const hox::config::RuleContext &contextBefore, const hox::config::Store &loaded,
            const hox::config::Store &ours, const SaveRules &rules, SaveOutcome &outcome)
      : m_to(to), m_before(before), m_contextBefore(contextBefore), m_loaded(loaded), m_ours(ours),
        m_rules(rules), m_outcome(outcome) {}

  void run() {
    holdBackUnconfirmed();
    using Key = std::tuple<QString, qint64, QString, int, QString>;
    std::set<Key> excused;
    for (int round = 0; round < kRounds; ++round) {
      m_after = hox::config::ReadStore(m_to);
      std::vector<Refusal> made =
          hox::config::WriteRefusals(m_before, m_contextBefore, m_after, m_rules.context);
      std::erase_if(made, [&excused](const Refusal &r) {
        return excused.count({r.table, r.id, r.column, int(r.kind), r.value}) != 0;
      });
      if (made.empty())
        return;
      const Refusal &first = made.front();
      if (!mend(first))
        excused.insert({first.table, first.id, first.column, int(first.kind), first.value});
    }
    throw plat::Error(3317, QStringLiteral("One or more values are prohibited by the validation "
                                           "rules set for the configuration."));
  }

private:
  using Refusal = hox::config::Refusal;
  using StoredRow = hox::config::StoredRow;
  using Table = hox::config::Table;
  using Column = hox::config::Column;
  static constexpr int kRounds = 10000;

  static const Table &tableOf(const QString &name) { return *hox::config::TableNamed(name); }
  static const StoredRow *find(const hox::config::Store &store, const QString &table, qint64 id) {
    const auto rows = store.find(table);
    if (rows != store.end())
      for (const StoredRow &row : rows->second)
        if (row.id == id)
          return &row;
    return nullptr;
  }
  static QString read(const QString &table, const QString &column, const StoredRow &row) {
    return hox::config::Read(table, column, row.values.value(column)).value.toString();
  }
  static const StoredRow *actionNamed(const hox::config::Store &store, const QString &name) {
    const auto rows = store.find(QStringLiteral("Actions"));
    if (rows != store.end())
      for (const StoredRow &row : rows->second)
        if (read(QStringLiteral("Actions"), QStringLiteral("Name"), row) == name)
          return &row;
    return nullptr;
  }
  static bool asksAtTheDesk(const StoredRow &action) {
    return read(QStringLiteral("Actions"), QStringLiteral("Interactive"), action).toInt() != 0;
  }
  // The row as the list of changes not stored names it ("Actions: Desk", "Buttons: 3").
  static QString changeLabel(const Table &table, const StoredRow &row) {
    const QString column =
        table.key != nullptr && hox::config::ColumnNamed(table, QStringLiteral("Name")) == nullptr
            ? QLatin1String(table.key)
            : QStringLiteral("Name");
    return QLatin1String(table.name) + QStringLiteral(": ") +
           row.values.value(column).toString().trimmed();
  }

  static bool differs(const hox::config::Store &store, const QString &table, const StoredRow &row) {
    const StoredRow *was = find(store, table, row.id);
    if (was == nullptr)
      return true;
    for (auto it = row.values.cbegin(); it != row.values.cend(); ++it)
      if (!same(it.value(), was->values.value(it.key())))
        return true;
    return false;
  }
  // The user's: a row the save added or changed.
  bool ours(const QString &table, const StoredRow &row) const {
    return differs(m_before, table, row);
  }
  // Another program's: a row of the database before the save that the editor did not load so.
  bool theirs(const QString &table, const StoredRow &row) const {
    return !ours(table, row) && differs(m_loaded, table, row);
  }
  // A conflict with another program's change, put to the user: true keeps the user's change.
  bool keepYours(const QString &question) const { return !m_rules.ask || m_rules.ask(question); }

  QStringList present(const QString &table) {
    if (!m_columns.contains(table))
      m_columns.insert(
          table,
          m_to.openRecordset(QStringLiteral("SELECT * FROM [%1] WHERE 0").arg(table)).fieldNames());
    return m_columns.value(table);
  }
  void set(const QString &table, qint64 id, const hox::config::RowValues &values) {
    QStringList sets;
    QVariantList params;
    const QStringList columns = present(table);
    for (auto it = values.cbegin(); it != values.cend(); ++it) {
      if (!columns.contains(it.key(), Qt::CaseInsensitive))
        continue;
      sets << QLatin1Char('[') + it.key() + QStringLiteral("] = ?");
      params << it.value();
    }
    if (sets.isEmpty())
      return;
    params << id;
    m_to.execute(QStringLiteral("UPDATE [%1] SET %2 WHERE rowid = ?")
                     .arg(table, sets.join(QStringLiteral(", "))),
                 params);
  }
  void remove(const QString &table, qint64 id) {
    m_to.execute(QStringLiteral("DELETE FROM [%1] WHERE rowid = ?").arg(table), {id});
  }
  // Adds a row; withKey keeps its key (a row put back where it stood).
  void insert(const Table &table, const hox::config::RowValues &values, bool withKey) {
    QStringList names;
    QStringList marks;
    QVariantList params;
    const QStringList columns = present(QLatin1String(table.name));
    for (const Column &column : table.columns) {
      const QString name = QLatin1String(column.name);
      if ((column.kind == hox::config::Kind::Key && !withKey) ||
          !columns.contains(name, Qt::CaseInsensitive))
        continue;
      names << QLatin1Char('[') + name + QLatin1Char(']');
      marks << QStringLiteral("?");
      params << values.value(name);
    }
    m_to.execute(QStringLiteral("INSERT INTO [%1] (%2) VALUES (%3)")
                     .arg(QLatin1String(table.name), names.join(QStringLiteral(", ")),
                          marks.join(QStringLiteral(", "))),
                 params);
  }
  // Puts a row back as it stood before the save, or removes a new one.
  void restore(const Table &table, const StoredRow &row) {
    const QString name = QLatin1String(table.name);
    if (const StoredRow *was = find(m_before, name, row.id))
      set(name, row.id, was->values);
    else
      remove(name, row.id);
  }
  // Puts a row of the user's back as it stood before the save, or removes a new one; the user
  // is told why (a refusal of the rules) or that the change was not stored.
  void revert(const Table &table, const StoredRow &row, const QString &refusal = {}) {
    restore(table, row);
    if (refusal.isEmpty())
      m_outcome.notWritten << changeLabel(table, row);
    else
      m_outcome.refused << hox::config::RowLabel(table, row.values) + QStringLiteral(": ") +
                               refusal;
  }

  // Whatever road stores the working copy, a row it would make name a prompt whose change the
  // session's record still holds (the server was not read after a change of it whose answer did
  // not come) is not stored: the prompt may be gone from the server. The road reads the server
  // first (SettlePromptsNamed), which leaves here only what it could not read.
  void holdBackUnconfirmed() {
    const hox::config::Store now = hox::config::ReadStore(m_to);
    for (const Table &table : hox::config::Tables()) {
      const QString name = QLatin1String(table.name);
      const auto rows = now.find(name);
      if (rows == now.end())
        continue;
      for (const StoredRow &row : rows->second)
        for (const Column &column : table.columns) {
          const QString prompt = QLatin1String(column.name);
          const QString wave = row.values.value(prompt).toString().trimmed();
          if (column.refers != hox::config::Refers::Prompt || UnknownChangeOfWave(wave) == nullptr)
            continue;
          const StoredRow *was = find(m_before, name, row.id);
          if (was != nullptr && same(was->values.value(prompt), row.values.value(prompt)))
            continue;
          restore(table, row);
          m_outcome.unconfirmed << hox::config::RowLabel(table, row.values) +
                                       QStringLiteral(" (the prompt ") + wave + QLatin1Char(')');
          break;
        }
    }
  }

  // The editor's own rule for a reference whose row is gone: the value it falls back to, or the
  // row cleared. False when that changes nothing (the fall-back itself is missing).
  bool fallBack(const Table &table, const Column &column, const StoredRow &row,
                const QString &why) {
    const QString name = QLatin1String(table.name);
    const QString what = column.refers == hox::config::Refers::Prompt ? QStringLiteral("prompt")
                                                                      : QStringLiteral("action");
    const QString label = hox::config::RowLabel(table, row.values);
    if (column.whenGone != nullptr) {
      const QString to = QLatin1String(column.whenGone);
      if (row.values.value(QLatin1String(column.name)).toString() == to)
        return false;
      set(name, row.id, {{QLatin1String(column.name), to}});
      m_outcome.madeWhole
          << QStringLiteral("%1 now names the %2 \"%3\": %4").arg(label, what, to, why);
      return true;
    }
    hox::config::RowValues cleared;
    for (const Column &c : table.columns)
      if (c.kind != hox::config::Kind::Key &&
          (table.key == nullptr || qstrcmp(c.name, table.key) != 0))
        cleared.insert(QLatin1String(c.name), c.fresh);
    bool changes = false;
    for (auto it = cleared.cbegin(); it != cleared.cend(); ++it)
      changes = changes || !same(it.value(), row.values.value(it.key()));
    if (!changes)
      return false;
    set(name, row.id, cleared);
    m_outcome.madeWhole << QStringLiteral("%1 was cleared: %2").arg(label, why);
    return true;
  }

  bool mend(const Refusal &r) {
    const Table &table = tableOf(r.table);
    const StoredRow *row = find(m_after, r.table, r.id);
    if (row == nullptr)
      return false;
    switch (r.kind) {
    case Refusal::Kind::Value:
      if (!ours(r.table, *row))
        return false;
      revert(table, *row, r.text);
      return true;
    case Refusal::Kind::Repeated:
      return mendRepeated(table, r);
    case Refusal::Kind::Dangling:
      return mendReference(table, *hox::config::ColumnNamed(table, r.column), *row, r);
    }
    return false;
  }

  // A unique name two rows hold: where one is the user's and one another program's, the user
  // keeps one of them; otherwise the name stays with the row that held it.
  bool mendRepeated(const Table &table, const Refusal &r) {
    const QString name = QLatin1String(table.name);
    std::vector<const StoredRow *> mine;
    std::vector<const StoredRow *> other; // another program's rows of the name
    bool kept = false;                    // a row of the name that neither changed
    for (const StoredRow &row : m_after.at(name))
      if (read(name, r.column, row).trimmed().toUpper() == r.value.trimmed().toUpper()) {
        if (ours(name, row))
          mine.push_back(&row);
        else if (theirs(name, row))
          other.push_back(&row);
        else
          kept = true;
      }
    if (mine.empty())
      return false;
    const QString kind =
        name == QLatin1String("Contacts") ? QStringLiteral("contact") : QStringLiteral("action");
    if (!other.empty() && !kept) {
      if (keepYours(QStringLiteral("Another program stored the %1 \"%2\" while this window was "
                                   "open, and you stored one of the same name; a name can be "
                                   "used once.\r\nYes keeps yours, No keeps the other "
                                   "program's.")
                        .arg(kind, r.value.trimmed()))) {
        for (const StoredRow *row : other) {
          remove(name, row->id);
          m_outcome.madeWhole << QStringLiteral("%1 was stored in place of the other program's")
                                     .arg(hox::config::RowLabel(table, row->values));
        }
        return true;
      }
      for (const StoredRow *row : mine)
        revert(table, *row);
      return true;
    }
    // The user's rows of the name go back (all but the first when no other row holds it).
    for (const StoredRow *row : mine)
      if (kept || !other.empty() || row != mine.front())
        revert(table, *row, r.text);
    return true;
  }

  // A button or contact naming an action or prompt that is not there after the save.
  bool mendReference(const Table &table, const Column &column, const StoredRow &row,
                     const Refusal &r) {
    const QString &value = r.value;
    const QString label = hox::config::RowLabel(table, row.values);
    const bool prompt = column.refers == hox::config::Refers::Prompt;
    const QString why =
        QStringLiteral("the %1 \"%2\" no longer exists")
            .arg(prompt ? QStringLiteral("prompt") : QStringLiteral("action"), value);
    if (prompt) {
      // A prompt deleted is gone from the server: nothing can bring it back. One that never
      // was is the user's to choose again.
      const QStringList there = m_contextBefore.prompts.value_or(QStringList());
      if (there.contains(value, Qt::CaseInsensitive))
        return fallBack(table, column, row, why);
      if (!ours(QLatin1String(table.name), row))
        return false;
      revert(table, row, r.text);
      return true;
    }
    const bool plain = column.refers == hox::config::Refers::PlainAction;
    const QString fallBackText =
        column.whenGone != nullptr
            ? QStringLiteral("sets its action to \"%1\"").arg(QLatin1String(column.whenGone))
            : QStringLiteral("clears it");
    const Table &actions = tableOf(QStringLiteral("Actions"));
    if (const StoredRow *was = actionNamed(m_before, value)) {
      // The user renamed, changed or deleted the action the row names.
      const StoredRow *now = find(m_after, QStringLiteral("Actions"), was->id);
      if (now != nullptr) {
        const QString renamed = read(QStringLiteral("Actions"), QStringLiteral("Name"), *now);
        // An action that asked at the desk already: the row chose one it cannot use.
        if (plain && asksAtTheDesk(*was)) {
          if (!ours(QLatin1String(table.name), row))
            return false;
          revert(table, row, r.text);
          return true;
        }
        if (renamed == value || (plain && asksAtTheDesk(*now)))
          return fallBack(table, column, row,
                          QStringLiteral("the action \"%1\" now asks at the desk").arg(value));
        set(QLatin1String(table.name), row.id, {{QLatin1String(column.name), renamed}});
        m_outcome.madeWhole << QStringLiteral("%1 now names the action \"%2\", as you renamed "
                                              "\"%3\"")
                                   .arg(label, renamed, value);
        return true;
      }
      if (!theirs(QLatin1String(table.name), row) ||
          keepYours(QStringLiteral("%1, stored by another program while this window was open, "
                                   "uses the action \"%2\", which you deleted.\r\nYes deletes "
                                   "the action and %3; No keeps the action.")
                        .arg(label, value, fallBackText)))
        return fallBack(table, column, row, why);
      insert(actions, was->values, true);
      m_outcome.notWritten << changeLabel(actions, *was);
      return true;
    }
    if (actionNamed(m_loaded, value) != nullptr) {
      // Another program deleted or renamed the action that the user's row names.
      const StoredRow *mine = actionNamed(m_ours, value);
      if (mine != nullptr && !(plain && asksAtTheDesk(*mine)) &&
          hox::config::RowRefusals(actions, mine->values, m_rules.context).empty() &&
          keepYours(QStringLiteral("%1, which you changed, uses the action \"%2\", which "
                                   "another program deleted while this window was open.\r\nYes "
                                   "keeps the action as you have it; No %3.")
                        .arg(label, value, fallBackText))) {
        insert(actions, mine->values, false);
        m_outcome.madeWhole
            << QStringLiteral("The action \"%1\" was stored again for %2").arg(value, label);
        return true;
      }
      return fallBack(table, column, row, why);
    }
    // An action that was never there: the user's row goes back.
    if (!ours(QLatin1String(table.name), row))
      return false;
    revert(table, row, r.text);
    return true;
  }

  plat::db::Connection &m_to;
  const hox::config::Store &m_before;
  const hox::config::RuleContext &m_contextBefore;
  const hox::config::Store &m_loaded;
  const hox::config::Store &m_ours;
  const SaveRules &m_rules;
  SaveOutcome &m_outcome;
  hox::config::Store m_after;
  QHash<QString, QStringList> m_columns;
};

// Runs work on the database at path in one transaction, which a failure rolls back.
void inTransaction(const QString &path, const std::function<void(plat::db::Connection &)> &work) {
  plat::db::Connection cn;
  cn.open(path);
  cn.beginTrans();
  try {
    work(cn);
    cn.commitTrans();
  } catch (...) {
    cn.rollbackTrans();
    throw;
  }
  cn.close();
}

// Puts the scratch file in the configuration database's place: written beside it, flushed and
// renamed over it, so that a failure leaves the old file whole.
void putInPlace(const QString &scratch, const QString &master) {
  QFile in(scratch);
  if (!in.open(QIODevice::ReadOnly))
    fileError(scratch);
  QSaveFile out(master);
  if (!out.open(QIODevice::WriteOnly))
    fileError(master);
  out.setPermissions(kPrivate);
  const QByteArray bytes = in.readAll();
  if (in.error() != QFileDevice::NoError || out.write(bytes) != bytes.size())
    fileError(master);
  in.close();
  if (!out.commit())
    fileError(master);
  QFile::remove(master + QStringLiteral("-journal"));
}

hox::config::Store storeOf(const QString &path) {
  plat::db::Connection cn;
  cn.open(path);
  return hox::config::ReadStore(cn);
}

} // namespace

QByteArray ConfigStamp(const QString &path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly))
    return {};
  QCryptographicHash hash(QCryptographicHash::Sha256);
  if (!hash.addData(&file))
    return {};
  return hash.result();
}

QStringList StoredPromptUsers(const QString &master, const QString &wave) {
  const hox::config::Store store = storeOf(master);
  QStringList users;
  for (const hox::config::Table &table : hox::config::Tables())
    for (const hox::config::Column &column : table.columns) {
      if (column.refers != hox::config::Refers::Prompt)
        continue;
      for (const hox::config::StoredRow &row : store.at(QLatin1String(table.name)))
        if (row.values.value(QLatin1String(column.name))
                .toString()
                .compare(wave, Qt::CaseInsensitive) == 0)
          users << hox::config::RowLabel(table, row.values);
    }
  return users;
}

void MakeConfigCopy(const QString &master, const QString &copy) {
  if (!QFile::exists(master))
    throw plat::Error(53, QStringLiteral("File not found"));
  removeWithJournal(copy);
  if (QFile::exists(copy))
    fileError(copy);
  // Not while HoxClient writes the file: the copy would be half of each.
  const hox::ConfigDatabaseLock lock(master, StoreLockWaitMs());
  if (!QFile::copy(master, copy))
    fileError(copy);
  QFile::setPermissions(copy, kPrivate);
}

namespace {

// The attempt of a save that holds the lock from its read to its write.
constexpr int kAttemptHoldingTheLock = 3;

std::optional<SaveOutcome> saveAttempt(const QString &copy, const QString &master,
                                       bool savePassWasOn, const LoadedConfig &loaded,
                                       const SaveRules &rules, int attempt);

} // namespace

SaveOutcome SaveConfigCopy(const QString &copy, const QString &master, bool savePassWasOn,
                           const LoadedConfig &loaded, const SaveRules &rules) {
  // A question waits for the user, so it is never asked under the lock: the attempts that ask
  // read without it, and the one that holds it throughout asks nothing. An answer holds for every
  // later attempt (the same conflict is not put twice when the file changed while it was open);
  // a conflict first met under the lock keeps the user's change, as a save with no one to ask.
  const auto answers = rules.answers ? rules.answers : std::make_shared<QHash<QString, bool>>();
  for (int attempt = 1;; ++attempt) {
    SaveRules asking = rules;
    if (rules.ask)
      asking.ask = [answers, &rules, attempt](const QString &question) {
        if (const auto it = answers->constFind(question); it != answers->cend())
          return it.value();
        const bool yours = attempt >= kAttemptHoldingTheLock || rules.ask(question);
        answers->insert(question, yours);
        return yours;
      };
    if (std::optional<SaveOutcome> stored =
            saveAttempt(copy, master, savePassWasOn, loaded, asking, attempt))
      return *std::move(stored);
  }
}

namespace {

// HoxClient may store its columns, or import a configuration, while a save reads the file and
// makes the new one: the new file goes in place only while the file is still the one the save
// read, checked under the lock both programs hold for their writes. Otherwise (nullopt) the save
// runs again on the file as it now stands; its third attempt holds the lock throughout.
std::optional<SaveOutcome> saveAttempt(const QString &copy, const QString &master,
                                       bool savePassWasOn, const LoadedConfig &loaded,
                                       const SaveRules &rules, int attempt) {
  std::optional<hox::ConfigDatabaseLock> throughout;
  if (attempt >= kAttemptHoldingTheLock)
    throughout.emplace(master, StoreLockWaitMs());
  const QString scratch = copy + QStringLiteral(".saving");
  removeWithJournal(scratch);
  auto cleanup = [&scratch] { removeWithJournal(scratch); };
  SaveOutcome outcome;
  try {
    const QByteArray read = ConfigStamp(master);
    // Changed under the editor: the user's changes go onto the database as it now stands.
    const bool changedUnder = loaded.known() && read != loaded.stamp;
    if (!QFile::copy(changedUnder ? master : copy, scratch))
      fileError(scratch);
    QFile::setPermissions(scratch, kPrivate);
    // The rules hold against the database before the save: the one under the editor, or the
    // rows as the editor loaded them (which hold what the load added).
    const hox::config::Store before =
        storeOf(changedUnder || loaded.base.isEmpty() ? master : loaded.base);
    hox::config::RuleContext contextBefore = rules.context;
    contextBefore.prompts = loaded.prompts;
    const hox::config::Store ours = storeOf(copy);
    const hox::config::Store loadedRows = loaded.base.isEmpty() ? before : storeOf(loaded.base);
    if (!changedUnder)
      takeClientColumns(scratch, master, savePassWasOn);
    inTransaction(scratch, [&](plat::db::Connection &to) {
      if (changedUnder) {
        plat::db::Connection base;
        base.open(loaded.base);
        plat::db::Connection edited;
        edited.open(copy);
        outcome.notWritten = mergeChanges(base, edited, to);
      }
      MakeWhole(to, before, contextBefore, loadedRows, ours, rules, outcome).run();
    });
    bool inPlace = false;
    {
      const hox::ConfigDatabaseLock lock(master, StoreLockWaitMs());
      if (ConfigStamp(master) == read) {
        putInPlace(scratch, master);
        inPlace = true;
      }
    }
    if (!inPlace) {
      cleanup();
      return std::nullopt;
    }
  } catch (...) {
    cleanup();
    throw;
  }
  cleanup();
  return outcome;
}

} // namespace

SaveOutcome KeepReferencesWhole(const QString &copy, const QString &master,
                                const LoadedConfig &loaded, const SaveRules &rules) {
  SaveOutcome outcome;
  if (!rules.context.prompts || !QFile::exists(master))
    return outcome;
  const QString scratch = copy + QStringLiteral(".mending");
  removeWithJournal(scratch);
  auto cleanup = [&scratch] { removeWithJournal(scratch); };
  try {
    if (!QFile::copy(master, scratch))
      fileError(scratch);
    QFile::setPermissions(scratch, kPrivate);
    const hox::config::Store stored = storeOf(master);
    hox::config::RuleContext contextBefore = rules.context;
    contextBefore.prompts = loaded.prompts;
    // Nothing of the user's goes in: only references to prompts gone since the load are mended.
    SaveRules mendOnly = rules;
    mendOnly.ask = nullptr;
    inTransaction(scratch, [&](plat::db::Connection &to) {
      MakeWhole(to, stored, contextBefore, stored, stored, mendOnly, outcome).run();
    });
    // The file is written only when something was mended, and only over what was read.
    const hox::ConfigDatabaseLock lock(master);
    if (!outcome.madeWhole.isEmpty() && storeOf(master) == stored)
      putInPlace(scratch, master);
    else
      outcome = {};
  } catch (...) {
    cleanup();
    throw;
  }
  cleanup();
  return outcome;
}

} // namespace hoxcfg

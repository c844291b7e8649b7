#include "call_config/modConfigCopy.h"

#include "call_client/link/HoxConfigSchema.h"
#include "platform/db/Connection.h"
#include "platform/runtime/Error.h"

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <map>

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

void MakeConfigCopy(const QString &master, const QString &copy) {
  if (!QFile::exists(master))
    throw plat::Error(53, QStringLiteral("File not found"));
  removeWithJournal(copy);
  if (QFile::exists(copy))
    fileError(copy);
  if (!QFile::copy(master, copy))
    fileError(copy);
  QFile::setPermissions(copy, kPrivate);
}

QStringList SaveConfigCopy(const QString &copy, const QString &master, bool savePassWasOn,
                           const LoadedConfig &loaded) {
  const QString scratch = copy + QStringLiteral(".saving");
  removeWithJournal(scratch);
  auto cleanup = [&scratch] { removeWithJournal(scratch); };
  QStringList notWritten;
  try {
    // Changed under the editor: the user's changes go onto the database as it now stands.
    const bool changedUnder = loaded.known() && ConfigStamp(master) != loaded.stamp;
    if (!QFile::copy(changedUnder ? master : copy, scratch))
      fileError(scratch);
    QFile::setPermissions(scratch, kPrivate);
    if (changedUnder) {
      plat::db::Connection base;
      base.open(loaded.base);
      plat::db::Connection edited;
      edited.open(copy);
      plat::db::Connection to;
      to.open(scratch);
      to.beginTrans();
      try {
        notWritten = mergeChanges(base, edited, to);
        to.commitTrans();
      } catch (...) {
        to.rollbackTrans();
        throw;
      }
    } else {
      takeClientColumns(scratch, master, savePassWasOn);
    }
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
    // Flushed and renamed over the old file; until then the old file stands.
    if (!out.commit())
      fileError(master);
    QFile::remove(master + QStringLiteral("-journal"));
  } catch (...) {
    cleanup();
    throw;
  }
  cleanup();
  return notWritten;
}

} // namespace hoxcfg

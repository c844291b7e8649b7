#include "platform/db/Recordset.h"

#include "platform/db/Connection.h"
#include "platform/db/ConnectionImpl.h"
#include "platform/db/Criteria.h"
#include "platform/db/DbError.h"

#include <QHash>
#include <QRegularExpression>
#include <QSet>
#include <QSqlField>
#include <QSqlRecord>

#include <algorithm>
#include <optional>
#include <utility>

namespace plat::db {

using detail::fromDb;
using detail::quoteIdent;
using detail::raise;
using detail::toDb;

namespace {

enum class RowState { Unchanged, New, Modified, Deleted };

struct Row {
  std::vector<QVariant> values;
  std::vector<QVariant> original; // as last read or written; empty while unchanged
  std::vector<bool> changed;      // fields changed since then; empty while unchanged
  qint64 rowid = 0;
  bool hasRowid = false;
  RowState state = RowState::Unchanged;
};

QString src(const char *operation) {
  return QStringLiteral("Recordset.") + QLatin1String(operation);
}

void ensureOpen(bool open, const char *operation) {
  if (!open)
    raise(errc::ObjectClosed, src(operation));
}

// A bare table name, possibly bracketed or quoted, opens the whole table.
QString tableNameOf(const QString &source) {
  static const QRegularExpression pattern(QStringLiteral(
      R"re(^\s*(?:\[([^\]]+)\]|"([^"]+)"|`([^`]+)`|([A-Za-z_][A-Za-z0-9_]*))\s*;?\s*$)re"));
  const QRegularExpressionMatch match = pattern.match(source);
  if (!match.hasMatch())
    return {};
  for (int group = 1; group <= 4; ++group)
    if (match.hasCaptured(group))
      return match.captured(group);
  return {};
}

} // namespace

struct Recordset::Impl {
  bool open = false;
  QString source;
  QVariantList params;
  LockType lock = LockType::ReadOnly;

  QStringList names;
  QHash<QString, int> index; // case-folded name -> field
  std::vector<std::unique_ptr<Row>> rows;
  std::vector<Row *> view;
  qsizetype pos = -1;
  bool currentDeleted = false;

  EditMode editMode = EditMode::None;
  std::vector<QVariant> edit;
  std::vector<bool> dirty;
  qsizetype posBeforeAdd = -1;

  QString sortText;
  QString filterText;
  std::vector<detail::SortKey> sortKeys;
  std::optional<detail::FilterNode> filterNode;

  std::weak_ptr<detail::ConnectionImpl> conn;
  bool connected = false;

  // Where changes go: one table, its column for each field, and how a row is found again.
  QString table;
  bool updatable = false;
  bool tableHasRowid = false;
  QStringList columnOf;
  std::vector<int> pkFields;

  int fieldCount() const { return static_cast<int>(names.size()); }
  qsizetype count() const { return static_cast<qsizetype>(view.size()); }

  int lookup(const QString &name) const { return index.value(name.toCaseFolded(), -1); }

  int fieldOrRaise(const QString &name, const char *operation) const {
    const int i = lookup(name);
    if (i < 0)
      raise(errc::ItemNotFound, src(operation));
    return i;
  }

  void checkIndex(int i, const char *operation) const {
    if (i < 0 || i >= fieldCount())
      raise(errc::ItemNotFound, src(operation));
  }

  Row *current(const char *operation) const {
    if (currentDeleted || pos < 0 || pos >= count())
      raise(errc::NoCurrentRecord, src(operation));
    return view[static_cast<size_t>(pos)];
  }

  std::shared_ptr<detail::ConnectionImpl> liveConnection(const char *operation) const {
    auto c = connected ? conn.lock() : nullptr;
    if (!c || !c->db().isOpen())
      raise(errc::ConnectionUnusable, src(operation));
    return c;
  }

  bool immediate() const { return connected && lock == LockType::Optimistic; }

  void checkWritable(const char *operation) const {
    if (lock == LockType::ReadOnly)
      raise(errc::NotUpdatable, src(operation));
    if (immediate()) {
      liveConnection(operation);
      if (!updatable)
        raise(errc::NotUpdatable, src(operation));
    }
  }

  void setNames(const QStringList &fieldNames) {
    names = fieldNames;
    index.clear();
    for (int i = 0; i < fieldCount(); ++i) {
      const QString key = names[i].toCaseFolded();
      if (!index.contains(key))
        index.insert(key, i);
    }
  }

  // --- reading --------------------------------------------------------------------------

  void load(detail::ConnectionImpl &c) {
    const QString operation = src("Open");
    QString tableSource;
    if (params.isEmpty()) {
      const QString name = tableNameOf(source);
      if (!name.isEmpty())
        tableSource = c.tableName(name);
    }
    bool rowidColumn = false;
    std::optional<QSqlQuery> query;
    if (!tableSource.isEmpty()) {
      try {
        query =
            c.run(QStringLiteral("SELECT rowid, * FROM ") + quoteIdent(tableSource), {}, operation);
        rowidColumn = true;
      } catch (const plat::Error &) {
        query.reset(); // a table without rowid; its primary key finds the rows
      }
      if (!query)
        query = c.run(QStringLiteral("SELECT * FROM ") + quoteIdent(tableSource), {}, operation);
    } else {
      query = c.run(source, params, operation);
    }

    const QSqlRecord record = query->record();
    const int first = rowidColumn ? 1 : 0;
    QStringList fieldNames;
    for (int i = first; i < record.count(); ++i)
      fieldNames << record.fieldName(i);
    setNames(fieldNames);

    rows.clear();
    const int n = fieldCount();
    while (query->next()) {
      auto row = std::make_unique<Row>();
      row->values.reserve(static_cast<size_t>(n));
      for (int i = 0; i < n; ++i)
        row->values.push_back(fromDb(query->value(i + first)));
      if (rowidColumn) {
        row->rowid = query->value(0).toLongLong();
        row->hasRowid = true;
      }
      rows.push_back(std::move(row));
    }
    query.reset();

    QString base = tableSource;
    if (base.isEmpty() && record.count() > 0) {
      base = record.field(0).tableName();
      for (int i = 1; i < record.count(); ++i)
        if (record.field(i).tableName().compare(base, Qt::CaseInsensitive) != 0)
          base.clear();
      if (!base.isEmpty())
        base = c.tableName(base);
    }
    setWriteTarget(c, base, rowidColumn);
  }

  void setWriteTarget(detail::ConnectionImpl &c, const QString &base, bool rowidColumn) {
    table = base;
    updatable = false;
    columnOf.clear();
    pkFields.clear();
    if (table.isEmpty())
      return;
    const std::vector<detail::ColumnDef> columns = c.columns(table);
    QHash<QString, const detail::ColumnDef *> byName;
    for (const auto &column : columns)
      byName.insert(column.name.toCaseFolded(), &column);
    QSet<QString> used;
    for (const QString &name : std::as_const(names)) {
      const detail::ColumnDef *column = byName.value(name.toCaseFolded(), nullptr);
      if (!column || used.contains(column->name))
        return; // an expression, an alias or a column twice: not a plain view of the table
      used.insert(column->name);
      columnOf << column->name;
    }
    for (const auto &column : columns) {
      if (column.primaryKey == 0)
        continue;
      const int field = lookup(column.name);
      if (field < 0) { // part of the key is not read: rows are found by their values instead
        pkFields.clear();
        break;
      }
      pkFields.push_back(field);
    }
    const bool pkComplete = !pkFields.empty();
    tableHasRowid = rowidColumn || c.tryRun(QStringLiteral("SELECT rowid FROM ") +
                                            quoteIdent(table) + QStringLiteral(" LIMIT 0"));
    updatable = rowidColumn || pkComplete || tableHasRowid;
  }

  void rebuildView() {
    view.clear();
    view.reserve(rows.size());
    for (const auto &row : rows)
      if (row->state != RowState::Deleted && (!filterNode || filterNode->matches(row->values)))
        view.push_back(row.get());
    if (!sortKeys.empty())
      std::stable_sort(view.begin(), view.end(), [this](const Row *a, const Row *b) {
        for (const auto &key : sortKeys) {
          const auto f = static_cast<size_t>(key.field);
          const int order = detail::compareValues(a->values[f], b->values[f]);
          if (order != 0)
            return key.descending ? order > 0 : order < 0;
        }
        return false;
      });
    pos = view.empty() ? -1 : 0;
    currentDeleted = false;
  }

  // --- writing --------------------------------------------------------------------------

  // WHERE text and values that find `identity` (a row's values as stored) in the table.
  QString whereClause(const Row &row, const std::vector<QVariant> &identity,
                      QVariantList &binds) const {
    if (row.hasRowid) {
      binds << row.rowid;
      return QStringLiteral("rowid = ?");
    }
    QStringList terms;
    const auto addTerm = [&](int field) {
      terms << quoteIdent(columnOf[field]) + QStringLiteral(" IS ?");
      binds << identity[static_cast<size_t>(field)];
    };
    if (!pkFields.empty()) {
      for (int field : pkFields)
        addTerm(field);
      return terms.join(QStringLiteral(" AND "));
    }
    for (int field = 0; field < fieldCount(); ++field)
      addTerm(field);
    return QStringLiteral("rowid = (SELECT rowid FROM ") + quoteIdent(table) +
           QStringLiteral(" WHERE ") + terms.join(QStringLiteral(" AND ")) +
           QStringLiteral(" LIMIT 1)");
  }

  static void expectOneRow(const QSqlQuery &query, const char *operation) {
    if (query.numRowsAffected() < 1)
      raise(errc::RowNotFound,
            QStringLiteral("Row cannot be located for updating. Some values may have been changed "
                           "since it was last read."),
            src(operation));
  }

  // Reads the row back so that defaults, counters and the column types show as stored.
  std::vector<QVariant> reread(detail::ConnectionImpl &c, const Row &row) const {
    QStringList columns;
    for (const QString &column : columnOf)
      columns << quoteIdent(column);
    QVariantList binds;
    const QString where = whereClause(row, row.values, binds);
    QSqlQuery query =
        c.run(QStringLiteral("SELECT ") + columns.join(QStringLiteral(", ")) +
                  QStringLiteral(" FROM ") + quoteIdent(table) + QStringLiteral(" WHERE ") + where,
              binds, src("Resync"));
    if (!query.next())
      return row.values;
    std::vector<QVariant> values;
    values.reserve(static_cast<size_t>(fieldCount()));
    for (int i = 0; i < fieldCount(); ++i)
      values.push_back(fromDb(query.value(i)));
    return values;
  }

  // Writes one row; on success `row` holds what the table now holds and counts as unchanged.
  void insertRow(detail::ConnectionImpl &c, Row &row, const std::vector<QVariant> &values,
                 const std::vector<bool> &set) const {
    QStringList columns;
    QStringList marks;
    QVariantList binds;
    for (int i = 0; i < fieldCount(); ++i) {
      if (!set[static_cast<size_t>(i)])
        continue;
      columns << quoteIdent(columnOf[i]);
      marks << QStringLiteral("?");
      binds << values[static_cast<size_t>(i)];
    }
    const QString sql =
        columns.isEmpty()
            ? QStringLiteral("INSERT INTO ") + quoteIdent(table) + QStringLiteral(" DEFAULT VALUES")
            : QStringLiteral("INSERT INTO ") + quoteIdent(table) + QStringLiteral(" (") +
                  columns.join(QStringLiteral(", ")) + QStringLiteral(") VALUES (") +
                  marks.join(QStringLiteral(", ")) + QLatin1Char(')');
    Row written = row;
    written.values = values;
    {
      QSqlQuery query = c.run(sql, binds, src("Update"));
      if (tableHasRowid) {
        written.rowid = query.lastInsertId().toLongLong();
        written.hasRowid = true;
      }
    }
    written.values = reread(c, written);
    commitRow(row, std::move(written));
  }

  void updateRow(detail::ConnectionImpl &c, Row &row, const std::vector<QVariant> &values,
                 const std::vector<bool> &set) const {
    QStringList assignments;
    QVariantList binds;
    for (int i = 0; i < fieldCount(); ++i) {
      if (!set[static_cast<size_t>(i)])
        continue;
      assignments << quoteIdent(columnOf[i]) + QStringLiteral(" = ?");
      binds << values[static_cast<size_t>(i)];
    }
    Row written = row;
    written.values = values;
    if (!assignments.isEmpty()) {
      const std::vector<QVariant> &identity = row.original.empty() ? row.values : row.original;
      const QString where = whereClause(row, identity, binds);
      QSqlQuery query =
          c.run(QStringLiteral("UPDATE ") + quoteIdent(table) + QStringLiteral(" SET ") +
                    assignments.join(QStringLiteral(", ")) + QStringLiteral(" WHERE ") + where,
                binds, src("Update"));
      expectOneRow(query, "Update");
      written.values = reread(c, written);
    }
    commitRow(row, std::move(written));
  }

  void deleteRow(detail::ConnectionImpl &c, const Row &row) const {
    QVariantList binds;
    const std::vector<QVariant> &identity = row.original.empty() ? row.values : row.original;
    const QString where = whereClause(row, identity, binds);
    QSqlQuery query = c.run(QStringLiteral("DELETE FROM ") + quoteIdent(table) +
                                QStringLiteral(" WHERE ") + where,
                            binds, src("Delete"));
    expectOneRow(query, "Delete");
  }

  static void commitRow(Row &row, Row &&written) {
    row.values = std::move(written.values);
    row.rowid = written.rowid;
    row.hasRowid = written.hasRowid;
    row.original.clear();
    row.changed.clear();
    row.state = RowState::Unchanged;
  }

  void eraseRow(const Row *row) {
    const auto it = std::find_if(rows.begin(), rows.end(),
                                 [row](const std::unique_ptr<Row> &r) { return r.get() == row; });
    if (it != rows.end())
      rows.erase(it);
  }

  // Removes the current row from the order; the cursor then stands on the gap it left.
  void dropCurrentFromView() {
    view.erase(view.begin() + pos);
    currentDeleted = true;
  }

  // --- editing --------------------------------------------------------------------------

  void beginEdit(const char *operation) {
    if (editMode != EditMode::None)
      return;
    edit = current(operation)->values;
    dirty.assign(static_cast<size_t>(fieldCount()), false);
    editMode = EditMode::InProgress;
  }

  void endEdit() {
    editMode = EditMode::None;
    edit.clear();
    dirty.clear();
  }

  void update() {
    if (editMode == EditMode::None)
      return;
    Row *row = current("Update");
    if (immediate()) {
      auto c = liveConnection("Update");
      if (editMode == EditMode::Add)
        insertRow(*c, *row, edit, dirty);
      else
        updateRow(*c, *row, edit, dirty);
    } else if (editMode == EditMode::Add) {
      row->values = edit;
      row->changed = dirty;
      row->state = RowState::New;
    } else {
      if (row->state == RowState::Unchanged) {
        row->original = row->values;
        row->changed.assign(static_cast<size_t>(fieldCount()), false);
        row->state = RowState::Modified;
      }
      for (size_t i = 0; i < dirty.size(); ++i)
        if (dirty[i])
          row->changed[i] = true;
      row->values = edit;
    }
    endEdit();
  }

  void cancelUpdate() {
    if (editMode == EditMode::Add) {
      const Row *row = view[static_cast<size_t>(pos)];
      view.erase(view.begin() + pos);
      eraseRow(row);
      pos = std::clamp<qsizetype>(posBeforeAdd, -1, count());
      if (count() == 0)
        pos = -1;
    }
    endEdit();
  }

  // Moving on from an edited record stores it first.
  void flushEdit() { update(); }
};

Recordset::Recordset() : d(std::make_unique<Impl>()) {}
Recordset::~Recordset() = default;
Recordset::Recordset(Recordset &&) noexcept = default;
Recordset &Recordset::operator=(Recordset &&) noexcept = default;

Recordset Recordset::createDetached(const QStringList &fieldNames) {
  Recordset rs;
  rs.d->open = true;
  rs.d->lock = LockType::BatchOptimistic;
  rs.d->setNames(fieldNames);
  return rs;
}

bool Recordset::isOpen() const {
  return d && d->open;
}

void Recordset::close() {
  if (d)
    d = std::make_unique<Impl>();
}

LockType Recordset::lockType() const {
  return d ? d->lock : LockType::ReadOnly;
}
QString Recordset::source() const {
  return d ? d->source : QString();
}

bool Recordset::bof() const {
  ensureOpen(d && d->open, "BOF");
  return d->count() == 0 || d->pos < 0;
}

bool Recordset::eof() const {
  ensureOpen(d && d->open, "EOF");
  return d->count() == 0 || d->pos >= d->count();
}

void Recordset::moveFirst() {
  ensureOpen(d && d->open, "MoveFirst");
  d->flushEdit();
  if (d->count() == 0)
    raise(errc::NoCurrentRecord, src("MoveFirst"));
  d->pos = 0;
  d->currentDeleted = false;
}

void Recordset::moveLast() {
  ensureOpen(d && d->open, "MoveLast");
  d->flushEdit();
  if (d->count() == 0)
    raise(errc::NoCurrentRecord, src("MoveLast"));
  d->pos = d->count() - 1;
  d->currentDeleted = false;
}

void Recordset::moveNext() {
  ensureOpen(d && d->open, "MoveNext");
  d->flushEdit();
  if (d->currentDeleted) { // the next record has moved up into the deleted one's place
    d->currentDeleted = false;
    return;
  }
  if (eof())
    raise(errc::NoCurrentRecord, src("MoveNext"));
  ++d->pos;
}

void Recordset::movePrevious() {
  ensureOpen(d && d->open, "MovePrevious");
  d->flushEdit();
  if (d->currentDeleted) {
    d->currentDeleted = false;
    d->pos = std::max<qsizetype>(d->pos - 1, -1);
    return;
  }
  if (bof())
    raise(errc::NoCurrentRecord, src("MovePrevious"));
  --d->pos;
}

int Recordset::recordCount() const {
  ensureOpen(d && d->open, "RecordCount");
  return static_cast<int>(d->count());
}

int Recordset::absolutePosition() const {
  ensureOpen(d && d->open, "AbsolutePosition");
  if (d->count() == 0 || d->currentDeleted)
    return PosUnknown;
  if (d->pos < 0)
    return PosBOF;
  if (d->pos >= d->count())
    return PosEOF;
  return static_cast<int>(d->pos) + 1;
}

void Recordset::setAbsolutePosition(int position) {
  ensureOpen(d && d->open, "AbsolutePosition");
  if (position < 1 || position > d->count())
    raise(errc::BadArguments, src("AbsolutePosition"));
  d->flushEdit();
  d->pos = position - 1;
  d->currentDeleted = false;
}

int Recordset::fieldCount() const {
  ensureOpen(d && d->open, "Fields");
  return d->fieldCount();
}

QStringList Recordset::fieldNames() const {
  ensureOpen(d && d->open, "Fields");
  return d->names;
}

QString Recordset::fieldName(int index) const {
  ensureOpen(d && d->open, "Fields");
  d->checkIndex(index, "Fields");
  return d->names[index];
}

int Recordset::fieldIndex(const QString &name) const {
  ensureOpen(d && d->open, "Fields");
  return d->lookup(name);
}

QVariant Recordset::field(const QString &name) const {
  ensureOpen(d && d->open, "Fields");
  return field(d->fieldOrRaise(name, "Fields"));
}

QVariant Recordset::field(int index) const {
  ensureOpen(d && d->open, "Fields");
  d->checkIndex(index, "Fields");
  const Row *row = d->current("Fields");
  const auto i = static_cast<size_t>(index);
  return d->editMode == EditMode::None ? row->values[i] : d->edit[i];
}

void Recordset::setField(const QString &name, const QVariant &value) {
  ensureOpen(d && d->open, "Fields");
  setField(d->fieldOrRaise(name, "Fields"), value);
}

void Recordset::setField(int index, const QVariant &value) {
  ensureOpen(d && d->open, "Fields");
  d->checkIndex(index, "Fields");
  d->checkWritable("Fields");
  d->beginEdit("Fields");
  const auto i = static_cast<size_t>(index);
  d->edit[i] = toDb(value);
  d->dirty[i] = true;
}

QVariant Recordset::valueAt(int row, int field) const {
  ensureOpen(d && d->open, "Fields");
  d->checkIndex(field, "Fields");
  if (row < 0 || row >= d->count())
    raise(errc::NoCurrentRecord, src("Fields"));
  if (d->editMode != EditMode::None && row == d->pos && !d->currentDeleted)
    return d->edit[static_cast<size_t>(field)];
  return d->view[static_cast<size_t>(row)]->values[static_cast<size_t>(field)];
}

EditMode Recordset::editMode() const {
  return d ? d->editMode : EditMode::None;
}

void Recordset::addNew() {
  ensureOpen(d && d->open, "AddNew");
  d->checkWritable("AddNew");
  d->flushEdit();
  auto row = std::make_unique<Row>();
  row->values.resize(static_cast<size_t>(d->fieldCount()));
  row->state = RowState::New;
  d->posBeforeAdd = d->currentDeleted ? -1 : d->pos;
  d->view.push_back(row.get());
  d->rows.push_back(std::move(row));
  d->pos = d->count() - 1;
  d->currentDeleted = false;
  d->edit = d->view.back()->values;
  d->dirty.assign(static_cast<size_t>(d->fieldCount()), false);
  d->editMode = EditMode::Add;
}

void Recordset::update() {
  ensureOpen(d && d->open, "Update");
  d->update();
}

void Recordset::cancelUpdate() {
  ensureOpen(d && d->open, "CancelUpdate");
  d->cancelUpdate();
}

void Recordset::discardEdit() noexcept {
  if (!d || !d->open || d->editMode == EditMode::None)
    return;
  try {
    d->cancelUpdate();
  } catch (...) {
  }
}

void Recordset::deleteRecord() {
  ensureOpen(d && d->open, "Delete");
  d->checkWritable("Delete");
  if (d->editMode == EditMode::Add) { // deleting a record not yet added only drops it
    d->cancelUpdate();
    return;
  }
  d->endEdit();
  Row *row = d->current("Delete");
  if (d->immediate()) {
    d->deleteRow(*d->liveConnection("Delete"), *row);
    d->dropCurrentFromView();
    d->eraseRow(row);
  } else {
    d->dropCurrentFromView();
    if (row->state == RowState::New)
      d->eraseRow(row);
    else
      row->state = RowState::Deleted;
  }
}

void Recordset::updateBatch() {
  ensureOpen(d && d->open, "UpdateBatch");
  d->flushEdit();
  const bool pending = std::any_of(d->rows.begin(), d->rows.end(), [](const auto &row) {
    return row->state != RowState::Unchanged;
  });
  if (!pending)
    return;
  auto c = d->liveConnection("UpdateBatch");
  if (!d->updatable)
    raise(errc::NotUpdatable, src("UpdateBatch"));

  // Written into copies first, so that a failure leaves the recordset as it was.
  std::vector<std::pair<Row *, Row>> written;
  c->beginTrans();
  try {
    for (const auto &row : d->rows) {
      Row copy = *row;
      switch (row->state) {
      case RowState::Unchanged:
        continue;
      case RowState::Deleted:
        d->deleteRow(*c, *row);
        break;
      case RowState::New:
        d->insertRow(*c, copy, row->values, row->changed);
        break;
      case RowState::Modified:
        d->updateRow(*c, copy, row->values, row->changed);
        break;
      }
      written.emplace_back(row.get(), std::move(copy));
    }
    c->commitTrans();
  } catch (...) {
    c->rollbackTrans();
    throw;
  }
  for (auto &[row, copy] : written) {
    if (row->state == RowState::Deleted)
      d->eraseRow(row);
    else
      Impl::commitRow(*row, std::move(copy));
  }
}

QString Recordset::sort() const {
  return d ? d->sortText : QString();
}

void Recordset::setSort(const QString &criteria) {
  ensureOpen(d && d->open, "Sort");
  auto keys = detail::parseSort(criteria, [this](const QString &name) { return d->lookup(name); });
  d->flushEdit();
  d->sortKeys = std::move(keys);
  d->sortText = criteria.trimmed();
  d->rebuildView();
}

QString Recordset::filter() const {
  return d ? d->filterText : QString();
}

void Recordset::setFilter(const QString &criteria) {
  ensureOpen(d && d->open, "Filter");
  std::optional<detail::FilterNode> node;
  if (!criteria.trimmed().isEmpty())
    node = detail::parseFilter(criteria, [this](const QString &name) { return d->lookup(name); });
  d->flushEdit();
  d->filterNode = std::move(node);
  d->filterText = criteria.trimmed();
  d->rebuildView();
}

void Recordset::requery() {
  ensureOpen(d && d->open, "Requery");
  d->flushEdit();
  auto c = d->liveConnection("Requery");
  d->load(*c);
  // Criteria whose fields are gone with the new read are dropped rather than left half-applied.
  try {
    d->sortKeys = detail::parseSort(d->sortText, [this](const QString &n) { return d->lookup(n); });
  } catch (const plat::Error &) {
    d->sortKeys.clear();
    d->sortText.clear();
  }
  try {
    d->filterNode.reset();
    if (!d->filterText.isEmpty())
      d->filterNode =
          detail::parseFilter(d->filterText, [this](const QString &n) { return d->lookup(n); });
  } catch (const plat::Error &) {
    d->filterText.clear();
  }
  d->rebuildView();
}

bool Recordset::isConnected() const {
  return d && d->connected && !d->conn.expired();
}

void Recordset::disconnect() {
  ensureOpen(d && d->open, "ActiveConnection");
  d->connected = false;
  d->conn.reset();
}

void Recordset::setActiveConnection(const Connection &connection) {
  ensureOpen(d && d->open, "ActiveConnection");
  if (!connection.m_impl)
    raise(errc::ConnectionUnusable, src("ActiveConnection"));
  d->conn = connection.m_impl;
  d->connected = true;
}

Recordset Connection::openRecordset(const QString &source, const QVariantList &params,
                                    LockType lock) {
  detail::ConnectionImpl &c = impl("OpenRecordset");
  Recordset rs;
  rs.d->source = source;
  rs.d->params = params;
  rs.d->lock = lock;
  rs.d->load(c);
  rs.d->conn = m_impl;
  rs.d->connected = true;
  rs.d->open = true;
  rs.d->rebuildView();
  return rs;
}

} // namespace plat::db

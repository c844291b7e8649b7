/*
 * Keeps a snapshot of server tables for a session and answers questions against it: whether a
 * RowChange is already held, and whether another user removed, changed or took a value that a
 * change writes. It also words the resulting refusals. Read fills m_tables, keyed by lowercased
 * table name. Each Table builds per-column indexes of trimmed, lowercased values on demand, and
 * Matching uses them to pick candidate rows before checking every term. HeldReading keeps its own
 * per-scope reads in m_scoped and records attempted scopes in m_tried, so each scope is read at
 * most once. Conflict and TakenBy say nothing about a table that Read has not filled.
 */
#include "mailbox_editor/core/modServerNow.h"

#include "mailbox_editor/core/clsDataServer.h"
#include "mailbox_editor/core/modReadBack.h"
#include "mailbox_editor/core/modTLXSchema.h"
#include "mailbox_editor/core/modUtils.h"

#include <algorithm>
#include <stdexcept>

namespace tlx {

namespace {

// Leading and trailing blanks and case are ignored, so " null " counts as Null.
bool isNull(const QString &strLiteral) {
  return strLiteral.trimmed().compare(QLatin1String("Null"), Qt::CaseInsensitive) == 0;
}

// Whether a row's column holds the literal as the server's key compares it: texts without regard
// to case, numbers, flags and dates by what they are.
bool termMatches(const QVariantMap &row, const SqlTerm &term) {
  const std::optional<QString> stored = ColumnOf(row, term.Column);
  // stored is nullopt only when the row lacks the column, so a Null term matches only such rows.
  if (isNull(term.Literal))
    return !stored.has_value();
  const std::optional<QString> text = LiteralText(term.Literal);
  // Text is compared without regard to case first, so stored "Smith" matches 'SMITH'. LiteralHeld
  // then covers numbers, flags and dates.
  if (stored && text && stored->compare(*text, Qt::CaseInsensitive) == 0)
    return true;
  return LiteralHeld(stored, term.Literal) == TermHeld::Yes;
}

// Whether a value the window read at its opening is the one the server holds now.
bool sameAsRead(const std::optional<QString> &now, const QVariant &read) {
  const bool bReadNull = read.isNull() || !read.isValid();
  // Null and empty text count as equal here. A Null read against now "" is true, and a Null read
  // against now "x" is false.
  if (!now.has_value() || bReadNull)
    return (!now.has_value() || now->isEmpty()) && (bReadNull || read.toString().isEmpty());
  const QString was = read.toString();
  if (*now == was)
    return true;
  // A number or a flag the cache holds in its own form (0, -1, "True").
  if (!was.trimmed().isEmpty() &&
      was.trimmed().compare(QLatin1String("Null"), Qt::CaseInsensitive) != 0 &&
      LiteralHeld(now, was.trimmed()) == TermHeld::Yes)
    return true;
  // A date, as a text.
  QString literal = was;
  // Doubling the quotes lets LiteralText decode the quoted literal back to the exact cached text,
  // so LiteralHeld can compare it as a date.
  literal.replace(QLatin1Char('\''), QStringLiteral("''"));
  return LiteralHeld(now, QLatin1Char('\'') + literal + QLatin1Char('\'')) == TermHeld::Yes;
}

std::optional<QVariant> readValue(const QVariantMap &row, const QString &strColumn) {
  // Returns the raw QVariant so that sameAsRead can tell Null from an empty text.
  for (auto it = row.begin(); it != row.end(); ++it)
    if (BareColumn(it.key()).compare(BareColumn(strColumn), Qt::CaseInsensitive) == 0)
      return it.value();
  return std::nullopt;
}

// Whether rows read back can be told apart by these terms: a text holding a character the
// rowset cannot carry, or a blank other than a space (an attribute's value comes back with it
// made a space), is compared only by the server itself.
bool termsReadable(const SqlTerms &terms) {
  return std::none_of(terms.begin(), terms.end(), [](const SqlTerm &term) {
    // A Null term has no text and never blocks reading.
    const QString text = LiteralText(term.Literal).value_or(QString());
    return ReadBackCannotCarry(text) || text.contains(QLatin1Char('\t')) ||
           text.contains(QLatin1Char('\n')) || text.contains(QLatin1Char('\r'));
  });
}

// The rows whose columns hold every term.
QList<QVariantMap> matching(const QList<QVariantMap> &rows, const SqlTerms &terms) {
  QList<QVariantMap> found;
  for (const QVariantMap &row : rows)
    if (std::all_of(terms.begin(), terms.end(),
                    [&row](const SqlTerm &term) { return termMatches(row, term); }))
      found.append(row);
  return found;
}

// An out_of_range from SchemaTableOf becomes nullptr, and callers then skip their schema checks.
const SchemaTable *schemaOf(const QString &strTable) {
  try {
    return &SchemaTableOf(strTable);
  } catch (const std::out_of_range &) {
    return nullptr;
  }
}

} // namespace

std::optional<QString> ColumnOf(const QVariantMap &row, const QString &strColumn) {
  // The first column whose bare name matches, ignoring case, wins. Its value is returned as text.
  for (auto it = row.begin(); it != row.end(); ++it)
    if (BareColumn(it.key()).compare(BareColumn(strColumn), Qt::CaseInsensitive) == 0)
      return it.value().toString();
  return std::nullopt;
}

bool ServerNow::Read(clsDataServer &ds, const QString &strTable, const QStringList &columns,
                     const QString &strWhere) {
  // No columns selects *, and an empty strWhere drops the WHERE. For example, ("MBXEXT", {}, "")
  // gives "SELECT * FROM MBXEXT".
  const QString strSelect =
      QStringLiteral("SELECT ") +
      (columns.isEmpty() ? QStringLiteral("*") : columns.join(QStringLiteral(", "))) +
      QStringLiteral(" FROM ") + strTable +
      (strWhere.isEmpty() ? QString() : QStringLiteral(" WHERE ") + strWhere);
  const auto rows = ReadRowsBack(ds, strSelect);
  // A failed read drops any earlier snapshot of the table, so IsRead turns false instead of
  // serving stale rows.
  if (!rows) {
    m_tables.remove(strTable.toLower());
    return false;
  }
  // A new snapshot replaces the old one with an empty index, which IndexOf rebuilds on demand.
  m_tables.insert(strTable.toLower(), Table{*rows, {}});
  return true;
}

std::optional<QString> ServerNow::RowsHolding(const QStringList &columns,
                                              const QSet<QString> &values) {
  // A few kilobytes of statement at most, well within a command line.
  constexpr qsizetype kMostValues = 500;
  QStringList quoted;
  // Blank values are skipped; the others are trimmed before QuoteSQL quotes them.
  for (const QString &value : values)
    if (!value.trimmed().isEmpty())
      quoted << QuoteSQL(value.trimmed());
  if (quoted.size() > kMostValues)
    return std::nullopt;
  // An empty string means every value was blank, so there is nothing to ask for.
  if (quoted.isEmpty())
    return QString();
  // Sorting makes the same set give the same statement whatever order the QSet yields.
  quoted.sort();
  const QString list =
      QStringLiteral(" IN (") + quoted.join(QStringLiteral(", ")) + QLatin1Char(')');
  QStringList terms;
  // Compared as the rows are indexed here: a value stored with blanks at its ends is the same.
  for (const QString &column : columns)
    terms << QStringLiteral("Trim(") + column + QLatin1Char(')') + list;
  return terms.join(QStringLiteral(" OR "));
}

bool ServerNow::IsRead(const QString &strTable) const {
  return m_tables.contains(strTable.toLower());
}

const QMultiHash<QString, qsizetype> &ServerNow::Table::IndexOf(const QString &strColumn) const {
  // Built once per bare column name. Rows lacking the column are not indexed, and the rest are
  // filed under their trimmed, lowercased value.
  const QString column = BareColumn(strColumn).toLower();
  auto it = Index.find(column);
  if (it == Index.end()) {
    QMultiHash<QString, qsizetype> index;
    index.reserve(Rows.size());
    for (qsizetype i = 0; i < Rows.size(); ++i)
      if (const auto value = ColumnOf(Rows.at(i), strColumn))
        index.insert(value->trimmed().toLower(), i);
    it = Index.insert(column, std::move(index));
  }
  return *it;
}

QList<QVariantMap> ServerNow::Matching(const Table &table, const SqlTerms &terms) {
  // A term of a text or a whole number picks its rows through the index; the rest are compared.
  for (const SqlTerm &term : terms) {
    // The first term that is quoted text or a whole number drives the lookup. Null terms, flags
    // and decimals are skipped.
    const QString literal = term.Literal.trimmed();
    const std::optional<QString> text = LiteralText(literal);
    bool bWhole = false;
    literal.toLongLong(&bWhole);
    const bool bQuoted =
        literal.startsWith(QLatin1Char('\'')) || literal.startsWith(QLatin1Char('"'));
    if (!text || (!bQuoted && !bWhole))
      continue;
    QList<QVariantMap> found;
    // The index ignores case and end blanks, so each candidate is still checked against every term
    // by termMatches.
    const QList<qsizetype> rows = table.IndexOf(term.Column).values(text->trimmed().toLower());
    // QMultiHash::values lists the most recently inserted first, so walking it backwards restores
    // row order.
    for (auto it = rows.crbegin(); it != rows.crend(); ++it) {
      const QVariantMap &row = table.Rows.at(*it);
      if (std::all_of(terms.begin(), terms.end(),
                      [&row](const SqlTerm &other) { return termMatches(row, other); }))
        found.append(row);
    }
    return found;
  }
  // With no indexable term, every row is compared.
  return matching(table.Rows, terms);
}

QList<QVariantMap> ServerNow::RowsOf(const QString &strTable, const SqlTerms &terms) const {
  const auto table = m_tables.constFind(strTable.toLower());
  // An unread table gives no rows, which looks the same as an empty one; callers check IsRead
  // first.
  if (table == m_tables.cend())
    return {};
  return Matching(*table, terms);
}

QList<QVariantMap> ServerNow::RowsOf(const RowChange &change) const {
  // A change without a key, such as a new row the server numbers, is found by its values.
  return RowsOf(change.Table, change.Key.empty() ? change.Values : change.Key);
}

std::optional<bool> ServerNow::Holds(const RowChange &change) const {
  if (change.IsNone())
    return true;
  // An Align, an unread table, or terms the rowset would mangle cannot be judged from the
  // snapshot.
  if (change.Op == RowChange::Kind::Align || !IsRead(change.Table) ||
      !termsReadable(change.Key.empty() ? change.Values : change.Key))
    return std::nullopt;
  return change.HeldBy(RowsOf(change));
}

std::optional<bool> ServerNow::HeldReading(clsDataServer &ds, const RowChange &change) {
  // In these cases the server compares the rows itself through ServerHolds.
  if (change.Op == RowChange::Kind::Align ||
      !termsReadable(change.Key.empty() ? change.Values : change.Key))
    return ServerHolds(ds, change);
  if (change.IsNone())
    return true;
  // The log-on's own rows of a table a mailbox owns are read alone (a user's settings are
  // no business of the other mailboxes' rows); any other row reads its whole table, once.
  QString strWhere;
  const SchemaTable *table = schemaOf(change.Table);
  if (table != nullptr && table->owner != nullptr) {
    const QString owner = QLatin1String(table->owner);
    std::optional<QString> mailbox;
    // If several terms name the owner column, the last one wins.
    for (const SqlTerm &term : change.Key.empty() ? change.Values : change.Key)
      if (BareColumn(term.Column).compare(owner, Qt::CaseInsensitive) == 0)
        mailbox = LiteralText(term.Literal);
    // Only the log-on's own mailbox narrows the read. Rows of any other mailbox read the whole
    // table.
    if (mailbox && mailbox->trimmed().compare(ds.LogonUser().trimmed(), Qt::CaseInsensitive) == 0)
      strWhere =
          change.Table + QLatin1Char('.') + owner + QStringLiteral(" = ") + QuoteSQL(*mailbox);
  }
  // The scope is the table and the WHERE, lowercased and joined by a line feed, for example
  // "notifyrules\n" for a whole-table read.
  const QString scope = change.Table.toLower() + QLatin1Char('\n') + strWhere.toLower();
  if (!m_tried.contains(scope)) {
    // The scope is recorded before the read, so a failed read is not retried. It then stays out of
    // m_scoped and gives nullopt.
    m_tried.insert(scope);
    if (const auto rows = ReadRowsBack(
            ds, QStringLiteral("SELECT * FROM ") + change.Table +
                    (strWhere.isEmpty() ? QString() : QStringLiteral(" WHERE ") + strWhere)))
      m_scoped.insert(scope, Table{*rows, {}});
  }
  const auto rows = m_scoped.constFind(scope);
  if (rows == m_scoped.cend())
    return std::nullopt;
  return change.HeldBy(Matching(*rows, change.Key.empty() ? change.Values : change.Key));
}

std::optional<QSet<QString>> ServerNow::Mailboxes() const {
  // Needs MBXEXT loaded through Read. Names are lowercased, and a row without MAILBOX adds an
  // empty name.
  const auto table = m_tables.constFind(QStringLiteral("mbxext"));
  if (table == m_tables.cend())
    return std::nullopt;
  QSet<QString> all;
  all.reserve(table->Rows.size());
  for (const QVariantMap &row : table->Rows)
    all.insert(ColumnOf(row, QStringLiteral("MAILBOX")).value_or(QString()).toLower());
  return all;
}

QString ServerNow::Conflict(const RowChange &change, const QVariantMap *asRead,
                            const QString &strWhat,
                            const std::function<bool(const QVariantMap &)> &skip) const {
  // A row the read cannot tell apart is left to its write's own answer.
  if (!IsRead(change.Table) || !termsReadable(change.Key))
    return {};
  if (change.Op == RowChange::Kind::Update) {
    const QList<QVariantMap> rows = RowsOf(change.Table, change.Key);
    // An UPDATE whose key finds no row was removed meanwhile.
    if (rows.isEmpty())
      return RemovedWords(strWhat);
    if (asRead != nullptr) {
      for (const SqlTerm &term : change.Values) {
        // A column missing from the row as read cannot be compared and is skipped.
        const std::optional<QVariant> read = readValue(*asRead, term.Column);
        if (!read)
          continue;
        for (const QVariantMap &row : rows) {
          const std::optional<QString> now = ColumnOf(row, term.Column);
          // Another user's change to what this one sets too settles nothing to ask about.
          if (LiteralHeld(now, term.Literal) == TermHeld::Yes || sameAsRead(now, *read))
            continue;
          // Only the first differing term in the first such row is reported. now is empty when the
          // column is missing.
          return ChangedWords(strWhat, BareColumn(term.Column), now.value_or(QString()));
        }
      }
    }
  }
  // Any row already under a new row's key is taken, unless skip excuses it.
  if (change.Op == RowChange::Kind::Insert && !change.Key.empty()) {
    for (const QVariantMap &row : RowsOf(change.Table, change.Key))
      if (!skip || !skip(row))
        return TakenWords(strWhat, QStringLiteral("it is already"));
  }
  // Otherwise, unique columns shared with other rows are looked for.
  const QString strTaken = TakenBy(change, skip);
  return strTaken.isEmpty() ? QString() : TakenWords(strWhat, strTaken);
}

QString ServerNow::TakenBy(const RowChange &change,
                           const std::function<bool(const QVariantMap &)> &skip) const {
  if (change.Op != RowChange::Kind::Insert && change.Op != RowChange::Kind::Update)
    return {};
  const SchemaTable *table = schemaOf(change.Table);
  const auto rows = m_tables.constFind(change.Table.toLower());
  if (table == nullptr || rows == m_tables.cend())
    return {};
  // Rows under the change's own key are the ones it writes, not rivals. A change with no key has
  // none.
  const auto own = [&change](const QVariantMap &row) {
    if (change.Key.empty())
      return false;
    for (const SqlTerm &term : change.Key)
      if (!termMatches(row, term))
        return false;
    return true;
  };
  for (const SchemaColumn *column : SchemaUniqueColumns(*table)) {
    // A new row's key is among what it writes.
    std::optional<QString> value = change.ValueOf(QLatin1String(column->name));
    if (!value && change.Op == RowChange::Kind::Insert)
      for (const SqlTerm &term : change.Key)
        if (BareColumn(term.Column).compare(QLatin1String(column->name), Qt::CaseInsensitive) == 0)
          value = LiteralText(term.Literal);
    // Blank values cannot collide and are skipped.
    if (!value || value->trimmed().isEmpty())
      continue;
    // The rows holding the value in the column or in one that shares its values.
    QList<qsizetype> candidates;
    for (const SchemaColumn *rival : SchemaUniqueRivals(*table, *column))
      candidates += rows->IndexOf(QLatin1String(rival->name)).values(value->trimmed().toLower());
    std::sort(candidates.begin(), candidates.end());
    for (const qsizetype i : candidates) {
      const QVariantMap &row = rows->Rows.at(i);
      if (own(row) || (skip && skip(row)))
        continue;
      // SchemaUniqueHolder reads the row's rival columns and names the one holding the value;
      // nullptr means this row does not collide.
      const SchemaColumn *held =
          SchemaUniqueHolder(*table, *column, *value, [&row](const char *rival) {
            return ColumnOf(row, QLatin1String(rival)).value_or(QString());
          });
      if (held == nullptr)
        continue;
      const QString owner =
          table->owner != nullptr
              ? ColumnOf(row, QLatin1String(table->owner)).value_or(QString()).trimmed()
              : QString();
      QString text = SchemaHolderText(*value, *held, owner);
      // Drops SchemaHolderText's last character before TakenWords appends its own ending.
      text.chop(1);
      return text;
    }
  }
  return {};
}

QString ServerNow::RowNamed(const RowChange &change) {
  const SqlTerms &terms = change.Key.empty() ? change.Values : change.Key;
  // The value is trimmed, and a Null term gives an empty text.
  const auto valueOf = [&terms](const char *column) -> std::optional<QString> {
    for (const SqlTerm &term : terms)
      if (BareColumn(term.Column).compare(QLatin1String(column), Qt::CaseInsensitive) == 0)
        return LiteralText(term.Literal).value_or(QString()).trimmed();
    return std::nullopt;
  };
  // MBXEXT is named by mailbox, and EmailDirectory by UniqueID, then by Mailbox.
  if (change.Table.compare(QLatin1String("MBXEXT"), Qt::CaseInsensitive) == 0)
    if (const auto mailbox = valueOf("MAILBOX"))
      return QStringLiteral("Mailbox <") + *mailbox + QLatin1Char('>');
  if (change.Table.compare(QLatin1String("EmailDirectory"), Qt::CaseInsensitive) == 0) {
    if (const auto id = valueOf("UniqueID"))
      return QStringLiteral("Entry <") + *id + QLatin1Char('>');
    if (const auto mailbox = valueOf("Mailbox"))
      return QStringLiteral("The entry of mailbox <") + *mailbox + QLatin1Char('>');
  }
  // Other tables list their key: for key {MAILBOX='101', RuleNo=2} on NotifyRules this gives "The
  // NotifyRules row <MAILBOX 101, RuleNo 2>".
  QStringList key;
  for (const SqlTerm &term : change.Key)
    key << BareColumn(term.Column) + QLatin1Char(' ') +
               LiteralText(term.Literal).value_or(QString());
  return QStringLiteral("The ") + change.Table + QStringLiteral(" row") +
         (key.isEmpty() ? QString()
                        : QStringLiteral(" <") + key.join(QStringLiteral(", ")) + QLatin1Char('>'));
}

QString ServerNow::RefusalWords(const RowChange &change, const QString &strReply) {
  if (strReply.contains(QLatin1String("duplicate values in the index"), Qt::CaseInsensitive))
    return TakenWords(RowNamed(change), QStringLiteral("its key is another row's"));
  // This matches AnswerRefusal's wording for an UPDATE that found no row, compared
  // case-sensitively.
  if (strReply.startsWith(QLatin1String("the row is no longer on the server")))
    return RemovedWords(RowNamed(change));
  // Any other reply has no wording here, and the caller keeps it as it came.
  return {};
}

QString ServerNow::RemovedWords(const QString &strWhat) {
  return strWhat + QStringLiteral(" was not stored: another user removed it from the server "
                                  "meanwhile.");
}

QString ServerNow::ChangedWords(const QString &strWhat, const QString &strColumn,
                                const QString &strNow) {
  // For example, ("Mailbox <101>", "NAME", "Ann") gives "Mailbox <101> was not stored: another
  // user changed its NAME on the server meanwhile (now "Ann"). Press Done again to store yours
  // over it."
  return strWhat + QStringLiteral(" was not stored: another user changed its ") + strColumn +
         QStringLiteral(" on the server meanwhile (now \"") + strNow +
         QStringLiteral("\"). Press Done again to store yours over it.");
}

QString ServerNow::TakenWords(const QString &strWhat, const QString &strHeld) {
  return strWhat + QStringLiteral(" was not stored: ") + strHeld +
         QStringLiteral(" on the server; another user stored it meanwhile.");
}

} // namespace tlx

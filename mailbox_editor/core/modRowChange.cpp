/*
 * Writes a window's row changes as UPDATE, INSERT, DELETE and Align statements, and derives from
 * the same terms the session mark and the SELECT that reads the change back. The anonymous helpers
 * normalise column names and literals so that comparisons ignore table prefixes, brackets and
 * case. HeldBy takes the rows that ReadBackSelect returned and judges each value through
 * LiteralHeld. It yields nullopt when a value could not have survived the read-back. An UPDATE
 * that sets one of its own key columns is judged by its old key finding no row, because its rows
 * no longer answer to that key.
 */
#include "mailbox_editor/core/modRowChange.h"

#include "platform/runtime/Format.h"

#include <algorithm>
#include <cmath>

namespace tlx {

namespace {

// Compares the whole token without regard to case, so "null", "NULL" and "Null" all match "Null".
bool isWord(const QString &token, const char *word) {
  return token.compare(QLatin1String(word), Qt::CaseInsensitive) == 0;
}

// Both -1 and 1 read as true. Any other text, for example "2", gives nullopt, so LiteralHeld goes
// on to compare it as a number.
std::optional<bool> flagOf(const QString &strValue) {
  const QString v = strValue.trimmed();
  if (isWord(v, "True") || isWord(v, "Yes") || v == QLatin1String("-1") || v == QLatin1String("1"))
    return true;
  if (isWord(v, "False") || isWord(v, "No") || v == QLatin1String("0"))
    return false;
  return std::nullopt;
}

// The length of two or more keeps LiteralText's mid(1, size - 2) inside the string.
bool isQuoted(const QString &strLiteral) {
  return strLiteral.size() >= 2 &&
         (strLiteral.at(0) == QLatin1Char('\'') || strLiteral.at(0) == QLatin1Char('"'));
}

// "MBXEXT.[PASSWORD]" and "password" count as the same column.
bool sameColumn(const QString &a, const QString &b) {
  return BareColumn(a).compare(BareColumn(b), Qt::CaseInsensitive) == 0;
}

// The key as a read-back's WHERE compares it: every term, a Null one as IS NULL.
QString keyCondition(const QString &strTable, const SqlTerms &key) {
  QStringList terms;
  // The literal goes in exactly as the term writes it. For table MBXEXT and key {MAILBOX='101',
  // FLAG=Null} this gives "(MBXEXT.MAILBOX = '101') AND (MBXEXT.FLAG IS NULL)".
  for (const SqlTerm &term : key)
    terms << (isWord(term.Literal, "Null")
                  ? QStringLiteral("(%1.%2 IS NULL)").arg(strTable, term.Column)
                  : QStringLiteral("(%1.%2 = %3)").arg(strTable, term.Column, term.Literal));
  return terms.join(QStringLiteral(" AND "));
}

// An UPDATE that sets a column of its own key moves the rows: they are no longer found by it.
bool movesRows(const RowChange &change) {
  if (change.Op != RowChange::Kind::Update)
    return false;
  return std::any_of(change.Key.begin(), change.Key.end(), [&change](const SqlTerm &key) {
    const std::optional<QString> set = change.ValueOf(key.Column);
    // With key MAILBOX='101', a set of MAILBOX='102' moves the row. A set of '101' gives the same
    // text and does not.
    return set.has_value() && set != LiteralText(key.Literal);
  });
}

} // namespace

QString BareColumn(const QString &strColumn) {
  // lastIndexOf gives -1 when there is no dot, and +1 makes that 0, so an unprefixed name is kept
  // whole.
  QString name = strColumn.mid(strColumn.lastIndexOf(QLatin1Char('.')) + 1);
  name.remove(QLatin1Char('['));
  name.remove(QLatin1Char(']'));
  return name.trimmed();
}

std::optional<QString> LiteralText(const QString &strLiteral) {
  const QString literal = strLiteral.trimmed();
  if (isWord(literal, "Null"))
    return std::nullopt;
  if (isQuoted(literal)) {
    const QChar quote = literal.at(0);
    QString text = literal.mid(1, literal.size() - 2);
    // Only doubled quotes of the literal's own kind collapse, so 'O''Brien' gives O'Brien while
    // "a''b" keeps both quotes.
    text.replace(QString(2, quote), QString(quote));
    return text;
  }
  // An unquoted number or flag keeps its written form, trimmed, for example 12 or True.
  return literal;
}

bool ReadBackCannotCarry(const QString &strText) {
  return std::any_of(strText.begin(), strText.end(), [](QChar c) {
    const char16_t u = c.unicode();
    // Catches control characters below 0x20 other than tab, LF and CR, plus the two non-characters
    // U+FFFE and U+FFFF.
    return (u < 0x20 && u != u'\t' && u != u'\n' && u != u'\r') || u == 0xFFFE || u == 0xFFFF;
  });
}

TermHeld LiteralHeld(const std::optional<QString> &stored, const QString &strLiteral) {
  const QString literal = strLiteral.trimmed();
  if (isWord(literal, "Null"))
    return stored.has_value() ? TermHeld::No : TermHeld::Yes;
  if (isQuoted(literal)) {
    const QString text = *LiteralText(literal);
    // An exact match is accepted before the carry check, so a text that came back intact counts as
    // held even if it contains such characters.
    if (stored && *stored == text)
      return TermHeld::Yes;
    // If the text differs and holds a character the rowset drops, the difference says nothing
    // either way.
    if (ReadBackCannotCarry(text))
      return TermHeld::Unreadable;
    if (!stored)
      return TermHeld::No;
    // A date or a time comes back in the server's own form.
    const auto wanted = plat::parseDateTime(text);
    // Each parsed value is scaled by 86400 and rounded to a whole number. Two texts in different
    // forms are the same moment when those rounded numbers agree.
    const auto held = plat::parseDateTime(*stored);
    return wanted && held &&
                   std::llround(wanted->value() * 86400.0) == std::llround(held->value() * 86400.0)
               ? TermHeld::Yes
               : TermHeld::No;
  }
  // An unquoted literal that is not Null against a missing or Null column is never held.
  if (!stored)
    return TermHeld::No;
  // Flags are compared by meaning, so True against a stored -1 is Yes, and True against 0 is No.
  if (const auto wanted = flagOf(literal)) {
    const auto held = flagOf(*stored);
    return held && *held == *wanted ? TermHeld::Yes : TermHeld::No;
  }
  bool bNumber = false;
  // Numbers are compared as doubles, so 12 against "12.0" is Yes. If either side does not parse,
  // the answer is No.
  const double number = literal.toDouble(&bNumber);
  bool bHeld = false;
  const double held = stored->toDouble(&bHeld);
  return bNumber && bHeld && number == held ? TermHeld::Yes : TermHeld::No;
}

std::optional<QString> RowChange::ValueOf(const QString &strColumn) const {
  // The first term naming the column wins. A column set to Null gives nullopt, just like a column
  // that is not set.
  for (const SqlTerm &term : Values)
    if (sameColumn(term.Column, strColumn))
      return LiteralText(term.Literal);
  return std::nullopt;
}

QString RowChange::Mark() const {
  // An Align has no key, so its statement text stands in as its mark.
  if (Op == Kind::Align)
    return Table.toLower() + QStringLiteral(": ") + Text;
  // A new row the server numbers has no key yet: its window finds it by its values.
  if (Op == Kind::None || Key.empty())
    return {};
  // Each key term is lowercased and the terms are sorted, so neither order nor case changes the
  // mark. Key {Seq=2, MAILBOX='101'} on MBXEXT gives "mbxext: mailbox=101,seq=2", and a Null term
  // gives "<null>".
  QStringList key;
  for (const SqlTerm &term : Key)
    key << BareColumn(term.Column).toLower() + QLatin1Char('=') +
               LiteralText(term.Literal).value_or(QStringLiteral("<null>")).toLower();
  key.sort();
  return Table.toLower() + QStringLiteral(": ") + key.join(QLatin1Char(','));
}

QString RowChange::ReadBackSelect() const {
  if (Op == Kind::Align)
    return Remaining;
  if (Op == Kind::None)
    return {};
  QStringList columns;
  // A DELETE, an INSERT or a moving UPDATE reads the key columns.
  if (Op == Kind::Delete || Op == Kind::Insert || movesRows(*this)) {
    for (const SqlTerm &term : Key)
      columns << term.Column;
  }
  // An INSERT or a non-moving UPDATE also reads each set column not already listed. A moving
  // UPDATE reads only its key, since only the absence of rows matters for it.
  if (Op != Kind::Delete && !movesRows(*this)) {
    for (const SqlTerm &term : Values)
      if (!columns.contains(term.Column, Qt::CaseInsensitive))
        columns << term.Column;
  }
  // A new row the server numbers is found by the values it was sent with.
  const SqlTerms &key = Key.empty() ? Values : Key;
  return QStringLiteral("SELECT ") + columns.join(QStringLiteral(", ")) + QStringLiteral(" FROM ") +
         Table + QStringLiteral(" WHERE ") + keyCondition(Table, key);
}

std::optional<bool> RowChange::HeldBy(const QList<QVariantMap> &rows) const {
  switch (Op) {
  case Kind::None:
    return true;
  case Kind::Delete:
  case Kind::Align:
    // A DELETE and an Align are held exactly when the read-back finds nothing.
    return rows.isEmpty();
  case Kind::Insert:
  case Kind::Update:
    break;
  }
  if (movesRows(*this))
    return rows.isEmpty();
  // An INSERT or a non-moving UPDATE needs at least one row.
  if (rows.isEmpty())
    return false;
  bool bUnreadable = false;
  for (const QVariantMap &row : rows) {
    for (const SqlTerm &term : Values) {
      std::optional<QString> stored;
      // A column missing from the row leaves stored empty, which LiteralHeld treats as Null. If
      // several keys match the column, the last one wins.
      for (auto it = row.begin(); it != row.end(); ++it)
        if (sameColumn(it.key(), term.Column))
          stored = it.value().toString();
      switch (LiteralHeld(stored, term.Literal)) {
      case TermHeld::Yes:
        break;
      case TermHeld::No:
        // A single No in any row decides false at once, even after an Unreadable term.
        return false;
      case TermHeld::Unreadable:
        bUnreadable = true;
        break;
      }
    }
  }
  // nullopt is returned only when no term said No and at least one could not be read.
  if (bUnreadable)
    return std::nullopt;
  return true;
}

QString RowStore::Mark() const {
  // A throwaway UPDATE with the form's table and key gives the store the same mark as its INSERT
  // and UPDATE, because Mark ignores values.
  RowChange row;
  row.Op = RowChange::Kind::Update;
  row.Table = Form.Table;
  row.Key = Form.Key;
  return row.Mark();
}

RowChange UpdateRow(const RowForm &form, const SqlTerms &sets) {
  RowChange change;
  // Empty sets leave Kind::None, so nothing is sent and Mark and ReadBackSelect both give empty
  // text.
  if (sets.empty())
    return change;
  change.Op = RowChange::Kind::Update;
  change.Table = form.Table;
  change.Key = form.Key;
  change.Values = sets;
  QStringList assignments;
  // Each assignment carries the table prefix, for example "MBXEXT.PASSWORD = 'x'".
  for (const SqlTerm &term : sets)
    assignments << form.Table + QLatin1Char('.') + term.Column + QStringLiteral(" = ") +
                       term.Literal;
  change.Text = QStringLiteral("SQL UPDATE ") + form.Table + QStringLiteral(" SET ") +
                assignments.join(QStringLiteral(", ")) + QLatin1Char(' ') + form.Where;
  return change;
}

RowChange InsertRow(const RowForm &form, const SqlTerms &row, const QStringList &defaults) {
  RowChange change;
  change.Op = RowChange::Kind::Insert;
  change.Table = form.Table;
  change.Key = form.Key;
  QStringList columns;
  QString values;
  for (std::size_t i = 0; i < row.size(); ++i) {
    const SqlTerm &term = row[i];
    columns << term.Column;
    // SeparatorAfter is keyed by the index of the preceding value. With {1: " ,"}, the text
    // between values 1 and 2 is " ," and every other gap uses Separator.
    if (i > 0) {
      const auto odd = form.SeparatorAfter.find(int(i) - 1);
      values += odd != form.SeparatorAfter.end() ? odd->second : form.Separator;
    }
    values += term.Literal;
    const bool bKey = std::any_of(form.Key.begin(), form.Key.end(), [&term](const SqlTerm &k) {
      return sameColumn(k.Column, term.Column);
    });
    // Key columns and defaults stay out of Values, so HeldBy compares only the rest while the key
    // still locates the row.
    if (!bKey && !defaults.contains(BareColumn(term.Column), Qt::CaseInsensitive))
      change.Values.push_back(term);
  }
  // An empty InsertColumns gives "(a, b) ", whose trailing blank separates it from "VALUES (".
  const QString strColumns =
      form.InsertColumns.isEmpty()
          ? QLatin1Char('(') + columns.join(QStringLiteral(", ")) + QStringLiteral(") ")
          : form.InsertColumns;
  change.Text = QStringLiteral("SQL INSERT INTO ") + form.Table + QLatin1Char(' ') + strColumns +
                QStringLiteral("VALUES (") + values + form.Close;
  return change;
}

RowChange DeleteRows(const QString &strTable, const SqlTerms &key, const QString &strWhat,
                     const QString &strWhere) {
  RowChange change;
  change.Op = RowChange::Kind::Delete;
  change.Table = strTable;
  change.Key = key;
  // The WHERE is taken as given. The key serves only the mark and the read-back.
  change.Text = QStringLiteral("SQL DELETE ") + strWhat + QStringLiteral(" FROM ") + strTable +
                QStringLiteral(" WHERE ") + strWhere;
  return change;
}

RowChange AlignRows(const QString &strTable, const QString &strText, const QString &strRemaining) {
  RowChange change;
  change.Op = RowChange::Kind::Align;
  change.Table = strTable;
  change.Text = strText;
  // Remaining becomes the Align's read-back: the change is held once it selects nothing.
  change.Remaining = strRemaining;
  return change;
}

SqlTerms TermsHeld(const SqlTerms &wanted, const RowChange &change) {
  // An INSERT's row does not exist yet, so nothing of it can already be held.
  if (change.Op == RowChange::Kind::Insert)
    return {};
  SqlTerms held;
  for (const SqlTerm &term : wanted)
    if (!change.ValueOf(term.Column))
      held.push_back(term);
  return held;
}

SqlTerms ChangedTerms(const SqlTerms &now, const SqlTerms &stored) {
  SqlTerms changed;
  for (const SqlTerm &term : now) {
    const auto same = std::find_if(stored.begin(), stored.end(), [&term](const SqlTerm &s) {
      return sameColumn(s.Column, term.Column);
    });
    // Literals are compared as exact text, so '1' against 1, or a change of case, counts as
    // changed.
    if (same == stored.end() || same->Literal != term.Literal)
      changed.push_back(term);
  }
  return changed;
}

} // namespace tlx

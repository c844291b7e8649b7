#pragma once

// Cases generated from TLX's schema (mailbox_editor/core/modTLXSchema): for every column of a
// table, the odd values a server row may hold (a Null, an empty text, a value out of range,
// texts with a double quote, a comma, parentheses, the separators, another case), placed in every
// column a case applies to at once; and the check that a Done without an edit of those columns
// left the server's rows as they were, where only a column's documented values may differ.

#include "mailbox_editor/core/modTLXSchema.h"
#include "tests/support/MailboxNumberCases.h"

#include <gtest/gtest.h>

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <functional>
#include <optional>
#include <vector>

namespace tlx_test {

struct StoredCase {
  const char *name;
  // The SQL literal the case puts in a column, or none when the case does not apply to it.
  std::function<std::optional<QString>(const tlx::SchemaColumn &)> literal;
  bool isNull = false;
};

inline std::vector<StoredCase> storedCases() {
  using tlx::ColumnKind;
  const auto texts = [](const char *value) {
    return [value](const tlx::SchemaColumn &c) -> std::optional<QString> {
      if (c.kind != ColumnKind::Text)
        return std::nullopt;
      QString v = QString::fromLatin1(value);
      v.replace(QLatin1Char('\''), QStringLiteral("''"));
      return QLatin1Char('\'') + v + QLatin1Char('\'');
    };
  };
  return {
      {"a Null",
       [](const tlx::SchemaColumn &) { return std::optional<QString>(QStringLiteral("NULL")); },
       true},
      {"an empty text", texts("")},
      {"a value out of range",
       [](const tlx::SchemaColumn &c) -> std::optional<QString> {
         switch (c.kind) {
         case ColumnKind::Number:
           return QString::number(qint64(c.high) + 1);
         case ColumnKind::Flag:
           return QStringLiteral("5");
         case ColumnKind::Text:
           return QLatin1Char('\'') + QString(300, QLatin1Char('x')) + QLatin1Char('\'');
         default:
           return std::nullopt;
         }
       }},
      {"a double quote", texts("O\"BRIEN")},
      {"an apostrophe", texts("O'BRIEN")},
      {"a comma", texts("SMITH, JR.")},
      {"parentheses", texts("SMITH (SALES)")},
      {"the separators", texts("a;b|c,d")},
      {"another case", texts("Mixed case")},
  };
}

// "a = x, b = y" for the columns of table the case applies to, keys and skipped columns left.
inline QString caseAssignments(const tlx::SchemaTable &table, const StoredCase &c,
                               const QStringList &skip) {
  QStringList sets;
  for (const tlx::SchemaColumn &column : table.columns) {
    if (column.role == tlx::ColumnRole::Key || skip.contains(QLatin1String(column.name)))
      continue;
    if (const auto literal = c.literal(column))
      sets << QStringLiteral("\"%1\" = %2").arg(QLatin1String(column.name), *literal);
  }
  return sets.join(QStringLiteral(", "));
}

// Values a column's rule refuses (modTLXSchema) that a user can type, one of each kind the rule
// names: an empty text and blanks alone, one character too many, a double quote, a blank at
// either end, a character a reader cannot send, each character a reader takes for its own, and
// the program's own marker; for a mailbox number, the rows of the one table of mailbox numbers
// that its rule refuses.
inline QStringList refusedValues(const tlx::ColumnRule &rule) {
  QStringList values;
  if (rule.blank)
    values << QString() << QStringLiteral("   ");
  // A mailbox number: every row of the one table its rule refuses as the column uses it.
  if (rule.mailboxNumber) {
    for (const suite::test::MailboxNumberCase &c : suite::test::mailboxNumberCases())
      if (c.typable && c.fault(*rule.mailboxNumber) != plat::net::MailboxFault::None &&
          c.fault(*rule.mailboxNumber) != plat::net::MailboxFault::Blank)
        values << c.value;
    return values;
  }
  if (rule.maxLength > 0)
    values << QString(rule.maxLength + 1, QLatin1Char('7'));
  if (rule.bNoDoubleQuote)
    values << QStringLiteral("12\"34");
  if (rule.bNoOuterBlank)
    values << QStringLiteral(" 1234") << QStringLiteral("1234 ");
  // The HOX wire's field separator.
  if (rule.bSendable)
    values << QStringLiteral("12") + QChar(tlx::kHoxFieldSeparator) + QStringLiteral("4");
  // "100:5" looks like mailbox 100's entry, "10.5" like 10's files.
  if (rule.refusedCharacters)
    for (const char *c = rule.refusedCharacters; *c != 0; ++c)
      values << QStringLiteral("10") + QLatin1Char(*c) + QStringLiteral("5");
  if (rule.marker)
    values << QLatin1String(rule.marker);
  return values;
}

// Values the rule refuses that no key types into a box but a paste or another program's write
// puts there: control characters (a tab, a line break).
inline QStringList pastedOnlyValues(const tlx::ColumnRule &rule) {
  QStringList values;
  if (rule.mailboxNumber) {
    for (const suite::test::MailboxNumberCase &c : suite::test::mailboxNumberCases())
      if (!c.typable && c.fault(*rule.mailboxNumber) != plat::net::MailboxFault::None)
        values << c.value;
    return values;
  }
  if (rule.bSendable)
    values << QStringLiteral("12\t4") << QStringLiteral("1234\n") << QStringLiteral("12\r\n4");
  return values;
}

// A mailbox number's values its rule refuses, typable or not, for a column of the inventory of
// mailbox-number columns: the rows of the one table of mailbox numbers, an empty one where the
// column refuses it.
inline QStringList refusedMailboxNumbers(const suite::test::MailboxNumberColumn &column,
                                         bool bTypable) {
  QStringList values;
  for (const suite::test::MailboxNumberCase &c : suite::test::mailboxNumberCases()) {
    const plat::net::MailboxFault fault = c.fault(column.use);
    if (c.typable == bTypable && fault != plat::net::MailboxFault::None &&
        (fault != plat::net::MailboxFault::Blank || !column.empty))
      values << c.value;
  }
  return values;
}

// The values a walk of a TLX column puts in it: its rule's, and for a column of the inventory of
// mailbox-number columns, whatever its schema says, the one table's.
inline QStringList refusedValues(const tlx::SchemaTable &table, const tlx::SchemaColumn &column) {
  if (const auto *number = suite::test::mailboxNumberColumn("TLX", QLatin1String(table.name),
                                                            QLatin1String(column.name)))
    return refusedMailboxNumbers(*number, true);
  return refusedValues(column.rule);
}
inline QStringList pastedOnlyValues(const tlx::SchemaTable &table,
                                    const tlx::SchemaColumn &column) {
  if (const auto *number = suite::test::mailboxNumberColumn("TLX", QLatin1String(table.name),
                                                            QLatin1String(column.name)))
    return refusedMailboxNumbers(*number, false);
  return pastedOnlyValues(column.rule);
}

// True when after may stand for before in column: the same value, or a value the schema
// documents (a Null's new or read value, a worked-out column's own, a day or time of a Null).
// With bNullStays, a Null must come back Null: the way sends only what was edited.
inline bool sameOrDocumented(const tlx::SchemaColumn &column, const QVariant &before,
                             const QVariant &after, int slot, bool bNullStays = false) {
  using tlx::ColumnKind;
  const bool wasNull = !before.isValid() || before.isNull();
  const bool isNull = !after.isValid() || after.isNull();
  if (column.role == tlx::ColumnRole::Derived)
    return true;
  if (wasNull && isNull)
    return true;
  if (!wasNull && !isNull) {
    // An empty day list or description reads as a new entry's (every day, "Notify Rule #n").
    if (column.kind == ColumnKind::Text && before.toString().isEmpty() &&
        after.toString() == tlx::SchemaNewValue(column, slot))
      return true;
    if (column.kind == ColumnKind::Text)
      return before.toString() == after.toString();
    // A flag is written as True or False: any other truth reads and goes back as True.
    if (column.kind == ColumnKind::Flag)
      return (before.toInt() != 0) == (after.toInt() != 0);
    bool bBefore = false;
    bool bAfter = false;
    const double x = before.toString().toDouble(&bBefore);
    const double y = after.toString().toDouble(&bAfter);
    return before.toString() == after.toString() || (bBefore && bAfter && x == y);
  }
  if (!wasNull || bNullStays)
    return false; // a value became Null, or a Null a value
  // A Null read as the column's value for a new entry, or as the schema says it reads.
  if (column.kind == ColumnKind::Date || column.kind == ColumnKind::Time)
    return true;
  const QString value = after.toString();
  if (column.nullReads && value == QLatin1String(column.nullReads))
    return true;
  const QString fresh = tlx::SchemaNewValue(column, slot);
  if (column.kind == ColumnKind::Text)
    return value == fresh;
  return after.toDouble() == fresh.toDouble();
}

// Every row of before is in after with the same key and its columns kept (edited aside).
inline void expectRowsKept(const tlx::SchemaTable &table, const QList<QVariantMap> &before,
                           const QList<QVariantMap> &after, const QStringList &edited,
                           const QString &keyColumn, int slot, bool bNullStays = false) {
  // Rows the walk adds aside, every row is still there.
  ASSERT_GE(after.size(), before.size());
  for (const QVariantMap &was : before) {
    const QVariant key = was.value(keyColumn);
    const QVariantMap *now = nullptr;
    for (const QVariantMap &row : after)
      if (row.value(keyColumn) == key)
        now = &row;
    ASSERT_NE(now, nullptr) << table.name << " row " << key.toString().toStdString();
    for (const tlx::SchemaColumn &column : table.columns) {
      if (edited.contains(QLatin1String(column.name)))
        continue;
      const QString name = QLatin1String(column.name);
      EXPECT_TRUE(sameOrDocumented(column, was.value(name), now->value(name), slot, bNullStays))
          << table.name << "." << column.name << " of row " << key.toString().toStdString()
          << ": was "
          << (was.value(name).isNull() ? "Null" : was.value(name).toString().toStdString())
          << ", now "
          << (now->value(name).isNull() ? "Null" : now->value(name).toString().toStdString());
    }
  }
}

} // namespace tlx_test

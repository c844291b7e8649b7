#pragma once
// The one table of mailbox numbers that every test of a mailbox-number rule walks: TLX's
// columns (the subscriber's number and extension, a notification rule's sender mailbox),
// ZRKPlayer's Mailbox setting, HoxClient's reading of its extension, and the programs' agreement.
// Each row names what the rule of every reader (plat::net::checkMailboxNumber) finds wrong with
// the value where it names a mailbox, and where it is the number a new mailbox is given; a desk's
// extension is held to a new number's rule but for its length (one digit makes no folder).
// Header-only.

#include "platform/net/MailboxNumber.h"

#include <QString>

#include <vector>

namespace suite::test {

struct MailboxNumberCase {
  const char *name;
  QString value;
  plat::net::MailboxFault named; // as a number naming a mailbox
  plat::net::MailboxFault asNew; // as the number a new mailbox is given
  // A key types it. No key types a control character, nor the tests' keyboard a character
  // past Latin-1: it comes pasted, or left by another program.
  bool typable = true;

  plat::net::MailboxFault fault(plat::net::MailboxUse use) const {
    using plat::net::MailboxFault;
    using plat::net::MailboxUse;
    if (use == MailboxUse::Extension)
      return asNew == MailboxFault::OneDigit ? MailboxFault::None : asNew;
    return use == MailboxUse::New ? asNew : named;
  }
};

inline std::vector<MailboxNumberCase> mailboxNumberCases() {
  using F = plat::net::MailboxFault;
  return {
      {"digits", QStringLiteral("101"), F::None, F::None},
      {"ten digits, the most a whole number takes", QStringLiteral("2147483647"), F::None, F::None},
      {"empty", QString(), F::Blank, F::Blank},
      {"blanks alone", QStringLiteral("   "), F::Blank, F::Blank},
      {"eleven digits", QStringLiteral("12345678901"), F::TooLong, F::TooLong},
      {"a blank in front", QStringLiteral(" 101"), F::OuterBlank, F::OuterBlank},
      {"a blank behind", QStringLiteral("101 "), F::OuterBlank, F::OuterBlank},
      {"an inner blank", QStringLiteral("1 2"), F::InnerBlank, F::InnerBlank},
      {"an address's at", QStringLiteral("a@b"), F::NotDigit, F::NotDigit},
      {"an address literal's brackets", QStringLiteral("[1]"), F::NotDigit, F::NotDigit},
      {"a double quote", QStringLiteral("10\"5"), F::NotDigit, F::NotDigit},
      {"a prefix with a colon", QStringLiteral("100:5"), F::NotDigit, F::NotDigit},
      {"a file name's full stop", QStringLiteral("10.5"), F::NotDigit, F::NotDigit},
      {"a wildcard", QStringLiteral("10*5"), F::NotDigit, F::NotDigit},
      {"an address list's separator", QStringLiteral("10;5"), F::NotDigit, F::NotDigit},
      {"a display form's parentheses", QStringLiteral("(102)"), F::NotDigit, F::NotDigit},
      {"a letter", QStringLiteral("12A"), F::NotDigit, F::NotDigit},
      {"a sign", QStringLiteral("+12"), F::NotDigit, F::NotDigit},
      {"the removal's mark", QStringLiteral("~"), F::Marker, F::Marker},
      {"a letter outside ASCII", QStringLiteral("1\u00c92"), F::Unsendable, F::Unsendable},
      {"the HOX field separator", QStringLiteral("12\u00b64"), F::Unsendable, F::Unsendable},
      {"digits of another script", QStringLiteral("\u0661\u0662\u0663"), F::Unsendable,
       F::Unsendable, false},
      {"a tab", QStringLiteral("12\t4"), F::Unsendable, F::Unsendable, false},
      {"a line break behind", QStringLiteral("1234\n"), F::Unsendable, F::Unsendable, false},
      {"a carriage return and line break", QStringLiteral("12\r\n4"), F::Unsendable, F::Unsendable,
       false},
      {"a control character", QStringLiteral("12\x01"), F::Unsendable, F::Unsendable, false},
      // HoxClient read these as another extension's number, or as none at all.
      {"an exponent", QStringLiteral("1e2"), F::NotDigit, F::NotDigit},
      {"a decimal fraction", QStringLiteral("100.0"), F::NotDigit, F::NotDigit},
      {"a minus sign", QStringLiteral("-5"), F::NotDigit, F::NotDigit},
      {"a letter of Latin-1", QStringLiteral("\u00c412"), F::Unsendable, F::Unsendable},
      {"one digit", QStringLiteral("5"), F::None, F::OneDigit},
      {"zero", QStringLiteral("0"), F::None, F::OneDigit},
      {"a leading zero", QStringLiteral("0101"), F::None, F::LeadingZero},
      {"zeros alone", QStringLiteral("00"), F::None, F::LeadingZero},
      {"past the most a whole number takes", QStringLiteral("2147483648"), F::None, F::TooLarge},
      {"ten nines", QStringLiteral("9999999999"), F::None, F::TooLarge},
  };
}

// Every column across the suite that a user writes a mailbox number into, with the number's use:
// the inventory the rule's tests walk, kept apart from the programs' schemas so that a column
// whose schema lost its rule is still walked. (Columns the programs fill themselves, a row's
// owner and a copy of a new mailbox's number, are not typed.)
struct MailboxNumberColumn {
  const char *program;
  const char *table; // "Settings" for ZRKPlayer's settings
  const char *column;
  plat::net::MailboxUse use;
  // What an empty value means where it is taken; nullptr: refused.
  const char *empty;
};

inline std::vector<MailboxNumberColumn> mailboxNumberColumns() {
  using U = plat::net::MailboxUse;
  return {
      {"TLX", "MBXEXT", "MAILBOX", U::New, nullptr},
      {"TLX", "MBXEXT", "EXTENSION", U::Extension, nullptr},
      {"TLX", "NotifyRules", "FromMailbox", U::Named, "any mailbox (blanks alone too)"},
      {"ZRKPlayer", "Settings", "Mailbox", U::Named, "not set"},
  };
}

// The inventory's entry of a column, or nullptr.
inline const MailboxNumberColumn *mailboxNumberColumn(const char *program, const QString &table,
                                                      const QString &column) {
  static const std::vector<MailboxNumberColumn> columns = mailboxNumberColumns();
  for (const MailboxNumberColumn &c : columns)
    if (QLatin1String(c.program) == QLatin1String(program) &&
        table.compare(QLatin1String(c.table), Qt::CaseInsensitive) == 0 &&
        column.compare(QLatin1String(c.column), Qt::CaseInsensitive) == 0)
      return &c;
  return nullptr;
}

} // namespace suite::test

#pragma once

// A voice mailbox's number as every reader of one across the suite and the server takes it: one
// rule, which each program words in its own messages.
//
// The readers of a number that names a mailbox: the data service's log-on (TLX's, ZRKPlayer's),
// which takes at most ten characters, trims what it gets and loses double quotes typed; the
// server's mail service, which files a message only for a mailbox of digits; ZRKPlayer's sender
// address (<mailbox>@<server>), its address lists (split at commas and semicolons, the number
// found between the last parentheses of "NAME (102)") and its registration ("XSET REG", the
// number quoted); HoxConfig's mailbox list, whose entry is read back up to its first blank; and
// the removal of a mailbox, whose mark "~" takes the mailbox for one being removed. Together:
// one to ten ASCII digits.
//
// A number given to a new mailbox has readers of its own besides: HoxClient and HoxConfig read
// the desk's own mailbox as a whole number (a leading 0 is lost, naming another mailbox; one
// past 2147483647 or 0 is no mailbox), and the server and TLX name the mailbox's folder of
// recordings and messages after its last two characters (a one-digit mailbox has none).
//
// A desk's extension is read by HoxClient as a whole number (its log-on line, the switchboard's
// registration, the data service's user name, the folder of its prompts are all written from
// that number), and by the switchboard, HoxConfig and the data service as text: only the
// number's own text (digits, no sign, no 0 in front but in 0 itself, at most 2147483647) reads
// the same to all of them. "0101", "1e2" or "100.0" would be another extension to HoxClient.

#include <QChar>
#include <QString>

#include <optional>

namespace plat::net {

// The most characters the log-on takes for a mailbox.
inline constexpr int kMailboxNumberLength = 10;
// The most a whole number of HoxClient's may be.
inline constexpr qint64 kMailboxNumberHighest = 2147483647;
// The removal's mark in a mailbox's row.
inline constexpr char kMailboxRemovalMark[] = "~";

// What a text is not, as a mailbox number; in the order the rule tries them.
enum class MailboxFault {
  None,
  Blank,       // empty, or blanks alone (a tab or a line break is no blank here)
  TooLong,     // more than kMailboxNumberLength characters
  Unsendable,  // a control character (a tab, a line break) or one outside printable ASCII
  OuterBlank,  // a blank at either end
  InnerBlank,  // a blank between characters
  Marker,      // the removal's mark
  NotDigit,    // a character other than a digit (MailboxCheck::character)
  OneDigit,    // a new number: one digit, no folder of its own
  LeadingZero, // a new number or an extension: a 0 in front, which HoxClient's reading drops
  TooLarge,    // a new number or an extension: past kMailboxNumberHighest
};

enum class MailboxUse {
  Named,     // names a mailbox that may stand: a setting, a rule that watches it, a message's To
  New,       // the number a new mailbox is given
  Extension, // a desk's extension, which HoxClient reads as a whole number
};

struct MailboxCheck {
  MailboxFault fault = MailboxFault::None;
  QChar character; // the first character refused, for NotDigit and Unsendable
  MailboxUse use = MailboxUse::Named;
  bool taken() const { return fault == MailboxFault::None; }
};

MailboxCheck checkMailboxNumber(const QString &text, MailboxUse use = MailboxUse::Named);
// The whole number an extension's text is, for the text the extension's rule takes; none for any
// other text, so that no reader takes a text another reads differently as an extension.
std::optional<qint32> extensionNumber(const QString &text);
// Why a desk's extension cannot be used, naming it ("The extension "0101" cannot begin with 0:
// ..."); empty when extensionNumber reads it.
QString extensionRefusal(const QString &text);
// Why check refused a value, a sentence naming the value as what ("The <what> cannot hold ...");
// empty for a value taken. A program words a fault its own way before it asks here.
QString mailboxNumberRefusal(const MailboxCheck &check, const QString &what);

} // namespace plat::net

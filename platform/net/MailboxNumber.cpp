#include "platform/net/MailboxNumber.h"

#include <algorithm>

namespace plat::net {

namespace {

bool printableAscii(QChar c) {
  return c.unicode() >= 0x20 && c.unicode() <= 0x7e;
}

bool digit(QChar c) {
  return c >= QLatin1Char('0') && c <= QLatin1Char('9');
}

} // namespace

MailboxCheck checkMailboxNumber(const QString &text, MailboxUse use) {
  const auto fault = [use](MailboxFault f, QChar c = {}) { return MailboxCheck{f, c, use}; };
  if (std::all_of(text.begin(), text.end(), [](QChar c) { return c == u' '; }))
    return fault(MailboxFault::Blank);
  if (text.size() > kMailboxNumberLength)
    return fault(MailboxFault::TooLong);
  // A line break or a tab at an end is named as what it is, not as a blank.
  for (const QChar c : text)
    if (!printableAscii(c))
      return fault(MailboxFault::Unsendable, c);
  if (text.front() == u' ' || text.back() == u' ')
    return fault(MailboxFault::OuterBlank);
  if (text.contains(u' '))
    return fault(MailboxFault::InnerBlank);
  if (text == QLatin1String(kMailboxRemovalMark))
    return fault(MailboxFault::Marker);
  for (const QChar c : text)
    if (!digit(c))
      return fault(MailboxFault::NotDigit, c);
  if (use == MailboxUse::Named)
    return fault(MailboxFault::None);
  // An extension of one digit has no folder named after it: 0 is a number like any other.
  if (use == MailboxUse::New && text.size() < 2)
    return fault(MailboxFault::OneDigit);
  if (text.front() == u'0' && text.size() > 1)
    return fault(MailboxFault::LeadingZero);
  if (text.toLongLong() > kMailboxNumberHighest)
    return fault(MailboxFault::TooLarge);
  return fault(MailboxFault::None);
}

std::optional<qint32> extensionNumber(const QString &text) {
  if (!checkMailboxNumber(text, MailboxUse::Extension).taken())
    return std::nullopt;
  return qint32(text.toLongLong());
}

QString mailboxNumberRefusal(const MailboxCheck &check, const QString &what) {
  const auto notDigit = [&check, &what] {
    return QStringLiteral("The %1 cannot hold %2: %3 is digits only.")
        .arg(what,
             check.character == u'"' ? QStringLiteral("a double quote")
                                     : u'"' + QString(check.character) + u'"',
             check.use == MailboxUse::Extension
                 ? QStringLiteral("HoxClient reads an extension as a whole number, which")
                 : QStringLiteral("a mailbox number"));
  };
  switch (check.fault) {
  case MailboxFault::None:
    break;
  case MailboxFault::Blank:
    return QStringLiteral("The %1 names no mailbox.").arg(what);
  case MailboxFault::TooLong:
    return QStringLiteral("The %1 can have at most %2 characters.")
        .arg(what)
        .arg(kMailboxNumberLength);
  case MailboxFault::Unsendable:
    // A letter or a digit of another script is one HoxClient's reading refuses before any wire
    // does; a control character or the HOX field separator cannot be sent at all.
    if (check.use == MailboxUse::Extension && check.character.isPrint() &&
        check.character != QChar(u'\u00B6'))
      return notDigit();
    return QStringLiteral("The %1 holds a character that cannot be sent.").arg(what);
  case MailboxFault::OuterBlank:
    return QStringLiteral("The %1 cannot begin or end with a blank.").arg(what);
  case MailboxFault::InnerBlank:
    return QStringLiteral("The %1 cannot hold a blank.").arg(what);
  case MailboxFault::Marker:
    return QStringLiteral("The %1 cannot be \"%2\": it marks a mailbox being removed.")
        .arg(what, QLatin1String(kMailboxRemovalMark));
  case MailboxFault::NotDigit:
    return notDigit();
  case MailboxFault::OneDigit:
    return QStringLiteral("The %1 needs two digits at least: the server names a mailbox's "
                          "folder after its last two.")
        .arg(what);
  case MailboxFault::LeadingZero:
    return QStringLiteral("The %1 cannot begin with 0: HoxClient reads the number without it, "
                          "which names another %2.")
        .arg(what, check.use == MailboxUse::Extension ? QStringLiteral("extension")
                                                      : QStringLiteral("mailbox"));
  case MailboxFault::TooLarge:
    return QStringLiteral("The %1 can be %2 at most: HoxClient reads it as a whole number.")
        .arg(what)
        .arg(kMailboxNumberHighest);
  }
  return {};
}

QString extensionRefusal(const QString &text) {
  const MailboxCheck check = checkMailboxNumber(text, MailboxUse::Extension);
  if (check.taken())
    return {};
  if (check.fault == MailboxFault::Blank)
    return QStringLiteral("No extension is given.");
  return mailboxNumberRefusal(check, QStringLiteral("extension \"%1\"").arg(text));
}

} // namespace plat::net

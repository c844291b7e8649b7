/*
 * Text helpers for telephone numbers: a digit check, a display form, a digit filter and a
 * dial-string filter. Each helper refuses texts longer than kMaxLength through requireLength.
 * FormatPhoneNumber checks the length itself before it calls IsAllDigits, so an overlong text
 * comes back unchanged instead of raising.
 */
#include "call_client/link/modPhoneNumbers.h"

#include "platform/runtime/Error.h"

namespace hox {

namespace {

// 32767 characters is the largest length accepted; one character more raises error 6.
constexpr qsizetype kMaxLength = 32767;

bool tooLong(const QString &text) {
  return text.size() > kMaxLength;
}

void requireLength(const QString &text, const char *procedure) {
  if (tooLong(text))
    throw plat::Error(6, QStringLiteral("Overflow"),
                      QStringLiteral("modPhoneNumbers.") + QLatin1String(procedure));
}

bool isDigit(QChar c) {
  return c >= QLatin1Char('0') && c <= QLatin1Char('9');
}

} // namespace

bool IsAllDigits(const QString &text) {
  requireLength(text, "IsAllDigits");
  for (const QChar c : text) {
    if (!isDigit(c))
      return false;
  }
  return true;
}

QString FormatPhoneNumber(const QString &text) {
  // tooLong is tested first, so the IsAllDigits call here can never throw.
  if (tooLong(text) || !IsAllDigits(text))
    return text;
  const qsizetype n = text.size();
  // Lengths 8 and 9 return before the "011" test, so an "011" number is split only when it has 7,
  // 10 or more digits.
  if (n < 7 || n == 8 || n == 9)
    return text;
  // "0111234567" gives "011-1234567". This test runs before the length cases, so a 10-digit number
  // that starts with 011 never gets the bracket form.
  if (text.startsWith(QLatin1String("011")))
    return text.left(3) + QLatin1Char('-') + text.mid(3);
  if (n == 7)
    return text.left(3) + QLatin1Char('-') + text.right(4);
  if (n == 10)
    return QLatin1Char('(') + text.left(3) + QLatin1String(") ") + text.mid(3, 3) +
           QLatin1Char('-') + text.right(4);
  // "12345678901" gives "1 (234) 567-8901". An 11-digit number that does not start with 1 is
  // returned unchanged, and so is any number of 12 or more digits without 011.
  if (n == 11 && text.front() == QLatin1Char('1'))
    return QLatin1String("1 (") + text.mid(1, 3) + QLatin1String(") ") + text.mid(4, 3) +
           QLatin1Char('-') + text.right(4);
  return text;
}

QString DigitsOnly(const QString &text) {
  requireLength(text, "DigitsOnly");
  QString out;
  for (const QChar c : text) {
    if (isDigit(c))
      out += c;
  }
  return out;
}

QString CleanDialString(const QString &text) {
  requireLength(text, "CleanDialString");
  QString out;
  // The text is upper-cased first, so lower-case a to d, p and t are kept, as capitals.
  for (const QChar c : text.toUpper()) {
    if (isDigit(c) || (c >= QLatin1Char('A') && c <= QLatin1Char('D')) || c == QLatin1Char('P') ||
        c == QLatin1Char('T') || c == QLatin1Char(',') || c == QLatin1Char('&'))
      out += c;
  }
  return out;
}

} // namespace hox

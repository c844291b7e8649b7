#pragma once

#include <QString>

namespace hox {

// The telephone-number helpers of the HOX programs: pure text functions, no state, no log.
// Texts longer than 32767 characters are beyond them: FormatPhoneNumber returns such a text
// unchanged, the other three raise plat::Error 6 ("Overflow").

// True when every character is one of 0 to 9; True for the empty text.
bool IsAllDigits(const QString &text);
// The display form of a number of digits alone: 011-rest, abc-defg, (abc) def-ghij,
// 1 (bcd) efg-hijk; any other text is returned unchanged.
QString FormatPhoneNumber(const QString &text);
// The digits of the text in their order.
QString DigitsOnly(const QString &text);
// The characters a dial string may hold (digits, A-D, P, T, comma, "&"), upper-cased, in order.
QString CleanDialString(const QString &text);

} // namespace hox

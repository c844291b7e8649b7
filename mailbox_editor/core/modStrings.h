#pragma once

// Quoting for SQL text, searching from the end, reversing.

#include <QString>

#include <cstdint>

class QLineEdit;

namespace tlx {

// What a Done sends of a box filled from the server: while the user has not changed it
// (plat::ui::isAsStored) the stored text byte for byte, double quotes, case and length kept;
// typed text loses its double quotes and, with bUpper, goes in capitals as the lists keep names.
// The box then shows what goes. Call once per box and Done, before the box's text is read.
QString TakeTypedText(QLineEdit *box, bool bUpper = false);

// Doubles every apostrophe and removes NUL characters, in place; returns the changed text.
QString FixQuotesAndNulls(QString &strText);

// Position (1-based) of the last character of the last occurrence of strSearch in strText,
// 0 when absent. intMaxLength > 0 limits the search to that many leading characters.
std::int16_t InStrFromEnd(const QString &strText, const QString &strSearch,
                          std::int16_t intMaxLength, bool bCaseSensitive);

QString ReverseString(const QString &strText);

} // namespace tlx

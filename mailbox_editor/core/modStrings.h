#pragma once

// Quoting for SQL text, searching from the end, reversing.

#include <QString>

#include <cstdint>

namespace tlx {

// Doubles every apostrophe and removes NUL characters, in place; returns the changed text.
QString FixQuotesAndNulls(QString &strText);

// Position (1-based) of the last character of the last occurrence of strSearch in strText,
// 0 when absent. intMaxLength > 0 limits the search to that many leading characters.
std::int16_t InStrFromEnd(const QString &strText, const QString &strSearch,
                          std::int16_t intMaxLength, bool bCaseSensitive);

QString ReverseString(const QString &strText);

} // namespace tlx

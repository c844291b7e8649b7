#pragma once

#include "platform/runtime/OleDate.h"

#include <QString>

#include <optional>

namespace plat {

// Formats a date with the classic pattern letters, always in the C locale:
//   yyyy / yy  year;  mm / m  month, or minutes right after an hour;  nn / n  minutes;
//   dd / d  day;  hh / h  hour;  ss / s  seconds;  AMPM or AM/PM  "AM" / "PM".
// Letters are read without regard to case. The hour is on the 12-hour clock (12:05 AM at five
// past midnight) when the pattern holds AMPM, on the 24-hour clock otherwise ("Hh:Mm").
// Anything else is copied as it stands, so "mm/dd/yyyy hh:mm AMPM " keeps its trailing blank.
QString formatDate(const OleDate &date, const QString &pattern);

// Formats a number with a pattern of '0' (digit always shown), '#' (digit shown when needed),
// an optional ',' (thousands separator) and '.' (decimal point), e.g. "#0.0" gives "22.0".
// Halves round away from zero on the shortest decimal form of the value (1.25 -> "1.3"), as the
// classic formatter does; the result is in the C locale.
QString formatNumber(double value, const QString &pattern);

// Reads a date and/or time as typed or stored in the C locale, without regard to case:
//   "m/d/yyyy", "m/d/yy" (00-29 -> 20xx, 30-99 -> 19xx), "m/d" (current year),
//   "h:mm", "h:mm:ss", each optionally followed by "AM"/"PM" (or "A"/"P"),
//   a date followed by a time, and "yyyy-mm-dd[ hh:mm[:ss]]".
// A time alone gives a time of day on the zero date; a date alone has midnight.
// std::nullopt for anything else, or for a part out of its range (month 13, 25:00, 13:00 PM).
std::optional<OleDate> parseDateTime(const QString &text);

} // namespace plat

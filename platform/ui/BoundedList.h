#pragma once

// A list named in a message, bounded: however many items an outcome has (ten thousand rows of a
// Done, say), its message stays a box that fits on a screen. It names the first items, each cut
// to a line's length, and counts the rest; the whole list goes to the program's log, and the
// message says where it is.

#include <QString>
#include <QStringList>

#include <functional>

namespace plat::ui {

// How many items a message names, and how many characters each may take.
inline constexpr int kMessageItems = 10;
inline constexpr int kMessageItemChars = 160;

// Where a program keeps what a message leaves out: writes heading and then every item, one a
// line, to its log, and returns where the user finds them, as a message names it ("ERROR.LOG in
// the program's folder"); an empty text when they could not be written.
using KeepList = std::function<QString(const QString &heading, const QStringList &items)>;

// items joined by separator, at most kMessageItems of them, each cut to kMessageItemChars ("…"
// marks a cut). A longer list ends "… and 9,990 more (all 10,000 are listed in <where>)" once
// keep has written the whole of it under heading, or "… and 9,990 more" when it could not. A
// list within the bound is all there and keep is not called.
QString boundedList(const QStringList &items, const QString &separator, const QString &heading,
                    const KeepList &keep);

// One item as a message shows it: cut to kMessageItemChars, with "…" where it was cut.
QString boundedItem(const QString &item);

} // namespace plat::ui

#include "platform/ui/BoundedList.h"

#include <QLocale>

namespace plat::ui {

QString boundedItem(const QString &item) {
  // A line break inside an item would make one item look like several.
  QString line = item;
  line.replace(QLatin1Char('\n'), QLatin1Char(' '));
  if (line.size() <= kMessageItemChars)
    return line;
  return line.left(kMessageItemChars - 1) + QChar(0x2026);
}

QString boundedList(const QStringList &items, const QString &separator, const QString &heading,
                    const KeepList &keep) {
  QStringList shown;
  for (qsizetype i = 0; i < items.size() && i < kMessageItems; ++i)
    shown << boundedItem(items.at(i));
  QString text = shown.join(separator);
  if (items.size() <= kMessageItems)
    return text;
  // "10,000", whatever the user's language: the rest of the message is English.
  QLocale grouped = QLocale::c();
  grouped.setNumberOptions(QLocale::DefaultNumberOptions);
  const QString more = grouped.toString(items.size() - kMessageItems);
  const QString where = keep ? keep(heading, items) : QString();
  text += separator + QChar(0x2026) + QStringLiteral(" and ") + more + QStringLiteral(" more");
  if (!where.isEmpty())
    text += QStringLiteral(" (all ") + grouped.toString(items.size()) +
            QStringLiteral(" are listed in ") + where + QLatin1Char(')');
  return text;
}

} // namespace plat::ui

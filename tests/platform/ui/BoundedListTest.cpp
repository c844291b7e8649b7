// A list named in a message stays a box that fits on a screen: the first items, each cut to a
// line, the rest counted, and the whole list kept where the message says.

#include "platform/ui/BoundedList.h"

#include <gtest/gtest.h>

namespace {

using plat::ui::boundedList;
using plat::ui::kMessageItemChars;
using plat::ui::kMessageItems;

QStringList numbered(int n) {
  QStringList items;
  for (int i = 1; i <= n; ++i)
    items << QStringLiteral("entry <%1> added").arg(i);
  return items;
}

TEST(BoundedList, AShortListIsWholeAndKeepsNothing) {
  int kept = 0;
  const auto keep = [&kept](const QString &, const QStringList &) {
    ++kept;
    return QStringLiteral("the log");
  };
  EXPECT_EQ(boundedList({}, QStringLiteral(", "), QStringLiteral("Stored"), keep), QString());
  EXPECT_EQ(
      boundedList(numbered(kMessageItems), QStringLiteral(", "), QStringLiteral("Stored"), keep),
      numbered(kMessageItems).join(QStringLiteral(", ")));
  EXPECT_EQ(kept, 0);
}

TEST(BoundedList, TenThousandItemsNameTheFirstCountTheRestAndKeepThemAll) {
  QString heading;
  QStringList all;
  const auto keep = [&](const QString &h, const QStringList &items) {
    heading = h;
    all = items;
    return QStringLiteral("ERROR.LOG in the program's folder");
  };
  const QStringList items = numbered(10000);
  const QString text = boundedList(items, QStringLiteral("\n"), QStringLiteral("Not stored"), keep);
  EXPECT_EQ(text.split('\n').size(), kMessageItems + 1);
  EXPECT_TRUE(text.startsWith(QLatin1String("entry <1> added\nentry <2> added\n")));
  EXPECT_TRUE(text.endsWith(QStringLiteral("\u2026 and 9,990 more (all 10,000 are listed in "
                                           "ERROR.LOG in the program's folder)")))
      << text.toStdString();
  EXPECT_EQ(heading, QStringLiteral("Not stored"));
  EXPECT_EQ(all, items);
  EXPECT_LT(text.size(), 1000);
}

TEST(BoundedList, ALongItemIsCutAndALogThatCannotBeWrittenIsNotNamed) {
  const QString longItem(5000, QLatin1Char('x'));
  QStringList items = numbered(kMessageItems);
  items.prepend(longItem + QStringLiteral("\nsecond line"));
  const QString text = boundedList(items, QStringLiteral(", "), QStringLiteral("Stored"),
                                   [](const QString &, const QStringList &) { return QString(); });
  const QString first = text.section(QStringLiteral(", "), 0, 0);
  EXPECT_EQ(first.size(), kMessageItemChars);
  EXPECT_TRUE(first.endsWith(QChar(0x2026)));
  EXPECT_FALSE(text.contains('\n'));
  EXPECT_TRUE(text.endsWith(QStringLiteral("\u2026 and 1 more"))) << text.toStdString();
}

} // namespace

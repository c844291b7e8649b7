#include "mailbox_editor/core/modStrings.h"

#include <gtest/gtest.h>

namespace {

using namespace tlx;

TEST(Strings, FixQuotesAndNulls) {
  struct Case {
    QString in;
    QString out;
  };
  const Case cases[] = {
      {QStringLiteral("O'Neil"), QStringLiteral("O''Neil")},
      {QStringLiteral("a''b"), QStringLiteral("a''''b")},
      {QStringLiteral("plain"), QStringLiteral("plain")},
      {QStringLiteral("ab") + QChar(u'\0') + QStringLiteral("c'"), QStringLiteral("abc''")},
      {QString(), QString()},
  };
  for (const auto &c : cases) {
    QString text = c.in;
    EXPECT_EQ(FixQuotesAndNulls(text), c.out) << c.in.toStdString();
    EXPECT_EQ(text, c.out);
  }
}

TEST(Strings, InStrFromEnd) {
  struct Case {
    QString text;
    QString search;
    std::int16_t max;
    bool caseSensitive;
    std::int16_t result;
  };
  const Case cases[] = {
      {QStringLiteral("messages\\1\\7\\4711.GR1"), QStringLiteral("\\"), 0, true, 13},
      {QStringLiteral("noextension"), QStringLiteral("."), 0, false, 0},
      {QStringLiteral("a.b.c"), QStringLiteral("."), 0, false, 4},
      {QStringLiteral("a.b.c"), QStringLiteral("."), 3, false, 2},
      {QStringLiteral("abc.x"), QStringLiteral("."), 3, false, 0},
      {QStringLiteral("xxABxxab"), QStringLiteral("AB"), 0, true, 4},
      {QStringLiteral("xxABxxab"), QStringLiteral("AB"), 0, false, 8},
  };
  for (const auto &c : cases)
    EXPECT_EQ(InStrFromEnd(c.text, c.search, c.max, c.caseSensitive), c.result)
        << c.text.toStdString() << " / " << c.search.toStdString();
}

TEST(Strings, ReverseString) {
  EXPECT_EQ(ReverseString(QStringLiteral("abc")), QStringLiteral("cba"));
  EXPECT_EQ(ReverseString(QString()), QString());
}

} // namespace

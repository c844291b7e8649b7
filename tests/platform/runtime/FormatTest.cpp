#include "platform/runtime/Format.h"

#include <gtest/gtest.h>

using plat::OleDate;

namespace {

OleDate at(int y, int mo, int d, int h, int mi, int s = 0) {
  return OleDate::fromDateTime(QDateTime(QDate(y, mo, d), QTime(h, mi, s), Qt::LocalTime));
}

} // namespace

TEST(FormatDate, Patterns) {
  const struct {
    OleDate date;
    const char *pattern;
    const char *expected;
  } cases[] = {
      {at(2003, 2, 8, 0, 5), "mm/dd/yyyy hh:mm AMPM", "02/08/2003 12:05 AM"},
      {at(2003, 2, 8, 12, 30), "mm/dd/yyyy hh:mm AMPM", "02/08/2003 12:30 PM"},
      {at(2003, 12, 31, 23, 59), "mm/dd/yyyy hh:mm AMPM ", "12/31/2003 11:59 PM "},
      {at(2003, 2, 8, 13, 45), "hh:mm AMPM", "01:45 PM"},
      {at(2003, 2, 8, 11, 7), "hh:mm AMPM", "11:07 AM"},
      {at(2003, 2, 8, 0, 5), "Hh:Mm", "00:05"},
      {at(2003, 2, 8, 12, 30), "Hh:Mm", "12:30"},
      {at(2003, 2, 8, 23, 59), "Hh:Mm", "23:59"},
      {at(2003, 2, 8, 23, 59), "mm/dd/yyyy", "02/08/2003"},
      {OleDate(), "mm/dd/yyyy", "12/30/1899"},
      {OleDate(), "hh:mm AMPM", "12:00 AM"},
      {at(2003, 2, 8, 9, 4, 3), "yyyymmdd", "20030208"},
      {at(2003, 2, 8, 9, 4, 3), "hh:nn:ss", "09:04:03"},
  };
  for (const auto &c : cases)
    EXPECT_EQ(plat::formatDate(c.date, QString::fromLatin1(c.pattern)),
              QString::fromLatin1(c.expected))
        << c.pattern;
}

TEST(FormatNumber, OneDecimal) {
  const struct {
    double value;
    const char *pattern;
    const char *expected;
  } cases[] = {
      {66000.0f / 3000.0f, "#0.0", "22.0"},
      {4500.0f / 3000.0f, "#0.0", "1.5"},
      {0.0, "#0.0", "0.0"},
      {0.04, "#0.0", "0.0"},
      {0.25, "#0.0", "0.3"},
      {0.15, "#0.0", "0.2"},
      {9.96, "#0.0", "10.0"},
      {1234.56, "#0.0", "1234.6"},
      {1234.56, "#,##0.0", "1,234.6"},
      {-1.25, "#0.0", "-1.3"},
      {2.5, "0", "3"},
      {7.0, "#0.00", "7.00"},
  };
  for (const auto &c : cases)
    EXPECT_EQ(plat::formatNumber(c.value, QString::fromLatin1(c.pattern)),
              QString::fromLatin1(c.expected))
        << c.value << " " << c.pattern;
}

TEST(ParseDateTime, ReadsTheStoredForms) {
  const int year = QDate::currentDate().year();
  const struct {
    const char *text;
    QDateTime expected;
  } cases[] = {
      {"02/28/2003", QDateTime(QDate(2003, 2, 28), QTime(0, 0), Qt::LocalTime)},
      {"2/8/2003 1:45 PM", QDateTime(QDate(2003, 2, 8), QTime(13, 45), Qt::LocalTime)},
      {"02/08/2003 12:05 AM", QDateTime(QDate(2003, 2, 8), QTime(0, 5), Qt::LocalTime)},
      {"12:05 AM", QDateTime(QDate(1899, 12, 30), QTime(0, 5), Qt::LocalTime)},
      {"12:30 pm", QDateTime(QDate(1899, 12, 30), QTime(12, 30), Qt::LocalTime)},
      {"11:59 PM", QDateTime(QDate(1899, 12, 30), QTime(23, 59), Qt::LocalTime)},
      {"23:59", QDateTime(QDate(1899, 12, 30), QTime(23, 59), Qt::LocalTime)},
      {"1/1", QDateTime(QDate(year, 1, 1), QTime(0, 0), Qt::LocalTime)},
      {"12/31", QDateTime(QDate(year, 12, 31), QTime(0, 0), Qt::LocalTime)},
      {"1/2/03", QDateTime(QDate(2003, 1, 2), QTime(0, 0), Qt::LocalTime)},
      {"1/2/99", QDateTime(QDate(1999, 1, 2), QTime(0, 0), Qt::LocalTime)},
      {"2003-02-28 13:05:09", QDateTime(QDate(2003, 2, 28), QTime(13, 5, 9), Qt::LocalTime)},
  };
  for (const auto &c : cases) {
    const auto parsed = plat::parseDateTime(QString::fromLatin1(c.text));
    ASSERT_TRUE(parsed.has_value()) << c.text;
    EXPECT_EQ(parsed->toDateTime(), c.expected) << c.text;
  }
  EXPECT_TRUE(plat::parseDateTime(QStringLiteral("00:00"))->isZero());
}

TEST(ParseDateTime, RefusesWhatIsNoDate) {
  for (const char *text : {"", "abc", "13/01/2003", "2/30/2003", "25:00", "13:00 PM", "12:60",
                           "1/1/2003 x", "1:2:3:4"})
    EXPECT_FALSE(plat::parseDateTime(QString::fromLatin1(text)).has_value()) << text;
}

TEST(ParseDateTime, ReadsBackWhatFormatWrote) {
  for (const OleDate &date :
       {at(2003, 2, 8, 0, 5), at(2003, 2, 8, 12, 30), at(2010, 7, 4, 18, 1)}) {
    const QString text = plat::formatDate(date, QStringLiteral("mm/dd/yyyy hh:mm AMPM"));
    const auto parsed = plat::parseDateTime(text);
    ASSERT_TRUE(parsed.has_value()) << text.toStdString();
    EXPECT_EQ(*parsed, date) << text.toStdString();
  }
}

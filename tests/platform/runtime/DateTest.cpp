#include "platform/runtime/OleDate.h"

#include "tests/support/TestEnvironment.h"

#include <QFile>

#include <gtest/gtest.h>

using plat::OleDate;

namespace {

QDateTime local(int y, int mo, int d, int h = 0, int mi = 0, int s = 0) {
  return QDateTime(QDate(y, mo, d), QTime(h, mi, s), Qt::LocalTime);
}

} // namespace

TEST(OleDate, ZeroIsTheMissingDate) {
  const OleDate zero;
  EXPECT_TRUE(zero.isZero());
  EXPECT_EQ(zero.toDateTime(), local(1899, 12, 30));
  EXPECT_TRUE(OleDate::fromDateTime(local(1899, 12, 30)).isZero());
  EXPECT_TRUE(OleDate::fromDateTime(QDateTime()).isZero());
  EXPECT_FALSE(OleDate::fromTime(QTime(0, 0, 1)).isZero());
}

TEST(OleDate, KnownValuesAndRoundTrips) {
  const struct {
    QDateTime when;
    double value;
  } cases[] = {
      {local(2000, 1, 1), 36526.0},
      {local(2000, 1, 1, 12), 36526.5},
      {local(1899, 12, 31, 6), 1.25},
      {local(1899, 12, 29, 6), -1.25}, // before the base day the fraction still counts forward
      {local(2003, 2, 28, 13, 5, 9), 37680.0 + (13 * 3600 + 5 * 60 + 9) / 86400.0},
      {local(9999, 12, 31, 23, 59, 59), 2958465.0 + 86399 / 86400.0},
  };
  for (const auto &c : cases) {
    const OleDate date = OleDate::fromDateTime(c.when);
    EXPECT_NEAR(date.value(), c.value, 1e-9) << c.when.toString(Qt::ISODate).toStdString();
    EXPECT_EQ(OleDate(c.value).toDateTime(), c.when) << c.value;
  }
}

TEST(OleDate, PartsCarryIntoTheNextUnit) {
  const struct {
    int y, mo, d, h, mi, s;
    QDateTime expected;
  } cases[] = {
      {2003, 13, 1, 0, 0, 0, local(2004, 1, 1)},
      {2003, 2, 28, 13, 5, 9, local(2003, 2, 28, 13, 5, 9)},
      {2003, 2, 29, 0, 0, 0, local(2003, 3, 1)},
      {2003, 3, 0, 0, 0, 0, local(2003, 2, 28)},
      {2003, 1, 1, 23, 60, 0, local(2003, 1, 2)},
      {2003, 0, 1, 0, 0, 0, local(2002, 12, 1)},
  };
  for (const auto &c : cases) {
    const auto date = OleDate::fromParts(c.y, c.mo, c.d, c.h, c.mi, c.s);
    ASSERT_TRUE(date.has_value());
    EXPECT_EQ(date->toDateTime(), c.expected) << c.y << "-" << c.mo << "-" << c.d;
  }
  EXPECT_FALSE(OleDate::fromParts(10000, 1, 1).has_value());
  EXPECT_FALSE(OleDate::fromParts(99, 1, 1).has_value());
}

TEST(OleDate, DateAndTimeParts) {
  const OleDate date = OleDate::fromDateTime(local(2003, 2, 28, 13, 5, 9));
  EXPECT_EQ(date.datePart().toDateTime(), local(2003, 2, 28));
  EXPECT_EQ(date.timePart().toDateTime(), local(1899, 12, 30, 13, 5, 9));
  EXPECT_EQ(date.date(), QDate(2003, 2, 28));
  EXPECT_EQ(date.time(), QTime(13, 5, 9));
}

TEST(OleDate, FileTimesWriteAndReadBackToTheSecond) {
  const QString path =
      suite::test::freshDir(QStringLiteral("filetimes")) + QStringLiteral("/a.vox");
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write("x");
  file.close();

  const OleDate stamp = OleDate::fromDateTime(local(2003, 2, 28, 13, 5, 9));
  ASSERT_TRUE(plat::setFileTimes(path, stamp));
  EXPECT_EQ(OleDate::fromFileTime(path), stamp);
  EXPECT_EQ(OleDate::fromFileTime(path, OleDate::FileLastAccess), stamp);

  EXPECT_TRUE(OleDate::fromFileTime(path, 3).isZero());
  EXPECT_TRUE(OleDate::fromFileTime(path + QStringLiteral(".missing")).isZero());
  EXPECT_FALSE(plat::setFileTimes(path + QStringLiteral(".missing"), stamp));
}

// A wall-clock reading the local clocks skip or pass twice still names one instant: the first
// after the gap, the earlier of the two.
TEST(OleDate, ReadingsInADaylightSavingGapOrOverlapAreValid) {
  const QByteArray oldZone = qgetenv("TZ");
  const bool hadZone = qEnvironmentVariableIsSet("TZ");
  const auto restore = [&] {
    if (hadZone)
      qputenv("TZ", oldZone);
    else
      qunsetenv("TZ");
    tzset();
  };
  const struct {
    const char *zone;
    QDate date;
    QTime reading;
    QDateTime utc;
  } cases[] = {
      // Spring forward at 02:00: 02:30 is skipped, 03:00 summer time comes next.
      {"Europe/Berlin", QDate(2026, 3, 29), QTime(2, 30),
       QDateTime({2026, 3, 29}, {1, 0}, Qt::UTC)},
      {"Europe/Berlin", QDate(2026, 3, 29), QTime(2, 0), QDateTime({2026, 3, 29}, {1, 0}, Qt::UTC)},
      // Fall back at 03:00: 02:30 happens in summer time first.
      {"Europe/Berlin", QDate(2026, 10, 25), QTime(2, 30),
       QDateTime({2026, 10, 25}, {0, 30}, Qt::UTC)},
      {"America/New_York", QDate(2026, 3, 8), QTime(2, 59, 59),
       QDateTime({2026, 3, 8}, {7, 0}, Qt::UTC)},
      {"America/New_York", QDate(2026, 11, 1), QTime(1, 15),
       QDateTime({2026, 11, 1}, {5, 15}, Qt::UTC)},
      {"America/New_York", QDate(2026, 7, 1), QTime(12, 0),
       QDateTime({2026, 7, 1}, {16, 0}, Qt::UTC)},
  };
  for (const auto &c : cases) {
    qputenv("TZ", c.zone);
    tzset();
    const QDateTime when = plat::localDateTime(c.date, c.reading);
    EXPECT_TRUE(when.isValid()) << c.zone << " " << c.reading.toString().toStdString();
    EXPECT_EQ(when.toUTC(), c.utc) << c.zone << " " << c.reading.toString().toStdString();
    // The stored date type reads the same reading the same way.
    const auto stored =
        OleDate::fromParts(c.date.year(), c.date.month(), c.date.day(), c.reading.hour(),
                           c.reading.minute(), c.reading.second());
    ASSERT_TRUE(stored.has_value());
    EXPECT_EQ(stored->toDateTime(), when);
  }
  restore();
}

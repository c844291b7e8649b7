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

/*
 * Checks the FTP listing parsers against fixed inputs. parseListLine is tried on Unix long
 * listings (with or without a group, links, ACL marks, ISO dates with and without an offset), on
 * DOS-style listings and on bare names, and parseNameLine on name-only lines. parseListingTime
 * reads the time text those give, with a fixed "now" so that yearless Unix dates come out the same
 * on every run. Each case pairs an input line with the fields expected, so another format is one
 * more case.
 */
#include "platform/net/FtpListing.h"

#include <gtest/gtest.h>

using plat::net::FtpListEntry;
using plat::net::parseListingTime;
using plat::net::parseListLine;
using plat::net::parseNameLine;

namespace {

// One listing line and what parseListLine should read from it: the name, whether it is a folder,
// the size in bytes (-1 when the line gives none, 0 for a DOS <DIR>) and the time text with runs
// of blanks collapsed, so "Jan  5 12:34" is expected as "Jan 5 12:34".
struct ListCase {
  const char *line;
  const char *name;
  bool isDir;
  qint64 size;
  const char *time;
};

class ListLineTest : public ::testing::TestWithParam<ListCase> {};

TEST_P(ListLineTest, ReadsNameKindSizeAndTime) {
  const ListCase &c = GetParam();
  // ASSERT stops the case on an empty result before the fields below are read through it.
  const std::optional<FtpListEntry> entry = parseListLine(QString::fromUtf8(c.line));
  ASSERT_TRUE(entry.has_value());
  EXPECT_EQ(entry->FileName, QString::fromUtf8(c.name));
  EXPECT_EQ(entry->IsDir, c.isDir);
  EXPECT_EQ(entry->FileSize, c.size);
  EXPECT_EQ(entry->FileTime, QString::fromUtf8(c.time));
}

// The link keeps only the text before " -> " and is no folder, a trailing carriage return and the
// "+" after the mode are dropped, and 5000000000 needs a size wider than 32 bits.
INSTANTIATE_TEST_SUITE_P(
    Formats, ListLineTest,
    ::testing::Values(
        ListCase{"-rw-r--r--   1 owner group     1234 Jan  5 12:34 1234.GRS", "1234.GRS", false,
                 1234, "Jan 5 12:34"},
        ListCase{"drwxr-xr-x   2 owner group     4096 Dec 31  2023 cfiles", "cfiles", true, 4096,
                 "Dec 31 2023"},
        ListCase{"-rw-r--r--   1 owner group  5000000000 Feb 29 01:02 name with  spaces.vox",
                 "name with  spaces.vox", false, 5000000000LL, "Feb 29 01:02"},
        ListCase{"-rw-r--r-- 1 ftp 77 Mar 3 09:00 nogroup.cf", "nogroup.cf", false, 77,
                 "Mar 3 09:00"},
        ListCase{"lrwxrwxrwx   1 owner group       11 Jan  5 12:34 link -> target", "link", false,
                 11, "Jan 5 12:34"},
        ListCase{"-rw-r--r--+  1 owner group       10 Jan  5 12:34 acl.txt\r", "acl.txt", false, 10,
                 "Jan 5 12:34"},
        ListCase{"01-05-24  12:34PM                 1234 Greeting.vox", "Greeting.vox", false, 1234,
                 "01-05-24 12:34PM"},
        ListCase{"12-31-2023  09:05AM       <DIR>          Sub Folder", "Sub Folder", true, 0,
                 "12-31-2023 09:05AM"},
        ListCase{"-rw-r--r-- 1 selvane selvane 5000 2024-01-05 12:34:56 101.GRS", "101.GRS", false,
                 5000, "2024-01-05 12:34:56"},
        ListCase{"drwxr-xr-x 2 u g 0 2023-12-31 09:05 +0100 HOX", "HOX", true, 0,
                 "2023-12-31 09:05"},
        ListCase{"just-a-name.cf", "just-a-name.cf", false, -1, ""},
        // A name is whole from one blank after the date: it may begin with a date of either form
        // or with blanks of its own.
        ListCase{"-rw-r--r-- 1 ftp ftp 100 Jan  5 12:34 5 2024-01-05 12:34 x.txt",
                 "5 2024-01-05 12:34 x.txt", false, 100, "Jan 5 12:34"},
        ListCase{"-rw-r--r-- 1 ftp ftp 100 2024-01-05 12:34 7 Jan 5 12:34 y.txt",
                 "7 Jan 5 12:34 y.txt", false, 100, "2024-01-05 12:34"},
        ListCase{"-rw-r--r-- 1 ftp ftp 100 Jan  5 12:34   two lead.txt", "  two lead.txt", false,
                 100, "Jan 5 12:34"},
        ListCase{"-rw-r--r-- 1 ftp ftp 100 Dec 31  2023  lead.txt", " lead.txt", false, 100,
                 "Dec 31 2023"},
        ListCase{"-rw-r--r-- 1 u g 5 2024-01-05 12:34 +0100  lead.txt", " lead.txt", false, 5,
                 "2024-01-05 12:34"},
        ListCase{"01-05-24  12:34PM                  100   two lead.txt", "  two lead.txt", false,
                 100, "01-05-24 12:34PM"},
        ListCase{"01-05-24  12:34PM                  100 01-05-24  12:34PM x.txt",
                 "01-05-24  12:34PM x.txt", false, 100, "01-05-24 12:34PM"}));

// Empty text, blanks ending in a carriage return and the "total" line that heads Unix listings all
// yield no entry.
TEST(ListLine, BlankAndTotalLinesGiveNothing) {
  EXPECT_FALSE(parseListLine(QString()).has_value());
  EXPECT_FALSE(parseListLine(QStringLiteral("   \r")).has_value());
  EXPECT_FALSE(parseListLine(QStringLiteral("total 42")).has_value());
}

// parseNameLine keeps inner blanks, drops the trailing carriage return and gives size -1; a line
// that is only a carriage return gives nothing.
TEST(NameLine, KeepsTheNameAsSent) {
  const auto entry = parseNameLine(QStringLiteral("Call 17.cf\r"));
  ASSERT_TRUE(entry.has_value());
  EXPECT_EQ(entry->FileName, QStringLiteral("Call 17.cf"));
  EXPECT_EQ(entry->FileSize, -1);
  EXPECT_FALSE(parseNameLine(QStringLiteral("\r")).has_value());
}

struct TimeCase {
  const char *text;
  QDateTime expected;
};

// now is noon on 10 March 2024. "Jan 5 12:34" falls before it and stays in 2024, while "Dec 24
// 18:00" in 2024 would lie after it and so moves to 2023. Two-digit DOS years read 24 as 2024 and
// 98 as 1998, and 12:34AM is 00:34.
TEST(ListingTime, ReadsUnixAndDosTimes) {
  const QDateTime now(QDate(2024, 3, 10), QTime(12, 0));
  const TimeCase cases[] = {
      {"Jan 5 12:34", QDateTime(QDate(2024, 1, 5), QTime(12, 34))},
      // A time without a year that would lie in the future belongs to last year.
      {"Dec 24 18:00", QDateTime(QDate(2023, 12, 24), QTime(18, 0))},
      {"Dec 31 2019", QDateTime(QDate(2019, 12, 31), QTime(0, 0))},
      {"01-05-24 12:34PM", QDateTime(QDate(2024, 1, 5), QTime(12, 34))},
      {"01-05-24 12:34AM", QDateTime(QDate(2024, 1, 5), QTime(0, 34))},
      {"12-31-1999 11:59PM", QDateTime(QDate(1999, 12, 31), QTime(23, 59))},
      {"07-04-98 08:00", QDateTime(QDate(1998, 7, 4), QTime(8, 0))},
      {"2024-01-05 12:34:56", QDateTime(QDate(2024, 1, 5), QTime(12, 34, 56))},
      {"2024-01-05 12:34", QDateTime(QDate(2024, 1, 5), QTime(12, 34))},
  };
  for (const TimeCase &c : cases)
    EXPECT_EQ(parseListingTime(QString::fromUtf8(c.text), now), c.expected) << c.text;
}

// Unknown month names, month 13, 30 February and free text give an invalid QDateTime; here the
// text is passed alone, with no now.
TEST(ListingTime, UnreadableTextGivesInvalid) {
  for (const char *text :
       {"", "yesterday", "Foo 5 12:34", "13-45-24 12:34PM", "Feb 30 2023", "2024-13-01 10:00"})
    EXPECT_FALSE(parseListingTime(QString::fromUtf8(text)).isValid()) << text;
}

} // namespace

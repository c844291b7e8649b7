/*
 * Checks conversions between system times, file times and the OLE-style date type, reading and
 * writing file dates, and helpers for file length, existence, raw handles and path splitting.
 * Tests write scratch files into fresh folders from suite::test::freshDir, and one test pins the
 * local zone with ZoneOverride.
 */
#include "mailbox_editor/core/modDatesAndTimes.h"
#include "mailbox_editor/core/modFiles.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/TestHelpers.h"

#include <QFile>

#include <cstdint>
#include <ctime>
#include <utility>

#include <gtest/gtest.h>

namespace {

using namespace tlx;

// Writes the bytes to dir/name and returns the path; an empty array gives an empty file.
QString makeFile(const QString &dir, const QString &name, const QByteArray &bytes) {
  QString path = dir + QLatin1Char('/') + name;
  QFile file(path);
  file.open(QIODevice::WriteOnly);
  file.write(bytes);
  return path;
}

// A system time is a wall-clock reading: it becomes the same reading of the date type, also in
// the hour the local clocks skip or pass twice.
TEST(Dates, SystemTimesKeepTheirReadingAcrossDaylightSaving) {
  const suite::test::ZoneOverride zone("Europe/Berlin");
  // In this zone, 30 March 2003 skips 02:00 to 03:00 and 26 October 2003 passes through it twice,
  // so 02:30 covers both cases.
  for (const auto &[day, month] : {std::pair{30, 3}, std::pair{26, 10}}) {
    SystemTime st;
    st.wYear = 2003;
    st.wMonth = std::uint16_t(month);
    st.wDay = std::uint16_t(day);
    st.wHour = 2;
    st.wMinute = 30;
    st.wSecond = 0;
    const plat::OleDate date = SystemTimeToDate(st);
    EXPECT_EQ(date.date(), QDate(2003, month, day));
    EXPECT_EQ(date.time(), QTime(2, 30)) << day << "." << month;
  }
}

TEST(Dates, SystemAndFileTimes) {
  SystemTime st;
  st.wYear = 2024;
  st.wMonth = 3;
  st.wDay = 5;
  st.wHour = 14;
  st.wMinute = 7;
  st.wSecond = 9;
  // The milliseconds are dropped: the date equals 14:07:09 with no fraction.
  st.wMilliseconds = 999;
  const plat::OleDate date = SystemTimeToDate(st);
  EXPECT_EQ(date.toDateTime(), QDateTime(QDate(2024, 3, 5), QTime(14, 7, 9)));
  SystemTime back;
  // Set to 7 beforehand, so the test can see whether DateToSystemTime overwrites it.
  back.wMilliseconds = 7;
  DateToSystemTime(date, back);
  EXPECT_EQ(back.wYear, 2024);
  EXPECT_EQ(back.wSecond, 9);
  EXPECT_EQ(back.wMilliseconds, 7) << "fields the date does not carry stay as they were";

  // 1 January 2000 00:00:00 UTC.
  FileTime ft;
  ft.dwHighDateTime = 0x01BF53EB;
  ft.dwLowDateTime = 0x256D4000;
  FileTime copy = ft;
  EXPECT_DOUBLE_EQ(FileTimeToDate(copy, false).value(), 36526.0);
  FileTime made;
  DateToFileTime(plat::OleDate(36526.0), made, false);
  EXPECT_EQ(made.dwHighDateTime, ft.dwHighDateTime);
  EXPECT_EQ(made.dwLowDateTime, ft.dwLowDateTime);

  // Local and back is the identity.
  DateToFileTime(date, made, true);
  EXPECT_EQ(FileTimeToDate(made, true), date);

  FileTime bad;
  // A high word with its top bit set reads back as a zero date rather than as a value.
  bad.dwHighDateTime = 0x80000000U;
  EXPECT_TRUE(FileTimeToDate(bad, false).isZero());
}

TEST(Dates, FileDatesReadBackToTheSecond) {
  const QString dir = suite::test::freshDir(QStringLiteral("dates"));
  const QString path = makeFile(dir, QStringLiteral("101.GRS"), "abc");
  const plat::OleDate listed = SystemTimeToDate({2023, 11, 0, 2, 8, 30, 15, 0});
  // The listed time has whole seconds, so it reads back equal from both the write date and the
  // access date.
  EXPECT_TRUE(SetFileDates(path, {listed, listed, listed}));
  EXPECT_EQ(GetFileDate(path, kFileLastWriteDate), listed);
  EXPECT_EQ(GetFileDate(path, kFileLastAccessDate), listed);
  // 3 is not one of the date selectors used here, and it reads as zero, like a missing file.
  EXPECT_TRUE(GetFileDate(path, 3).isZero());
  EXPECT_TRUE(GetFileDate(dir + QStringLiteral("/missing"), kFileLastWriteDate).isZero());
  EXPECT_FALSE(SetFileDates(dir + QStringLiteral("/missing"), {listed, listed, listed}));
}

TEST(Files, LengthExistenceAndHandles) {
  const QString dir = suite::test::freshDir(QStringLiteral("files"));
  const QString five = makeFile(dir, QStringLiteral("five.wav"), "12345");
  const QString empty = makeFile(dir, QStringLiteral("empty.wav"), {});
  makeFile(dir, QStringLiteral(".hidden"), "x");
  EXPECT_EQ(GetFileLength(five), 5U);
  EXPECT_EQ(GetFileLength(empty), 0U);
  // A missing file reads as length zero, the same as an empty one.
  EXPECT_EQ(GetFileLength(dir + QStringLiteral("/missing")), 0U);

  EXPECT_TRUE(FileExists(five));
  EXPECT_FALSE(FileExists(dir)) << "a folder is not a file";
  // A file whose name starts with a dot is not reported as existing.
  EXPECT_FALSE(FileExists(dir + QStringLiteral("/.hidden")));
  EXPECT_FALSE(FileExists(dir + QStringLiteral("/missing")));
  // A wildcard pattern counts as existing when a file matches it.
  EXPECT_TRUE(FileExists(dir + QStringLiteral("/*.wav")));
  EXPECT_FALSE(FileExists(dir + QStringLiteral("/*.vox")));

  const int handle = OpenFileHandle(five, kGenericRead);
  EXPECT_NE(handle, kInvalidHandleValue);
  CloseFileHandle(handle);
  // Opening a missing file for read and write fails with the invalid handle value.
  EXPECT_EQ(OpenFileHandle(dir + QStringLiteral("/missing"), kGenericRead | kGenericWrite),
            kInvalidHandleValue);
  EXPECT_FALSE(QFile::exists(dir + QStringLiteral("/missing"))) << "nothing is created";
}

TEST(Files, SplitPath) {
  struct Case {
    const char *path;
    const char *folder;
    const char *base;
    const char *extension;
  };
  // Backslash and slash both separate folders. The extension is what follows the last dot of the
  // final part, and a final part with no dot gets an empty extension.
  const Case cases[] = {
      {"c:\\tlx\\data\\101.GR1", "c:\\tlx\\data", "101", "GR1"},
      {"/home/u/TLX/101.sig.wav", "/home/u/TLX", "101.sig", "wav"},
      {"101.GRS", "keep", "keep", "GRS"},
      {"messages\\1\\0\\README", "messages\\1\\0", "README", ""},
      {"/home/u.name/README", "/home/u.name", "README", ""},
  };
  for (const auto &c : cases) {
    // Outputs are preset to "keep", so the table shows which ones SplitPath leaves untouched.
    QString folder = QStringLiteral("keep");
    QString base = QStringLiteral("keep");
    QString extension = QStringLiteral("keep");
    SplitPath(QString::fromLatin1(c.path), folder, base, extension);
    EXPECT_EQ(folder, QString::fromLatin1(c.folder)) << c.path;
    EXPECT_EQ(base, QString::fromLatin1(c.base)) << c.path;
    EXPECT_EQ(extension, QString::fromLatin1(c.extension)) << c.path;
  }
}

} // namespace

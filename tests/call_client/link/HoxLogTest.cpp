/*
 * Drives the log writer in its client and config variants against a folder made fresh for each
 * test, with a clock the test sets and the failure and console output caught in lists. Each test
 * logs through LogEvent and then reads the day's file back: its header, the exact line layout,
 * what the level lets through, the new file at midnight, the masking of passwords, the failure
 * reports and the purge of old files. The console window is checked alone and fed by the writer.
 */
#include "call_client/link/HoxLogWriter.h"
#include "call_client/link/frmConsole.h"
#include "call_client/link/modFileAccess.h"
#include "call_client/link/modMisc.h"
#include "tests/support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QListWidget>

using namespace hox;

namespace {

// The message separator as a one-character string, for building message bodies field by field.
const QString S = QString(MessageSeparator);

// Reads a log file as Latin-1 lines, and a missing file gives an empty list. The file must be
// empty or end in CRLF, so the split always leaves one empty piece after the last line, which is
// dropped; an empty file likewise gives no lines.
QStringList linesOf(const QString &path) {
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly))
    return {};
  const QByteArray all = f.readAll();
  EXPECT_TRUE(all.isEmpty() || all.endsWith("\r\n"));
  QStringList lines = QString::fromLatin1(all).split(QStringLiteral("\r\n"));
  lines.removeLast();
  return lines;
}

// Both writers share the folder, the clock and the failure list, but only the client writer gets a
// console sink.
class LogFixture : public ::testing::Test {
protected:
  void SetUp() override {
    folder = suite::test::freshDir(
        QString::fromLatin1(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    for (HoxLogWriter *w : {&client, &config}) {
      w->setLogsFolder(folder);
      // The lambda reads the member on each call, so assigning clock in a test moves the writers'
      // time at once, as the midnight test does.
      w->setClock([this] { return clock; });
      w->setFailureSink([this](const QString &m) { failures << m; });
    }
    client.setConsoleSink([this](const QString &line, quint32 color) {
      console.append({line, color});
    });
  }
  QStringList clientLines() const { return linesOf(client.FilePath(clock.date())); }

  QString folder;
  QDateTime clock{QDate(2026, 3, 1), QTime(14, 5, 9, 42)};
  HoxLogWriter client{HoxLogWriter::Variant::Client};
  HoxLogWriter config{HoxLogWriter::Variant::Config};
  QStringList failures;
  QList<QPair<QString, quint32>> console;
};

// Pins the client line: source letter, time to the millisecond, a three-character connection
// field, a four-letter category, then the text. Traced from the rows: connection 0 prints as ---,
// 7 is padded to three, 1000 is cut to 100, and -1 shows as -1. At level 2 only the text follows
// and the body is left out; at level 3 the procedure comes first and a non-empty body is added in
// quotes; the level 4 row writes the short form; the unknown source 9 leaves the letter empty.
TEST_F(LogFixture, GoldenLinesForEachSourceAndCategory) {
  struct Row {
    int level; // the writer's level
    int source;
    int category;
    int conn;
    const char *body;
    const char *expected;
  };
  const Row rows[] = {
      {2, SrcSwitchboard, CatMesg, 0, "3000", "S 14:05:09.042 --- MESG Received"},
      {2, SrcAudioModule, CatMesg, 7, "", "A 14:05:09.042 7   MESG Received"},
      {2, SrcClient, CatSyst, 123, "", "C 14:05:09.042 123 SYST Received"},
      {2, SrcDataService, CatConn, 1000, "", "D 14:05:09.042 100 CONN Received"},
      {2, SrcListener, CatDisc, -1, "", "U 14:05:09.042 -1  DISC Received"},
      {2, SrcClient, CatErro, 5, "", "C 14:05:09.042 5   ERRO Received"},
      {2, SrcClient, CatInfo, 0, "", "C 14:05:09.042 --- INFO Received"},
      {3, SrcAudioModule, CatMesg, 12, "2060",
       "A 14:05:09.042 12  MESG clsDaemon.m_uctlDaemon_DataIn, Received, Message Body: \"2060\""},
      {3, SrcClient, CatSyst, 0, "",
       "C 14:05:09.042 --- SYST clsDaemon.m_uctlDaemon_DataIn, Received"},
      {4, SrcClient, CatSyst, 0, "x", "C 14:05:09.042 --- SYST Received"},
      {2, 9, CatSyst, 0, "", " 14:05:09.042 --- SYST Received"},
  };
  for (const Row &r : rows) {
    client.setLevel(r.level);
    client.LogEvent(r.source, r.category, r.conn, QStringLiteral("Received"),
                    QStringLiteral("clsDaemon.m_uctlDaemon_DataIn"), QString::fromLatin1(r.body),
                    1);
  }
  const QStringList lines = clientLines();
  // Two header lines, the creation line and a blank, plus one line per row, so no row is filtered
  // out at these levels.
  ASSERT_EQ(lines.size(), 2 + int(std::size(rows)));
  EXPECT_EQ(lines.at(0),
            QStringLiteral("14:05:09.042  Log File Created: ") + client.FilePath(clock.date()));
  EXPECT_EQ(lines.at(1), QString());
  for (size_t i = 0; i < std::size(rows); ++i)
    EXPECT_EQ(lines.at(int(i) + 2), QString::fromLatin1(rows[i].expected));
  EXPECT_EQ(client.FilePath(clock.date()), folder + QStringLiteral("/HoxC20260301.log"));
  EXPECT_TRUE(failures.isEmpty());
  // 0x0077 covers the group and other bits of Qt's permission flags, so none of them may be set on
  // the file.
  EXPECT_EQ(QFile(client.FilePath(clock.date())).permissions() & 0x0077, 0);
}

// A line is written when its level is at most the writer's: writer 0 writes none of the three,
// writer 2 writes levels 1 and 2, six lines in all. The startup text at writer level 0 still
// writes its banner (a blank line, 80 asterisks and the build line), while the startup text itself
// is filtered.
TEST_F(LogFixture, LevelsFilterLinesAndBannersAlwaysShow) {
  const QString proc = QStringLiteral("modMain.Main");
  for (int writerLevel : {0, 1, 2, 3}) {
    client.setLevel(writerLevel);
    for (int lineLevel : {1, 2, 3})
      client.LogEvent(SrcClient, CatSyst, 0,
                      QStringLiteral("L%1/%2").arg(writerLevel).arg(lineLevel), proc, QString(),
                      lineLevel);
  }
  client.setLevel(0);
  client.LogEvent(SrcClient, CatSyst, 0, QStringLiteral("HOX Client StartUp"), proc, QString(), 1);
  QStringList texts;
  // Keeps each line's last space-separated word; a line with no blank, such as the asterisks or
  // the empty line, is kept whole.
  for (const QString &l : clientLines().mid(2))
    texts << l.mid(l.lastIndexOf(QLatin1Char(' ')) + 1);
  // The build is the last field of the project's version.
  const QString build = QStringLiteral(HOX_PROJECT_VERSION).section(QLatin1Char('.'), -1);
  EXPECT_EQ(texts, (QStringList{"L1/1", "L2/1", "L2/2", "L3/1", "L3/2", "L3/3", "",
                                QString(80, QLatin1Char('*')), build}));
  EXPECT_EQ(clientLines().last(), QStringLiteral("HOX Client Build: ") + build);
  // Only the six lines that passed the filter reach the console; the banner lines do not.
  EXPECT_EQ(console.size(), 6);
}

// The second event is at line level 2 and is filtered, yet crossing midnight still opens the new
// day's file with its header and zeroes the calls count. The old file ends with the last line
// before midnight, and a count set on the new day is left alone by a later event that day.
TEST_F(LogFixture, MidnightStartsANewFileAndResetsTheCallCount) {
  clock = QDateTime(QDate(2026, 3, 1), QTime(23, 59, 59, 990));
  client.LogEvent(SrcClient, CatSyst, 0, QStringLiteral("before"), QString(), QString(), 1);
  client.setCallsToday(7);
  clock = QDateTime(QDate(2026, 3, 2), QTime(0, 0, 0, 5));
  client.LogEvent(SrcClient, CatInfo, 0, QStringLiteral("filtered"), QString(), QString(), 2);
  EXPECT_EQ(client.CallsToday(), 0);
  const QStringList day2 = linesOf(folder + QStringLiteral("/HoxC20260302.log"));
  EXPECT_EQ(day2, (QStringList{QStringLiteral("00:00:00.005  Log File Created: ") + folder +
                                   QStringLiteral("/HoxC20260302.log"),
                               QString()}));
  EXPECT_EQ(linesOf(folder + QStringLiteral("/HoxC20260301.log")).last(),
            QStringLiteral("C 23:59:59.990 --- SYST before"));
  client.setCallsToday(3);
  client.LogEvent(SrcClient, CatSyst, 0, QStringLiteral("after"), QString(), QString(), 1);
  EXPECT_EQ(client.CallsToday(), 3);
}

// Both variants hide the password field of a login message as ****, in the file and in the line
// sent to the console.
TEST_F(LogFixture, PasswordsInBodiesAreMasked) {
  client.setLevel(LevelDebug);
  client.LogEvent(SrcClient, CatMesg, 0, QStringLiteral("Sent"), QStringLiteral("p"),
                  QStringLiteral("4000") + S + "101" + S + "s3cret" + S + "11", 2);
  config.LogEvent(SrcClient, CatMesg, QStringLiteral("Sent"), QStringLiteral("frmLogin.x"),
                  QStringLiteral("4030") + S + "101" + S + "s3cret");
  const QString all = clientLines().join(QLatin1Char('\n')) +
                      linesOf(config.FilePath(clock.date())).join(QLatin1Char('\n'));
  EXPECT_FALSE(all.contains(QStringLiteral("s3cret")));
  EXPECT_TRUE(all.contains(QStringLiteral("****")));
  EXPECT_FALSE(console.first().first.contains(QStringLiteral("s3cret")));
}

// The config writer takes no connection or line level. Its startup text adds the same banner as
// the client's, with the revision set here, and is then written itself, as nothing is filtered.
// Lines run letter, time, category, procedure, text and a quoted body whose own quotes are kept as
// they are; the unknown source 7 leaves the letter empty.
TEST_F(LogFixture, HoxConfigLinesHaveNoConnectionFieldAndNoFilter) {
  config.setBuildRevision(12);
  config.LogEvent(SrcClient, CatSyst, QStringLiteral("HOX Config Utility StartUp"),
                  QStringLiteral("modMain.Main"), QString());
  config.LogEvent(SrcDataService, CatErro, QStringLiteral("Bad"), QStringLiteral("clsFTP.Logon"),
                  QStringLiteral("say \"hi\""));
  config.LogEvent(7, CatSyst, QStringLiteral("Odd"), QStringLiteral("m.p"), QString());
  const QString path = folder + QStringLiteral("/HoxCfg20260301.log");
  EXPECT_EQ(
      linesOf(path),
      (QStringList{QStringLiteral("14:05:09.042  Log File Created: ") + path, QString(), QString(),
                   QString(80, QLatin1Char('*')), QStringLiteral("HOX Config Utility Build: 12"),
                   QStringLiteral("C 14:05:09.042 SYST modMain.Main, HOX Config Utility StartUp"),
                   QStringLiteral("D 14:05:09.042 ERRO clsFTP.Logon, Bad, Message Body: "
                                  "\"say \"hi\"\""),
                   QStringLiteral(" 14:05:09.042 SYST m.p, Odd")}));
  EXPECT_TRUE(console.isEmpty());
}

// A logs folder that does not exist makes each LogEvent report error 76 through the failure sink,
// not just the first; once the writer is inactive, LogEvent reports nothing.
TEST_F(LogFixture, AMissingFolderReportsEveryCallAndNothingWhenInactive) {
  client.setLogsFolder(folder + QStringLiteral("/missing"));
  client.LogEvent(SrcClient, CatSyst, 0, QStringLiteral("a"), QString(), QString(), 1);
  client.LogEvent(SrcClient, CatSyst, 0, QStringLiteral("b"), QString(), QString(), 1);
  ASSERT_EQ(failures.size(), 2);
  EXPECT_EQ(failures.first(),
            QStringLiteral("Critical Error with the Logging System, Error: 76, Description: Path "
                           "not found\nIt is recommended that you restart the application."));
  client.setActive(false);
  client.LogEvent(SrcClient, CatSyst, 0, QStringLiteral("c"), QString(), QString(), 1);
  EXPECT_EQ(failures.size(), 2);
}

// Today is 1 March 2026 and logs are dated by their names: 60 days old is kept, while 61 and 90
// days are purged and logged. HoxCjunk.log has the prefix but no date, so it stays and is logged
// as an ERRO purge error; a name without either prefix is not touched. In the temp folder the
// Call17 .vrec and .wrec files go and keep.wav stays.
TEST_F(LogFixture, CleanupPurgesLogsOlderThanSixtyDaysAndCallerNames) {
  const QDate today(2026, 3, 1);
  const QString temp = suite::test::freshDir(QStringLiteral("cleanup-temp"));
  auto touch = [](const QString &path) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  };
  const QString keep60 = QStringLiteral("HoxC") + today.addDays(-60).toString("yyyyMMdd") + ".log";
  const QString drop61 = QStringLiteral("HoxC") + today.addDays(-61).toString("yyyyMMdd") + ".log";
  const QString cfgDrop =
      QStringLiteral("HoxCfg") + today.addDays(-90).toString("yyyyMMdd") + ".log";
  const QString cfgKeep =
      QStringLiteral("HoxCfg") + today.addDays(-2).toString("yyyyMMdd") + ".log";
  for (const QString &n : {keep60, drop61, cfgDrop, cfgKeep, QStringLiteral("HoxCjunk.log"),
                           QStringLiteral("Other20200101.log")})
    touch(folder + QLatin1Char('/') + n);
  for (const QString &n :
       {QStringLiteral("Call17.vrec"), QStringLiteral("Call17.wrec"), QStringLiteral("keep.wav")})
    touch(temp + QLatin1Char('/') + n);
  clock = QDateTime(today, QTime(9, 0));
  // The detailed level lets the cleanup's own lines into the log, which the checks below read.
  client.setLevel(LevelDetailed);
  LogCleanup(client, temp, today);
  QStringList left = QDir(folder).entryList(QDir::Files, QDir::Name);
  // Logging during the cleanup creates today's client file, which is not one of the touched files.
  left.removeAll(client.FilePath(today).section(QLatin1Char('/'), -1));
  QStringList expected{cfgKeep, keep60, QStringLiteral("HoxCjunk.log"),
                       QStringLiteral("Other20200101.log")};
  left.sort();
  expected.sort();
  EXPECT_EQ(left, expected);
  EXPECT_EQ(QDir(temp).entryList(QDir::Files), QStringList{QStringLiteral("keep.wav")});
  const QString log = clientLines().join(QLatin1Char('\n'));
  EXPECT_TRUE(log.contains(QStringLiteral("Log File Cleanup Processing")));
  EXPECT_TRUE(log.contains(QStringLiteral("Outdated Log File Purged: ") + drop61));
  EXPECT_TRUE(log.contains(QStringLiteral("Outdated Log File Purged: ") + cfgDrop));
  EXPECT_TRUE(log.contains(QStringLiteral("ERRO Error Purging Log File: HoxCjunk.log, Error: ")));
}

// A line written while the window is hidden is dropped. Once the window is shown, each new line
// goes on top in its category's colour: errors red, messages green, connections yellow,
// information cyan. The list holds 150 lines, so after 200 more, 199 is on top and 50 at the
// bottom. Clear empties it; Exit hides the window, later lines are ignored, and the list is empty
// when the window is shown again.
TEST(Console, ShowsLinesInTheirColoursNewestFirstUpToTheCap) {
  frmConsole console;
  auto *list = console.findChild<QListWidget *>(QStringLiteral("lstLog"));
  ASSERT_NE(list, nullptr);
  console.WriteConsoleLine(QStringLiteral("before"), 0xFF);
  EXPECT_FALSE(console.FormShown());
  console.show();
  EXPECT_TRUE(console.FormShown());
  EXPECT_EQ(list->count(), 0);
  EXPECT_EQ(console.windowTitle(), QStringLiteral("HOX Client Console"));
  console.WriteConsoleLine(QStringLiteral("err"), HoxLogWriter::CategoryColor(CatErro));
  console.WriteConsoleLine(QStringLiteral("msg"), HoxLogWriter::CategoryColor(CatMesg));
  console.WriteConsoleLine(QStringLiteral("conn"), HoxLogWriter::CategoryColor(CatConn));
  console.WriteConsoleLine(QStringLiteral("info"), HoxLogWriter::CategoryColor(CatInfo));
  EXPECT_EQ(list->item(0)->text(), QStringLiteral("info"));
  EXPECT_EQ(list->item(0)->foreground().color(), QColor(0, 255, 255));
  EXPECT_EQ(list->item(1)->foreground().color(), QColor(255, 255, 0));
  EXPECT_EQ(list->item(2)->foreground().color(), QColor(0, 255, 0));
  EXPECT_EQ(list->item(3)->foreground().color(), QColor(255, 0, 0));
  for (int i = 0; i < 200; ++i)
    console.WriteConsoleLine(QString::number(i), 0xFFFFFF);
  EXPECT_EQ(list->count(), 150);
  EXPECT_EQ(list->item(0)->text(), QStringLiteral("199"));
  EXPECT_EQ(list->item(149)->text(), QStringLiteral("50"));
  console.findChild<QAction *>(QStringLiteral("mnuClear"))->trigger();
  console.WriteConsoleLine(QStringLiteral("only"), 0xFF);
  EXPECT_EQ(list->count(), 1);
  console.findChild<QAction *>(QStringLiteral("mnuExit"))->trigger();
  EXPECT_FALSE(console.FormShown());
  console.WriteConsoleLine(QStringLiteral("ignored"), 0xFF);
  console.show();
  EXPECT_EQ(list->count(), 0);
}

// The console gets the same text as the file line, here for the listener source U, coloured by the
// category.
TEST_F(LogFixture, TheWriterFeedsTheConsole) {
  frmConsole window;
  client.setConsoleSink([&window](const QString &l, quint32 c) { window.WriteConsoleLine(l, c); });
  window.show();
  client.LogEvent(SrcListener, CatErro, 3, QStringLiteral("Connection Error"), QString(), QString(),
                  1);
  auto *list = window.findChild<QListWidget *>(QStringLiteral("lstLog"));
  ASSERT_EQ(list->count(), 1);
  EXPECT_EQ(list->item(0)->text(), QStringLiteral("U 14:05:09.042 3   ERRO Connection Error"));
  EXPECT_EQ(list->item(0)->foreground().color(), QColor(255, 0, 0));
}

} // namespace

// The records' defaults, the values read from the cache, the extract statements and the readers
// run on a cache made here.

#include "mailbox_editor/core/modAdminLoaders.h"
#include "mailbox_editor/core/modEmailLoader.h"
#include "mailbox_editor/core/modGreetingLoader.h"
#include "mailbox_editor/core/modTLXGlobals.h"
#include "mailbox_editor/core/modTLXRecords.h"
#include "platform/db/Connection.h"
#include "platform/runtime/Error.h"
#include "platform/runtime/Format.h"
#include "platform/ui/MsgBox.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/TestHelpers.h"

#include <gtest/gtest.h>

#include <QDate>

#include <functional>
#include <ostream>

namespace {

using namespace tlx;
using plat::ui::MsgBoxRecorder;

plat::OleDate at(const char *text) {
  return *plat::parseDateTime(QLatin1String(text));
}

TEST(TLXRecords, ResetsGiveTheDefaultsOfEachKindOfSlot) {
  const int year = QDate::currentDate().year();
  NotifyRule rule;
  ResetNotifyRule(rule, 4);
  EXPECT_FALSE(rule.InDatabase || rule.Active || rule.Changed || rule.Pager || rule.Urgent);
  EXPECT_EQ(rule.DateStart.date(), QDate(year, 1, 1));
  EXPECT_EQ(rule.DateStop.date(), QDate(year, 12, 31));
  EXPECT_EQ(rule.TimeStart, at("12:00 AM"));
  EXPECT_EQ(rule.TimeStop, at("11:59 PM"));
  EXPECT_EQ(rule.DaysOfWeek, "SuMoTuWeThFrSa");
  EXPECT_EQ(rule.Description, "Notify Rule #4");
  EXPECT_EQ(rule.NotifyType, "Ca");
  EXPECT_EQ(rule.NotifyFile, "Default.cf");
  EXPECT_EQ(rule.MaxAttempts, 1);
  EXPECT_TRUE(rule.PhoneNumber.isEmpty() && rule.MessageType.isEmpty());

  LocatorEntry entry;
  ResetLocatorEntry(entry, 9);
  EXPECT_EQ(entry.Description, "Locator Number #9");
  EXPECT_EQ(entry.Method, "Ca");
  EXPECT_EQ(entry.TimeStart, at("00:00"));
  EXPECT_EQ(entry.TimeStop, at("23:59"));

  RecFileInfo info;
  info.OnServer = info.Changed = info.RenamePending = true;
  info.FileSize = 99;
  ResetRecFileInfo(info, 10, QStringLiteral("101"));
  EXPECT_EQ(info.FileName, "101.GRS");
  EXPECT_EQ(info.InfoText, "Not Recorded");
  EXPECT_FALSE(info.OnServer || info.Changed || info.RenamePending);
  EXPECT_EQ(info.FileSize, 0);
  EXPECT_TRUE(info.FileDate.isZero());
  EXPECT_TRUE(info.Rule.Description.isEmpty());
  EXPECT_EQ(info.Rule.DaysOfWeek, "SuMoTuWeThFrSa");

  const char *names[] = {"101.gr1", "101.gr2", "101.gr3", "101.gr4", "101.gr5",
                         "101.gr6", "101.gr7", "101.gr8", "101.gr9", "101.GRS",
                         "101.GRT", "101.GRB", "101.GRI", "101.SIG"};
  for (int slot = 1; slot <= kRecFileSlots; ++slot)
    EXPECT_EQ(DefaultRecFileName(slot, QStringLiteral("101")), QLatin1String(names[slot - 1]));
}

TEST(TLXRecords, InfoTextShowsDateAndLength) {
  const plat::OleDate when = at("3/5/2024 14:07:09");
  const struct {
    std::int32_t size;
    const char *text;
  } cases[] = {
      {66000, "Recorded 03/05/2024 02:07 PM 22.0 seconds"},
      {4500, "Recorded 03/05/2024 02:07 PM 1.5 seconds"},
      {1050, "Recorded 03/05/2024 02:07 PM 0.4 seconds"},
      {0, "Not Recorded"},
      {-1, "Not Recorded"},
  };
  for (const auto &c : cases)
    EXPECT_EQ(RecFileInfoText(when, c.size), QLatin1String(c.text)) << c.size;
}

TEST(TLXRecords, RecordingExtensionsMapToTheirSlots) {
  const struct {
    const char *ext;
    int slot;
    bool active;
  } cases[] = {
      {"SIG", 14, true},  {"GRS", 10, true}, {"GDS", 10, false}, {"GRT", 11, true},
      {"GDT", 11, false}, {"GRB", 12, true}, {"GDB", 12, false}, {"GRI", 13, true},
      {"GDI", 13, false}, {"GR1", 1, true},  {"GD9", 9, false},  {"GR5X", 5, true},
      {"GR0", 0, false},  {"GRX", 0, false}, {"SG", 0, false},   {"GR", 0, false},
      {"", 0, false},     {"WAV", 0, false},
  };
  for (const auto &c : cases) {
    bool active = false;
    EXPECT_EQ(RecFileSlot(QLatin1String(c.ext), active), c.slot) << c.ext;
    if (c.slot != 0) {
      EXPECT_EQ(active, c.active) << c.ext;
    }
  }
}

TEST(TLXRecords, CacheValuesConvertOrRaiseTheClassicErrors) {
  EXPECT_TRUE(CacheFlag(QVariant(qint64(-1))));
  EXPECT_FALSE(CacheFlag(QVariant(qint64(0))));
  EXPECT_TRUE(CacheFlag(QVariant(QStringLiteral("True"))));
  EXPECT_EQ(CacheDate(QVariant(QStringLiteral("2024-01-01 00:00:00"))), at("1/1/2024"));
  EXPECT_EQ(CacheDate(QVariant(QStringLiteral("1899-12-30 19:30:00"))), at("7:30 PM"));
  EXPECT_EQ(CacheLong(QVariant(qint64(7))), 7);
  EXPECT_EQ(CacheInt(QVariant(2.5)), 2);
  EXPECT_EQ(CacheText(QVariant(qint64(3))), "3");

  const std::function<void()> failing[] = {
      [] { CacheText(QVariant()); },
      [] { CacheFlag(QVariant()); },
      [] { CacheDate(QVariant()); },
      [] { CacheLong(QVariant()); },
  };
  for (const auto &f : failing) {
    try {
      f();
      ADD_FAILURE() << "a Null converted";
    } catch (const plat::Error &e) {
      EXPECT_EQ(e.number(), 94);
    }
  }
  const std::function<void()> mismatched[] = {
      [] { CacheFlag(QVariant(QStringLiteral("maybe"))); },
      [] { CacheDate(QVariant(QStringLiteral("soon"))); },
      [] { CacheLong(QVariant(QStringLiteral("x1"))); },
  };
  for (const auto &f : mismatched) {
    try {
      f();
      ADD_FAILURE() << "a wrong value converted";
    } catch (const plat::Error &e) {
      EXPECT_EQ(e.number(), 13);
    }
  }
  EXPECT_THROW(CacheInt(QVariant(qint64(40000))), plat::Error);
}

TEST(TLXRecords, ExtractStatementsQuoteTheMailbox) {
  const QString mbx = QStringLiteral("1'2\"3");
  EXPECT_EQ(ExtractMBXEXT(mbx, MailboxForm::Quoted),
            "SQL SELECT MBXEXT.* INTO tmpMBXEXT FROM MBXEXT WHERE (((MBXEXT.MAILBOX)='1''2\"3'));");
  EXPECT_EQ(ExtractMBXEXTCOS(QStringLiteral("101"), MailboxForm::DoubleQuoted),
            "SQL SELECT MBXEXT.*, COS.* INTO tmpMBXEXTCOS FROM MBXEXT LEFT JOIN COS ON MBXEXT.COS "
            "= COS.NAME WHERE (((MBXEXT.MAILBOX)=\"101\"));");
  EXPECT_EQ(ExtractGreetingRules(mbx),
            "SQL SELECT GreetingRules.* INTO tmpGreetingRules FROM GreetingRules WHERE "
            "(((GreetingRules.MAILBOX)=\"1'2\"\"3\"));");
  EXPECT_EQ(ExtractNotifyRules(QStringLiteral("101")),
            "SQL SELECT NotifyRules.* INTO tmpNotifyRules FROM NotifyRules WHERE "
            "NotifyRules.Mailbox='101'");
  EXPECT_EQ(ExtractEmailDirectoryPersonal(QStringLiteral("101")),
            "SQL SELECT EmailDirectory.* INTO tmpEmailDirectory FROM EmailDirectory WHERE "
            "(EmailDirectory.Mailbox='101') AND (EmailDirectory.DirType = 'P')");
  EXPECT_EQ(ExtractAllMBXEXTMaster(), "SQL SELECT MBXEXT.* INTO tmpMBXEXT  FROM MBXEXT");
  EXPECT_EQ(ExtractAllEmailDirectoryMaster(),
            "SQL SELECT EmailDirectory.* INTO tmpEmailDirectory FROM EmailDirectory ");
}

// The statements as the loaders' tables give them, piece by piece.
TEST(TLXRecords, ExtractStatementsAsWritten) {
  const struct {
    QString built;
    const char *golden;
  } cases[] = {
      {ExtractUserAdvancedSettings(QStringLiteral("101"), MailboxForm::DoubleQuoted),
       "SQL SELECT UserAdvancedSettings.* INTO tmpUserAdvancedSettings FROM UserAdvancedSettings "
       "WHERE (((UserAdvancedSettings.MAILBOX)=\"101\"));"},
      {ExtractUserAdvancedSettings(QStringLiteral("101"), MailboxForm::Quoted),
       "SQL SELECT UserAdvancedSettings.* INTO tmpUserAdvancedSettings FROM UserAdvancedSettings "
       "WHERE (((UserAdvancedSettings.MAILBOX)='101'));"},
      {ExtractLocatorNumbers(QStringLiteral("O'1")),
       "SQL SELECT LocatorNumbers.* INTO tmpLocatorNumbers FROM LocatorNumbers WHERE "
       "LocatorNumbers.Mailbox='O''1'"},
      {ExtractEmailTextReplies(QStringLiteral("101")),
       "SQL SELECT EmailTextReplies.* INTO tmpEmailTextReplies FROM EmailTextReplies WHERE "
       "(EmailTextReplies.Mailbox='101')"},
      {ExtractAccounts(QStringLiteral("101")),
       "SQL SELECT Accounts.* INTO tmpAccounts FROM Accounts WHERE (Accounts.Mailbox='101')"},
      {ExtractAllMBXEXT(), "SQL SELECT MBXEXT.* INTO tmpMBXEXT FROM MBXEXT"},
      {ExtractAllEmailDirectory(),
       "SQL SELECT EmailDirectory.* INTO tmpEmailDirectory FROM EmailDirectory"},
      {ExtractAllCOS(), "SQL SELECT COS.* INTO tmpCOS FROM COS"},
  };
  for (const auto &c : cases)
    EXPECT_EQ(c.built, QString::fromLatin1(c.golden));
}

// A cache made by hand, for what the server's tables cannot hold.
class CacheReaders : public ::testing::Test {
protected:
  void SetUp() override {
    gstrAppPath = suite::test::freshDir(QString::fromLatin1(
                      ::testing::UnitTest::GetInstance()->current_test_info()->name())) +
                  QLatin1Char('/');
    gstrMailbox = QStringLiteral("101");
    cn.open(CacheFilePath(), plat::db::Connection::OpenMode::CreateIfMissing);
    MsgBoxRecorder::clear();
  }
  void TearDown() override { MsgBoxRecorder::clear(); }

  QStringList shownTexts() const { return MsgBoxRecorder::texts(); }

  plat::db::Connection cn;
};

TEST_F(CacheReaders, ClassesOfServiceAreListedInNameOrderAndStopAtADuplicate) {
  cn.execute(QStringLiteral("CREATE TABLE tmpCOS (NAME TEXT, GENERAL TEXT)"));
  for (const char *name : {"staff", "ADMIN", "Basic", "STAFF", "zeta"})
    cn.execute(QStringLiteral("INSERT INTO tmpCOS (NAME) VALUES (?)"), {QLatin1String(name)});
  LoadCOSLIst(nullptr, cn);
  ASSERT_TRUE(gcolCOSNames);
  EXPECT_EQ(*gcolCOSNames, QStringList({"ADMIN", "Basic", "staff"}));
  ASSERT_EQ(MsgBoxRecorder::shown().size(), 1);
  EXPECT_TRUE(shownTexts().first().startsWith(QLatin1String("Error 457 ")));
  EXPECT_EQ(MsgBoxRecorder::shown().first().flags, plat::ui::Exclamation);
}

TEST_F(CacheReaders, AClassOfServiceWithoutANameIsLeftOutAndTheRestListed) {
  cn.execute(QStringLiteral("CREATE TABLE tmpCOS (NAME TEXT, GENERAL TEXT)"));
  cn.execute(QStringLiteral("INSERT INTO tmpCOS (NAME) VALUES (NULL), ('BASIC'), ('ADMIN')"));
  LoadCOSLIst(nullptr, cn);
  ASSERT_TRUE(gcolCOSNames);
  EXPECT_EQ(*gcolCOSNames, QStringList({"ADMIN", "BASIC"}));
  EXPECT_TRUE(shownTexts().isEmpty()) << shownTexts().join('\n').toStdString();
}

TEST_F(CacheReaders, DirectoryWithoutUniqueNumbersCannotBePrepared) {
  const char *cases[] = {"(1, 'P'), (1, 'P')", "(1, 'P'), (NULL, 'P')"};
  for (const char *rows : cases) {
    cn.execute(QStringLiteral("DROP TABLE IF EXISTS tmpEmailDirectory"));
    cn.execute(QStringLiteral("CREATE TABLE tmpEmailDirectory (UniqueID INTEGER, DirType TEXT)"));
    cn.execute(QStringLiteral("INSERT INTO tmpEmailDirectory VALUES ") + QLatin1String(rows));
    EXPECT_FALSE(CloneEmailDirectory(cn)) << rows;
  }
  EXPECT_TRUE(shownTexts().isEmpty());
}

TEST_F(CacheReaders, PreparedDirectoryNumbersNewRowsAndKeepsFlagsFalse) {
  cn.execute(QStringLiteral("CREATE TABLE tmpEmailDirectory (UniqueID INTEGER, DirType TEXT)"));
  cn.execute(QStringLiteral("INSERT INTO tmpEmailDirectory VALUES (7, 'P'), (3, 'M')"));
  ASSERT_TRUE(CloneEmailDirectory(cn)); // no tmpAccounts: passed over
  cn.execute(QStringLiteral("INSERT INTO tmpEmailDirectory (DirType, New) VALUES ('P', -1)"));
  auto rs = cn.openRecordset(QStringLiteral(
      "SELECT UniqueID, Changed, New, Deleted FROM tmpEmailDirectory ORDER BY UniqueID"));
  ASSERT_EQ(rs.recordCount(), 3);
  rs.moveLast();
  EXPECT_EQ(rs.field(0).toInt(), 8);
  EXPECT_EQ(rs.field(2).toInt(), -1);
  EXPECT_EQ(rs.field(3).toInt(), 0); // never Null
  rs.moveFirst();
  EXPECT_EQ(rs.field(1).toInt(), 0);
  EXPECT_THROW(cn.execute(QStringLiteral("INSERT INTO tmpEmailDirectory (UniqueID) VALUES (7)")),
               plat::Error);
}

TEST_F(CacheReaders, AdvancedSettingsWithoutARowAreAllFalse) {
  cn.execute(QStringLiteral("CREATE TABLE tmpUserAdvancedSettings (MAILBOX TEXT, "
                            "GreetingsAdvanced BIT, NotifyAdvanced BIT, LocatorAdvanced BIT)"));
  gAdvSettings = AdvancedSettings{true, true, true, true, true, true, true};
  LoadAdvancedSettings(cn);
  EXPECT_EQ(gAdvSettings, AdvancedSettings{});
  cn.execute(QStringLiteral("INSERT INTO tmpUserAdvancedSettings VALUES ('101', 0, -1, 0)"));
  LoadAdvancedSettings(cn);
  EXPECT_TRUE(gAdvSettings.InDatabase && gAdvSettings.NotifyAdvancedLoaded &&
              gAdvSettings.NotifyAdvanced);
  EXPECT_FALSE(gAdvSettings.GreetingsAdvanced || gAdvSettings.LocatorAdvancedLoaded);
}

} // namespace

// The six settings loaders end to end against the simulator's demo data.

#include "mailbox_editor/core/frmMain.h"
#include "mailbox_editor/core/modAdminLoaders.h"
#include "mailbox_editor/core/modEmailLoader.h"
#include "mailbox_editor/core/modGreetingLoader.h"
#include "mailbox_editor/core/modLoaderFamily.h"
#include "mailbox_editor/core/modLocatorLoader.h"
#include "mailbox_editor/core/modLogging.h"
#include "mailbox_editor/core/modMainEntries.h"
#include "mailbox_editor/core/modNotifyLoader.h"
#include "mailbox_editor/core/modTLXGlobals.h"
#include "mailbox_editor/core/modTLXRecords.h"
#include "mailbox_editor/core/modTLXSchema.h"
#include "platform/db/Catalog.h"
#include "platform/db/Connection.h"
#include "platform/runtime/Format.h"
#include "platform/ui/MsgBox.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/TestHelpers.h"
#include "tools/server_sim/DemoSeed.h"
#include "tools/server_sim/ServerDatabase.h"
#include "tools/server_sim/ServerSim.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QDir>
#include <QFile>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QStatusBar>

#include <functional>
#include <ostream>

#include <memory>

namespace {

using namespace tlx;
using plat::ui::MsgBoxRecorder;

plat::OleDate at(const char *text) {
  return *plat::parseDateTime(QLatin1String(text));
}

struct NamedLoader {
  const char *name;
  bool (*run)(const LoaderView &);
};

const NamedLoader kLoaders[] = {
    {"DSGetUserNotifySettings", DSGetUserNotifySettings},
    {"DSGetLocatorSettings", DSGetLocatorSettings},
    {"DSGetEMailSettings", DSGetEMailSettings},
    {"DSGetEMailMasterList", DSGetEMailMasterList},
    {"DSGetSubscribers", DSGetSubscribers},
    {"DSGetGreetings", DSGetGreetings},
};

class Loaders : public ::testing::Test {
protected:
  void SetUp() override {
    const QString name =
        QString::fromLatin1(::testing::UnitTest::GetInstance()->current_test_info()->name());
    ASSERT_TRUE(server.start(suite::test::freshDir(name + QStringLiteral("_sim"))))
        << server.errorString().toStdString();
    gstrAppPath = suite::test::freshDir(name + QStringLiteral("_app")) + QLatin1Char('/');
    gstrServerIPAddress = server.ftpAddress();
    logIn(QStringLiteral("101"), QStringLiteral("1234"));
    MsgBoxRecorder::clear();
    view = {&status, &progress};
  }
  void TearDown() override {
    server.stop();
    MsgBoxRecorder::clear();
  }

  static void logIn(const QString &mailbox, const QString &password) {
    gstrMailbox = mailbox;
    gstrPassword = password;
  }

  // Changes the server's data before a load.
  void serverSql(const QString &sql) {
    sim::ServerDatabase db;
    QString error;
    ASSERT_TRUE(db.open(server.databasePath(), &error)) << error.toStdString();
    const auto r = db.exec(sql);
    ASSERT_TRUE(r.ok) << r.error.toStdString();
  }

  static QStringList boxes() { return MsgBoxRecorder::texts(); }

  QStringList dcmdLines() const {
    return server.receivedLines().filter(QRegularExpression(QStringLiteral("^DCMD ")));
  }

  // The load left the window idle: progress hidden, status empty.
  void expectIdle() const {
    EXPECT_TRUE(progress.isHidden());
    EXPECT_TRUE(status.currentMessage().isEmpty());
  }

  sim::ServerSim server;
  QStatusBar status;
  QProgressBar progress;
  LoaderView view;
};

// The demo mailbox 101 is loaded. NtyNumber is first set to a value the server does not hold, so
// the later check for 5551234 proves that the load overwrote it.
TEST_F(Loaders, NotificationSettingsOfTheDemoMailbox) {
  gNotifySettings.NtyNumber = QStringLiteral("stale");
  ASSERT_TRUE(DSGetUserNotifySettings(view)) << boxes().join('\n').toStdString();
  EXPECT_TRUE(boxes().isEmpty()) << boxes().join('\n').toStdString();
  expectIdle();
  // The four statements go out in this order. The extracts quote the mailbox in different forms,
  // and the assertion pins each form.
  EXPECT_EQ(dcmdLines(),
            QStringList({"DCMD " + ExtractMBXEXT("101", MailboxForm::Quoted),
                         "DCMD " + ExtractMBXEXTCOS("101", MailboxForm::Quoted),
                         "DCMD " + ExtractNotifyRules("101"),
                         "DCMD " + ExtractUserAdvancedSettings("101", MailboxForm::DoubleQuoted)}));

  const UserNotifySettings &s = gNotifySettings;
  // The working settings equal the loaded snapshot straight after a load, so nothing reads as
  // changed until the user edits it.
  EXPECT_EQ(s, gNotifySettingsLoaded);
  EXPECT_EQ(s.MbxNotify, "Ti Pg");
  EXPECT_EQ(s.NtyTime, at("7:30 PM"));
  EXPECT_EQ(s.NtyNumber, "5551234");
  EXPECT_EQ(s.CosNotifyFile, "night.cf");
  ASSERT_TRUE(gcolCFFiles);
  EXPECT_EQ(*gcolCFFiles, QStringList({"Default.cf", "night.cf", "special.cf"}));
  EXPECT_TRUE(gAdvSettings.InDatabase && gAdvSettings.GreetingsAdvanced &&
              gAdvSettings.LocatorAdvanced && !gAdvSettings.NotifyAdvanced);

  // Rules are indexed by their number from 1. Rules 1 and 2 come from server rows. The loop below
  // checks that every slot from 3 to 9, which has no row, holds exactly what ResetNotifyRule gives
  // for that number.
  const NotifyRule &r1 = s.Rules[1];
  EXPECT_TRUE(r1.InDatabase && r1.Active && r1.Urgent && !r1.Pager && !r1.Changed);
  EXPECT_EQ(r1.DateStart, at("1/1/2024"));
  EXPECT_EQ(r1.DateStop, at("12/31/2030"));
  EXPECT_EQ(r1.TimeStop, at("11:59 PM"));
  EXPECT_EQ(r1.Description, "Urgent to mobile");
  EXPECT_EQ(r1.MessageType, "VE");
  EXPECT_EQ(r1.FromMailbox, "");
  EXPECT_EQ(r1.MaxAttempts, 3);
  const NotifyRule &r2 = s.Rules[2];
  EXPECT_TRUE(r2.Pager && !r2.Active && !r2.Urgent);
  EXPECT_EQ(r2.NotifyType, "Cf");
  EXPECT_EQ(r2.NotifyFile, "night.cf");
  EXPECT_EQ(r2.DaysOfWeek, "SuSa");
  EXPECT_EQ(r2.FromMailbox, "102");
  for (int n = 3; n <= 9; ++n) {
    NotifyRule expected;
    ResetNotifyRule(expected, n);
    EXPECT_EQ(s.Rules[n], expected) << n;
  }
  // The cache is the download of this log-on.
  EXPECT_TRUE(QFile::exists(gstrAppPath + "tlxdata.mdb"));
}

// Nulls in the mailbox row, a Null advanced flag and Null or empty rule fields are seeded first.
// Rows numbered 0, 3, 4, 5 and 6 are then added. Rows 3, 5 and 6 each carry Nulls in chosen
// columns, and row 4 carries none.
TEST_F(Loaders, NotificationNullsAndBadRows) {
  serverSql(QStringLiteral(
      "UPDATE MBXEXT SET MBXNOTIFY = NULL, NTYTIME = NULL, NTYNUMBER = NULL WHERE MAILBOX = '101';"
      "UPDATE COS SET VMAIL3 = 'Vw Cfspecial.cf Xy' WHERE NAME = 'STANDARD';"
      "UPDATE UserAdvancedSettings SET LocatorAdvanced = NULL WHERE MAILBOX = '101';"
      "UPDATE NotifyRules SET MessageType = NULL, MaxAttempts = NULL, Description = '', "
      "  DaysOfWeek = '' WHERE RuleNumber = 1;"
      "INSERT INTO NotifyRules (Mailbox, RuleNumber, Active, DateStart, DateStop, TimeStart, "
      "  TimeStop, DaysOfWeek, Description, PhoneNumber, NotifyFile, NotifyType, Pager) VALUES "
      "  ('101', 0, 0, '1/1/2024', '1/2/2024', '1:00 AM', '2:00 AM', '', 'x', '1', 'a', 'Ca', 0),"
      "  ('101', 3, 0, '1/1/2024', '1/2/2024', '1:00 AM', '2:00 AM', '', 'x', NULL, 'a', 'Ca', 0),"
      "  ('101', 4, 0, '1/1/2024', '1/2/2024', '1:00 AM', '2:00 AM', '', 'x', '1', 'a', 'Ca', 0),"
      "  ('101', 5, NULL, NULL, '1/2/2024', '1:00 AM', '2:00 AM', '', 'five', '5', 'a', 'Ca', "
      "NULL),"
      "  ('101', 6, -1, '1/1/2024', NULL, '1:00 AM', NULL, '', 'six', '6', 'a', 'Ca', "
      "-1);"));
  ASSERT_TRUE(DSGetUserNotifySettings(view));
  expectIdle();
  const UserNotifySettings &s = gNotifySettings;
  // A Null MBXNOTIFY or NTYNUMBER reads as a single space. A Null NTYTIME reads as the new-entry
  // time of 10:00 AM.
  EXPECT_EQ(s.MbxNotify, " ");
  EXPECT_EQ(s.NtyTime, at("10:00 AM"));
  EXPECT_EQ(s.NtyNumber, " ");
  // The expected file comes from the COS value 'Vw Cfspecial.cf Xy': it is the text after Cf in
  // the word that starts with Cf.
  EXPECT_EQ(s.CosNotifyFile, "special.cf");
  // A Null flag of the advanced settings reads as False; the others still read.
  EXPECT_TRUE(gAdvSettings.InDatabase && gAdvSettings.GreetingsAdvanced &&
              !gAdvSettings.LocatorAdvanced);
  // On rule 1, a Null MessageType gives a space and a Null MaxAttempts gives 0. The empty
  // Description and DaysOfWeek give the numbered description and all seven days. None of these
  // fields is named in the box below.
  EXPECT_EQ(s.Rules[1].MessageType, " ");
  EXPECT_EQ(s.Rules[1].MaxAttempts, 0);
  EXPECT_EQ(s.Rules[1].Description, "Notify Rule #1");
  EXPECT_EQ(s.Rules[1].DaysOfWeek, "SuMoTuWeThFrSa");
  // A field that does not read keeps a new rule's value; the row and every row after it load.
  EXPECT_EQ(boxes(), QStringList({"LoadNotifyRules: Invalid RuleNumber=0",
                                  "Some stored values could not be read; they show as for a new "
                                  "entry, which a Done sends only for an entry you change:\r\n"
                                  "Notify Rule #3 (PhoneNumber)\r\n"
                                  "Notify Rule #5 (Active, DateStart, Pager)\r\n"
                                  "Notify Rule #6 (DateStop, TimeStop)"}));
  EXPECT_TRUE(s.Rules[3].InDatabase);
  EXPECT_EQ(s.Rules[3].Description, "x");
  EXPECT_EQ(s.Rules[3].PhoneNumber, "");
  EXPECT_EQ(s.Rules[3].NotifyFile, "a");
  EXPECT_TRUE(s.Rules[4].InDatabase);
  EXPECT_EQ(s.Rules[4].Description, "x");
  EXPECT_EQ(s.Rules[4].PhoneNumber, "1");
  const NotifyRule &five = s.Rules[5];
  // For row 5, a Null Active and a Null Pager read as false, and a Null DateStart takes
  // DefaultDateStart. The row still counts as stored, and it is not marked changed.
  EXPECT_TRUE(five.InDatabase && !five.Changed && !five.Active && !five.Pager);
  EXPECT_EQ(five.DateStart, DefaultDateStart());
  EXPECT_EQ(five.DateStop, at("1/2/2024"));
  EXPECT_EQ(five.Description, "five");
  EXPECT_EQ(five.PhoneNumber, "5");
  const NotifyRule &six = s.Rules[6];
  // Row 6 stores -1 for Active and Pager, and -1 reads as true.
  EXPECT_TRUE(six.InDatabase && six.Active && six.Pager);
  EXPECT_EQ(six.DateStop, DefaultDateStop());
  EXPECT_EQ(six.PhoneNumber, "6");
  // Each is in the error log.
  QFile log(ErrorLogPath());
  ASSERT_TRUE(log.open(QIODevice::ReadOnly));
  const QString logged = QString::fromLatin1(log.readAll());
  EXPECT_TRUE(logged.contains("Notify Rule #5: Active, DateStart, Pager Null or unreadable"))
      << logged.toStdString();
  EXPECT_TRUE(logged.contains("UserAdvancedSettings: LocatorAdvanced Null or unreadable"));
}

// The loader must fail with a single exclamation box when the mailbox row is missing.
TEST_F(Loaders, NotificationWithoutTheMailboxRowFails) {
  // Logged on by its extension: no MBXEXT row has that number as its mailbox.
  logIn(QStringLiteral("210"), QStringLiteral("4444"));
  // This marker proves that the failed load leaves the previous notification settings untouched.
  gNotifySettings.NtyNumber = QStringLiteral("kept");
  EXPECT_FALSE(DSGetUserNotifySettings(view));
  EXPECT_EQ(boxes(), QStringList({"Error reading Mailbox record!"}));
  EXPECT_EQ(MsgBoxRecorder::shown().first().flags, plat::ui::Exclamation);
  EXPECT_EQ(gNotifySettings.NtyNumber, "kept");
  expectIdle();
}

// Renaming the cfiles folder on the simulator makes the command-file listing fail. The loader then
// asks a Yes/No question.
TEST_F(Loaders, CommandFileListingThatFailsAsksWhetherToGoOn) {
  QDir(server.filesRoot()).rename(QStringLiteral("cfiles"), QStringLiteral("gone"));
  // Yes continues the load with an empty file list, and the loader still returns true.
  MsgBoxRecorder::answerNext(plat::ui::Yes);
  EXPECT_TRUE(DSGetUserNotifySettings(view));
  ASSERT_TRUE(gcolCFFiles);
  EXPECT_TRUE(gcolCFFiles->isEmpty());

  MsgBoxRecorder::clear();
  // No ends the load as a failure. The generic read error follows the question, so two boxes are
  // expected in this order.
  MsgBoxRecorder::answerNext(plat::ui::No);
  EXPECT_FALSE(DSGetUserNotifySettings(view));
  EXPECT_EQ(boxes(), QStringList({"Unable to getlist of *.CF files for Advanced Notify Rules.  "
                                  "Continue?",
                                  "Unable to read info from server."}));
  EXPECT_EQ(MsgBoxRecorder::shown().first().flags, plat::ui::YesNo);
}

TEST_F(Loaders, LocatorNumbersOfTheDemoMailbox) {
  ASSERT_TRUE(DSGetLocatorSettings(view));
  EXPECT_TRUE(boxes().isEmpty()) << boxes().join('\n').toStdString();
  expectIdle();
  // Locator loading sends only two statements: the numbers extract and the advanced settings with
  // plain quoting.
  EXPECT_EQ(dcmdLines(),
            QStringList({"DCMD " + ExtractLocatorNumbers("101"),
                         "DCMD " + ExtractUserAdvancedSettings("101", MailboxForm::Quoted)}));
  EXPECT_EQ(gLocatorEntries, gLocatorEntriesLoaded);
  const LocatorEntry &e1 = gLocatorEntries[1];
  EXPECT_TRUE(e1.InDatabase && e1.Active);
  EXPECT_EQ(e1.TimeStart, at("9:00 AM"));
  EXPECT_EQ(e1.DaysOfWeek, "MoTuWeThFr");
  EXPECT_EQ(e1.Description, "Desk phone");
  EXPECT_EQ(e1.PhoneNumber, "5551111");
  // Entry 2 comes from a server row. Its days and description match the all-days and
  // numbered-description values that a new entry gets.
  const LocatorEntry &e2 = gLocatorEntries[2];
  EXPECT_EQ(e2.Method, "Bl");
  EXPECT_EQ(e2.DaysOfWeek, "SuMoTuWeThFrSa");
  EXPECT_EQ(e2.Description, "Locator Number #2");
  for (int n = 3; n <= 9; ++n) {
    LocatorEntry expected;
    ResetLocatorEntry(expected, n);
    EXPECT_EQ(gLocatorEntries[n], expected) << n;
  }
  EXPECT_TRUE(gAdvSettings.LocatorAdvanced);
}

// Four rows are added. Row 0 is invalid, row 5 has a Null PhoneNumber, row 6 is complete, and row
// 7 has a Null Active and a Null TimeStart.
TEST_F(Loaders, LocatorRowThatDoesNotReadIsNamedAndTheRestLoad) {
  serverSql(QStringLiteral(
      "INSERT INTO LocatorNumbers VALUES ('101', 0, 0, '1/1/2024', '1/2/2024', '1:00 AM', "
      "  '2:00 AM', '', '', 'Ca', '1'),"
      "  ('101', 5, -1, '1/1/2024', '1/2/2024', '1:00 AM', '2:00 AM', '', '', 'Bl', NULL),"
      "  ('101', 6, -1, '1/1/2024', '1/2/2024', '1:00 AM', '2:00 AM', '', '', 'Bl', '6'),"
      "  ('101', 7, NULL, '1/1/2024', '1/2/2024', NULL, '2:00 AM', '', '', 'Bl', '7');"));
  ASSERT_TRUE(DSGetLocatorSettings(view));
  EXPECT_EQ(boxes(), QStringList({"LoadLocatorNumbers: Invalid RuleNumber=0",
                                  "Some stored values could not be read; they show as for a new "
                                  "entry, which a Done sends only for an entry you change:\r\n"
                                  "Locator Number #5 (PhoneNumber)\r\n"
                                  "Locator Number #7 (Active, TimeStart)"}));
  // The demo's own entry 2 still loads alongside the bad rows, so one unreadable row does not
  // disturb the others.
  EXPECT_EQ(gLocatorEntries[2].PhoneNumber, "5552222");
  EXPECT_TRUE(gLocatorEntries[5].InDatabase);
  EXPECT_EQ(gLocatorEntries[5].Method, "Bl");
  EXPECT_EQ(gLocatorEntries[5].PhoneNumber, "");
  EXPECT_TRUE(gLocatorEntries[6].InDatabase);
  EXPECT_EQ(gLocatorEntries[6].PhoneNumber, "6");
  // Row 7 is kept: its Null Active reads as false, its Null TimeStart takes DefaultTimeStart, and
  // its phone number still loads.
  const LocatorEntry &seven = gLocatorEntries[7];
  EXPECT_TRUE(seven.InDatabase && !seven.Active);
  EXPECT_EQ(seven.TimeStart, DefaultTimeStart());
  EXPECT_EQ(seven.PhoneNumber, "7");
  expectIdle();
}

// The changed flag is set beforehand, so the check afterwards shows that a successful load clears
// it.
TEST_F(Loaders, EmailSettingsOfTheDemoMailbox) {
  gbEmailRepliesChanged = true;
  ASSERT_TRUE(DSGetEMailSettings(view));
  EXPECT_TRUE(boxes().isEmpty()) << boxes().join('\n').toStdString();
  expectIdle();
  EXPECT_FALSE(gbEmailRepliesChanged);
  EXPECT_EQ(gEmailReplies, gEmailRepliesLoaded);
  EXPECT_TRUE(gEmailReplies[1].InDatabase);
  EXPECT_EQ(gEmailReplies[2].ReplyText, "I am out of the office today.");
  for (int n = 3; n <= 9; ++n)
    EXPECT_EQ(gEmailReplies[n], EmailReply{}) << n;

  // OpenCache opens the downloaded cache. The personal directory holds two entries, both of type P
  // and both for mailbox 101.
  plat::db::Connection cn;
  OpenCache(cn);
  auto rs = cn.openRecordset(QStringLiteral(
      "SELECT Mailbox, DirType, Changed, New, Deleted FROM tmpEmailDirectory ORDER BY UniqueID"));
  ASSERT_EQ(rs.recordCount(), 2);
  for (; !rs.eof(); rs.moveNext()) {
    EXPECT_EQ(rs.field("Mailbox").toString(), "101");
    EXPECT_EQ(rs.field("DirType").toString(), "P");
    // OR-ing the three flags gives 0 only if Changed, New and Deleted are all zero, so no entry
    // starts out marked for sending.
    EXPECT_EQ(rs.field("Changed").toInt() | rs.field("New").toInt() | rs.field("Deleted").toInt(),
              0);
  }
  // Only the first accounts row is read here, and its Changed flag must be 0.
  auto accounts = cn.openRecordset(QStringLiteral("SELECT Changed FROM tmpAccounts"));
  EXPECT_EQ(accounts.recordCount(), 2);
  EXPECT_EQ(accounts.field(0).toInt(), 0);
}

// Reply 2 is replaced by a Null text and an invalid reply 0 is added. Slot 2 must stay stored with
// empty text rather than vanish.
TEST_F(Loaders, EmailReplyWithANullTextKeepsItsSlot) {
  serverSql(QStringLiteral("DELETE FROM EmailTextReplies WHERE ReplyNumber = 2;"
                           "INSERT INTO EmailTextReplies VALUES ('101', 0, 'zero');"
                           "INSERT INTO EmailTextReplies VALUES ('101', 2, NULL);"));
  ASSERT_TRUE(DSGetEMailSettings(view));
  EXPECT_EQ(boxes(), QStringList({"LoadEmailReplies: Invalid ReplyNumber=0",
                                  "Some stored values could not be read; they show as for a new "
                                  "entry, which a Done sends only for an entry you change:\r\n"
                                  "E-mail Reply #2 (ReplyText)"}));
  EXPECT_TRUE(gEmailReplies[2].InDatabase);
  EXPECT_EQ(gEmailReplies[2].ReplyText, "");
}

// This runs as mailbox 100. After the master list loads, the cache holds 6 directory entries and 5
// mailbox rows. None is flagged, and the personal load's accounts table is gone.
TEST_F(Loaders, MasterListCopiesEveryEntryAndMailbox) {
  logIn(QStringLiteral("100"), QStringLiteral("9999"));
  ASSERT_TRUE(DSGetEMailSettings(view)); // a personal load first: the master list replaces it
  ASSERT_TRUE(DSGetEMailMasterList(view));
  EXPECT_TRUE(boxes().isEmpty()) << boxes().join('\n').toStdString();
  expectIdle();
  plat::db::Connection cn;
  OpenCache(cn);
  EXPECT_EQ(cn.openRecordset(QStringLiteral("SELECT * FROM tmpEmailDirectory")).recordCount(), 6);
  EXPECT_EQ(cn.openRecordset(QStringLiteral("SELECT * FROM tmpMBXEXT")).recordCount(), 5);
  EXPECT_EQ(cn.openRecordset(QStringLiteral("SELECT Changed, New, Deleted FROM tmpEmailDirectory "
                                            "WHERE Changed OR New OR Deleted"))
                .recordCount(),
            0);
  EXPECT_FALSE(plat::db::Catalog(cn).hasTable(QStringLiteral("tmpAccounts")));
  // What the master-list window joins to find mailboxes without an entry of their own.
  auto missing = cn.openRecordset(QStringLiteral(
      "SELECT tmpMBXEXT.MAILBOX FROM tmpMBXEXT LEFT JOIN qrytmpEmailDirectoryMailboxes ON "
      "[tmpMBXEXT].[MAILBOX]=[qrytmpEmailDirectoryMailboxes].[MailBox] WHERE "
      "((([qrytmpEmailDirectoryMailboxes].[MailBox]) Is Null)) ORDER BY 1"));
  ASSERT_EQ(missing.recordCount(), 2);
  EXPECT_EQ(missing.field(0).toString(), "103");
}

// Loading subscribers fills the class-of-service list, 5 unflagged mailbox rows and 3 COS rows. It
// also fills the 6-row e-mail directory in the cache.
TEST_F(Loaders, SubscribersGetTheirFlagsAndTheClassesOfService) {
  logIn(QStringLiteral("100"), QStringLiteral("9999"));
  ASSERT_TRUE(DSGetSubscribers(view));
  EXPECT_TRUE(boxes().isEmpty()) << boxes().join('\n').toStdString();
  expectIdle();
  ASSERT_TRUE(gcolCOSNames);
  EXPECT_EQ(*gcolCOSNames, QStringList({"ADMIN", "BASIC", "STANDARD"}));
  plat::db::Connection cn;
  OpenCache(cn);
  auto rs = cn.openRecordset(QStringLiteral("SELECT Changed, New FROM tmpMBXEXT"));
  EXPECT_EQ(rs.recordCount(), 5);
  for (; !rs.eof(); rs.moveNext())
    EXPECT_EQ(rs.field(0).toInt() | rs.field(1).toInt(), 0);
  EXPECT_EQ(cn.openRecordset(QStringLiteral("SELECT * FROM tmpCOS")).recordCount(), 3);
  EXPECT_EQ(cn.openRecordset(QStringLiteral("SELECT * FROM tmpEmailDirectory")).recordCount(), 6);
}

// Slot 3 is marked changed first. It ends equal to a reset slot, which shows that the load
// rebuilds every slot.
TEST_F(Loaders, GreetingsOfTheDemoMailbox) {
  gRecFiles[3].Changed = true;
  ASSERT_TRUE(DSGetGreetings(view));
  EXPECT_TRUE(boxes().isEmpty()) << boxes().join('\n').toStdString();
  expectIdle();
  EXPECT_EQ(gRecFiles, gRecFilesLoaded);

  const RecFileInfo &main = gRecFiles[10];
  EXPECT_TRUE(main.OnServer && main.Active);
  EXPECT_EQ(main.FileName, "101.GRS");
  // Durations follow from the sizes at 3000 bytes per second. The 6000 bytes here show as 2.0
  // seconds, and slot 14's 1500 bytes as 0.5 seconds. The seconds of the file time are dropped
  // from the text.
  EXPECT_EQ(main.FileSize, 6000);
  EXPECT_EQ(main.FileDate, at("3/5/2024 14:07:09"));
  EXPECT_EQ(main.InfoText, "Recorded 03/05/2024 02:07 PM 2.0 seconds");
  EXPECT_TRUE(gRecFiles[1].Active && gRecFiles[1].OnServer);
  // Slot 11 is on the server under its GD name and is not active.
  EXPECT_TRUE(gRecFiles[11].OnServer && !gRecFiles[11].Active);
  EXPECT_EQ(gRecFiles[11].FileName, "101.GDT");
  EXPECT_TRUE(gRecFiles[14].OnServer && gRecFiles[14].Active);
  EXPECT_EQ(gRecFiles[14].InfoText, "Recorded 03/05/2024 02:07 PM 0.5 seconds");
  // These slots have no file in the demo data, and each equals its reset state for mailbox 101.
  for (int slot : {2, 3, 9, 12, 13}) {
    RecFileInfo expected;
    ResetRecFileInfo(expected, slot, QStringLiteral("101"));
    EXPECT_EQ(gRecFiles[slot], expected) << slot;
  }

  // The timed greeting's rule hangs off its recording slot. Rule 1 is stored and active but
  // unchanged.
  const GreetingRule &rule = gRecFiles[1].Rule;
  EXPECT_TRUE(rule.InDatabase && rule.Active && !rule.Changed);
  EXPECT_EQ(rule.TimeStart, at("8:00 AM"));
  EXPECT_EQ(rule.TimeStop, at("5:00 PM"));
  EXPECT_EQ(rule.DaysOfWeek, "MoTuWeThFr");
  EXPECT_EQ(rule.Description, "Office hours");
  EXPECT_TRUE(gAdvSettings.GreetingsAdvanced);
}

// Extra greeting files are written with a known size and modification time. The folder path
// messages/1/0 is where the simulator keeps this mailbox's files.
TEST_F(Loaders, GreetingListingMapsEveryExtensionToItsSlot) {
  const QDir folder(server.filesRoot() + QStringLiteral("/messages/1/0"));
  const QDateTime when(QDate(2023, 7, 1), QTime(6, 30, 0));
  const struct {
    const char *name;
    int bytes;
  } files[] = {{"101.GD2", 3000}, {"101.GR2", 4500}, {"101.GD3", 3000}, {"101.GR9", 3000},
               {"101.GRT", 0},    {"101.GDB", 3000}, {"101.GRI", 1500}, {"101.GR0", 3000},
               {"101.GRX", 3000}, {"101.SG", 3000},  {"101.GDS", 3000}};
  for (const auto &f : files) {
    QFile file(folder.filePath(QLatin1String(f.name)));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QByteArray(f.bytes, '\x11'));
    ASSERT_TRUE(file.flush());
    ASSERT_TRUE(file.setFileTime(when, QFileDevice::FileModificationTime));
  }
  ASSERT_TRUE(DSGetGreetings(view));
  const struct {
    int slot;
    const char *name;
    bool active;
    int size;
  } expected[] = {
      {1, "101.GR1", true, 3000},   {2, "101.GR2", true, 4500},  {3, "101.GD3", false, 3000},
      {9, "101.GR9", true, 3000},   {10, "101.GRS", true, 6000}, {11, "101.GRT", true, 0},
      {12, "101.GDB", false, 3000}, {13, "101.GRI", true, 1500}, {14, "101.SIG", true, 1500},
  };
  for (const auto &e : expected) {
    const RecFileInfo &info = gRecFiles[e.slot];
    EXPECT_TRUE(info.OnServer) << e.slot;
    EXPECT_EQ(info.FileName, QLatin1String(e.name)) << e.slot;
    EXPECT_EQ(info.Active, e.active) << e.slot;
    EXPECT_EQ(info.FileSize, e.size) << e.slot;
  }
  // The file time comes from the listing, and the 4500 bytes give 1.5 seconds. A zero-byte file
  // reads as Not Recorded, yet it is still on the server and active.
  EXPECT_EQ(gRecFiles[2].FileDate, plat::OleDate::fromDateTime(when));
  EXPECT_EQ(gRecFiles[2].InfoText, "Recorded 07/01/2023 06:30 AM 1.5 seconds");
  EXPECT_EQ(gRecFiles[11].InfoText, "Not Recorded");
  // 101.GR0 and 101.GRX were written, but none of slots 4 to 8 is filled.
  for (int slot : {4, 5, 6, 7, 8})
    EXPECT_FALSE(gRecFiles[slot].OnServer) << slot;
}

// Rule 1's Description and DaysOfWeek are set to Null. Greeting number 10 is added, and it is
// rejected. Rule 4 is added with three Null time fields and padded days.
TEST_F(Loaders, GreetingRulesWithNullsAndBadNumbers) {
  serverSql(QStringLiteral(
      "UPDATE GreetingRules SET Description = NULL, DaysOfWeek = NULL WHERE GreetingNumber = 1;"
      "INSERT INTO GreetingRules VALUES ('101', 10, 0, NULL, NULL, NULL, NULL, '', 'ten'),"
      "  ('101', 4, -1, NULL, '12/31/2031', NULL, NULL, ' MoFr ', 'four');"));
  ASSERT_TRUE(DSGetGreetings(view));
  // The Nulls are named once, and show as a new rule's values.
  EXPECT_EQ(boxes(), QStringList({"GetGreetings: Invalid GreetingNumber=10",
                                  "Some stored values could not be read; they show as for a new "
                                  "entry, which a Done sends only for an entry you change:\r\n"
                                  "Greeting Rule #1 (DaysOfWeek, Description)\r\n"
                                  "Greeting Rule #4 (DateStart, TimeStart, TimeStop)"}));
  const GreetingRule &one = gRecFiles[1].Rule;
  EXPECT_TRUE(one.InDatabase);
  EXPECT_EQ(one.Description, "Timed Greeting 1 Rule");
  EXPECT_EQ(one.DaysOfWeek, "SuMoTuWeThFrSa");
  const GreetingRule &four = gRecFiles[4].Rule;
  EXPECT_TRUE(four.InDatabase && four.Active);
  // Rule 4 is active because it stores -1. Its Null DateStart takes DefaultDateStart, while the
  // stored DateStop loads.
  EXPECT_EQ(four.DateStart, DefaultDateStart());
  EXPECT_EQ(four.DateStop, at("12/31/2031"));
  EXPECT_EQ(four.DaysOfWeek, " MoFr "); // as stored: it goes back unchanged
}

// Mailbox 103 has no recordings, no greeting rules and no advanced row. Every flag is set true
// first, so clearing them proves that a missing row resets the advanced settings to their
// defaults.
TEST_F(Loaders, MailboxWithoutRecordingsRulesOrAdvancedRow) {
  logIn(QStringLiteral("103"), QStringLiteral("3333"));
  gAdvSettings = AdvancedSettings{true, true, true, true, true, true, true};
  ASSERT_TRUE(DSGetGreetings(view));
  // Every slot up to kRecFileSlots must equal its reset for 103, and no box is shown.
  for (int slot = 1; slot <= kRecFileSlots; ++slot) {
    RecFileInfo expected;
    ResetRecFileInfo(expected, slot, QStringLiteral("103"));
    EXPECT_EQ(gRecFiles[slot], expected) << slot;
  }
  EXPECT_EQ(gAdvSettings, AdvancedSettings{});
  EXPECT_TRUE(boxes().isEmpty());
}

// With the logon refused, every loader shows exactly one exclamation box with the connection
// error, returns false and leaves the window idle.
TEST_F(Loaders, RefusedLogonFailsEveryLoader) {
  server.setRefuseLogin(true);
  for (const NamedLoader &loader : kLoaders) {
    MsgBoxRecorder::clear();
    EXPECT_FALSE(loader.run(view)) << loader.name;
    ASSERT_EQ(MsgBoxRecorder::shown().size(), 1) << loader.name;
    EXPECT_EQ(MsgBoxRecorder::shown().first().text, "Error connecting to Selvane Dataserver.");
    EXPECT_EQ(MsgBoxRecorder::shown().first().flags, plat::ui::Exclamation);
    expectIdle();
  }
}

// Every DCMD SQL line gets a 500 reply. Each loader shows the statement error and then the generic
// read error, and the second box has flags 0.
TEST_F(Loaders, FailingStatementFailsEveryLoader) {
  logIn(QStringLiteral("100"), QStringLiteral("9999"));
  server.setErrorReply(QStringLiteral("DCMD SQL"), QStringLiteral("500 Server Error: refused"));
  gNotifySettings.NtyNumber = QStringLiteral("kept");
  for (const NamedLoader &loader : kLoaders) {
    MsgBoxRecorder::clear();
    EXPECT_FALSE(loader.run(view)) << loader.name;
    const QStringList shown = boxes();
    ASSERT_EQ(shown.size(), 2) << loader.name << shown.join('\n').toStdString();
    EXPECT_TRUE(shown[0].startsWith(QLatin1String("ExecuteDCMD: Err="))) << shown[0].toStdString();
    EXPECT_EQ(shown[1], "Unable to read info from server.");
    EXPECT_EQ(MsgBoxRecorder::shown()[1].flags, 0);
    expectIdle();
  }
  // The notification loader failed before it stored anything, so the earlier settings survive.
  EXPECT_EQ(gNotifySettings.NtyNumber, "kept");
}

// Only the file download fails. The load reports just the generic read error, with no separate
// statement error.
TEST_F(Loaders, FailedDownloadFailsTheLoad) {
  server.setErrorReply(QStringLiteral("RETR"), QStringLiteral("550 No such file"));
  EXPECT_FALSE(DSGetLocatorSettings(view));
  EXPECT_EQ(boxes(), QStringList({"Unable to read info from server."}));
}

// A cache download that breaks off midway, on the data connection alone or with the session:
// the load fails with its message and the cache of the last load stays as it was.
TEST_F(Loaders, ADroppedCacheDownloadKeepsTheOldCache) {
  // A good load first creates the cache. The file must exceed 4096 bytes so that a cut after 4096
  // bytes lands partway through the download.
  ASSERT_TRUE(DSGetLocatorSettings(view));
  QFile cache(CacheFilePath());
  ASSERT_TRUE(cache.open(QIODevice::ReadOnly));
  const QByteArray before = cache.readAll();
  cache.close();
  ASSERT_GT(before.size(), 4096);

  // One case drops only the RETR data connection, and the other drops the whole session. Both cut
  // at the same byte count.
  const struct {
    const char *name;
    std::function<void()> fault;
  } cases[] = {
      {"data connection dropped",
       [this] { server.setDataDropAfterBytes(4096, QStringLiteral("RETR")); }},
      {"session dropped", [this] { server.setDropAfterBytes(4096); }},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    MsgBoxRecorder::clear();
    c.fault();
    EXPECT_FALSE(DSGetUserNotifySettings(view));
    // Faults are cleared before the checks, so the next case starts from a working server.
    server.clearFaults();
    EXPECT_EQ(boxes(), QStringList({"Unable to read info from server."}));
    ASSERT_TRUE(cache.open(QIODevice::ReadOnly));
    EXPECT_EQ(cache.readAll(), before);
    cache.close();
    // No .part file is left beside the cache after the broken download.
    EXPECT_FALSE(QFile::exists(CacheFilePath() + QStringLiteral(".part")));
    expectIdle();
  }
  MsgBoxRecorder::clear();
  // Once the faults are cleared, a fresh load succeeds, so the failures left nothing behind that
  // blocks the next load.
  EXPECT_TRUE(DSGetUserNotifySettings(view)) << boxes().join('\n').toStdString();
}

// This runs as mailbox 100, with the reader and administrator flags set for the run and cleared at
// the end.
TEST_F(Loaders, MainWindowEntriesRunTheirLoaders) {
  logIn(QStringLiteral("100"), QStringLiteral("9999"));
  gbEmailReader = true;
  gbAdministrator = true;
  bool notifyFilled = false;
  // The static command tables are saved here and restored at the end, after the dialog
  // registrations below.
  const auto savedUser = frmMain::UserCommands;
  const auto savedAdmin = frmMain::AdminCommands;
  // No-op dialogs stand in for five entries, so clicking them runs only the loader.
  for (auto entry :
       {MainEntry::Greetings, MainEntry::LocatorNumbers, MainEntry::EmailReaderSettings,
        MainEntry::EmailMasterList, MainEntry::SubscriberList})
    RegisterMainDialog(entry, [](frmMain &) {});
  // The notification dialog records whether it was opened after the load filled in mailbox 100's
  // 8:00 AM notify time.
  RegisterMainDialog(MainEntry::NotificationSettings,
                     [&](frmMain &) { notifyFilled = gNotifySettings.NtyTime == at("8:00 AM"); });
  frmMain window;
  // Each entry is matched with the first statement its loader sends. Command2(2) starts with the
  // mailbox extract of the notification loader.
  const struct {
    const char *entry;
    QString firstStatement;
  } entries[] = {
      {"Command2(1)", ExtractGreetingRules("100")},
      {"Command2(2)", ExtractMBXEXT("100", MailboxForm::Quoted)},
      {"Command2(3)", ExtractLocatorNumbers("100")},
      {"Command2(4)", ExtractEmailDirectoryPersonal("100")},
      {"mnuUser(3)", ExtractLocatorNumbers("100")},
      {"mnuAdmin(0)", ExtractAllMBXEXTMaster()},
      {"mnuAdmin(1)", ExtractAllMBXEXT()},
  };
  for (const auto &e : entries) {
    // The transcript is cleared for each entry, so the first DCMD line belongs to this entry's
    // load.
    server.clearTranscript();
    const QString name = QLatin1String(e.entry);
    // Entries are looked up by object name: a button if there is one, otherwise an action of that
    // name.
    if (auto *button = window.findChild<QPushButton *>(name)) {
      button->click();
    } else {
      auto *action = window.findChild<QAction *>(name);
      ASSERT_NE(action, nullptr) << e.entry;
      action->trigger();
    }
    const QStringList sent = dcmdLines();
    ASSERT_FALSE(sent.isEmpty()) << e.entry;
    EXPECT_EQ(sent.first(), "DCMD " + e.firstStatement) << e.entry;
    EXPECT_TRUE(boxes().isEmpty()) << e.entry;
    // After each entry the window's own progress bar is hidden and the window is no longer busy.
    EXPECT_TRUE(window.ProgressBar1->isHidden());
    EXPECT_FALSE(window.Busy());
  }
  EXPECT_TRUE(notifyFilled);
  ASSERT_TRUE(gcolCOSNames);
  // The subscriber list entry left three class-of-service names.
  EXPECT_EQ(gcolCOSNames->size(), 3);
  frmMain::UserCommands = savedUser;
  frmMain::AdminCommands = savedAdmin;
  gbEmailReader = false;
  gbAdministrator = false;
}

} // namespace

namespace {

// The schema names every column of every server table TLX reads, as the server holds them, so
// that the tests generated from it place odd values in every one.
TEST_F(Loaders, TheSchemaNamesEveryColumnOfEveryTableTLXReads) {
  sim::ServerDatabase db;
  QString error;
  ASSERT_TRUE(db.open(server.databasePath(), &error)) << error.toStdString();
  // Each table's column names must match the server's in the same order, since the QStringList
  // comparison depends on order.
  for (const SchemaTable &table : TLXSchema()) {
    sim::ServerDatabase::Rowset rows;
    ASSERT_TRUE(
        db.query(QStringLiteral("SELECT * FROM %1").arg(QLatin1String(table.name)), &rows).ok)
        << table.name;
    const QStringList held = rows.columns;
    QStringList named;
    for (const SchemaColumn &column : table.columns)
      named << QLatin1String(column.name);
    EXPECT_EQ(named, held) << table.name;
  }
}

// Every table of the server whose rows carry a mailbox's number is one the schema says a mailbox
// owns, by that column, so a removed mailbox takes its rows in it with it; a table the server
// gains joins the removal through the schema or fails here.
TEST_F(Loaders, EveryServerTableKeyedByAMailboxIsOwnedInTheSchema) {
  sim::ServerDatabase db;
  QString error;
  ASSERT_TRUE(db.open(server.databasePath(), &error)) << error.toStdString();
  // The server's tables as the simulator's schema makes them (the simulator's own state aside).
  QStringList tables;
  // Table names are taken from every CREATE TABLE statement in the simulator's schema SQL, and at
  // least nine are expected.
  static const QRegularExpression create(QStringLiteral(R"(CREATE TABLE (\w+))"));
  for (auto m = create.globalMatch(sim::DemoSeed::schemaSql()); m.hasNext();)
    tables << m.next().captured(1);
  ASSERT_GE(tables.size(), 9);
  QStringList keyed;
  for (const QString &name : tables) {
    sim::ServerDatabase::Rowset rows;
    // WHERE 0 returns no rows but still reports the table's columns.
    ASSERT_TRUE(db.query(QStringLiteral("SELECT * FROM \"%1\" WHERE 0").arg(name), &rows).ok)
        << name.toStdString();
    for (const QString &column : rows.columns) {
      // The Mailbox column is matched ignoring case, but the owner recorded in the schema must
      // match the server's exact spelling.
      if (column.compare(QLatin1String("Mailbox"), Qt::CaseInsensitive) != 0)
        continue;
      keyed << name;
      const SchemaTable *owned = nullptr;
      for (const SchemaTable *table : MailboxOwnedTables())
        if (name.compare(QLatin1String(table->name), Qt::CaseInsensitive) == 0)
          owned = table;
      ASSERT_NE(owned, nullptr) << name.toStdString() << " is keyed by a mailbox";
      EXPECT_EQ(QLatin1String(owned->owner), column) << name.toStdString();
      EXPECT_NE(owned->ownedRows, nullptr) << name.toStdString();
    }
  }
  // Every keyed table was found among the owned tables. Equal counts therefore mean the owned list
  // holds no table beyond them.
  EXPECT_EQ(static_cast<qsizetype>(MailboxOwnedTables().size()), keyed.size())
      << keyed.join(' ').toStdString();
}

// A new entry holds the schema's values: the resets and the schema cannot drift apart.
TEST_F(Loaders, NewEntriesHoldTheSchemasValues) {
  // Entries are reset as number 3 and compared with the schema's new value for entry 3, so
  // numbered defaults such as descriptions line up.
  NotifyRule rule;
  ResetNotifyRule(rule, 3);
  LocatorEntry entry;
  ResetLocatorEntry(entry, 3);
  const auto text = [](const char *table, const char *column) {
    return SchemaNewValue(SchemaColumnOf(QLatin1String(table), QLatin1String(column)), 3);
  };
  EXPECT_EQ(rule.Description, text("NotifyRules", "Description"));
  EXPECT_EQ(rule.DaysOfWeek, text("NotifyRules", "DaysOfWeek"));
  EXPECT_EQ(rule.PhoneNumber, text("NotifyRules", "PhoneNumber"));
  EXPECT_EQ(rule.NotifyFile, text("NotifyRules", "NotifyFile"));
  EXPECT_EQ(rule.NotifyType, text("NotifyRules", "NotifyType"));
  EXPECT_EQ(rule.MessageType, text("NotifyRules", "MessageType"));
  EXPECT_EQ(rule.FromMailbox, text("NotifyRules", "FromMailbox"));
  EXPECT_EQ(QString::number(rule.MaxAttempts), text("NotifyRules", "MaxAttempts"));
  // A true flag is stored as -1 and a false one as 0, so Active is compared in that text form.
  EXPECT_EQ(rule.Active ? "-1" : "0", text("NotifyRules", "Active"));
  EXPECT_EQ(rule.DateStart, *plat::parseDateTime(text("NotifyRules", "DateStart")));
  EXPECT_EQ(rule.DateStop, *plat::parseDateTime(text("NotifyRules", "DateStop")));
  EXPECT_EQ(rule.TimeStart, *plat::parseDateTime(text("NotifyRules", "TimeStart")));
  EXPECT_EQ(rule.TimeStop, *plat::parseDateTime(text("NotifyRules", "TimeStop")));
  EXPECT_EQ(entry.Description, text("LocatorNumbers", "Description"));
  EXPECT_EQ(entry.Method, text("LocatorNumbers", "Method"));
  EXPECT_EQ(entry.PhoneNumber, text("LocatorNumbers", "PhoneNumber"));
  EmailReply reply;
  ResetEmailReply(reply);
  EXPECT_EQ(reply.ReplyText, text("EmailTextReplies", "ReplyText"));
  // The notification time a mailbox row without one shows.
  serverSql(QStringLiteral("UPDATE MBXEXT SET NTYTIME = NULL WHERE MAILBOX = '101'"));
  ASSERT_TRUE(DSGetUserNotifySettings(view));
  EXPECT_EQ(gNotifySettings.NtyTime, *plat::parseDateTime(text("MBXEXT", "NTYTIME")));
}

} // namespace

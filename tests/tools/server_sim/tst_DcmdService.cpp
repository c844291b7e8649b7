#include "SimFixture.h"

#include <QDomDocument>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QUuid>

namespace {

// Reads one value with a connection of the test's own.
QVariant valueIn(const QString &file, const QString &sql) {
  const QString name = QUuid::createUuid().toString();
  QVariant out;
  {
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
    db.setDatabaseName(file);
    db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
    if (db.open()) {
      QSqlQuery q(db);
      if (q.exec(sql) && q.next())
        out = q.value(0);
      else
        out = QStringLiteral("(error) ") + q.lastError().text();
    }
  }
  QSqlDatabase::removeDatabase(name);
  return out;
}

class DcmdService : public SimFixture {
protected:
  void SetUp() override {
    SimFixture::SetUp();
    logOn(client, QStringLiteral("100"), QStringLiteral("9999"));
  }
  QString sql(const QString &statement) {
    return client.command(QStringLiteral("DCMD SQL ") + statement);
  }
  QVariant serverValue(const QString &query) { return valueIn(server.databasePath(), query); }

  FtpTestClient client;
};

// Every statement shape the clients send, with the row it leaves on the server.
struct Write {
  const char *statement;
  const char *check;
  const char *expected;
};

TEST_F(DcmdService, RunsEveryWriteTheClientsSend) {
  const Write writes[] = {
      // Greetings: schedule, Use Rules flag.
      {"UPDATE GreetingRules SET GreetingRules.Active = False, GreetingRules.DateStart = "
       "'02/03/2025', GreetingRules.DateStop = '12/31/2025', GreetingRules.TimeStart = '08:30 AM', "
       "GreetingRules.TimeStop = '05:15 PM', GreetingRules.DaysOfWeek = 'MoWe', "
       "GreetingRules.Description = 'Bob''s rule'  WHERE (((GreetingRules.Mailbox)='101') AND "
       "((GreetingRules.GreetingNumber)=1))",
       "SELECT Active || '|' || DateStart || '|' || TimeStart || '|' || TimeStop || '|' || "
       "Description FROM GreetingRules WHERE Mailbox='101' AND GreetingNumber=1",
       "0|2025-02-03 00:00:00|1899-12-30 08:30:00|1899-12-30 17:15:00|Bob's rule"},
      {"INSERT INTO GreetingRules (Mailbox, GreetingNumber, Active, Description, DateStart, "
       "DateStop, TimeStart, TimeStop, DaysOfWeek ) VALUES ('101', 2, True, 'Lunch', "
       "'01/01/2025', '12/31/2025', '12:00 PM', '01:00 PM', 'SuMoTuWeThFrSa')",
       "SELECT Active || '|' || TimeStart FROM GreetingRules WHERE GreetingNumber=2",
       "-1|1899-12-30 12:00:00"},
      {"UPDATE UserAdvancedSettings SET UserAdvancedSettings.GreetingsAdvanced = False WHERE "
       "(((UserAdvancedSettings.Mailbox)='101'))",
       "SELECT GreetingsAdvanced FROM UserAdvancedSettings WHERE MAILBOX='101'", "0"},
      {"INSERT INTO UserAdvancedSettings (Mailbox, GreetingsAdvanced, NotifyAdvanced, "
       "LocatorAdvanced) VALUES ('102', True, False, False)",
       "SELECT GreetingsAdvanced FROM UserAdvancedSettings WHERE MAILBOX='102'", "-1"},
      // Notification settings.
      {"UPDATE MBXEXT SET MBXEXT.MBXNOTIFY = 'Ti Pg', MBXEXT.NTYTIME = '19:30', "
       "MBXEXT.NTYNUMBER = '9' WHERE ( (MBXEXT.MAILBOX)='102') ",
       "SELECT MBXNOTIFY || '|' || NTYTIME || '|' || NTYNUMBER FROM MBXEXT WHERE MAILBOX='102'",
       "Ti Pg|19:30|9"},
      {"UPDATE UserAdvancedSettings SET UserAdvancedSettings.NotifyAdvanced = True WHERE "
       "(((UserAdvancedSettings.Mailbox)='101'))",
       "SELECT NotifyAdvanced FROM UserAdvancedSettings WHERE MAILBOX='101'", "-1"},
      {"UPDATE NotifyRules SET NotifyRules.Active = True, NotifyRules.Description = 'Any', "
       "NotifyRules.DateStart = '01/01/2025', NotifyRules.DateStop = '12/31/2025', "
       "NotifyRules.TimeStart = '12:00 AM', NotifyRules.TimeStop = '11:59 PM', "
       "NotifyRules.DaysOfWeek = 'SuSa', NotifyRules.PhoneNumber = '555', NotifyRules.NotifyFile "
       "= 'night.cf', NotifyRules.NotifyType = 'Cf', NotifyRules.Pager = True, "
       "NotifyRules.MessageType = 'VF', NotifyRules.FromMailbox = '102', NotifyRules.FromCallerID "
       "= '', NotifyRules.FromEmailAddress = '', NotifyRules.Urgent = False, "
       "NotifyRules.MaxAttempts = 4 WHERE (((NotifyRules.Mailbox)='101') AND "
       "((NotifyRules.RuleNumber)=1))",
       "SELECT NotifyType || Pager || Urgent || MaxAttempts || TimeStop FROM NotifyRules WHERE "
       "RuleNumber=1",
       "Cf-1041899-12-30 23:59:00"},
      {"INSERT INTO NotifyRules (Mailbox, RuleNumber, Active, Description, DateStart, DateStop, "
       "TimeStart, TimeStop, DaysOfWeek, PhoneNumber, NotifyFile, NotifyType, "
       "Pager,MessageType,FromMailbox,FromCallerID,FromEmailAddress,Urgent,MaxAttempts ) VALUES "
       "('101', 3, False, 'Notify Rule #3', '01/01/2025', '12/31/2025', '12:00 AM', '11:59 PM', "
       "'SuMoTuWeThFrSa', '', 'Default.cf', 'Ca', False, '', '', '', '', False, 1 )",
       "SELECT count(*) FROM NotifyRules WHERE Mailbox='101'", "3"},
      // Locator numbers; the mailbox in double quotes in some of them.
      {"UPDATE UserAdvancedSettings SET UserAdvancedSettings.LocatorAdvanced = False WHERE "
       "(((UserAdvancedSettings.Mailbox)=\"101\"))",
       "SELECT LocatorAdvanced FROM UserAdvancedSettings WHERE MAILBOX='101'", "0"},
      {"INSERT INTO UserAdvancedSettings (Mailbox, GreetingsAdvanced, NotifyAdvanced, "
       "LocatorAdvanced) VALUES (\"103\", False, False, True)",
       "SELECT LocatorAdvanced FROM UserAdvancedSettings WHERE MAILBOX='103'", "-1"},
      {"UPDATE LocatorNumbers SET LocatorNumbers.Active = True, LocatorNumbers.Description = "
       "'Cell', LocatorNumbers.DateStart = '01/01/2025', LocatorNumbers.DateStop = '12/31/2025', "
       "LocatorNumbers.TimeStart = '07:00 AM', LocatorNumbers.TimeStop = '07:00 PM', "
       "LocatorNumbers.DaysOfWeek = '', LocatorNumbers.PhoneNumber = '5559999', "
       "LocatorNumbers.Method = 'Bl'  WHERE (((LocatorNumbers.Mailbox)='101') AND "
       "((LocatorNumbers.LocatorNumber)=2))",
       "SELECT Method || PhoneNumber || TimeStop FROM LocatorNumbers WHERE LocatorNumber=2",
       "Bl55599991899-12-30 19:00:00"},
      {"INSERT INTO LocatorNumbers (Mailbox, LocatorNumber, Active, Description, DateStart, "
       "DateStop, TimeStart, TimeStop, DaysOfWeek, PhoneNumber, Method ) VALUES (\"101\", 3, "
       "False, 'Locator Number #3' , '01/01/2025', '12/31/2025', '12:00 AM', '11:59 PM', "
       "'SuMoTuWeThFrSa', '', 'Ca' )",
       "SELECT Description FROM LocatorNumbers WHERE LocatorNumber=3", "Locator Number #3"},
      // Name and password.
      {"UPDATE MBXEXT SET MBXEXT.[PASSWORD] = '4321', MBXEXT.FIRSTNAME = 'JOHNNY', "
       "MBXEXT.LASTNAME = 'SMYTHE', MBXEXT.DIRKEY = '769843' WHERE (((MBXEXT.MAILBOX) = \"101\"))",
       "SELECT PASSWORD || FIRSTNAME || DIRKEY FROM MBXEXT WHERE MAILBOX='101'",
       "4321JOHNNY769843"},
      {"UPDATE EmailDirectory SET EmailDirectory.Lastname = 'SMYTHE', EmailDirectory.Firstname "
       "= 'JOHNNY', EmailDirectory.Dirkey = '769843' WHERE (((EmailDirectory.Mailbox) = '101') "
       "AND ((EmailDirectory.DirType) = 'M'))",
       "SELECT LastName FROM EmailDirectory WHERE Mailbox='101' AND DirType='M'", "SMYTHE"},
      // Subscribers: a new mailbox, a changed one, a removed one.
      {"INSERT INTO MBXEXT (MAILBOX, EXTENSION, [PASSWORD], LASTNAME, FIRSTNAME, COS, DIRKEY, "
       "[GROUP], STATISTICS, MBXTIME, MBXONLINE, MBXCASCADE, MBXOPERATO, MBXACTION1, MBXDATA1, "
       "MBXNOTIFY, NTYTIME, NTYNUMBER, EXTTIME, EXTACTION1, EXTDATA1, EXTACTION2, EXTDATA2, "
       "EXTACTION3, EXTDATA3) VALUES ('120', '120', '1200', 'NEW', 'NED', 'STANDARD', '639', '1', "
       "'Y', '60', 'Y', 'N', '0', 'Vm', ' ', 'Of', '00:00', ' ', '20', 'Vm', ' ', ' ', ' ', ' ', "
       "' ' );",
       "SELECT \"GROUP\" || COS FROM MBXEXT WHERE MAILBOX='120'", "1STANDARD"},
      {"UPDATE MBXEXT SET MBXEXT.PASSWORD = '5555', MBXEXT.LASTNAME = 'JONES-SMITH', "
       "MBXEXT.FIRSTNAME = 'MARY', MBXEXT.COS = 'ADMIN', MBXEXT.DIRKEY = '5663776484' WHERE "
       "((MBXEXT.MAILBOX)='102')",
       "SELECT COS FROM MBXEXT WHERE MAILBOX='102'", "ADMIN"},
      {"UPDATE MBXEXT SET MBXEXT.EXTENSION = '~', MBXEXT.MAILBOX = '~', MBXEXT.DIRKEY = '~' "
       "WHERE ((MBXEXT.MAILBOX)='103')",
       "SELECT count(*) FROM MBXEXT WHERE MAILBOX='~'", "1"},
      {"DELETE MBXEXT.* FROM MBXEXT WHERE ((MBXEXT.MAILBOX)='~')",
       "SELECT count(*) FROM MBXEXT WHERE MAILBOX IN ('~', '103')", "0"},
      {"DELETE EmailDirectory.* FROM EmailDirectory WHERE ((EmailDirectory.Mailbox)='102')",
       "SELECT count(*) FROM EmailDirectory WHERE Mailbox='102'", "0"},
      // E-mail master list and personal contacts.
      {"INSERT INTO EmailDirectory (Mailbox, PriorityNum, LastName, FirstName, DirKey, DirType, "
       "EmailAddress, PhoneNumber, EmailPushEnabled) VALUES ('110', 1, 'CHAN', 'LEE', '2426', "
       "'M', 'lee@example.com', '210', True) ",
       "SELECT UniqueID || EmailPushEnabled FROM EmailDirectory WHERE Mailbox='110'", "7-1"},
      {"INSERT INTO EmailDirectory (Mailbox, PriorityNum, LastName, FirstName, DirKey, DirType, "
       "EmailAddress, PhoneNumber) VALUES ('101', 4, 'BLACK', 'DAN', '25225', 'P', "
       "'dan@example.org', '') ",
       "SELECT UniqueID FROM EmailDirectory WHERE LastName='BLACK'", "8"},
      {"UPDATE EmailDirectory SET EmailDirectory.Mailbox = '101', EmailDirectory.PriorityNum = "
       "9, EmailDirectory.Lastname = 'BROWNE', EmailDirectory.Firstname = 'ALICE', "
       "EmailDirectory.DirKey = '276963', EmailDirectory.DirType = 'P', "
       "EmailDirectory.EmailAddress = 'a@example.org', EmailDirectory.PhoneNumber = '1', "
       "EmailDirectory.EmailPushEnabled = False WHERE (((EmailDirectory.UniqueID) = 4))",
       "SELECT PriorityNum || LastName FROM EmailDirectory WHERE UniqueID=4", "9BROWNE"},
      {"UPDATE MBXEXT SET MBXEXT.LASTNAME = 'ADMINS', MBXEXT.FIRSTNAME = 'ADA', MBXEXT.DIRKEY = "
       "'236467' WHERE ((MBXEXT.MAILBOX)='100')",
       "SELECT LASTNAME FROM MBXEXT WHERE MAILBOX='100'", "ADMINS"},
      {"UPDATE EmailDirectory LEFT JOIN MBXEXT ON EmailDirectory.MailBox = MBXEXT.MAILBOX SET "
       "EmailDirectory.FirstName = [MBXEXT].[FIRSTNAME], EmailDirectory.LastName = "
       "[MBXEXT].[LASTNAME], EmailDirectory.DirKey = [MBXEXT].[DIRKEY] WHERE "
       "(((EmailDirectory.DirType)='M') AND ((EmailDirectory.FirstName)<>[MBXEXT].[FIRSTNAME])) "
       "OR (((EmailDirectory.DirType)='M') AND ((EmailDirectory.LastName)<>[MBXEXT].[LASTNAME])) "
       "OR (((EmailDirectory.DirType)='M') AND ((EmailDirectory.DirKey)<>[MBXEXT].[DIRKEY]))",
       "SELECT group_concat(LastName || DirKey, ',') FROM (SELECT * FROM EmailDirectory WHERE "
       "DirType='M' ORDER BY UniqueID)",
       "ADMINS236467,SMYTHE769843,CHAN2426"},
      {"DELETE * FROM EmailDirectory WHERE EmailDirectory.UniqueID = 5",
       "SELECT count(*) FROM EmailDirectory WHERE UniqueID=5", "0"},
      // Canned replies and account passwords.
      {"UPDATE EmailTextReplies SET EmailTextReplies.ReplyText = 'Back at 3.' WHERE "
       "(((EmailTextReplies.MailBox)='101') AND ((EmailTextReplies.ReplyNumber)=2))",
       "SELECT ReplyText FROM EmailTextReplies WHERE ReplyNumber=2", "Back at 3."},
      {"INSERT INTO EmailTextReplies (Mailbox, ReplyNumber, ReplyText) VALUES ('101', 3, 'It''s "
       "done.' )",
       "SELECT ReplyText FROM EmailTextReplies WHERE ReplyNumber=3", "It's done."},
      {"UPDATE Accounts SET Accounts.LoginPassword = 'c2VjcmV0' WHERE ((Accounts.Mailbox = "
       "'101') AND (Accounts.MailServer = 'mail.example.com') AND (Accounts.LoginName = "
       "'jsmith'))",
       "SELECT LoginPassword FROM Accounts WHERE LoginName='jsmith'", "c2VjcmV0"},
  };
  for (const Write &w : writes) {
    const QString reply = sql(QString::fromUtf8(w.statement));
    EXPECT_TRUE(reply.startsWith(QLatin1String("200"))) << w.statement << "\n"
                                                        << reply.toStdString();
    EXPECT_EQ(serverValue(QString::fromUtf8(w.check)).toString().toStdString(), w.expected)
        << w.statement;
  }
}

TEST_F(DcmdService, ExtractsLandInTheLogonsScratchDatabase) {
  const char *extracts[][2] = {
      {R"(SELECT MBXEXT.* INTO tmpMBXEXT FROM MBXEXT WHERE (((MBXEXT.MAILBOX)="101"));)", "1"},
      {"SELECT MBXEXT.*, COS.* INTO tmpMBXEXTCOS FROM MBXEXT LEFT JOIN COS ON MBXEXT.COS = "
       "COS.NAME WHERE (((MBXEXT.MAILBOX)='101'));",
       "1"},
      {R"(SELECT GreetingRules.* INTO tmpGreetingRules FROM GreetingRules WHERE (((GreetingRules.MAILBOX)="101"));)",
       "1"},
      {"SELECT UserAdvancedSettings.* INTO tmpUserAdvancedSettings FROM UserAdvancedSettings "
       "WHERE (((UserAdvancedSettings.MAILBOX)='101'));",
       "1"},
      {"SELECT NotifyRules.* INTO tmpNotifyRules FROM NotifyRules WHERE NotifyRules.Mailbox='101'",
       "2"},
      {"SELECT LocatorNumbers.* INTO tmpLocatorNumbers FROM LocatorNumbers WHERE "
       "LocatorNumbers.Mailbox='101'",
       "2"},
      {"SELECT EmailDirectory.* INTO tmpEmailDirectory FROM EmailDirectory WHERE "
       "(EmailDirectory.Mailbox='101') AND (EmailDirectory.DirType = 'P')",
       "2"},
      {"SELECT EmailTextReplies.* INTO tmpEmailTextReplies FROM EmailTextReplies WHERE "
       "(EmailTextReplies.Mailbox='101')",
       "2"},
      {"SELECT Accounts.* INTO tmpAccounts FROM Accounts WHERE (Accounts.Mailbox='101')", "2"},
      {"SELECT COS.* INTO tmpCOS FROM COS", "3"},
      // Made again in the same log-on: the table is replaced.
      {"SELECT MBXEXT.* INTO tmpMBXEXT  FROM MBXEXT", "5"},
      {"SELECT EmailDirectory.* INTO tmpEmailDirectory FROM EmailDirectory ", "6"},
  };
  for (const auto &e : extracts) {
    EXPECT_EQ(sql(QString::fromUtf8(e[0])),
              QStringLiteral("200 OK, %1 row(s) affected").arg(QLatin1String(e[1])))
        << e[0];
  }
  // A plain reading statement changes no row, whatever the statement before it changed.
  EXPECT_EQ(sql(QStringLiteral("SELECT * FROM COS")), QStringLiteral("200 OK, 0 row(s) affected"));
  // Nothing of it reaches the server database.
  EXPECT_TRUE(serverValue(QStringLiteral("SELECT count(*) FROM tmpCOS"))
                  .toString()
                  .startsWith(QLatin1String("(error)")));

  for (const QString &name :
       {QStringLiteral("$p\\selvane.mdb"), QStringLiteral("$P/SELVANE.MDB")}) {
    const auto t = client.retrieve(name);
    ASSERT_TRUE(t.final.startsWith(QLatin1String("226"))) << t.preliminary.toStdString();
    const QString local = suite::test::freshDir(QStringLiteral("cache")) + "/tlxdata.mdb";
    QFile f(local);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(t.data);
    f.close();
    EXPECT_EQ(valueIn(local, "SELECT FIRSTNAME || GENERAL FROM tmpMBXEXTCOS").toString(),
              QStringLiteral("JOHNSTANDARD").replace("STANDARD", "Ro12 Ds"));
    EXPECT_EQ(valueIn(local, "SELECT count(*) FROM tmpMBXEXT").toInt(), 5);
    EXPECT_EQ(valueIn(local, "SELECT DateStart FROM tmpGreetingRules").toString(),
              QStringLiteral("2024-01-01 00:00:00"));
    EXPECT_EQ(valueIn(local, "SELECT group_concat(MailBox, ',') FROM "
                             "(SELECT MailBox FROM qrytmpEmailDirectoryMailboxes ORDER BY 1)")
                  .toString(),
              QStringLiteral("100,101,102"));
    // The directory keeps numbering its rows in the extract.
    EXPECT_EQ(valueIn(local, "SELECT sql FROM sqlite_master WHERE name='tmpEmailDirectory'")
                  .toString()
                  .contains(QLatin1String("\"UniqueID\" INTEGER PRIMARY KEY")),
              true);
    // The server database itself is not what is handed out.
    EXPECT_TRUE(valueIn(local, "SELECT count(*) FROM MBXEXT").toString().startsWith("(error)"));
  }

  // Another log-on starts with its own empty scratch database.
  FtpTestClient other;
  logOn(other);
  const auto t = other.retrieve(QStringLiteral("$p/selvane.mdb"));
  const QString local = suite::test::freshDir(QStringLiteral("other")) + "/SysData.mdb";
  QFile f(local);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(t.data);
  f.close();
  EXPECT_EQ(valueIn(local, "SELECT count(*) FROM sqlite_master WHERE type='table'").toInt(), 0);
}

// Rows out of key order: extracts and XMLS results come in reverse, and a directory extract
// keeps that order though its key is the row number.
TEST_F(DcmdService, RowsOutOfKeyOrderComeBackwardsAndKeepTheirKeys) {
  server.faults().setRowsOutOfKeyOrder(true);
  EXPECT_EQ(sql(QStringLiteral("SELECT EmailDirectory.* INTO tmpEmailDirectory FROM "
                               "EmailDirectory WHERE (EmailDirectory.Mailbox='101')")),
            QStringLiteral("200 OK, 3 row(s) affected"));
  EXPECT_EQ(sql(QStringLiteral("SELECT MBXEXT.* INTO tmpMBXEXT FROM MBXEXT")),
            QStringLiteral("200 OK, 5 row(s) affected"));
  EXPECT_EQ(client.code(QStringLiteral("DCMD XMLS keys SELECT RecordId FROM Accounts")), 200);
  const auto t = client.retrieve(QStringLiteral("$p/selvane.mdb"));
  const QString local = suite::test::freshDir(QStringLiteral("order")) + "/tlxdata.mdb";
  QFile f(local);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(t.data);
  f.close();
  EXPECT_EQ(valueIn(local, "SELECT group_concat(UniqueID, ',') FROM tmpEmailDirectory").toString(),
            QStringLiteral("5,4,2"));
  EXPECT_EQ(valueIn(local, "SELECT group_concat(MAILBOX, ',') FROM tmpMBXEXT").toString(),
            QStringLiteral("110,103,102,101,100"));
  // The key is a plain column there, as a make-table query leaves it.
  EXPECT_FALSE(valueIn(local, "SELECT sql FROM sqlite_master WHERE name='tmpEmailDirectory'")
                   .toString()
                   .contains(QLatin1String("PRIMARY KEY")));
  const auto x = client.retrieve(QStringLiteral("$p/keys.xml"));
  EXPECT_LT(x.data.indexOf("RecordId=\"2\""), x.data.indexOf("RecordId=\"1\""))
      << x.data.toStdString();
  // Switched off, the next line reads in key order again.
  server.faults().setRowsOutOfKeyOrder(false);
  EXPECT_EQ(client.code(QStringLiteral("DCMD XMLS keys SELECT RecordId FROM Accounts")), 200);
  const auto y = client.retrieve(QStringLiteral("$p/keys.xml"));
  EXPECT_GT(y.data.indexOf("RecordId=\"2\""), y.data.indexOf("RecordId=\"1\""))
      << y.data.toStdString();
  // The clients' own statements still cannot change the engine's settings.
  EXPECT_TRUE(sql(QStringLiteral("PRAGMA reverse_unordered_selects = OFF"))
                  .startsWith(QLatin1String("500 ")));
}

TEST_F(DcmdService, StoredQueriesBuildTheSystemExtract) {
  EXPECT_EQ(client.code(QStringLiteral("CWD /")), 250);
  for (const char *q : {"qryMakeTmpCOS", "qryMakeTmpMBXEXT", "qryMakeTmpMENUS",
                        "qryMakeTmpTIMECTRL", "qrytmpEmailDirectoryMailboxes"})
    EXPECT_EQ(client.code(QStringLiteral("DCMD QRY ") + QLatin1String(q)), 200) << q;
  EXPECT_EQ(client.command(QStringLiteral("DCMD QRY qryNoSuchQuery")).left(18),
            QStringLiteral("500 Server Error: "));
  const auto t = client.retrieve(QStringLiteral("$p/selvane.mdb"));
  const QString local = suite::test::freshDir(QStringLiteral("sys")) + "/SysData.mdb";
  QFile f(local);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(t.data);
  f.close();
  EXPECT_EQ(valueIn(local, "SELECT group_concat(Name || ':' || \"Desc\", ',') FROM "
                           "(SELECT * FROM tmpMENUS ORDER BY Name)")
                .toString(),
            QStringLiteral("MAIN:Main menu,SALES:Sales menu,SUPPORT:Support menu"));
  EXPECT_EQ(valueIn(local, "SELECT count(*) FROM tmpTIMECTRL").toInt(), 2);
  EXPECT_EQ(valueIn(local, "SELECT Lastname || Firstname || Extension || Mailbox || Cos FROM "
                           "tmpMBXEXT WHERE Mailbox='110'")
                .toString(),
            QStringLiteral("CHANLEE210110STANDARD"));
  EXPECT_EQ(valueIn(local, "SELECT General FROM tmpCOS WHERE Name='STANDARD'").toString(),
            QStringLiteral("Ro12 Ds"));
  // Desk users get the directory, not the passwords.
  EXPECT_TRUE(valueIn(local, "SELECT PASSWORD FROM tmpMBXEXT").toString().startsWith("(error)"));
}

TEST_F(DcmdService, WritesTheMailboxListAsAnXmlRowset) {
  EXPECT_EQ(client.code(QStringLiteral(
                "DCMD XMLS MBoxList SELECT MBXEXT.MAILBOX, MBXEXT.LASTNAME, MBXEXT.FIRSTNAME, "
                "MBXEXT.EXTENSION FROM MBXEXT")),
            200);
  const auto t = client.retrieve(QStringLiteral("$p\\MBoxList.xml"));
  ASSERT_TRUE(t.final.startsWith(QLatin1String("226")));
  QDomDocument doc;
  ASSERT_TRUE(doc.setContent(t.data)) << t.data.toStdString();
  const QDomElement root = doc.documentElement();
  const QDomNodeList children = root.childNodes();
  ASSERT_EQ(children.size(), 2);
  EXPECT_EQ(children.at(0).nodeName(), QStringLiteral("s:Schema"));
  const QDomNodeList rows = children.at(1).toElement().elementsByTagName(QStringLiteral("z:row"));
  ASSERT_EQ(rows.size(), 5);
  const QDomElement last = rows.at(4).toElement();
  EXPECT_EQ(last.attribute(QStringLiteral("MAILBOX")), QStringLiteral("110"));
  EXPECT_EQ(last.attribute(QStringLiteral("LASTNAME")), QStringLiteral("CHAN"));
  EXPECT_EQ(last.attribute(QStringLiteral("FIRSTNAME")), QStringLiteral("LEE"));
  EXPECT_EQ(last.attribute(QStringLiteral("EXTENSION")), QStringLiteral("210"));
  EXPECT_EQ(rows.at(3).toElement().attribute(QStringLiteral("LASTNAME")),
            QStringLiteral("O'BRIEN"));

  // A result name can only name a file of the log-on's own folder.
  for (const char *bad : {"../evil SELECT 1", "..\\evil SELECT 1", "a/b SELECT 1", "SELECT"})
    EXPECT_EQ(client.code(QStringLiteral("DCMD XMLS ") + QLatin1String(bad)), 500) << bad;
  EXPECT_EQ(client.code(QStringLiteral("DCMD XMLS x DELETE FROM MBXEXT")), 500);
}

TEST_F(DcmdService, RefusedStatementsAnswerWithTheReasonAndChangeNothing) {
  struct Bad {
    const char *line;
    const char *reason;
  } bad[] = {
      {"DCMD SQL UPDATE NoSuchTable SET x = 1", "no such table: NoSuchTable"},
      {"DCMD SQL DROP TABLE MBXEXT", "Invalid SQL statement"},
      {"DCMD SQL DELETE FROM MBXEXT; DROP TABLE COS", "Characters found after end"},
      {"DCMD SQL ATTACH DATABASE '/tmp/x.db' AS x", "Invalid SQL statement"},
      {"DCMD SQL UPDATE GreetingRules SET GreetingRules.DateStart = 'someday'",
       "Data type mismatch"},
      {"DCMD SQL SELECT * INTO tmpX FROM Nowhere", "no such table: Nowhere"},
      {"DCMD FOO bar", "Unknown DCMD command"},
      {"DCMD SQL", "No statement"},
  };
  for (const Bad &b : bad) {
    const QString reply = client.command(QString::fromUtf8(b.line));
    EXPECT_TRUE(reply.startsWith(QLatin1String("500 Server Error: "))) << reply.toStdString();
    EXPECT_TRUE(reply.contains(QLatin1String(b.reason))) << reply.toStdString();
  }
  EXPECT_EQ(serverValue(QStringLiteral("SELECT count(*) FROM MBXEXT")).toInt(), 5);
  EXPECT_EQ(serverValue(QStringLiteral("SELECT DateStart FROM GreetingRules")).toString(),
            QStringLiteral("2024-01-01 00:00:00"));
}

TEST_F(DcmdService, PasswordsInStatementsStayOutOfTheTranscript) {
  EXPECT_EQ(sql(QStringLiteral("UPDATE MBXEXT SET MBXEXT.PASSWORD = '5678' WHERE MAILBOX = '101'"))
                .left(3),
            QStringLiteral("200"));
  EXPECT_EQ(sql(QStringLiteral("INSERT INTO Accounts (Description, Mailbox, LoginPassword) VALUES "
                               "('New', '101', 'pop-pw')"))
                .left(3),
            QStringLiteral("200"));
  // The statements themselves were carried out as sent.
  EXPECT_EQ(serverValue(QStringLiteral("SELECT PASSWORD FROM MBXEXT WHERE MAILBOX = '101'")),
            QVariant(QStringLiteral("5678")));
  EXPECT_EQ(
      serverValue(QStringLiteral("SELECT LoginPassword FROM Accounts WHERE Description = 'New'")),
      QVariant(QStringLiteral("pop-pw")));
  const QString text = server.transcriptText().join(QLatin1Char('\n'));
  EXPECT_FALSE(text.contains(QLatin1String("5678")));
  EXPECT_FALSE(text.contains(QLatin1String("pop-pw")));
  EXPECT_TRUE(text.contains(QLatin1String("MBXEXT.PASSWORD = '****'")));
}

TEST(DcmdTimeLimit, ARunawayStatementIsStoppedAndTheOtherSessionsGoOn) {
  sim::ServerSim server;
  sim::ServerSimOptions options;
  options.statementTimeLimitMs = 1000;
  ASSERT_TRUE(server.start(suite::test::freshDir(QStringLiteral("timelimit")), options))
      << server.errorString().toStdString();
  // A count that never ends and yields no row on the way: only the time limit stops it, on any
  // machine and build (a large result would be refused for its size instead).
  const QString endless =
      QStringLiteral("(WITH RECURSIVE r(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM r) "
                     "SELECT n FROM r WHERE n < 0)");
  struct Case {
    QString line;
    QString reply;
  } cases[] = {
      {QStringLiteral("DCMD SQL SELECT COUNT(*) FROM ") + endless,
       QStringLiteral("500 Server Error: Query timeout expired")},
      {QStringLiteral("DCMD SQL SELECT n INTO tmpJoin FROM ") + endless,
       QStringLiteral("500 Server Error: Query timeout expired")},
  };
  FtpTestClient slow;
  ASSERT_TRUE(slow.connectTo(server.ftpPort()));
  ASSERT_TRUE(slow.login(QStringLiteral("101"), QStringLiteral("1234")));
  for (const Case &c : cases) {
    slow.sendLine(c.line);
    // Meanwhile another client logs on and works.
    FtpTestClient other;
    ASSERT_TRUE(other.connectTo(server.ftpPort()));
    EXPECT_TRUE(other.greeting().startsWith(QLatin1String("220")));
    EXPECT_TRUE(other.login(QStringLiteral("102"), QStringLiteral("2222")));
    EXPECT_EQ(other.code(QStringLiteral("DCMD SQL UPDATE MBXEXT SET FIRSTNAME = 'M' WHERE "
                                        "MAILBOX = '102'")),
              200);
    EXPECT_EQ(slow.readLine(60000), c.reply);
    EXPECT_EQ(slow.code(QStringLiteral("NOOP")), 200);
  }
  EXPECT_EQ(valueIn(server.databasePath(),
                    QStringLiteral("SELECT FIRSTNAME FROM MBXEXT WHERE MAILBOX = '102'")),
            QVariant(QStringLiteral("M")));
  server.stop();
}

TEST(DcmdTimeLimit, AResultTooLargeToHoldIsRefused) {
  sim::ServerSim server;
  sim::ServerSimOptions options;
  options.statementTimeLimitMs = 0;
  ASSERT_TRUE(server.start(suite::test::freshDir(QStringLiteral("toolarge")), options))
      << server.errorString().toStdString();
  QStringList copies;
  for (int i = 0; i < 15; ++i)
    copies.append(QStringLiteral("MBXEXT m%1").arg(i));
  FtpTestClient client;
  ASSERT_TRUE(client.connectTo(server.ftpPort()));
  ASSERT_TRUE(client.login(QStringLiteral("101"), QStringLiteral("1234")));
  for (const QString &line : {QStringLiteral("DCMD XMLS joined SELECT m0.* FROM "),
                              QStringLiteral("DCMD SQL SELECT m0.*, m1.* INTO tmpJoined FROM ")}) {
    EXPECT_EQ(client.command(line + copies.join(QStringLiteral(", ")), 60000),
              QStringLiteral("500 Server Error: The result is too large"));
  }
  EXPECT_EQ(client.code(QStringLiteral("NOOP")), 200);
  server.stop();
}

} // namespace

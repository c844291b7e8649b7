// A change carried as what it is (table, key, values) read back from the simulator: each is sent
// as its statement, its rows read back by its key and compared by its values (texts, flags, dates
// and times in the server's own form); the same change with one value changed, or a key that
// names no row, is not held; a value the read-back cannot carry is not read either way; and a
// row whose earlier change is unknown sends only its difference from what the server holds.

#include "DialogDriver.h"

#include "mailbox_editor/core/clsDataServer.h"
#include "mailbox_editor/core/modLogging.h"
#include "mailbox_editor/core/modReadBack.h"
#include "mailbox_editor/core/modTLXGlobals.h"
#include "mailbox_editor/settings_dialogs/modStoreFailures.h"
#include "platform/ui/BoundedList.h"
#include "platform/ui/WaitGuard.h"

#include <gtest/gtest.h>

#include <QDir>

#include <optional>

namespace {

using namespace tlx;

class ReadBack : public dialogs_test::DialogTest {};

RowForm form(const char *table, SqlTerms key, const char *where) {
  RowForm f;
  f.Table = QLatin1String(table);
  f.Key = std::move(key);
  f.Where = QLatin1String(where);
  return f;
}

TEST_F(ReadBack, AnUpdateIsHeldExactlyWhenTheServerHasEveryValueItSets) {
  const RowForm greeting = form("GreetingRules",
                                {{QStringLiteral("Mailbox"), QStringLiteral("'101'")},
                                 {QStringLiteral("GreetingNumber"), QStringLiteral("1")}},
                                " WHERE (((GreetingRules.Mailbox)='101') AND "
                                "((GreetingRules.GreetingNumber)=1))");
  const RowForm noGreeting = form("GreetingRules",
                                  {{QStringLiteral("Mailbox"), QStringLiteral("'101'")},
                                   {QStringLiteral("GreetingNumber"), QStringLiteral("9")}},
                                  " WHERE (((GreetingRules.Mailbox)='101') AND "
                                  "((GreetingRules.GreetingNumber)=9))");
  const RowForm advanced =
      form("UserAdvancedSettings", {{QStringLiteral("Mailbox"), QStringLiteral("\"101\"")}},
           "WHERE (((UserAdvancedSettings.Mailbox)=\"101\"))");
  const RowForm noAdvanced =
      form("UserAdvancedSettings", {{QStringLiteral("Mailbox"), QStringLiteral("\"999\"")}},
           "WHERE (((UserAdvancedSettings.Mailbox)=\"999\"))");
  const RowForm mailbox = form("MBXEXT", {{QStringLiteral("MAILBOX"), QStringLiteral("'101'")}},
                               "WHERE ( (MBXEXT.MAILBOX)='101') ");
  const RowForm noMailbox = form("MBXEXT", {{QStringLiteral("MAILBOX"), QStringLiteral("'999'")}},
                                 "WHERE ( (MBXEXT.MAILBOX)='999') ");
  const SqlTerms schedule{{QStringLiteral("Active"), QStringLiteral("False")},
                          {QStringLiteral("Description"), QStringLiteral("'It''s late'")},
                          {QStringLiteral("DateStart"), QStringLiteral("'02/03/2025'")},
                          {QStringLiteral("TimeStop"), QStringLiteral("'05:30 PM'")},
                          {QStringLiteral("DaysOfWeek"), QStringLiteral("'MoTu'")}};
  SqlTerms otherSchedule = schedule;
  otherSchedule[2].Literal = QStringLiteral("'02/04/2025'");
  const struct {
    const char *entry;
    RowChange change;
    RowChange other; // one value the server does not hold
    RowChange noRow; // a key that names no row
  } cases[] = {
      {"dlgEditGreetings.RuleUpdate", UpdateRow(greeting, schedule),
       UpdateRow(greeting, otherSchedule), UpdateRow(noGreeting, {schedule.front()})},
      {"dlgLocatorNumbers.AdvancedUpdate",
       UpdateRow(advanced, {{QStringLiteral("LocatorAdvanced"), QStringLiteral("False")}}),
       UpdateRow(advanced, {{QStringLiteral("LocatorAdvanced"), QStringLiteral("True")}}),
       UpdateRow(noAdvanced, {{QStringLiteral("LocatorAdvanced"), QStringLiteral("True")}})},
      {"dlgNotify.MailboxRow",
       UpdateRow(mailbox, {{QStringLiteral("NTYTIME"), QStringLiteral("'07:15'")},
                           {QStringLiteral("NTYNUMBER"), QStringLiteral("''")}}),
       UpdateRow(mailbox, {{QStringLiteral("NTYTIME"), QStringLiteral("'07:15'")},
                           {QStringLiteral("NTYNUMBER"), QStringLiteral("'5550000'")}}),
       UpdateRow(noMailbox, {{QStringLiteral("NTYTIME"), QStringLiteral("'07:15'")}})},
  };
  // The statement is written from the change, in the window's wire form.
  EXPECT_EQ(cases[2].change.Text,
            QStringLiteral("SQL UPDATE MBXEXT SET MBXEXT.NTYTIME = '07:15', MBXEXT.NTYNUMBER = '' "
                           "WHERE ( (MBXEXT.MAILBOX)='101') "));
  clsDataServer ds{plat::ui::WaitGuard::NoWindow{}};
  ASSERT_TRUE(ds.Logon(server.ftpAddress(), gstrMailbox, gstrPassword));
  for (const auto &c : cases) {
    SCOPED_TRACE(c.entry);
    EXPECT_EQ(ServerHolds(ds, c.change), std::optional<bool>(false)) << "not sent yet";
    QString reply;
    ds.NameChange(QLatin1String(c.entry));
    ASSERT_TRUE(ds.ExecuteDCMD(c.change.Text, reply));
    EXPECT_EQ(ServerHolds(ds, c.change), std::optional<bool>(true));
    EXPECT_EQ(ServerHolds(ds, c.other), std::optional<bool>(false));
    EXPECT_EQ(ServerHolds(ds, c.noRow), std::optional<bool>(false));
  }
  ds.Logoff();
}

// A DELETE is held once no row its key names is left; an UPDATE and a DELETE of the same row
// share one mark of an unknown outcome, and a new row the server numbers has none (its window
// reads it back by its values).
TEST_F(ReadBack, ADeleteIsHeldExactlyWhenItsRowsAreGone) {
  const struct {
    const char *entry;
    RowChange change;
  } cases[] = {
      {"dlgEMailContacts.ContactDelete",
       DeleteRows(QStringLiteral("EmailDirectory"), {{QStringLiteral("UniqueID"), "5"}},
                  QStringLiteral("*"), QStringLiteral("EmailDirectory.UniqueID = 5"))},
      {"dlgEditSubscribers.RemovalContacts",
       DeleteRows(QStringLiteral("EmailDirectory"), {{QStringLiteral("Mailbox"), "'102'"}},
                  QStringLiteral("EmailDirectory.*"),
                  QStringLiteral("((EmailDirectory.Mailbox)='102')"))},
  };
  EXPECT_EQ(cases[0].change.Text,
            QStringLiteral("SQL DELETE * FROM EmailDirectory WHERE EmailDirectory.UniqueID = 5"));
  clsDataServer ds{plat::ui::WaitGuard::NoWindow{}};
  ASSERT_TRUE(ds.Logon(server.ftpAddress(), gstrMailbox, gstrPassword));
  for (const auto &c : cases) {
    SCOPED_TRACE(c.entry);
    EXPECT_EQ(ServerHolds(ds, c.change), std::optional<bool>(false)) << "not sent yet";
    QString reply;
    ds.NameChange(QLatin1String(c.entry));
    ASSERT_TRUE(ds.ExecuteDCMD(c.change.Text, reply));
    EXPECT_EQ(ServerHolds(ds, c.change), std::optional<bool>(true));
  }
  ds.Logoff();
  EXPECT_EQ(ServerHolds(ds, cases[0].change), std::nullopt) << "no connection: not read";
  const RowForm entry5 = form("EmailDirectory", {{QStringLiteral("UniqueID"), "5"}},
                              "WHERE (((EmailDirectory.UniqueID) = 5))");
  EXPECT_EQ(cases[0].change.Mark(),
            UpdateRow(entry5, {{QStringLiteral("Lastname"), QStringLiteral("'X'")}}).Mark());
  EXPECT_NE(cases[0].change.Mark(),
            DeleteRows(QStringLiteral("EmailDirectory"), {{QStringLiteral("UniqueID"), "6"}},
                       QStringLiteral("*"), QStringLiteral("EmailDirectory.UniqueID = 6"))
                .Mark());
  RowForm numbered;
  numbered.Table = QStringLiteral("EmailDirectory");
  EXPECT_TRUE(
      InsertRow(numbered, {{QStringLiteral("Mailbox"), QStringLiteral("'1'")}}).Mark().isEmpty());
}

// A value holding a character the XML rowset cannot carry (an enciphered password may) comes back
// without it: the comparison says it could not be read, never that the server lacks it.
TEST_F(ReadBack, AValueTheRowsetCannotCarryIsNotReadEitherWay) {
  const QString enciphered = QStringLiteral("'ab") + QChar(0x01) + QStringLiteral("c") +
                             QChar(0x1f) + QStringLiteral("d'");
  EXPECT_TRUE(ReadBackCannotCarry(*LiteralText(enciphered)));
  EXPECT_FALSE(ReadBackCannotCarry(QStringLiteral("tab\there\nand there\r")));
  EXPECT_EQ(LiteralHeld(QStringLiteral("abcd"), enciphered), TermHeld::Unreadable);
  EXPECT_EQ(LiteralHeld(*LiteralText(enciphered), enciphered), TermHeld::Yes);
  EXPECT_EQ(LiteralHeld(QStringLiteral("abcd"), QStringLiteral("'abce'")), TermHeld::No);

  const RowForm account =
      form("Accounts",
           {{QStringLiteral("Mailbox"), QStringLiteral("'101'")},
            {QStringLiteral("MailServer"), QStringLiteral("Null")}},
           "WHERE ((Accounts.Mailbox = '101') AND (Accounts.MailServer IS NULL))");
  const RowChange change = UpdateRow(account, {{QStringLiteral("LoginPassword"), enciphered}});
  EXPECT_EQ(change.HeldBy({QVariantMap{{QStringLiteral("LoginPassword"), QStringLiteral("abcd")}}}),
            std::nullopt);
  EXPECT_EQ(change.HeldBy({QVariantMap{{QStringLiteral("LoginPassword"), QStringLiteral("zz")}}}),
            std::nullopt);
  EXPECT_EQ(change.HeldBy({}), std::optional<bool>(false)) << "no row: nothing to carry";
  EXPECT_TRUE(change.ReadBackSelect().contains(QLatin1String("(Accounts.MailServer IS NULL)")))
      << change.ReadBackSelect().toStdString();
}

// A row whose earlier change ended unknown sends what the user now wants compared with what the
// server holds, never with what the window loaded: its INSERT when the row is not there, the
// UPDATE of the values it lacks when it is, nothing when it holds them all.
TEST_F(ReadBack, AnUnknownRowSendsOnlyItsDifferenceFromTheServer) {
  serverSql(QStringLiteral("DELETE FROM LocatorNumbers WHERE Mailbox = '101' AND "
                           "LocatorNumber = 3"));
  RowStore row;
  row.Form = form("LocatorNumbers",
                  {{QStringLiteral("Mailbox"), QStringLiteral("'101'")},
                   {QStringLiteral("LocatorNumber"), QStringLiteral("3")}},
                  " WHERE (((LocatorNumbers.Mailbox)='101') AND "
                  "((LocatorNumbers.LocatorNumber)=3))");
  row.Wanted = {{QStringLiteral("PhoneNumber"), QStringLiteral("'5550404'")},
                {QStringLiteral("Description"), QStringLiteral("'Desk'")}};
  row.Insert = InsertRow(row.Form, {{QStringLiteral("Mailbox"), QStringLiteral("'101'")},
                                    {QStringLiteral("LocatorNumber"), QStringLiteral("3")},
                                    {QStringLiteral("PhoneNumber"), QStringLiteral("'5550404'")},
                                    {QStringLiteral("Description"), QStringLiteral("'Desk'")}});
  clsDataServer ds{plat::ui::WaitGuard::NoWindow{}};
  ASSERT_TRUE(ds.Logon(server.ftpAddress(), gstrMailbox, gstrPassword));
  std::optional<RowChange> send = ChangeToSend(ds, row);
  ASSERT_TRUE(send.has_value());
  EXPECT_EQ(send->Op, RowChange::Kind::Insert) << "the row is not there";
  serverSql(QStringLiteral("INSERT INTO LocatorNumbers (Mailbox, LocatorNumber, PhoneNumber, "
                           "Description) VALUES ('101', 3, '5550303', 'Desk')"));
  send = ChangeToSend(ds, row);
  ASSERT_TRUE(send.has_value());
  EXPECT_EQ(send->Op, RowChange::Kind::Update);
  EXPECT_EQ(send->Text, QStringLiteral("SQL UPDATE LocatorNumbers SET LocatorNumbers.PhoneNumber "
                                       "= '5550404'  WHERE (((LocatorNumbers.Mailbox)='101') AND "
                                       "((LocatorNumbers.LocatorNumber)=3))"));
  serverSql(QStringLiteral("UPDATE LocatorNumbers SET PhoneNumber = '5550404' WHERE Mailbox = "
                           "'101' AND LocatorNumber = 3"));
  send = ChangeToSend(ds, row);
  ASSERT_TRUE(send.has_value());
  EXPECT_TRUE(send->IsNone()) << "the server holds it all";
  ds.Logoff();
  EXPECT_FALSE(ChangeToSend(ds, row).has_value()) << "no connection: not read";
}

// A settings window's one message over many failures stays a box that fits a screen: the first
// items of each list, the rest counted and written whole to the log, which it names.
TEST_F(ReadBack, AFailuresMessageOverManyItemsIsBounded) {
  QStringList items;
  QStringList unknown;
  for (int i = 1; i <= 1000; ++i) {
    items << QStringLiteral("Error updating row %1").arg(i);
    unknown << QStringLiteral("Row %1").arg(i);
  }
  const QString text = StoreFailures::Message(items, true, unknown);
  EXPECT_LE(text.count('\n'), 2 * plat::ui::kMessageItems + 6) << text.toStdString();
  EXPECT_EQ(text.count(QDir::toNativeSeparators(ErrorLogPath())), 2) << text.toStdString();
  EXPECT_TRUE(text.contains(QLatin1String("Error updating row 10\n")));
  EXPECT_FALSE(text.contains(QLatin1String("Error updating row 11\n")));
}

} // namespace

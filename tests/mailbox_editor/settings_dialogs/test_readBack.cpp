// An UPDATE of the settings windows read back from the simulator: each statement is sent, its
// row read back by the columns it sets and compared column by column (texts, flags, dates and
// times in the server's own form); the same statement with one value changed, or a key that names
// no row, is not held.

#include "DialogDriver.h"

#include "mailbox_editor/core/clsDataServer.h"
#include "mailbox_editor/core/modReadBack.h"
#include "mailbox_editor/core/modTLXGlobals.h"
#include "platform/ui/WaitGuard.h"

#include <gtest/gtest.h>

#include <optional>

namespace {

using namespace tlx;

class ReadBack : public dialogs_test::DialogTest {};

TEST_F(ReadBack, AnUpdateIsHeldExactlyWhenTheServerHasEveryValueItSets) {
  const struct {
    const char *entry;
    const char *statement;
    const char *other; // the statement with one value the server does not hold
    const char *noRow; // the statement with a key that names no row
  } cases[] = {
      {"dlgEditGreetings.RuleUpdate",
       "SQL UPDATE GreetingRules SET GreetingRules.Active = False, GreetingRules.Description = "
       "'It''s late', GreetingRules.DateStart = '02/03/2025', GreetingRules.TimeStop = '05:30 "
       "PM', GreetingRules.DaysOfWeek = 'MoTu' WHERE (((GreetingRules.Mailbox)='101') AND "
       "((GreetingRules.GreetingNumber)=1))",
       "SQL UPDATE GreetingRules SET GreetingRules.Active = False, GreetingRules.Description = "
       "'It''s late', GreetingRules.DateStart = '02/04/2025', GreetingRules.TimeStop = '05:30 "
       "PM', GreetingRules.DaysOfWeek = 'MoTu' WHERE (((GreetingRules.Mailbox)='101') AND "
       "((GreetingRules.GreetingNumber)=1))",
       "SQL UPDATE GreetingRules SET GreetingRules.Active = False WHERE "
       "(((GreetingRules.Mailbox)='101') AND ((GreetingRules.GreetingNumber)=9))"},
      {"dlgLocatorNumbers.AdvancedUpdate",
       "SQL UPDATE UserAdvancedSettings SET UserAdvancedSettings.LocatorAdvanced = False WHERE "
       "(((UserAdvancedSettings.Mailbox)=\"101\"))",
       "SQL UPDATE UserAdvancedSettings SET UserAdvancedSettings.LocatorAdvanced = True WHERE "
       "(((UserAdvancedSettings.Mailbox)=\"101\"))",
       "SQL UPDATE UserAdvancedSettings SET UserAdvancedSettings.LocatorAdvanced = True WHERE "
       "(((UserAdvancedSettings.Mailbox)=\"999\"))"},
      {"dlgNotify.MailboxRow",
       "SQL UPDATE MBXEXT SET MBXEXT.NTYTIME = '07:15', MBXEXT.NTYNUMBER = '' WHERE ( "
       "(MBXEXT.MAILBOX)='101') ",
       "SQL UPDATE MBXEXT SET MBXEXT.NTYTIME = '07:15', MBXEXT.NTYNUMBER = '5550000' WHERE ( "
       "(MBXEXT.MAILBOX)='101') ",
       "SQL UPDATE MBXEXT SET MBXEXT.NTYTIME = '07:15' WHERE ( (MBXEXT.MAILBOX)='999') "},
  };
  clsDataServer ds{plat::ui::WaitGuard::NoWindow{}};
  ASSERT_TRUE(ds.Logon(server.ftpAddress(), gstrMailbox, gstrPassword));
  const auto held = [&ds](const char *statement) {
    const UpdateReadBack update = ReadBackOfUpdate(QLatin1String(statement));
    EXPECT_FALSE(update.Select.isEmpty()) << statement;
    const auto rows = ReadRowsBack(ds, update.Select);
    EXPECT_TRUE(rows.has_value()) << update.Select.toStdString();
    return rows && RowsHold(*rows, update);
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.entry);
    EXPECT_FALSE(held(c.statement)) << "not sent yet";
    QString reply;
    ds.NameChange(QLatin1String(c.entry));
    ASSERT_TRUE(ds.ExecuteDCMD(QLatin1String(c.statement), reply));
    EXPECT_TRUE(held(c.statement));
    EXPECT_FALSE(held(c.other));
    EXPECT_FALSE(held(c.noRow));
  }
  ds.Logoff();
  // Statements of another form are not read back by their columns.
  EXPECT_TRUE(ReadBackOfUpdate(QStringLiteral("SQL INSERT INTO GreetingRules (Mailbox) VALUES "
                                              "('101')"))
                  .Select.isEmpty());
  EXPECT_TRUE(ReadBackOfUpdate(QStringLiteral("SQL UPDATE EmailDirectory LEFT JOIN MBXEXT ON "
                                              "EmailDirectory.Mailbox = MBXEXT.MAILBOX SET "
                                              "EmailDirectory.Lastname = MBXEXT.LASTNAME"))
                  .Select.isEmpty());
}

// A DELETE is held once no row its key names is left; an UPDATE and a DELETE of the same row
// share one mark of an unknown outcome, and an INSERT has none (its window reads it back by its
// values).
TEST_F(ReadBack, ADeleteIsHeldExactlyWhenItsRowsAreGone) {
  const struct {
    const char *entry;
    const char *statement;
  } cases[] = {
      {"dlgEMailContacts.ContactDelete",
       "SQL DELETE * FROM EmailDirectory WHERE EmailDirectory.UniqueID = 5"},
      {"dlgEditSubscribers.RemovalContacts",
       "SQL DELETE EmailDirectory.* FROM EmailDirectory WHERE ((EmailDirectory.Mailbox)='102')"},
  };
  clsDataServer ds{plat::ui::WaitGuard::NoWindow{}};
  ASSERT_TRUE(ds.Logon(server.ftpAddress(), gstrMailbox, gstrPassword));
  for (const auto &c : cases) {
    SCOPED_TRACE(c.entry);
    const QString statement = QLatin1String(c.statement);
    EXPECT_EQ(ServerHoldsChange(ds, statement), std::optional<bool>(false)) << "not sent yet";
    QString reply;
    ds.NameChange(QLatin1String(c.entry));
    ASSERT_TRUE(ds.ExecuteDCMD(statement, reply));
    EXPECT_EQ(ServerHoldsChange(ds, statement), std::optional<bool>(true));
  }
  ds.Logoff();
  EXPECT_EQ(ServerHoldsChange(ds, QLatin1String(cases[0].statement)), std::nullopt)
      << "no connection: not read";
  EXPECT_EQ(ChangeMark(QStringLiteral("SQL DELETE * FROM EmailDirectory WHERE "
                                      "EmailDirectory.UniqueID = 5")),
            ChangeMark(QStringLiteral("SQL UPDATE EmailDirectory SET EmailDirectory.Lastname = "
                                      "'X' WHERE EmailDirectory.UniqueID = 5")));
  EXPECT_NE(ChangeMark(QStringLiteral("SQL DELETE * FROM EmailDirectory WHERE "
                                      "EmailDirectory.UniqueID = 5")),
            ChangeMark(QStringLiteral("SQL DELETE * FROM EmailDirectory WHERE "
                                      "EmailDirectory.UniqueID = 6")));
  EXPECT_TRUE(ChangeMark(QStringLiteral("SQL INSERT INTO EmailDirectory (Mailbox) VALUES ('1')"))
                  .isEmpty());
}

} // namespace

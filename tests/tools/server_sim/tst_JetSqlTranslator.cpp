#include "tools/server_sim/JetFunctions.h"
#include "tools/server_sim/JetSqlTranslator.h"

#include <gtest/gtest.h>

namespace {

using sim::JetSqlTranslator;

struct Case {
  const char *jet;
  const char *sqlite;
  const char *into = "";
};

class Translation : public ::testing::TestWithParam<Case> {};

TEST_P(Translation, GivesTheSqliteText) {
  const Case &c = GetParam();
  JetSqlTranslator::Options options;
  options.allowDefinitions = true;
  const auto r = JetSqlTranslator::translate(QString::fromUtf8(c.jet), options);
  ASSERT_TRUE(r.ok) << r.error.toStdString();
  EXPECT_EQ(r.sql.toStdString(), c.sqlite);
  EXPECT_EQ(r.intoTable.toStdString(), c.into);
}

INSTANTIATE_TEST_SUITE_P(
    Shapes, Translation,
    ::testing::Values(
        // Make-table queries with texts in double quotes and a closing ';'.
        Case{R"(SELECT MBXEXT.* INTO tmpMBXEXT FROM MBXEXT WHERE (((MBXEXT.MAILBOX)="101"));)",
             R"(SELECT MBXEXT.* FROM MBXEXT WHERE (((MBXEXT.MAILBOX)='101')))", "tmpMBXEXT"},
        Case{"SELECT MBXEXT.* INTO tmpMBXEXT  FROM MBXEXT", "SELECT MBXEXT.* FROM MBXEXT",
             "tmpMBXEXT"},
        Case{"SELECT MBXEXT.*, COS.* INTO [tmp MBXEXTCOS] FROM MBXEXT LEFT JOIN COS ON "
             "MBXEXT.COS = COS.NAME",
             "SELECT MBXEXT.*, COS.* FROM MBXEXT LEFT JOIN COS ON MBXEXT.COS = COS.NAME",
             "tmp MBXEXTCOS"},
        // A text holding a double quote, a semicolon and SQL words stays one text.
        Case{
            R"(SELECT * FROM MBXEXT WHERE LASTNAME = "say ""hi""; DROP TABLE x" OR FIRSTNAME='O''Neil')",
            R"(SELECT * FROM MBXEXT WHERE LASTNAME = 'say "hi"; DROP TABLE x' OR FIRSTNAME='O''Neil')"},
        // Qualified columns in SET, True and False.
        Case{"UPDATE GreetingRules SET GreetingRules.Active = True, GreetingRules.Description = "
             "'x'  WHERE (((GreetingRules.Mailbox)='101') AND ((GreetingRules.GreetingNumber)=1))",
             "UPDATE GreetingRules SET Active = -1, Description = 'x' WHERE "
             "(((GreetingRules.Mailbox)='101') AND ((GreetingRules.GreetingNumber)=1))"},
        Case{"UPDATE tmpEmailDirectory SET tmpEmailDirectory.New = False",
             "UPDATE tmpEmailDirectory SET New = 0"},
        Case{"UPDATE MBXEXT SET [MBXEXT].[PASSWORD] = '1', MBXEXT.[GROUP]='2' WHERE "
             "((MBXEXT.MAILBOX)='101')",
             R"(UPDATE MBXEXT SET "PASSWORD" = '1', "GROUP"='2' WHERE ((MBXEXT.MAILBOX)='101'))"},
        // Bracketed names in a column list.
        Case{"INSERT INTO MBXEXT (MAILBOX, [PASSWORD], [GROUP]) VALUES ('1', '2', '3' );",
             R"(INSERT INTO MBXEXT (MAILBOX, "PASSWORD", "GROUP") VALUES ('1', '2', '3' ))"},
        Case{"INSERT INTO UserAdvancedSettings (Mailbox, GreetingsAdvanced) VALUES (\"101\", "
             "True)",
             "INSERT INTO UserAdvancedSettings (Mailbox, GreetingsAdvanced) VALUES ('101', -1)"},
        // DELETE forms.
        Case{"DELETE MBXEXT.* FROM MBXEXT WHERE ((MBXEXT.MAILBOX)='~')",
             "DELETE FROM MBXEXT WHERE ((MBXEXT.MAILBOX)='~')"},
        Case{"DELETE * FROM EmailDirectory WHERE EmailDirectory.UniqueID = 5",
             "DELETE FROM EmailDirectory WHERE EmailDirectory.UniqueID = 5"},
        Case{"DELETE FROM EmailDirectory", "DELETE FROM EmailDirectory"},
        // UPDATE over a join.
        Case{"UPDATE EmailDirectory LEFT JOIN MBXEXT ON EmailDirectory.MailBox = MBXEXT.MAILBOX "
             "SET EmailDirectory.FirstName = [MBXEXT].[FIRSTNAME] WHERE "
             "((EmailDirectory.FirstName)<>[MBXEXT].[FIRSTNAME])",
             R"(UPDATE EmailDirectory SET FirstName = "MBXEXT"."FIRSTNAME" FROM (SELECT )"
             R"("EmailDirectory".rowid AS "__sim_rowid", "MBXEXT".* FROM EmailDirectory LEFT )"
             R"(JOIN MBXEXT ON EmailDirectory.MailBox = MBXEXT.MAILBOX) AS "MBXEXT" WHERE )"
             R"("EmailDirectory".rowid = "MBXEXT"."__sim_rowid" AND )"
             R"((((EmailDirectory.FirstName)<>"MBXEXT"."FIRSTNAME")))"},
        // Dates, joins of texts, LIKE wildcards, functions, Desc as a name and as an order.
        Case{"SELECT * FROM NotifyRules WHERE DateStart < #12/31/2024 7:30 PM#",
             "SELECT * FROM NotifyRules WHERE DateStart < '2024-12-31 19:30:00'"},
        Case{"SELECT FIRSTNAME & ' ' & LASTNAME FROM MBXEXT WHERE LASTNAME LIKE 'SM?TH*'",
             "SELECT FIRSTNAME || ' ' || LASTNAME FROM MBXEXT WHERE LASTNAME LIKE 'SM_TH%'"},
        Case{"SELECT UCase(Left(LASTNAME, 2)), Nz(VMAIL3, ''), Len(x) FROM COS",
             "SELECT upper(jet_left(LASTNAME, 2)), jet_nz(VMAIL3, ''), length(x) FROM COS"},
        Case{"SELECT Name, Desc FROM tmpMENUS ORDER BY Name",
             R"(SELECT Name, "Desc" FROM tmpMENUS ORDER BY Name)"},
        Case{"SELECT tmpMENUS.Desc FROM tmpMENUS ORDER BY Desc, Name DESC",
             R"(SELECT tmpMENUS."Desc" FROM tmpMENUS ORDER BY "Desc", Name DESC)"},
        Case{"SELECT tmpCOS.* FROM tmpCOS ORDER BY [NAME]",
             R"(SELECT tmpCOS.* FROM tmpCOS ORDER BY "NAME")"},
        // Local definitions.
        Case{"CREATE UNIQUE INDEX idxUniqueID ON tmpEmailDirectory (UniqueID) WITH PRIMARY",
             "CREATE UNIQUE INDEX idxUniqueID ON tmpEmailDirectory (UniqueID)"},
        Case{"ALTER TABLE tmpMBXEXT ADD COLUMN Changed BIT",
             "ALTER TABLE tmpMBXEXT ADD COLUMN Changed BIT"}));

TEST(Translation, RefusesWhatIsNotOneDataStatement) {
  for (const char *bad :
       {"", "   ;", "DROP TABLE MBXEXT", "ATTACH DATABASE '/etc/x' AS x",
        "PRAGMA writable_schema = 1", "SELECT 1; DELETE FROM MBXEXT",
        "DELETE FROM MBXEXT -- WHERE x", "SELECT /* x */ 1", "SELECT 'unclosed", "SELECT [unclosed",
        "SELECT #13/45/2024#", "SELECT * INTO t IN 'other.mdb' FROM MBXEXT", "VACUUM INTO '/tmp/x'",
        "CREATE TABLE t (a)", "SELECT `x` FROM t"}) {
    const auto r = JetSqlTranslator::translate(QString::fromUtf8(bad));
    EXPECT_FALSE(r.ok) << bad;
    EXPECT_FALSE(r.error.isEmpty()) << bad;
  }
}

} // namespace

namespace {

// Numbers stored as dates count days from 30 Dec 1899; the fraction is the time of day, also for
// days before it.
TEST(JetDates, NumbersReadAsTheDatesTheyStandFor) {
  const std::pair<double, const char *> cases[] = {{0.0, "1899-12-30 00:00:00"},
                                                   {1.5, "1899-12-31 12:00:00"},
                                                   {-1.25, "1899-12-29 06:00:00"},
                                                   {-0.5, "1899-12-30 12:00:00"}};
  for (const auto &[value, text] : cases)
    EXPECT_EQ(sim::JetFunctions::fromOleDate(value), QString::fromLatin1(text)) << value;
}

} // namespace

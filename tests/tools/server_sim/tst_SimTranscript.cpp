#include "tests/support/TestHelpers.h"
#include "tools/server_sim/SimTranscript.h"

#include <gtest/gtest.h>

namespace {

using Direction = sim::TranscriptLine::Direction;

QString shown(const QString &line) {
  sim::SimTranscript transcript;
  transcript.add(QStringLiteral("ftp"), 1, Direction::Received, line);
  return transcript.lines().value(0).text;
}

TEST(SimTranscript, HidesPasswordsInStatements) {
  struct Case {
    const char *line;
    const char *expected;
  } cases[] = {
      {"PASS 1234", "PASS ****"},
      {"pass  secret word", "PASS ****"},
      {"DCMD SQL UPDATE MBXEXT SET PASSWORD='5678' WHERE MAILBOX = '101'",
       "DCMD SQL UPDATE MBXEXT SET PASSWORD='****' WHERE MAILBOX = '101'"},
      {"DCMD SQL UPDATE MBXEXT SET MBXEXT.FIRSTNAME = 'Jo', MBXEXT.PASSWORD = \"56,78\" WHERE "
       "MBXEXT.MAILBOX = '101'",
       "DCMD SQL UPDATE MBXEXT SET MBXEXT.FIRSTNAME = 'Jo', MBXEXT.PASSWORD = \"****\" WHERE "
       "MBXEXT.MAILBOX = '101'"},
      {"DCMD SQL UPDATE MBXEXT SET [Password] = 5678, LASTNAME = 'X'",
       "DCMD SQL UPDATE MBXEXT SET [Password] = ****, LASTNAME = 'X'"},
      {"DCMD SQL UPDATE Accounts SET LoginPassword = 'it''s' & 'me' WHERE AccountName = 'Work'",
       "DCMD SQL UPDATE Accounts SET LoginPassword = '****' & '****' WHERE AccountName = 'Work'"},
      {"DCMD SQL SELECT * FROM MBXEXT WHERE MAILBOX = '101' AND '1234' = MBXEXT.PASSWORD",
       "DCMD SQL SELECT * FROM MBXEXT WHERE MAILBOX = '101' AND '****' = MBXEXT.PASSWORD"},
      {"DCMD SQL SELECT * FROM MBXEXT WHERE PASSWORD NOT IN ('1', '2') OR PASSWORD LIKE '9*'",
       "DCMD SQL SELECT * FROM MBXEXT WHERE PASSWORD NOT IN ('****', '****') OR PASSWORD LIKE "
       "'****'"},
      {"DCMD SQL SELECT * FROM MBXEXT WHERE PASSWORD BETWEEN '1' AND '2' AND MAILBOX = '101'",
       "DCMD SQL SELECT * FROM MBXEXT WHERE PASSWORD BETWEEN '****' AND '****' AND MAILBOX = "
       "'101'"},
      {"DCMD SQL INSERT INTO Accounts (AccountName, Mailbox, LoginPassword, Port) VALUES "
       "('Work', '101', 'pw(1)', 110)",
       "DCMD SQL INSERT INTO Accounts (AccountName, Mailbox, LoginPassword, Port) VALUES "
       "('Work', '101', '****', 110)"},
      {"DCMD SQL INSERT INTO MBXEXT ( MAILBOX, [PASSWORD] ) SELECT '120', Trim('77') FROM COS",
       "DCMD SQL INSERT INTO MBXEXT ( MAILBOX, [PASSWORD] ) SELECT '120', Trim('****') FROM COS"},
      {"DCMD SQL INSERT INTO MBXEXT VALUES ('120', '4321')",
       "DCMD SQL INSERT INTO MBXEXT VALUES ('****', '****')"},
      {"DCMD XMLS list SELECT MAILBOX, '0000' AS PASSWORD FROM MBXEXT",
       "DCMD XMLS list SELECT MAILBOX, '****' AS PASSWORD FROM MBXEXT"},
      // Unreadable statements are cut at the password column.
      {"DCMD SQL UPDATE MBXEXT SET PASSWORD = 'open", "DCMD SQL UPDATE MBXEXT SET PASSWORD ****"},
      // Nothing else is touched.
      {"DCMD SQL UPDATE MBXEXT SET FIRSTNAME = 'PASSWORD' WHERE MAILBOX = '101'",
       "DCMD SQL UPDATE MBXEXT SET FIRSTNAME = 'PASSWORD' WHERE MAILBOX = '101'"},
      {"DCMD SQL SELECT PASSWORD INTO tmpX FROM MBXEXT",
       "DCMD SQL SELECT PASSWORD INTO tmpX FROM MBXEXT"},
      {"RETR password.txt", "RETR password.txt"},
  };
  for (const Case &c : cases)
    EXPECT_EQ(shown(QString::fromUtf8(c.line)), QString::fromUtf8(c.expected)) << c.line;
}

TEST(SimTranscript, KeepsHiddenValuesOutOfTheErrorReplies) {
  sim::SimTranscript transcript;
  transcript.add(QStringLiteral("ftp"), 1, Direction::Received,
                 QStringLiteral("DCMD SQL UPDATE MBXEXT SET PASSWORD = 'x9y8' , WHERE"));
  transcript.add(QStringLiteral("ftp"), 1, Direction::Sent,
                 QStringLiteral("500 Server Error: near \"x9y8\": syntax error"));
  transcript.add(QStringLiteral("ftp"), 2, Direction::Sent, QStringLiteral("500 x9y8"));
  transcript.add(QStringLiteral("ftp"), 1, Direction::Received, QStringLiteral("NOOP"));
  transcript.add(QStringLiteral("ftp"), 1, Direction::Sent, QStringLiteral("500 x9y8"));
  const QStringList text = transcript.formatted();
  ASSERT_EQ(text.size(), 5);
  EXPECT_EQ(text.at(1), QStringLiteral("S> 500 Server Error: near \"****\": syntax error"));
  // Only the connection that sent it, and only its reply.
  EXPECT_EQ(text.at(2), QStringLiteral("S> 500 x9y8"));
  EXPECT_EQ(text.at(4), QStringLiteral("S> 500 x9y8"));
}

} // namespace

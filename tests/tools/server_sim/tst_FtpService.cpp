/*
 * Drives the simulator's FTP service through FtpTestClient, and checks it against the files it
 * serves under the fixture's root. Each test logs on with logOn(), or checks the log-on itself,
 * and then sends raw commands. It compares the numeric reply codes, and sometimes the exact reply
 * text, with what the service must answer. After transfers, renames and deletes, it reads the
 * files back from disk through fileBytes() and filePath(). The tests cover case-insensitive and
 * separator-agnostic path matching, wildcard listings and deletes, confinement to the root, the
 * line-length limit, and refusal of passive data connections from other hosts.
 */
#include "SimFixture.h"

#include <QDir>
#include <QRegularExpression>
#include <QTcpSocket>

namespace {

using FtpService = SimFixture;

// Each case opens its own connection, so a refused log-on cannot leave state behind for the next
// one; the refused rows cover a wrong password, an unknown user, an empty password and a user name
// made of SQL syntax.
TEST_F(FtpService, LogsOnWithMailboxOrExtensionAndRefusesWrongPasswords) {
  struct Case {
    const char *user;
    const char *password;
    bool accepted;
  } cases[] = {
      {"101", "1234", true}, {"100", "9999", true},       {"210", "4444", true},
      {"110", "4444", true}, {"101", "9999", false},      {"999", "1234", false},
      {"101", "", false},    {"' OR 1=1 --", "x", false},
  };
  for (const auto &c : cases) {
    FtpTestClient client;
    ASSERT_TRUE(client.connectTo(server.ftpPort()));
    EXPECT_TRUE(client.greeting().startsWith(QLatin1String("220")));
    // USER answers 331 for every name here, including unknown ones, so only the PASS reply tells
    // an accepted pair from a refused one.
    EXPECT_EQ(client.code(QStringLiteral("USER ") + QLatin1String(c.user)), 331);
    const QString reply = client.command(QStringLiteral("PASS ") + QLatin1String(c.password));
    // The streamed user and password name the failing row in the test output.
    EXPECT_EQ(reply.startsWith(QLatin1String("230")), c.accepted) << c.user << " " << c.password;
    if (!c.accepted) {
      EXPECT_TRUE(reply.startsWith(QLatin1String("530")));
    }
  }
  // Nothing but log-on commands before a log-on.
  FtpTestClient client;
  ASSERT_TRUE(client.connectTo(server.ftpPort()));
  // 530 is the standard FTP "not logged in" reply; the DCMD line carries an SQL statement that
  // must be refused before any log-on rather than run.
  EXPECT_EQ(client.code(QStringLiteral("PWD")), 530);
  EXPECT_EQ(client.code(QStringLiteral("DCMD SQL DELETE FROM MBXEXT")), 530);
  // The password never reaches the transcript.
  EXPECT_FALSE(server.transcriptText().join('\n').contains(QLatin1String("9999")));
}

TEST_F(FtpService, TransfersFilesBothWaysWithNamesInEitherCaseAndSeparator) {
  FtpTestClient client;
  logOn(client);
  EXPECT_EQ(client.code(QStringLiteral("TYPE I")), 200);

  const QByteArray greeting = fileBytes(QStringLiteral("messages/1/0/101.GRS"));
  ASSERT_EQ(greeting.size(), 6000); // two seconds of VOX
  // The same file is asked for with backslashes, mixed case and a leading slash, and every
  // spelling must give the same bytes.
  for (const QString &name :
       {QStringLiteral("messages\\1\\0\\101.GRS"), QStringLiteral("MESSAGES/1/0/101.grs"),
        QStringLiteral("/Messages\\1/0\\101.Grs")}) {
    const auto t = client.retrieve(name);
    EXPECT_TRUE(t.final.startsWith(QLatin1String("226"))) << name.toStdString();
    EXPECT_EQ(t.data, greeting);
  }

  // Binary data survives, and an upload replaces the file that matches without regard to case.
  QByteArray bytes;
  // Since 7 and 256 share no factor, char(i * 7) runs through all 256 byte values, including CR,
  // LF and zero, so any text-mode translation or truncation would change the stored bytes.
  for (int i = 0; i < 200000; ++i)
    bytes.append(char(i * 7));
  auto t = client.store(QStringLiteral("messages\\1\\0\\101.grs"), bytes);
  EXPECT_TRUE(t.final.startsWith(QLatin1String("226"))) << t.final.toStdString();
  EXPECT_EQ(fileBytes(QStringLiteral("messages/1/0/101.GRS")), bytes);
  // The upload spelled ".grs" overwrote the existing ".GRS" file, so no second file with the other
  // case may appear beside it.
  EXPECT_FALSE(QFile::exists(filePath(QStringLiteral("messages/1/0/101.grs"))));

  // A new file keeps the name as sent.
  t = client.store(QStringLiteral("messages\\1\\0\\101.GR2"), "abc");
  EXPECT_TRUE(t.final.startsWith(QLatin1String("226")));
  EXPECT_EQ(fileBytes(QStringLiteral("messages/1/0/101.GR2")), QByteArray("abc"));

  // Folders: CWD, PWD, CDUP, MKD.
  EXPECT_EQ(client.code(QStringLiteral("CWD /")), 250);
  EXPECT_EQ(client.code(QStringLiteral("CWD hox\\userprompts")), 250);
  // PWD reports the folder names as they are on disk, although they were sent in lower case with a
  // backslash.
  EXPECT_EQ(client.command(QStringLiteral("PWD")),
            QStringLiteral("257 \"/HOX/UserPrompts\" is the current directory"));
  // 103 does not exist yet (550); the first MKD creates it (257); the second MKD fails because it
  // is already there.
  EXPECT_EQ(client.code(QStringLiteral("CWD 103")), 550);
  EXPECT_EQ(client.code(QStringLiteral("MKD 103")), 257);
  EXPECT_EQ(client.code(QStringLiteral("MKD 103")), 550);
  EXPECT_TRUE(QDir(filePath(QStringLiteral("HOX/UserPrompts/103"))).exists());
  EXPECT_EQ(client.code(QStringLiteral("CWD 103")), 250);
  EXPECT_EQ(client.code(QStringLiteral("CDUP")), 250);
  EXPECT_EQ(client.command(QStringLiteral("PWD")),
            QStringLiteral("257 \"/HOX/UserPrompts\" is the current directory"));
  // Relative names follow the current folder.
  t = client.retrieve(QStringLiteral("101/greeting.VOX"));
  // "101/greeting.VOX" is resolved under /HOX/UserPrompts and matches Greeting.vox despite the
  // different case.
  EXPECT_EQ(t.data, fileBytes(QStringLiteral("HOX/UserPrompts/101/Greeting.vox")));
  EXPECT_EQ(client.code(QStringLiteral("QUIT")), 221);
}

TEST_F(FtpService, RenamesAndDeletesWithPatternsAndTheExactMissingFileReply) {
  FtpTestClient client;
  logOn(client);
  // RNFR finds 101.GDT from a lower-case name and answers 350; RNTO then moves it to the new name
  // as sent.
  EXPECT_EQ(client.code(QStringLiteral("RNFR messages\\1\\0\\101.gdt")), 350);
  EXPECT_EQ(client.code(QStringLiteral("RNTO messages\\1\\0\\101.GRT")), 250);
  EXPECT_TRUE(QFile::exists(filePath(QStringLiteral("messages/1/0/101.GRT"))));
  EXPECT_FALSE(QFile::exists(filePath(QStringLiteral("messages/1/0/101.GDT"))));
  EXPECT_EQ(client.code(QStringLiteral("RNFR messages\\1\\0\\nothing.here")), 550);
  // The failed RNFR leaves no pending source, so the RNTO that follows is out of sequence and gets
  // 503.
  EXPECT_EQ(client.code(QStringLiteral("RNTO messages\\1\\0\\x")), 503);

  EXPECT_EQ(client.code(QStringLiteral("DELE messages\\1\\0\\101.sig")), 250);
  EXPECT_FALSE(QFile::exists(filePath(QStringLiteral("messages/1/0/101.SIG"))));
  // A missing file gets this exact text with code 500, not the usual 550; the same holds when a
  // whole folder of the path is missing.
  EXPECT_EQ(client.command(QStringLiteral("DELE messages\\1\\0\\101.sig")),
            QStringLiteral("500 Server Error: File not found"));
  EXPECT_EQ(client.command(QStringLiteral("DELE messages\\7\\7\\77.GRS")),
            QStringLiteral("500 Server Error: File not found"));

  // "101.*" takes the mailbox's own files and leaves the message files ("?U101.*") alone.
  EXPECT_EQ(client.code(QStringLiteral("DELE messages\\1\\0\\101.*")), 250);
  // QDir lists by name by default, so the expected list is in that order.
  EXPECT_EQ(QDir(filePath(QStringLiteral("messages/1/0"))).entryList(QDir::Files),
            (QStringList{QStringLiteral("AN101.003"), QStringLiteral("AU101.001"),
                         QStringLiteral("BN101.002")}));
  // Once nothing matches the pattern, a pattern delete gets the same missing-file reply as a
  // single name.
  EXPECT_EQ(client.command(QStringLiteral("DELE messages\\1\\0\\101.*")),
            QStringLiteral("500 Server Error: File not found"));
}

TEST_F(FtpService, ListsInLongAndNameFormWithPatterns) {
  FtpTestClient client;
  logOn(client);
  auto t = client.nameList(QStringLiteral("CFiles/*.CF"));
  EXPECT_TRUE(t.final.startsWith(QLatin1String("226")));
  // "*.CF" matches files ending in ".cf", and the listing gives the names as they are on disk.
  EXPECT_EQ(t.data, QByteArray("Default.cf\r\nnight.cf\r\nspecial.cf\r\n"));

  EXPECT_EQ(client.code(QStringLiteral("CWD messages\\1\\0")), 250);
  // "?" stands for exactly one character, so AU101.001 matches while AN101.003 and BN101.002 do
  // not match "?U101.*".
  t = client.list(QStringLiteral("?U101.*"));
  EXPECT_EQ(t.data,
            QByteArray("-rw-r--r-- 1 selvane selvane 4500 2024-03-01 09:15:00 AU101.001\r\n"));
  // The long form is a mode string, a link count, owner and group, the size in bytes, the
  // modification time as "YYYY-MM-DD HH:MM:SS" and the name, ending in CRLF.
  t = client.list(QStringLiteral("101.gr?"));
  EXPECT_EQ(t.data,
            QByteArray("-rw-r--r-- 1 selvane selvane 3000 2024-03-01 09:15:00 101.GR1\r\n"
                       "-rw-r--r-- 1 selvane selvane 6000 2024-03-05 14:07:09 101.GRS\r\n"));

  EXPECT_EQ(client.code(QStringLiteral("CWD /")), 250);
  t = client.list();
  const QString text = QString::fromUtf8(t.data);
  // The folder's time is matched only by its shape, because its modification time depends on when
  // the test ran; the folder shows as the lower-case name on disk.
  EXPECT_TRUE(text.contains(QRegularExpression(
      QStringLiteral(R"(^drwxr-xr-x 1 selvane selvane 0 \d{4}-\d\d-\d\d \d\d:\d\d:\d\d cfiles\r$)"),
      QRegularExpression::MultilineOption)))
      << text.toStdString();
  // An empty match is an empty listing, not an error; a missing folder is.
  t = client.nameList(QStringLiteral("cfiles\\*.zip"));
  EXPECT_TRUE(t.final.startsWith(QLatin1String("226")));
  EXPECT_TRUE(t.data.isEmpty());
  t = client.nameList(QStringLiteral("nowhere\\*.cf"));
  // A missing folder fails with 550 before any data is sent, so the reply lands in preliminary and
  // not in final.
  EXPECT_TRUE(t.preliminary.startsWith(QLatin1String("550")));
}

TEST_F(FtpService, NamesNeverLeadOutsideTheRoot) {
  // The database sits in dataDir, next to the served root but outside it, and every name in the
  // loop points at it.
  const QString outside = server.dataDir() + QStringLiteral("/selvane.db");
  ASSERT_TRUE(QFile::exists(outside));
  FtpTestClient client;
  logOn(client);
  for (const QString &name :
       {QStringLiteral("../selvane.db"), QStringLiteral("..\\selvane.db"),
        QStringLiteral("messages/../../selvane.db"), QStringLiteral("/../selvane.db"),
        QStringLiteral("C:\\selvane.db"), QStringLiteral("$p/../../selvane.db"),
        QStringLiteral("$p\\..\\..\\..\\selvane.db")}) {
    const auto t = client.retrieve(name);
    EXPECT_TRUE(t.preliminary.startsWith(QLatin1String("550"))) << name.toStdString();
    EXPECT_TRUE(t.data.isEmpty());
    EXPECT_TRUE(client.store(name, "x").preliminary.startsWith(QLatin1String("550")))
        << name.toStdString();
    // Any 5xx reply passes, because a DELE may answer either 550 or the 500 missing-file text.
    EXPECT_EQ(client.code(QStringLiteral("DELE ") + name) / 100, 5);
  }
  EXPECT_EQ(client.code(QStringLiteral("CWD ..")), 550);
  EXPECT_EQ(client.code(QStringLiteral("MKD ..\\escape")), 550);
  EXPECT_EQ(client.code(QStringLiteral("RNFR ..\\selvane.db")), 550);
  // A link inside the root that points outside it leads nowhere either.
  ASSERT_TRUE(QFile::link(server.dataDir(), filePath(QStringLiteral("cfiles/up"))));
  EXPECT_TRUE(client.retrieve(QStringLiteral("cfiles/up/selvane.db"))
                  .preliminary.startsWith(QLatin1String("550")));
  EXPECT_TRUE(QFile::exists(outside));
  // No file "x" appears next to the database, so none of the STOR attempts wrote outside the root.
  EXPECT_FALSE(QFile::exists(server.dataDir() + QStringLiteral("/x")));
}

TEST_F(FtpService, ALineOverTheLimitIsAnsweredBeforeTheConnectionCloses) {
  FtpTestClient client;
  logOn(client);
  // The client goes on sending after the limit, as a runaway client would.
  const QByteArray chunk(16 * 1024, 'x');
  // Eight 16 KiB chunks make 128 KiB with no line end; the loop stops early once the server has
  // closed.
  for (int i = 0; i < 8 && client.isConnected(); ++i) {
    client.socket().write(chunk);
    client.socket().waitForBytesWritten(1000);
  }
  // readLine waits up to 10 s, so the error line must still be readable after the server has
  // stopped reading.
  EXPECT_EQ(client.readLine(10000), QStringLiteral("500 Line too long"));
  EXPECT_TRUE(client.waitForClose());
}

TEST_F(FtpService, ThePassiveDataPortServesOnlyTheControlConnectionsPeer) {
  FtpTestClient client;
  logOn(client);
  const QString reply = client.command(QStringLiteral("PASV"));
  static const QRegularExpression re(QStringLiteral(R"(\((\d+),(\d+),(\d+),(\d+),(\d+),(\d+)\))"));
  const auto m = re.match(reply);
  ASSERT_TRUE(m.hasMatch()) << reply.toStdString();
  // The last two PASV numbers are the port's high and low bytes; for example, "(127,0,0,1,195,80)"
  // gives 195 * 256 + 80 = 50000.
  const quint16 port = quint16(m.captured(5).toUInt() * 256 + m.captured(6).toUInt());

  // Another address comes first: it is turned away and gets nothing.
  QTcpSocket stranger;
  ASSERT_TRUE(stranger.bind(QHostAddress(QStringLiteral("127.0.0.2")), 0));
  stranger.connectToHost(QHostAddress::LocalHost, port);
  ASSERT_TRUE(stranger.waitForConnected(10000));
  EXPECT_EQ(client.command(QStringLiteral("RETR messages/1/0/101.GRS")).left(3),
            QStringLiteral("150"));
  // The loop drains until the server closes the stranger, or until 10 s pass without data.
  while (stranger.state() == QAbstractSocket::ConnectedState && stranger.waitForReadyRead(10000)) {
  }
  EXPECT_TRUE(stranger.readAll().isEmpty());
  EXPECT_NE(stranger.state(), QAbstractSocket::ConnectedState);

  // The client itself is still served on the same port.
  QTcpSocket data;
  data.connectToHost(QHostAddress::LocalHost, port);
  ASSERT_TRUE(data.waitForConnected(10000));
  QByteArray bytes;
  // The loop keeps reading while the socket is connected or still has buffered bytes, so data that
  // arrives before the close is not lost.
  while (data.state() == QAbstractSocket::ConnectedState || data.bytesAvailable() > 0) {
    if (data.bytesAvailable() == 0 && !data.waitForReadyRead(10000))
      break;
    bytes += data.readAll();
  }
  EXPECT_EQ(bytes, fileBytes(QStringLiteral("messages/1/0/101.GRS")));
  EXPECT_EQ(client.readLine(10000).left(3), QStringLiteral("226"));
  // The refusal is recorded in the transcript with the stranger's address.
  EXPECT_TRUE(server.transcriptText().join('\n').contains(
      QLatin1String("(data connection from 127.0.0.2 refused)")));
}

} // namespace

// The mailbox list: its download through the data service, its local copy, the look-ups and the
// resolution of a To text.
#include "message_player/General.h"
#include "message_player/MailboxList.h"
#include "platform/runtime/Error.h"
#include "platform/ui/MsgBox.h"
#include "tests/message_player/PlayerTestSupport.h"
#include "tests/support/ProcessRace.h"
#include "tests/support/WaitActions.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QTimer>

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>

namespace {

using plat::ui::MsgBoxRecorder;
using zrk::MailboxList;

const QString kCrLf = QStringLiteral("\r\n");
const QString kCannotDownload = QStringLiteral("A mailbox list could not be downloaded because:");
const QString kBackup = QStringLiteral("A backup mailbox list will be used because the current "
                                       "mailbox list could not be downloaded because:");

// A rowset as the data service writes it; each row given as its attribute text.
QByteArray rowset(const QStringList &rows) {
  QByteArray xml = "<xml xmlns:s='uuid:BDC6E3F0-6DA3-11d1-A2A3-00AA00C14882' "
                   "xmlns:rs='urn:schemas-microsoft-com:rowset' xmlns:z='#RowsetSchema'>\n"
                   "<s:Schema id='RowsetSchema'/>\n<rs:data>\n";
  for (const QString &row : rows)
    xml += "<z:row " + row.toUtf8() + "/>\n";
  xml += "</rs:data>\n</xml>\n";
  return xml;
}

class MailboxListTest : public zrktest::PlayerFixture {
protected:
  void SetUp() override {
    PlayerFixture::SetUp();
    QFile::remove(list.LocalCopyPath());
    QFile::remove(list.LocalCopyPath() + QStringLiteral(".server"));
    list.setVpimCheck([](const QString &number, QString &address) {
      address.clear();
      if (number != QLatin1String("5001"))
        return false;
      address = QStringLiteral("VPIM-Harbour-Lena Ortiz (5001)");
      return true;
    });
  }
  // Writes the local copy as it would stand after a download so many hours ago.
  // Written without a record of its server, it serves whichever server the settings name.
  void writeCopy(const QByteArray &xml, int hoursAgo = 0) {
    QFile::remove(list.LocalCopyPath() + QStringLiteral(".server"));
    QFile f(list.LocalCopyPath());
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(xml);
    f.close();
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    ASSERT_TRUE(f.setFileTime(QDateTime::currentDateTime().addSecs(-3600 * hoursAgo),
                              QFileDevice::FileModificationTime));
  }
  // No data service: the settings name a port where nothing listens.
  void noServer() {
    zrk::SaveSettingValue(QStringLiteral("Server"), QStringLiteral("127.0.0.1"));
    zrk::SaveSettingValue(QStringLiteral("Mailbox"), QStringLiteral("101"));
    zrk::SaveSettingValue(QStringLiteral("Password"), QStringLiteral("1234"));
    qputenv("SUITE_FTP_PORT", "1");
  }
  void writeSample() {
    writeCopy(rowset({
        QStringLiteral("MAILBOX='204' LASTNAME='Ng ' FIRSTNAME=' Ann' EXTENSION='304'"),
        QStringLiteral("MAILBOX='205' LASTNAME='Ng' EXTENSION='305'"),
        QStringLiteral("MAILBOX='206'"),
        QStringLiteral("MAILBOX='207' LASTNAME='Stone' FIRSTNAME='Bob' EXTENSION='307'"),
        QStringLiteral("MAILBOX='209' LASTNAME='Ng' FIRSTNAME='Al' EXTENSION='309'"),
    }));
  }

  MailboxList list;
};

TEST_F(MailboxListTest, ReadsTheLocalCopyAndFindsEntries) {
  noServer();
  writeSample();
  list.BuildList(false);
  ASSERT_TRUE(list.Loaded());
  EXPECT_TRUE(MsgBoxRecorder::texts().isEmpty());
  ASSERT_EQ(list.Count(), 5);
  EXPECT_EQ(list.Display(0), QStringLiteral("Ann Ng (204)"));
  EXPECT_EQ(list.FirstName(0), QStringLiteral("Ann"));
  EXPECT_EQ(list.Display(1), QStringLiteral("Ng (205)"));
  EXPECT_EQ(list.Display(2), QStringLiteral("(206)"));
  EXPECT_THROW(list.Mailbox(5), plat::Error);

  struct Case {
    const char *search;
    int index;
  };
  const Case cases[] = {
      {" 204 ", 0}, {"ang", 0},     {"NG", 1},      {"Ann Ng", 0}, {"annng", 0},  {"(206)", 2},
      {"S307", 3},  {"s307", 3},    {"x (207)", 3}, {"207)", 3},   {"bstone", 3}, {"Ng (205)", 1},
      {"", -1},     {"nobody", -1}, {"S", -1},      {"Stone", -1},
  };
  for (const Case &c : cases)
    EXPECT_EQ(list.FindMailboxIndex(QString::fromLatin1(c.search)), c.index) << c.search;
}

TEST_F(MailboxListTest, ResolvesToLists) {
  noServer();
  writeSample();
  struct Case {
    const char *to;
    const char *result;
    const char *rewritten;
  };
  const Case cases[] = {
      {"204, 5001 ,ng", "", "Ann Ng (204); VPIM-Harbour-Lena Ortiz (5001); Ng (205)"},
      {"204; Mailbox (999)", "Mailbox (999)", "Ann Ng (204);Mailbox (999)"},
      {"999", "Mailbox (999)", "999"},
      {"MAILBOX (5001)", "", "VPIM-Harbour-Lena Ortiz (5001)"},
      {"204,,bstone", "", "Ann Ng (204); Bob Stone (207)"},
      {"204; Nobody; 205", "Nobody", "Ann Ng (204);Nobody;205"},
      // Nothing typed is lost when an entry cannot be read at all.
      {"VPIM-xyz, 204", "VPIM-xyz", "VPIM-xyz;204"},
      {"204; Mailbox ()", "Mailbox ()", "Ann Ng (204);Mailbox ()"},
  };
  for (const Case &c : cases) {
    QString to = QString::fromLatin1(c.to);
    EXPECT_EQ(list.ResolveToList(to), QString::fromLatin1(c.result)) << c.to;
    EXPECT_EQ(to, QString::fromLatin1(c.rewritten)) << c.to;
  }
  EXPECT_TRUE(MsgBoxRecorder::texts().isEmpty());
}

TEST_F(MailboxListTest, CopyAgeDecidesTheDownload) {
  noServer();
  // 23 hours old: read without asking the server.
  writeCopy(rowset({QStringLiteral("MAILBOX='204' LASTNAME='Ng'")}), 23);
  list.BuildList(false);
  EXPECT_TRUE(list.Loaded());
  EXPECT_TRUE(MsgBoxRecorder::texts().isEmpty());

  // 25 hours old: downloaded again; the failure leaves the old copy in use.
  MailboxList stale;
  writeCopy(rowset({QStringLiteral("MAILBOX='204' LASTNAME='Ng'")}), 25);
  stale.BuildList(false);
  EXPECT_TRUE(stale.Loaded());
  EXPECT_EQ(stale.Count(), 1);
  EXPECT_EQ(MsgBoxRecorder::texts(),
            QStringList({kBackup + kCrLf + QStringLiteral("Error: Could not connect to server")}));
  EXPECT_EQ(MsgBoxRecorder::shown()[0].title, QStringLiteral("Download Mailbox List"));

  // Without any copy nothing is loaded, and ResolveToList says so without a box of its own.
  MsgBoxRecorder::clear();
  QFile::remove(list.LocalCopyPath());
  MailboxList none;
  QString to = QStringLiteral("204");
  EXPECT_EQ(none.ResolveToList(to), QStringLiteral("Unable to Retrieve Valid Mailbox List."));
  EXPECT_EQ(to, QStringLiteral("204"));
  EXPECT_FALSE(none.Loaded());
  EXPECT_EQ(MsgBoxRecorder::texts(),
            QStringList(
                {kCannotDownload + kCrLf + QStringLiteral("Error: Could not connect to server")}));
}

TEST_F(MailboxListTest, DownloadsFromTheDataService) {
  startServer();
  useMailbox101();
  list.BuildList(true);
  ASSERT_TRUE(list.Loaded()) << MsgBoxRecorder::texts().join('\n').toStdString();
  EXPECT_TRUE(MsgBoxRecorder::texts().isEmpty());
  ASSERT_EQ(list.Count(), 5);
  EXPECT_EQ(list.Display(1), QStringLiteral("JOHN SMITH (101)"));
  EXPECT_EQ(list.Display(3), QStringLiteral("PAT O'BRIEN (103)"));
  EXPECT_EQ(list.FindMailboxIndex(QStringLiteral("S210")), 4);
  EXPECT_EQ(QFile(list.LocalCopyPath()).permissions() & 0x0FFF, QFile::ReadUser | QFile::WriteUser);
  EXPECT_TRUE(server.receivedLines().contains(
      QStringLiteral("DCMD XMLS MBoxList SELECT MBXEXT.MAILBOX, MBXEXT.LASTNAME, "
                     "MBXEXT.FIRSTNAME, MBXEXT.EXTENSION FROM MBXEXT")));
  EXPECT_TRUE(server.receivedLines().contains(QStringLiteral("RETR $p\\MBoxList.xml")));
}

TEST_F(MailboxListTest, FailedDownloads) {
  startServer();
  useMailbox101();
  struct Case {
    const char *what;
    std::function<void()> fault;
    QString box;
  };
  const Case cases[] = {
      {"wrong password",
       [] { zrk::SaveSettingValue(QStringLiteral("Password"), QStringLiteral("9")); },
       kCannotDownload + kCrLf + QStringLiteral("Error: Invalid Mailbox/Password")},
      {"no server", [] { qputenv("SUITE_FTP_PORT", "1"); },
       kCannotDownload + kCrLf + QStringLiteral("Error: Could not connect to server")},
      {"refused request",
       [this] {
         server.setErrorReply(QStringLiteral("DCMD XMLS"),
                              QStringLiteral("500 Server Error: Disk full"));
       },
       kCannotDownload + kCrLf + QStringLiteral("500 Server Error: Disk full")},
      {"broken transfer", [this] { server.setDataDropAfterBytes(40, QStringLiteral("RETR $p")); },
       kCannotDownload + kCrLf + QStringLiteral("Error: Could not download mailbox list.")},
  };
  for (const Case &c : cases) {
    MsgBoxRecorder::clear();
    server.clearFaults();
    useMailbox101();
    c.fault();
    MailboxList fresh;
    fresh.BuildList(true);
    EXPECT_FALSE(fresh.Loaded()) << c.what;
    EXPECT_EQ(MsgBoxRecorder::texts(), QStringList({c.box})) << c.what;
    EXPECT_FALSE(QFile::exists(fresh.LocalCopyPath())) << c.what;
  }
}

// The copy is shared by the user's players: one downloaded from a server is never another
// server's list, fresh or as a backup, while a copy with no record of its server (written before
// the record existed) still serves.
TEST_F(MailboxListTest, AListDownloadedFromAnotherServerIsNeverThisServersList) {
  startServer();
  useMailbox101();
  list.BuildList(true);
  ASSERT_TRUE(list.Loaded());
  ASSERT_EQ(list.Display(1), QStringLiteral("JOHN SMITH (101)"));
  // The player is set to another server, where nothing answers: the fresh copy is not used.
  qputenv("SUITE_FTP_PORT", "1");
  MailboxList other;
  other.BuildList(false);
  EXPECT_FALSE(other.Loaded());
  EXPECT_EQ(MsgBoxRecorder::texts(),
            QStringList(
                {kCannotDownload + kCrLf + QStringLiteral("Error: Could not connect to server")}));
  // Back on the server it came from, the copy is read without a download.
  useMailbox101();
  MsgBoxRecorder::clear();
  server.clearTranscript();
  MailboxList same;
  same.BuildList(false);
  EXPECT_TRUE(same.Loaded());
  EXPECT_TRUE(server.receivedLines().filter(QStringLiteral("RETR")).isEmpty());
  EXPECT_TRUE(MsgBoxRecorder::texts().isEmpty());
  // A copy without its server's record counts as this server's.
  ASSERT_TRUE(QFile::remove(same.LocalCopyPath() + QStringLiteral(".server")));
  qputenv("SUITE_FTP_PORT", "1");
  MailboxList unrecorded;
  unrecorded.BuildList(false);
  EXPECT_TRUE(unrecorded.Loaded());
}

TEST_F(MailboxListTest, RefusedRequestKeepsTheOldListAndFetchesNothing) {
  startServer();
  useMailbox101();
  writeSample();
  // The server refuses this request; whatever an earlier one left must not pass for its answer.
  server.setErrorReply(QStringLiteral("DCMD XMLS"), QStringLiteral("500 Server Error: Disk full"));
  server.clearTranscript();
  list.BuildList(true);
  EXPECT_EQ(MsgBoxRecorder::texts(),
            QStringList({kBackup + kCrLf + QStringLiteral("500 Server Error: Disk full")}));
  EXPECT_TRUE(server.receivedLines().filter(QStringLiteral("RETR")).isEmpty());
  ASSERT_TRUE(list.Loaded());
  EXPECT_EQ(list.Display(0), QStringLiteral("Ann Ng (204)"));
}

TEST_F(MailboxListTest, BrokenXmlIsAReadingError) {
  startServer();
  useMailbox101();
  // The server's answer is cut short: the rowset it wrote is replaced by a broken one as soon
  // as it is there, before the client fetches it.
  bool spoiled = false;
  QTimer spoil;
  spoil.setInterval(0);
  QObject::connect(&spoil, &QTimer::timeout, [&] {
    const QDir logons(server.dataDir() + QStringLiteral("/logons"));
    for (const QString &logon : logons.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
      QFile rowset(logons.filePath(logon) + QStringLiteral("/MBoxList.xml"));
      if (spoiled || !rowset.exists() || !rowset.open(QIODevice::WriteOnly | QIODevice::Truncate))
        continue;
      rowset.write("<xml><s:Schema/><rs:data><z:row MAILBOX='100' LASTN");
      spoiled = true;
    }
  });
  spoil.start();
  list.BuildList(true);
  spoil.stop();
  ASSERT_TRUE(spoiled);
  EXPECT_FALSE(list.Loaded());
  EXPECT_EQ(list.Count(), 0);
  ASSERT_EQ(MsgBoxRecorder::shown().size(), 1);
  EXPECT_EQ(MsgBoxRecorder::texts()[0],
            QStringLiteral("An error occured reading the mailbox list."))
      << MsgBoxRecorder::texts()[0].toStdString();
  EXPECT_EQ(MsgBoxRecorder::shown()[0].title, QStringLiteral("Read Mailbox List"));

  // A file that is no rowset at all reads the same way; a good one read before stays in use.
  MsgBoxRecorder::clear();
  noServer();
  writeSample();
  MailboxList other;
  other.BuildList(false);
  ASSERT_TRUE(other.Loaded());
  writeCopy("<xml><only/></xml>");
  other.BuildList(false);
  EXPECT_FALSE(other.Loaded());
  EXPECT_EQ(MsgBoxRecorder::texts(),
            QStringList({QStringLiteral("An error occured reading the mailbox list.")}));
}

} // namespace

namespace {

// Names holding the list's separators or parentheses: each display text resolves to its own
// entry alone, however it stands in the To text, and the entries around it still resolve.
TEST_F(MailboxListTest, DisplayTextsNameTheirOwnEntryWhateverTheNamesHold) {
  noServer();
  writeCopy(rowset({
      QStringLiteral("MAILBOX='301' LASTNAME='SMITH' FIRSTNAME='JOHN'"),
      QStringLiteral("MAILBOX='302' LASTNAME='SMITH, JR.' FIRSTNAME='JOHN'"),
      QStringLiteral("MAILBOX='303' LASTNAME='SMITH (SALES)' FIRSTNAME='JOHN'"),
      QStringLiteral("MAILBOX='304' LASTNAME='SMITH; (301)' FIRSTNAME='JOHN'"),
  }));
  struct Case {
    const char *to;
    const char *rewritten;
    QStringList mailboxes;
  };
  const Case cases[] = {
      {"JOHN SMITH, JR. (302)", "JOHN SMITH, JR. (302)", {"302"}},
      {"JOHN SMITH (SALES) (303)", "JOHN SMITH (SALES) (303)", {"303"}},
      {"JOHN SMITH; (301) (304)", "JOHN SMITH; (301) (304)", {"304"}},
      {"john smith, jr. (302); 301, JOHN SMITH (SALES) (303)",
       "JOHN SMITH, JR. (302); JOHN SMITH (301); JOHN SMITH (SALES) (303)",
       {"302", "301", "303"}},
  };
  for (const Case &c : cases) {
    QString to = QString::fromLatin1(c.to);
    EXPECT_EQ(list.ResolveToList(to), QString()) << c.to;
    EXPECT_EQ(to, QString::fromLatin1(c.rewritten)) << c.to;
    EXPECT_EQ(list.ToMailboxes(to), c.mailboxes) << c.to;
  }
  EXPECT_TRUE(MsgBoxRecorder::texts().isEmpty());
}

// Players of one user share the list's local copy. Two players fetching it at once (each a
// process of its own, many rounds) each read it whole after every download: no download writes
// into another's file or takes the copy away under another's read.
constexpr int kListRounds = 15;

TEST(MailboxListRace, DISABLED_Player) {
  if (suite::test::raceRole().isEmpty())
    GTEST_SKIP();
  suite::test::raceStartLine();
  int failed = 0;
  for (int round = 0; round < kListRounds; ++round) {
    MailboxList fetched;
    fetched.BuildList(true);
    if (!fetched.Loaded() || fetched.Count() != 5 || !MsgBoxRecorder::texts().isEmpty()) {
      ++failed;
      std::printf("round %d: %s\n", round, qPrintable(MsgBoxRecorder::texts().join(u'|')));
      MsgBoxRecorder::clear();
    }
    // A copy read by itself, as another window's look-up reads it.
    MailboxList reader;
    reader.BuildList(false);
    if (!reader.Loaded() || reader.Count() != 5) {
      ++failed;
      std::printf("round %d: the copy did not read whole\n", round);
    }
    MsgBoxRecorder::clear();
  }
  std::fflush(stdout);
  EXPECT_EQ(failed, 0);
}

TEST_F(MailboxListTest, TwoPlayersFetchingTheListAtOnceEachReadItWhole) {
  startServer();
  useMailbox101();
  const auto children = suite::test::raceChildren(QStringLiteral("MailboxListRace.DISABLED_Player"),
                                                  {QStringLiteral("a"), QStringLiteral("b")});
  for (const auto &child : children)
    EXPECT_EQ(child.exitCode, 0) << child.role.toStdString() << ":\n" << child.output.toStdString();
  EXPECT_GE(suite::test::linesSeen(server, QStringLiteral("ftp"), QStringLiteral("RETR")),
            2 * kListRounds);
  list.BuildList(false);
  ASSERT_TRUE(list.Loaded());
  EXPECT_EQ(list.Count(), 5);
  // No download leaves its file beside the copy.
  EXPECT_EQ(QDir(zrk::TempPath()).entryList({QStringLiteral("*.part")}, QDir::Files),
            QStringList());
}

} // namespace

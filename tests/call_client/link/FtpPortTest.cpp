// The data-service client against the simulator.

#include "audio_media/clsAudioTools.h"
#include "call_client/link/clsFTPPort.h"
#include "tests/call_client/link/HoxTestSupport.h"
#include "tests/support/TestHelpers.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>

#include <algorithm>

namespace {

using hoxtest::HoxFixture;

// Logon takes no arguments, so each test relies on the login that setProgramLogin stores after the
// shared set-up.
class FtpPort : public HoxFixture {
protected:
  void SetUp() override {
    HoxFixture::SetUp();
    setProgramLogin();
  }
};

// Three answers from one client: the right second argument succeeds, a wrong one fails, and a
// server that refuses every login fails even with the right one.
TEST_F(FtpPort, LocateDataServerChecksTheLogin) {
  hox::clsFTPPort ftp;
  EXPECT_TRUE(ftp.LocateDataServer(QStringLiteral("101"), QStringLiteral("1234"),
                                   QStringLiteral("127.0.0.1")));
  EXPECT_FALSE(ftp.LocateDataServer(QStringLiteral("101"), QStringLiteral("9999"),
                                    QStringLiteral("127.0.0.1")));
  // The refusal stays on for the rest of this test, so the third call differs from the first only
  // in the server's reply.
  server.setRefuseLogin(true);
  EXPECT_FALSE(ftp.LocateDataServer(QStringLiteral("101"), QStringLiteral("1234"),
                                    QStringLiteral("127.0.0.1")));
}

// The start-up order is Logon, GetSLSysData (fills the system-data database file), GetCommandFiles
// (fills the recordset with the listing), then Logoff; the checks after it read both results.
TEST_F(FtpPort, TheStartUpDownloadGivesTheExtractsAndTheCommandFiles) {
  hox::clsFTPPort ftp;
  ftp.Logon();
  ftp.GetSLSysData();
  plat::db::Recordset files;
  ftp.GetCommandFiles(files);
  ftp.Logoff();
  ASSERT_TRUE(QFile::exists(hox::g_strSysDataDB));
  plat::db::Connection cn;
  cn.open(hox::g_strSysDataDB);
  // The extract must hold the row for extension 101, and its first column, Mailbox, must read back
  // as 101.
  auto own = cn.openRecordset(
      QStringLiteral("SELECT Mailbox, Cos FROM tmpMBXEXT WHERE Extension = '101'"));
  ASSERT_FALSE(own.eof());
  EXPECT_EQ(own.field(0).toString(), QStringLiteral("101"));
  for (const char *table : {"tmpCOS", "tmpMENUS", "tmpTIMECTRL"})
    EXPECT_NO_THROW(cn.openRecordset(QLatin1String(table))) << table;
  QStringList names;
  for (files.moveFirst(); !files.eof(); files.moveNext())
    names << files.field(QStringLiteral("Name")).toString();
  EXPECT_TRUE(names.contains(QStringLiteral("Default.cf"))) << names.join(',').toStdString();
  EXPECT_FALSE(names.contains(QStringLiteral("readme.txt")));
  // The queries that build the tmp tables are checked as the text lines the server received.
  const QStringList received = server.receivedLines();
  EXPECT_TRUE(received.contains(QStringLiteral("DCMD QRY qryMakeTmpCOS")));
  EXPECT_TRUE(received.contains(QStringLiteral("DCMD QRY qryMakeTmpTIMECTRL")));
}

TEST_F(FtpPort, LogonMakesAMissingPromptFolder) {
  // Removing the folder first means its presence afterwards can only come from Logon.
  QDir(server.filesRoot() + QStringLiteral("/HOX/UserPrompts/101")).removeRecursively();
  hox::clsFTPPort ftp;
  ftp.Logon();
  ftp.Logoff();
  EXPECT_TRUE(QDir(server.filesRoot() + QStringLiteral("/HOX/UserPrompts/101")).exists());
}

TEST_F(FtpPort, ARefusedLogonIsRaised) {
  server.setRefuseLogin(true);
  hox::clsFTPPort ftp;
  // A refused Logon must throw plat::Error; FAIL ends the test if nothing is thrown, and the catch
  // checks the description and source.
  try {
    ftp.Logon();
    FAIL() << "no error";
  } catch (const plat::Error &e) {
    EXPECT_EQ(e.description(), QStringLiteral("Error Logging on to DataServer"));
    EXPECT_EQ(e.source(), QStringLiteral("clsFTPPort.Logon"));
  }
}

TEST_F(FtpPort, AnErrorReplyToAQueryStopsBeforeTheDownload) {
  // The extract of an earlier start is there.
  {
    // An earlier start leaves a downloaded extract; its bytes and modification time are kept so
    // the failed run can be shown to leave it untouched.
    hox::clsFTPPort earlier;
    earlier.Logon();
    earlier.GetSLSysData();
    earlier.Logoff();
  }
  QFile file(hox::g_strSysDataDB);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  const QByteArray before = file.readAll();
  file.close();
  ASSERT_FALSE(before.isEmpty());
  const QDateTime written = QFileInfo(file).lastModified();
  // Only the MENUS query gets the 550 reply; errorOf must report a non-zero error from
  // GetSLSysData.
  server.setErrorReply(QStringLiteral("DCMD QRY qryMakeTmpMENUS"), QStringLiteral("550 no"));
  hox::clsFTPPort ftp;
  ftp.Logon();
  EXPECT_NE(suite::test::errorOf([&] { ftp.GetSLSysData(); }), 0);
  ftp.Logoff();
  // No download followed: the old file stays as it was.
  const QStringList sent = server.transcriptText();
  // Searching from the transcript's end finds the last line naming the failed query; every line
  // after it must carry no RETR.
  const auto query = std::find_if(sent.crbegin(), sent.crend(), [](const QString &line) {
    return line.contains(QLatin1String("qryMakeTmpMENUS"));
  });
  ASSERT_NE(query, sent.crend());
  for (auto later = sent.crbegin(); later != query; ++later)
    EXPECT_FALSE(later->contains(QLatin1String("RETR"))) << later->toStdString();
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  EXPECT_EQ(file.readAll(), before);
  EXPECT_EQ(QFileInfo(file).lastModified(), written);
}

TEST_F(FtpPort, ARecordedNameIsFetchedAndConverted) {
  hox::g_objAudioTools = std::make_unique<clsAudioTools>();
  // The converter needs its temp directory, with a trailing slash, before a name is fetched.
  hox::g_objAudioTools->sTempDirectory = hox::g_strTempPath + QLatin1Char('/');
  hox::clsFTPPort ftp;
  QString closed;
  ftp.closeNamePlayer = [&closed](const QString &file) { closed = file; };
  ftp.Logon();
  QString path = QStringLiteral("\\Names\\Call17.vox");
  // On success the path argument is rewritten: "\Names\Call17.vox" becomes the temp folder plus
  // "/Call17vox.wrec", the intermediate .vrec is gone, and closeNamePlayer received that final
  // path.
  EXPECT_TRUE(ftp.func_bGetNameRecording(path));
  EXPECT_EQ(path, hox::g_strTempPath + QStringLiteral("/Call17vox.wrec"));
  EXPECT_TRUE(QFile::exists(path));
  EXPECT_FALSE(QFile::exists(hox::g_strTempPath + QStringLiteral("/Call17vox.vrec")));
  EXPECT_EQ(closed, path);
  // A name that is not there is a failure, not a success.
  QString missing = QStringLiteral("\\Names\\Call99.vox");
  EXPECT_FALSE(ftp.func_bGetNameRecording(missing));
  ftp.Logoff();
}

TEST_F(FtpPort, RecordedNamePathsOutsideTheTreeAreRefused) {
  const char *bad[] = {"\\..\\secret.vox",
                       "Names\\..\\..\\x.vox",
                       "C:\\Names\\x.vox",
                       "\\\\Names\\x.vox",
                       "Names\\\\x.vox",
                       "Names/../x.vox",
                       "\\Names\\NoDot",
                       "",
                       "\\",
                       "Names\\.\\x.vox"};
  hox::g_objAudioTools = std::make_unique<clsAudioTools>();
  hox::g_objAudioTools->sTempDirectory = hox::g_strTempPath + QLatin1Char('/');
  hox::clsFTPPort ftp;
  ftp.Logon();
  // The transcript is cleared after Logon, so any RETR found below could only come from the
  // refused paths.
  server.clearTranscript();
  for (const char *path : bad) {
    QString work = QString::fromLatin1(path);
    EXPECT_FALSE(ftp.func_bGetNameRecording(work)) << path;
  }
  for (const QString &line : server.receivedLines())
    EXPECT_FALSE(line.startsWith(QLatin1String("RETR"))) << line.toStdString();
  ftp.Logoff();
  QString folder, file;
  // A well-formed path splits into its two parts: "\Names\Call17.vox" gives folder "Names" and
  // file "Call17.vox".
  EXPECT_TRUE(
      hox::clsFTPPort::SplitRecordingPath(QStringLiteral("\\Names\\Call17.vox"), &folder, &file));
  EXPECT_EQ(folder, QStringLiteral("Names"));
  EXPECT_EQ(file, QStringLiteral("Call17.vox"));
}

TEST_F(FtpPort, TheListingGrowsPastItsTableRows) {
  for (int i = 0; i < 160; ++i) {
    QFile f(server.filesRoot() +
            QStringLiteral("/cfiles/extra%1.cf").arg(i, 3, 10, QLatin1Char('0')));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  }
  hox::clsFTPPort ftp;
  ftp.Logon();
  plat::db::Recordset files;
  ftp.GetCommandFiles(files);
  ftp.Logoff();
  // 163 is the 160 files made here plus three other entries the listing holds.
  EXPECT_EQ(files.recordCount(), 163);
}

} // namespace

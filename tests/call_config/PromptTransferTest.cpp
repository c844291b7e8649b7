// Prompt transfer against the simulator's data service: the mirror of the server's prompts,
// their dates and conversion, names that may not become local files, uploads and deletions.

#include "call_config/clsFTP.h"
#include "platform/runtime/Error.h"
#include "tests/call_config/ConfigTestSupport.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>

namespace {

using cfgtest::ConfigFixture;

// Fixture for clsFTP against the simulator that ConfigFixture provides, for mailbox 101, with
// helpers to stamp, add and fetch prompts and to list what arrived locally.
class PromptTransfer : public ConfigFixture {
protected:
  void SetUp() override {
    ConfigFixture::SetUp();
    // Set before any clsFTP is built in a test; serverFolder below names the same mailbox, so
    // files placed there are the ones the sessions list.
    hoxcfg::g_strExtension = QStringLiteral("101");
    hoxcfg::g_strSBIPAddress = QStringLiteral("127.0.0.1");
    serverFolder = server.filesRoot() + QStringLiteral("/HOX/UserPrompts/101");
    // A time the listing shows to the minute.
    stamp = QDateTime(QDate::currentDate().addDays(-2), QTime(10, 15, 42));
    // Stamps the demo prompts already on the server; files added later get the same stamp through
    // addServerFile, so every listed prompt carries 10:15:42, which arrives locally as 10:15:00.
    for (const QString &name : QDir(serverFolder).entryList(QDir::Files))
      touch(serverFolder + QLatin1Char('/') + name);
  }
  // ReadWrite creates the file when it is missing; a failed ASSERT here returns only from this
  // helper, so the test goes on and fails on its own later checks.
  void touch(const QString &path) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    ASSERT_TRUE(file.setFileTime(stamp, QFileDevice::FileModificationTime));
  }
  // Copies real VOX audio under the new name, so the added prompt converts like the others;
  // QFile::copy refuses an existing target, so each name can be added once per test.
  void addServerFile(const QString &name) {
    ASSERT_TRUE(QFile::copy(serverFolder + QStringLiteral("/afterhours.vox"),
                            serverFolder + QLatin1Char('/') + name));
    touch(serverFolder + QLatin1Char('/') + name);
  }
  // One whole session in order: Logon before GetPrompts, Logoff after.
  void getPrompts() {
    hoxcfg::clsFTP ftp;
    ftp.Logon();
    ftp.GetPrompts();
    ftp.Logoff();
  }
  // Lists every file, not just waves, sorted by name, so a stray VOX or other file left in the
  // Prompts folder shows in the comparisons.
  QStringList waves() const {
    return QDir(hox::g_strPromptPath).entryList({QStringLiteral("*")}, QDir::Files, QDir::Name);
  }

  QString serverFolder;
  QDateTime stamp;
};

TEST_F(PromptTransfer, TheServersPromptsReplaceTheLocalOnesWithTheirDates) {
  // A local wave the server never had, and a VOX left in the temp folder, must both be gone once
  // the download finishes.
  QFile handmade(hox::g_strPromptPath + QStringLiteral("/handmade.wav"));
  ASSERT_TRUE(handmade.open(QIODevice::WriteOnly));
  handmade.close();
  QFile leftover(hox::g_strTempPath + QStringLiteral("/old.vox"));
  ASSERT_TRUE(leftover.open(QIODevice::WriteOnly));
  leftover.close();
  getPrompts();
  EXPECT_EQ(waves(),
            (QStringList{QStringLiteral("afterhours.wav"), QStringLiteral("greeting.wav")}));
  EXPECT_FALSE(QFile::exists(leftover.fileName()));
  for (const QString &name : waves()) {
    QFile wave(hox::g_strPromptPath + QLatin1Char('/') + name);
    ASSERT_TRUE(wave.open(QIODevice::ReadOnly));
    // A canonical WAV header is 44 bytes; RIFF at offset 0 and WAVE at offset 8 show the VOX was
    // converted, not just renamed.
    const QByteArray header = wave.read(44);
    EXPECT_TRUE(header.startsWith("RIFF")) << name.toStdString();
    EXPECT_EQ(header.mid(8, 4), QByteArray("WAVE"));
    EXPECT_EQ(QFileInfo(wave).lastModified(), QDateTime(stamp.date(), QTime(10, 15)))
        << name.toStdString();
  }
  const QString log = logText();
  EXPECT_TRUE(log.contains(QStringLiteral("D ")) &&
              log.contains(QStringLiteral(
                  "SYST clsFTP.GetPrompts, Prompt Listing Downloaded from DataServer")));
  EXPECT_TRUE(log.contains(
      QStringLiteral("clsFTP.GetPrompts, Prompt: greeting.wav Downloaded from DataServer")));
  EXPECT_TRUE(
      log.contains(QStringLiteral("clsFTP.GetPrompts, All Prompts Downloaded from DataServer")));
}

TEST_F(PromptTransfer, NamesThatAreNotPlainPromptFilesAreSkipped) {
  // Three names the download must pass over: a backslash with a leading "..", a doubled dot, and
  // an extension that is not .vox.
  addServerFile(QStringLiteral("..\\escape.vox"));
  addServerFile(QStringLiteral("two..dots.vox"));
  addServerFile(QStringLiteral("notes.vox.txt"));
  getPrompts();
  EXPECT_EQ(waves(),
            (QStringList{QStringLiteral("afterhours.wav"), QStringLiteral("greeting.wav")}));
  // The climbing name must leave nothing in the application folder, as wave or as VOX.
  EXPECT_FALSE(QFile::exists(appFolder + QStringLiteral("/escape.wav")));
  EXPECT_FALSE(QFile::exists(appFolder + QStringLiteral("/escape.vox")));
  const QString log = logText();
  EXPECT_TRUE(log.contains(QStringLiteral("Not a Prompt File Name: ..\\escape.vox")));
  EXPECT_TRUE(log.contains(QStringLiteral("Not a Prompt File Name: two..dots.vox")));
  // The name check on its own: a stem, one dot and .vox pass; an empty stem, either separator, a
  // doubled dot, another extension or a drive colon fail.
  for (const char *name : {"a.vox", "greeting.vox"})
    EXPECT_TRUE(hoxcfg::clsFTP::IsPlainPromptName(QLatin1String(name))) << name;
  for (const char *name : {".vox", "a/b.vox", "a\\b.vox", "..vox", "a.wav", "c:x.vox"})
    EXPECT_FALSE(hoxcfg::clsFTP::IsPlainPromptName(QLatin1String(name))) << name;
}

TEST_F(PromptTransfer, MorePromptsThanTheListingsFirstSizeAllArrive) {
  // The zero-padded arg gives p000 to p101, 102 names, which with the two demo prompts make 104.
  for (int i = 0; i < 102; ++i)
    addServerFile(QStringLiteral("p%1.vox").arg(i, 3, 10, QLatin1Char('0')));
  getPrompts();
  EXPECT_EQ(waves().size(), 104);
}

TEST_F(PromptTransfer, AnEmptyServerFolderLeavesNoPrompt) {
  // Mailbox 102's server folder holds no prompts; the handmade wave shows the local folder is
  // emptied even when nothing comes down.
  hoxcfg::g_strExtension = QStringLiteral("102");
  hox::g_strPassword = QStringLiteral("2222");
  QFile handmade(hox::g_strPromptPath + QStringLiteral("/handmade.wav"));
  ASSERT_TRUE(handmade.open(QIODevice::WriteOnly));
  handmade.close();
  hoxcfg::clsFTP ftp;
  try {
    ftp.Logon();
  } catch (const plat::Error &e) {
    GTEST_SKIP() << "mailbox 102 does not log on: " << e.description().toStdString();
  }
  ftp.GetPrompts();
  ftp.Logoff();
  EXPECT_TRUE(waves().isEmpty());
}

TEST_F(PromptTransfer, SaveUploadsOverTheOldAndDeleteRemovesBothSides) {
  getPrompts();
  // A new prompt and a changed one go up as VOX.
  ASSERT_TRUE(QFile::copy(hox::g_strPromptPath + QStringLiteral("/afterhours.wav"),
                          hox::g_strPromptPath + QStringLiteral("/lunch.wav")));
  // The size before the upload, to show below that the server file was replaced.
  const qint64 oldSize = QFileInfo(serverFolder + QStringLiteral("/Greeting.vox")).size();
  // QFile::copy will not overwrite, so the old greeting is removed first; the new one is a copy of
  // afterhours, so its size differs.
  QFile::remove(hox::g_strPromptPath + QStringLiteral("/greeting.wav"));
  ASSERT_TRUE(QFile::copy(hox::g_strPromptPath + QStringLiteral("/afterhours.wav"),
                          hox::g_strPromptPath + QStringLiteral("/greeting.wav")));
  hoxcfg::clsFTP ftp;
  ftp.Logon();
  ftp.SavePrompt(QStringLiteral("lunch"));
  ftp.SavePrompt(QStringLiteral("greeting"));
  EXPECT_TRUE(QFile::exists(serverFolder + QStringLiteral("/lunch.vox")));
  // QDir name filters match in any capitals by default, so a single entry means the upload
  // replaced the old file instead of adding a second beside it.
  const QStringList greetings =
      QDir(serverFolder).entryList({QStringLiteral("greeting.vox")}, QDir::Files);
  ASSERT_EQ(greetings.size(), 1) << greetings.join(',').toStdString();
  EXPECT_NE(QFileInfo(serverFolder + QLatin1Char('/') + greetings[0]).size(), oldSize);

  // Takes the wave's name and removes the server VOX, the temp VOX and the local wave.
  ftp.DeletePrompt(QStringLiteral("lunch.wav"));
  EXPECT_FALSE(QFile::exists(serverFolder + QStringLiteral("/lunch.vox")));
  EXPECT_FALSE(QFile::exists(hox::g_strTempPath + QStringLiteral("/lunch.vox")));
  EXPECT_FALSE(QFile::exists(hox::g_strPromptPath + QStringLiteral("/lunch.wav")));
  // A name with a separator never reaches the server.
  EXPECT_THROW(ftp.DeletePrompt(QStringLiteral("../afterhours.wav")), plat::Error);
  EXPECT_THROW(ftp.SavePrompt(QStringLiteral("../x")), plat::Error);
  ftp.Logoff();
  const QString log = logText();
  EXPECT_TRUE(
      log.contains(QStringLiteral("clsFTP.SavePrompt, Prompt: lunch.vox Uploaded to DataServer")));
  EXPECT_TRUE(log.contains(QStringLiteral("clsFTP.DeletePrompt, Prompt: lunch.vox Deleted.")));
  EXPECT_TRUE(log.contains(QStringLiteral("ERRO clsFTP.DeletePrompt, Error Deleting Prompt From "
                                          "DataServer, Error: 52")));
}

TEST_F(PromptTransfer, AFailedDeleteOnTheServerKeepsTheLocalFiles) {
  getPrompts();
  hoxcfg::clsFTP ftp;
  ftp.Logon();
  // Each DELE now gets 550, so the delete throws and both local waves stay; clearFaults restores
  // the server before the next call.
  server.setErrorReply(QStringLiteral("DELE"), QStringLiteral("550 Permission denied"));
  EXPECT_THROW(ftp.DeletePrompt(QStringLiteral("greeting.wav")), plat::Error);
  server.clearFaults();
  EXPECT_EQ(waves().size(), 2);
  // A prompt already gone from the server is deleted here all the same.
  QFile copy(hox::g_strPromptPath + QStringLiteral("/nosuch.wav"));
  ASSERT_TRUE(copy.open(QIODevice::WriteOnly));
  copy.close();
  // nosuch.wav exists only locally, so there is nothing to delete on the server; it goes here
  // without an error, leaving the count at 2.
  EXPECT_NO_THROW(ftp.DeletePrompt(QStringLiteral("nosuch.wav")));
  ftp.Logoff();
  EXPECT_EQ(waves().size(), 2);
  EXPECT_TRUE(logText().contains(
      QLatin1String("Prompt: nosuch.vox Was No Longer on the DataServer, Deleted Locally")));
}

// The simulator as a process of its own, with the clock rules of another zone than the program's.
class SimulatorProcess {
public:
  // Stops the child and waits up to ten seconds, so the simulator does not outlive the test that
  // started it.
  ~SimulatorProcess() {
    m_process.terminate();
    m_process.waitForFinished(10000);
  }
  // The port of its data service, or 0 when it did not start.
  int start(const QString &dataDir, const char *zone) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // TZ is set only in the child's environment: the simulator keeps its clock in that zone while
    // this process keeps its own.
    env.insert(QStringLiteral("TZ"), QString::fromLatin1(zone));
    m_process.setProcessEnvironment(env);
    // Port 0 lets the simulator choose free ports; the data port it chose is read back from its
    // output below.
    m_process.start(QStringLiteral(SELVANE_SIM_PROGRAM),
                    {QStringLiteral("--data"), dataDir, QStringLiteral("--ftp-port"),
                     QStringLiteral("0"), QStringLiteral("--udp-port"), QStringLiteral("0")});
    // Captures the port after "data service on" and an IPv4 address; static, so it is compiled
    // once.
    static const QRegularExpression ready(QStringLiteral("data service on [0-9.]+:(\\d+)"));
    QByteArray out;
    const QDeadlineTimer deadline(30000);
    // Output is gathered across reads, since the ready line may come in pieces; the loop gives up
    // when the process ends or 30 seconds pass, and then 0 is returned.
    while (!deadline.hasExpired() && m_process.state() != QProcess::NotRunning) {
      m_process.waitForReadyRead(200);
      out += m_process.readAllStandardOutput();
      const QRegularExpressionMatch m = ready.match(QString::fromLatin1(out));
      if (m.hasMatch())
        return m.captured(1).toInt();
    }
    return 0;
  }

private:
  QProcess m_process;
};

// A server listing in UTC and a desk where the clocks change: a listed time in the hour the desk
// skips, or in the one it passes twice, still dates the prompt, and the editor opens.
TEST_F(PromptTransfer, ListedTimesInTheHourTheClocksChangeOpenTheEditor) {
  // Stored as UTC in the shared data folder, so the UTC simulator lists both as 02:30, which the
  // Berlin desk takes as its own clock time.
  const QDateTime skipped({2026, 3, 29}, {2, 30}, Qt::UTC);
  const QDateTime twice({2026, 10, 25}, {2, 30}, Qt::UTC);
  for (const auto &[name, when] : {std::pair{"Greeting.vox", skipped}, {"afterhours.vox", twice}}) {
    QFile file(serverFolder + QLatin1Char('/') + QLatin1String(name));
    ASSERT_TRUE(file.open(QIODevice::ReadWrite)) << name;
    ASSERT_TRUE(file.setFileTime(when, QFileDevice::FileModificationTime));
  }
  // The in-process simulator is stopped so that only the UTC process serves the same data folder;
  // SUITE_FTP_PORT then points the program at its port.
  server.stop();
  SimulatorProcess utcServer;
  const int port = utcServer.start(server.dataDir(), "UTC");
  ASSERT_NE(port, 0);
  qputenv("SUITE_FTP_PORT", QByteArray::number(port));
  // Held to the end of the test, so the Berlin zone covers the editor's load and the date checks.
  const cfgtest::ZoneOverride desk("Europe/Berlin");

  hoxcfg::frmConfig *form = openConfig();
  // No box, no end of the program and a visible window show the odd hours did not stop the load.
  EXPECT_TRUE(boxes().isEmpty()) << boxes().join('|').toStdString() << errors();
  EXPECT_FALSE(ended);
  EXPECT_TRUE(form->isVisible());
  // 02:30 is skipped in Berlin: 03:00 summer time comes next; 02:30 on the day the clocks go
  // back is the summer-time one.
  EXPECT_EQ(
      QFileInfo(hox::g_strPromptPath + QStringLiteral("/greeting.wav")).lastModified().toUTC(),
      QDateTime({2026, 3, 29}, {1, 0}, Qt::UTC));
  EXPECT_EQ(
      QFileInfo(hox::g_strPromptPath + QStringLiteral("/afterhours.wav")).lastModified().toUTC(),
      QDateTime({2026, 10, 25}, {0, 30}, Qt::UTC));
}

} // namespace

// HoxConfig.mdb as shipped, the first-start folders and sounds, the position store, the
// logging level kept at exit and the delayed exit.

#include "call_client/link/modConfigDatabase.h"
#include "call_client/link/modMisc.h"
#include "platform/ui/Events.h"
#include "platform/ui/ProgramLoop.h"
#include "tests/call_client/link/HoxTestSupport.h"

#include <QApplication>
#include <QCloseEvent>
#include <QEventLoop>
#include <QFile>
#include <QScreen>
#include <QTimer>
#include <QWidget>

#include <cstdlib>

#include <csignal>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using hoxtest::HoxFixture;

class ConfigDatabase : public HoxFixture {};

TEST_F(ConfigDatabase, AFirstStartMakesTheFoldersTheSoundsAndTheShippedRows) {
  for (const char *folder : {"Logs", "Temp", "Sounds", "Prompts"}) {
    struct stat st {};
    ASSERT_EQ(::stat(QDir(appFolder).filePath(QLatin1String(folder)).toLocal8Bit(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u) << folder;
  }
  for (const QString &name : hox::AlertSoundNames()) {
    QFile wave(QDir(appFolder).filePath(QStringLiteral("Sounds/") + name));
    ASSERT_TRUE(wave.open(QIODevice::ReadOnly)) << name.toStdString();
    const QByteArray bytes = wave.readAll();
    EXPECT_TRUE(bytes.startsWith("RIFF")) << name.toStdString();
    EXPECT_GT(bytes.size(), 1000);
  }
  plat::db::Connection cn;
  cn.open(hox::g_strConfigDB);
  auto options = cn.openRecordset(QStringLiteral("Options"));
  EXPECT_EQ(options.recordCount(), 1);
  EXPECT_EQ(options.fieldCount(), 24);
  EXPECT_TRUE(options.field(QStringLiteral("Extension")).toString().trimmed().isEmpty());
  EXPECT_EQ(options.field(QStringLiteral("SBPort")).toInt(), 207);
  EXPECT_EQ(options.field(QStringLiteral("Password")).toString(), QStringLiteral(" "));
  // Each shipped alert names a sound that exists.
  for (const char *column : {"InboundAlertWav", "MissedAlertWav", "DNDAlertWav", "MessageAlertWav"})
    EXPECT_TRUE(hox::AlertSoundNames().contains(options.field(QLatin1String(column)).toString()))
        << column;
  auto buttons = cn.openRecordset(QStringLiteral("Buttons"));
  EXPECT_EQ(buttons.recordCount(), 15);
  EXPECT_EQ(buttons.fieldNames(), (QStringList{"Number", "Label", "Prompt", "Action"}));
  auto actions = cn.openRecordset(QStringLiteral("Actions"));
  ASSERT_EQ(actions.recordCount(), 1);
  EXPECT_EQ(actions.field(QStringLiteral("Name")).toString(),
            QStringLiteral("Send to My Voicemail"));
  EXPECT_EQ(actions.fieldNames().mid(1),
            (QStringList{"Name", "Function", "Data", "Interactive", "FIndex"}));
  auto contacts = cn.openRecordset(QStringLiteral("Contacts"));
  EXPECT_EQ(contacts.recordCount(), 1);
  EXPECT_EQ(cn.openRecordset(QStringLiteral("Positions")).recordCount(), 1);
}

TEST_F(ConfigDatabase, AnExistingDatabaseAndSoundAreLeftAlone) {
  setLogin();
  QFile sound(QDir(appFolder).filePath(QStringLiteral("Sounds/Inbound.wav")));
  ASSERT_TRUE(sound.open(QIODevice::WriteOnly));
  sound.write("mine");
  sound.close();
  ASSERT_TRUE(hox::PrepareHoxFolder(appFolder));
  EXPECT_EQ(option(QStringLiteral("Extension")).toString(), QStringLiteral("101"));
  ASSERT_TRUE(sound.open(QIODevice::ReadOnly));
  EXPECT_EQ(sound.readAll(), QByteArray("mine"));
}

// What the next start of either program meets in the folder: a configuration it opens, with the
// shipped Options row.
void expectTheNextStartOpensIt(const QString &appFolder) {
  QString error;
  ASSERT_TRUE(hox::PrepareHoxFolder(appFolder, &error)) << error.toStdString();
  plat::db::Connection cn;
  cn.open(QDir(appFolder).filePath(QStringLiteral("HoxConfig.mdb")));
  EXPECT_EQ(cn.openRecordset(QStringLiteral("Options")).recordCount(), 1);
  EXPECT_EQ(cn.openRecordset(QStringLiteral("Buttons")).recordCount(), 15);
}

// A first start ended while it made the database (killed, or the session's end), ended at every
// moment of the making in turn, and a quick restart of either program after it.
TEST_F(ConfigDatabase, AFirstStartEndedWhileMakingTheDatabaseLeavesNoHalfOfIt) {
  const QString path = hox::g_strConfigDB;
  bool finished = false;
  int ended = 0;
  // Finer steps while the making is young, wider ones later: a loaded machine makes it slowly.
  for (int delayUs = 0; !finished && delayUs < 30000000; delayUs += 1500 + delayUs / 8) {
    SCOPED_TRACE(testing::Message() << "ended after " << delayUs << " us");
    QFile::remove(path);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      try {
        hox::CreateConfigDatabase(path);
      } catch (...) {
        ::_exit(1);
      }
      ::_exit(0);
    }
    ::usleep(useconds_t(delayUs));
    ::kill(child, SIGKILL);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    finished = WIFEXITED(status);
    if (!finished)
      ++ended;
    // Nothing, or the whole configuration.
    if (QFile::exists(path)) {
      plat::db::Connection cn;
      cn.open(path);
      EXPECT_EQ(cn.openRecordset(QStringLiteral("Options")).recordCount(), 1);
    }
    expectTheNextStartOpensIt(appFolder);
    if (testing::Test::HasFailure())
      return;
  }
  EXPECT_TRUE(finished) << "the making never ended on its own";
  EXPECT_GT(ended, 0) << "no start was ended while it made the database";
  // What the ended starts made beside it is gone once a start has made it whole.
  EXPECT_EQ(QDir(appFolder).entryList({QStringLiteral("HoxConfig.mdb*")}, QDir::Files),
            QStringList{QStringLiteral("HoxConfig.mdb")});
}

// The empty file (and its journal) that such an ended start of an earlier build left: it holds
// nothing, and the next start makes the configuration in its place.
TEST_F(ConfigDatabase, AnEmptyDatabaseFileLeftByAnEndedStartIsMadeAgain) {
  const QString path = hox::g_strConfigDB;
  for (const QString &file : {path, path + QStringLiteral("-journal")}) {
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
  }
  expectTheNextStartOpensIt(appFolder);
  EXPECT_FALSE(QFile::exists(path + QStringLiteral("-journal")));
}

TEST_F(ConfigDatabase, PositionsAndTheLoggingLevelAreWrittenAtExit) {
  {
    plat::db::Connection cn;
    cn.open(hox::g_strConfigDB);
    hox::g_rsPositions =
        cn.openRecordset(QStringLiteral("Positions"), {}, plat::db::LockType::BatchOptimistic);
    hox::g_rsPositions.disconnect();
  }
  QWidget window;
  window.resize(200, 100);
  // Nothing stored: centred, and the failure is only logged.
  hox::RestoreFormPosition(&window, QStringLiteral("frmMain"));
  window.move(150, 90);
  hox::SaveFormPosition(&window, QStringLiteral("frmMain"));
  // Console: its size is kept too, with its minimum.
  QWidget console;
  console.resize(50, 40);
  console.move(30, 60);
  hox::SaveFormPosition(&console, QStringLiteral("frmConsole"));
  hox::SetLoggingDetail(3);
  // Only in memory until the exit.
  EXPECT_EQ(option(QStringLiteral("LoggingDetail")).toInt(), 1);
  hox::SaveLogDetail();
  EXPECT_EQ(option(QStringLiteral("LoggingDetail")).toInt(), 3);

  plat::db::Connection cn;
  cn.open(hox::g_strConfigDB);
  hox::g_rsPositions = cn.openRecordset(QStringLiteral("Positions"));
  QWidget again;
  hox::RestoreFormPosition(&again, QStringLiteral("frmMain"));
  EXPECT_EQ(again.pos(), QPoint(150, 90));
  QWidget console2;
  hox::RestoreFormPosition(&console2, QStringLiteral("frmConsole"));
  EXPECT_EQ(console2.pos(), QPoint(30, 60));
  EXPECT_EQ(console2.width(), 200);  // 3000 twips at least
  EXPECT_EQ(console2.height(), 133); // 2000 twips at least
}

TEST_F(ConfigDatabase, ThePositionStoreWithoutItsRowCentresTheWindow) {
  // Centred on the screen's work area, each axis within a few pixels (twips round).
  auto expectCentred = [](QWidget &w) {
    QScreen *screen = QApplication::primaryScreen();
    ASSERT_NE(screen, nullptr);
    const QPoint offset = w.frameGeometry().center() - screen->availableGeometry().center();
    EXPECT_LE(std::abs(offset.x()), 3) << w.frameGeometry().x();
    EXPECT_LE(std::abs(offset.y()), 3) << w.frameGeometry().y();
  };
  QWidget window;
  window.resize(100, 100);
  window.move(3, 4);
  hox::RestoreFormPosition(&window, QStringLiteral("frmAbout"));
  expectCentred(window);
  QWidget console;
  hox::RestoreFormPosition(&console, QStringLiteral("frmConsole"));
  EXPECT_EQ(console.width(), 500); // 7500 twips
  EXPECT_EQ(console.height(), 253);
  expectCentred(console);
  hox::SaveFormPosition(&window, QStringLiteral("frmAbout")); // logged, nothing else
}

class CountingWindow : public QWidget {
public:
  int closes = 0;

protected:
  void closeEvent(QCloseEvent *event) override {
    ++closes;
    QWidget::closeEvent(event);
  }
};

// The delayed exit ends only failures: the program's status is non-zero, whatever the window's
// close ended it with.
TEST_F(ConfigDatabase, TheDelayedExitHidesAtOnceAndClosesLaterAsAFailure) {
  CountingWindow window;
  window.show();
  hox::SetKillAppDelayMs(100);
  hox::KillApp(&window);
  EXPECT_FALSE(window.isVisible());
  EXPECT_EQ(window.closes, 0);
  // The program's own loop, which the delayed exit ends.
  QTimer limit;
  limit.setSingleShot(true);
  QObject::connect(&limit, &QTimer::timeout, [] { QCoreApplication::exit(-1); });
  limit.start(5000);
  EXPECT_EQ(plat::ui::runProgramLoop(), 1);
  EXPECT_EQ(window.closes, 1);
  hox::SetKillAppDelayMs(3000);
}

} // namespace

// The call window's menus and start-up checks: configuration export and import, HoxConfig
// started from Setup, Call Log, the console's icon, the two players, the user's own mailbox and
// dialling restriction, and text that cannot travel in the code page.

#include "call_client/link/HooksServer.h"
#include "call_client/link/HoxIcons.h"
#include "call_client/link/HoxMessages.h"
#include "call_client/link/clsClientHooks.h"
#include "call_client/link/frmConsole.h"
#include "call_client/link/frmLogin.h"
#include "call_client/link/modConfigDatabase.h"
#include "call_client/link/modConfigHooks.h"
#include "call_client/link/modFileAccess.h"
#include "call_client/link/modMisc.h"
#include "platform/fs/FileLock.h"
#include "platform/media/WaveDevice.h"
#include "platform/ui/ProgramEnd.h"
#include "tests/call_client/console/CallWindowFixture.h"
#include "tests/support/LockHolder.h"
#include "tests/support/ProgramEnds.h"
#include "tests/support/SimRows.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QScopeGuard>
#include <QSystemTrayIcon>
#include <QTcpServer>
#include <QTest>
#include <QTimer>

#include <functional>
#include <memory>

#include <sys/stat.h>

namespace {

using hoxtest::CallWindowFixture;
using hoxtest::todaysLog;

QByteArray digest(const QString &path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly))
    return {};
  return QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256);
}

int modeOf(const QString &path) {
  struct stat st {};
  if (::stat(QFile::encodeName(path).constData(), &st) != 0)
    return -1;
  return int(st.st_mode & 0777);
}

class CallWindowMenus : public CallWindowFixture {
protected:
  void TearDown() override {
    hox::SetConfigFolderPicker({});
    hox::SetDesktopOpener({});
    hox::SetConfigProgramPath({});
    hox::SetConfigStartTimeoutMs(0);
    hox::frmMain::SetTrayCheck({});
    CallWindowFixture::TearDown();
  }
  // The folder dialog answers these, one per showing; "" is Cancel.
  void pickFolders(const QStringList &answers) {
    auto queue = std::make_shared<QStringList>(answers);
    auto shown = m_pickerShown;
    hox::SetConfigFolderPicker([queue, shown](const QString &title, const QString &) {
      shown->append(title);
      return queue->isEmpty() ? QString() : queue->takeFirst();
    });
  }
  std::shared_ptr<QStringList> m_pickerShown = std::make_shared<QStringList>();
};

TEST_F(CallWindowMenus, ExportAndImportTakeTheConfigurationThereAndBack) {
  addContact(QStringLiteral("Jane Roe"), QStringLiteral("6135550142"), false,
             QStringLiteral("None"), QStringLiteral("Send to My Voicemail"));
  ASSERT_NE(openWindow(), nullptr);
  const QString disc = suite::test::freshDir(QStringLiteral("disc"));
  QFile::remove(disc);
  QDir().mkpath(disc + QStringLiteral("/Sounds"));
  QFile stale(disc + QStringLiteral("/Sounds/Other.wav"));
  ASSERT_TRUE(stale.open(QIODevice::WriteOnly));
  stale.write("kept");
  stale.close();

  // Cancel first: nothing is written, nothing is said.
  pickFolders({QString()});
  window->mnuExport->trigger();
  EXPECT_FALSE(QFile::exists(disc + QStringLiteral("/HoxConfig.mdb")));
  EXPECT_TRUE(plat::ui::MsgBoxRecorder::texts().isEmpty());

  // A folder that is not there brings the dialog back; then the disc.
  pickFolders({disc + QStringLiteral("/missing"), disc});
  window->mnuExport->trigger();
  EXPECT_EQ(*m_pickerShown, (QStringList{QStringLiteral("Export Configuration"),
                                         QStringLiteral("Export Configuration"),
                                         QStringLiteral("Export Configuration")}));
  EXPECT_EQ(plat::ui::MsgBoxRecorder::texts(),
            QStringList{QStringLiteral("Configuration successfully exported to ") + disc +
                        QStringLiteral(".")})
      << "says where it went";
  const QString exported = disc + QStringLiteral("/HoxConfig.mdb");
  EXPECT_TRUE(hox::IsConfigDatabase(exported));
  EXPECT_EQ(modeOf(exported), 0600);
  EXPECT_TRUE(QFile::exists(disc + QStringLiteral("/Sounds/Inbound.wav")));
  EXPECT_TRUE(QFile::exists(disc + QStringLiteral("/Sounds/Other.wav")));
  // A copy made by SQLite itself: no journal beside it, no leftovers of the copy.
  EXPECT_EQ(QDir(disc).entryList(QDir::Files | QDir::Hidden),
            QStringList{QStringLiteral("HoxConfig.mdb")});
  // The links run again: a call still comes through.
  QString key;
  const int n = presentCall(callFrom(QStringLiteral("5550178")), &key);
  ASSERT_FALSE(key.isEmpty());
  server.hox().hangUp(n);
  ASSERT_TRUE(waitGone(n, key));

  // The local configuration changes; the import brings the exported one back and ends.
  execute(QStringLiteral("DELETE FROM Contacts WHERE Name = 'Jane Roe'"));
  QFile::remove(hox::g_strSoundPath + QStringLiteral("/Inbound.wav"));
  plat::ui::MsgBoxRecorder::clear();
  pickFolders({disc});
  window->mnuImport->trigger();
  EXPECT_EQ(plat::ui::MsgBoxRecorder::texts(),
            QStringList{QStringLiteral("Configuration successfully imported.\r\nApplication will "
                                       "now terminate, new configuration will be in effect after "
                                       "restart.")});
  EXPECT_TRUE(window->ProgramEnded());
  plat::db::Connection cn;
  cn.open(hox::g_strConfigDB);
  EXPECT_EQ(cn.openRecordset(QStringLiteral("SELECT Name FROM Contacts WHERE Name = 'Jane Roe'"))
                .recordCount(),
            1);
  EXPECT_TRUE(QFile::exists(hox::g_strSoundPath + QStringLiteral("/Inbound.wav")));
  EXPECT_TRUE(QFile::exists(hox::g_strSoundPath + QStringLiteral("/Other.wav")));
  EXPECT_EQ(modeOf(hox::g_strConfigDB), 0600);
}

TEST_F(CallWindowMenus, AnImportThatFailsLeavesTheOldDatabaseWhole) {
  addContact(QStringLiteral("Marker Row"), QStringLiteral("5550178"), false, QStringLiteral("None"),
             QStringLiteral("Send to My Voicemail"));
  ASSERT_NE(openWindow(), nullptr);
  auto markerKept = [] {
    plat::db::Connection cn;
    cn.open(hox::g_strConfigDB);
    return cn.openRecordset(QStringLiteral("SELECT Name FROM Contacts WHERE Name = 'Marker Row'"))
               .recordCount() == 1;
  };
  // Not a configuration database: refused before anything is replaced, and the program ends.
  const QString disc = suite::test::freshDir(QStringLiteral("wrong-disc"));
  QFile wrong(disc + QStringLiteral("/HoxConfig.mdb"));
  ASSERT_TRUE(wrong.open(QIODevice::WriteOnly));
  wrong.write("this is a letter, not a database");
  wrong.close();
  pickFolders({disc});
  window->mnuImport->trigger();
  const QStringList texts = plat::ui::MsgBoxRecorder::texts();
  ASSERT_EQ(texts.size(), 1);
  EXPECT_TRUE(texts.first().startsWith(
      QLatin1String("Error Importing Configuration, Application will now terminate, Error: 3343")))
      << texts.first().toStdString();
  EXPECT_TRUE(window->ProgramEnded());
  EXPECT_TRUE(markerKept());
  EXPECT_TRUE(todaysLog().contains(QLatin1String("Error Importing Configuration, Error: 3343")));

  // A database damaged past its first page: the copy fails midway, the old file stays whole and
  // nothing is left beside it.
  const QString damaged = suite::test::freshDir(QStringLiteral("damaged-disc"));
  const QString source = damaged + QStringLiteral("/HoxConfig.mdb");
  ASSERT_TRUE(QFile::copy(hox::g_strConfigDB, source));
  {
    plat::db::Connection cn;
    cn.open(source);
    cn.beginTrans();
    for (int i = 0; i < 400; ++i)
      cn.execute(QStringLiteral("INSERT INTO Contacts (Name, Phone, Priority, Prompt, Action) "
                                "VALUES (?, '5550178', 0, 'None', 'Send to My Voicemail')"),
                 {QStringLiteral("Contact number %1 with a long name").arg(i)});
    cn.commitTrans();
  }
  QFile file(source);
  ASSERT_TRUE(file.open(QIODevice::ReadWrite));
  const qint64 size = file.size();
  ASSERT_GT(size, 8 * 4096);
  file.seek(size / 2);
  file.write(QByteArray(int(size / 4), '\x5a'));
  file.close();
  ASSERT_TRUE(hox::IsConfigDatabase(source));
  window.reset(); // the import below runs without a window to pause or close
  const QByteArray before = digest(hox::g_strConfigDB);
  plat::ui::MsgBoxRecorder::clear();
  pickFolders({damaged});
  hox::ImportConfig(nullptr);
  ASSERT_EQ(plat::ui::MsgBoxRecorder::texts().size(), 1);
  EXPECT_TRUE(plat::ui::MsgBoxRecorder::texts().first().startsWith(
      QLatin1String("Error Importing Configuration, Application will now terminate")));
  EXPECT_EQ(digest(hox::g_strConfigDB), before);
  EXPECT_TRUE(hox::IsConfigDatabase(hox::g_strConfigDB));
  EXPECT_TRUE(markerKept());
  EXPECT_EQ(QDir(appFolder).entryList({QStringLiteral("*.part")}, QDir::Files | QDir::Hidden),
            QStringList());
}

TEST_F(CallWindowMenus, SetupStartsHoxConfigOrBringsItForward) {
  hox::SetLoggingDetail(2);
  ASSERT_NE(openWindow(), nullptr);
  hox::HooksServer own{QLatin1String(hox::kClientHooksName)};
  own.userData = [] { return hox::clsClientHooks::UserData(); };
  own.windowLoaded = [] { return true; };
  ASSERT_TRUE(own.listen());

  // No HoxConfig beside the program: the failure is logged and nothing else happens.
  hox::SetConfigProgramPath(appFolder + QStringLiteral("/no-such-program"));
  window->mnuConfig->trigger();
  EXPECT_TRUE(todaysLog().contains(QLatin1String(
      "Error Starting Configuration Program, Error: 429, Description: ActiveX component can't "
      "create object")));
  EXPECT_TRUE(plat::ui::MsgBoxRecorder::texts().isEmpty());

  // A stand-in that reads this program's UserData before its own hooks answer: the Space key
  // starts it, and this program answers it while it waits.
  const QString out = appFolder + QStringLiteral("/standin.txt");
  qputenv("HOX_STANDIN_OUT", QFile::encodeName(out));
  hox::SetConfigProgramPath(QStringLiteral(HOX_STANDIN));
  const qsizetype errorsBefore = todaysLog().count(QLatin1String("Error Starting Configuration"));
  window->activateWindow();
  QTest::keyClick(window->tviewCalls, Qt::Key_Space, Qt::ShiftModifier);
  ASSERT_TRUE(plat::ui::waitFor([&] { return QFile::exists(out); }, 10000));
  EXPECT_EQ(todaysLog().count(QLatin1String("Error Starting Configuration")), errorsBefore);
  EXPECT_TRUE(hox::ProgramWindowLoaded(QLatin1String(hox::kConfigHooksName)));
  // Running: Space brings its window forward.
  QTest::keyClick(window->cboRouting, Qt::Key_Space);
  QFile answers(out);
  ASSERT_TRUE(plat::ui::waitFor(
      [&] { return answers.open(QIODevice::ReadOnly) && answers.readAll().contains("Raise"); },
      5000));
  answers.close();
  answers.open(QIODevice::ReadOnly);
  EXPECT_TRUE(answers.readAll().startsWith(
      "UserData=" + QCryptographicHash::hash("1234", QCryptographicHash::Sha256).toHex() + "\n"));
  EXPECT_EQ(window->cboRouting->currentIndex(), 0) << "the key is not passed on";
  qunsetenv("HOX_STANDIN_OUT");
  // Let the stand-in end before the next test.
  plat::ui::waitFor([] { return !hox::ProgramWindowLoaded(QLatin1String(hox::kConfigHooksName)); },
                    8000);
}

// Without a notification area the window is minimised to the task bar, not hidden where nothing
// could bring it back; a second start's bring-forward restores it.
TEST_F(CallWindowMenus, WithoutANotificationAreaMinimisingKeepsTheWindowOnTheTaskBar) {
  if (QSystemTrayIcon::isSystemTrayAvailable())
    GTEST_SKIP() << "this display has a notification area";
  ASSERT_NE(openWindow(), nullptr);
  window->showMinimized();
  QTest::qWait(50);
  EXPECT_TRUE(window->isVisible()) << "hidden without a notification area";
  EXPECT_TRUE(window->isMinimized());
  window->ForceForegroundWindow(window.get());
  EXPECT_TRUE(window->isVisible());
  EXPECT_FALSE(window->isMinimized());
}

// The tray icon follows the notification area: one that appears after the start gets the icon
// (at the next look or at a minimise), and only while the icon shows does minimising hide the
// window; an area that goes brings a window kept there back to the task bar.
TEST_F(CallWindowMenus, TheTrayIconFollowsTheNotificationArea) {
  bool area = false;
  hox::frmMain::SetTrayCheck([&area] { return area; });
  ASSERT_NE(openWindow(), nullptr);
  window->tmrTray->stop();
  EXPECT_FALSE(window->uctlTray->isVisible());
  window->showMinimized();
  QTest::qWait(50);
  EXPECT_TRUE(window->isVisible()) << "hidden without an icon";
  window->showNormal();

  // An area appears; the minimise itself looks again.
  area = true;
  window->showMinimized();
  ASSERT_TRUE(plat::ui::waitFor([&] { return !window->isVisible(); }, 5000));
  EXPECT_TRUE(window->uctlTray->isVisible());
  emit window->uctlTray->activated(QSystemTrayIcon::Trigger);
  EXPECT_TRUE(window->isVisible());

  // The area goes and comes back: the timer's look follows it.
  area = false;
  window->tmrTray->start(20);
  ASSERT_TRUE(plat::ui::waitFor([&] { return !window->uctlTray->isVisible(); }, 5000));
  area = true;
  ASSERT_TRUE(plat::ui::waitFor([&] { return window->uctlTray->isVisible(); }, 5000));

  // Kept in the area when it goes: back on the task bar, minimised.
  window->showMinimized();
  ASSERT_TRUE(plat::ui::waitFor([&] { return !window->isVisible(); }, 5000));
  area = false;
  ASSERT_TRUE(plat::ui::waitFor([&] { return window->isVisible(); }, 5000));
  EXPECT_TRUE(window->isMinimized());
  EXPECT_FALSE(window->uctlTray->isVisible());
}

TEST_F(CallWindowMenus, CallLogConsoleAndPlayers) {
  ASSERT_NE(openWindow(), nullptr);
  QList<QUrl> opened;
  bool opens = true;
  hox::SetDesktopOpener([&opened, &opens](const QUrl &url) {
    opened << url;
    return opens;
  });
  window->mnuCallLog->trigger();
  ASSERT_EQ(opened.size(), 1);
  const QString log = hox::ClientLog().FilePath(hox::ClientLog().now().date());
  EXPECT_EQ(opened.first().toLocalFile(), log);
  EXPECT_TRUE(plat::ui::MsgBoxRecorder::texts().isEmpty());
  // A desktop that cannot open it: the user is told, with the file's name.
  opens = false;
  window->mnuCallLog->trigger();
  ASSERT_EQ(plat::ui::MsgBoxRecorder::texts().size(), 1);
  EXPECT_TRUE(plat::ui::MsgBoxRecorder::texts().first().contains(log))
      << plat::ui::MsgBoxRecorder::texts().first().toStdString();
  plat::ui::MsgBoxRecorder::clear();
  opened.clear();
  opens = true;
  window->mnuCallLog->trigger();
  ASSERT_EQ(opened.size(), 1);
  // Before the day's first line nothing opens.
  hox::ClientLog().setClock([] { return QDateTime::currentDateTime().addDays(3); });
  window->mnuCallLog->trigger();
  hox::ClientLog().setClock({});
  EXPECT_EQ(opened.size(), 1);

  hox::g_frmConsole = new hox::frmConsole; // the start-up makes it; the unload lets it go
  window->mnuConsole->trigger();
  EXPECT_TRUE(hox::g_frmConsole->isVisible());
  EXPECT_EQ(hox::g_frmConsole->windowIcon().pixmap(32).toImage(),
            hox::HoxIcon(QStringLiteral("CONSOLE")).pixmap(32).toImage());
  hoxtest::SavePicture(hox::g_frmConsole);

  // The two players are independent: a new alert leaves the recorded name playing.
  const QString inbound = hox::g_strInboundAlertWav, missed = hox::g_strMissedAlertWav;
  window->PlayWav(inbound);
  window->PlayName(hox::g_strMessageAlertWav);
  window->PlayWav(missed);
  EXPECT_EQ(window->mmcSoundFX->FileName(), missed);
  EXPECT_EQ(window->mmcNamePlayer->FileName(), hox::g_strMessageAlertWav);
  EXPECT_NE(window->mmcNamePlayer->Mode(), int(plat::media::WaveDevice::ModeNotOpen));
  // A file that does not open is logged, never shown.
  // A missing file is logged as a missing folder is, never played as silence.
  const QString noFolder = appFolder + QStringLiteral("/NoFolder/None.wav");
  const QString noFile = appFolder + QStringLiteral("/Sounds/Gone.wav");
  for (const QString &path : {noFolder, noFile}) {
    window->PlayWav(path);
    EXPECT_TRUE(todaysLog().contains(QStringLiteral("Error Playing Sound Effect File ") + path +
                                     QStringLiteral(", Error: 275, Description: ")))
        << path.toStdString();
  }
  EXPECT_NE(window->mmcSoundFX->FileName(), noFile);
  window->PlayName(noFile);
  EXPECT_TRUE(todaysLog().contains(QStringLiteral("Error Playing Recorded Name File ") + noFile +
                                   QStringLiteral(", Error: 275, Description: ")));
  EXPECT_TRUE(plat::ui::MsgBoxRecorder::texts().isEmpty());
}

// The desktop's own opener, xdg-open, first on PATH as a stand-in that notes what it was given
// and ends with the status of each case: 3 is xdg-open's "a required tool could not be found"
// (text files' handler needs a terminal there is none of), 4 "the action failed".
TEST_F(CallWindowMenus, CallLogTellsWhenTheDesktopOpenerFails) {
  ASSERT_NE(openWindow(), nullptr);
  hox::SetDesktopOpener({});
  const QString bin = suite::test::freshDir(QStringLiteral("opener"));
  const QString given = bin + QStringLiteral("/given");
  const QString path = qEnvironmentVariable("PATH");
  const auto restorePath = qScopeGuard([path] { qputenv("PATH", path.toLocal8Bit()); });
  qputenv("PATH", (bin + QLatin1Char(':') + path).toLocal8Bit());
  const QString log = hox::ClientLog().FilePath(hox::ClientLog().now().date());
  for (const int status : {0, 3, 4}) {
    SCOPED_TRACE(status);
    QFile script(bin + QStringLiteral("/xdg-open"));
    ASSERT_TRUE(script.open(QIODevice::WriteOnly | QIODevice::Truncate));
    script.write(
        QStringLiteral("#!/bin/sh\nprintf '%s\\n' \"$1\" > '%1.part'\nmv '%1.part' '%1'\nexit %2\n")
            .arg(given)
            .arg(status)
            .toUtf8());
    script.close();
    script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QFile::remove(given);
    plat::ui::MsgBoxRecorder::clear();
    window->mnuCallLog->trigger();
    // The window goes on while the opener runs; its end has been heard once it is gone.
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return window->findChildren<QProcess *>().isEmpty(); }, 10000));
    QFile file(given);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(QString::fromLocal8Bit(file.readAll()).trimmed(), log);
    if (status == 0) {
      EXPECT_TRUE(plat::ui::MsgBoxRecorder::texts().isEmpty());
      continue;
    }
    ASSERT_EQ(plat::ui::MsgBoxRecorder::texts().size(), 1);
    EXPECT_TRUE(plat::ui::MsgBoxRecorder::texts().first().contains(log))
        << plat::ui::MsgBoxRecorder::texts().first().toStdString();
    EXPECT_TRUE(todaysLog().contains(QStringLiteral("could not open the call log ") + log));
  }
  plat::ui::MsgBoxRecorder::clear();
}

TEST_F(CallWindowMenus, AnExtensionWithoutAMailboxEndsAtOnce) {
  // Mailbox 110 logs on to the data service, but no mailbox has the extension 110.
  setLogin(QStringLiteral("110"));
  execute(QStringLiteral("UPDATE Positions SET frmMainLeft = 300, frmMainTop = 200"));
  execute(QStringLiteral("UPDATE Options SET LoggingDetail = 2"));
  hox::g_strPassword = QStringLiteral("4444");
  window = std::make_unique<hox::frmMain>();
  EXPECT_FALSE(window->Form_Load());
  EXPECT_TRUE(window->ProgramEnded());
  EXPECT_FALSE(window->isVisible());
  window.reset();
  EXPECT_EQ(plat::ui::MsgBoxRecorder::texts(),
            QStringList{QStringLiteral("Unable to Locate User's Mailbox")});
  const QString log = todaysLog();
  EXPECT_TRUE(log.contains(QLatin1String("Critical Configuration Error.")));
  EXPECT_FALSE(server.hox().registration(QStringLiteral("110")).has_value());
  // At once: none of the unload's steps, so the stored place and level stay as they were.
  EXPECT_FALSE(log.contains(QLatin1String("Shutdown Initiated."))) << log.toStdString();
  EXPECT_FALSE(log.contains(QLatin1String("HOX Client is Shutdown.")));
  plat::db::Connection cn;
  cn.open(hox::g_strConfigDB);
  auto positions = cn.openRecordset(QStringLiteral("Positions"));
  EXPECT_EQ(positions.field(QStringLiteral("frmMainLeft")).toInt(), 300);
  EXPECT_EQ(positions.field(QStringLiteral("frmMainTop")).toInt(), 200);
  EXPECT_EQ(option(QStringLiteral("LoggingDetail")).toInt(), 2);
}

TEST_F(CallWindowMenus, TheDiallingRestrictionFromTheClassOfService) {
  struct Row {
    const char *general;
    int restriction;
  };
  const Row rows[] = {
      {"Kp Ro12 Ds", 12}, {"Ro 7", 7}, {"ro12", 99}, {"Ds Roam", 99}, {"", 99},
  };
  for (const Row &row : rows) {
    SCOPED_TRACE(row.general);
    suite::test::simSql(server.databasePath(),
                        QStringLiteral("UPDATE COS SET GENERAL = '%1' WHERE NAME = 'STANDARD'")
                            .arg(QLatin1String(row.general)));
    window = std::make_unique<hox::frmMain>();
    ASSERT_TRUE(window->Form_Load())
        << plat::ui::MsgBoxRecorder::texts().join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(hox::g_lngDialRestriction, row.restriction);
    window.reset();
    hox::ResetProgramState();
    hox::SetProgramPaths(appFolder);
    hox::g_strPassword = QStringLiteral("1234");
    hox::g_bLoggedIn = true;
  }
}

TEST_F(CallWindowMenus, TextOutsideTheCodePageIsRefusedAndLogged) {
  hox::SetLoggingDetail(2);
  addAction(QStringLiteral("Łukasz"), QStringLiteral("Transfer to Extension"),
            QStringLiteral("20ł"));
  addContact(QStringLiteral("Jane Roe"), QStringLiteral("6135550142"), false,
             QStringLiteral("None"), QStringLiteral("Łukasz"));
  ASSERT_NE(openWindow(), nullptr);
  window->cboRouting->setCurrentIndex(1);
  emit window->cboRouting->activated(1);
  QString key;
  const int n = presentCall(callFrom(QStringLiteral("6135550142")), &key, false);
  ASSERT_TRUE(plat::ui::waitFor(
      [&] { return server.hox().call(n).phase == sim::HoxCallState::Phase::Ended; }, 10000));
  EXPECT_TRUE(server.hox().call(n).received.isEmpty());
  EXPECT_EQ(window->tviewCalls->topLevelItemCount(), 0);
  const QString log = todaysLog();
  EXPECT_TRUE(log.contains(QLatin1String("Error Sending Message, MessageId: "
                                         "msgCASendCallToExtension, Error: 20103, Description: "
                                         "The character U+0142")))
      << log.toStdString();

  // The switchboard link refuses such a password in the same way, logged and not sent.
  hoxtest::IdleSwitchboardWindow other;
  hox::g_strPassword = QStringLiteral("12\u0142");
  hox::clsIPPort port(&other);
  port.RegisterExtension();
  plat::ui::pause(200);
  EXPECT_TRUE(todaysLog().contains(QLatin1String(
      "MessageId: msgCSRegisterExtension; KQ Error: 20103, Description: The character U+0142")));
  hox::g_strPassword = QStringLiteral("1234");
}

// Another program holds the port the desk listens on (a second desk on the same computer): the
// box names the port and says another program uses it, and while it waits for OK the desk is
// neither registered nor listening, so the audio module routes no call to the port's holder.
TEST_F(CallWindowMenus, AListenerThatCannotStartEndsTheProgram) {
  // As port 208 is for a program without the capability: someone else holds the port.
  QTcpServer holder;
  const int port = int(server.udpPort()) + 1;
  ASSERT_TRUE(holder.listen(QHostAddress::LocalHost, quint16(port)));
  hox::SetKillAppDelayMs(50);
  plat::ui::MsgBoxRecorder::setShowBoxes(true);
  bool boxSeen = false;
  bool registeredWhileOpen = true;
  sim::HoxCallState::Phase routed = sim::HoxCallState::Phase::Connecting;
  suite::test::whenUp(
      suite::test::boxSaying(QStringLiteral("Critical IP Daemon Error!")), [&](QWidget *box) {
        boxSeen = true;
        // The switchboard hears the link end; a call placed then waits for the
        // desk to register again.
        registeredWhileOpen = !plat::ui::waitFor(
            [&] { return !server.hox().registeredExtensions().contains(QStringLiteral("101")); },
            10000);
        routed = server.hox().call(server.hox().placeCall(callFrom({}))).phase;
        static_cast<QMessageBox *>(box)->button(QMessageBox::Ok)->click();
      });
  window = std::make_unique<hox::frmMain>();
  ASSERT_TRUE(window->Form_Load());
  ASSERT_TRUE(plat::ui::waitFor([&] { return window->ProgramEnded(); }, 20000));
  plat::ui::MsgBoxRecorder::setShowBoxes(false);
  hox::SetKillAppDelayMs(3000);
  EXPECT_TRUE(boxSeen);
  EXPECT_FALSE(registeredWhileOpen) << "the link ended before the box";
  EXPECT_EQ(routed, sim::HoxCallState::Phase::Waiting) << "no call is routed to the port's holder";
  EXPECT_FALSE(holder.hasPendingConnections());
  EXPECT_EQ(plat::ui::MsgBoxRecorder::texts(),
            QStringList{QStringLiteral("Critical IP Daemon Error!\r\nPort %1, where the Hox Client "
                                       "listens for its calls, is used by another program (another "
                                       "Hox Client on this computer, say).\r\nSee Log File For "
                                       "Details, Program Terminating!")
                            .arg(port)});
  const QString log = todaysLog();
  EXPECT_TRUE(log.contains(
      QStringLiteral("Error Starting Inbound Connection Services on Port: %1").arg(port)));
  EXPECT_TRUE(log.contains(QLatin1String("Critical IP Daemon Error.")));
}

// File > Exit (the close's "Exit Hoxline?", No) while another program holds HoxConfig.mdb past
// one wait (HoxConfig storing): the exit waits once, with the events running, and ends. The desk is
// neither registered nor listening meanwhile, so no call is routed to it and lost; the user is
// told that the logging level and the windows' places were not kept, naming the lock file; the
// stored level stays as it was.
TEST_F(CallWindowMenus, AnExitWhileAnotherProgramHoldsTheConfigurationSaysWhatWasNotKept) {
  hox::SetConfigLockWaitMs(300);
  const auto restore =
      qScopeGuard([] { hox::SetConfigLockWaitMs(plat::fs::FileLock::kDefaultTimeoutMs); });
  setOption(QStringLiteral("LoggingDetail"), 1);
  // The holder first: a process forked later would hold the window's connections open too.
  const QString lockFile = plat::fs::FileLock::beside(hox::g_strConfigDB);
  suite::test::LockHolder other(lockFile);
  ASSERT_TRUE(other.holding());
  ASSERT_NE(openWindow(), nullptr);
  window->mnuDebugLogging->trigger();
  plat::ui::MsgBoxRecorder::clear();
  plat::ui::MsgBoxRecorder::setShowBoxes(true);
  bool told = false;
  bool registeredWhileTold = true;
  sim::HoxCallState::Phase routed = sim::HoxCallState::Phase::Connecting;
  QTimer user;
  QObject::connect(&user, &QTimer::timeout, [&] {
    auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
    if (box == nullptr || !box->isVisible())
      return;
    if (box->text().startsWith(QStringLiteral("You have chosen to exit"))) {
      box->button(QMessageBox::No)->click();
    } else if (box->text().startsWith(QStringLiteral("Another program holds"))) {
      told = true;
      registeredWhileTold = !plat::ui::waitFor(
          [&] { return !server.hox().registeredExtensions().contains(QStringLiteral("101")); },
          10000);
      routed = server.hox().call(server.hox().placeCall(callFrom({}))).phase;
      box->button(QMessageBox::Ok)->click();
    } else if (QAbstractButton *ok = box->button(QMessageBox::Ok)) {
      ok->click();
    }
  });
  user.start(10);
  suite::test::closeAsUser(window.get());
  ASSERT_TRUE(plat::ui::waitFor([&] { return window->ProgramEnded(); }, 20000));
  user.stop();
  plat::ui::MsgBoxRecorder::setShowBoxes(false);
  EXPECT_EQ(window->ExitCode(), 0);
  EXPECT_TRUE(told) << plat::ui::MsgBoxRecorder::texts().join('|').toStdString();
  EXPECT_FALSE(registeredWhileTold);
  EXPECT_EQ(routed, sim::HoxCallState::Phase::Waiting);
  const QStringList held =
      plat::ui::MsgBoxRecorder::texts().filter(QStringLiteral("Another program holds"));
  ASSERT_EQ(held.size(), 1);
  EXPECT_TRUE(held.front().contains(QDir::toNativeSeparators(lockFile)) &&
              held.front().contains(QStringLiteral("logging level and the windows' places")))
      << held.front().toStdString();
  EXPECT_EQ(option(QStringLiteral("LoggingDetail")).toInt(), 1);
  EXPECT_TRUE(todaysLog().contains(QStringLiteral("were not kept")));
}

// Every road of HoxClient that stores into HoxConfig.mdb, taken while another program holds it
// past one wait (HoxConfig storing): the road waits once, nothing is written, the words name the
// lock file where the user looks, and the program goes on (the login's window stays with what was
// typed, the import leaves the program running) or, for the exit the user asked for, ends as
// asked. Once the lock is let go, the road that stays stores.
TEST_F(CallWindowMenus, EveryRoadStoringTheConfigurationGoesOnWhileAnotherProgramHoldsIt) {
  hox::SetConfigLockWaitMs(200);
  const auto restore =
      qScopeGuard([] { hox::SetConfigLockWaitMs(plat::fs::FileLock::kDefaultTimeoutMs); });
  const QString lockFile = plat::fs::FileLock::beside(hox::g_strConfigDB);
  const QString disc = suite::test::freshDir(QStringLiteral("import-disc"));
  ASSERT_TRUE(QDir().mkpath(disc + QStringLiteral("/Sounds")));
  ASSERT_TRUE(QFile::copy(hox::g_strConfigDB, disc + QStringLiteral("/HoxConfig.mdb")));
  struct Road {
    const char *name;
    // Takes the road; true when the program goes on (the road ends no program).
    std::function<bool()> take;
    // Takes it again once the lock is let go: true when it stored.
    std::function<bool()> again;
  };
  const auto login = std::make_shared<std::unique_ptr<hox::frmLogin>>();
  const Road roads[] = {
      {"the login",
       [this, login] {
         *login = std::make_unique<hox::frmLogin>();
         (*login)->Form_Load();
         (*login)->txtPassword->setText(QStringLiteral("1234"));
         (*login)->txtIPAddress->setText(QStringLiteral("127.0.0.1:") +
                                         QString::number(server.udpPort()));
         (*login)->cmdLogin->click();
         return !(*login)->FatalError() && (*login)->result() == 0 &&
                (*login)->txtPassword->text() == QStringLiteral("1234");
       },
       [login] {
         (*login)->cmdLogin->click();
         return hox::g_bLoggedIn && (*login)->result() == QDialog::Accepted;
       }},
      {"File > Exit",
       [this] {
         if (openWindow() == nullptr)
           return false;
         plat::ui::MsgBoxRecorder::answerTo(QStringLiteral("You have chosen to exit"),
                                            plat::ui::No);
         suite::test::closeAsUser(window.get());
         // The exit asked for ends the program, as the user chose.
         return window->ProgramEnded() && window->ExitCode() == 0;
       },
       {}},
      {"File > Import",
       [this, disc] {
         if (openWindow() == nullptr)
           return false;
         pickFolders({disc});
         window->mnuImport->trigger();
         return !window->ProgramEnded();
       },
       [this, disc] {
         pickFolders({disc});
         window->mnuImport->trigger();
         return plat::ui::MsgBoxRecorder::texts().join('|').contains(
             QStringLiteral("Configuration successfully imported."));
       }},
  };
  for (const Road &road : roads) {
    SCOPED_TRACE(road.name);
    const QByteArray before = digest(hox::g_strConfigDB);
    // The holder first: a process forked later would hold the window's connections open too.
    suite::test::LockHolder other(lockFile);
    ASSERT_TRUE(other.holding());
    plat::ui::MsgBoxRecorder::clear();
    EXPECT_TRUE(road.take()) << plat::ui::MsgBoxRecorder::texts().join('|').toStdString();
    const QStringList told =
        plat::ui::MsgBoxRecorder::texts().filter(QStringLiteral("Another program holds"));
    ASSERT_EQ(told.size(), 1) << plat::ui::MsgBoxRecorder::texts().join('|').toStdString();
    EXPECT_TRUE(told.front().contains(QDir::toNativeSeparators(lockFile)))
        << told.front().toStdString();
    EXPECT_EQ(digest(hox::g_strConfigDB), before) << "nothing written while it is held";
    other.release();
    if (road.again) {
      plat::ui::MsgBoxRecorder::clear();
      EXPECT_TRUE(road.again()) << plat::ui::MsgBoxRecorder::texts().join('|').toStdString();
    }
    login->reset();
    window.reset();
    hox::g_bLoggedIn = true;
    // The import that stored ends the program: the next road starts a program of its own.
    plat::ui::ProgramEnd::reset();
  }
}

// The port let go for a pause (the exit question, an import) is taken by another program
// meanwhile: the window says so once and goes on, tries again, and listens once the port is free.
TEST_F(CallWindowMenus, AListenerThatCannotResumeKeepsTheProgramAndListensAgainWhenThePortIsFree) {
  ASSERT_NE(openWindow(), nullptr);
  hox::clsDaemon *daemon = window->Daemon();
  ASSERT_NE(daemon, nullptr);
  daemon->ResumeRetryMs = 100;
  const int port = daemon->LocalPort();
  ASSERT_NE(port, 0);
  window->PauseComm(true);
  QTcpServer holder;
  ASSERT_TRUE(holder.listen(QHostAddress::LocalHost, quint16(port)));
  plat::ui::MsgBoxRecorder::clear();
  window->PauseComm(false);
  plat::ui::pause(500); // several tries
  EXPECT_FALSE(window->ProgramEnded());
  EXPECT_EQ(daemon->LocalPort(), 0);
  ASSERT_EQ(plat::ui::MsgBoxRecorder::texts().size(), 1);
  EXPECT_TRUE(plat::ui::MsgBoxRecorder::texts().first().startsWith(
      QStringLiteral("The Hox Client cannot listen for calls on port %1").arg(port)));

  holder.close();
  ASSERT_TRUE(plat::ui::waitFor([&] { return daemon->LocalPort() == port; }, 5000));
  QString key;
  presentCall(callFrom(QStringLiteral("5550178")), &key);
  EXPECT_FALSE(key.isEmpty());
  EXPECT_EQ(plat::ui::MsgBoxRecorder::texts().size(), 1);
  EXPECT_TRUE(todaysLog().contains(
      QStringLiteral("Inbound Connection Services Started on Port: %1").arg(port)));
}

TEST_F(CallWindowMenus, TheDemoCallComesAgain) {
  ASSERT_NE(openWindow(), nullptr);
  QString error;
  server.hox().loadScript(QStringLiteral("call 101\ndetail Caller ID=5550178\nrepeat 1000"),
                          &error);
  ASSERT_TRUE(error.isEmpty()) << error.toStdString();
  ASSERT_TRUE(plat::ui::waitFor([&] { return server.hox().calls().size() >= 2; }, 10000));
  ASSERT_TRUE(
      plat::ui::waitFor([&] { return window->tviewCalls->topLevelItemCount() >= 2; }, 10000));
}

} // namespace

// HoxConfig's start-up and the hand-over of the login between HoxConfig and HoxClient, each
// direction with one program in this process and the other as a real process beside it, both on
// the user's HOX folder and against the simulator.

#include "call_client/console/frmMain.h"
#include "call_client/console/modMainStartup.h"
#include "call_client/link/HooksServer.h"
#include "call_client/link/frmLogin.h"
#include "call_client/link/modConfigHooks.h"
#include "call_config/frmConfig.h"
#include "call_config/modMainStartup.h"
#include "platform/fs/Folders.h"
#include "platform/settings/Protection.h"
#include "platform/ui/Events.h"
#include "platform/ui/SingleInstance.h"
#include "tests/call_config/ConfigTestSupport.h"

#include <QApplication>
#include <QCheckBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QProcess>
#include <QPushButton>
#include <QTimer>

#include <csignal>

#include <unistd.h>

namespace {

using plat::ui::MsgBoxRecorder;

// Notes (and cancels) every modal login window that comes up while it lives.
class LoginWatch {
public:
  // Polls every 50 ms for the active modal widget and counts it only when its object name is
  // "frmLogin", so message boxes and other dialogs are ignored; with cancel set, it clicks that
  // window's cmdCancel, and the login's caller then sees a cancelled login.
  explicit LoginWatch(bool cancel = true) {
    QObject::connect(&m_timer, &QTimer::timeout, [this, cancel] {
      QWidget *modal = QApplication::activeModalWidget();
      // A null modal widget means nothing modal is up at this tick; any other modal window is left
      // alone for the test's own handlers.
      if (modal == nullptr || modal->objectName() != QLatin1String("frmLogin"))
        return;
      // With cancel set, the click closes the login, so a later tick does not find the same window
      // again and each login is counted once.
      ++shown;
      if (cancel)
        modal->findChild<QPushButton *>(QStringLiteral("cmdCancel"))->click();
    });
    // Ticks are only delivered while an event loop runs, which includes a modal window's own loop,
    // so the watch sees a login opened inside Main.
    m_timer.start(50);
  }
  // Tests read this after Main: 0 means the hand-over logged HoxConfig in without a window, and 1
  // means HoxConfig fell back to its own login.
  int shown = 0;

private:
  // Owned by the watch, so the polling stops when the LoginWatch variable goes out of scope.
  QTimer m_timer;
};

// Each test gets a fresh simulator, a newly prepared HOX folder and reset program state, so logs,
// lock files and the Options row never carry over between tests.
class HandOver : public ::testing::Test {
protected:
  void SetUp() override {
    // Started before anything else so that its ports are known to setSavedLogin and to the
    // environment.
    ASSERT_TRUE(suite::test::startSimulator(server));
    // Child processes started by QProcess inherit this environment, so the real HoxClient and
    // HoxConfig programs reach the same simulator as the in-process ones.
    qputenv("SUITE_FTP_PORT", QByteArray::number(server.ftpPort()));
    hoxcfg::ResetProgramState();
    folder = plat::fs::hoxFolder();
    // Removing the folder also removes earlier logs; logOf reads today's log file, which would
    // otherwise hold lines from other tests.
    QDir(folder).removeRecursively();
    ASSERT_TRUE(hox::PrepareHoxFolder(folder));
    // The program's end only sets ended instead of leaving, so an in-process HoxConfig can finish
    // without taking the test process with it.
    hoxcfg::SetProgramEnd([this](int) { ended = true; });
    MsgBoxRecorder::clear();
  }
  void TearDown() override {
    // Called first, before the child programs and the simulator go away.
    suite::test::cancelModalWaits();
    for (QProcess *child : {&clientProcess}) {
      if (child->state() != QProcess::NotRunning) {
        // Asks politely first, waits up to 10 s, then kills, then waits up to 5 s more for the
        // kill to be reaped.
        child->terminate();
        if (!child->waitForFinished(10000))
          child->kill();
        child->waitForFinished(5000);
      }
    }
    // Ends a HoxConfig started through HoxClient's menu, which is no QProcess of this test and so
    // is not covered by the loop above.
    endStartedConfig();
    // A program ended by a signal leaves its hooks socket behind (its next start replaces it).
    for (const char *program : {"hoxclient", "hoxconfig"})
      QLocalServer::removeServer(hox::HooksServer::SocketPathOf(QLatin1String(program)));
    // Stopped after the programs, so none of them meets a vanished server while it is ending.
    server.stop();
    qunsetenv("SUITE_FTP_PORT");
    // Clears the end hook, which captured this fixture and must not outlive it.
    hoxcfg::SetProgramEnd({});
    hoxcfg::ResetProgramState();
  }

  // The login columns as a login with "Save password" left them.
  void setSavedLogin(bool savePassword) {
    // The UPDATE has no WHERE, so every Options row gets extension 101, the loopback address and
    // the simulator's UDP port; with savePassword the stored password is the protected form of
    // "1234", otherwise SavePass is 0 and the password is a single space.
    plat::db::Connection cn;
    cn.open(folder + QStringLiteral("/HoxConfig.mdb"));
    cn.execute(QStringLiteral("UPDATE Options SET Extension = '101', SBIPAddress = '127.0.0.1', "
                              "SBPort = ?, SavePass = ?, Password = ?"),
               {int(server.udpPort()), savePassword ? 1 : 0,
                savePassword ? *plat::settings::protectText(QStringLiteral("1234"))
                             : QStringLiteral(" ")});
  }
  // Polls for up to 30 s until HoxClient's hooks give any answer to WindowLoaded within 500 ms;
  // has_value holds for a "no" as well, so this waits for the hooks to listen, not for the call
  // window to load.
  bool hooksAnswer(const char *program) {
    return plat::ui::waitFor(
        [program] {
          return hox::HooksRequest(QLatin1String(program), QStringLiteral("WindowLoaded"), 500)
              .has_value();
        },
        30000);
  }
  // HoxConfig started as its own program, its errors on the test's.
  static bool startHoxConfig(QProcess &config) {
    // HOXCONFIG_PROGRAM names the built program; its error channel is forwarded, so its errors
    // appear in the test's output, and true means it started within 10 s.
    config.setProgram(QStringLiteral(HOXCONFIG_PROGRAM));
    config.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    config.start();
    return config.waitForStarted(10000);
  }
  // Unlike hooksAnswer, this needs the program to say its window is loaded, for up to 30 s.
  bool windowLoaded(const char *program) {
    return plat::ui::waitFor([program] { return hox::ProgramWindowLoaded(QLatin1String(program)); },
                             30000);
  }
  // Reads folder/Logs/<prefix><today as yyyyMMdd>.log, for example HoxCfg plus today's eight
  // digits, as Latin-1; an unreadable or missing file gives an empty string, so contains and
  // indexOf checks then fail instead of throwing.
  QString logOf(const QString &prefix) {
    QFile file(folder + QStringLiteral("/Logs/") + prefix +
               QDate::currentDate().toString(QStringLiteral("yyyyMMdd")) + QStringLiteral(".log"));
    return file.open(QIODevice::ReadOnly) ? QString::fromLatin1(file.readAll()) : QString();
  }
  // The process that holds HoxConfig's single-copy lock (one this test started), or 0.
  qint64 configPid() {
    // The single-copy lock file records the process that holds it; the lock is only read, never
    // taken.
    QLockFile lock(plat::ui::SingleInstance(QStringLiteral("hoxconfig")).lockFilePath());
    qint64 pid = 0;
    QString host, app;
    // Gives 0 when there is no lock info or when the holder is this test process, which is the
    // case for an in-process HoxConfigProgram.
    return lock.getLockInfo(&pid, &host, &app) && pid != ::getpid() ? pid : 0;
  }
  void endStartedConfig() {
    // Nothing to do when no HoxConfig was started through HoxClient, so TearDown can always call
    // this.
    if (startedConfigPid <= 0)
      return;
    ::kill(pid_t(startedConfigPid), SIGTERM);
    const qint64 pid = startedConfigPid;
    // Signal 0 only probes: kill returns nonzero once the process no longer exists, and the wait
    // is up to 10 s.
    plat::ui::waitFor([pid] { return ::kill(pid_t(pid), 0) != 0; }, 10000);
    // Cleared so the call in TearDown does not signal the same number again.
    startedConfigPid = 0;
  }
  void startClientProcess() {
    // A real HoxClient beside the in-process HoxConfig, stopped in TearDown.
    clientProcess.setProgram(QStringLiteral(HOXCLIENT_PROGRAM));
    clientProcess.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    clientProcess.start();
    ASSERT_TRUE(clientProcess.waitForStarted(10000));
  }

  sim::ServerSim server;
  QString folder;
  QProcess clientProcess;
  // Process id read from HoxConfig's lock file, greater than 0 only while such a copy is to be
  // ended.
  qint64 startedConfigPid = 0;
  // Set by the end hook installed in SetUp.
  bool ended = false;
};

// HoxClient runs as a real process with a saved login and its call window up, so the in-process
// HoxConfig must take over its password without showing a login.
TEST_F(HandOver, HoxClientInItsCallWindowHandsItsLoginOver) {
  setSavedLogin(true);
  startClientProcess();
  ASSERT_TRUE(windowLoaded("hoxclient"));
  // Created before Main, so a login that did come up would be cancelled and counted instead of
  // blocking the test.
  LoginWatch watch;
  hoxcfg::HoxConfigProgram program;
  ASSERT_TRUE(program.Main()) << MsgBoxRecorder::texts().join('|').toStdString();
  EXPECT_EQ(watch.shown, 0);
  ASSERT_NE(program.ConfigWindow(), nullptr);
  EXPECT_TRUE(program.ConfigWindow()->isVisible());
  EXPECT_EQ(hox::g_strPassword, QStringLiteral("1234"));
  const QString log = logOf(QStringLiteral("HoxCfg"));
  // A missing line gives -1 and fails the order check: with the integrity line missing, check is
  // -1 and banner < check is false.
  const qsizetype banner = log.indexOf(QStringLiteral("HOX Config Utility StartUp"));
  const qsizetype check =
      log.indexOf(QStringLiteral("HoxConfig Database Integrity Check Complete."));
  const qsizetype handed =
      log.indexOf(QStringLiteral("SYST modMain.Main, HOX Client Already Logged In."));
  EXPECT_TRUE(banner >= 0 && banner < check && check < handed) << log.toStdString();
  // HoxConfig's hooks now hand the same password on, to the same user only.
  EXPECT_EQ(hox::HooksRequest(QStringLiteral("hoxconfig"), QStringLiteral("UserData")),
            QStringLiteral("1234"));
  // Closing the window runs the program's end, which the hook records in ended.
  program.ConfigWindow()->close();
  EXPECT_TRUE(ended);
}

TEST_F(HandOver, HoxClientStillAtItsLoginLeavesHoxConfigItsOwnLogin) {
  setSavedLogin(false);
  startClientProcess();
  // HoxClient never leaves its login here, so only its hooks answering can be waited for, not a
  // loaded window.
  ASSERT_TRUE(hooksAnswer("hoxclient"));
  LoginWatch watch;
  hoxcfg::HoxConfigProgram program;
  // The watch cancels HoxConfig's own login, so Main returns false and no window is made.
  EXPECT_FALSE(program.Main());
  EXPECT_EQ(watch.shown, 1);
  EXPECT_EQ(program.ConfigWindow(), nullptr);
}

TEST_F(HandOver, WithoutHoxClientTheLoginWindowLogsInAndKeepsThePasswordProtected) {
  setSavedLogin(false);
  const QString address = QStringLiteral("127.0.0.1:%1").arg(server.udpPort());
  QString shownUserData;
  suite::test::onModal(QStringLiteral("frmLogin"), [&](QWidget *login) {
    cfgtest::SavePicture(login, QStringLiteral("_HoxConfig"));
    // Read while the login is still open, before any password is known, to show what the hooks
    // give out at that point.
    shownUserData = hox::HooksRequest(QStringLiteral("hoxconfig"), QStringLiteral("UserData"))
                        .value_or(QString());
    login->findChild<QLineEdit *>(QStringLiteral("txtExtension"))->setText("101");
    login->findChild<QLineEdit *>(QStringLiteral("txtPassword"))->setText("1234");
    login->findChild<QCheckBox *>(QStringLiteral("chkSavePass"))->setChecked(true);
    login->findChild<QLineEdit *>(QStringLiteral("txtIPAddress"))->setText(address);
    login->findChild<QPushButton *>(QStringLiteral("cmdLogin"))->click();
  });
  hoxcfg::HoxConfigProgram program;
  ASSERT_TRUE(program.Main()) << MsgBoxRecorder::texts().join('|').toStdString();
  // Before the login the hooks refuse, and after it they hand over the typed password.
  EXPECT_EQ(shownUserData, QStringLiteral("Unauthorized"));
  EXPECT_EQ(hox::HooksRequest(QStringLiteral("hoxconfig"), QStringLiteral("UserData")),
            QStringLiteral("1234"));
  plat::db::Connection cn;
  cn.open(folder + QStringLiteral("/HoxConfig.mdb"));
  auto options = cn.openRecordset(QStringLiteral("SELECT SavePass, Password FROM Options"));
  EXPECT_EQ(options.field(0).toInt(), 1);
  const QString stored = options.field(1).toString();
  // The stored value must differ from the typed text yet unprotect back to it.
  EXPECT_NE(stored, QStringLiteral("1234"));
  EXPECT_EQ(plat::settings::unprotectText(stored), QStringLiteral("1234"));
  const QString log = logOf(QStringLiteral("HoxCfg"));
  EXPECT_TRUE(log.contains(QStringLiteral("SYST frmLogin.Form_Unload, User Login Successful.")));
  EXPECT_TRUE(
      log.contains(QStringLiteral("MESG frmLogin.cmdLogin_Click, Sent Message to Switchboard")));
  cfgtest::SavePicture(program.ConfigWindow(), QStringLiteral("_afterLogin"));
  program.ConfigWindow()->close();
}

TEST_F(HandOver, ASwitchboardThatIsNotFoundIsSaidInHoxConfigsWords) {
  setSavedLogin(false);
  QString status;
  suite::test::onModal(QStringLiteral("frmLogin"), [&](QWidget *window) {
    auto *login = static_cast<hox::frmLogin *>(window);
    // The address is cleared so the login searches for the switchboard, which then gives up on its
    // own.
    login->Timer1->setInterval(300); // nobody answers the search on loopback
    login->txtExtension->setText(QStringLiteral("101"));
    login->txtPassword->setText(QStringLiteral("1234"));
    login->txtIPAddress->clear();
    login->cmdLogin->click();
    // Read before Cancel closes the window; the status line and the message box use different
    // wordings, and both are checked.
    status = login->StatusText();
    login->cmdCancel->click();
  });
  hoxcfg::HoxConfigProgram program;
  EXPECT_FALSE(program.Main());
  EXPECT_EQ(status, QStringLiteral("Switchboard Could Not be Found, Try Again!"));
  EXPECT_TRUE(MsgBoxRecorder::texts().contains(
      QStringLiteral("Switchboard is Not Responding, Try Again!")));
  EXPECT_TRUE(
      logOf(QStringLiteral("HoxCfg"))
          .contains(QStringLiteral("frmLogin.cmdCancel_Click, User Cancelled Login Process")));
}

// The end says why, on the screen as in the log.
TEST_F(HandOver, AnUnauthorizedAnswerEndsHoxConfigSayingWhy) {
  // A HoxClient whose hooks answer only another user: the peer check says "Unauthorized".
  hox::HooksServer client(QStringLiteral("hoxclient"));
  // The hooks belong to another user id, so HoxConfig's peer check rejects them, and this ends
  // HoxConfig with exit code 1 and one error message rather than a login.
  client.setOwnerUserId(::getuid() + 1);
  client.userData = [] { return QStringLiteral("1234"); };
  client.windowLoaded = [] { return true; };
  ASSERT_TRUE(client.listen());
  LoginWatch watch;
  hoxcfg::HoxConfigProgram program;
  EXPECT_FALSE(program.Main());
  EXPECT_EQ(program.ExitCode(), 1);
  EXPECT_EQ(watch.shown, 0);
  ASSERT_EQ(MsgBoxRecorder::shown().size(), 1);
  EXPECT_EQ(MsgBoxRecorder::shown().first().title, QStringLiteral("Application Error"));
  EXPECT_TRUE(MsgBoxRecorder::texts().first().contains(
      QStringLiteral("HOX Client's call window did not hand over its login")));
  const QString log = logOf(QStringLiteral("HoxCfg"));
  EXPECT_TRUE(log.contains(QStringLiteral("ERRO modMain.Main, HOX Config StartUp OLE Error")));
  // The log carries the error code exactly as it is checked here.
  EXPECT_TRUE(log.contains(QStringLiteral("Error Starting Application, Error: 70")));
}

// A HoxClient that answers that its call window is loaded and then hands nothing over (it ends
// before it answers UserData, its answer breaks off, it falls silent) gives HoxConfig its own
// login, as a HoxClient that is gone or silent from the start does: no "Application Error".
TEST_F(HandOver, AHoxClientThatEndsBeforeHandingOverLeavesHoxConfigItsOwnLogin) {
  enum class Then { Ends, BreaksOff, Silent };
  const struct {
    const char *name;
    Then then;
  } rows[] = {{"it ends after WindowLoaded", Then::Ends},
              {"its UserData answer breaks off", Then::BreaksOff},
              {"it falls silent at UserData", Then::Silent}};
  // The log file is shared by all rows of this test, so each row adds one line: expected counts
  // are 1, 2 and 3.
  qsizetype logged = 0;
  for (const auto &row : rows) {
    SCOPED_TRACE(row.name);
    hoxcfg::ResetProgramState();
    MsgBoxRecorder::clear();
    setSavedLogin(false);
    const QString path = hox::HooksServer::SocketPathOf(QStringLiteral("hoxclient"));
    // Drops a socket left by the previous row before listening on the same path.
    QLocalServer::removeServer(path);
    QLocalServer client;
    // A raw socket server stands in for HoxClient's hooks, answering one request per line.
    ASSERT_TRUE(client.listen(path));
    int userDataAsked = 0;
    QObject::connect(&client, &QLocalServer::newConnection, &client, [&] {
      QLocalSocket *peer = client.nextPendingConnection();
      // peer is captured by value, and row, client and userDataAsked by reference; they outlive
      // the handler because Main runs to its end within this iteration.
      QObject::connect(peer, &QLocalSocket::readyRead, peer, [&, peer] {
        if (!peer->canReadLine())
          return;
        const QByteArray request = peer->readLine().trimmed();
        // "1" with a newline is the answer that the call window is loaded.
        if (request == "WindowLoaded") {
          peer->write("1\n");
          peer->flush();
          if (row.then == Then::Ends)
            client.close();
          return;
        }
        // Any other line counts as the UserData request; the Silent row answers nothing at all.
        ++userDataAsked;
        if (row.then == Then::BreaksOff) {
          // Two characters and no newline, then the socket closes: an answer that breaks off
          // midway.
          peer->write("12");
          peer->flush();
          peer->disconnectFromServer();
        }
      });
    });
    LoginWatch watch;
    hoxcfg::HoxConfigProgram program;
    EXPECT_FALSE(program.Main());
    EXPECT_EQ(program.ExitCode(), 0);
    EXPECT_EQ(watch.shown, 1) << "HoxConfig's own login";
    EXPECT_EQ(userDataAsked, row.then == Then::Ends ? 0 : 1);
    EXPECT_TRUE(MsgBoxRecorder::texts().filter(QStringLiteral("Application Error")).isEmpty())
        << MsgBoxRecorder::texts().join('|').toStdString();
    EXPECT_EQ(logOf(QStringLiteral("HoxCfg"))
                  .count(QStringLiteral("HOX Client Did Not Answer for Its Login")),
              ++logged);
    // Closed so the next row can listen on the same path.
    client.close();
  }
}

// A HoxClient logged in before the server's password changed hands over the old one: the data
// service refuses it at HoxConfig's log-on, which is the hand-over failing at its last step.
// HoxConfig gives its own login, where the user types the password the server takes now (or
// Cancels, ending as a Cancel at the login does), never "Error Initializing Configuration".
TEST_F(HandOver, APasswordTheServerNoLongerTakesLeavesHoxConfigItsOwnLogin) {
  for (const bool typesTheNewOne : {false, true}) {
    SCOPED_TRACE(typesTheNewOne ? "the user types the password the server takes"
                                : "the user cancels the login");
    hoxcfg::ResetProgramState();
    MsgBoxRecorder::clear();
    setSavedLogin(false);
    hox::HooksServer client(QStringLiteral("hoxclient"));
    int handedOver = 0;
    // Hands over "4321", which the simulator's log-on refuses; handedOver checks it is asked
    // exactly once, with no second try.
    client.userData = [&handedOver] {
      ++handedOver;
      return QStringLiteral("4321");
    };
    client.windowLoaded = [] { return true; };
    ASSERT_TRUE(client.listen());
    int loginsShown = 0;
    suite::test::onModal(QStringLiteral("frmLogin"), [&](QWidget *login) {
      ++loginsShown;
      if (!typesTheNewOne) {
        login->findChild<QPushButton *>(QStringLiteral("cmdCancel"))->click();
        return;
      }
      // Only the password and the address are filled in; the rest of the window is left as
      // HoxConfig set it.
      login->findChild<QLineEdit *>(QStringLiteral("txtPassword"))->setText("1234");
      login->findChild<QLineEdit *>(QStringLiteral("txtIPAddress"))
          ->setText(QStringLiteral("127.0.0.1:%1").arg(server.udpPort()));
      login->findChild<QPushButton *>(QStringLiteral("cmdLogin"))->click();
    });
    hoxcfg::HoxConfigProgram program;
    // Main's result is checked per branch below: true only when the user typed the accepted
    // password.
    const bool running = program.Main();
    EXPECT_EQ(handedOver, 1);
    EXPECT_EQ(loginsShown, 1) << "HoxConfig's own login";
    EXPECT_TRUE(MsgBoxRecorder::texts().filter(QStringLiteral("Program Terminating")).isEmpty())
        << MsgBoxRecorder::texts().join('|').toStdString();
    EXPECT_TRUE(logOf(QStringLiteral("HoxCfg"))
                    .contains(QStringLiteral("HOX Client's Login Not Taken by the DataServer, "
                                             "Login Window Shown")));
    if (typesTheNewOne) {
      ASSERT_TRUE(running) << MsgBoxRecorder::texts().join('|').toStdString();
      ASSERT_NE(program.ConfigWindow(), nullptr);
      EXPECT_EQ(hox::g_strPassword, QStringLiteral("1234"));
      EXPECT_EQ(hox::HooksRequest(QStringLiteral("hoxconfig"), QStringLiteral("UserData")),
                QStringLiteral("1234"));
      program.ConfigWindow()->close();
    } else {
      EXPECT_FALSE(running);
      EXPECT_EQ(program.ExitCode(), 0);
      EXPECT_EQ(program.ConfigWindow(), nullptr);
    }
  }
}

TEST_F(HandOver, ASecondStartBringsTheFirstForwardOrIsTold) {
  hox::HooksServer client(QStringLiteral("hoxclient"));
  client.userData = [] { return QStringLiteral("1234"); };
  client.windowLoaded = [] { return true; };
  ASSERT_TRUE(client.listen());
  setSavedLogin(false);
  {
    hoxcfg::HoxConfigProgram first;
    ASSERT_TRUE(first.Main());
    // Minimized so the check below shows that the second start restored it.
    first.ConfigWindow()->showMinimized();
    hoxcfg::HoxConfigProgram second;
    // The second start finds the first copy's window loaded, brings it forward and says nothing.
    EXPECT_FALSE(second.Main());
    EXPECT_TRUE(MsgBoxRecorder::shown().isEmpty());
    EXPECT_FALSE(first.ConfigWindow()->isMinimized());
    first.ConfigWindow()->close();
  }
  // While the first one is still at its login there is no window to bring forward.
  client.windowLoaded = [] { return false; };
  // The first half's program state would otherwise still count as running.
  hoxcfg::ResetProgramState();
  MsgBoxRecorder::clear();
  bool told = false;
  suite::test::onModal(QStringLiteral("frmLogin"), [&](QWidget *login) {
    // Runs while the first copy's login is open, when there is no window to bring forward, so the
    // second start is told in a message instead.
    hoxcfg::HoxConfigProgram second;
    EXPECT_FALSE(second.Main());
    told = MsgBoxRecorder::texts().contains(
        QStringLiteral("HOX Already Running.\r\nProgram Terminating...."));
    login->findChild<QPushButton *>(QStringLiteral("cmdCancel"))->click();
  });
  hoxcfg::HoxConfigProgram first;
  EXPECT_FALSE(first.Main());
  EXPECT_TRUE(told);
}

TEST_F(HandOver, WithHoxConfigsEditorOpenHoxClientStartsStraightIntoItsCallWindow) {
  setSavedLogin(true);
  QProcess config;
  ASSERT_TRUE(startHoxConfig(config));
  // Stops the child even when an ASSERT below returns early: terminate, wait 10 s, kill, wait 5 s.
  auto stop = qScopeGuard([&config] {
    config.terminate();
    if (!config.waitForFinished(10000))
      config.kill();
    config.waitForFinished(5000);
  });
  ASSERT_TRUE(windowLoaded("hoxconfig")) << logOf(QStringLiteral("HoxCfg")).toStdString();
  // HoxClient's own saved password is gone: only the hand-over can log it in.
  setSavedLogin(false);
  LoginWatch watch;
  // Called before and after, since HoxClient's program state lives in this process.
  hox::ResetProgramState();
  hox::HoxClientProgram client;
  ASSERT_TRUE(client.Main()) << MsgBoxRecorder::texts().join('|').toStdString();
  EXPECT_EQ(watch.shown, 0);
  ASSERT_NE(client.MainWindow(), nullptr);
  EXPECT_EQ(hox::g_strPassword, QStringLiteral("1234"));
  client.MainWindow()->close();
  hox::ResetProgramState();
}

// A stop signal (the session's end) with the editor open: HoxConfig unloads its window through
// its one end, then ends by the signal.
TEST_F(HandOver, AStopSignalEndsHoxConfigThroughItsUnload) {
  setSavedLogin(true);
  QProcess config;
  ASSERT_TRUE(startHoxConfig(config));
  auto stop = qScopeGuard([&config] {
    if (config.state() != QProcess::NotRunning)
      config.kill();
    config.waitForFinished(5000);
  });
  ASSERT_TRUE(windowLoaded("hoxconfig")) << logOf(QStringLiteral("HoxCfg")).toStdString();
  ::kill(pid_t(config.processId()), SIGTERM);
  ASSERT_TRUE(config.waitForFinished(30000));
  EXPECT_EQ(config.exitStatus(), QProcess::CrashExit) << "ended by its signal";
  const QString log = logOf(QStringLiteral("HoxCfg"));
  const qsizetype received = log.indexOf(QStringLiteral("Stop Signal Received, Program Ending."));
  const qsizetype unloaded = log.indexOf(QStringLiteral("frmConfig Form Unloaded"));
  EXPECT_GE(received, 0) << log.toStdString();
  // An unload line that is missing gives -1 and fails this check as well.
  EXPECT_GT(unloaded, received) << "the window unloaded after the signal";
}

TEST_F(HandOver, HoxClientsSetupMenuAndSpaceKeyStartHoxConfigOrBringItForward) {
  setSavedLogin(true);
  hox::ResetProgramState();
  hox::HoxClientProgram client;
  ASSERT_TRUE(client.Main()) << MsgBoxRecorder::texts().join('|').toStdString();
  // The menu and the Space key are only used after HoxClient reports its listener is created.
  ASSERT_TRUE(plat::ui::waitFor([&] { return client.MainWindow()->ListenerCreated(); }, 10000));
  // Makes HoxClient's menu start the built HoxConfig; cleared again at the end.
  hox::SetConfigProgramPath(QStringLiteral(HOXCONFIG_PROGRAM));
  client.MainWindow()->mnuConfig->trigger();
  ASSERT_TRUE(windowLoaded("hoxconfig")) << logOf(QStringLiteral("HoxCfg")).toStdString();
  // HoxClient started this copy, so its process id comes from the lock file rather than from a
  // QProcess.
  startedConfigPid = configPid();
  ASSERT_GT(startedConfigPid, 0);
  // HoxConfig took over HoxClient's login rather than asking.
  EXPECT_TRUE(
      logOf(QStringLiteral("HoxCfg")).contains(QStringLiteral("HOX Client Already Logged In.")));
  // The Space key (and the menu again) bring the running copy forward; no second one starts.
  QKeyEvent space(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "));
  QApplication::sendEvent(client.MainWindow(), &space);
  client.MainWindow()->mnuConfig->trigger();
  // Gives a second copy, had one started, time to take the lock before the lock holder is
  // compared.
  plat::ui::pause(500);
  EXPECT_EQ(configPid(), startedConfigPid);
  EXPECT_TRUE(hox::ProgramWindowLoaded(QStringLiteral("hoxconfig")));
  // Ended here as well as in TearDown; the reset process id makes the second call do nothing.
  endStartedConfig();
  client.MainWindow()->close();
  hox::SetConfigProgramPath({});
  hox::ResetProgramState();
}

} // namespace

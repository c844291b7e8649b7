// Every wait of TLX that only reads (tlx::kReadOnlyWaits: the login's search and log-on check, the
// main window's loaders, the greetings' downloads), each against a server that never answers the
// wait's step, crossed with every way out: Escape, the window's close as a window manager sends
// it, and a stop signal. Each leaves the wait within a second (the reply time-out is ten), the
// step went out once, no box reports what the user asked for, nothing changed on the server;
// Escape leaves the window up and usable, a close closes it, a stop signal ends TLX. Each wait
// that logs on first is also hung at every step of its log-on (the greeting and each line the
// log-on sends), as read from a log-on against the simulator. Besides: a read that times out says
// so in words, and a close of the main window while a command runs outside any wait is carried
// out once it is over.

#include "tests/support/ReadOnlyWaits.h"
#include "mailbox_editor/core/clsDataServer.h"
#include "mailbox_editor/core/frmLogin.h"
#include "mailbox_editor/core/frmMain.h"
#include "mailbox_editor/core/modProgramStates.h"
#include "mailbox_editor/core/modTLXGlobals.h"
#include "mailbox_editor/core/modTLXRecords.h"
#include "mailbox_editor/core/modUtils.h"
#include "mailbox_editor/email_admin/modEmailAdminDialogs.h"
#include "mailbox_editor/settings_dialogs/modSettingsDialogs.h"
#include "platform/net/FtpControl.h"
#include "platform/ui/Events.h"
#include "platform/ui/MsgBox.h"
#include "platform/ui/WaitGuard.h"
#include "tests/mailbox_editor/settings_dialogs/DialogDriver.h"
#include "tests/support/HungPeers.h"
#include "tests/support/ProgramEnds.h"
#include "tests/support/ShortTimeouts.h"
#include "tests/support/WaitActions.h"

#include <QAction>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <map>
#include <memory>
#include <string>

namespace {

using plat::ui::MsgBoxRecorder;
using tlx::frmMain;

using suite::test::LeaveWay;

// The log-on's first step, before it sends a line: the server's greeting, withheld by a peer that
// takes the connection and never says a word.
const QString kGreeting = QStringLiteral("greeting");

// Looks at the window that waited right after its wait's command returned; usable tells whether
// that command can be given again.
using Check = std::function<void(QWidget *window, const std::function<bool()> &usable)>;
// Starts a wait and has the user leave it once it hangs: arm(window) is called with the window
// that waits, then the wait starts; once the wait's command has returned, check looks at it.
using Arm = std::function<void(QWidget *)>;

class ReadOnlyWaits;

struct Driver {
  std::function<void(ReadOnlyWaits *, const Arm &arm, const Check &check)> run;
};

class ReadOnlyWaits : public dialogs_test::DialogTest {
protected:
  void SetUp() override {
    DialogTest::SetUp();
    savedUser = frmMain::UserCommands;
    savedAdmin = frmMain::AdminCommands;
    tlx::AddSettingsDialogs();
    tlx::AddEmailAdminDialogs();
    tlx::gbSoundDevice = true;
    tlx::ResetProgramEnding();
    tlx::SetEndProgramHandler([this] { ended = true; });
    tlx::EndOnStopSignals();
  }
  void TearDown() override {
    suite::test::cancelModalWaits();
    main.reset();
    login.reset();
    frmMain::UserCommands = savedUser;
    frmMain::AdminCommands = savedAdmin;
    tlx::gbSoundDevice = false;
    tlx::SetEndProgramHandler({});
    tlx::ResetProgramEnding();
    tlx::SaveAppSetting(QStringLiteral("ServerUDPPort"), QString());
    DialogTest::TearDown();
  }

public:
  frmMain &open() {
    tlx::gbEmailReader = true;
    tlx::gbAdministrator = true;
    main = std::make_unique<frmMain>();
    main->show();
    main->activateWindow();
    return *main;
  }
  // The server the wait's own connection goes to (the peer that withholds the greeting, when the
  // wait hangs there); the commands before the wait go to the simulator.
  QString serverAddress() const {
    return waitAddress.isEmpty() ? server.ftpAddress() : waitAddress;
  }
  // The login window of a stored mailbox, its password typed and the server field as given.
  tlx::frmLogin &openLogin(const QString &serverField) {
    tlx::frmLogin::SplashMilliseconds = 0;
    tlx::SaveAppSetting(QStringLiteral("Mailbox"), QStringLiteral("101"));
    tlx::gstrMailbox = QStringLiteral("101");
    login = std::make_unique<tlx::frmLogin>();
    login->Form_Load();
    login->txtPassword->setText(QStringLiteral("1234"));
    login->txtIPAddress->setText(serverField);
    login->activateWindow();
    return *login;
  }
  QStringList changes() const {
    QStringList found;
    for (const QString &line : dcmdLines())
      for (const char *verb : {"INSERT", "UPDATE", "DELETE"})
        if (line.contains(QLatin1String(verb), Qt::CaseInsensitive))
          found << line;
    for (const QString &line : server.receivedLines(QStringLiteral("ftp")))
      for (const char *verb : {"STOR", "DELE", "RNFR", "RNTO"})
        if (line.startsWith(QLatin1String(verb), Qt::CaseInsensitive))
          found << line;
    return found;
  }

  // The driver of each wait the list names, by its id.
  std::map<QString, Driver> drivers();
  // The steps of a log-on, in order: the greeting, then the command of each line a log-on of the
  // data service sends, as the simulator receives them.
  QStringList logOnSteps();
  // One row: the wait driven by driver, its peer silent from step on (a line's start, "broadcast"
  // for the search, kGreeting for the log-on's greeting), left by way.
  void leaveHung(const plat::ui::ReadOnlyWait &wait, const Driver &driver, const QString &step,
                 LeaveWay way);

  std::unique_ptr<frmMain> main;
  std::unique_ptr<tlx::frmLogin> login;
  std::unique_ptr<suite::test::SilentDiscovery> discovery;
  std::unique_ptr<suite::test::MuteSwitchboard> mute;
  QString waitAddress;
  bool ended = false;
  std::array<frmMain::MainCommand, frmMain::kUserCommands> savedUser;
  std::array<frmMain::MainCommand, frmMain::kAdminCommands> savedAdmin;
};

// A main window's command whose loader hangs.
Driver loader(std::function<void(frmMain &)> command) {
  return {[command](ReadOnlyWaits *t, const Arm &arm, const Check &check) {
    frmMain &main = t->open();
    arm(&main);
    command(main);
    QPointer<frmMain> held = &main;
    check(&main, [held] { return held && held->Command2[3]->isEnabled() && !held->Busy(); });
  }};
}

// Play in Signatures & Greetings (or, advanced, in the Advanced Greetings over it), the greeting
// only on the server.
Driver greetingPlay(bool advanced) {
  return {[advanced](ReadOnlyWaits *t, const Arm &arm, const Check &check) {
    frmMain &main = t->open();
    const auto play = [&arm, &check](QWidget *w, int slot) {
      QFile::remove(tlx::gstrAppPath + tlx::gRecFiles[slot].FileName);
      QPointer<QPushButton> btnPlay = w->findChild<QPushButton *>(QStringLiteral("btnPlay"));
      ASSERT_TRUE(btnPlay->isEnabled());
      arm(w);
      btnPlay->click();
      check(w, [btnPlay] { return btnPlay && btnPlay->isEnabled(); });
    };
    dialogs_test::onModal(QStringLiteral("dlgEditGreetings"), [&](QWidget *w) {
      const QPointer<QWidget> greetings = w;
      if (!advanced) {
        dialogs_test::click(w, QStringLiteral("optSigOrStandard(1)"));
        play(w, 10);
      } else {
        dialogs_test::onModal(QStringLiteral("dlgAdvGreetings"), [&](QWidget *adv) {
          const QPointer<QWidget> held = adv;
          dialogs_test::clickNode(adv->findChild<QTreeWidget *>(QStringLiteral("TreeView1")),
                                  QStringLiteral("N1"));
          play(adv, 1);
          if (held && held->isVisible())
            dialogs_test::click(adv, QStringLiteral("btnDone"));
        });
        dialogs_test::click(w, QStringLiteral("btnAdvanced"));
      }
      if (greetings && greetings->isVisible() && !tlx::ProgramEnding())
        dialogs_test::click(w, QStringLiteral("btnCancel"));
    });
    main.Command2[1]->click();
  }};
}

std::map<QString, Driver> ReadOnlyWaits::drivers() {
  return {
      {QStringLiteral("LoginSearch"), {[](ReadOnlyWaits *t, const Arm &arm, const Check &check) {
         t->discovery = std::make_unique<suite::test::SilentDiscovery>();
         tlx::SaveAppSetting(QStringLiteral("ServerUDPPort"),
                             QString::number(t->discovery->port()));
         tlx::frmLogin &login = t->openLogin(QString());
         login.Timer1->setInterval(10000);
         arm(&login);
         login.cmdLogin->click();
         QPointer<tlx::frmLogin> held = &login;
         check(&login, [held] { return held && held->cmdLogin->isEnabled(); });
       }}},
      {QStringLiteral("LoginCheck"), {[](ReadOnlyWaits *t, const Arm &arm, const Check &check) {
         tlx::frmLogin &login = t->openLogin(t->serverAddress());
         arm(&login);
         login.cmdLogin->click();
         QPointer<tlx::frmLogin> held = &login;
         check(&login, [held] { return held && held->cmdLogin->isEnabled(); });
       }}},
      {QStringLiteral("LoadGreetings"), loader([](frmMain &m) { m.Command2[1]->click(); })},
      {QStringLiteral("LoadNotify"), loader([](frmMain &m) { m.Command2[2]->click(); })},
      {QStringLiteral("LoadLocator"), loader([](frmMain &m) { m.Command2[3]->click(); })},
      {QStringLiteral("LoadEmail"), loader([](frmMain &m) { m.Command2[4]->click(); })},
      {QStringLiteral("LoadMasterList"), loader([](frmMain &m) { m.mnuAdmin[0]->trigger(); })},
      {QStringLiteral("LoadSubscribers"), loader([](frmMain &m) { m.mnuAdmin[1]->trigger(); })},
      {QStringLiteral("GreetingPlay"), greetingPlay(false)},
      {QStringLiteral("AdvGreetingPlay"), greetingPlay(true)},
  };
}

QStringList ReadOnlyWaits::logOnSteps() {
  server.clearFaults();
  server.clearTranscript();
  QStringList steps{kGreeting};
  tlx::clsDataServer ds(plat::ui::WaitGuard::NoWindow{});
  EXPECT_TRUE(ds.Logon(server.ftpAddress(), QStringLiteral("101"), QStringLiteral("1234")));
  for (const QString &line : server.receivedLines(QStringLiteral("ftp")))
    steps << line.section(QLatin1Char(' '), 0, 0);
  ds.Logoff();
  server.clearTranscript();
  return steps;
}

void ReadOnlyWaits::leaveHung(const plat::ui::ReadOnlyWait &wait, const Driver &driver,
                              const QString &step, LeaveWay way) {
  main.reset();
  login.reset();
  tlx::ResetProgramEnding();
  logIn(QStringLiteral("101"), QStringLiteral("1234"), QStringLiteral("JOHN"),
        QStringLiteral("SMITH"));
  tlx::gstrServerIPAddress = server.ftpAddress();
  tlx::gstrServerHost = server.host().toString();
  tlx::glngServerPort = server.ftpPort();
  ended = false;
  MsgBoxRecorder::clear();
  server.clearFaults();
  server.clearTranscript();

  const bool search = step == QLatin1String("broadcast");
  const bool greeting = step == kGreeting;
  if (greeting) {
    mute = std::make_unique<suite::test::MuteSwitchboard>();
    waitAddress = QStringLiteral("127.0.0.1:%1").arg(mute->port());
  } else {
    mute.reset();
    waitAddress.clear();
  }
  QElapsedTimer sinceLeft;
  bool windowMatches = false;
  int stepsBefore = 0;
  // The watch for the step, gone with the row (it holds the row's locals).
  QPointer<QTimer> poll;
  const auto stepsSeen = [&] {
    return greeting ? mute->connections()
                    : suite::test::linesSeen(server, QStringLiteral("ftp"), step);
  };
  const Arm arm = [&](QWidget *window) {
    windowMatches = window->objectName() == QLatin1String(wait.window);
    QPointer<QWidget> held = window;
    const auto act = [&, held] {
      if (held == nullptr)
        return;
      sinceLeft.start();
      suite::test::leaveWait(way, held);
    };
    // Once the wait has reached its step: the broadcast at the silent switchboard, the
    // connection at the mute peer, or the step's line at the simulator.
    std::function<bool()> reached;
    if (search) {
      reached = [this] { return discovery && discovery->asked(); };
    } else {
      stepsBefore = stepsSeen();
      if (greeting) {
        tlx::gstrServerIPAddress = waitAddress;
        reached = [this, before = stepsBefore] { return mute && mute->connections() > before; };
      } else {
        server.setSilentFrom(step);
        reached = [&, before = stepsBefore] { return stepsSeen() > before; };
      }
    }
    poll = new QTimer(held);
    QObject::connect(poll, &QTimer::timeout, poll, [&poll, act, reached] {
      if (!reached())
        return;
      poll->stop();
      act();
    });
    poll->start(5);
  };
  bool checked = false;
  const Check check = [&](QWidget *window, const std::function<bool()> &usable) {
    checked = true;
    const qint64 leftAfter = sinceLeft.isValid() ? sinceLeft.elapsed() : -1;
    server.clearFaults();
    tlx::gstrServerIPAddress = server.ftpAddress();
    EXPECT_TRUE(windowMatches) << "the wait is " << wait.window << "'s";
    ASSERT_GE(leftAfter, 0) << "the wait never reached its step";
    EXPECT_LT(leftAfter, 1000) << "left at once (the time-out is ten seconds)";
    if (!search) {
      EXPECT_EQ(stepsSeen(), stepsBefore + 1) << server.transcriptText().join('\n').toStdString();
    }
    EXPECT_TRUE(MsgBoxRecorder::texts().isEmpty())
        << MsgBoxRecorder::texts().join('|').toStdString();
    const QPointer<QWidget> held = window;
    switch (way) {
    case LeaveWay::Escape:
    case LeaveWay::Cancel:
      EXPECT_TRUE(window->isVisible()) << "Escape leaves the wait, not the window";
      EXPECT_TRUE(usable()) << "and the command can be given again";
      EXPECT_FALSE(ended);
      break;
    case LeaveWay::Close:
      EXPECT_TRUE(plat::ui::waitFor([&] { return held.isNull() || !held->isVisible(); }, 1000))
          << "the window closes";
      break;
    case LeaveWay::Stop:
      EXPECT_TRUE(plat::ui::waitFor([&] { return ended; }, 2000)) << "TLX ends";
      EXPECT_EQ(tlx::ProgramExitCode(), 0);
      break;
    }
  };
  driver.run(this, arm, check);
  server.clearFaults();
  tlx::gstrServerIPAddress = server.ftpAddress();
  EXPECT_TRUE(checked);
  if (way == LeaveWay::Stop) {
    EXPECT_TRUE(plat::ui::waitFor([&] { return ended; }, 2000)) << "TLX ends";
  }
  EXPECT_TRUE(plat::ui::waitFor([] { return !suite::test::anyModalOpen(); }, 5000));
  EXPECT_TRUE(changes().isEmpty()) << changes().join('|').toStdString();
  EXPECT_TRUE(MsgBoxRecorder::texts().isEmpty()) << MsgBoxRecorder::texts().join('|').toStdString();
  delete poll;
  discovery.reset();
  mute.reset();
  waitAddress.clear();
}

TEST_F(ReadOnlyWaits, EveryReadOnlyWaitIsLeftAtOnceByEscapeACloseAndAStopSignal) {
  const suite::test::ShortTimeouts<plat::net::FtpControl> tenSeconds(10);
  const std::map<QString, Driver> all = drivers();
  std::size_t driven = 0;
  for (const plat::ui::ReadOnlyWait &wait : tlx::kReadOnlyWaits) {
    const auto found = all.find(QLatin1String(wait.id));
    ASSERT_NE(found, all.end()) << wait.id << " has no driver";
    ++driven;
    for (const LeaveWay way : suite::test::waysOut(wait)) {
      SCOPED_TRACE(std::string(wait.name) + ", left by " + suite::test::leaveWayName(way));
      leaveHung(wait, found->second, QString::fromLatin1(wait.hangsAt), way);
    }
  }
  EXPECT_EQ(driven, all.size()) << "a driver for a wait the list does not name";
}

// Each wait that logs on before its own step (all but the search) hung at each step of the log-on
// instead: the greeting withheld, or the answer to any line the log-on sends. A log-on the user
// cut is no failure to tell: Escape on a loader whose server withheld the answer to USER showed
// "Error connecting to Selvane Dataserver." once the wait was left, at every step from the
// greeting to PWD, for each of the six loaders.
TEST_F(ReadOnlyWaits, EveryWaitThatLogsOnIsLeftAtOnceAtEachStepOfItsLogOn) {
  const suite::test::ShortTimeouts<plat::net::FtpControl> tenSeconds(10);
  const QStringList steps = logOnSteps();
  ASSERT_GT(steps.size(), 2) << "the greeting, the user and more";
  const std::map<QString, Driver> all = drivers();
  for (const plat::ui::ReadOnlyWait &wait : tlx::kReadOnlyWaits) {
    if (QLatin1String(wait.hangsAt) == QLatin1String("broadcast"))
      continue; // the search sends no log-on
    const auto found = all.find(QLatin1String(wait.id));
    ASSERT_NE(found, all.end()) << wait.id << " has no driver";
    for (const QString &step : steps)
      for (const LeaveWay way : suite::test::waysOut(wait)) {
        SCOPED_TRACE(std::string(wait.name) + ", hung at " + step.toStdString() + ", left by " +
                     suite::test::leaveWayName(way));
        leaveHung(wait, found->second, step, way);
      }
  }
}

// A loading read against a server that never answers it, left alone: once the reply time-out has
// passed, the boxes say in words what could not be done, with no error code and no "ExecuteDCMD"
// box. Named rows: Locator Numbers' loading read showed "ExecuteDCMD: Err=20301 Desc=Timed out
// waiting for the server."; the login's log-on check showed it too.
TEST_F(ReadOnlyWaits, ALoadingReadThatTimesOutSaysSoInWords) {
  const suite::test::ShortTimeouts<plat::net::FtpControl> oneSecond(1);
  {
    SCOPED_TRACE("Locator Numbers");
    frmMain &main = open();
    server.setSilentFrom(QStringLiteral("DCMD SQL SELECT"));
    main.Command2[3]->click();
    server.clearFaults();
    EXPECT_EQ(MsgBoxRecorder::texts(),
              QStringList{QStringLiteral("Unable to read info from server.\r\nThe server did not "
                                         "answer within 1 second.")});
    EXPECT_TRUE(main.isVisible());
    EXPECT_TRUE(main.Command2[3]->isEnabled());
    main.close();
  }
  {
    SCOPED_TRACE("the login's log-on check");
    MsgBoxRecorder::clear();
    tlx::frmLogin &login = openLogin(serverAddress());
    login.FTP1->setTimeout(1);
    server.setSilentFrom(QStringLiteral("DCMD SQL SELECT"));
    dialogs_test::onModal(QStringLiteral("frmWizard"), [](QWidget *wizard) {
      dialogs_test::click(wizard, QStringLiteral("cmdNext"));
    });
    login.cmdLogin->click();
    server.clearFaults();
    EXPECT_EQ(MsgBoxRecorder::texts(),
              (QStringList{QStringLiteral("Error logging into mailbox=101.\r\nThe server did not "
                                          "answer within 1 second."),
                           QStringLiteral("Unable to login.  Check your information or Selvane "
                                          "server.")}));
    EXPECT_TRUE(login.isVisible());
    EXPECT_TRUE(login.cmdLogin->isEnabled());
  }
}

// The main window's close while Locator Numbers is open (its command runs, no wait under way) is
// carried out once the dialog is left, not dropped.
TEST_F(ReadOnlyWaits, ACloseOfTheMainWindowWhileItsCommandRunsIsCarriedOutAfterIt) {
  frmMain &main = open();
  QPointer<frmMain> held = &main;
  bool visibleAfterClose = false;
  dialogs_test::onModal(QStringLiteral("dlgLocatorNumbers"), [&](QWidget *dialog) {
    suite::test::closeAsWindowManager(held);
    visibleAfterClose = held && held->isVisible();
    dialogs_test::click(dialog, QStringLiteral("btnCancel"));
  });
  main.Command2[3]->click();
  EXPECT_TRUE(dialogs_test::allModalsSeen());
  EXPECT_TRUE(visibleAfterClose) << "the command is under way";
  EXPECT_TRUE(plat::ui::waitFor([&] { return !held || !held->isVisible(); }, 2000))
      << "the close is carried out once it is over";
  EXPECT_TRUE(MsgBoxRecorder::texts().isEmpty()) << MsgBoxRecorder::texts().join('|').toStdString();
}

} // namespace

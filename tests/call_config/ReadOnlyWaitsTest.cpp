// Every wait of HoxConfig that only reads (hoxcfg::kReadOnlyWaits: its login's search, connection
// attempt, log-in check with the switchboard and log-on check with the data service, the check of
// the login a running HoxClient hands over, the editor's downloads at its load), each against a
// peer that never answers its step, crossed with every way
// out that reaches it: Escape, the window's close as a window manager sends it, a stop signal.
// Each leaves the wait within a second (the switchboard's timer and the reply time-out are ten
// seconds), with no box for what the user asked for; Escape leaves the login up, waiting for the
// next Login; a close or a stop signal closes the window (the program ends). The waits on the
// data service are hung at every step of their log-on too.

#include "tests/support/ReadOnlyWaits.h"
#include "call_client/link/HooksServer.h"
#include "call_client/link/frmLogin.h"
#include "call_client/link/modMain.h"
#include "call_config/clsFTP.h"
#include "call_config/frmConfig.h"
#include "call_config/modMain.h"
#include "call_config/modMainStartup.h"
#include "call_config/modProgramStates.h"
#include "platform/net/FtpControl.h"
#include "platform/ui/Events.h"
#include "platform/ui/MsgBox.h"
#include "platform/ui/ProgramEnd.h"
#include "platform/ui/WaitGuard.h"
#include "tests/call_client/link/LoginWaits.h"
#include "tests/call_config/ConfigTestSupport.h"
#include "tests/support/HungPeers.h"
#include "tests/support/ModalDriver.h"
#include "tests/support/ProgramEnds.h"
#include "tests/support/ShortTimeouts.h"
#include "tests/support/WaitActions.h"

#include <QApplication>
#include <QByteArray>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

using plat::ui::MsgBoxRecorder;

using suite::test::LeaveWay;

// The log-on's first step, before it sends a line: the data service's greeting, withheld by a peer
// that takes the connection and never says a word.
const QString kGreeting = QStringLiteral("greeting");

using Act = std::function<void()>;

class ReadOnlyWaits : public cfgtest::ConfigFixture {
protected:
  void SetUp() override {
    ConfigFixture::SetUp();
    hoxcfg::EndOnStopSignals();
  }
  void TearDown() override {
    login.reset();
    config.reset();
    plat::ui::ProgramEnd::reset();
    ConfigFixture::TearDown();
  }

public:
  // Each driver opens the window, has act run once the wait hangs at step (empty: the wait's own,
  // else a step of its log-on), and starts the wait; it returns the window once the wait's command
  // has returned.
  struct Driver {
    std::function<QWidget *(const plat::ui::ReadOnlyWait &wait, const QString &step,
                            const Act &act)>
        run;
    std::function<bool()> ended; // the close or the stop signal closed the window
  };
  std::map<QString, Driver> drivers();
  // The steps of a log-on on the data service, in order: the greeting, then the command of each
  // line a log-on sends, as the simulator receives them.
  QStringList logOnSteps();
  // The data service falls silent at step (a line's start, or kGreeting: the service is then a
  // peer that never greets); true once the wait has reached it.
  std::function<bool()> silentAt(const QString &step);
  // One row: the wait hung at step, left by way.
  void leaveHung(const plat::ui::ReadOnlyWait &wait, const QString &step, LeaveWay way);

  // The window that waits, by the name the list gives it, once its wait runs.
  static QWidget *waitingWindow(const plat::ui::ReadOnlyWait &wait);

  std::unique_ptr<hox::frmLogin> login;
  // The hand-over's start-up: what its Main returned, and whether a login window came up.
  std::optional<bool> handOverRunning;
  bool handOverLoginShown = false;
  hoxtest::LoginPeers peers;
  std::unique_ptr<suite::test::MuteSwitchboard> mute;
};

QWidget *ReadOnlyWaits::waitingWindow(const plat::ui::ReadOnlyWait &wait) {
  for (QWidget *top : QApplication::topLevelWidgets())
    if (top->objectName() == QLatin1String(wait.window) && plat::ui::WaitGuard::busy(top))
      return top;
  return nullptr;
}

std::function<bool()> ReadOnlyWaits::silentAt(const QString &step) {
  if (step == kGreeting) {
    mute = std::make_unique<suite::test::MuteSwitchboard>();
    qputenv("SUITE_FTP_PORT", QByteArray::number(mute->port()));
    return [this] { return mute && mute->connections() > 0; };
  }
  server.setSilentFrom(step);
  return [this, step] { return suite::test::linesSeen(server, QStringLiteral("ftp"), step) > 0; };
}

std::map<QString, ReadOnlyWaits::Driver> ReadOnlyWaits::drivers() {
  const auto loginDriver = [this](const char *id) {
    return Driver{
        [this, id](const plat::ui::ReadOnlyWait &, const QString &step, const Act &act) {
          hox::g_bLoggedIn = false;
          login = std::make_unique<hox::frmLogin>();
          // As HoxConfig's start-up shows it.
          hox::frmLogin *shown = login.get();
          login->setConfigVariant(
              {[](int source, int category, const QString &text, const QString &procedure,
                  const QString &body) {
                 hoxcfg::LogEvent(source, category, text, procedure, body);
               },
               [shown](const QString &user, const QString &password, const QString &host) {
                 hoxcfg::clsFTP ftp;
                 ftp.setWindow(shown);
                 return ftp.LocateDataServer(user, password, host);
               }});
          EXPECT_TRUE(login->Form_Load());
          auto hang = hoxtest::loginHang(QLatin1String(id), server, peers);
          EXPECT_TRUE(hang.has_value());
          if (!hang)
            return static_cast<QWidget *>(login.get());
          // A step of the data service's log-on in place of the wait's own.
          if (!step.isEmpty()) {
            server.clearFaults();
            const std::function<bool()> reached = silentAt(step);
            hang->hung = [reached](hox::frmLogin &) { return reached(); };
          }
          hoxtest::loginUntilLeft(*login, *hang, act);
          return static_cast<QWidget *>(login.get());
        },
        [this] { return !login->isVisible() && !hox::g_bLoggedIn; }};
  };
  return {
      {QStringLiteral("SwitchboardSearch"), loginDriver("SwitchboardSearch")},
      {QStringLiteral("SwitchboardConnect"), loginDriver("SwitchboardConnect")},
      {QStringLiteral("SwitchboardCheck"), loginDriver("SwitchboardCheck")},
      {QStringLiteral("DataServerCheck"), loginDriver("DataServerCheck")},
      // HoxClient's call window runs (its hooks hand the login over): HoxConfig's start-up checks
      // the handed-over password with the data service while only the splash is up.
      {QStringLiteral("HandOverCheck"),
       {[this](const plat::ui::ReadOnlyWait &wait, const QString &step, const Act &act) {
          hox::HooksServer client(QStringLiteral("hoxclient"));
          client.userData = [] { return QStringLiteral("1234"); };
          client.windowLoaded = [] { return true; };
          EXPECT_TRUE(client.listen());
          const std::function<bool()> reached =
              silentAt(step.isEmpty() ? QString::fromLatin1(wait.hangsAt) : step);
          auto *poll = new QTimer(qApp);
          QObject::connect(poll, &QTimer::timeout, poll, [this, act, reached] {
            if (QWidget *modal = QApplication::activeModalWidget();
                modal != nullptr && modal->objectName() == QLatin1String("frmLogin")) {
              handOverLoginShown = true;
              modal->close();
            }
            if (!reached() || !act)
              return;
            act();
          });
          poll->start(5);
          hox::g_bLoggedIn = false;
          handOverLoginShown = false;
          hoxcfg::HoxConfigProgram program;
          program.appFolder = appFolder;
          handOverRunning = program.Main();
          delete poll;
          EXPECT_EQ(program.ExitCode(), 0);
          return static_cast<QWidget *>(nullptr);
        },
        [this] { return handOverRunning == false && !handOverLoginShown && !hox::g_bLoggedIn; }}},
      {QStringLiteral("StartDownloads"),
       {[this](const plat::ui::ReadOnlyWait &wait, const QString &step, const Act &act) {
          const std::function<bool()> reached =
              silentAt(step.isEmpty() ? QString::fromLatin1(wait.hangsAt) : step);
          auto *poll = new QTimer(qApp);
          QObject::connect(poll, &QTimer::timeout, poll, [poll, act, reached] {
            if (!reached())
              return;
            poll->deleteLater();
            act();
          });
          poll->start(5);
          openConfig();
          return static_cast<QWidget *>(config.get());
        },
        [this] { return config && config->ProgramEnded(); }}},
  };
}

QStringList ReadOnlyWaits::logOnSteps() {
  server.clearFaults();
  server.clearTranscript();
  QStringList steps{kGreeting};
  plat::net::FtpControl ftp;
  ftp.setRemoteHost(server.host().toString());
  ftp.setRemotePort(server.ftpPort());
  ftp.setUser(QStringLiteral("101"));
  ftp.setPassword(QStringLiteral("1234"));
  ftp.setAction(plat::net::FtpControl::ActLogon);
  for (const QString &line : server.receivedLines(QStringLiteral("ftp")))
    steps << line.section(QLatin1Char(' '), 0, 0);
  ftp.setAction(plat::net::FtpControl::ActLogoff);
  server.clearTranscript();
  return steps;
}

void ReadOnlyWaits::leaveHung(const plat::ui::ReadOnlyWait &wait, const QString &step,
                              LeaveWay way) {
  const std::map<QString, Driver> all = drivers();
  const auto found = all.find(QLatin1String(wait.id));
  ASSERT_NE(found, all.end()) << wait.id << " has no driver";
  plat::ui::ProgramEnd::reset();
  MsgBoxRecorder::clear();
  ended = false;
  server.clearFaults();
  server.clearTranscript();
  handOverRunning.reset();
  QElapsedTimer sinceLeft;
  const Act act = [&] {
    if (sinceLeft.isValid())
      return;
    // The window the list names, waiting.
    QWidget *w = waitingWindow(wait);
    EXPECT_NE(w, nullptr) << wait.window << " waits";
    if (w == nullptr)
      return;
    sinceLeft.start();
    suite::test::leaveWait(way, w);
  };
  QWidget *w = found->second.run(wait, step, act);
  const qint64 leftAfter = sinceLeft.isValid() ? sinceLeft.elapsed() : -1;
  server.clearFaults();
  qputenv("SUITE_FTP_PORT", QByteArray::number(server.ftpPort()));
  ASSERT_GE(leftAfter, 0) << "the wait never reached its step";
  if (w != nullptr)
    EXPECT_EQ(w->objectName(), QLatin1String(wait.window));
  EXPECT_LT(leftAfter, 1000) << "left at once (the time-out is ten seconds)";
  if (way == LeaveWay::Escape) {
    EXPECT_TRUE(w->isVisible()) << "Escape leaves the wait, not the window";
    EXPECT_TRUE(login->cmdLogin->isEnabled()) << "and Login can be given again";
    EXPECT_EQ(login->StatusText(), QStringLiteral("Waiting for Login Command"));
  } else {
    EXPECT_TRUE(plat::ui::waitFor(found->second.ended, 1000)) << "the window closes";
  }
  EXPECT_TRUE(boxes().isEmpty()) << boxes().join('|').toStdString();
  login.reset();
  config.reset();
  peers = {};
  mute.reset();
  EXPECT_TRUE(plat::ui::waitFor([] { return !suite::test::anyModalOpen(); }, 5000));
}

TEST_F(ReadOnlyWaits, EveryReadOnlyWaitIsLeftAtOnceByEscapeACloseAndAStopSignal) {
  const suite::test::ShortTimeouts<plat::net::FtpControl> tenSeconds(10);
  const std::map<QString, Driver> all = drivers();
  std::size_t driven = 0;
  for (const plat::ui::ReadOnlyWait &wait : hoxcfg::kReadOnlyWaits) {
    ASSERT_EQ(all.count(QLatin1String(wait.id)), 1U) << wait.id << " has no driver";
    ++driven;
    for (const LeaveWay way : suite::test::waysOut(wait)) {
      SCOPED_TRACE(std::string(wait.name) + ", left by " + suite::test::leaveWayName(way));
      leaveHung(wait, QString(), way);
    }
  }
  EXPECT_EQ(driven, all.size()) << "a driver for a wait the list does not name";
}

// Each wait on the data service (the login's log-on check, the editor's downloads) hung at each
// step of its log-on instead: the greeting withheld, or the answer to any line the log-on sends.
TEST_F(ReadOnlyWaits, EveryWaitOnTheDataServiceIsLeftAtOnceAtEachStepOfItsLogOn) {
  const suite::test::ShortTimeouts<plat::net::FtpControl> tenSeconds(10);
  const QStringList steps = logOnSteps();
  ASSERT_GT(steps.size(), 2) << "the greeting, the user and more";
  std::size_t walked = 0;
  for (const plat::ui::ReadOnlyWait &wait : hoxcfg::kReadOnlyWaits) {
    // The switchboard's waits (a search, a connection attempt, its numbered messages) log on to
    // no data service.
    bool numbered = false;
    QString::fromLatin1(wait.hangsAt).toInt(&numbered);
    if (numbered || QLatin1String(wait.hangsAt) == QLatin1String("broadcast") ||
        QLatin1String(wait.hangsAt) == QLatin1String("connect"))
      continue;
    ++walked;
    for (const QString &step : steps)
      for (const LeaveWay way : suite::test::waysOut(wait)) {
        SCOPED_TRACE(std::string(wait.name) + ", hung at " + step.toStdString() + ", left by " +
                     suite::test::leaveWayName(way));
        leaveHung(wait, step, way);
      }
  }
  EXPECT_GT(walked, 0U);
}

// HoxConfig's start-up roads walked against the simulator (HoxClient's login handed over and
// checked, or HoxConfig's own login; then the editor's load): every wait on the data service that
// only read and that no command of its window started (a start-up's, a load's) is of a window the
// list of waits that only read names, so the matrices above drive it. A wait added on a window the
// list does not name fails here, whoever writes it.
TEST_F(ReadOnlyWaits, EveryWaitOfTheStartUpThatOnlyReadsIsListed) {
  plat::ui::WaitGuard::forgetWaitsSeen();
  {
    hox::HooksServer client(QStringLiteral("hoxclient"));
    client.userData = [] { return QStringLiteral("1234"); };
    client.windowLoaded = [] { return true; };
    ASSERT_TRUE(client.listen());
    hoxcfg::HoxConfigProgram program;
    program.appFolder = appFolder;
    ASSERT_TRUE(program.Main()) << boxes().join('|').toStdString();
    program.ConfigWindow()->close();
  }
  {
    const QString address = QStringLiteral("127.0.0.1:%1").arg(server.udpPort());
    suite::test::onModal(QStringLiteral("frmLogin"), [&address](QWidget *shown) {
      shown->findChild<QLineEdit *>(QStringLiteral("txtExtension"))->setText("101");
      shown->findChild<QLineEdit *>(QStringLiteral("txtPassword"))->setText("1234");
      shown->findChild<QLineEdit *>(QStringLiteral("txtIPAddress"))->setText(address);
      shown->findChild<QPushButton *>(QStringLiteral("cmdLogin"))->click();
    });
    hox::g_bLoggedIn = false;
    hoxcfg::HoxConfigProgram program;
    program.appFolder = appFolder;
    ASSERT_TRUE(program.Main()) << boxes().join('|').toStdString();
    program.ConfigWindow()->close();
  }
  const std::vector<plat::ui::WaitGuard::SeenWait> seen = plat::ui::WaitGuard::readOnlyWaitsSeen();
  QStringList windows;
  for (const plat::ui::WaitGuard::SeenWait &wait : seen) {
    if (wait.command)
      continue; // a command's wait: its window's waits matrix drives it
    windows << wait.window;
    const bool listed =
        std::any_of(std::begin(hoxcfg::kReadOnlyWaits), std::end(hoxcfg::kReadOnlyWaits),
                    [&wait](const plat::ui::ReadOnlyWait &l) {
                      return wait.window == QLatin1String(l.window);
                    });
    EXPECT_TRUE(listed) << wait.what.toStdString() << " of "
                        << (wait.window.isEmpty() ? std::string("no window")
                                                  : wait.window.toStdString())
                        << " only reads and is in no list of waits that only read";
  }
  EXPECT_TRUE(windows.contains(QStringLiteral("frmSplash"))) << "the hand-over's check was walked";
  EXPECT_TRUE(windows.contains(QStringLiteral("frmConfig"))) << "the editor's load was walked";
}

} // namespace

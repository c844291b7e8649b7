// Every wait of HoxConfig that only reads (hoxcfg::kReadOnlyWaits: its login's search, connection
// attempt, log-in check with the switchboard and log-on check with the data service, the editor's
// downloads at its load), each against a peer that never answers its step, crossed with every way
// out that reaches it: Escape, the window's close as a window manager sends it, a stop signal.
// Each leaves the wait within a second (the switchboard's timer and the reply time-out are ten
// seconds), with no box for what the user asked for; Escape leaves the login up, waiting for the
// next Login; a close or a stop signal closes the window (the program ends).

#include "tests/support/ReadOnlyWaits.h"
#include "call_client/link/frmLogin.h"
#include "call_client/link/modMain.h"
#include "call_config/clsFTP.h"
#include "call_config/frmConfig.h"
#include "call_config/modMain.h"
#include "call_config/modProgramStates.h"
#include "platform/net/FtpControl.h"
#include "platform/ui/Events.h"
#include "platform/ui/MsgBox.h"
#include "platform/ui/ProgramEnd.h"
#include "platform/ui/WaitGuard.h"
#include "tests/call_client/link/LoginWaits.h"
#include "tests/call_config/ConfigTestSupport.h"
#include "tests/support/ProgramEnds.h"
#include "tests/support/ShortTimeouts.h"
#include "tests/support/WaitActions.h"

#include <QElapsedTimer>
#include <QPointer>
#include <QPushButton>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>

namespace {

using plat::ui::MsgBoxRecorder;

using suite::test::LeaveWay;

class ReadOnlyWaits : public cfgtest::ConfigFixture {
protected:
  void SetUp() override {
    ConfigFixture::SetUp();
    hoxcfg::EndOnStopSignals();
  }
  void TearDown() override {
    plat::ui::ProgramEnd::reset();
    ConfigFixture::TearDown();
  }
};

TEST_F(ReadOnlyWaits, EveryReadOnlyWaitIsLeftAtOnceByEscapeACloseAndAStopSignal) {
  const suite::test::ShortTimeouts<plat::net::FtpControl> tenSeconds(10);
  using Act = std::function<void()>;
  // Each driver opens the window, has act run once the wait hangs at its step, and starts the
  // wait; it returns the window once the wait's command has returned.
  struct Driver {
    std::function<QWidget *(const Act &act)> run;
    std::function<bool()> ended; // the close or the stop signal closed the window
  };
  std::unique_ptr<hox::frmLogin> login;
  hoxtest::LoginPeers peers;
  const auto loginDriver = [&](const char *id) {
    return Driver{
        [&, id](const Act &act) {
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
          const auto hang = hoxtest::loginHang(QLatin1String(id), server, peers);
          EXPECT_TRUE(hang.has_value());
          hoxtest::loginUntilLeft(*login, *hang, act);
          return static_cast<QWidget *>(login.get());
        },
        [&] { return !login->isVisible() && !hox::g_bLoggedIn; }};
  };
  const std::map<QString, Driver> drivers = {
      {QStringLiteral("SwitchboardSearch"), loginDriver("SwitchboardSearch")},
      {QStringLiteral("SwitchboardConnect"), loginDriver("SwitchboardConnect")},
      {QStringLiteral("SwitchboardCheck"), loginDriver("SwitchboardCheck")},
      {QStringLiteral("DataServerCheck"), loginDriver("DataServerCheck")},
      {QStringLiteral("StartDownloads"),
       {[&](const Act &act) {
          server.setSilentFrom(QStringLiteral("RETR"));
          auto *poll = new QTimer(qApp);
          QObject::connect(poll, &QTimer::timeout, poll, [&, poll, act] {
            if (suite::test::linesSeen(server, QStringLiteral("ftp"), QStringLiteral("RETR")) == 0)
              return;
            poll->deleteLater();
            act();
          });
          poll->start(5);
          openConfig();
          return static_cast<QWidget *>(config.get());
        },
        [&] { return config && config->ProgramEnded(); }}},
  };
  std::size_t driven = 0;
  for (const plat::ui::ReadOnlyWait &wait : hoxcfg::kReadOnlyWaits) {
    const auto found = drivers.find(QLatin1String(wait.id));
    ASSERT_NE(found, drivers.end()) << wait.id << " has no driver";
    ++driven;
    for (const LeaveWay way : suite::test::waysOut(wait)) {
      SCOPED_TRACE(std::string(wait.name) + ", left by " + suite::test::leaveWayName(way));
      plat::ui::ProgramEnd::reset();
      MsgBoxRecorder::clear();
      ended = false;
      server.clearFaults();
      server.clearTranscript();
      QElapsedTimer sinceLeft;
      const Act act = [&] {
        QWidget *w =
            login ? static_cast<QWidget *>(login.get()) : static_cast<QWidget *>(config.get());
        EXPECT_TRUE(plat::ui::WaitGuard::busy(w)) << "the window waits";
        sinceLeft.start();
        suite::test::leaveWait(way, w);
      };
      QWidget *w = found->second.run(act);
      const qint64 leftAfter = sinceLeft.isValid() ? sinceLeft.elapsed() : -1;
      server.clearFaults();
      ASSERT_GE(leftAfter, 0) << "the wait never reached its step";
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
      EXPECT_TRUE(plat::ui::waitFor([] { return !suite::test::anyModalOpen(); }, 5000));
    }
  }
  EXPECT_EQ(driven, drivers.size()) << "a driver for a wait the list does not name";
}

} // namespace

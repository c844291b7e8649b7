// Every wait of HoxClient that only reads (hox::kReadOnlyWaits: the login's search, connection
// attempt, log-in check with the switchboard and log-on check with the data service, the call
// window's downloads), each against a peer that never answers its step, crossed with every way
// out that reaches it: Escape, the window's close as a window manager sends it, a stop signal.
// Each leaves the wait within a second (the switchboard's timer and the reply time-out are ten
// seconds), with no box for what the user asked for; Escape leaves the login up, waiting for the
// next Login; a close and a stop signal close the window (the program ends).

#include "tests/support/ReadOnlyWaits.h"
#include "call_client/console/frmMain.h"
#include "call_client/console/modProgramStates.h"
#include "call_client/link/HoxMessages.h"
#include "call_client/link/frmLogin.h"
#include "platform/net/FtpControl.h"
#include "platform/ui/Events.h"
#include "platform/ui/MsgBox.h"
#include "platform/ui/ProgramEnd.h"
#include "platform/ui/WaitGuard.h"
#include "tests/call_client/console/CallWindowFixture.h"
#include "tests/call_client/link/LoginWaits.h"
#include "tests/support/ProgramEnds.h"
#include "tests/support/ShortTimeouts.h"
#include "tests/support/WaitActions.h"

#include <QElapsedTimer>
#include <QLineEdit>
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

// The boxes the user was shown but the call window's own question on its close (exit or
// minimise), which the test answers: exit.
QStringList toldBoxes() {
  QStringList told = MsgBoxRecorder::texts();
  told.removeIf(
      [](const QString &text) { return text.startsWith(QLatin1String("You have chosen")); });
  return told;
}

class ReadOnlyWaits : public hoxtest::CallWindowFixture {
protected:
  void TearDown() override {
    suite::test::cancelModalWaits();
    plat::ui::ProgramEnd::reset();
    CallWindowFixture::TearDown();
  }
};

// Runs once the test's condition holds (polled from inside the wait).
void when(QObject *context, std::function<bool()> condition, std::function<void()> action) {
  auto *poll = new QTimer(context);
  QObject::connect(poll, &QTimer::timeout, poll, [poll, condition, action] {
    if (!condition())
      return;
    poll->deleteLater();
    action();
  });
  poll->start(5);
}

TEST_F(ReadOnlyWaits, EveryReadOnlyWaitIsLeftAtOnceByEscapeACloseAndAStopSignal) {
  const suite::test::ShortTimeouts<plat::net::FtpControl> tenSeconds(10);
  std::unique_ptr<hox::frmLogin> login;
  plat::ui::ProgramEnd::endOnStopSignals([this] {
    if (window)
      window->RequestEnd(0);
  });
  // Each driver opens the window, arranges for act to run once the wait hangs at its step, and
  // starts the wait; it returns the window once the wait's command has returned.
  using Act = std::function<void()>;
  struct Driver {
    std::function<QWidget *(const Act &act)> run;
    std::function<bool()> ended; // the close or the stop signal closed the window
  };
  hoxtest::LoginPeers peers;
  const auto loginDriver = [&](const char *id) {
    return Driver{[&, id](const Act &act) {
                    hox::g_bLoggedIn = false;
                    login = std::make_unique<hox::frmLogin>();
                    EXPECT_TRUE(login->Form_Load());
                    const auto hang = hoxtest::loginHang(QLatin1String(id), server, peers);
                    EXPECT_TRUE(hang.has_value());
                    hoxtest::loginUntilLeft(*login, *hang, act);
                    return static_cast<QWidget *>(login.get());
                  },
                  [&] { return !login->isVisible() && !hox::g_bLoggedIn; }};
  };
  const auto callWindowEnded = [&] { return window && window->ProgramEnded(); };
  const std::map<QString, Driver> drivers = {
      {QStringLiteral("SwitchboardSearch"), loginDriver("SwitchboardSearch")},
      {QStringLiteral("SwitchboardConnect"), loginDriver("SwitchboardConnect")},
      {QStringLiteral("SwitchboardCheck"), loginDriver("SwitchboardCheck")},
      {QStringLiteral("DataServerCheck"), loginDriver("DataServerCheck")},
      {QStringLiteral("SystemDatabase"),
       {[&](const Act &act) {
          server.setSilentFrom(QStringLiteral("RETR"));
          window = std::make_unique<hox::frmMain>();
          when(
              window.get(),
              [&] {
                return suite::test::linesSeen(server, QStringLiteral("ftp"),
                                              QStringLiteral("RETR")) > 0;
              },
              act);
          window->Form_Load();
          return static_cast<QWidget *>(window.get());
        },
        callWindowEnded}},
      {QStringLiteral("CallerName"),
       {[&](const Act &act) {
          EXPECT_NE(openWindow(), nullptr);
          window->show();
          QString key;
          const int n = presentCall(callFrom(QStringLiteral("6135550142")), &key);
          EXPECT_FALSE(key.isEmpty());
          const int before =
              suite::test::linesSeen(server, QStringLiteral("ftp"), QStringLiteral("RETR"));
          server.setSilentFrom(QStringLiteral("RETR"));
          bool acted = false;
          when(
              window.get(),
              [&, before] {
                return suite::test::linesSeen(server, QStringLiteral("ftp"),
                                              QStringLiteral("RETR")) > before;
              },
              [&] {
                acted = true;
                act();
              });
          server.hox().send(
              n, hox::BuildMessage(hox::msgACCallerName, {QStringLiteral("\\Names\\Call17.vox")}));
          plat::ui::waitFor([&] { return acted; }, 10000);
          return static_cast<QWidget *>(window.get());
        },
        callWindowEnded}},
  };
  std::size_t driven = 0;
  for (const plat::ui::ReadOnlyWait &wait : hox::kReadOnlyWaits) {
    const auto found = drivers.find(QLatin1String(wait.id));
    ASSERT_NE(found, drivers.end()) << wait.id << " has no driver";
    ++driven;
    for (const LeaveWay way : suite::test::waysOut(wait)) {
      SCOPED_TRACE(std::string(wait.name) + ", left by " + suite::test::leaveWayName(way));
      plat::ui::ProgramEnd::reset();
      MsgBoxRecorder::clear();
      // The call window's close asks whether to exit or minimise: exit.
      MsgBoxRecorder::answerTo(QStringLiteral("You have chosen to exit"), plat::ui::No);
      server.clearFaults();
      server.clearTranscript();
      QElapsedTimer sinceLeft;
      QPointer<QWidget> waiting;
      const Act act = [&] {
        QWidget *w = waiting != nullptr ? waiting.data()
                                        : (login ? static_cast<QWidget *>(login.get())
                                                 : static_cast<QWidget *>(window.get()));
        EXPECT_TRUE(plat::ui::WaitGuard::busy(w)) << "the window waits";
        sinceLeft.start();
        suite::test::leaveWait(way, w);
      };
      QWidget *w = found->second.run(act);
      waiting = w;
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
      EXPECT_TRUE(toldBoxes().isEmpty()) << toldBoxes().join('|').toStdString();
      login.reset();
      window.reset();
      EXPECT_TRUE(plat::ui::waitFor([] { return !suite::test::anyModalOpen(); }, 5000));
      peers = {};
    }
  }
  EXPECT_EQ(driven, drivers.size()) << "a driver for a wait the list does not name";
}

} // namespace

// The switchboard connection's registration road against the simulator.

#include "call_client/link/clsIPPort.h"
#include "platform/ui/Events.h"
#include "tests/call_client/link/HoxTestSupport.h"

#include <QAbstractButton>
#include <QMessageBox>
#include <QTimer>

namespace {

using hoxtest::HoxFixture;
using hoxtest::todaysLog;

// Records what the port does to its window: panel texts by index, the connected picture and the
// sounds played; timer is the reconnect timer the port arms and stops.
class FakeWindow : public hox::SwitchboardWindow {
public:
  int mode = 0;
  QTimer timer;
  // The tests read panel 1 for the status and panel 3 for the message counts.
  QString panels[4];
  bool picture = false;
  QStringList played;
  int RoutingMode() const override { return mode; }
  QTimer *ReconnectTimer() override { return &timer; }
  void SetPanelText(int panel, const QString &text) override { panels[panel] = text; }
  void SetStatusPicture(bool connected) override { picture = connected; }
  void PlayWav(const QString &path) override { played << path; }
};

// Every test runs with the program login of extension 101, password 1234 and the simulator's port.
class IpPortRoad : public HoxFixture {
protected:
  void SetUp() override {
    HoxFixture::SetUp();
    setProgramLogin();
  }
  // Polls until PortStatus equals status or ms pass. The statuses seen here are 1 then 2 on
  // registering, -1 after a shutdown, -2 when usurped and -3 when disconnected.
  static bool waitStatus(hox::clsIPPort &port, int status, int ms = 10000) {
    return plat::ui::waitFor([&] { return port.PortStatus() == status; }, ms);
  }
};

// With the simulator holding 2 new and 5 saved messages, registration reports 1 then 2, shows the
// counts in panel 3 and plays the alert sound, since the alert and sound flags are on. Routing
// mode 1 with g_bCIDAlways set reaches the simulator as mode code 11.
TEST_F(IpPortRoad, RegistrationShowsTheCountsAndSendsTheModeCode) {
  FakeWindow window;
  window.mode = 1;
  hox::g_bCIDAlways = true;
  hox::g_bMessageAlert = true;
  hox::g_bSoundDevice = true;
  hox::g_strMessageAlertWav = QStringLiteral("/x/Message.wav");
  hox::clsIPPort port(&window);
  QList<int> events;
  QObject::connect(&port, &hox::clsIPPort::SBStatusChange, [&](int s) { events << s; });
  server.hox().setMessageCounts(QStringLiteral("101"), 2, 5);
  port.RegisterExtension();
  ASSERT_TRUE(waitStatus(port, 2));
  EXPECT_EQ(events, (QList<int>{1, 2}));
  EXPECT_EQ(window.panels[1], QStringLiteral("Status: Registered"));
  EXPECT_EQ(window.panels[3], QStringLiteral("2 New; 5 Saved Msgs"));
  EXPECT_TRUE(window.picture);
  EXPECT_EQ(window.played, QStringList{QStringLiteral("/x/Message.wav")});
  const auto r = server.hox().registration(QStringLiteral("101"));
  ASSERT_TRUE(r.has_value());
  EXPECT_EQ(r->modeCode, 11);
  // Registered: a new registration does nothing.
  port.RegisterExtension();
  EXPECT_EQ(port.PortStatus(), 2);
}

// A second port registering the same extension is asked Extension In Use. Yes takes it over, and
// the first port turns to -2 without arming its retry timer.
TEST_F(IpPortRoad, InUseTakenOverAndUsurped) {
  FakeWindow first, second;
  hox::clsIPPort a(&first), b(&second);
  a.RegisterExtension();
  ASSERT_TRUE(waitStatus(a, 2));
  plat::ui::MsgBoxRecorder::answerNext(plat::ui::Yes);
  b.RegisterExtension();
  ASSERT_TRUE(waitStatus(b, 2));
  ASSERT_TRUE(waitStatus(a, -2));
  const auto shown = plat::ui::MsgBoxRecorder::shown();
  ASSERT_EQ(shown.size(), 1);
  EXPECT_EQ(shown.first().title, QStringLiteral("Extension In Use"));
  // Usurped: no retry.
  EXPECT_FALSE(first.timer.isActive());
}

// Answering No leaves the second port at -1 and the first still registered.
TEST_F(IpPortRoad, InUseDeclinedShutsDown) {
  FakeWindow first, second;
  hox::clsIPPort a(&first), b(&second);
  a.RegisterExtension();
  ASSERT_TRUE(waitStatus(a, 2));
  plat::ui::MsgBoxRecorder::answerNext(plat::ui::No);
  b.RegisterExtension();
  ASSERT_TRUE(waitStatus(b, -1));
  EXPECT_EQ(a.PortStatus(), 2);
}

// The timer's handler does the window's retry, registering again from status 0 or -3. While the
// simulator drops the link, the port falls to -3 with the timer running; once the fault is
// cleared, a retry registers and the timer stops.
TEST_F(IpPortRoad, ALostConnectionIsRetriedByTheTimer) {
  FakeWindow window;
  hox::clsIPPort port(&window);
  port.ReconnectIntervalMs = 200;
  QObject::connect(&window.timer, &QTimer::timeout, [&] {
    if (port.PortStatus() == 0 || port.PortStatus() == -3)
      port.RegisterExtension();
  });
  server.hox().setSwitchboardFault(sim::HoxFault::Drop);
  port.RegisterExtension();
  ASSERT_TRUE(waitStatus(port, -3));
  EXPECT_TRUE(window.timer.isActive());
  EXPECT_EQ(window.panels[1], QStringLiteral("Status: Disconnected"));
  server.hox().setSwitchboardFault(sim::HoxFault::None);
  ASSERT_TRUE(waitStatus(port, 2));
  EXPECT_FALSE(window.timer.isActive());
}

// The failure is already set when RegisterExtension returns: status -3 with the retry timer armed.
TEST_F(IpPortRoad, NoSwitchboardFailsAtTheDeadline) {
  FakeWindow window;
  hox::g_lngSBPort = 1; // nobody listens there
  hox::clsIPPort port(&window);
  port.ConnectDeadlineMs = 300;
  port.RegisterExtension();
  EXPECT_EQ(port.PortStatus(), -3);
  EXPECT_TRUE(window.timer.isActive());
}

// A wrong password ends at -3 like a lost link, and the retry timer is armed after it.
TEST_F(IpPortRoad, BadCredentialsOnTheLastingConnectionCloseIt) {
  FakeWindow window;
  hox::g_strPassword = QStringLiteral("0000");
  hox::clsIPPort port(&window);
  port.RegisterExtension();
  ASSERT_TRUE(waitStatus(port, -3));
  EXPECT_TRUE(plat::ui::waitFor([&] { return window.timer.isActive(); }, 5000));
}

// The message box handler waits until the simulator's flood has finished or been cut, then answers
// No. The client drops the connection after taking in far less than the flood, logs the overflow
// and the loss once each, sends nothing more, and shuts down without arming a retry.
TEST_F(IpPortRoad, AFloodWhileTheInUseQuestionIsOpenDropsTheConnectionWithOneLine) {
  FakeWindow window;
  hox::clsIPPort port(&window);
  // The switchboard asks "Extension In Use" and then pours out 32 MiB of status updates while
  // the user has not answered.
  const qint64 limit = qint64(32) << 20;
  server.hox().setFloodLimit(limit);
  server.hox().setSwitchboardFault(sim::HoxFault::Flood);
  plat::ui::MsgBoxRecorder::setShowBoxes(true);
  sim::HoxFlood flood;
  bool ended = false;
  suite::test::onModal(QStringLiteral("MsgBox"), [&](QWidget *box) {
    ended = plat::ui::waitFor(
        [&] {
          flood = server.hox().switchboardFlood();
          return flood.finished || flood.cut;
        },
        120000);
    static_cast<QMessageBox *>(box)->button(QMessageBox::No)->click();
  });
  port.RegisterExtension();
  ASSERT_TRUE(plat::ui::waitFor(
      [&] { return window.panels[1] == QStringLiteral("Status: Disconnected"); }, 120000));
  ASSERT_TRUE(ended);
  // The answer was No: the program ends though the connection had gone, with no retry armed.
  EXPECT_FALSE(window.timer.isActive());
  // The client held a small part and dropped the connection: the rest never left the peer.
  EXPECT_TRUE(flood.cut);
  // Under 16 MiB, half the flood, left the simulator before the cut.
  EXPECT_LT(flood.sent, limit / 2);
  EXPECT_EQ(port.PortStatus(), -1);
  EXPECT_EQ(window.panels[1], QStringLiteral("Status: Disconnected"));
  const QString log = todaysLog();
  EXPECT_EQ(log.count(QLatin1String("Error: 20104, Description: More than 65536 bytes arrived "
                                    "while reception was held")),
            1);
  // The loss was told once, when it came, though the question was open.
  EXPECT_EQ(log.count(QLatin1String("Network Error, Switchboard Not Available")), 1);
  // Nothing was sent on the connection that had gone.
  EXPECT_FALSE(log.contains(QLatin1String("Network Error Sending Message")));
  EXPECT_EQ(log.count(QLatin1String("User Initiated Shutdown")), 1);
}

} // namespace

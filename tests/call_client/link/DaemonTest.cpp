// The audio-module listener under connection floods from the simulator's audio module: idle
// connections from the switchboard's address, and connections from another address.

#include "call_client/link/clsDaemon.h"
#include "call_client/link/modMain.h"
#include "platform/ui/Events.h"
#include "tests/call_client/link/HoxTestSupport.h"

#include <QRegularExpression>
#include <QTimer>
#include <QTreeWidget>

#include <algorithm>
#include <memory>

namespace {

using hoxtest::HoxFixture;
using hoxtest::IdleSwitchboardWindow;
using hoxtest::todaysLog;

// The events a log's lines tell: the one line, and the counts of the summaries after it.
int told(const QString &log, const QString &line, const QString &summary) {
  int count = int(log.count(line));
  const QRegularExpression re(summary);
  for (auto it = re.globalMatch(log); it.hasNext();)
    count += it.next().captured(1).toInt();
  return count;
}

class FakeCallWindow : public hox::CallWindow {
public:
  QTreeWidget tree;
  QTimer holding;
  int presented = 0;
  QTreeWidget *CallTree() override { return &tree; }
  int RoutingMode() const override { return 0; }
  void SetPanelText(int, const QString &) override {}
  void PlayWav(const QString &) override {}
  QTimer *HoldingCallsTimer() override { return &holding; }
  void PresentWindow() override { ++presented; }
  void RefreshCallButtons() override {}
  void SetConfigEntriesEnabled(bool) override {}
  void CallTerminated(int) override {}
  void CloseNamePlayer() override {}
};

class Listener : public HoxFixture {
protected:
  void SetUp() override {
    HoxFixture::SetUp();
    setProgramLogin();
    hox::g_lngDaemonPort = int(server.udpPort()) + 1;
    // The audio module calls the address the extension registered from.
    link = std::make_unique<hox::clsIPPort>(&switchboardWindow);
    link->RegisterExtension();
    ASSERT_TRUE(plat::ui::waitFor([&] { return link->PortStatus() == 2; }, 10000));
    daemon = std::make_unique<hox::clsDaemon>(&window);
    daemon->SilenceTimeoutMs = 1000;
    daemon->MaxSilentConnections = 32;
  }
  void TearDown() override {
    daemon.reset();
    link.reset();
    HoxFixture::TearDown();
  }

  // A call as the audio module presents it, with no caller id: it is shown at once.
  int placeRealCall() {
    sim::HoxCall call;
    call.extension = QStringLiteral("101");
    call.details = {QStringLiteral("Time On Hold=0")};
    return server.hox().placeCall(call);
  }

  IdleSwitchboardWindow switchboardWindow;
  FakeCallWindow window;
  std::unique_ptr<hox::clsIPPort> link;
  std::unique_ptr<hox::clsDaemon> daemon;
};

TEST_F(Listener, IdleConnectionsAreClosedAndARealCallIsTakenMeanwhile) {
  ASSERT_TRUE(daemon->Class_Initialize());
  const int flood = 400;
  ASSERT_TRUE(server.hox().floodListener(QStringLiteral("101"), flood));
  qint64 mostOpen = 0;
  int mostHeld = 0;
  auto watch = [&] {
    const sim::HoxFlood f = server.hox().listenerFlood();
    mostOpen = std::max(mostOpen, f.open());
    mostHeld = std::max(mostHeld, daemon->ConnectionCount());
    return f;
  };
  ASSERT_TRUE(plat::ui::waitFor([&] { return watch().sent >= flood / 4; }, 30000));
  const int call = placeRealCall();
  ASSERT_TRUE(plat::ui::waitFor(
      [&] {
        watch();
        return window.tree.topLevelItemCount() == 1;
      },
      30000));
  // Every idle connection is closed by the client, however long the peer would keep it.
  ASSERT_TRUE(plat::ui::waitFor(
      [&] {
        const sim::HoxFlood f = watch();
        return f.finished && f.open() == 0;
      },
      60000));
  const sim::HoxFlood f = server.hox().listenerFlood();
  EXPECT_EQ(f.sent, flood);
  EXPECT_EQ(f.closedByClient, flood);
  // Counted at the peer and by the listener: the client held a bounded share at any time (its
  // 32 silent ones, plus those waiting in the system's queue), never the whole flood.
  EXPECT_LT(mostOpen, flood / 2);
  EXPECT_LT(mostHeld, flood / 2);
  // The listener has told every end it made (the peer sees a close before the event).
  ASSERT_TRUE(plat::ui::waitFor([&] { return daemon->ConnectionCount() == 1; }, 10000));
  plat::ui::pause(200); // the events of the last connections cut, queued behind their cut
  // The real call is still there, presented and unharmed.
  EXPECT_EQ(server.hox().call(call).phase, sim::HoxCallState::Phase::Connected);
  EXPECT_EQ(window.presented, 1);
  EXPECT_EQ(window.tree.topLevelItemCount(), 1);
  daemon.reset();
  const QString log = todaysLog();
  EXPECT_EQ(log.count(QLatin1String("Connection Closed, No Message within 1 s")), 1);
  EXPECT_EQ(told(log, QStringLiteral("Connection Closed, No Message within 1 s"),
                 QStringLiteral("Connections Closed: (\\d+) more sent no message within 1 s")),
            flood);
  EXPECT_LT(log.count(QLatin1Char('\n')), 40);
}

TEST_F(Listener, AFloodFromAnotherAddressIsCountedNotLoggedOneByOne) {
  daemon->PeerLogIntervalMs = 2000;
  ASSERT_TRUE(daemon->Class_Initialize());
  const QString before = todaysLog();
  const int flood = 1000;
  ASSERT_TRUE(
      server.hox().floodListener(QStringLiteral("101"), flood, QStringLiteral("127.0.0.2")));
  ASSERT_TRUE(plat::ui::waitFor(
      [&] {
        const sim::HoxFlood f = server.hox().listenerFlood();
        return f.finished && f.open() == 0;
      },
      60000));
  const sim::HoxFlood f = server.hox().listenerFlood();
  EXPECT_EQ(f.sent, flood);
  EXPECT_EQ(f.closedByClient, flood);
  ASSERT_TRUE(plat::ui::waitFor([&] { return daemon->ConnectionCount() == 0; }, 10000));
  // A real call right after is taken.
  placeRealCall();
  ASSERT_TRUE(plat::ui::waitFor([&] { return window.tree.topLevelItemCount() == 1; }, 30000));
  daemon.reset();
  const QString log = todaysLog().mid(before.size());
  EXPECT_EQ(log.count(QLatin1String("Connection Refused, IP Address: 127.0.0.2 is not the "
                                    "Switchboard's")),
            1);
  // Every refusal is counted in the summaries: one a period while they come, the rest at the end.
  EXPECT_EQ(told(log, QStringLiteral("Connection Refused, IP Address: 127.0.0.2"),
                 QStringLiteral("Connections Refused: (\\d+) more from addresses other than the "
                                "Switchboard's, the last from IP Address: 127\\.0\\.0\\.2")),
            flood);
  // A few lines, not one a connection.
  EXPECT_LT(log.count(QLatin1Char('\n')), 40);
}

} // namespace

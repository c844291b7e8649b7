// The audio-module listener under connection floods from the simulator's audio module: idle
// connections from the switchboard's address, connections from another address, calls the
// audio module never ends, and a call that speaks late behind a burst of idle connections.

#include "call_client/link/HoxMessages.h"
#include "call_client/link/clsDaemon.h"
#include "call_client/link/modCallRecords.h"
#include "call_client/link/modMain.h"
#include "platform/ui/Events.h"
#include "tests/call_client/link/HoxTestSupport.h"

#include <QRegularExpression>
#include <QTimer>
#include <QTreeWidget>

#include <sys/resource.h>

#include <algorithm>
#include <functional>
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
  void CloseNamePlayer(const QString &) override {
    if (onCloseNamePlayer)
      onCloseNamePlayer();
  }
  // Runs inside a recorded name's download, before the file is replaced.
  std::function<void()> onCloseNamePlayer;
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
  static sim::HoxCall realCall() {
    sim::HoxCall call;
    call.extension = QStringLiteral("101");
    call.details = {QStringLiteral("Time On Hold=0")};
    return call;
  }
  int placeRealCall() { return server.hox().placeCall(realCall()); }
  // Every way the listener tells a connection closed unheard: for its silence, to make room,
  // or for want of room; the connections counted in those lines.
  static int closedUnheard(const QString &log, const QString &seconds) {
    return told(log, QStringLiteral("Connection Closed, No Message within ") + seconds,
                QStringLiteral("Connections Closed: (\\d+) more sent no message within ") +
                    seconds) +
           told(log, QStringLiteral("Connection Closed, No Message Yet, to Make Room"),
                QStringLiteral("Connections Closed: (\\d+) more sent no message yet")) +
           told(log, QStringLiteral("Connection Refused, the Listener Holds Its Most"),
                QStringLiteral("Connections Refused: (\\d+) more while the listener held"));
  }

  IdleSwitchboardWindow switchboardWindow;
  FakeCallWindow window;
  std::unique_ptr<hox::clsIPPort> link;
  std::unique_ptr<hox::clsDaemon> daemon;
};

TEST_F(Listener, IdleConnectionsAreClosedAndARealCallIsTakenMeanwhile) {
  const int flood = 400;
  // Room is made from the oldest silent connection: the real call, placed a quarter into the
  // flood, would go only if a quarter of the flood were accepted before its first bytes came.
  // The simulator opens 16 at a time and sends a call's message as it connects, so no load
  // brings that about.
  daemon->MaxSilentConnections = flood / 4;
  ASSERT_TRUE(daemon->Class_Initialize());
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
  // silent ones, plus those waiting in the system's queue), never the whole flood.
  EXPECT_LT(mostOpen, flood / 2);
  EXPECT_LT(mostHeld, flood / 2) << daemon->ConnectionCount();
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
  // Each idle connection is told once: closed for its silence or to make room; never one line
  // each.
  EXPECT_EQ(closedUnheard(log, QStringLiteral("1 s")), flood);
  EXPECT_LE(log.count(QLatin1String("Connection Closed, No Message Yet")), 1);
  EXPECT_LE(log.count(QLatin1String("Connection Refused, the Listener Holds")), 1);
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

TEST_F(Listener, CallsTheAudioModuleNeverEndsAreCappedAndTheirRepeatsCounted) {
  daemon->MaxOpenCalls = 5;
  daemon->PeerLogIntervalMs = 2000;
  ASSERT_TRUE(daemon->Class_Initialize());
  const QString before = todaysLog();
  // Calls whose voice-mail instruction the audio module never answers: they stay for ever.
  sim::HoxCall stuck = realCall();
  stuck.answers.insert(hox::msgCASendCallVmail, 0);
  const int calls = 8;
  QList<int> numbers;
  for (int i = 0; i < calls; ++i)
    numbers << server.hox().placeCall(stuck);
  auto ended = [&] {
    return int(std::count_if(numbers.cbegin(), numbers.cend(), [&](int n) {
      return server.hox().call(n).phase == sim::HoxCallState::Phase::Ended;
    }));
  };
  ASSERT_TRUE(plat::ui::waitFor(
      [&] { return window.tree.topLevelItemCount() == 5 && ended() == calls - 5; }, 30000));
  EXPECT_EQ(daemon->ConnectionCount(), 5);
  // The ones past the cap were closed unread.
  for (int n : std::as_const(numbers)) {
    const sim::HoxCallState state = server.hox().call(n);
    if (state.phase == sim::HoxCallState::Phase::Ended) {
      EXPECT_TRUE(state.received.isEmpty());
    }
  }
  // The call window's supervision sends each call to voice mail again every second; ten rounds.
  QList<int> ids;
  for (int i = 0; i < window.tree.topLevelItemCount(); ++i)
    ids << *hox::CallIdOfKey(hox::NodeKey(window.tree.topLevelItem(i)));
  const QString vmail = hox::BuildMessage(hox::msgCASendCallVmail, {QStringLiteral("101"), {}});
  const int rounds = 10;
  for (int round = 0; round < rounds; ++round) {
    for (int id : std::as_const(ids))
      daemon->SendMsg(id, vmail, QStringLiteral("msgCASendCallVmail"));
    plat::ui::pause(20);
  }
  auto instructions = [&] {
    int sent = 0;
    for (int n : std::as_const(numbers))
      sent += int(server.hox().call(n).received.size());
    return sent;
  };
  ASSERT_TRUE(plat::ui::waitFor([&] { return instructions() == 5 * rounds; }, 10000));
  EXPECT_EQ(window.tree.topLevelItemCount(), 5);
  // Room comes back as calls end: a new call is taken.
  const auto held = std::find_if(numbers.cbegin(), numbers.cend(), [&](int n) {
    return server.hox().call(n).phase == sim::HoxCallState::Phase::Connected;
  });
  ASSERT_NE(held, numbers.cend());
  server.hox().hangUp(*held);
  ASSERT_TRUE(plat::ui::waitFor([&] { return window.tree.topLevelItemCount() == 4; }, 10000));
  placeRealCall();
  ASSERT_TRUE(plat::ui::waitFor([&] { return window.tree.topLevelItemCount() == 5; }, 10000));
  daemon.reset();
  const QString log = todaysLog().mid(before.size());
  // Each call's instruction once, the repeats in summaries.
  EXPECT_EQ(log.count(QLatin1String("Call sent to Voicemail: 101")), 5);
  EXPECT_EQ(told(log, QStringLiteral("Instruction Sent Again, the AV Module Has Not Ended"),
                 QStringLiteral("Instructions Sent Again: (\\d+) more")),
            5 * (rounds - 1));
  // The cap met: one line, the rest counted.
  EXPECT_EQ(log.count(QLatin1String("Connection Refused, the Listener Holds Its Most "
                                    "Connections: 5 Calls")),
            1);
  EXPECT_EQ(closedUnheard(log, QStringLiteral("1 s")), calls - 5);
  // A few lines, not one a send: the calls' own, the caller's hang-up and the summaries.
  EXPECT_LT(log.count(QLatin1Char('\n')), 5 + 2 + 8);
}

TEST_F(Listener, ACallThatSpeaksLateIsNotPushedOutByABurstBehindIt) {
  // The shipped bound on silent connections.
  daemon = std::make_unique<hox::clsDaemon>(&window);
  daemon->SilenceTimeoutMs = 3000;
  ASSERT_TRUE(daemon->Class_Initialize());
  const int bound = daemon->MaxSilentConnections;
  const QString before = todaysLog();
  sim::HoxCall late = realCall();
  late.speakMs = 1000;
  const int call = server.hox().placeCall(late);
  ASSERT_TRUE(plat::ui::waitFor([&] { return daemon->ConnectionCount() == 1; }, 10000));
  const int flood = 1000;
  ASSERT_TRUE(server.hox().floodListener(QStringLiteral("101"), flood));
  int mostHeld = 0;
  ASSERT_TRUE(plat::ui::waitFor(
      [&] {
        mostHeld = std::max(mostHeld, daemon->ConnectionCount());
        return window.tree.topLevelItemCount() == 1;
      },
      30000));
  ASSERT_TRUE(plat::ui::waitFor(
      [&] {
        mostHeld = std::max(mostHeld, daemon->ConnectionCount());
        const sim::HoxFlood f = server.hox().listenerFlood();
        return f.finished && f.open() == 0;
      },
      60000));
  EXPECT_EQ(server.hox().call(call).phase, sim::HoxCallState::Phase::Connected);
  EXPECT_EQ(window.presented, 1);
  EXPECT_LE(mostHeld, 1 + bound);
  ASSERT_TRUE(plat::ui::waitFor([&] { return daemon->ConnectionCount() == 1; }, 10000));
  plat::ui::pause(200);
  daemon.reset();
  const QString log = todaysLog().mid(before.size());
  // Every idle connection told once.
  EXPECT_EQ(closedUnheard(log, QStringLiteral("3 s")), flood);
  EXPECT_LT(log.count(QLatin1Char('\n')), 20);
}

// Real calls offered all through an idle flood from the switchboard's own address, larger than
// the shipped bound so that room is made again and again: every one is taken.
TEST_F(Listener, EveryRealCallDuringAnIdleFloodFromTheSwitchboardIsTaken) {
  daemon = std::make_unique<hox::clsDaemon>(&window); // the shipped limits
  ASSERT_TRUE(daemon->Class_Initialize());
  const int bound = daemon->MaxSilentConnections;
  // The simulator's ends of the flood are in this process too.
  rlimit files{};
  ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &files), 0);
  const int flood = int(std::min<qint64>(bound + bound / 2, qint64(files.rlim_cur) - bound - 1024));
  ASSERT_GT(flood, 0);
  ASSERT_TRUE(server.hox().floodListener(QStringLiteral("101"), flood));
  const int calls = 12;
  QList<int> numbers;
  int mostHeld = 0;
  auto watch = [&] {
    mostHeld = std::max(mostHeld, daemon->ConnectionCount());
    return server.hox().listenerFlood();
  };
  while (numbers.size() < calls) {
    const qint64 due = qint64(flood) * (numbers.size() + 1) / (calls + 1);
    ASSERT_TRUE(plat::ui::waitFor([&] { return watch().sent >= due; }, 120000));
    numbers << placeRealCall();
  }
  ASSERT_TRUE(plat::ui::waitFor(
      [&] {
        const sim::HoxFlood f = watch();
        return f.finished && f.open() == 0 && window.tree.topLevelItemCount() == calls;
      },
      120000));
  for (int n : std::as_const(numbers))
    EXPECT_EQ(server.hox().call(n).phase, sim::HoxCallState::Phase::Connected) << n;
  EXPECT_EQ(window.presented, calls);
  EXPECT_EQ(window.tree.topLevelItemCount(), calls);
  const sim::HoxFlood f = server.hox().listenerFlood();
  EXPECT_EQ(f.sent, flood);
  EXPECT_EQ(f.closedByClient, flood);
  EXPECT_LE(mostHeld, bound + calls);
}

// The caller hangs up while the caller's recorded name downloads: the hang-up, which came while
// the download's handler ran, is handled when the download ends.
TEST_F(Listener, AHangUpDuringTheNameDownloadIsHandledWhenTheDownloadEnds) {
  hox::g_bRecordAlways = true;
  hox::g_bSoundDevice = true;
  ASSERT_TRUE(daemon->Class_Initialize());
  const QString before = todaysLog();
  int call = 0;
  bool hungUp = false;
  window.onCloseNamePlayer = [&] {
    server.hox().hangUp(call);
    hungUp = plat::ui::waitFor(
        [&] { return server.hox().call(call).sent.contains(QStringLiteral("2030")); }, 5000);
    plat::ui::pause(300); // a slow download: the 2030 reaches this end meanwhile
  };
  call = placeRealCall();
  ASSERT_TRUE(plat::ui::waitFor(
      [&] { return todaysLog().mid(before.size()).contains(QLatin1String("Caller Hung Up.")); },
      20000));
  EXPECT_TRUE(hungUp);
  ASSERT_TRUE(plat::ui::waitFor([&] { return window.tree.topLevelItemCount() == 0; }, 5000));
  EXPECT_EQ(daemon->ConnectionCount(), 0);
  ASSERT_TRUE(plat::ui::waitFor(
      [&] { return server.hox().call(call).phase == sim::HoxCallState::Phase::Ended; }, 5000));
  const sim::HoxCallState state = server.hox().call(call);
  // Only the name request went to the call.
  EXPECT_EQ(state.received.size(), 1);
  const QString log = todaysLog().mid(before.size());
  EXPECT_FALSE(log.contains(QLatin1String("Received Unknown Message")));
}

} // namespace

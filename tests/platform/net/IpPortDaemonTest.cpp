// The TCP client and listener against each other on loopback.
#include "platform/net/IpDaemon.h"
#include "platform/net/IpPort.h"
#include "platform/net/NetErrors.h"
#include "platform/net/ServerAddress.h"
#include "platform/runtime/Error.h"
#include "tests/support/PortPeer.h"
#include "tests/support/TestHelpers.h"

#include <gtest/gtest.h>

#include <QDeadlineTimer>
#include <QSocketNotifier>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

#include <QDir>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include <functional>
#include <memory>
#include <utility>

using plat::net::IpDaemon;
using plat::net::IpPort;

namespace {

bool waitFor(const std::function<bool()> &done, int ms = 5000) {
  QDeadlineTimer deadline(ms);
  while (!done()) {
    if (deadline.hasExpired())
      return false;
    QTest::qWait(5);
  }
  return true;
}

struct ClientLog {
  QList<int> connected;
  QList<int> disconnected;
  QStringList data;
  QList<int> errors;
};

void watch(IpPort &port, ClientLog &log) {
  QObject::connect(&port, &IpPort::Connected, &port,
                   [&log](int status, const QString &) { log.connected << status; });
  QObject::connect(&port, &IpPort::Disconnected, &port,
                   [&log](int status, const QString &) { log.disconnected << status; });
  QObject::connect(&port, &IpPort::DataIn, &port, [&log](const QString &t) { log.data << t; });
  QObject::connect(&port, &IpPort::Error, &port,
                   [&log](int n, const QString &) { log.errors << n; });
}

struct DaemonLog {
  QList<int> connected;
  QList<int> disconnected;
  QList<QPair<int, QString>> data;
};

void watch(IpDaemon &daemon, DaemonLog &log) {
  QObject::connect(&daemon, &IpDaemon::Connected, &daemon,
                   [&log](int id, int, const QString &) { log.connected << id; });
  QObject::connect(&daemon, &IpDaemon::Disconnected, &daemon,
                   [&log](int id, int, const QString &) { log.disconnected << id; });
  QObject::connect(&daemon, &IpDaemon::DataIn, &daemon, [&log](int id, const QString &t) {
    log.data.append({id, t});
  });
}

class TcpPair : public ::testing::Test {
protected:
  void SetUp() override {
    watch(daemon, dlog);
    daemon.setListening(true);
    ASSERT_TRUE(daemon.Listening());
    ASSERT_GT(daemon.LocalPort(), 0);
  }
  std::unique_ptr<IpPort> connectClient(ClientLog &log) {
    auto port = std::make_unique<IpPort>();
    watch(*port, log);
    port->setRemoteHost(QStringLiteral("127.0.0.1"));
    port->setRemotePort(daemon.LocalPort());
    port->setConnected(true);
    EXPECT_FALSE(port->IsConnected()); // the outcome comes as an event
    EXPECT_TRUE(waitFor([&] { return !log.connected.isEmpty(); }));
    return port;
  }

  IpDaemon daemon;
  DaemonLog dlog;
};

const QString kSep = QString(QChar(char16_t(0xB6)));

TEST_F(TcpPair, ConnectsAndCarriesTextBothWaysAsWindows1252) {
  ClientLog clog;
  auto client = connectClient(clog);
  ASSERT_EQ(clog.connected, QList<int>{0});
  ASSERT_TRUE(waitFor([&] { return dlog.connected.size() == 1; }));
  const int id = dlog.connected.first();
  EXPECT_EQ(id, 1);
  EXPECT_EQ(daemon.RemoteHost(id), QStringLiteral("127.0.0.1"));
  EXPECT_EQ(daemon.RemotePort(id), client->LocalPort());
  EXPECT_EQ(client->RemoteAddress(), QStringLiteral("127.0.0.1"));

  const QString message = QStringLiteral("4030") + kSep + QStringLiteral("101") + kSep +
                          QStringLiteral("caf\u00e9\u20ac");
  client->SendText(message);
  ASSERT_TRUE(waitFor([&] { return !dlog.data.isEmpty(); }));
  EXPECT_EQ(dlog.data.first().first, id);
  EXPECT_EQ(dlog.data.first().second, message);

  daemon.SendText(id, QStringLiteral("3060"));
  ASSERT_TRUE(waitFor([&] { return !clog.data.isEmpty(); }));
  EXPECT_EQ(clog.data, QStringList{QStringLiteral("3060")});
}

TEST(IpPort, SendsTheSeparatorAsTheSingleByteB6) {
  QTcpServer raw;
  ASSERT_TRUE(raw.listen(QHostAddress::LocalHost));
  IpPort client;
  ClientLog clog;
  watch(client, clog);
  client.setRemoteHost(QStringLiteral("127.0.0.1"));
  client.setRemotePort(raw.serverPort());
  client.setConnected(true);
  ASSERT_TRUE(waitFor([&] { return !clog.connected.isEmpty() && raw.hasPendingConnections(); }));
  std::unique_ptr<QTcpSocket> peer(raw.nextPendingConnection());
  client.SendText(QStringLiteral("3000") + kSep + QStringLiteral("4") + kSep +
                  QStringLiteral("\u20ac"));
  QByteArray got;
  ASSERT_TRUE(waitFor([&] {
    got += peer->readAll();
    return got.size() >= 8;
  }));
  EXPECT_EQ(got, QByteArray("3000\xB6"
                            "4\xB6\x80"));
}

TEST_F(TcpPair, RefusesNulAndCharactersOutsideTheCodePage) {
  ClientLog clog;
  auto client = connectClient(clog);
  ASSERT_TRUE(waitFor([&] { return dlog.connected.size() == 1; }));
  const int id = dlog.connected.first();
  const QString withNul = QStringLiteral("4000") + QChar(0) + QStringLiteral("x");
  const QString greek = QStringLiteral("2000") + kSep + QStringLiteral("\u03a9");
  EXPECT_EQ(suite::test::errorOf([&] { client->SendText(withNul); }),
            plat::net::ErrInvalidArgument);
  EXPECT_EQ(suite::test::errorOf([&] { client->SendText(greek); }), plat::net::ErrInvalidArgument);
  EXPECT_EQ(suite::test::errorOf([&] { daemon.SendText(id, greek); }),
            plat::net::ErrInvalidArgument);
  EXPECT_EQ(clog.errors.size(), 2);
  EXPECT_EQ(suite::test::errorOf([&] { daemon.SendText(99, QStringLiteral("2060")); }),
            plat::net::ErrNotConnected);
  client->SendText(QStringLiteral("4020"));
  ASSERT_TRUE(waitFor([&] { return !dlog.data.isEmpty(); }));
  EXPECT_EQ(dlog.data.size(), 1); // nothing of the refused texts went out
  EXPECT_EQ(dlog.data.first().second, QStringLiteral("4020"));
}

TEST(IpPort, AConnectionToAClosedPortIsRefused) {
  const suite::test::RefusingPort refusing;
  const quint16 port = refusing.port();
  ASSERT_NE(port, 0);
  IpPort client;
  ClientLog clog;
  watch(client, clog);
  client.setRemoteHost(QStringLiteral("127.0.0.1"));
  client.setRemotePort(port);
  client.setConnected(true);
  ASSERT_TRUE(waitFor([&] { return !clog.connected.isEmpty(); }));
  EXPECT_EQ(clog.connected.first(), plat::net::ErrConnectionRefused - 15001);
  EXPECT_FALSE(client.IsConnected());
  EXPECT_TRUE(clog.disconnected.isEmpty());
}

TEST(IpPort, AnAttemptThatGetsNoAnswerTimesOut) {
  // A listener whose queue is full drops further connection requests unanswered.
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  ASSERT_GE(fd, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr), 0);
  ASSERT_EQ(::listen(fd, 0), 0);
  socklen_t len = sizeof addr;
  ::getsockname(fd, reinterpret_cast<sockaddr *>(&addr), &len);
  const int port = ntohs(addr.sin_port);
  std::vector<std::unique_ptr<QTcpSocket>> fillers;
  for (int i = 0; i < 4; ++i) {
    fillers.push_back(std::make_unique<QTcpSocket>());
    fillers.back()->connectToHost(QHostAddress::LocalHost, quint16(port));
  }
  QTest::qWait(200);

  IpPort client;
  ClientLog clog;
  watch(client, clog);
  client.setTimeout(1);
  client.setRemoteHost(QStringLiteral("127.0.0.1"));
  client.setRemotePort(port);
  client.setConnected(true);
  ASSERT_TRUE(waitFor([&] { return !clog.connected.isEmpty(); }, 10000));
  EXPECT_EQ(clog.connected.first(), plat::net::ErrTimedOut - 15001);
  EXPECT_FALSE(client.IsConnected());
  fillers.clear();
  ::close(fd);
}

TEST_F(TcpPair, EitherSideClosingRaisesDisconnectedOnBoth) {
  ClientLog a;
  auto first = connectClient(a);
  ASSERT_TRUE(waitFor([&] { return dlog.connected.size() == 1; }));
  daemon.Disconnect(dlog.connected.first());
  EXPECT_TRUE(dlog.disconnected.isEmpty()); // never inside the call
  ASSERT_TRUE(waitFor([&] { return !a.disconnected.isEmpty() && !dlog.disconnected.isEmpty(); }));
  EXPECT_EQ(a.disconnected, QList<int>{0});
  EXPECT_FALSE(first->IsConnected());

  ClientLog b;
  auto second = connectClient(b);
  ASSERT_TRUE(waitFor([&] { return dlog.connected.size() == 2; }));
  EXPECT_EQ(dlog.connected.last(), 1); // the id came back once its connection had ended
  second->setConnected(false);
  EXPECT_TRUE(b.disconnected.isEmpty());
  ASSERT_TRUE(waitFor([&] { return dlog.disconnected.size() == 2 && !b.disconnected.isEmpty(); }));
  EXPECT_EQ(daemon.ConnectionCount(), 0);
}

TEST_F(TcpPair, IdsAreTheLowestFreeAndPausedListeningKeepsOpenConnections) {
  ClientLog a, b, c;
  auto first = connectClient(a);
  auto second = connectClient(b);
  ASSERT_TRUE(waitFor([&] { return dlog.connected.size() == 2; }));
  EXPECT_EQ(dlog.connected, (QList<int>{1, 2}));

  const int port = daemon.LocalPort();
  daemon.setListening(false);
  EXPECT_FALSE(daemon.Listening());
  auto refused = std::make_unique<IpPort>();
  watch(*refused, c);
  refused->setRemoteHost(QStringLiteral("127.0.0.1"));
  refused->setRemotePort(port);
  refused->setConnected(true);
  ASSERT_TRUE(waitFor([&] { return !c.connected.isEmpty(); }));
  EXPECT_EQ(c.connected.first(), plat::net::ErrConnectionRefused - 15001);

  second->SendText(QStringLiteral("2060"));
  ASSERT_TRUE(waitFor([&] { return !dlog.data.isEmpty(); }));
  EXPECT_EQ(dlog.data.first(), qMakePair(2, QStringLiteral("2060")));

  daemon.setLocalPort(port);
  daemon.setListening(true);
  first->setConnected(false);
  ASSERT_TRUE(waitFor([&] { return dlog.disconnected.size() == 1; }));
  ClientLog d;
  auto third = connectClient(d);
  ASSERT_EQ(d.connected, QList<int>{0});
  ASSERT_TRUE(waitFor([&] { return dlog.connected.size() == 3; }));
  EXPECT_EQ(dlog.connected.last(), 1);
}

TEST_F(TcpPair, HeldDataIsDeliveredReadByReadInOrderThenTheClose) {
  ClientLog clog;
  auto client = connectClient(clog);
  ASSERT_TRUE(waitFor([&] { return dlog.connected.size() == 1; }));
  const int id = dlog.connected.first();
  client->setAcceptData(false);
  const QStringList sent = {QStringLiteral("3040"),
                            QStringLiteral("3000") + kSep + QStringLiteral("1") + kSep +
                                QStringLiteral("2"),
                            QStringLiteral("3050")};
  for (const QString &m : sent) {
    daemon.SendText(id, m);
    QTest::qWait(100); // each message its own read
  }
  daemon.Disconnect(id);
  QTest::qWait(200);
  EXPECT_TRUE(clog.data.isEmpty());
  EXPECT_TRUE(clog.disconnected.isEmpty());
  client->setAcceptData(true);
  EXPECT_TRUE(clog.data.isEmpty()); // delivered from the event loop
  ASSERT_TRUE(waitFor([&] { return !clog.disconnected.isEmpty(); }));
  EXPECT_EQ(clog.data, sent);
}

TEST_F(TcpPair, TheControlMayBeDeletedInItsOwnHandler) {
  auto client = std::make_unique<IpPort>();
  bool gone = false;
  QObject::connect(client.get(), &IpPort::DataIn, client.get(), [&](const QString &) {
    client.reset();
    gone = true;
  });
  ClientLog clog;
  watch(*client, clog);
  client->setRemoteHost(QStringLiteral("127.0.0.1"));
  client->setRemotePort(daemon.LocalPort());
  client->setConnected(true);
  ASSERT_TRUE(waitFor([&] { return dlog.connected.size() == 1; }));
  daemon.SendText(dlog.connected.first(), QStringLiteral("3000"));
  ASSERT_TRUE(waitFor([&] { return gone; }));
  ASSERT_TRUE(waitFor([&] { return dlog.disconnected.size() == 1; }));
}

TEST_F(TcpPair, AFloodWhileDataIsHeldDropsTheConnectionOnce) {
  ClientLog clog;
  auto client = connectClient(clog);
  ASSERT_TRUE(waitFor([&] { return dlog.connected.size() == 1; }));
  const int id = dlog.connected.first();
  client->setAcceptData(false);
  // 16 MiB offered in 64 KiB pieces; the client holds 64 KiB at most, then lets go.
  const QByteArray piece(qsizetype(64) * 1024, '3');
  qint64 sent = 0;
  try {
    for (int i = 0; i < 256; ++i) {
      daemon.SendBytes(id, piece);
      sent += piece.size();
    }
  } catch (const plat::Error &) {
  }
  EXPECT_LT(sent, qint64(8) << 20); // counted at the peer: the rest was never taken
  EXPECT_EQ(clog.errors, QList<int>{plat::net::ErrProtocol});
  EXPECT_FALSE(client->IsConnected());
  EXPECT_TRUE(clog.disconnected.isEmpty()); // told once data is accepted again
  client->setAcceptData(true);
  ASSERT_TRUE(waitFor([&] { return !clog.disconnected.isEmpty(); }));
  EXPECT_EQ(clog.disconnected, QList<int>{plat::net::ErrProtocol - 15001});
  EXPECT_TRUE(clog.data.isEmpty()); // what it sent is dropped with it
}

// A handler that waits with events flowing (a download) while the peer's next message comes:
// that message is delivered once the handler returns, not left for the peer's next bytes.
TEST_F(TcpPair, BytesThatComeWhileAHandlerWaitsAreDeliveredWhenItReturns) {
  ClientLog clog;
  auto client = connectClient(clog);
  bool waited = false;
  QObject::connect(&daemon, &IpDaemon::DataIn, &daemon, [&](int, const QString &text) {
    if (waited || text != QLatin1String("2060"))
      return;
    waited = true;
    client->SendText(QStringLiteral("2030"));
    QTest::qWait(300);
  });
  client->SendText(QStringLiteral("2060"));
  ASSERT_TRUE(waitFor([&] { return dlog.data.size() == 2; }));
  EXPECT_EQ(dlog.data[0].second, QStringLiteral("2060"));
  EXPECT_EQ(dlog.data[1].second, QStringLiteral("2030"));
}

TEST_F(TcpPair, SilentConnectionsAreClosedAndTheOldestMakesRoom) {
  daemon.setSilenceTimeout(500);
  daemon.setMaxSilentConnections(3);
  QList<QPair<int, int>> ends;
  QObject::connect(&daemon, &IpDaemon::Disconnected, &daemon,
                   [&](int id, int status, const QString &) {
                     ends.append({id, status});
                   });
  std::vector<std::unique_ptr<QTcpSocket>> idle;
  for (int i = 0; i < 5; ++i) {
    idle.push_back(std::make_unique<QTcpSocket>());
    idle.back()->connectToHost(QHostAddress::LocalHost, quint16(daemon.LocalPort()));
    ASSERT_TRUE(waitFor([&] { return int(dlog.connected.size()) == i + 1; }));
  }
  // The two oldest made room for the fourth and fifth (no grace here), told as evictions.
  ASSERT_TRUE(waitFor([&] { return ends.size() == 2; }));
  EXPECT_EQ(ends,
            (QList<QPair<int, int>>{{1, IpDaemon::EvictedStatus}, {2, IpDaemon::EvictedStatus}}));
  // One that talks is kept past the time-out; the silent rest are closed at it.
  ClientLog clog;
  auto talker = connectClient(clog);
  talker->SendText(QStringLiteral("2060"));
  ASSERT_TRUE(waitFor([&] { return ends.size() == 5; }));
  for (const auto &socket : idle)
    EXPECT_TRUE(waitFor([&] { return socket->state() == QAbstractSocket::UnconnectedState; }));
  QTest::qWait(700);
  EXPECT_TRUE(talker->IsConnected());
  EXPECT_EQ(daemon.ConnectionCount(), 1);
  EXPECT_EQ(daemon.SilentCount(), 0);
}

// The listener's silence bounds on a clock the test steps: each row connects idle peers (or one
// that talks) at a clock reading and names which accepted connection ends, and with what status.
class SteppedClock : public TcpPair {
protected:
  void SetUp() override {
    TcpPair::SetUp();
    daemon.setClock([this] { return clock; });
    QObject::connect(&daemon, &IpDaemon::Disconnected, &daemon,
                     [this](int id, int status, const QString &) { ends[id] = status; });
  }
  // An idle peer accepted at the clock's reading; its connection id.
  int idleAt(qint64 ms) {
    clock = ms;
    peers.push_back(std::make_unique<QTcpSocket>());
    peers.back()->connectToHost(QHostAddress::LocalHost, quint16(daemon.LocalPort()));
    const qsizetype before = dlog.connected.size();
    EXPECT_TRUE(waitFor([&] { return dlog.connected.size() == before + 1; }));
    return dlog.connected.isEmpty() ? 0 : dlog.connected.last();
  }
  // Lets the events of connections already cut arrive.
  void settle() { QTest::qWait(50); }

  qint64 clock = 1000000;
  QHash<int, int> ends; // connection id -> status of its Disconnected
  std::vector<std::unique_ptr<QTcpSocket>> peers;
};

TEST_F(SteppedClock, TheSilenceCloseWaitsTheWholeTimeOut) {
  daemon.setSilenceTimeout(15000);
  const qint64 start = clock;
  const int first = idleAt(start);
  // A millisecond short of the time-out (checked as the next connection is accepted): kept.
  idleAt(start + 14999);
  settle();
  EXPECT_FALSE(ends.contains(first));
  EXPECT_TRUE(daemon.IsConnected(first));
  idleAt(start + 15000);
  ASSERT_TRUE(waitFor([&] { return ends.contains(first); }));
  EXPECT_EQ(ends.value(first), IpDaemon::SilenceStatus);
  EXPECT_EQ(ends.size(), 1);
  EXPECT_EQ(daemon.SilentCount(), 2);
}

TEST_F(SteppedClock, RoomIsMadeByTheOldestSilentOneWhateverItsAgeNeverByOneThatSpoke) {
  daemon.setMaxSilentConnections(3);
  const qint64 start = clock;
  // A peer that speaks at once, then a burst behind it, all within half a second.
  ClientLog clog;
  auto talker = connectClient(clog);
  talker->SendText(QStringLiteral("2060"));
  ASSERT_TRUE(waitFor([&] { return !dlog.data.isEmpty(); }));
  const int talkerId = dlog.data.first().first;
  QList<int> idle;
  for (int i = 1; i <= 5; ++i)
    idle << idleAt(start + 100 * i);
  // The two oldest silent ones made room, young as they were; the newcomers and the talker
  // stay.
  ASSERT_TRUE(waitFor([&] { return ends.size() == 2; }));
  settle();
  EXPECT_EQ(ends.value(idle[0], 0), IpDaemon::EvictedStatus);
  EXPECT_EQ(ends.value(idle[1], 0), IpDaemon::EvictedStatus);
  EXPECT_EQ(ends.size(), 2);
  for (int i = 2; i < 5; ++i)
    EXPECT_TRUE(daemon.IsConnected(idle[i])) << i;
  EXPECT_TRUE(daemon.IsConnected(talkerId));
  EXPECT_EQ(daemon.SilentCount(), 3);
  EXPECT_EQ(daemon.ConnectionCount(), 4);
}

TEST_F(SteppedClock, ConnectionsThatSpokeAreCapped) {
  daemon.setMaxHeardConnections(2);
  std::vector<std::unique_ptr<IpPort>> talkers;
  std::vector<ClientLog> logs(3);
  for (ClientLog &log : logs) {
    talkers.push_back(connectClient(log));
    talkers.back()->SendText(QStringLiteral("4030"));
  }
  // The third is closed at its first bytes, which are never delivered.
  ASSERT_TRUE(waitFor([&] { return !logs[2].disconnected.isEmpty(); }));
  ASSERT_TRUE(waitFor([&] { return dlog.data.size() == 2; }));
  settle();
  EXPECT_EQ(dlog.data.size(), 2);
  ASSERT_EQ(ends.size(), 1);
  EXPECT_EQ(ends.cbegin().value(), IpDaemon::FullStatus);
  EXPECT_EQ(daemon.ConnectionCount(), 2);
  // Once one ends, another is taken.
  talkers[0].reset();
  ASSERT_TRUE(waitFor([&] { return ends.size() == 2; }));
  ClientLog late;
  auto next = connectClient(late);
  next->SendText(QStringLiteral("4030"));
  ASSERT_TRUE(waitFor([&] { return dlog.data.size() == 3; }));
  EXPECT_EQ(daemon.ConnectionCount(), 2);
}

// Lowers the soft limit of open files for a test, and restores it.
class FileLimit {
public:
  explicit FileLimit(rlim_t spare) {
    getrlimit(RLIMIT_NOFILE, &m_saved);
    rlimit lower = m_saved;
    lower.rlim_cur = rlim_t(QDir(QStringLiteral("/proc/self/fd"))
                                .entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot)
                                .size()) +
                     spare;
    setrlimit(RLIMIT_NOFILE, &lower);
  }
  ~FileLimit() { setrlimit(RLIMIT_NOFILE, &m_saved); }
  FileLimit(const FileLimit &) = delete;
  FileLimit &operator=(const FileLimit &) = delete;

private:
  rlimit m_saved{};
};

int rawConnect(int port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
  if (fd < 0)
    return -1;
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = htons(quint16(port));
  // Non-blocking: it completes (or not) on its own; the caller watches the result.
  (void)::connect(fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr);
  return fd;
}

// A peer in a process of its own (so its descriptors are not the listener's): it opens count
// connections that send nothing, and on talk() one more that sends "2060"; it keeps them all
// until it goes.
class PeerProcess {
public:
  PeerProcess(int port, int count) {
    int go[2], release[2];
    if (::pipe(go) != 0 || ::pipe(release) != 0)
      return;
    m_pid = ::fork();
    if (m_pid == 0) {
      // Only plain system calls in the child of a threaded process; its own descriptor limit.
      ::close(go[1]);
      ::close(release[1]);
      rlimit own{};
      ::getrlimit(RLIMIT_NOFILE, &own);
      own.rlim_cur = own.rlim_max;
      ::setrlimit(RLIMIT_NOFILE, &own);
      for (int i = 0; i < count; ++i)
        rawConnect(port);
      char byte = 0;
      ::read(go[0], &byte, 1);
      const int talker = rawConnect(port);
      for (int tries = 0; tries < 2000 && ::send(talker, "2060", 4, MSG_NOSIGNAL) != 4; ++tries)
        ::usleep(5000);
      ::read(release[0], &byte, 1);
      ::_exit(0);
    }
    ::close(go[0]);
    ::close(release[0]);
    m_go = go[1];
    m_release = release[1];
  }
  ~PeerProcess() {
    ::close(m_go);
    ::close(m_release);
    if (m_pid > 0)
      ::waitpid(m_pid, nullptr, 0);
  }
  PeerProcess(const PeerProcess &) = delete;
  PeerProcess &operator=(const PeerProcess &) = delete;
  bool started() const { return m_pid > 0; }
  void talk() const { ::write(m_go, "x", 1); }

private:
  pid_t m_pid = -1;
  int m_go = -1;
  int m_release = -1;
};

TEST_F(TcpPair, AFloodOfSilentPeersCannotFillTheDescriptorsAndOneThatTalksIsTaken) {
  daemon.setMaxSilentConnections(8);
  // Room for 30 more descriptors; the flood is ten times that.
  const FileLimit limit(30);
  const PeerProcess peers(daemon.LocalPort(), 300);
  ASSERT_TRUE(peers.started());
  // Past the point where holding them all would have used every descriptor...
  ASSERT_TRUE(waitFor([&] { return dlog.connected.size() >= 100; }, 60000));
  EXPECT_LE(daemon.SilentCount(), 8);
  // ...a peer that talks is still taken.
  peers.talk();
  ASSERT_TRUE(waitFor([&] { return !dlog.data.isEmpty(); }, 60000));
  EXPECT_EQ(dlog.data.last().second, QStringLiteral("2060"));
  EXPECT_LE(daemon.SilentCount(), 8);
}

// The far end of a link, on a socket of the test's own with a small receive buffer, so that what
// it does not read waits in the sender's queues. It reads nothing until the test reads on to the
// link's end (readToEnd), and tells once when the first bytes have come.
class HoldingPeer {
public:
  HoldingPeer() {
    m_fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const int small = 4096;
    ::setsockopt(m_fd, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
  }
  ~HoldingPeer() {
    m_notifier.reset();
    if (m_fd >= 0)
      ::close(m_fd);
  }
  HoldingPeer(const HoldingPeer &) = delete;
  HoldingPeer &operator=(const HoldingPeer &) = delete;

  // Listens on a port of its own; the port.
  quint16 listen() {
    sockaddr_in address = loopback(0);
    socklen_t length = sizeof address;
    if (::bind(m_fd, reinterpret_cast<sockaddr *>(&address), length) != 0 ||
        ::listen(m_fd, 1) != 0 ||
        ::getsockname(m_fd, reinterpret_cast<sockaddr *>(&address), &length) != 0)
      return 0;
    return ntohs(address.sin_port);
  }
  // Takes the connection that came to the port listened on.
  bool accept() {
    pollfd p{m_fd, POLLIN, 0};
    if (::poll(&p, 1, 5000) != 1)
      return false;
    const int connection = ::accept4(m_fd, nullptr, nullptr, SOCK_CLOEXEC);
    ::close(m_fd);
    m_fd = connection;
    watch();
    return m_fd >= 0;
  }
  bool connect(quint16 port) {
    const sockaddr_in address = loopback(port);
    if (::connect(m_fd, reinterpret_cast<const sockaddr *>(&address), sizeof address) != 0)
      return false;
    watch();
    return true;
  }
  std::function<void()> onFirstData;

  struct End {
    bool ended = false;
    bool reset = false;
    qint64 bytes = 0;
  };
  End readToEnd() {
    m_notifier.reset();
    End end;
    char buffer[65536];
    while (!end.ended) {
      pollfd p{m_fd, POLLIN, 0};
      // A bound for a broken run only: the end comes as soon as the sender has let go.
      if (::poll(&p, 1, 30000) <= 0)
        break;
      const ssize_t n = ::recv(m_fd, buffer, sizeof buffer, 0);
      if (n > 0)
        end.bytes += n;
      else if (n == 0 || errno != EINTR)
        end = {true, n < 0, end.bytes};
    }
    return end;
  }

private:
  static sockaddr_in loopback(quint16 port) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(port);
    return address;
  }
  void watch() {
    m_notifier = std::make_unique<QSocketNotifier>(m_fd, QSocketNotifier::Read);
    QObject::connect(m_notifier.get(), &QSocketNotifier::activated, m_notifier.get(), [this] {
      m_notifier->setEnabled(false);
      if (onFirstData)
        onFirstData();
    });
  }

  int m_fd = -1;
  std::unique_ptr<QSocketNotifier> m_notifier;
};

// A HOX send is done once the system has its bytes, and a link closed after it still delivers
// them, with a close. A send still under way when its link is closed (by the program, from a
// handler that runs while the send waits) fails, and none of it reaches the peer afterwards: the
// connection is reset, never closed behind the part the system had. Client and listener alike.
TEST(TcpLinks, ASendGivenUpWithItsLinkNeverReachesThePeerLater) {
  constexpr qsizetype kLarge = qsizetype(16) << 20;
  const QByteArray small("4000\xb6"
                         "101\xb6"
                         "1");
  for (const bool client : {true, false}) {
    for (const bool underWay : {true, false}) {
      SCOPED_TRACE(std::string(client ? "IpPort" : "IpDaemon") +
                   (underWay ? ", closed under the send" : ", closed after the send"));
      HoldingPeer peer;
      IpPort port;
      IpDaemon daemon;
      ClientLog clog;
      DaemonLog dlog;
      std::function<void()> close;
      std::function<void(const QByteArray &)> send;
      if (client) {
        const quint16 listening = peer.listen();
        ASSERT_GT(listening, 0);
        watch(port, clog);
        port.setRemoteHost(QStringLiteral("127.0.0.1"));
        port.setRemotePort(listening);
        port.setConnected(true);
        ASSERT_TRUE(waitFor([&] { return !clog.connected.isEmpty(); }));
        ASSERT_EQ(clog.connected.first(), 0);
        ASSERT_TRUE(peer.accept());
        close = [&port] { port.setConnected(false); };
        send = [&port](const QByteArray &bytes) { port.SendBytes(bytes); };
      } else {
        watch(daemon, dlog);
        daemon.setListening(true);
        ASSERT_TRUE(peer.connect(quint16(daemon.LocalPort())));
        ASSERT_TRUE(waitFor([&] { return !dlog.connected.isEmpty(); }));
        const int id = dlog.connected.first();
        close = [&daemon, id] { daemon.Disconnect(id); };
        send = [&daemon, id](const QByteArray &bytes) { daemon.SendBytes(id, bytes); };
      }
      const QByteArray bytes = underWay ? QByteArray(kLarge, 'x') : small;
      if (underWay)
        peer.onFirstData = close;
      const int error = suite::test::errorOf([&] { send(bytes); });
      if (underWay) {
        EXPECT_NE(error, 0);
      } else {
        EXPECT_EQ(error, 0);
        close();
        // The listener lets a connection go from the event loop.
        if (!client) {
          ASSERT_TRUE(waitFor([&] { return !dlog.disconnected.isEmpty(); }));
        }
      }
      const HoldingPeer::End end = peer.readToEnd();
      ASSERT_TRUE(end.ended);
      EXPECT_EQ(end.reset, underWay);
      if (underWay) {
        EXPECT_LT(end.bytes, kLarge);
      } else {
        EXPECT_EQ(end.bytes, small.size());
      }
    }
  }
}

bool hasIpv6Loopback() {
  QTcpServer probe;
  return probe.listen(QHostAddress::LocalHostIPv6, 0);
}

// The listener takes the family it is given (under tests, its loopback addresses), on one port,
// also after a pause; a peer over another family is refused.
TEST(IpDaemon, ListensOnTheFamiliesItIsGivenOnOnePort) {
  const bool ipv6 = hasIpv6Loopback();
  struct Row {
    QAbstractSocket::NetworkLayerProtocol family;
    bool v4, v6;
  };
  const Row rows[] = {{QAbstractSocket::IPv4Protocol, true, false},
                      {QAbstractSocket::IPv6Protocol, false, true},
                      {QAbstractSocket::AnyIPProtocol, true, true}};
  for (const Row &row : rows) {
    SCOPED_TRACE(int(row.family));
    if (row.family == QAbstractSocket::IPv6Protocol && !ipv6)
      continue; // nothing to listen on
    IpDaemon daemon;
    DaemonLog dlog;
    watch(daemon, dlog);
    daemon.setFamily(row.family);
    for (const bool paused : {false, true}) {
      if (paused) {
        const int port = daemon.LocalPort();
        daemon.setListening(false);
        daemon.setLocalPort(port);
      }
      daemon.setListening(true);
      ASSERT_TRUE(daemon.Listening());
      ASSERT_GT(daemon.LocalPort(), 0);
      for (const auto &[host, taken] : {std::pair{QStringLiteral("127.0.0.1"), row.v4},
                                        std::pair{QStringLiteral("::1"), row.v6 && ipv6}}) {
        SCOPED_TRACE(host.toStdString());
        IpPort client;
        ClientLog clog;
        watch(client, clog);
        client.setRemoteHost(host);
        client.setRemotePort(daemon.LocalPort());
        client.setConnected(true);
        ASSERT_TRUE(waitFor([&] { return !clog.connected.isEmpty(); }));
        EXPECT_EQ(clog.connected.first() == 0, taken);
        if (taken) {
          ASSERT_TRUE(waitFor([&] { return !dlog.connected.isEmpty(); }));
          EXPECT_EQ(daemon.RemoteHost(dlog.connected.last()), host);
        }
      }
    }
  }
}

// The client reads its host as the programs' server fields do: a form only the resolver takes
// never becomes a connection, and the event says why.
TEST(IpPort, AHostOnlyTheResolverReadsIsRefusedInWords) {
  for (const char *host : {"127.1", "0", "2130706433", "0x7f.0.0.1", "127.000.000.001"}) {
    SCOPED_TRACE(host);
    IpPort client;
    ClientLog clog;
    watch(client, clog);
    QString text;
    QObject::connect(&client, &IpPort::Connected, &client,
                     [&text](int, const QString &description) { text = description; });
    client.setRemoteHost(QString::fromLatin1(host));
    client.setRemotePort(9);
    client.setConnected(true);
    ASSERT_TRUE(waitFor([&] { return !clog.connected.isEmpty(); }));
    EXPECT_EQ(clog.connected.first(), plat::net::ErrHostNotFound - 15001);
    EXPECT_EQ(text, plat::net::serverHostRefusal(QString::fromLatin1(host)));
  }
}

} // namespace

// The simulator's switchboard and audio module, from plain clients built on the TCP components.
#include "call_client/link/HoxMessages.h"
#include "call_client/link/modMisc.h"
#include "platform/net/IpDaemon.h"
#include "platform/net/IpPort.h"
#include "tests/support/TestEnvironment.h"
#include "tools/server_sim/HoxCallScript.h"
#include "tools/server_sim/HoxControl.h"
#include "tools/server_sim/ServerSim.h"

#include <gtest/gtest.h>

#include <QDeadlineTimer>
#include <QDir>
#include <QTest>

#include <functional>
#include <memory>

using plat::net::IpDaemon;
using plat::net::IpPort;
using sim::HoxCallState;
using sim::HoxFault;

namespace {

// S is the field separator of HOX messages as a QString; msg() joins the fields with it.
const QString S = QString(hox::MessageSeparator);

// Polls done() every 5 ms while QTest::qWait runs the event loop, so state changed by signal
// handlers can update; returns false after ms milliseconds, which at the default is about 1000
// polls.
bool waitFor(const std::function<bool()> &done, int ms = 5000) {
  QDeadlineTimer deadline(ms);
  while (!done()) {
    if (deadline.hasExpired())
      return false;
    QTest::qWait(5);
  }
  return true;
}

QString msg(const QStringList &parts) {
  return parts.join(S);
}

// A switchboard client: one connection, every received text kept.
struct Client {
  // Every connection uses the port itself as its context object, so the lambdas that capture this
  // are disconnected when the port is destroyed.
  IpPort port;
  QStringList received;
  // Stays -1 until the Connected signal reports a status; 0 means connected, and a refused
  // connection reports an error-derived value (see FaultModesOfTheSwitchboard).
  int connected = -1;
  bool closed = false;

  // Waits up to 5 s for the Connected signal; if none comes, connected is still -1 when the
  // constructor returns.
  explicit Client(quint16 sbPort) {
    QObject::connect(&port, &IpPort::Connected, &port,
                     [this](int s, const QString &) { connected = s; });
    QObject::connect(&port, &IpPort::DataIn, &port, [this](const QString &t) { received << t; });
    QObject::connect(&port, &IpPort::Disconnected, &port,
                     [this](int, const QString &) { closed = true; });
    port.setRemoteHost(QStringLiteral("127.0.0.1"));
    port.setRemotePort(sbPort);
    port.setConnected(true);
    waitFor([this] { return connected != -1; });
  }
  // Sends and waits for the next answer; the empty text when none came.
  QString ask(const QString &message, int ms = 5000) {
    // Counting before the send means only a text that arrives after this message counts as its
    // answer; if several arrive, the first new one is returned.
    const qsizetype before = received.size();
    port.SendText(message);
    if (!waitFor([&] { return received.size() > before; }, ms))
      return {};
    return received.at(before);
  }
};

// HoxClient's listener for the audio module's calls.
struct Listener {
  IpDaemon daemon;
  // Connection ids, in the order the daemon reports them; data keeps (id, text) pairs from all
  // connections in arrival order.
  QList<int> connected;
  QList<int> closed;
  QList<QPair<int, QString>> data;

  explicit Listener(quint16 port) {
    QObject::connect(&daemon, &IpDaemon::Connected, &daemon,
                     [this](int id, int, const QString &) { connected << id; });
    QObject::connect(&daemon, &IpDaemon::Disconnected, &daemon,
                     [this](int id, int, const QString &) { closed << id; });
    QObject::connect(&daemon, &IpDaemon::DataIn, &daemon, [this](int id, const QString &t) {
      data.append({id, t});
    });
    daemon.setLocalPort(port);
    daemon.setListening(true);
  }
  QStringList textsOf(int id) const {
    QStringList out;
    for (const auto &d : data)
      if (d.first == id)
        out << d.second;
    return out;
  }
  // Same scheme as Client::ask, counted per connection id, with the fixed 5 s wait.
  QString ask(int id, const QString &message) {
    const int before = int(textsOf(id).size());
    daemon.SendText(id, message);
    if (!waitFor([&] { return textsOf(id).size() > before; }))
      return {};
    return textsOf(id).at(before);
  }
};

class HoxSim : public ::testing::Test {
protected:
  void SetUp() override {
    // Each test starts the server in a fresh directory named after the test, so files changed by
    // one test cannot reach another.
    ASSERT_TRUE(server.start(suite::test::freshDir(
        QString::fromLatin1(::testing::UnitTest::GetInstance()->current_test_info()->name()))))
        << server.errorString().toStdString();
    hox = server.hox();
    ASSERT_TRUE(hox.isValid());
    // The switchboard listens on the server's UDP port number, which all Client objects connect
    // to.
    ASSERT_EQ(hox.switchboardPort(), server.udpPort());
  }
  void TearDown() override { server.stop(); }

  // Registers with message 4000 (extension, password, mode 0) and expects a reply that begins with
  // 3000.
  std::unique_ptr<Client> registered(const QString &ext, const QString &password) {
    auto c = std::make_unique<Client>(server.udpPort());
    EXPECT_EQ(c->connected, 0);
    EXPECT_TRUE(c->ask(msg({"4000", ext, password, "0"})).startsWith(QStringLiteral("3000")));
    return c;
  }

  sim::ServerSim server;
  sim::HoxControl hox;
};

// The rows show trimmed extensions being accepted (" 101 "), 3010 for a known extension with a
// wrong password, and 3020 for an unknown or empty one and for 103.
TEST_F(HoxSim, TheLoginCheckAnswersFromTheMailboxTable) {
  struct Row {
    const char *ext;
    const char *password;
    const char *answer;
  } rows[] = {
      {"101", "1234", "3060"}, {" 101 ", "1234", "3060"}, {"101", "9999", "3010"},
      {"210", "4444", "3060"}, {"103", "3333", "3020"},   {"999", "1234", "3020"},
      {"", "1234", "3020"},
  };
  for (const Row &r : rows) {
    SCOPED_TRACE(r.ext);
    Client c(server.udpPort());
    ASSERT_EQ(c.connected, 0);
    EXPECT_EQ(c.ask(msg({"4030", r.ext, r.password})), QString::fromLatin1(r.answer));
  }
  // 103 with its password goes from 3020 to 3060 once it is marked authorized, so its earlier 3020
  // came from that flag.
  hox.setAuthorized(QStringLiteral("103"), true);
  Client c(server.udpPort());
  EXPECT_EQ(c.ask(msg({"4030", "103", "3333"})), QStringLiteral("3060"));
}

TEST_F(HoxSim, RegistrationOverrideUpdatesAndRoutingMode) {
  // Without set counts the mailbox's message files on the data service count as new.
  const int files = int(QDir(server.filesRoot() + QStringLiteral("/messages/1/0"))
                            .entryList({QStringLiteral("??101.0??")}, QDir::Files)
                            .size());
  ASSERT_GT(files, 0);
  const QString status = msg({"3000", QString::number(files), "0"});
  Client first(server.udpPort());
  EXPECT_EQ(first.ask(msg({"4000", "101", "1234", "11"})), status);
  auto r = hox.registration(QStringLiteral("101"));
  ASSERT_TRUE(r.has_value());
  EXPECT_EQ(r->clientAddress, QStringLiteral("127.0.0.1"));
  EXPECT_EQ(r->mailbox, QStringLiteral("101"));
  EXPECT_EQ(r->modeCode, 11);

  // 4020 asks again and gets the same status, with no change in between.
  EXPECT_EQ(first.ask(msg({"4020", "101"})), status);
  // 4040 is not answered, so the test polls the stored mode code instead.
  first.port.SendText(msg({"4040", "101", "1234", "33"}));
  ASSERT_TRUE(waitFor([&] { return hox.registration(QStringLiteral("101"))->modeCode == 33; }));
  // Setting counts pushes an unasked-for status to the registered client, which becomes its third
  // received text.
  hox.setMessageCounts(QStringLiteral("101"), 5, 9);
  ASSERT_TRUE(waitFor([&] { return first.received.size() == 3; }));
  EXPECT_EQ(first.received.last(), msg({"3000", "5", "9"}));

  Client second(server.udpPort());
  // A second log-on for an extension that is already registered gets 3040; 4010 then takes the
  // registration over, answers with the current counts, and sends 3050 to the first client before
  // closing it.
  EXPECT_EQ(second.ask(msg({"4000", "101", "1234", "0"})), QStringLiteral("3040"));
  EXPECT_EQ(second.ask(msg({"4010", "101", "1234", "2"})), msg({"3000", "5", "9"}));
  ASSERT_TRUE(waitFor([&] { return first.closed; }));
  EXPECT_EQ(first.received.last(), QStringLiteral("3050"));
  EXPECT_EQ(hox.registration(QStringLiteral("101"))->modeCode, 2);

  Client wrong(server.udpPort());
  EXPECT_EQ(wrong.ask(msg({"4000", "102", "0000", "0"})), QStringLiteral("3010"));
  EXPECT_EQ(wrong.ask(msg({"4000", "103", "3333", "0"})), QStringLiteral("3020"));

  // Closing the owning connection removes the registration.
  second.port.setConnected(false);
  ASSERT_TRUE(waitFor([&] { return !hox.registration(QStringLiteral("101")).has_value(); }));

  const QStringList transcript = server.transcriptText();
  // The transcript marks client lines with "C> " and server lines with "S> ", and the password
  // field shows as "****".
  EXPECT_TRUE(transcript.contains(QStringLiteral("C> ") + msg({"4000", "101", "****", "11"})));
  EXPECT_TRUE(transcript.contains(QStringLiteral("S> ") + status));
  EXPECT_FALSE(transcript.join(QLatin1Char('\n')).contains(S + QStringLiteral("1234") + S));
}

TEST_F(HoxSim, TheAudioModulePresentsACallAndAnswersEachRequest) {
  // The audio module presents calls by connecting to the client on the port one above the
  // switchboard's; without a listener there the call is refused.
  Listener listener(quint16(server.udpPort() + 1));
  auto sb = registered(QStringLiteral("101"), QStringLiteral("1234"));
  sim::HoxCall call;
  call.extension = QStringLiteral("101");
  call.details = {QStringLiteral("Caller ID=6135551234"), QStringLiteral("Caller ID Name=Jane Roe"),
                  QStringLiteral("Time On Hold=0")};
  call.callerId = QStringLiteral("Caller ID=6135550000");
  // placeCall returns the call number that hox.call() takes later.
  const int n = hox.placeCall(call);
  ASSERT_TRUE(waitFor([&] { return !listener.data.isEmpty(); }));
  const int id = listener.connected.first();
  // The first text on the call connection is 2000 with the extension followed by each detail
  // field.
  EXPECT_EQ(listener.data.first().second, msg({"2000", "101", "Caller ID=6135551234",
                                               "Caller ID Name=Jane Roe", "Time On Hold=0"}));
  EXPECT_EQ(listener.ask(id, QStringLiteral("4570")), msg({"2010", "Names\\Call17.vox"}));
  EXPECT_EQ(listener.ask(id, QStringLiteral("4580")), msg({"2020", "Caller ID=6135550000"}));
  listener.daemon.SendText(id, msg({"4510", "Hold"}));
  QTest::qWait(200);
  // Three texts: the 2000 presentation plus the two answers; the hold added nothing, and the call
  // stays Connected.
  EXPECT_EQ(listener.textsOf(id).size(), 3); // a hold is not answered
  EXPECT_EQ(hox.call(n).phase, HoxCallState::Phase::Connected);
  EXPECT_EQ(listener.ask(id, msg({"4520", "101", "None"})), QStringLiteral("2060"));
  listener.daemon.Disconnect(id);
  ASSERT_TRUE(waitFor([&] { return hox.call(n).phase == HoxCallState::Phase::Ended; }));
  const HoxCallState state = hox.call(n);
  EXPECT_TRUE(state.processed);
  // received keeps every request in order, including the unanswered hold.
  EXPECT_EQ(state.received,
            (QStringList{"4570", "4580", msg({"4510", "Hold"}), msg({"4520", "101", "None"})}));
}

TEST_F(HoxSim, ScriptedAnswersHangUpsAndCallsWaitingForRegistration) {
  Listener listener(quint16(server.udpPort() + 1));
  QString error;
  // The script makes two calls to 101: the first maps request 4530 to answer 2050, and the second
  // waits 50 and then hangs up at 100.
  const QList<int> numbers = hox.loadScript(QStringLiteral("# two calls for 101\n"
                                                           "call 101\n"
                                                           "answer 4530 2050\n"
                                                           "call 101\n"
                                                           "delay 50\n"
                                                           "hangup 100\n"),
                                            &error);
  ASSERT_EQ(numbers.size(), 2) << error.toStdString();
  // Scripted calls are held until the extension registers, so no connection is made in the first
  // 100 ms.
  QTest::qWait(100);
  EXPECT_TRUE(listener.connected.isEmpty()); // nobody registered yet
  auto sb = registered(QStringLiteral("101"), QStringLiteral("1234"));
  // At least three texts: the two presentations plus the second call's hang-up notice.
  ASSERT_TRUE(waitFor([&] { return listener.data.size() >= 3; }));
  // The second call's caller hung up: msgACCallDropped.
  QStringList all;
  for (const auto &d : listener.data)
    all << d.second;
  EXPECT_TRUE(all.contains(QStringLiteral("2030")));
  ASSERT_TRUE(waitFor([&] { return hox.call(numbers.at(1)).hungUp; }));
  const int first = listener.connected.first();
  EXPECT_EQ(listener.ask(first, msg({"4530", "5551234", "None"})), QStringLiteral("2050"));
  // The scripted answer alone does not mark the first call processed.
  EXPECT_FALSE(hox.call(numbers.at(0)).processed);
}

TEST_F(HoxSim, FaultModesOfTheSwitchboard) {
  hox.setSwitchboardFault(HoxFault::Silent);
  {
    Client c(server.udpPort());
    ASSERT_EQ(c.connected, 0);
    // With Silent, no answer comes within the 300 ms wait, so ask returns an empty string.
    EXPECT_EQ(c.ask(msg({"4030", "101", "1234"}), 300), QString());
  }
  hox.setSwitchboardFault(HoxFault::Garbage);
  {
    Client c(server.udpPort());
    QString reply = c.ask(msg({"4030", "101", "1234"}));
    ASSERT_FALSE(reply.isEmpty());
    // With Garbage, some text comes back, but no message id can be read from it.
    EXPECT_FALSE(hox::ReadMessageId(reply).has_value());
  }
  hox.setSwitchboardFault(HoxFault::Drop);
  {
    Client c(server.udpPort());
    c.port.SendText(msg({"4000", "101", "1234", "0"}));
    ASSERT_TRUE(waitFor([&] { return c.closed; }));
    EXPECT_TRUE(c.received.isEmpty());
  }
  hox.setSwitchboardFault(HoxFault::Refuse);
  {
    Client c(server.udpPort());
    // With Refuse, connected holds the status derived from ErrConnectionRefused as the test
    // computes it, not 0.
    EXPECT_EQ(c.connected, plat::net::ErrConnectionRefused - 15001);
  }
  hox.setSwitchboardFault(HoxFault::None);
  Client c(server.udpPort());
  // Resetting to None restores normal answers on a new connection.
  EXPECT_EQ(c.ask(msg({"4030", "101", "1234"})), QStringLiteral("3060"));
}

TEST_F(HoxSim, FaultModesOfTheAudioModule) {
  Listener listener(quint16(server.udpPort() + 1));
  auto sb = registered(QStringLiteral("101"), QStringLiteral("1234"));
  sim::HoxCall call;
  call.extension = QStringLiteral("101");

  hox.setAudioFault(HoxFault::Refuse);
  hox.placeCall(call);
  ASSERT_TRUE(waitFor([&] { return listener.data.size() == 1; }));
  // With Refuse, the call is still presented, and the request 4500 gets 2050.
  EXPECT_EQ(listener.ask(listener.connected.at(0), QStringLiteral("4500")), QStringLiteral("2050"));

  hox.setAudioFault(HoxFault::Drop);
  hox.placeCall(call);
  // Three texts by now: the first presentation, its 2050 answer, and the second call's
  // presentation.
  ASSERT_TRUE(waitFor([&] { return listener.connected.size() == 2 && listener.data.size() == 3; }));
  const int dropped = listener.connected.at(1);
  listener.daemon.SendText(dropped, QStringLiteral("4500"));
  ASSERT_TRUE(waitFor([&] { return listener.closed.contains(dropped); }));
  // With Drop, the request closes the connection and brings no answer.
  EXPECT_EQ(listener.textsOf(dropped).size(), 1); // the call only, no answer

  hox.setAudioFault(HoxFault::Garbage);
  hox.placeCall(call);
  ASSERT_TRUE(waitFor([&] { return listener.connected.size() == 3 && listener.data.size() == 4; }));
  QString garbage = listener.data.last().second;
  // With Garbage, the presentation itself cannot be read as a message.
  EXPECT_FALSE(hox::ReadMessageId(garbage).has_value());

  hox.setAudioFault(HoxFault::Silent);
  const int silent = hox.placeCall(call);
  // With Silent, the fourth connection opens but nothing is sent on it, and the call stays
  // Connected.
  ASSERT_TRUE(waitFor([&] { return listener.connected.size() == 4; }));
  QTest::qWait(200);
  EXPECT_EQ(listener.data.size(), 4);
  EXPECT_EQ(hox.call(silent).phase, HoxCallState::Phase::Connected);
}

TEST_F(HoxSim, ACallToAClientThatDoesNotListenIsRefused) {
  auto sb = registered(QStringLiteral("101"), QStringLiteral("1234"));
  sim::HoxCall call;
  call.extension = QStringLiteral("101");
  const int n = hox.placeCall(call);
  // Nothing listens on the port one above the switchboard's, so the call ends Refused with this
  // exact reason.
  ASSERT_TRUE(waitFor([&] { return hox.call(n).phase == HoxCallState::Phase::Refused; }));
  EXPECT_EQ(hox.call(n).endReason, QStringLiteral("Connection refused."));
}

TEST(HoxCallScript, BadLinesAreNamed) {
  // Each text must fail to parse, with an error that names the line: a detail before any call, a
  // non-numeric extension, rejected answer pairs, a non-numeric hang-up time, an unknown keyword,
  // and a negative delay.
  const char *bad[] = {"detail x",
                       "call abc",
                       "call 101\nanswer 4510 2060",
                       "call 101\nanswer 4500 2040",
                       "call 101\nhangup soon",
                       "call 101\nfly 3",
                       "call 101\ndelay -4"};
  for (const char *text : bad) {
    SCOPED_TRACE(text);
    QString error;
    EXPECT_FALSE(sim::HoxCallScript::parse(QString::fromLatin1(text), &error).has_value());
    EXPECT_TRUE(error.startsWith(QStringLiteral("line ")));
  }
  QString error;
  // CRLF line ends are accepted, "hangup 10 close" sets hangupCloses, and a second "call" line
  // starts a new call.
  const auto calls = sim::HoxCallScript::parse(
      QStringLiteral("call 101\r\ndetail Caller ID=1\r\nname Names\\X.vox\r\nanswer 4560 2030\r\n"
                     "hangup 10 close\r\ncall 210"),
      &error);
  ASSERT_TRUE(calls.has_value()) << error.toStdString();
  ASSERT_EQ(calls->size(), 2);
  EXPECT_EQ(calls->at(0).details, QStringList{QStringLiteral("Caller ID=1")});
  EXPECT_EQ(calls->at(0).namePath, QStringLiteral("Names\\X.vox"));
  EXPECT_EQ(calls->at(0).answers.value(4560), 2030);
  EXPECT_TRUE(calls->at(0).hangupCloses);
  EXPECT_EQ(calls->at(1).extension, QStringLiteral("210"));
}

} // namespace

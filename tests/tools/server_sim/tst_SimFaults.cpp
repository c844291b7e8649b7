#include "SimFixture.h"

#include <QElapsedTimer>
#include <QNetworkDatagram>
#include <QThread>
#include <QUdpSocket>

namespace {

using SimFaults = SimFixture;

bool waitUntil(const std::function<bool()> &done, int timeoutMs = 10000) {
  QElapsedTimer timer;
  timer.start();
  while (!done()) {
    if (timer.elapsed() > timeoutMs)
      return false;
    QThread::msleep(10);
  }
  return true;
}

TEST_F(SimFaults, RefusedLogin) {
  server.setRefuseLogin(true);
  FtpTestClient client;
  ASSERT_TRUE(client.connectTo(server.ftpPort()));
  EXPECT_EQ(client.code(QStringLiteral("USER 101")), 331);
  EXPECT_EQ(client.code(QStringLiteral("PASS 1234")), 530);
  server.setRefuseLogin(false);
  EXPECT_TRUE(client.login(QStringLiteral("101"), QStringLiteral("1234")));
}

TEST_F(SimFaults, ChosenCommandGetsTheChosenErrorAndIsNotCarriedOut) {
  FtpTestClient client;
  logOn(client);
  server.setErrorReply(QStringLiteral("DCMD SQL UPDATE"),
                       QStringLiteral("500 Server Error: Disk full"));
  server.setErrorReply(QStringLiteral("retr"), QStringLiteral("550 Busy"));
  EXPECT_EQ(client.command(QStringLiteral(
                "DCMD SQL UPDATE MBXEXT SET MBXEXT.FIRSTNAME = 'X' WHERE MAILBOX = '101'")),
            QStringLiteral("500 Server Error: Disk full"));
  EXPECT_EQ(client.retrieve(QStringLiteral("cfiles/night.cf")).preliminary,
            QStringLiteral("550 Busy"));
  // Other commands go on as usual.
  EXPECT_EQ(client.code(QStringLiteral(
                "DCMD SQL SELECT MBXEXT.* INTO tmpMBXEXT FROM MBXEXT WHERE MAILBOX = '101'")),
            200);
  server.clearErrorReplies();
  EXPECT_EQ(client.code(QStringLiteral("DCMD SQL UPDATE MBXEXT SET MBXEXT.NTYNUMBER = '7' "
                                       "WHERE MAILBOX = '101'")),
            200);
  const auto t = client.retrieve(QStringLiteral("$p\\selvane.mdb"));
  EXPECT_TRUE(t.final.startsWith(QLatin1String("226")));
}

TEST_F(SimFaults, DropInTheMiddleOfATransfer) {
  server.setDropAfterBytes(1000);
  {
    FtpTestClient client;
    logOn(client);
    const auto t = client.retrieve(QStringLiteral("messages/1/0/101.GRS"));
    EXPECT_TRUE(t.preliminary.startsWith(QLatin1String("150")));
    EXPECT_EQ(t.data, fileBytes(QStringLiteral("messages/1/0/101.GRS")).left(1000));
    EXPECT_TRUE(t.final.isEmpty());
    EXPECT_TRUE(client.waitForClose());
  }
  {
    // An upload cut short leaves the old file as it was.
    const QByteArray before = fileBytes(QStringLiteral("messages/1/0/101.GRS"));
    FtpTestClient client;
    logOn(client);
    const auto t = client.store(QStringLiteral("messages/1/0/101.GRS"), QByteArray(5000, 'x'));
    EXPECT_TRUE(t.final.isEmpty());
    EXPECT_TRUE(client.waitForClose());
    EXPECT_EQ(fileBytes(QStringLiteral("messages/1/0/101.GRS")), before);
  }
  server.setDropAfterBytes(-1);
  FtpTestClient client;
  logOn(client);
  EXPECT_EQ(client.retrieve(QStringLiteral("messages/1/0/101.GRS")).data.size(), 6000);
}

TEST_F(SimFaults, SilentServerAcceptsAndNeverAnswers) {
  server.setSilent(true);
  FtpTestClient client;
  ASSERT_TRUE(client.connectTo(server.ftpPort(), QStringLiteral("127.0.0.1"), 200));
  EXPECT_TRUE(client.greeting().isEmpty());
  client.socket().write("USER 101\r\n");
  client.socket().flush();
  EXPECT_TRUE(
      waitUntil([&] { return server.receivedLines().contains(QStringLiteral("USER 101")); }));
  client.socket().waitForReadyRead(200);
  EXPECT_EQ(client.socket().bytesAvailable(), 0);
  EXPECT_TRUE(client.isConnected());

  // Datagrams are not answered either.
  QUdpSocket udp;
  ASSERT_TRUE(udp.bind(QHostAddress::LocalHost, 0));
  udp.writeDatagram("Where is the Switchboard", QHostAddress::LocalHost, server.udpPort());
  EXPECT_TRUE(waitUntil([&] { return !server.receivedLines(QStringLiteral("udp")).isEmpty(); }));
  EXPECT_FALSE(udp.waitForReadyRead(200));
}

TEST_F(SimFaults, SilentAfterLogon) {
  server.setSilentAfterLogon(true);
  FtpTestClient client;
  logOn(client);
  EXPECT_TRUE(client.command(QStringLiteral("PASV"), 300).isEmpty());
  EXPECT_TRUE(client.command(QStringLiteral("NOOP"), 300).isEmpty());
  EXPECT_TRUE(client.isConnected());
  EXPECT_TRUE(server.receivedLines().contains(QStringLiteral("NOOP")));

  server.setSilentAfterLogon(false);
  FtpTestClient other;
  logOn(other);
  EXPECT_EQ(other.code(QStringLiteral("NOOP")), 200);
}

TEST_F(SimFaults, SilentFromAChosenCommand) {
  FtpTestClient client;
  logOn(client);
  server.setSilentFrom(QStringLiteral("DCMD SQL UPDATE"));
  EXPECT_EQ(client.code(QStringLiteral("NOOP")), 200);
  EXPECT_EQ(client.code(QStringLiteral("DCMD SQL SELECT * INTO tmpX FROM COS")), 200);
  EXPECT_TRUE(client
                  .command(QStringLiteral("DCMD SQL UPDATE MBXEXT SET FIRSTNAME = 'Q' WHERE "
                                          "MAILBOX = '101'"),
                           300)
                  .isEmpty());
  EXPECT_TRUE(client.command(QStringLiteral("NOOP"), 300).isEmpty());
  EXPECT_TRUE(client.isConnected());
  server.clearFaults();
  FtpTestClient other;
  logOn(other);
  EXPECT_EQ(other.code(QStringLiteral("DCMD SQL UPDATE MBXEXT SET FIRSTNAME = 'Q' WHERE MAILBOX "
                                      "= '102'")),
            200);
}

TEST_F(SimFaults, StalledTransferKeepsBothConnectionsOpenAndQuiet) {
  const QString name = QStringLiteral("messages/1/0/101.GRS");
  const QByteArray before = fileBytes(name);
  server.setStallAfterBytes(1000);
  {
    FtpTestClient client;
    logOn(client);
    client.setTransferTimeout(300);
    const auto t = client.retrieve(name);
    EXPECT_TRUE(t.preliminary.startsWith(QLatin1String("150")));
    EXPECT_EQ(t.data, before.left(1000));
    EXPECT_FALSE(t.dataClosed);
    EXPECT_TRUE(t.final.isEmpty());
    EXPECT_TRUE(client.command(QStringLiteral("NOOP"), 300).isEmpty());
    EXPECT_TRUE(client.isConnected());
  }
  {
    // An upload that stalls never replaces its target, even when the client gives up.
    FtpTestClient client;
    logOn(client);
    client.setTransferTimeout(300);
    const auto t = client.store(name, QByteArray(5000, 'x'));
    EXPECT_TRUE(t.preliminary.startsWith(QLatin1String("150")));
    EXPECT_TRUE(t.final.isEmpty());
    EXPECT_TRUE(client.isConnected());
  }
  server.setStallAfterBytes(-1);
  FtpTestClient client;
  logOn(client);
  EXPECT_EQ(client.retrieve(name).data, before);
  EXPECT_EQ(fileBytes(name), before);
}

TEST_F(SimFaults, DataConnectionDroppedMidTransferWhileTheSessionGoesOn) {
  const QString name = QStringLiteral("messages/1/0/101.GRS");
  const QByteArray before = fileBytes(name);
  server.setDataDropAfterBytes(1000, QStringLiteral("RETR messages"));
  FtpTestClient client;
  logOn(client);
  // Only the transfers the prefix names are cut.
  EXPECT_TRUE(client.list(QStringLiteral("cfiles")).final.startsWith(QLatin1String("226")));
  auto t = client.retrieve(name);
  EXPECT_TRUE(t.preliminary.startsWith(QLatin1String("150")));
  EXPECT_EQ(t.data, before.left(1000));
  EXPECT_TRUE(t.dataClosed);
  EXPECT_EQ(t.final, QStringLiteral("426 Connection closed; transfer aborted"));
  EXPECT_EQ(client.code(QStringLiteral("NOOP")), 200);

  // A server may even claim success for the short transfer.
  server.setDataDropAfterBytes(2000, QString(), QStringLiteral("226 Transfer complete"));
  t = client.retrieve(name);
  EXPECT_EQ(t.data, before.left(2000));
  EXPECT_EQ(t.final, QStringLiteral("226 Transfer complete"));

  // An upload cut short is thrown away.
  server.setDataDropAfterBytes(1000, QStringLiteral("STOR"));
  t = client.store(name, QByteArray(200000, 'x'));
  EXPECT_EQ(t.final, QStringLiteral("426 Connection closed; transfer aborted"));
  EXPECT_EQ(fileBytes(name), before);

  server.clearFaults();
  EXPECT_EQ(client.retrieve(name).data, before);
}

TEST_F(SimFaults, MalformedReplies) {
  struct Case {
    const char *command;
    sim::ServerSim::MalformedReply kind;
    const char *expected;
  };
  const Case cases[] = {
      {"NOOP", sim::ServerSim::MalformedReply::NotAReply, "this is not an FTP reply"},
      {"PASV", sim::ServerSim::MalformedReply::BadPassive,
       "227 Entering Passive Mode (127,0,0,1,256,999)"},
      {"EPSV", sim::ServerSim::MalformedReply::BadPassive,
       "229 Entering Extended Passive Mode (|||99999|)"},
  };
  FtpTestClient client;
  logOn(client);
  for (const Case &c : cases) {
    server.setMalformedReply(QLatin1String(c.command), c.kind);
    EXPECT_EQ(client.command(QLatin1String(c.command)), QLatin1String(c.expected)) << c.command;
  }
  server.clearMalformedReplies();
  EXPECT_EQ(client.code(QStringLiteral("NOOP")), 200);
  EXPECT_EQ(client.code(QStringLiteral("PASV")), 227);
}

TEST_F(SimFaults, EndlessMultilineReplyNeverEnds) {
  server.setMalformedReply(QStringLiteral("PASS"), sim::ServerSim::MalformedReply::EndlessMultiline,
                           10);
  FtpTestClient client;
  ASSERT_TRUE(client.connectTo(server.ftpPort()));
  EXPECT_EQ(client.code(QStringLiteral("USER 101")), 331);
  client.sendLine(QStringLiteral("PASS 1234"));
  EXPECT_EQ(client.readLine(10000), QStringLiteral("200-Reply follows"));
  for (int i = 0; i < 20; ++i)
    ASSERT_EQ(client.readLine(10000), QStringLiteral("continued")) << i;
  // Nothing else is answered meanwhile.
  client.sendLine(QStringLiteral("NOOP"));
  for (int i = 0; i < 20; ++i)
    ASSERT_EQ(client.readLine(10000), QStringLiteral("continued")) << i;
  EXPECT_TRUE(client.isConnected());
}

TEST_F(SimFaults, DiscoveryAnswersTheSenderOnLoopback) {
  QUdpSocket udp;
  ASSERT_TRUE(udp.bind(QHostAddress::LocalHost, 0));
  udp.writeDatagram("something else", QHostAddress::LocalHost, server.udpPort());
  udp.writeDatagram("Where is the Switchboard", QHostAddress::LocalHost, server.udpPort());
  ASSERT_TRUE(udp.waitForReadyRead(10000));
  const QNetworkDatagram answer = udp.receiveDatagram();
  EXPECT_EQ(answer.senderAddress(), QHostAddress(QHostAddress::LocalHost));
  EXPECT_EQ(answer.senderPort(), server.udpPort());
  EXPECT_FALSE(answer.data().isEmpty());
  EXPECT_FALSE(udp.hasPendingDatagrams());
  const QStringList seen = server.receivedLines(QStringLiteral("udp"));
  ASSERT_EQ(seen.size(), 2);
  EXPECT_TRUE(seen.at(1).startsWith(QLatin1String("Where is the Switchboard (from 127.0.0.1:")));
}

TEST(ServerSimStart, RefusesHostsOutsideLoopbackAndForeignFolders) {
  sim::ServerSim server;
  sim::ServerSimOptions options;
  // A host must be given as a loopback address; start() refuses anything else before it opens
  // any socket.
  for (const char *host : {"not-an-address", "localhost", ""}) {
    options.host = QLatin1String(host);
    EXPECT_FALSE(server.start(suite::test::freshDir(QStringLiteral("remote")), options)) << host;
    EXPECT_FALSE(server.errorString().isEmpty());
  }
  const QString foreign = suite::test::freshDir(QStringLiteral("foreign"));
  QFile f(foreign + QStringLiteral("/keep.txt"));
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.close();
  EXPECT_FALSE(server.start(foreign));
  EXPECT_TRUE(QFile::exists(foreign + QStringLiteral("/keep.txt")));

  options.host = QStringLiteral("127.0.0.2");
  ASSERT_TRUE(server.start(suite::test::freshDir(QStringLiteral("lo2")), options))
      << server.errorString().toStdString();
  EXPECT_EQ(server.ftpAddress(), QStringLiteral("127.0.0.2:%1").arg(server.ftpPort()));
  FtpTestClient client;
  EXPECT_TRUE(client.connectTo(server.ftpPort(), QStringLiteral("127.0.0.2")));
}

// The fates of an answer to a command the server carried out: each one still leaves the change
// made, which a second session sees.
TEST_F(SimFaults, AnAnswerLostLateOrClosedWithItFollowsAChangeThatWasMade) {
  server.faults().setAnswerFate(QStringLiteral("STOR lost"), sim::SimFaults::AnswerFate::Lost);
  server.faults().setAnswerFate(QStringLiteral("MKD late"), sim::SimFaults::AnswerFate::Late, 400);
  server.faults().setAnswerFate(QStringLiteral("MKD closed"),
                                sim::SimFaults::AnswerFate::WithClose);
  {
    FtpTestClient client;
    logOn(client);
    const auto t = client.store(QStringLiteral("lost.txt"), QByteArray("carried out"));
    EXPECT_TRUE(t.preliminary.startsWith(QLatin1String("150")));
    EXPECT_EQ(t.final, QString());
    EXPECT_TRUE(client.waitForClose());
  }
  {
    FtpTestClient client;
    logOn(client);
    // Nothing within 100 ms, then the answer and the answers behind it, in order.
    EXPECT_EQ(client.command(QStringLiteral("MKD late"), 100), QString());
    client.sendLine(QStringLiteral("NOOP"));
    EXPECT_TRUE(client.readLine(10000).startsWith(QLatin1String("257")));
    EXPECT_TRUE(client.readLine(10000).startsWith(QLatin1String("200")));
    EXPECT_TRUE(client.command(QStringLiteral("MKD closed")).startsWith(QLatin1String("257")));
    EXPECT_TRUE(client.waitForClose());
  }
  FtpTestClient client;
  logOn(client);
  const auto listing = client.nameList();
  EXPECT_TRUE(listing.data.contains("lost.txt")) << listing.data.toStdString();
  EXPECT_TRUE(listing.data.contains("late")) << listing.data.toStdString();
  EXPECT_TRUE(listing.data.contains("closed")) << listing.data.toStdString();
}

// A forced "421" is the server ending the session: the close follows it.
TEST_F(SimFaults, AForced421ClosesTheConnection) {
  server.setErrorReply(QStringLiteral("QUIT"), QStringLiteral("421 Service closing"));
  FtpTestClient client;
  logOn(client);
  EXPECT_EQ(client.command(QStringLiteral("QUIT")), QStringLiteral("421 Service closing"));
  EXPECT_TRUE(client.waitForClose());
}

// A stale answer just ahead of a chosen command's own: "200 OK", then the command's reply (here a
// forced 421, with the close behind it); other commands are answered as usual.
TEST_F(SimFaults, AStaleAnswerComesJustAheadOfTheChosenCommandsOwn) {
  server.faults().setStaleAnswerBefore(QStringLiteral("DELE"));
  server.setErrorReply(QStringLiteral("DELE"), QStringLiteral("421 Service closing"));
  FtpTestClient client;
  logOn(client);
  EXPECT_TRUE(client.command(QStringLiteral("NOOP")).startsWith(QLatin1String("200 NOOP")));
  EXPECT_EQ(client.command(QStringLiteral("DELE any.txt")), QStringLiteral("200 OK"));
  EXPECT_EQ(client.readLine(10000), QStringLiteral("421 Service closing"));
  EXPECT_TRUE(client.waitForClose());
}

// The same stale answer with the command's own answer apart: "200 OK" at once, the refusal in a
// write of its own once the client has taken the stale one, and the command not carried out.
TEST_F(SimFaults, AStaleAnswerApartLetsTheRealOneComeInAWriteOfItsOwn) {
  server.faults().setStaleAnswerBefore(QStringLiteral("MKD"), 300);
  server.setErrorReply(QStringLiteral("MKD"), QStringLiteral("550 Refused"));
  FtpTestClient client;
  logOn(client);
  EXPECT_EQ(client.command(QStringLiteral("MKD refused")), QStringLiteral("200 OK"));
  EXPECT_EQ(client.readLine(100), QString()) << "the real answer is not in the same write";
  EXPECT_EQ(client.readLine(10000), QStringLiteral("550 Refused"));
  server.clearFaults();
  const auto listing = client.nameList();
  EXPECT_FALSE(listing.data.contains("refused")) << listing.data.toStdString();
}

// A download's lying size: the 150 line announces it, and the file then goes over and over up to
// that size (here, and up to the time the client closes, for one without end); a size smaller
// than the file's ends the data there. Other transfers and the size switched off are as usual.
TEST_F(SimFaults, ADownloadAnnouncesTheLyingSizeAndKeepsSendingUpToIt) {
  const QString name = QStringLiteral("messages/1/0/101.GRS");
  const QByteArray file = fileBytes(name);
  ASSERT_EQ(file.size(), 6000);
  FtpTestClient client;
  logOn(client);
  for (const qint64 lie : {qint64(15000), qint64(100)}) {
    SCOPED_TRACE(lie);
    server.faults().setAnnouncedSize(lie);
    const auto t = client.retrieve(name);
    EXPECT_EQ(t.preliminary,
              QStringLiteral("150 Opening BINARY mode data connection (%1 bytes)").arg(lie));
    EXPECT_EQ(t.data, (file + file + file).left(lie));
    EXPECT_TRUE(t.final.startsWith(QLatin1String("226"))) << t.final.toStdString();
    EXPECT_TRUE(client.list().final.startsWith(QLatin1String("226")));
  }
  server.faults().setAnnouncedSize(qint64(1) << 40);
  QTcpSocket data;
  client.sendLine(QStringLiteral("PASV"));
  const QString pasv = client.readLine(10000);
  const QStringList numbers = pasv.section(u'(', 1).section(u')', 0, 0).split(u',');
  ASSERT_EQ(numbers.size(), 6) << pasv.toStdString();
  data.connectToHost(QHostAddress::LocalHost,
                     quint16(numbers[4].toInt() * 256 + numbers[5].toInt()));
  ASSERT_TRUE(data.waitForConnected(10000));
  EXPECT_EQ(client.command(QStringLiteral("RETR ") + name),
            QStringLiteral("150 Opening BINARY mode data connection (1099511627776 bytes)"));
  QByteArray received;
  while (received.size() < 4 * file.size() && data.waitForReadyRead(10000))
    received += data.readAll();
  EXPECT_TRUE(received.startsWith(file + file + file));
  data.abort();
  server.faults().setAnnouncedSize(-1);
  FtpTestClient other;
  logOn(other);
  const auto t = other.retrieve(name);
  EXPECT_EQ(t.preliminary, QStringLiteral("150 Opening BINARY mode data connection (6000 bytes)"));
  EXPECT_EQ(t.data, file);
}

} // namespace

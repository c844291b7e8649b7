// The SMTP and POP controls against the simulator's mail service and its misbehaving modes, the
// POP control against a scripted peer, and the SMTP control against an outside strict SMTP
// server (aiosmtpd), which must be at hand.
#include "platform/audio/codec/AudioInformation.h"
#include "platform/mail/MailLink.h"
#include "platform/mail/Mime.h"
#include "platform/mail/PopControl.h"
#include "platform/mail/SmtpControl.h"
#include "platform/net/FtpControl.h"
#include "tests/support/PortPeer.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/TestHelpers.h"
#include "tools/server_sim/MailStore.h"
#include "tools/server_sim/ServerSim.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHostInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QThread>
#include <QTimer>

#include <functional>
#include <memory>
#include <string>

#include <sys/socket.h>

using namespace plat::mail;
using suite::test::errorOf;

namespace {

class MailSim : public ::testing::Test {
protected:
  void SetUp() override {
    dir = suite::test::freshDir(
        QString::fromLatin1(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    ASSERT_TRUE(server.start(dir)) << server.errorString().toStdString();
  }
  void TearDown() override { server.stop(); }

  void setUpPop(PopControl &pop, const QString &password = QStringLiteral("Quillmorn")) {
    pop.setMailServer(QStringLiteral("127.0.0.1"));
    pop.setMailPort(server.popPort());
    pop.setUser(QStringLiteral("ZRKPlayer"));
    pop.setPassword(password);
    pop.setTimeout(10);
  }
  void setUpSmtp(SmtpControl &smtp, const QString &to = QStringLiteral("101@127.0.0.1")) {
    smtp.setMailServer(QStringLiteral("127.0.0.1"));
    smtp.setMailPort(server.smtpPort());
    smtp.setTimeout(10);
    smtp.setFrom(QStringLiteral("100@127.0.0.1"));
    smtp.setSendTo(to);
    smtp.setSubject(QStringLiteral("Hello there"));
  }
  // A body with one voice attachment; its size in bytes.
  qint64 prepareBody(SmtpControl &smtp, double seconds = 1.0) {
    const QString wave = dir + QStringLiteral("/VoiceMsg.wav");
    QFile f(wave);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(sim::waveTone(seconds, 300.0));
    f.close();
    MimeEncoder encoder;
    encoder.addFilePart(wave, QStringLiteral("audio/x-wav"));
    const QString body = dir + QStringLiteral("/NewMsg.Mime");
    const QString headers = encoder.encodeToFile(body);
    smtp.setOtherHeaders(QStringLiteral("X-ZRKToMailbox: 101\r\nX-ZRKFromMailbox: 100\r\n"
                                        "X-ZRKFromEmail: \r\nImportance: High\r\n"
                                        "X-Priority: 1\r\n") +
                         headers);
    smtp.setMessageFile(body);
    return QFileInfo(body).size();
  }
  QStringList mailboxFiles(const QString &folder = QStringLiteral("messages/1/0")) const {
    return QDir(server.filesRoot() + u'/' + folder).entryList({QStringLiteral("?N*")}, QDir::Files);
  }
  QString demoFile() const { return sim::MailStore::messageFileOf(dir, demoId()); }
  int demoId() const {
    plat::audio::AudioInformation info;
    info.readFromFile(sim::MailStore::demoMessagePath(dir));
    const QString subject = info.subject();
    const qsizetype at = subject.lastIndexOf(QStringLiteral("[V"));
    return subject.mid(at + 2, subject.size() - at - 3).toInt();
  }

  QString dir;
  sim::ServerSim server;
};

// A marking takes effect at the QUIT that ends its session, as a POP server applies its changes.
TEST_F(MailSim, MessageStateRenamesTheMessageFileAtQuit) {
  const QString before = demoFile();
  ASSERT_TRUE(QFileInfo(before).fileName().startsWith(QStringLiteral("AN")));
  const QString id = QStringLiteral("V%1").arg(demoId());
  {
    // A session dropped before its QUIT leaves the message as it was.
    PopControl pop;
    setUpPop(pop);
    pop.setAction(PopControl::ActConnect);
    pop.setCommand(QStringLiteral("XMSGSTATE %1.ZRK SAVE").arg(id));
    EXPECT_TRUE(pop.LastReply().startsWith(u'+'));
    server.faults().setAnswerFate(QStringLiteral("QUIT"), sim::SimFaults::AnswerFate::Lost);
    server.faults().setErrorReply(QStringLiteral("QUIT"), QStringLiteral("-ERR not now"));
    try {
      pop.setAction(PopControl::ActDisconnect);
    } catch (const plat::Error &) {
      // The refused QUIT is the marking's refusal.
    }
    server.clearFaults();
    EXPECT_TRUE(QFileInfo(demoFile()).fileName().startsWith(QStringLiteral("AN")));
  }
  PopControl pop;
  setUpPop(pop);
  pop.setAction(PopControl::ActConnect);
  pop.setCommand(QStringLiteral("XMSGSTATE %1.ZRK SAVE").arg(id));
  EXPECT_TRUE(pop.LastReply().startsWith(u'+'));
  EXPECT_TRUE(QFileInfo(demoFile()).fileName().startsWith(QStringLiteral("AN")));
  pop.setAction(PopControl::ActDisconnect);
  EXPECT_TRUE(QFileInfo(demoFile()).fileName().startsWith(QStringLiteral("AS")));
  pop.setAction(PopControl::ActConnect);
  pop.setCommand(QStringLiteral("XMSGSTATE %1.ZRK DELETE").arg(id));
  pop.setAction(PopControl::ActDisconnect);
  EXPECT_TRUE(QFileInfo(demoFile()).fileName().startsWith(QStringLiteral("AD")));
  EXPECT_TRUE(QFile::exists(server.filesRoot() + u'/' + demoFile()));
  pop.setAction(PopControl::ActConnect);

  // An unknown id is refused with the server's line; the session stays usable.
  EXPECT_EQ(errorOf([&] { pop.setCommand(QStringLiteral("XMSGSTATE V99999.ZRK SAVE")); }),
            ErrPopRefused);
  EXPECT_TRUE(pop.LastReply().startsWith(QStringLiteral("-ERR")));
  EXPECT_TRUE(pop.Connected());
  pop.setAction(PopControl::ActDisconnect);
  EXPECT_FALSE(pop.Connected());
}

TEST_F(MailSim, UnsafeOrMalformedCommandsAreNeverSent) {
  PopControl pop;
  setUpPop(pop);
  pop.setAction(PopControl::ActConnect);
  const char *bad[] = {"XMSGSTATE 1234.ZRK SAVE", "XMSGSTATE V12a.ZRK SAVE",
                       "XMSGSTATE V12 SAVE",      "XMSGSTATE V12.ZRK\r\nDELE 1",
                       "XVPIMCHECK 5001\nQUIT",   "NOOP\x01"};
  for (const char *line : bad)
    EXPECT_EQ(errorOf([&] { pop.setCommand(QString::fromLatin1(line)); }), ErrInvalidArgument)
        << line;
  const QStringList received = server.receivedLines(QStringLiteral("pop"));
  EXPECT_EQ(received.filter(QStringLiteral("XMSGSTATE")).size(), 0);
  EXPECT_EQ(received.filter(QStringLiteral("XVPIMCHECK")).size(), 0);
  EXPECT_TRUE(pop.Connected());
}

TEST_F(MailSim, WrongPasswordIsRefusedWithTheServersLine) {
  PopControl pop;
  setUpPop(pop, QStringLiteral("wrong"));
  EXPECT_EQ(errorOf([&] { pop.setAction(PopControl::ActConnect); }), ErrPopRefused);
  EXPECT_TRUE(pop.LastReply().startsWith(QStringLiteral("-ERR")));
  EXPECT_FALSE(pop.Connected());
  EXPECT_TRUE(server.transcriptText().filter(QStringLiteral("wrong")).isEmpty());
}

TEST_F(MailSim, NetworkedMailboxLookUp) {
  PopControl pop;
  setUpPop(pop);
  pop.setAction(PopControl::ActConnect);
  pop.setCommand(QStringLiteral("XVPIMCHECK 5001"));
  EXPECT_TRUE(pop.LastReply().startsWith(QStringLiteral("+Ok ")));
  EXPECT_TRUE(pop.LastReply().endsWith(QStringLiteral("(5001)")));
  EXPECT_EQ(errorOf([&] { pop.setCommand(QStringLiteral("XVPIMCHECK 101")); }), ErrPopRefused);
}

TEST_F(MailSim, SilentServerTimesOut) {
  server.setSilent(true);
  PopControl pop;
  setUpPop(pop);
  pop.setTimeout(1);
  EXPECT_EQ(errorOf([&] { pop.setAction(PopControl::ActConnect); }), ErrReplyTimeout);
  SmtpControl smtp;
  setUpSmtp(smtp);
  smtp.setTimeout(1);
  EXPECT_EQ(errorOf([&] { smtp.setAction(SmtpControl::ActConnect); }), ErrReplyTimeout);
}

TEST_F(MailSim, ClosedPortIsConnectionRefused) {
  const suite::test::RefusingPort refusing;
  const quint16 port = refusing.port();
  ASSERT_NE(port, 0);
  PopControl pop;
  setUpPop(pop);
  pop.setMailPort(port);
  EXPECT_EQ(errorOf([&] { pop.setAction(PopControl::ActConnect); }), ErrConnectionRefused);
}

TEST_F(MailSim, SentVoiceMessageLandsInTheMailbox) {
  const QStringList before = mailboxFiles();
  SmtpControl smtp;
  setUpSmtp(smtp);
  const qint64 size = prepareBody(smtp);
  QList<qint64> progress;
  int ends = 0;
  QObject::connect(&smtp, &SmtpControl::Transfer, [&](qint64 n) { progress << n; });
  QObject::connect(&smtp, &SmtpControl::EndTransfer, [&] { ++ends; });
  smtp.setAction(SmtpControl::ActSend);
  smtp.setAction(SmtpControl::ActDisconnect);
  ASSERT_FALSE(progress.isEmpty());
  EXPECT_EQ(progress.last(), size);
  EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));
  EXPECT_EQ(ends, 1);

  QStringList added = mailboxFiles();
  for (const QString &name : before)
    added.removeAll(name);
  ASSERT_EQ(added.size(), 1);
  plat::audio::AudioInformation info;
  info.readFromFile(server.filesRoot() + QStringLiteral("/messages/1/0/") + added[0]);
  EXPECT_TRUE(info.subject().startsWith(QStringLiteral("Hello there; [V")));
  EXPECT_EQ(info.flags(), 3);
  EXPECT_TRUE(info.to().endsWith(QStringLiteral("(101)")));
  EXPECT_TRUE(info.from().endsWith(QStringLiteral("(100)")));
  EXPECT_EQ(info.date().size(), 19);
}

TEST_F(MailSim, OutsideAddressesGoToTheOutboxOnly) {
  SmtpControl smtp;
  setUpSmtp(smtp, QStringLiteral("NONE@127.0.0.1"));
  smtp.setOtherHeaders(QStringLiteral("X-ZRKToEmail: ann@example.org, bob@example.org\r\n"
                                      "X-ZRKFromMailbox: 101\r\n"));
  smtp.setMessageText(QStringLiteral("text only"));
  const QStringList before = mailboxFiles();
  smtp.setAction(SmtpControl::ActSend);
  EXPECT_EQ(mailboxFiles(), before);
  const QStringList outbox = sim::MailStore::outboxLines(dir);
  ASSERT_EQ(outbox.size(), 1);
  EXPECT_TRUE(outbox[0].startsWith(QStringLiteral("ann@example.org, bob@example.org\t")));

  // Another domain is never relayed.
  smtp.setSendTo(QStringLiteral("101@example.org"));
  EXPECT_EQ(errorOf([&] { smtp.setAction(SmtpControl::ActSend); }), ErrServerReply);
  EXPECT_TRUE(smtp.LastReply().startsWith(QStringLiteral("550")));
}

TEST_F(MailSim, HeaderValuesWithControlCharactersAreRefused) {
  const auto attempt = [&](auto change) {
    SmtpControl c;
    setUpSmtp(c);
    c.setMessageText(QStringLiteral("x"));
    change(c);
    return errorOf([&] { c.setAction(SmtpControl::ActSend); });
  };
  EXPECT_EQ(attempt([](SmtpControl &c) { c.setSubject(QStringLiteral("a\r\nBcc: x@y")); }),
            ErrInvalidArgument);
  EXPECT_EQ(attempt([](SmtpControl &c) { c.setFrom(QStringLiteral("a@b>\r\nRCPT TO:<c@d")); }),
            ErrInvalidArgument);
  EXPECT_EQ(attempt([](SmtpControl &c) { c.setSendTo(QStringLiteral("101@127.0.0.1\n")); }),
            ErrInvalidArgument);
  EXPECT_EQ(attempt([](SmtpControl &c) { c.setOtherHeaders(QStringLiteral("X-A: 1\r\n\r\nX")); }),
            ErrInvalidArgument);
  EXPECT_EQ(attempt([](SmtpControl &c) { c.setOtherHeaders(QStringLiteral("X-A: 1\0\r\n")); }),
            ErrInvalidArgument);
  EXPECT_TRUE(server.receivedLines(QStringLiteral("smtp")).isEmpty());
}

// A drop while part of the message is still in the program's hands: it never reached the server
// whole, so it fails as unsent. (A message past what the system's buffers take: one that had all
// left the program before the drop may be the server's, SendOutcome.)
TEST_F(MailSim, DropMidTransferStoresNothing) {
  server.setDropAfterBytes(2000);
  const QStringList before = mailboxFiles();
  SmtpControl smtp;
  setUpSmtp(smtp);
  const qint64 size = prepareBody(smtp, 120.0);
  qint64 handed = 0;
  QObject::connect(&smtp, &SmtpControl::Transfer, [&](qint64 n) { handed = n; });
  const int error = errorOf([&] { smtp.setAction(SmtpControl::ActSend); });
  EXPECT_TRUE(error == ErrConnectionReset || error == ErrSocket) << error;
  EXPECT_LT(handed, size) << "the drop came after the whole message was handed on";
  EXPECT_FALSE(smtp.Connected());
  EXPECT_EQ(mailboxFiles(), before);
}

TEST_F(MailSim, CancelFromTheTransferEventStoresNothing) {
  const QStringList before = mailboxFiles();
  SmtpControl smtp;
  setUpSmtp(smtp);
  prepareBody(smtp, 30.0);
  QObject::connect(&smtp, &SmtpControl::Transfer,
                   [&](qint64) { smtp.setAction(SmtpControl::ActIdle); });
  EXPECT_EQ(errorOf([&] { smtp.setAction(SmtpControl::ActSend); }), ErrInterrupted);
  EXPECT_FALSE(smtp.Connected());
  // A later message on a new connection still goes through; the cut one never arrives.
  smtp.disconnect();
  prepareBody(smtp, 0.5);
  smtp.setAction(SmtpControl::ActSend);
  EXPECT_EQ(mailboxFiles().size(), before.size() + 1);
}

TEST_F(MailSim, RegistrationOfKnownAndUnknownMailboxes) {
  SmtpControl smtp;
  setUpSmtp(smtp);
  smtp.setCommand(QStringLiteral("XSET REG \"ZRK 101\" \"Yes\""));
  EXPECT_TRUE(smtp.LastReply().startsWith(QStringLiteral("250")));
  smtp.setAction(SmtpControl::ActDisconnect);
  EXPECT_EQ(errorOf([&] { smtp.setCommand(QStringLiteral("XSET REG \"ZRK 999\" \"Yes\"")); }),
            ErrServerReply);
  EXPECT_TRUE(smtp.LastReply().startsWith(QStringLiteral("5")));
  const QStringList registrations = sim::MailStore::registrationLines(dir);
  ASSERT_EQ(registrations.size(), 2);
  EXPECT_EQ(registrations[0], QStringLiteral("101\tYes\taccepted"));
  EXPECT_EQ(registrations[1], QStringLiteral("999\tYes\trefused"));
}

// A peer that spreads a reply out, a byte at a time, runs into the reply's one deadline; the
// error comes once and the connection is dropped.
TEST_F(MailSim, DrippedRepliesEndAtOneDeadline) {
  struct Case {
    const char *prefix;
    std::function<void(SmtpControl &, PopControl &)> act;
  };
  const Case cases[] = {
      {"EHLO", [](SmtpControl &smtp, PopControl &) { smtp.setAction(SmtpControl::ActConnect); }},
      {"XSET",
       [](SmtpControl &smtp, PopControl &) {
         smtp.setCommand(QStringLiteral("XSET REG \"ZRK 101\" \"Yes\""));
       }},
      {"XMSGSTATE",
       [this](SmtpControl &, PopControl &pop) {
         pop.setAction(PopControl::ActConnect);
         pop.setCommand(QStringLiteral("XMSGSTATE V%1.ZRK SAVE").arg(demoId()));
       }},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.prefix);
    // 300 ms a byte: every reply here takes several seconds, the deadline is one.
    server.faults().setMailReply(QLatin1String(c.prefix), sim::SimFaults::MailReply::Drip, 300);
    SmtpControl smtp;
    setUpSmtp(smtp);
    smtp.setTimeout(1);
    PopControl pop;
    setUpPop(pop);
    pop.setTimeout(1);
    int errors = 0;
    QObject::connect(&smtp, &SmtpControl::Error, [&] { ++errors; });
    QObject::connect(&pop, &PopControl::Error, [&] { ++errors; });
    EXPECT_EQ(errorOf([&] { c.act(smtp, pop); }), ErrReplyTimeout);
    EXPECT_EQ(errors, 1);
    EXPECT_FALSE(smtp.Connected());
    EXPECT_FALSE(pop.Connected());
    server.clearFaults();
  }
}

// A flood of continuation lines ends at the reply's caps: the client reads no more than a few
// socket buffers of it, and a later message goes through as usual.
TEST_F(MailSim, ContinuationFloodEndsAtTheReplyCaps) {
  server.faults().setMailReply(QStringLiteral("EHLO"), sim::SimFaults::MailReply::Flood);
  const QStringList before = mailboxFiles();
  SmtpControl smtp;
  setUpSmtp(smtp);
  prepareBody(smtp);
  int errors = 0;
  QObject::connect(&smtp, &SmtpControl::Error, [&] { ++errors; });
  EXPECT_EQ(errorOf([&] { smtp.setAction(SmtpControl::ActSend); }), ErrProtocol);
  EXPECT_EQ(errors, 1);
  EXPECT_FALSE(smtp.Connected());
  EXPECT_LT(server.faults().mailFloodBytes(), qint64(16) << 20);
  EXPECT_EQ(mailboxFiles(), before);

  server.clearFaults();
  smtp.setAction(SmtpControl::ActSend);
  EXPECT_EQ(mailboxFiles().size(), before.size() + 1);
}

// Lines the server sends before a command are never taken as its answer: the command is not
// sent, nothing changes on the server and the connection is dropped.
TEST_F(MailSim, LinesNobodyAskedForAreRefused) {
  // The marking itself is never answered: only the unasked "+OK" lines could look like a yes.
  server.faults().setUnaskedLines(QStringLiteral("PASS"), 2000);
  server.setSilentFrom(QStringLiteral("XMSGSTATE"));
  const QString before = demoFile();
  PopControl pop;
  setUpPop(pop);
  pop.setAction(PopControl::ActConnect);
  EXPECT_EQ(
      errorOf([&] { pop.setCommand(QStringLiteral("XMSGSTATE V%1.ZRK SAVE").arg(demoId())); }),
      ErrProtocol);
  EXPECT_FALSE(pop.Connected());
  EXPECT_TRUE(
      server.receivedLines(QStringLiteral("pop")).filter(QStringLiteral("XMSGSTATE")).isEmpty());
  EXPECT_EQ(demoFile(), before);

  server.faults().setUnaskedLines(QStringLiteral("EHLO"), 3);
  const QStringList mailbox = mailboxFiles();
  SmtpControl smtp;
  setUpSmtp(smtp);
  prepareBody(smtp);
  EXPECT_EQ(errorOf([&] { smtp.setAction(SmtpControl::ActSend); }), ErrProtocol);
  EXPECT_TRUE(
      server.receivedLines(QStringLiteral("smtp")).filter(QStringLiteral("MAIL FROM")).isEmpty());
  EXPECT_EQ(mailboxFiles(), mailbox);
}

// A second "+OK" after PASS, sent late, comes in place of the answer to the marking, with the real
// refusal right behind it: a change's answer with a line already behind it is out of step, so
// the marking fails at once and is never reported as done (a refusal that came later would be
// found by the next command or the goodbye). The same for SMTP: a late "250 OK" in place of the
// message's acceptance.
TEST_F(MailSim, AnAnswerOutOfStepFailsTheChange) {
  server.faults().setLateUnaskedLine(QStringLiteral("PASS"));
  server.setErrorReply(QStringLiteral("XMSGSTATE"), QStringLiteral("-ERR Mail store is full"));
  const QString before = demoFile();
  PopControl pop;
  setUpPop(pop);
  QStringList shown;
  QObject::connect(&pop, &PopControl::PITrail, [&](int, const QString &line) { shown << line; });
  pop.setAction(PopControl::ActConnect);
  int errors = 0;
  QObject::connect(&pop, &PopControl::Error, [&] { ++errors; });
  EXPECT_EQ(
      errorOf([&] { pop.setCommand(QStringLiteral("XMSGSTATE V%1.ZRK SAVE").arg(demoId())); }),
      ErrOutOfStep);
  EXPECT_EQ(pop.LastReply(), QStringLiteral("+OK")) << "the late line looks like a yes";
  EXPECT_EQ(errors, 1);
  EXPECT_TRUE(shown.contains(QStringLiteral("-ERR Mail store is full")));
  EXPECT_FALSE(pop.Connected());
  EXPECT_EQ(demoFile(), before);
  // A server in step says goodbye as before.
  server.clearFaults();
  pop.setAction(PopControl::ActConnect);
  pop.setAction(PopControl::ActDisconnect);

  // A message without a voice is refused ("554") by the mailbox, after the late "250 OK".
  server.faults().setLateUnaskedLine(QStringLiteral("DATA"));
  const QStringList mailbox = mailboxFiles();
  SmtpControl smtp;
  setUpSmtp(smtp);
  smtp.setMessageText(QStringLiteral("no voice here"));
  EXPECT_EQ(errorOf([&] { smtp.setAction(SmtpControl::ActSend); }), ErrOutOfStep);
  EXPECT_EQ(smtp.LastReply(), QStringLiteral("250 OK"));
  EXPECT_FALSE(smtp.Connected());
  EXPECT_EQ(mailboxFiles(), mailbox);
}

// A long recipient list and subject reach the server folded, every line within 998 octets, and
// unfold to what was given.
TEST_F(MailSim, LongHeaderLinesAreFolded) {
  QStringList emails;
  for (int i = 0; i < 70; ++i)
    emails << QStringLiteral("listener%1@outside-example-host.org").arg(i);
  const QString subject = QStringLiteral("Voice message ").repeated(80).trimmed();
  ASSERT_TRUE(sim::MailStore::keepLastMessage(dir));
  SmtpControl smtp;
  setUpSmtp(smtp, QStringLiteral("NONE@127.0.0.1"));
  smtp.setSubject(subject);
  smtp.setOtherHeaders(QStringLiteral("X-ZRKToEmail: ") + emails.join(QStringLiteral(", ")) +
                       QStringLiteral("\r\nX-ZRKFromMailbox: 101\r\n"));
  smtp.setMessageText(QStringLiteral("text only"));
  smtp.setAction(SmtpControl::ActSend);
  const QStringList outbox = sim::MailStore::outboxLines(dir);
  ASSERT_EQ(outbox.size(), 1);
  EXPECT_TRUE(outbox[0].startsWith(emails.join(QStringLiteral(", ")) + u'\t'));
  QFile last(sim::MailStore::lastMessagePath(dir));
  ASSERT_TRUE(last.open(QIODevice::ReadOnly));
  const QByteArray raw = last.readAll();
  for (const QByteArray &line : raw.split('\n'))
    EXPECT_LE(line.size(), 999) << line.left(80).constData();
  const auto parsed = parseMessage(raw);
  ASSERT_TRUE(parsed.has_value());
  EXPECT_EQ(parsed->subject, subject);
}

// A POP server played from a script, for the replies the simulator never gives: each command's
// first word picks the bytes sent back ("+OK" when the script names none), and the connection
// may be cut after them.
class ScriptedPop {
public:
  struct Reply {
    QByteArray bytes;
    bool cut = false;
  };
  ScriptedPop() {
    EXPECT_TRUE(m_server.listen(QHostAddress::LocalHost));
    QObject::connect(&m_server, &QTcpServer::newConnection, [this] {
      QTcpSocket *s = m_server.nextPendingConnection();
      s->write("+OK scripted POP ready\r\n");
      QObject::connect(s, &QTcpSocket::readyRead, s, [this, s] {
        while (s->canReadLine()) {
          const QString line = QString::fromUtf8(s->readLine()).trimmed();
          const Reply reply = replies.value(line.section(u' ', 0, 0).toUpper(),
                                            Reply{QByteArrayLiteral("+OK\r\n")});
          s->write(reply.bytes);
          if (reply.cut) {
            s->disconnectFromHost();
            return;
          }
        }
      });
    });
  }
  quint16 port() const { return m_server.serverPort(); }
  QMap<QString, Reply> replies;

private:
  QTcpServer m_server;
};

void logOn(PopControl &pop, const ScriptedPop &peer) {
  pop.setMailServer(QStringLiteral("127.0.0.1"));
  pop.setMailPort(peer.port());
  pop.setUser(QStringLiteral("ZRKPlayer"));
  pop.setPassword(QStringLiteral("secret"));
  pop.setTimeout(10);
  pop.setAction(PopControl::ActConnect);
}

// A multi-line reply is read to its closing ".", so that the next command gets its own answer.
TEST(PopReplies, MultiLineRepliesAreReadToTheirEnd) {
  struct Case {
    const char *command;
    QByteArray reply;
  };
  const Case cases[] = {
      {"CAPA", "+OK capabilities\r\nUSER\r\nTOP\r\nUIDL\r\n.\r\n"},
      {"LIST", "+OK 2 messages\r\n1 120\r\n2 200\r\n.\r\n"},
      {"LIST 1", "+OK 1 120\r\n"},
      {"UIDL", "+OK unique ids\r\n1 abc\r\n2 def\r\n.\r\n"},
      {"TOP 1 0", "+OK top\r\nSubject: a\r\n\r\n.\r\n"},
      {"RETR 1", "+OK 40 octets\r\nSubject: a\r\n\r\n..hidden dot\r\n.\r\n"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.command);
    ScriptedPop peer;
    const QString command = QString::fromLatin1(c.command);
    peer.replies[command.section(u' ', 0, 0)] = {c.reply};
    peer.replies[QStringLiteral("NOOP")] = {"-ERR not now\r\n"};
    peer.replies[QStringLiteral("XMSGSTATE")] = {"+OK V12 marked SAVE\r\n"};
    PopControl pop;
    logOn(pop, peer);
    QStringList shown;
    QObject::connect(&pop, &PopControl::PITrail, [&](int, const QString &m) { shown << m; });
    pop.setCommand(command);
    EXPECT_EQ(pop.LastReply(), QString::fromLatin1(c.reply.left(c.reply.indexOf('\r'))));
    EXPECT_FALSE(shown.contains(QStringLiteral("..hidden dot")));
    EXPECT_EQ(errorOf([&] { pop.setCommand(QStringLiteral("NOOP")); }), ErrPopRefused);
    EXPECT_EQ(pop.LastReply(), QStringLiteral("-ERR not now"));
    pop.setCommand(QStringLiteral("XMSGSTATE V12.ZRK SAVE"));
    EXPECT_EQ(pop.LastReply(), QStringLiteral("+OK V12 marked SAVE"));
    EXPECT_TRUE(pop.Connected());
  }
}

// A connection cut before the closing "." is an error, reported once, and the control is no
// longer connected.
TEST(PopReplies, CutBeforeTheEndIsAnError) {
  ScriptedPop peer;
  peer.replies[QStringLiteral("RETR")] = {"+OK 500 octets\r\nSubject: a\r\n\r\nfirst", true};
  PopControl pop;
  logOn(pop, peer);
  int errors = 0;
  QObject::connect(&pop, &PopControl::Error, [&] { ++errors; });
  EXPECT_EQ(errorOf([&] { pop.setCommand(QStringLiteral("RETR 1")); }), ErrConnectionReset);
  EXPECT_EQ(errors, 1);
  EXPECT_FALSE(pop.Connected());
}

// A POP server whose RETR sends its message a piece every 100 ms: `rate` bytes a second in lines
// of 64 characters, `size` bytes in all, then the closing "." (or, stopping, nothing more).
class DrippingPop {
public:
  DrippingPop(int rate, qint64 size, bool stops) : m_rate(rate), m_size(size), m_stops(stops) {
    EXPECT_TRUE(m_server.listen(QHostAddress::LocalHost));
    QObject::connect(&m_server, &QTcpServer::newConnection, [this] {
      QTcpSocket *s = m_server.nextPendingConnection();
      s->write("+OK dripping POP ready\r\n");
      QObject::connect(s, &QTcpSocket::readyRead, s, [this, s] {
        while (s->canReadLine()) {
          const QByteArray verb = s->readLine().trimmed().split(' ').value(0).toUpper();
          if (verb != "RETR") {
            s->write(verb == "QUIT" ? "+OK Bye\r\n" : "+OK\r\n");
            continue;
          }
          s->write("+OK message follows\r\n");
          auto *timer = new QTimer(s);
          auto sent = std::make_shared<qint64>(0);
          QObject::connect(timer, &QTimer::timeout, s, [this, s, timer, sent] {
            QByteArray piece;
            while (piece.size() < m_rate / 10 && *sent + piece.size() < m_size)
              piece += QByteArray(62, char('a' + piece.size() % 26)) + "\r\n";
            *sent += piece.size();
            s->write(piece);
            if (*sent < m_size)
              return;
            timer->stop();
            if (!m_stops)
              s->write(".\r\n");
          });
          timer->start(100);
        }
      });
    });
  }
  quint16 port() const { return m_server.serverPort(); }

private:
  int m_rate;
  qint64 m_size;
  bool m_stops;
  QTcpServer m_server;
};

// A multi-line reply is timed by its progress: each line must come within a time-out of the one
// before, and the whole at TransferPace's pace. An honest server that sends a message at 2 to 4
// KiB a second for longer than the time-out is read to its end; one that stops in the middle, or
// that drips a short line now and then, each within the time-out, fails (named row: a RETR from
// an honest server at 2-4 KiB/s failed once one time-out had passed while its data flowed).
TEST(PopReplies, AMultiLineReplyIsTimedByItsProgress) {
  const struct {
    const char *what;
    int rate; // bytes a second
    qint64 size;
    bool stops;
    int error;
  } cases[] = {
      {"honest at 2 KiB/s", 2048, 6 * 1024, false, 0},
      {"honest at 3 KiB/s", 3072, 9 * 1024, false, 0},
      {"honest at 4 KiB/s", 4096, 12 * 1024, false, 0},
      {"stopping after 2 KiB", 4096, 2 * 1024, true, ErrReplyTimeout},
      // A line of 64 bytes every 100 ms: each within the time-out, yet 640 bytes a second.
      {"dripping", 640, 64 * 1024, false, ErrReplyTimeout},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    DrippingPop peer(c.rate, c.size, c.stops);
    PopControl pop;
    pop.setMailServer(QStringLiteral("127.0.0.1"));
    pop.setMailPort(peer.port());
    pop.setUser(QStringLiteral("ZRKPlayer"));
    pop.setPassword(QStringLiteral("secret"));
    pop.setTimeout(1);
    pop.setAction(PopControl::ActConnect);
    qint64 lines = 0;
    QObject::connect(&pop, &PopControl::PITrail, [&](int direction, const QString &) {
      lines += direction == PopControl::TrailServer ? 1 : 0;
    });
    EXPECT_EQ(errorOf([&] { pop.setCommand(QStringLiteral("RETR 1")); }), c.error);
    if (c.error == 0) {
      EXPECT_EQ(lines, 1 + c.size / 64) << "the status line and every line of the message";
      EXPECT_NO_THROW(pop.setAction(PopControl::ActDisconnect));
    }
  }
}

// An SMTP server played from a script like ScriptedPop: the lines of a message, from DATA's 354
// to its ".", are taken in silence and the "." gets the script's "." answer, dotAnswerMs later
// (kNever: never; kDrop: the connection is closed instead, a moment later; kReset: it is reset at
// once, unanswered; kAnswerThenReset: the answer, then the reset at once).
class ScriptedSmtp {
public:
  static constexpr int kNever = -1;
  static constexpr int kDrop = -2;
  static constexpr int kReset = -3;
  static constexpr int kAnswerThenReset = -4;
  ScriptedSmtp() {
    EXPECT_TRUE(m_server.listen(QHostAddress::LocalHost));
    QObject::connect(&m_server, &QTcpServer::newConnection, [this] {
      QTcpSocket *s = m_server.nextPendingConnection();
      s->write("220 scripted SMTP ready\r\n");
      auto inData = std::make_shared<bool>(false);
      QObject::connect(s, &QTcpSocket::readyRead, s, [this, s, inData] {
        while (s->canReadLine()) {
          const QString line = QString::fromUtf8(s->readLine()).trimmed();
          if (*inData && line != QLatin1String("."))
            continue;
          *inData = false;
          const QString verb = line.section(u' ', 0, 0).toUpper();
          if (verb == QLatin1String(".") && dotAnswerMs != 0) {
            ++dots;
            if (dotAnswerMs == kReset || dotAnswerMs == kAnswerThenReset) {
              if (dotAnswerMs == kAnswerThenReset) {
                s->write(replies.value(QStringLiteral("."), "250 OK\r\n"));
                s->flush();
              }
              // A reset, not a close: nothing of what the client sent is acknowledged after it.
              const linger reset{1, 0};
              ::setsockopt(int(s->socketDescriptor()), SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
              s->abort();
              return;
            }
            if (dotAnswerMs == kDrop)
              QTimer::singleShot(300, s, [s] { s->disconnectFromHost(); });
            else if (dotAnswerMs > 0)
              QTimer::singleShot(dotAnswerMs, s, [this, s] {
                s->write(replies.value(QStringLiteral("."), "250 OK\r\n"));
              });
            continue;
          }
          dots += verb == QLatin1String(".") ? 1 : 0;
          s->write(replies.value(verb, verb == QLatin1String("DATA")
                                           ? QByteArrayLiteral("354 go ahead\r\n")
                                           : QByteArrayLiteral("250 OK\r\n")));
          *inData = verb == QLatin1String("DATA");
          if (verb == QLatin1String("QUIT")) {
            s->disconnectFromHost();
            return;
          }
        }
      });
    });
  }
  quint16 port() const { return m_server.serverPort(); }
  QMap<QString, QByteArray> replies;
  int dotAnswerMs = 0;
  int dots = 0; // messages ended with "."

private:
  QTcpServer m_server;
};

// A control that sends a short message to the scripted peer on port, with the time-out given.
void aimAt(SmtpControl &smtp, quint16 port, int timeout) {
  smtp.setMailServer(QStringLiteral("127.0.0.1"));
  smtp.setMailPort(port);
  smtp.setTimeout(timeout);
  smtp.setFrom(QStringLiteral("101@voice.example.org"));
  smtp.setSendTo(QStringLiteral("102@voice.example.org"));
  smtp.setMessageText(QStringLiteral("A short message.\n"));
}

// Once a message's final "." is on its way the message may be the server's: a Cancel (Action 0)
// no longer cuts the send short, its answer decides, and an answer that never comes (a silent
// server, a dropped connection) leaves the message possibly delivered, never unsent. A Cancel
// before the "." still stops the message.
TEST(SendOutcome, ACancelAfterTheFinalDotWaitsForTheServersAnswer) {
  using S = ScriptedSmtp;
  const struct {
    const char *what;
    bool cancelBeforeTheDot;
    int dotAnswerMs;
    QByteArray answer;
    int error;
    int dots;
  } cases[] = {
      {"Cancel before the dot", true, 0, "250 OK\r\n", ErrInterrupted, 0},
      {"Cancel, then a slow 250", false, 600, "250 OK\r\n", 0, 1},
      {"Cancel, then a slow refusal", false, 600, "554 No thanks\r\n", ErrServerReply, 1},
      {"Cancel, and no answer", false, S::kNever, {}, ErrDeliveryUnknown, 1},
      {"Cancel, and the connection dropped", false, S::kDrop, {}, ErrDeliveryUnknown, 1},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    ScriptedSmtp peer;
    peer.dotAnswerMs = c.dotAnswerMs;
    peer.replies[QStringLiteral(".")] = c.answer;
    SmtpControl smtp;
    smtp.setMailServer(QStringLiteral("127.0.0.1"));
    smtp.setMailPort(peer.port());
    smtp.setTimeout(1);
    smtp.setFrom(QStringLiteral("101@voice.example.org"));
    smtp.setSendTo(QStringLiteral("102@voice.example.org"));
    smtp.setMessageText(QStringLiteral("text"));
    bool cancelled = false;
    const auto cancel = [&] {
      cancelled = true;
      smtp.setAction(SmtpControl::ActIdle);
    };
    if (c.cancelBeforeTheDot)
      QObject::connect(&smtp, &SmtpControl::Transfer, cancel);
    else
      // Pressed as soon as the "." is on its way, and again while the answer is awaited.
      QObject::connect(&smtp, &SmtpControl::AwaitingAnswer, [&] {
        cancel();
        QTimer::singleShot(100, &smtp, cancel);
      });
    QString description;
    QObject::connect(&smtp, &SmtpControl::Error,
                     [&](int, const QString &text) { description = text; });
    EXPECT_EQ(errorOf([&] { smtp.setAction(SmtpControl::ActSend); }), c.error)
        << description.toStdString();
    EXPECT_TRUE(cancelled);
    QTest::qWait(100);
    EXPECT_EQ(peer.dots, c.dots);
    if (c.error == ErrDeliveryUnknown) {
      EXPECT_TRUE(description.contains(QLatin1String("may have been delivered")))
          << description.toStdString();
    }
  }
}

// Only a 2xx to the message's final "." says the server took it: a 354 there (named row: it was
// taken as sent while the server kept nothing) or any other reply out of the exchange's rules is
// a refusal, and the connection is not used again.
TEST(SendOutcome, OnlyA2xxToTheFinalDotIsSent) {
  const struct {
    QByteArray answer;
    int error;
  } cases[] = {
      {"354 Start mail input; end with <CRLF>.<CRLF>\r\n", ErrServerReply},
      {"334 VXNlcm5hbWU6\r\n", ErrServerReply},
      {"452 Insufficient system storage\r\n", ErrServerReply},
      {"250 Message accepted\r\n", 0},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.answer.trimmed().toStdString());
    ScriptedSmtp peer;
    peer.replies[QStringLiteral(".")] = c.answer;
    SmtpControl smtp;
    aimAt(smtp, peer.port(), 2);
    const int error = errorOf([&] { smtp.setAction(SmtpControl::ActSend); });
    EXPECT_EQ(error, c.error);
    EXPECT_EQ(smtp.LastReply(), QString::fromLatin1(c.answer.trimmed()));
    EXPECT_EQ(peer.dots, 1);
    // A refusal the exchange knows (4xx, 5xx) leaves the session usable; a reply out of its
    // rules does not.
    EXPECT_EQ(smtp.Connected(), !c.answer.startsWith('3'));
  }
}

// A server that takes the whole message and then resets the connection, with its answer sent or
// not: every byte of the message, its "." included, had left the program, so the server may hold
// it and the send is never reported as not sent, run after run (a reset acknowledges nothing, so
// the system still counts the last bytes as not taken).
TEST(SendOutcome, AResetAfterTheServerTookTheMessageIsNeverNotSent) {
  using S = ScriptedSmtp;
  const struct {
    const char *what;
    int dotAnswerMs;
    QList<int> outcomes; // the errors that may come
  } cases[] = {
      {"reset without an answer", S::kReset, {ErrDeliveryUnknown}},
      {"250, then the reset", S::kAnswerThenReset, {0, ErrDeliveryUnknown}},
  };
  for (const auto &c : cases) {
    for (int run = 0; run < 20; ++run) {
      SCOPED_TRACE(std::string(c.what) + ", run " + std::to_string(run));
      ScriptedSmtp peer;
      peer.dotAnswerMs = c.dotAnswerMs;
      SmtpControl smtp;
      aimAt(smtp, peer.port(), 2);
      QString description;
      QObject::connect(&smtp, &SmtpControl::Error,
                       [&](int, const QString &text) { description = text; });
      const int error = errorOf([&] { smtp.setAction(SmtpControl::ActSend); });
      EXPECT_TRUE(c.outcomes.contains(error)) << error << " " << description.toStdString();
      EXPECT_EQ(peer.dots, 1);
    }
  }
}

// A refusal that comes one answer late, after a line that looked like the answer, and is read
// together with the goodbye's own answer: the goodbye fails as out of step, so that the request
// is never reported as done.
TEST(LateRefusals, FoundWithTheGoodbyeFailIt) {
  struct Case {
    const char *what;
    bool pop;
    const char *command; // empty: a message is sent
    QMap<QString, QByteArray> replies;
  };
  const Case cases[] = {
      {"POP marking refused late",
       true,
       "XMSGSTATE V12.ZRK SAVE",
       {{QStringLiteral("XMSGSTATE"), "+OK\r\n"},
        {QStringLiteral("QUIT"), "-ERR Mail store is full\r\n+OK Bye\r\n"}}},
      {"POP look-up refused late, the goodbye unanswered",
       true,
       "XVPIMCHECK 5001",
       {{QStringLiteral("XVPIMCHECK"), "+Ok 5001@voice.example.org\r\n"},
        {QStringLiteral("QUIT"), "-ERR 5001 is not a networked mailbox\r\n"}}},
      {"SMTP registration refused after a second 250 to EHLO",
       false,
       "XSET REG \"ZRK 999\" \"Yes\"",
       {{QStringLiteral("XSET"), "250 OK\r\n"},
        {QStringLiteral("QUIT"), "550 Mailbox 999 is not known\r\n221 Bye\r\n"}}},
      {"SMTP message refused late",
       false,
       "",
       {{QStringLiteral("."), "250 OK\r\n"},
        {QStringLiteral("QUIT"), "554 No voice message attached\r\n221 Bye\r\n"}}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    int error = 0;
    if (c.pop) {
      ScriptedPop peer;
      for (auto it = c.replies.cbegin(); it != c.replies.cend(); ++it)
        peer.replies[it.key()] = {it.value()};
      PopControl pop;
      logOn(pop, peer);
      pop.setTimeout(2);
      pop.setCommand(QString::fromLatin1(c.command));
      error = errorOf([&] { pop.setAction(PopControl::ActDisconnect); });
      EXPECT_FALSE(pop.Connected());
    } else {
      ScriptedSmtp peer;
      peer.replies = c.replies;
      SmtpControl smtp;
      smtp.setMailServer(QStringLiteral("127.0.0.1"));
      smtp.setMailPort(peer.port());
      smtp.setTimeout(2);
      smtp.setFrom(QStringLiteral("101@voice.example.org"));
      smtp.setSendTo(QStringLiteral("102@voice.example.org"));
      smtp.setMessageText(QStringLiteral("text"));
      if (*c.command)
        smtp.setCommand(QString::fromLatin1(c.command));
      else
        smtp.setAction(SmtpControl::ActSend);
      error = errorOf([&] { smtp.setAction(SmtpControl::ActDisconnect); });
      EXPECT_FALSE(smtp.Connected());
    }
    EXPECT_EQ(error, ErrOutOfStep);
  }
}

// A server of any of the three protocols that answers every command with a yes and, when told,
// sends lines nobody asked for, then closes the connection or not: a server ending an idle or
// busy session by itself, or one whose answers come out of step.
class UnaskingPeer {
public:
  enum Kind { Ftp, Smtp, Pop };
  explicit UnaskingPeer(Kind kind) : m_kind(kind) {
    EXPECT_TRUE(m_server.listen(QHostAddress::LocalHost));
    QObject::connect(&m_server, &QTcpServer::newConnection, [this] {
      m_client = m_server.nextPendingConnection();
      m_client->write(m_kind == Pop ? "+OK ready\r\n" : "220 ready\r\n");
      QObject::connect(m_client, &QTcpSocket::readyRead, m_client, [this] {
        while (m_client->canReadLine()) {
          const QByteArray line = m_client->readLine().trimmed();
          received << QString::fromUtf8(line);
          m_client->write(answer(line.split(' ').value(0).toUpper()));
        }
      });
    });
  }
  quint16 port() const { return m_server.serverPort(); }
  void sendUnasked(const QByteArray &lines, bool close) {
    m_client->write(lines);
    if (close)
      m_client->disconnectFromHost();
  }
  QStringList received;

private:
  QByteArray answer(const QByteArray &verb) const {
    if (m_kind == Pop)
      return "+OK\r\n";
    if (verb == "QUIT")
      return "221 Bye\r\n";
    if (m_kind == Smtp)
      return "250 OK\r\n";
    if (verb == "USER")
      return "230 Logged on\r\n";
    if (verb == "PWD")
      return "257 \"/\" is the current folder\r\n";
    return "200 OK\r\n";
  }

  Kind m_kind;
  QTcpServer m_server;
  QTcpSocket *m_client = nullptr;
};

// A "421" (on POP, a "-ERR" after which the server closes) that comes unasked is the server
// ending the session, which it may do at any time, also after a change its own answer settled
// (the server's idle time-out): the next command fails, unsent, as a closed connection with the
// server's own text, and the goodbye just closes (on POP, where QUIT would have kept the
// change, the session ended before it leaves the change unknown). Any other unasked line still
// leaves the exchange out of step.
TEST(UnaskedLines, TheServersClosingMessageIsReportedAsSuchInEveryProtocol) {
  using P = UnaskingPeer;
  const struct {
    const char *what;
    P::Kind kind;
    QByteArray unasked;
    bool close;
    bool goodbye; // else a command
    int error;
    bool afterChange = false; // a change, answered in step, comes first
  } cases[] = {
      {"FTP idle time-out after a change", P::Ftp, "421 Timeout.\r\n", true, false,
       ErrConnectionReset, true},
      {"FTP idle time-out after a change, goodbye", P::Ftp, "421 Timeout.\r\n", true, true, 0,
       true},
      {"SMTP idle time-out after a change", P::Smtp, "421 mail.example.org Idle timeout\r\n", false,
       false, ErrConnectionReset, true},
      {"SMTP idle time-out after a change, goodbye", P::Smtp,
       "421 mail.example.org Idle timeout\r\n", true, true, 0, true},
      {"POP inactivity after a change", P::Pop, "-ERR Disconnected for inactivity.\r\n", true,
       false, ErrConnectionReset, true},
      {"POP inactivity after a change, goodbye", P::Pop, "-ERR Disconnected for inactivity.\r\n",
       true, true, ErrConnectionReset, true},
      {"FTP idle time-out", P::Ftp, "421 Timeout.\r\n", true, false, ErrConnectionReset},
      {"FTP closing, goodbye", P::Ftp, "421 Timeout.\r\n", false, true, 0},
      {"FTP idle time-out, not yet closed", P::Ftp, "421 Timeout.\r\n", false, false,
       ErrConnectionReset},
      {"FTP late answer", P::Ftp, "550 Late\r\n", false, false, ErrOutOfStep},
      {"FTP late answer, goodbye", P::Ftp, "550 Late\r\n", false, true, ErrOutOfStep},
      {"SMTP idle time-out", P::Smtp, "421 mail.example.org Idle timeout\r\n", false, false,
       ErrConnectionReset},
      {"SMTP shutting down, two lines", P::Smtp,
       "421-mail.example.org shutting down\r\n421 closing transmission channel\r\n", false, false,
       ErrConnectionReset},
      {"SMTP closing, goodbye", P::Smtp, "421 mail.example.org Idle timeout\r\n", false, true, 0},
      {"SMTP late answer", P::Smtp, "250 OK\r\n", false, false, ErrProtocol},
      {"SMTP late answer and closing", P::Smtp, "554 Refused\r\n421 Bye\r\n", false, true,
       ErrOutOfStep},
      {"POP inactivity", P::Pop, "-ERR Disconnected for inactivity.\r\n", true, false,
       ErrConnectionReset},
      {"POP late refusal", P::Pop, "-ERR Mail store is full\r\n", false, false, ErrProtocol},
      {"POP late refusal, goodbye", P::Pop, "-ERR Mail store is full\r\n", false, true,
       ErrOutOfStep},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    P peer(c.kind);
    std::unique_ptr<plat::net::ProtocolControl> control;
    std::function<void()> command;
    std::function<void()> change;
    std::function<void()> goodbye;
    std::function<bool()> connected;
    if (c.kind == P::Ftp) {
      auto ftp = std::make_unique<plat::net::FtpControl>();
      ftp->setRemoteHost(QStringLiteral("127.0.0.1"));
      ftp->setRemotePort(peer.port());
      ftp->setUser(QStringLiteral("101"));
      ftp->setPassword(QStringLiteral("1234"));
      ftp->setTimeout(2);
      ftp->setAction(plat::net::FtpControl::ActLogon);
      command = [f = ftp.get()] { f->setCommand(QStringLiteral("NOOP")); };
      change = [f = ftp.get()] { f->setCommand(QStringLiteral("DELE a.wav")); };
      goodbye = [f = ftp.get()] { f->setAction(plat::net::FtpControl::ActLogoff); };
      connected = [f = ftp.get()] { return f->Connected(); };
      control = std::move(ftp);
    } else if (c.kind == P::Smtp) {
      auto smtp = std::make_unique<SmtpControl>();
      smtp->setMailServer(QStringLiteral("127.0.0.1"));
      smtp->setMailPort(peer.port());
      smtp->setTimeout(2);
      smtp->setAction(SmtpControl::ActConnect);
      command = [m = smtp.get()] { m->setCommand(QStringLiteral("NOOP")); };
      change = [m = smtp.get()] { m->setCommand(QStringLiteral("XSET REG \"ZRK 101\" \"Yes\"")); };
      goodbye = [m = smtp.get()] { m->setAction(SmtpControl::ActDisconnect); };
      connected = [m = smtp.get()] { return m->Connected(); };
      control = std::move(smtp);
    } else {
      auto pop = std::make_unique<PopControl>();
      pop->setMailServer(QStringLiteral("127.0.0.1"));
      pop->setMailPort(peer.port());
      pop->setUser(QStringLiteral("ZRKPlayer"));
      pop->setPassword(QStringLiteral("secret"));
      pop->setTimeout(2);
      pop->setAction(PopControl::ActConnect);
      command = [p = pop.get()] { p->setCommand(QStringLiteral("NOOP")); };
      change = [p = pop.get()] { p->setCommand(QStringLiteral("XMSGSTATE V12.ZRK SAVE")); };
      goodbye = [p = pop.get()] { p->setAction(PopControl::ActDisconnect); };
      connected = [p = pop.get()] { return p->Connected(); };
      control = std::move(pop);
    }
    QString description;
    QObject::connect(control.get(), &plat::net::ProtocolControl::Error,
                     [&](int, const QString &text) { description = text; });
    if (c.afterChange) {
      EXPECT_EQ(errorOf(change), 0) << description.toStdString();
    }
    peer.sendUnasked(c.unasked, c.close);
    QTest::qWait(200); // the lines (and the close) have come
    EXPECT_EQ(errorOf(c.goodbye ? goodbye : command), c.error) << description.toStdString();
    EXPECT_FALSE(peer.received.contains(QStringLiteral("NOOP")));
    EXPECT_FALSE(connected());
    if (c.error == ErrConnectionReset) {
      const QString last =
          QString::fromUtf8(c.unasked).trimmed().section(QStringLiteral("\r\n"), -1);
      EXPECT_TRUE(description.contains(last)) << description.toStdString();
    }
    if (c.goodbye && c.error == 0) {
      EXPECT_FALSE(peer.received.contains(QStringLiteral("QUIT")));
    }
  }
}

// A strict SMTP server nobody here wrote (aiosmtpd: ASCII only, no SMTPUTF8, lines within RFC
// 5321's limit) keeps each message it takes and what Python's email package finds in it.
// With "no-ehlo" it refuses EHLO, as an old server does, and takes HELO with a domain alone
// (RFC 5321 4.1.1.1), as a strict one does.
const char *const kStrictSmtp = R"PY(
import asyncio, email, email.policy, json, os, re, sys, threading
from aiosmtpd.smtp import SMTP

out = sys.argv[1]
no_ehlo = sys.argv[2:] == ['no-ehlo']
DOMAIN = re.compile(r'[A-Za-z0-9]([A-Za-z0-9-]*[A-Za-z0-9])?(\.[A-Za-z0-9]([A-Za-z0-9-]*[A-Za-z0-9])?)*')

class OldSmtp(SMTP):
    async def smtp_EHLO(self, hostname):
        await self.push('502 5.5.1 EHLO not implemented')

class Keep:
    async def handle_HELO(self, server, session, envelope, hostname):
        if not DOMAIN.fullmatch(hostname):
            return '501 5.5.2 HELO takes a domain name'
        session.host_name = hostname
        return '250 ' + server.hostname

    async def handle_DATA(self, server, session, envelope):
        raw = envelope.original_content
        msg = email.message_from_bytes(raw, policy=email.policy.default)
        defects, text = [], ''
        for part in msg.walk():
            defects += [repr(d) for d in part.defects]
            for name, value in part.items():
                defects += ['%s: %r' % (name, d) for d in getattr(value, 'defects', ())]
            if part.get_content_type() == 'text/plain':
                text += part.get_content()
        n = len([f for f in os.listdir(out) if f.endswith('.json')])
        report = {'from': envelope.mail_from, 'to': envelope.rcpt_tos, 'defects': defects,
                  'helo': session.host_name, 'ids': msg.get_all('Message-ID', []),
                  'longest': max(len(line) for line in raw.split(b'\r\n')), 'text': text,
                  'headers': {k: str(v) for k, v in msg.items()},
                  'head': raw.split(b'\r\n\r\n', 1)[0].decode('ascii', 'replace')}
        with open(os.path.join(out, 'tmp'), 'w') as f:
            json.dump(report, f)
        os.replace(os.path.join(out, 'tmp'), os.path.join(out, '%d.json' % n))
        return '250 Message accepted'

# It binds port 0 itself and says the port it got.
loop = asyncio.new_event_loop()
server = loop.run_until_complete(loop.create_server(
    lambda: (OldSmtp if no_ehlo else SMTP)(Keep(), decode_data=True, enable_SMTPUTF8=False,
                                           loop=loop),
    host='127.0.0.1', port=0))
threading.Thread(target=loop.run_forever, daemon=True).start()
print(server.sockets[0].getsockname()[1], flush=True)
sys.stdin.read()
)PY";

// A link that takes what the client sends at a fixed rate, as a slow uplink does: the proxy reads
// the client's bytes no faster than the rate (its receive buffer kept small, so the client's
// system holds the rest unacknowledged) and passes the server's answers on at once.
const char *const kRateProxy = R"PY(
import socket, sys, threading, time

upstream, rate = int(sys.argv[1]), int(sys.argv[2])
listener = socket.socket()
listener.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, 4096)
listener.bind(('127.0.0.1', 0))
listener.listen(8)

def carry(src, dst, limited):
    start, moved = time.monotonic(), 0
    try:
        while True:
            if limited:
                ahead = moved / rate - (time.monotonic() - start)
                if ahead > 0:
                    time.sleep(ahead)
            data = src.recv(max(1, min(1024, rate // 16)) if limited else 65536)
            if not data:
                break
            dst.sendall(data)
            moved += len(data)
    except OSError:
        pass
    try:
        dst.shutdown(socket.SHUT_WR)
    except OSError:
        pass

def accept():
    while True:
        client, _ = listener.accept()
        server = socket.create_connection(('127.0.0.1', upstream))
        threading.Thread(target=carry, args=(client, server, True), daemon=True).start()
        threading.Thread(target=carry, args=(server, client, False), daemon=True).start()

threading.Thread(target=accept, daemon=True).start()
print(listener.getsockname()[1], flush=True)
sys.stdin.read()
)PY";

// A relay to the server that passes everything on, until the server answers a message: then the
// client's connection is reset, the answer passed on first ("pass") or lost ("lose"). The server
// has taken the message by then; its answer never reaches the client, or comes with the reset.
const char *const kResettingRelay = R"PY(
import select, socket, struct, sys, threading

upstream, mode = int(sys.argv[1]), sys.argv[2]
listener = socket.socket()
listener.bind(('127.0.0.1', 0))
listener.listen(8)

# One thread a connection, both ways: a close from another thread would wait for its read.
def serve(client):
    server = socket.create_connection(('127.0.0.1', upstream))
    data, ended, tail, answer = False, False, b'', b''
    while True:
        ready, _, _ = select.select([client, server], [], [])
        if client in ready:
            chunk = client.recv(65536)
            if not chunk:
                break
            if data:
                tail = (tail + chunk)[-5:]
                if tail == b'\r\n.\r\n':
                    data, ended = False, True
            server.sendall(chunk)
        if server in ready:
            chunk = server.recv(65536)
            if not chunk:
                break
            if not ended:
                data = data or b'\r\n354' in b'\r\n' + chunk
                client.sendall(chunk)
                continue
            answer += chunk
            if not answer.endswith(b'\r\n') or answer.split(b'\r\n')[-2][3:4] == b'-':
                continue
            if mode == 'pass':
                client.sendall(answer)
            client.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack('ii', 1, 0))
            break
    client.close()
    server.close()

def accept():
    while True:
        client, _ = listener.accept()
        threading.Thread(target=serve, args=(client,), daemon=True).start()

threading.Thread(target=accept, daemon=True).start()
print(listener.getsockname()[1], flush=True)
sys.stdin.read()
)PY";

class OutsideSmtp : public ::testing::Test {
protected:
  void SetUp() override {
    dir = suite::test::freshDir(
        QString::fromLatin1(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    port = suite::test::startPortPeer(peer, kStrictSmtp, {dir});
    ASSERT_NE(port, 0) << "no aiosmtpd peer (python3, python3-aiosmtpd, scripts/install-deps): "
                       << peer.readAllStandardError().constData();
  }
  void TearDown() override { suite::test::stopPortPeer(peer); }
  // The server again, with its options.
  void restart(const QStringList &options) {
    suite::test::stopPortPeer(peer);
    port = suite::test::startPortPeer(peer, kStrictSmtp, QStringList{dir} + options);
    ASSERT_NE(port, 0) << peer.readAllStandardError().constData();
  }
  void setUp(SmtpControl &smtp) {
    smtp.setMailServer(QStringLiteral("127.0.0.1"));
    smtp.setMailPort(port);
    smtp.setTimeout(10);
    smtp.setFrom(QStringLiteral("101@mail.voice-server.org"));
    smtp.setSendTo(QStringLiteral("102@mail.voice-server.org"));
    smtp.setSubject(QStringLiteral("Voice message"));
    smtp.setMessageText(QStringLiteral("text"));
  }
  QStringList reports() const {
    return QDir(dir).entryList({QStringLiteral("*.json")}, QDir::Files, QDir::Name);
  }
  QJsonObject report(int n) const {
    QFile f(dir + QStringLiteral("/%1.json").arg(n));
    EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << n;
    return QJsonDocument::fromJson(f.readAll()).object();
  }
  // Starts a proxy to the server that takes the client's bytes at so many a second; its port.
  quint16 startRateProxy(int bytesPerSecond) {
    const quint16 proxyPort = suite::test::startPortPeer(
        proxy, kRateProxy, {QString::number(port), QString::number(bytesPerSecond)});
    EXPECT_NE(proxyPort, 0) << proxy.readAllStandardError().constData();
    return proxyPort;
  }
  void stopRateProxy() { suite::test::stopPortPeer(proxy); }
  // Starts a relay to the server that resets the client's connection once the server answers a
  // message (kResettingRelay); its port.
  quint16 startResettingRelay(const char *mode) {
    const quint16 relayPort = suite::test::startPortPeer(
        proxy, kResettingRelay, {QString::number(port), QString::fromLatin1(mode)});
    EXPECT_NE(relayPort, 0) << proxy.readAllStandardError().constData();
    return relayPort;
  }
  QString dir;
  quint16 port = 0;
  QProcess peer;
  QProcess proxy;
};

TEST_F(OutsideSmtp, SendsAndIsRefusedAndTimesOut) {
  SmtpControl smtp;
  setUp(smtp);
  smtp.setSendTo(QStringLiteral("a@example.org, b@example.org"));
  smtp.setSubject(QStringLiteral("Grüße"));
  smtp.setMessageText(QStringLiteral("first\n.hidden dot\nlast"));
  smtp.setAction(SmtpControl::ActSend);
  // The server does not know the registration command.
  EXPECT_EQ(errorOf([&] { smtp.setCommand(QStringLiteral("XSET REG \"ZRK 101\" \"Yes\"")); }),
            ErrServerReply);
  smtp.setAction(SmtpControl::ActDisconnect);
  const QJsonObject sent = report(0);
  EXPECT_TRUE(sent[QStringLiteral("text")].toString().contains(QStringLiteral("\n.hidden dot")));
  EXPECT_EQ(sent[QStringLiteral("headers")][QStringLiteral("Subject")].toString(),
            QStringLiteral("Grüße"));
  EXPECT_TRUE(sent[QStringLiteral("defects")].toArray().isEmpty());
  EXPECT_EQ(sent[QStringLiteral("to")].toArray().size(), 2);

  // A stopped peer: the connection is refused; a peer that says nothing: the time-out.
  peer.kill();
  peer.waitForFinished();
  EXPECT_EQ(errorOf([&] { smtp.setAction(SmtpControl::ActConnect); }), ErrConnectionRefused);
  QTcpServer mute;
  ASSERT_TRUE(mute.listen(QHostAddress::LocalHost));
  smtp.setMailPort(mute.serverPort());
  smtp.setTimeout(1);
  EXPECT_EQ(errorOf([&] { smtp.setAction(SmtpControl::ActConnect); }), ErrReplyTimeout);
}

// The client greets with its own name, RFC 5321's way: this machine's fully qualified name, or
// else the address literal of its end of the connection, never "localhost"; every message
// carries one Message-ID of its own, and one given in OtherHeaders is kept alone.
TEST_F(OutsideSmtp, GreetsWithItsOwnNameAndGivesEveryMessageAnId) {
  SmtpControl smtp;
  setUp(smtp);
  smtp.setAction(SmtpControl::ActSend);
  smtp.setAction(SmtpControl::ActSend);
  smtp.setOtherHeaders(QStringLiteral("Message-ID: <given.1@mail.voice-server.org>\r\n"));
  smtp.setAction(SmtpControl::ActSend);
  smtp.setAction(SmtpControl::ActDisconnect);
  ASSERT_EQ(reports().size(), 3);
  const QString own = plat::mail::ownDomainName();
  const QString helo = report(0)[QStringLiteral("helo")].toString();
  EXPECT_EQ(helo, own.isEmpty() ? QStringLiteral("[127.0.0.1]") : own);
  EXPECT_NE(helo.toLower(), QStringLiteral("localhost"));
  static const QRegularExpression idForm(
      QStringLiteral("^<[A-Za-z0-9!#$%&'*+/=?^_`{|}~.-]+@[A-Za-z0-9.-]+>$"));
  QStringList ids;
  for (int n = 0; n < 3; ++n) {
    const QJsonObject sent = report(n);
    EXPECT_TRUE(sent[QStringLiteral("defects")].toArray().isEmpty()) << n;
    const QJsonArray found = sent[QStringLiteral("ids")].toArray();
    ASSERT_EQ(found.size(), 1) << n;
    ids << found[0].toString();
    EXPECT_TRUE(idForm.match(ids.last()).hasMatch()) << ids.last().toStdString();
  }
  EXPECT_NE(ids[0], ids[1]);
  EXPECT_EQ(ids[2], QStringLiteral("<given.1@mail.voice-server.org>"));
}

// A server that refuses EHLO is greeted with HELO, which takes a domain, never an address
// literal: the machine's fully qualified name, or else its host name. A strict one refuses
// "HELO [127.0.0.1]".
TEST_F(OutsideSmtp, AServerThatRefusesEhloIsGreetedWithHeloAndTheHostsName) {
  restart({QStringLiteral("no-ehlo")});
  SmtpControl smtp;
  setUp(smtp);
  QStringList sent;
  QObject::connect(&smtp, &SmtpControl::PITrail, [&](int direction, const QString &line) {
    if (direction == SmtpControl::TrailClient)
      sent << line;
  });
  EXPECT_EQ(errorOf([&] { smtp.setAction(SmtpControl::ActSend); }), 0);
  smtp.setAction(SmtpControl::ActDisconnect);
  ASSERT_EQ(reports().size(), 1);
  const QString own = plat::mail::ownDomainName();
  const QString helo = report(0)[QStringLiteral("helo")].toString();
  EXPECT_EQ(helo, own.isEmpty() ? QHostInfo::localHostName() : own);
  EXPECT_FALSE(helo.startsWith(u'['));
  EXPECT_EQ(
      sent.filter(QRegularExpression(QStringLiteral("^(EHLO|HELO) "))),
      QStringList({QStringLiteral("EHLO ") + (own.isEmpty() ? QStringLiteral("[127.0.0.1]") : own),
                   QStringLiteral("HELO ") + helo}));
}

// Long recipient lists and subjects reach a strict server folded: every line within 998 octets,
// no defect, each header unfolding to what was given.
TEST_F(OutsideSmtp, LongHeaderLinesAreFoldedForAStrictServer) {
  QStringList emails;
  for (int i = 0; i < 70; ++i)
    emails << QStringLiteral("listener%1@outside-example-host.org").arg(i);
  QStringList mailboxes;
  for (int i = 0; i < 37; ++i)
    mailboxes << QStringLiteral("%1@mail.voice-server.org").arg(1000 + i);
  const QString wave = dir + QStringLiteral("/VoiceMsg.wav");
  QFile f(wave);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(sim::waveTone(0.5, 300.0));
  f.close();
  MimeEncoder encoder;
  encoder.addTextPart(QStringLiteral("For the outside listeners."));
  encoder.addFilePart(wave, QStringLiteral("audio/x-wav"));
  const QString body = dir + QStringLiteral("/NewMsg.Mime");
  const QString mimeHeaders = encoder.encodeToFile(body);
  const QString subjects[] = {QStringLiteral("Voice message ").repeated(80).trimmed(),
                              QStringLiteral("x").repeated(1100)};
  int n = 0;
  for (const QString &subject : subjects) {
    SmtpControl smtp;
    setUp(smtp);
    smtp.setSendTo(mailboxes.join(QStringLiteral(", ")));
    smtp.setSubject(subject);
    smtp.setOtherHeaders(QStringLiteral("X-ZRKToEmail: ") + emails.join(QStringLiteral(", ")) +
                         QStringLiteral("\r\nX-ZRKToMailbox: 1000 1001\r\nX-ZRKFromMailbox: 101"
                                        "\r\nX-ZRKFromEmail: \r\n") +
                         mimeHeaders);
    smtp.setMessageFile(body);
    smtp.setAction(SmtpControl::ActSend);
    smtp.setAction(SmtpControl::ActDisconnect);
    const QJsonObject sent = report(n++);
    EXPECT_LE(sent[QStringLiteral("longest")].toInt(), 998);
    EXPECT_TRUE(sent[QStringLiteral("defects")].toArray().isEmpty())
        << QJsonDocument(sent[QStringLiteral("defects")].toArray()).toJson().constData();
    const QJsonObject headers = sent[QStringLiteral("headers")].toObject();
    EXPECT_EQ(headers[QStringLiteral("Subject")].toString(), subject);
    EXPECT_EQ(headers[QStringLiteral("X-ZRKToEmail")].toString(),
              emails.join(QStringLiteral(", ")));
    EXPECT_EQ(headers[QStringLiteral("To")].toString().count(u'@'), 37);
    EXPECT_EQ(headers[QStringLiteral("X-ZRKFromEmail")].toString(), QString());
    EXPECT_EQ(sent[QStringLiteral("to")].toArray().size(), 37);
  }
}

// An address outside ASCII is refused before anything is sent; the same message with ASCII
// addresses goes through the same strict server.
TEST_F(OutsideSmtp, AddressesOutsideAsciiAreRefusedBeforeSending) {
  const std::function<void(SmtpControl &)> changes[] = {
      [](SmtpControl &c) {
        c.setOtherHeaders(QStringLiteral("X-ZRKFromEmail: jürgen@example.org\r\n"));
      },
      [](SmtpControl &c) {
        c.setOtherHeaders(QStringLiteral("X-ZRKToEmail: ann@example.org, zoë@exämple.org\r\n"
                                         "X-ZRKFromEmail: me@example.org\r\n"));
      },
      [](SmtpControl &c) { c.setFrom(QStringLiteral("jürgen@example.org")); },
      [](SmtpControl &c) { c.setSendTo(QStringLiteral("102@example.org, 10ö@example.org")); },
  };
  for (const auto &change : changes) {
    SmtpControl smtp;
    setUp(smtp);
    change(smtp);
    int errors = 0;
    QObject::connect(&smtp, &SmtpControl::Error, [&] { ++errors; });
    EXPECT_EQ(errorOf([&] { smtp.setAction(SmtpControl::ActSend); }), ErrInvalidArgument);
    EXPECT_EQ(errors, 1);
    EXPECT_FALSE(smtp.Connected());
  }
  SmtpControl smtp;
  setUp(smtp);
  smtp.setOtherHeaders(QStringLiteral("X-ZRKFromEmail: juergen@example.org\r\n"));
  smtp.setAction(SmtpControl::ActSend);
  smtp.setAction(SmtpControl::ActDisconnect);
  EXPECT_EQ(reports(), QStringList{QStringLiteral("0.json")});
}

// An honest server behind a slow link takes the whole message and says so: the body's pace and
// the final answer's time-out count from what the server acknowledged, so a message whose tail
// takes about five seconds to cross (past what the proxy's buffers hold) succeeds with a
// time-out of two.
TEST_F(OutsideSmtp, SlowLinksDeliverTheWholeMessage) {
  const int rates[] = {2 * 1024, 16 * 1024, 32 * 1024}; // bytes a second
  int n = 0;
  for (const int rate : rates) {
    SCOPED_TRACE(rate);
    const quint16 proxied = startRateProxy(rate);
    ASSERT_NE(proxied, 0);
    // In lines as a mail body has them (letters, not numbers: the run's scan for passwords left
    // in clear reads what the server kept).
    QString text;
    const qsizetype size = qsizetype(rate) * 5 + 8 * 1024;
    for (int line = 0; text.size() < size; ++line)
      text += QStringLiteral("line %1 of the slow message ")
                  .arg(QChar(u'a' + line % 26))
                  .leftJustified(70, u'.') +
              u'\n';
    SmtpControl smtp;
    setUp(smtp);
    smtp.setMailPort(proxied);
    smtp.setTimeout(2);
    smtp.setMessageText(text);
    const int error = errorOf([&] {
      smtp.setAction(SmtpControl::ActSend);
      smtp.setAction(SmtpControl::ActDisconnect);
    });
    stopRateProxy();
    EXPECT_EQ(error, 0);
    ASSERT_EQ(reports().size(), n + 1);
    EXPECT_EQ(report(n)[QStringLiteral("text")].toString().remove(u'\r'), text);
    ++n;
  }
}

// The strict server takes each message, and its connection is then reset with its answer lost
// or just behind it: every byte of the message, its "." included, had left the program, so the
// send is never reported as not sent (it is sent, or may have been delivered), run after run,
// and the server holds every message. A reset acknowledges nothing, so the system still counts
// the last bytes as not taken: that count decides nothing.
TEST_F(OutsideSmtp, AResetAfterTheServerTookTheMessageIsNeverNotSent) {
  const struct {
    const char *mode;
    QList<int> outcomes; // the errors that may come
  } cases[] = {{"lose", {ErrDeliveryUnknown}}, {"pass", {0, ErrDeliveryUnknown}}};
  int held = 0;
  for (const auto &c : cases) {
    const quint16 relay = startResettingRelay(c.mode);
    ASSERT_NE(relay, 0);
    for (int run = 0; run < 20; ++run) {
      SCOPED_TRACE(std::string(c.mode) + ", run " + std::to_string(run));
      SmtpControl smtp;
      setUp(smtp);
      smtp.setMailPort(relay);
      smtp.setTimeout(5);
      smtp.setSubject(QStringLiteral("Reset %1 %2").arg(QLatin1String(c.mode)).arg(run));
      QString description;
      QObject::connect(&smtp, &SmtpControl::Error,
                       [&](int, const QString &text) { description = text; });
      const int error = errorOf([&] { smtp.setAction(SmtpControl::ActSend); });
      EXPECT_TRUE(c.outcomes.contains(error)) << error << " " << description.toStdString();
      EXPECT_EQ(reports().size(), ++held);
    }
    suite::test::stopPortPeer(proxy);
  }
}

// Subjects reach a strict server as given, in header lines within 78 octets and encoded words
// within 75 characters: a literal encoded word, long unbroken words.
TEST_F(OutsideSmtp, SubjectsArriveAsGivenWithinTheLineLimits) {
  const QString subjects[] = {QStringLiteral("=?utf-8?q?abc?="),
                              QStringLiteral("Re: =?utf-8?q?abc?= and more"),
                              QStringLiteral("x").repeated(300),
                              QStringLiteral("Grüße ") + QStringLiteral("ü").repeated(200)};
  int n = 0;
  for (const QString &subject : subjects) {
    SCOPED_TRACE(subject.left(30).toStdString());
    SmtpControl smtp;
    setUp(smtp);
    smtp.setSubject(subject);
    smtp.setAction(SmtpControl::ActSend);
    smtp.setAction(SmtpControl::ActDisconnect);
    const QJsonObject sent = report(n++);
    EXPECT_EQ(sent[QStringLiteral("headers")][QStringLiteral("Subject")].toString(), subject);
    EXPECT_TRUE(sent[QStringLiteral("defects")].toArray().isEmpty());
    for (const QString &line :
         sent[QStringLiteral("head")].toString().split(QStringLiteral("\r\n"))) {
      EXPECT_LE(line.size(), 78) << line.toStdString();
      for (const QString &word : line.split(u' '))
        if (word.startsWith(QLatin1String("=?"))) {
          EXPECT_LE(word.size(), 75) << word.toStdString();
        }
    }
  }
}

} // namespace

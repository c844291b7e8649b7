// The SMTP and POP controls against the simulator's mail service, and the SMTP control against
// an outside SMTP server (Python's smtpd) where one is at hand.
#include "platform/audio/codec/AudioInformation.h"
#include "platform/mail/Mime.h"
#include "platform/mail/PopControl.h"
#include "platform/mail/SmtpControl.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/TestHelpers.h"
#include "tools/server_sim/MailStore.h"
#include "tools/server_sim/ServerSim.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>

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

TEST_F(MailSim, MessageStateRenamesTheMessageFile) {
  const QString before = demoFile();
  ASSERT_TRUE(QFileInfo(before).fileName().startsWith(QStringLiteral("AN")));
  PopControl pop;
  setUpPop(pop);
  pop.setAction(PopControl::ActConnect);
  const QString id = QStringLiteral("V%1").arg(demoId());
  pop.setCommand(QStringLiteral("XMSGSTATE %1.ZRK SAVE").arg(id));
  EXPECT_TRUE(pop.LastReply().startsWith(u'+'));
  EXPECT_TRUE(QFileInfo(demoFile()).fileName().startsWith(QStringLiteral("AS")));
  pop.setCommand(QStringLiteral("XMSGSTATE %1.ZRK DELETE").arg(id));
  EXPECT_TRUE(QFileInfo(demoFile()).fileName().startsWith(QStringLiteral("AD")));
  EXPECT_TRUE(QFile::exists(server.filesRoot() + u'/' + demoFile()));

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
  QTcpServer probe;
  ASSERT_TRUE(probe.listen(QHostAddress::LocalHost));
  const quint16 port = probe.serverPort();
  probe.close();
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

TEST_F(MailSim, DropMidTransferStoresNothing) {
  server.setDropAfterBytes(2000);
  const QStringList before = mailboxFiles();
  SmtpControl smtp;
  setUpSmtp(smtp);
  prepareBody(smtp, 2.0);
  const int error = errorOf([&] { smtp.setAction(SmtpControl::ActSend); });
  EXPECT_TRUE(error == ErrConnectionReset || error == ErrSocket) << error;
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

// Python's smtpd stands in for an SMTP server nobody here wrote.
class OutsideSmtp : public ::testing::Test {
protected:
  void SetUp() override {
    const QString python = QStandardPaths::findExecutable(QStringLiteral("python3"));
    if (python.isEmpty())
      GTEST_SKIP() << "python3 is not installed";
    QTcpServer probe;
    ASSERT_TRUE(probe.listen(QHostAddress::LocalHost));
    port = probe.serverPort();
    probe.close();
    peer.setProgram(python);
    peer.setArguments({QStringLiteral("-W"), QStringLiteral("ignore"), QStringLiteral("-u"),
                       QStringLiteral("-m"), QStringLiteral("smtpd"), QStringLiteral("-n"),
                       QStringLiteral("-c"), QStringLiteral("DebuggingServer"),
                       QStringLiteral("127.0.0.1:%1").arg(port)});
    peer.start();
    ASSERT_TRUE(peer.waitForStarted());
    // Ready once it accepts a connection.
    for (int i = 0; i < 100; ++i) {
      QTcpSocket s;
      s.connectToHost(QHostAddress::LocalHost, port);
      if (s.waitForConnected(100))
        return;
      if (peer.state() == QProcess::NotRunning)
        break;
      QThread::msleep(50);
    }
    GTEST_SKIP() << "Python's smtpd module is not available";
  }
  void TearDown() override {
    if (peer.state() != QProcess::NotRunning) {
      peer.kill();
      peer.waitForFinished();
    }
  }
  quint16 port = 0;
  QProcess peer;
};

TEST_F(OutsideSmtp, SendsAndIsRefusedAndTimesOut) {
  SmtpControl smtp;
  smtp.setMailServer(QStringLiteral("127.0.0.1"));
  smtp.setMailPort(port);
  smtp.setTimeout(10);
  smtp.setFrom(QStringLiteral("101@example.org"));
  smtp.setSendTo(QStringLiteral("a@example.org, b@example.org"));
  smtp.setSubject(QStringLiteral("Grüße"));
  smtp.setMessageText(QStringLiteral("first\n.hidden dot\nlast"));
  smtp.setAction(SmtpControl::ActSend);
  // The server does not know the registration command.
  EXPECT_EQ(errorOf([&] { smtp.setCommand(QStringLiteral("XSET REG \"ZRK 101\" \"Yes\"")); }),
            ErrServerReply);
  smtp.setAction(SmtpControl::ActDisconnect);
  peer.waitForReadyRead(2000);
  const QString printed = QString::fromUtf8(peer.readAllStandardOutput());
  EXPECT_TRUE(printed.contains(QStringLiteral(".hidden dot"))) << printed.toStdString();
  EXPECT_TRUE(printed.contains(QStringLiteral("=?UTF-8?B?"))) << printed.toStdString();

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

} // namespace

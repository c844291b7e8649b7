// FtpControl against a server whose answers come out of step with the commands (a late refusal
// read in place of the next answer), one that leaves a command unanswered, one that floods
// a listing, and one that stops taking an upload: nothing is reported done on an answer that may
// not be its own, no earlier answer stands in for a missing one, a listing has a cap, an upload
// given up before its last byte left never completes on the server afterwards, and one given up
// after it says it may have been stored.
#include "platform/net/ChangeOutcome.h"
#include "platform/net/FtpControl.h"
#include "platform/net/ProtocolControl.h"
#include "platform/runtime/Error.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/TestHelpers.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QTimer>

#include <QSocketNotifier>

#include <algorithm>
#include <cerrno>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

using plat::net::FtpControl;

namespace {

using suite::test::errorOf;

// Answers each command verb with the text its script gives (lines with their CR LF; empty:
// no answer), after delayMs when the script says so; PASV opens a data port whose connection
// gets the data (dataSize bytes: the content given, or the unit given repeated; without either,
// megabyte lines of "x") as fast as the client takes it or dripped, and is then closed.
class ScriptedFtp : public QObject {
public:
  struct Answer {
    QByteArray text;
    int delayMs = 0;
    QByteArray later; // sent laterMs after text, unasked
    int laterMs = 0;
  };
  static Answer now(const QByteArray &text) { return {text, 0, {}, 0}; }
  static Answer after(int delayMs, const QByteArray &text) { return {text, delayMs, {}, 0}; }
  static Answer thenUnasked(const QByteArray &text, int laterMs, const QByteArray &later) {
    return {text, 0, later, laterMs};
  }

  ScriptedFtp() {
    m_listener.listen(QHostAddress::LocalHost, 0);
    connect(&m_listener, &QTcpServer::newConnection, this, [this] {
      m_client = m_listener.nextPendingConnection();
      connect(m_client, &QTcpSocket::readyRead, this, &ScriptedFtp::onReadyRead);
      m_client->write("220 Ready\r\n");
    });
    connect(&m_data, &QTcpServer::newConnection, this, [this] {
      QTcpSocket *socket = m_data.nextPendingConnection();
      // What the client sends is never read: the system's buffers fill and then take no more.
      socket->setReadBufferSize(4096);
      auto sent = std::make_shared<qint64>(0);
      const auto more = [this, socket, sent] {
        // A megabyte at a time, as the client takes it, or a drip at a time.
        if (*sent >= m_dataSize || socket->bytesToWrite() > 0)
          return;
        const qint64 n =
            std::min<qint64>(m_dataSize - *sent, m_dripBytes > 0 ? m_dripBytes : 1 << 20);
        socket->write(piece(*sent, n));
        *sent += n;
        m_dataSent += n;
        if (*sent >= m_dataSize)
          socket->disconnectFromHost();
      };
      // What follows the data once it is all through, as a server sends its final reply.
      connect(socket, &QTcpSocket::disconnected, this, [this] {
        if (m_afterData.isEmpty() || m_afterDataMs < 0)
          return;
        const QPointer<QTcpSocket> client = m_client;
        QTimer::singleShot(m_afterDataMs, this, [client, text = m_afterData] {
          if (client && client->state() == QAbstractSocket::ConnectedState)
            client->write(text);
        });
      });
      if (m_dripBytes > 0) {
        auto *timer = new QTimer(socket);
        connect(timer, &QTimer::timeout, socket, more);
        timer->start(m_dripMs);
      } else {
        connect(socket, &QTcpSocket::bytesWritten, socket, more);
      }
      more();
    });
  }

  int port() const { return m_listener.serverPort(); }
  void on(const QByteArray &verb, Answer answer) { m_script[verb] = std::move(answer); }
  void setDataSize(qint64 size) { m_dataSize = size; }
  void setData(const QByteArray &content) {
    m_content = content;
    m_dataSize = content.size();
  }
  void setDataUnit(const QByteArray &unit, qint64 size) {
    m_unit = unit;
    m_dataSize = size;
  }
  void setDataDrip(qint64 bytes, int intervalMs) {
    m_dripBytes = bytes;
    m_dripMs = intervalMs;
  }
  // Lines sent on the control connection delayMs after a data connection has closed (a negative
  // delay: never).
  void setAfterData(const QByteArray &text, int delayMs) {
    m_afterData = text;
    m_afterDataMs = delayMs;
  }
  // Data bytes handed to the data connections' sockets so far.
  qint64 dataSent() const { return m_dataSent; }
  QList<QByteArray> received() const { return m_received; }

private:
  QByteArray piece(qint64 from, qint64 n) const {
    if (!m_content.isEmpty())
      return m_content.mid(from, n);
    if (m_unit.isEmpty())
      return QByteArray(n, 'x').replace(n - 1, 1, "\n");
    QByteArray bytes;
    bytes.reserve(n + m_unit.size());
    const qint64 skip = from % m_unit.size();
    bytes = m_unit.mid(skip);
    while (bytes.size() < n)
      bytes += m_unit;
    bytes.truncate(n);
    return bytes;
  }

  void onReadyRead() {
    m_buffer += m_client->readAll();
    for (qsizetype nl = m_buffer.indexOf("\r\n"); nl >= 0; nl = m_buffer.indexOf("\r\n")) {
      const QByteArray line = m_buffer.left(nl);
      m_buffer.remove(0, nl + 2);
      m_received << line;
      answer(line.split(' ').value(0).toUpper());
    }
  }

  void answer(const QByteArray &verb) {
    Answer a;
    if (auto it = m_script.find(verb); it != m_script.end())
      a = it->second;
    else if (verb == "USER")
      a.text = "230 Logged on\r\n";
    else if (verb == "TYPE")
      a.text = "200 Type set\r\n";
    else if (verb == "PWD")
      a.text = "257 \"/\" is the current folder\r\n";
    else if (verb == "QUIT")
      a.text = "221 Goodbye\r\n";
    else if (verb == "PASV" || verb == "EPSV") {
      if (!m_data.isListening())
        m_data.listen(QHostAddress::LocalHost, 0);
      const quint16 p = m_data.serverPort();
      a.text = verb == "EPSV"
                   ? "229 Entering Extended Passive Mode (|||" + QByteArray::number(p) + "|)\r\n"
                   : "227 Entering Passive Mode (127,0,0,1," + QByteArray::number(p / 256) + ',' +
                         QByteArray::number(p % 256) + ")\r\n";
    } else
      a.text = "200 OK\r\n";
    const QPointer<QTcpSocket> client = m_client;
    const auto send = [client](const QByteArray &text) {
      if (client && !text.isEmpty() && client->state() == QAbstractSocket::ConnectedState)
        client->write(text);
    };
    QTimer::singleShot(a.delayMs, m_client, [send, a] {
      send(a.text);
      if (!a.later.isEmpty())
        QTimer::singleShot(a.laterMs, [send, a] { send(a.later); });
    });
  }

  QTcpServer m_listener;
  QTcpServer m_data;
  QTcpSocket *m_client = nullptr;
  QByteArray m_buffer;
  std::map<QByteArray, Answer> m_script;
  QList<QByteArray> m_received;
  qint64 m_dataSize = 0;
  QByteArray m_content;
  QByteArray m_unit;
  qint64 m_dripBytes = 0;
  int m_dripMs = 0;
  qint64 m_dataSent = 0;
  QByteArray m_afterData;
  int m_afterDataMs = -1;
};

// A control for the test server on port, not logged on yet.
std::unique_ptr<FtpControl> controlFor(int port) {
  auto ftp = std::make_unique<FtpControl>();
  ftp->setRemoteHost(QStringLiteral("127.0.0.1"));
  ftp->setRemotePort(port);
  ftp->setUser(QStringLiteral("101"));
  ftp->setPassword(QStringLiteral("1234"));
  return ftp;
}

std::unique_ptr<FtpControl> logOn(const ScriptedFtp &server) {
  auto ftp = controlFor(server.port());
  ftp->setTimeout(1);
  ftp->setAction(FtpControl::ActLogon);
  return ftp;
}

// The server answers DELE "200 OK" (a late answer to something else) and its real refusal comes
// after it: at whatever moment it comes, up to and including the goodbye's answer, the
// exchange is out of step and the control says so; a server in step says goodbye as before.
TEST(FtpControlStep, ALateRefusalFailsTheExchangeWhereverItComes) {
  using S = ScriptedFtp;
  const struct {
    const char *name;
    ScriptedFtp::Answer dele;
    ScriptedFtp::Answer quit;
    bool inStep;
  } cases[] = {
      {"refusal before the goodbye's answer", S::now("200 OK\r\n"),
       S::now("550 Permission denied\r\n221 Bye\r\n"), false},
      {"refusal while the goodbye waits", S::now("200 OK\r\n"),
       S::after(400, "550 Permission denied\r\n221 Bye\r\n"), false},
      {"refusal in place of the goodbye's answer", S::now("200 OK\r\n"),
       S::now("550 Permission denied\r\n"), false},
      {"refusal before the next command",
       S::thenUnasked("200 OK\r\n", 50, "550 Permission denied\r\n"), S::now("221 Bye\r\n"), false},
      {"no goodbye at all", S::now("250 Deleted\r\n"), S::now(""), true},
      {"in step", S::now("250 Deleted\r\n"), S::now("221 Bye\r\n"), true},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedFtp server;
    server.on("DELE", c.dele);
    server.on("QUIT", c.quit);
    std::unique_ptr<FtpControl> ftp = logOn(server);
    QStringList trail;
    QObject::connect(ftp.get(), &FtpControl::PITrail,
                     [&](int, const QString &line) { trail << line; });
    ftp->setRemoteFile(QStringLiteral("a.wav"));
    EXPECT_EQ(errorOf([&] { ftp->setAction(FtpControl::ActDeleteFile); }), 0);
    QTest::qWait(200); // the refusal that comes before the next command is there by now
    const int logoff = errorOf([&] { ftp->setAction(FtpControl::ActLogoff); });
    EXPECT_EQ(logoff, c.inStep ? 0 : plat::net::ErrOutOfStep);
    if (!c.inStep) {
      EXPECT_TRUE(trail.contains(QStringLiteral("550 Permission denied")));
    }
    EXPECT_FALSE(ftp->Connected());
  }
}

// A line that comes while nothing was asked fails the next command before it is sent: its
// answer could not be told from the late one.
TEST(FtpControlStep, AnUnaskedLineFailsTheNextCommandUnsent) {
  ScriptedFtp server;
  server.on("NOOP", ScriptedFtp::thenUnasked("200 OK\r\n", 0, "550 Late\r\n"));
  std::unique_ptr<FtpControl> ftp = logOn(server);
  ftp->setCommand(QStringLiteral("NOOP"));
  QTest::qWait(200);
  ftp->setRemoteFile(QStringLiteral("new"));
  EXPECT_EQ(errorOf([&] { ftp->setAction(FtpControl::ActMakeDirectory); }),
            plat::net::ErrOutOfStep);
  EXPECT_FALSE(server.received().contains("MKD new"));
  EXPECT_FALSE(ftp->Connected());
}

// A command that gets no answer, by a time-out or a dropped connection, leaves no earlier
// answer in LastReply to be read as its own.
TEST(FtpControlStep, AMissingAnswerLeavesNoEarlierOneInItsPlace) {
  ScriptedFtp server;
  server.on("NOOP", ScriptedFtp::now("500 File not found\r\n"));
  server.on("DELE", ScriptedFtp::now(""));
  std::unique_ptr<FtpControl> ftp = logOn(server);
  EXPECT_EQ(errorOf([&] { ftp->setCommand(QStringLiteral("NOOP")); }), plat::net::ErrServerReply);
  EXPECT_EQ(ftp->LastReply(), QStringLiteral("500 File not found"));
  ftp->setRemoteFile(QStringLiteral("a.wav"));
  EXPECT_EQ(errorOf([&] { ftp->setAction(FtpControl::ActDeleteFile); }),
            plat::net::ErrReplyTimeout);
  EXPECT_EQ(ftp->LastReply(), QString());
}

// A server that takes the first part of an upload into its buffers and then stops taking ends
// the upload at the time-out, a few time-outs after it stopped at most, however big the file.
TEST(FtpControlStep, AnUploadTheServerStopsTakingEndsAtTheTimeOut) {
  ScriptedFtp server;
  server.on("STOR", ScriptedFtp::now("150 Send it\r\n"));
  const QString local = suite::test::freshDir(QStringLiteral("stops")) + QStringLiteral("/up.bin");
  QFile file(local);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  ASSERT_TRUE(file.resize(qint64(64) << 20));
  file.close();
  std::unique_ptr<FtpControl> ftp = logOn(server);
  ftp->setLocalFile(local);
  ftp->setRemoteFile(QStringLiteral("up.bin"));
  EXPECT_EQ(errorOf([&] { ftp->setAction(FtpControl::ActUpload); }), plat::net::ErrReplyTimeout);
}

// A download is checked against the size its 150 line announces at its end, and only that: a
// "(N bytes)" inside the file's name is no size, whether or not the server gives one after it.
TEST(FtpControlStep, OnlyASizeAtTheEndOfTheOpeningLineChecksTheDownload) {
  const struct {
    const char *opening;
    int error;
  } cases[] = {
      {"150 Opening BINARY mode data connection for report (12 bytes).txt", 0},
      {"150 Opening BINARY mode data connection for report (12 bytes).txt (100 bytes).", 0},
      {"150 Opening BINARY mode data connection for report.txt (100 bytes)", 0},
      {"150 Opening BINARY mode data connection for report.txt (150 bytes).",
       plat::net::ErrConnectionReset},
      {"150 Opening BINARY mode data connection for report (100 bytes).txt (150 bytes)",
       plat::net::ErrConnectionReset},
      // More than any download may hold fails at once, however the server goes on.
      {"150 Opening BINARY mode data connection for report.txt (1099511627776 bytes).",
       plat::net::ErrProtocol},
      {"150 Opening BINARY mode data connection for report.txt (99999999999999999999 bytes).",
       plat::net::ErrProtocol},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.opening);
    ScriptedFtp server;
    server.on("RETR", ScriptedFtp::now(QByteArray(c.opening) + "\r\n226 Transfer complete\r\n"));
    server.setDataSize(100);
    const QString local =
        suite::test::freshDir(QStringLiteral("announced")) + QStringLiteral("/report.txt");
    std::unique_ptr<FtpControl> ftp = logOn(server);
    ftp->setLocalFile(local);
    ftp->setRemoteFile(QStringLiteral("report.txt"));
    EXPECT_EQ(errorOf([&] { ftp->setAction(FtpControl::ActDownload); }), c.error);
    if (c.error == 0) {
      EXPECT_EQ(QFileInfo(local).size(), 100);
    }
  }
}

// A download stops at the size its 150 line announced, whether the rest comes fast or dripped,
// and keeps nothing of what came; a server that sends just what it announced is read to the
// end however slowly it keeps its pace, and so is one that announces no size.
TEST(FtpControlStep, ADownloadStopsAtTheSizeItsOpeningLineAnnounced) {
  const QByteArray opening = "150 Opening BINARY mode data connection for a.wav";
  const QString overrun = QStringLiteral("The server sent more than the 1000 bytes it announced "
                                         "for a.wav.");
  const struct {
    const char *name;
    QByteArray opening;
    qint64 size;   // what the server sends
    qint64 drip;   // bytes every 100 ms (1.5 s in all for 30000, past the 1 s time-out); 0: as
                   // fast as the client takes them
    QString error; // empty: the download completes
  } cases[] = {
      {"3 MiB for 1000 announced", opening + " (1000 bytes)", qint64(3) << 20, 0, overrun},
      {"dripped on past 1000 announced", opening + " (1000 bytes)", 20000, 500, overrun},
      {"just what it announced, fast", opening + " (3145728 bytes)", qint64(3) << 20, 0, {}},
      {"just what it announced, dripped", opening + " (30000 bytes)", 30000, 2000, {}},
      {"no size announced", opening, qint64(3) << 20, 0, {}},
  };
  const QByteArray unit = "0123456789abcdefghijklmnopqrstuvwxyz\n";
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedFtp server;
    server.on("RETR", ScriptedFtp::now(c.opening + "\r\n226 Transfer complete\r\n"));
    server.setDataUnit(unit, c.size);
    server.setDataDrip(c.drip, 100);
    const QString dir = suite::test::freshDir(QStringLiteral("announced-size"));
    const QString local = dir + QStringLiteral("/a.wav");
    QFile mine(local);
    ASSERT_TRUE(mine.open(QIODevice::WriteOnly));
    mine.write("mine");
    mine.close();
    std::unique_ptr<FtpControl> ftp = logOn(server);
    ftp->setLocalFile(local);
    ftp->setRemoteFile(QStringLiteral("a.wav"));
    QSignalSpy errors(ftp.get(), &FtpControl::Error);
    const int error = errorOf([&] { ftp->setAction(FtpControl::ActDownload); });
    ASSERT_TRUE(mine.open(QIODevice::ReadOnly));
    const QByteArray kept = mine.readAll();
    mine.close();
    if (c.error.isEmpty()) {
      EXPECT_EQ(error, 0);
      EXPECT_EQ(kept.size(), c.size);
      EXPECT_TRUE(kept.startsWith(unit));
    } else {
      EXPECT_EQ(error, plat::net::ErrProtocol);
      ASSERT_EQ(errors.count(), 1);
      EXPECT_EQ(errors.at(0).at(1).toString(), c.error);
      EXPECT_EQ(kept, QByteArray("mine"));
    }
    EXPECT_EQ(QDir(dir).entryList(QDir::Files), QStringList{QStringLiteral("a.wav")});
    EXPECT_EQ(ftp->Action(), 0);
  }
}

// A listing past either of its bounds fails with one clear error and gives no entries, however
// small its entries (each costs its receiver memory of its own) or long its lines, and a flood
// is not taken to its end; a listing within them is given whole.
TEST(FtpControlStep, AListingPastItsBoundsFailsAndGivesNoEntries) {
  const QString tooMany = QStringLiteral("The server's listing goes on past %1 entries.")
                              .arg(FtpControl::kMaxListingEntries);
  const QString tooLong = QStringLiteral("The server's listing goes on past %1 bytes.")
                              .arg(FtpControl::kMaxListingBytes);
  const qint64 bound = FtpControl::kMaxListingEntries;
  const qint64 flood = qint64(128) << 20;
  const auto full = FtpControl::ActListDirectoryLong;
  const auto names = FtpControl::ActListDirectory;
  const struct {
    const char *name;
    FtpControl::Actions action;
    QByteArray unit; // repeated up to size; empty: megabyte lines of "x"
    qint64 size;
    QString error;      // empty: the listing is given
    qint64 entries = 0; // given when it succeeds
  } cases[] = {
      {"one-byte names without end", full, "a\r\n", flood, tooMany},
      {"one name past the entries bound", names, "a\r\n", 3 * (bound + 1), tooMany},
      {"a last line without its end past the entries bound", names, "a\r\n", 3 * bound + 1,
       tooMany},
      {"megabyte lines without end", full, {}, flood, tooLong},
      {"just the entries bound", names, "a\r\n", 3 * bound, {}, bound},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedFtp server;
    server.on(c.action == names ? "NLST" : "LIST",
              ScriptedFtp::now("150 Here it comes\r\n226 Done\r\n"));
    server.setDataUnit(c.unit, c.size);
    std::unique_ptr<FtpControl> ftp = logOn(server);
    QSignalSpy entries(ftp.get(), &FtpControl::DirList);
    QSignalSpy errors(ftp.get(), &FtpControl::Error);
    const int error = errorOf([&] { ftp->setAction(c.action); });
    if (c.error.isEmpty()) {
      EXPECT_EQ(error, 0);
      EXPECT_EQ(entries.count(), c.entries);
    } else {
      EXPECT_EQ(error, plat::net::ErrProtocol);
      ASSERT_EQ(errors.count(), 1);
      EXPECT_EQ(errors.at(0).at(1).toString(), c.error);
      EXPECT_EQ(entries.count(), 0);
    }
    if (c.size == flood) {
      EXPECT_LT(server.dataSent(), flood);
    }
  }
}

// An honest folder's listing that comes slowly, past the time-out yet at a pace, is given whole.
TEST(FtpControlStep, AnHonestListingThatComesSlowlyIsGivenWhole) {
  QByteArray folder;
  for (int i = 0; i < 2000; ++i)
    folder += QStringLiteral("-rw-r--r--   1 ftp ftp %1 Jan  5 12:34 message%2.wav\r\n")
                  .arg(1000 + i)
                  .arg(i, 4, 10, QLatin1Char('0'))
                  .toLatin1();
  ScriptedFtp server;
  server.on("LIST", ScriptedFtp::now("150 Here it comes\r\n226 Done\r\n"));
  server.setData(folder);
  server.setDataDrip(8192, 100); // about 1.5 s for the whole, with a time-out of 1 s
  std::unique_ptr<FtpControl> ftp = logOn(server);
  QStringList names;
  QObject::connect(ftp.get(), &FtpControl::DirList,
                   [&](const QString &, const QString &name, bool isDir, qint64 size) {
                     EXPECT_FALSE(isDir);
                     EXPECT_EQ(size, 1000 + names.size());
                     names << name;
                   });
  EXPECT_EQ(errorOf([&] { ftp->setAction(FtpControl::ActListDirectoryLong); }), 0);
  ASSERT_EQ(names.size(), 2000);
  EXPECT_EQ(names.first(), QStringLiteral("message0000.wav"));
  EXPECT_EQ(names.last(), QStringLiteral("message1999.wav"));
}

// Once the data connection has closed the server has sent all the data, and its final reply is
// waited for one time-out: one that comes just after the data is taken, however slowly the data
// came; one that never comes, or comes two and a half time-outs later, fails, however much the
// transfer moved (named row: a final 226 lost after a fast transfer was waited for up to five
// time-outs, the time the transfer's pace had earned, and taken when it came that late).
TEST(FtpControlStep, TheFinalReplyIsWaitedForOneTimeOutOnceTheDataIsIn) {
  const struct {
    const char *name;
    int action;
    qint64 size;
    qint64 drip; // bytes every 100 ms; 0: as fast as the client takes them
    int afterMs; // when the 226 comes after the data connection closed; -1: never
    int error;
  } cases[] = {
      {"download at 3 KiB/s for 3 s, 226 at once", FtpControl::ActDownload, 9 * 1024, 300, 200, 0},
      {"download at 2 KiB/s for 3 s, 226 at once", FtpControl::ActDownload, 6 * 1024, 200, 200, 0},
      {"listing at 4 KiB/s for 3 s, 226 at once", FtpControl::ActListDirectoryLong, 12 * 1024, 400,
       200, 0},
      {"fast download, no 226", FtpControl::ActDownload, 512 * 1024, 0, -1,
       plat::net::ErrReplyTimeout},
      {"fast download, 226 two and a half time-outs late", FtpControl::ActDownload, 512 * 1024, 0,
       2500, plat::net::ErrReplyTimeout},
      {"fast listing, 226 two and a half time-outs late", FtpControl::ActListDirectoryLong,
       512 * 1024, 0, 2500, plat::net::ErrReplyTimeout},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedFtp server;
    server.on(c.action == FtpControl::ActDownload ? "RETR" : "LIST",
              ScriptedFtp::now("150 Opening data connection\r\n"));
    server.setDataUnit("-rw-r--r--   1 ftp ftp 1000 Jan  5 12:34 message.wav\r\n", c.size);
    server.setDataDrip(c.drip, 100);
    server.setAfterData("226 Transfer complete\r\n", c.afterMs);
    const QString local =
        suite::test::freshDir(QStringLiteral("final-reply")) + QStringLiteral("/a.wav");
    std::unique_ptr<FtpControl> ftp = logOn(server);
    ftp->setLocalFile(local);
    ftp->setRemoteFile(QStringLiteral("a.wav"));
    EXPECT_EQ(errorOf([&] { ftp->setAction(c.action); }), c.error);
    EXPECT_EQ(server.dataSent(), c.size) << "the data went through before the reply was waited for";
    if (c.error == 0 && c.action == FtpControl::ActDownload) {
      EXPECT_EQ(QFileInfo(local).size(), c.size);
    }
  }
}

// An FTP server whose data port has a small receive buffer (by default), so that an upload it does
// not read waits in the client's system queue. It holds the data unread until the test reads it
// (readToEnd), or, honest, reads it as it comes and answers 226 once the client's side has ended
// (unless answers is false). Either way it says how the client ended the data connection: a close
// (FIN) or a reset. receiveBuffer 0 leaves the system's own.
class HoldingFtp : public QObject {
public:
  explicit HoldingFtp(bool honest, int receiveBuffer = 4096) : m_honest(honest) {
    m_listener.listen(QHostAddress::LocalHost, 0);
    connect(&m_listener, &QTcpServer::newConnection, this, [this] {
      m_client = m_listener.nextPendingConnection();
      connect(m_client, &QTcpSocket::readyRead, this, &HoldingFtp::onReadyRead);
      m_client->write("220 Ready\r\n");
    });
    m_dataListener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (receiveBuffer > 0)
      ::setsockopt(m_dataListener, SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof receiveBuffer);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (::bind(m_dataListener, reinterpret_cast<sockaddr *>(&address), length) == 0 &&
        ::listen(m_dataListener, 4) == 0 &&
        ::getsockname(m_dataListener, reinterpret_cast<sockaddr *>(&address), &length) == 0)
      m_dataPort = ntohs(address.sin_port);
  }
  ~HoldingFtp() override {
    m_notifier.reset();
    if (m_data >= 0)
      ::close(m_data);
    ::close(m_dataListener);
  }
  HoldingFtp(const HoldingFtp &) = delete;
  HoldingFtp &operator=(const HoldingFtp &) = delete;

  int port() const { return m_listener.serverPort(); }
  // Called once, when the first bytes of the upload have come (and have not been read).
  std::function<void()> onFirstData;
  // Honest: whether the end of the upload is answered with 226 and whether the server then ends
  // its side of the data connection; onEnded is called when the end has come.
  bool answers = true;
  bool closesData = false;
  std::function<void()> onEnded;

  struct End {
    bool ended = false;
    bool reset = false;
    qint64 bytes = 0;
  };
  // Reads what the data connection holds until it ends.
  End readToEnd() {
    m_notifier.reset();
    while (!m_end.ended && m_data >= 0) {
      pollfd p{m_data, POLLIN, 0};
      // A bound for a broken run only: the end comes as soon as the client has let go.
      if (::poll(&p, 1, 30000) <= 0)
        break;
      readSome();
    }
    return m_end;
  }
  const End &end() const { return m_end; }
  quint16 dataPort() const { return m_dataPort; }
  // The upload's bytes the server has: read, or waiting unread in its system.
  qint64 held() const {
    int queued = 0;
    if (m_data >= 0)
      ::ioctl(m_data, FIONREAD, &queued);
    return m_end.bytes + queued;
  }
  // The error the data connection holds: a reset that came after its close shows here.
  int dataError() const {
    int error = 0;
    socklen_t length = sizeof error;
    ::getsockopt(m_data, SOL_SOCKET, SO_ERROR, &error, &length);
    return error;
  }

private:
  void readSome() {
    char buffer[65536];
    for (;;) {
      const ssize_t n = ::recv(m_data, buffer, sizeof buffer, MSG_DONTWAIT);
      if (n > 0) {
        m_end.bytes += n;
        continue;
      }
      if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR))
        return;
      m_end.ended = true;
      m_end.reset = n < 0;
      return;
    }
  }

  void onReadyRead() {
    m_buffer += m_client->readAll();
    for (qsizetype nl = m_buffer.indexOf("\r\n"); nl >= 0; nl = m_buffer.indexOf("\r\n")) {
      const QByteArray verb = m_buffer.left(nl).split(' ').value(0).toUpper();
      m_buffer.remove(0, nl + 2);
      answer(verb);
    }
  }

  void answer(const QByteArray &verb) {
    if (verb == "USER")
      m_client->write("230 Logged on\r\n");
    else if (verb == "PWD")
      m_client->write("257 \"/\" is the current folder\r\n");
    else if (verb == "EPSV")
      m_client->write("229 Entering Extended Passive Mode (|||" + QByteArray::number(m_dataPort) +
                      "|)\r\n");
    else if (verb == "STOR")
      startUpload();
    else if (verb == "QUIT")
      m_client->write("221 Goodbye\r\n");
    else
      m_client->write("200 OK\r\n");
  }

  void startUpload() {
    // The client connected before it sent STOR.
    pollfd p{m_dataListener, POLLIN, 0};
    if (::poll(&p, 1, 5000) == 1)
      m_data = ::accept4(m_dataListener, nullptr, nullptr, SOCK_CLOEXEC);
    if (m_data < 0) {
      m_client->write("425 No data connection\r\n");
      return;
    }
    m_notifier = std::make_unique<QSocketNotifier>(m_data, QSocketNotifier::Read);
    connect(m_notifier.get(), &QSocketNotifier::activated, this, [this] {
      if (!m_honest) {
        m_notifier->setEnabled(false);
        if (onFirstData)
          onFirstData();
        return;
      }
      readSome();
      if (!m_end.ended)
        return;
      m_notifier->setEnabled(false);
      if (closesData)
        ::shutdown(m_data, SHUT_WR);
      if (!m_end.reset && answers)
        m_client->write("226 Transfer complete\r\n");
      if (onEnded)
        onEnded();
    });
    m_client->write("150 Send it\r\n");
  }

  bool m_honest;
  QTcpServer m_listener;
  QTcpSocket *m_client = nullptr;
  QByteArray m_buffer;
  int m_dataListener = -1;
  quint16 m_dataPort = 0;
  int m_data = -1;
  std::unique_ptr<QSocketNotifier> m_notifier;
  End m_end;
};

// An upload given up before the server took the whole file (at its time-out, by a Cancel or by the
// control's release, once the whole file has left the program) leaves nothing in the system's
// queue: the data connection is reset, so the server, reading on, never gets the whole file and
// its end, which it would store as complete. An upload the server took ends with a close, never a
// reset. Run after run.
TEST(FtpControlStep, AnUploadGivenUpNeverCompletesOnTheServer) {
  constexpr qint64 kBytes = 512 * 1024;
  enum class Way { Honest, TimeOut, Cancel, Release };
  const struct {
    const char *name;
    Way way;
    int error;
  } ways[] = {
      {"taken whole", Way::Honest, 0},
      {"time-out", Way::TimeOut, plat::net::ErrReplyTimeout},
      {"Cancel", Way::Cancel, plat::net::ErrInterrupted},
      {"released", Way::Release, plat::net::ErrInterrupted},
  };
  const QString local =
      suite::test::freshDir(QStringLiteral("given-up")) + QStringLiteral("/up.bin");
  QFile file(local);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  ASSERT_EQ(file.write(QByteArray(kBytes, 'u')), kBytes);
  file.close();
  for (const auto &w : ways) {
    for (int run = 0; run < 5; ++run) {
      SCOPED_TRACE(std::string(w.name) + ", run " + std::to_string(run));
      HoldingFtp server(w.way == Way::Honest);
      auto ftp = controlFor(server.port());
      ftp->setTimeout(w.way == Way::TimeOut ? 1 : 60);
      ftp->setAction(FtpControl::ActLogon);
      ftp->setLocalFile(local);
      ftp->setRemoteFile(QStringLiteral("up.bin"));
      // A user's Cancel, or the window's close, once the upload is on its way.
      server.onFirstData = [&] {
        if (w.way == Way::Cancel)
          ftp->setAction(FtpControl::ActIdle);
        else if (w.way == Way::Release)
          ftp.reset();
      };
      FtpControl *const control = ftp.get();
      EXPECT_EQ(errorOf([&] { control->setAction(FtpControl::ActUpload); }), w.error);
      if (w.way == Way::Honest) {
        EXPECT_EQ(errorOf([&] { ftp->setAction(FtpControl::ActLogoff); }), 0);
        EXPECT_TRUE(server.end().ended);
        EXPECT_FALSE(server.end().reset);
        EXPECT_EQ(server.end().bytes, kBytes);
        EXPECT_EQ(server.dataError(), 0) << "no reset came after the close";
        continue;
      }
      ftp.reset();
      const HoldingFtp::End end = server.readToEnd();
      ASSERT_TRUE(end.ended);
      EXPECT_TRUE(end.reset);
      EXPECT_LT(end.bytes, kBytes);
    }
  }
}

// An upload given up after its whole file left the program, with the server's system holding all
// of it and its end: unread by a server whose program hangs, or read by one whose answer does not
// come. The server still gets the whole file and its end, as a close (nothing is left to reset),
// and may store it after the client gave up: while the server's side of the data connection
// stands, the control says it may have been stored (ErrStoreUnknown, an unknown outcome that a
// read-back cannot refute), never a failure that reads as not stored. A server that has ended the
// data connection has read all it will: the failure is the missing answer's, which a read-back
// settles.
TEST(FtpControlStep, AnUploadGivenUpAfterItsLastByteMayHaveBeenStored) {
  constexpr qint64 kBytes = 1024;
  enum class Way { TimeOut, Cancel };
  const struct {
    const char *name;
    bool serverReads;  // else its program reads none of it until the test does
    bool serverCloses; // it reads all and ends its side of the data connection
    Way way;
    int error;
  } cases[] = {
      {"unread, time-out", false, false, Way::TimeOut, plat::net::ErrStoreUnknown},
      {"unread, Cancel", false, false, Way::Cancel, plat::net::ErrStoreUnknown},
      {"read, no answer, time-out", true, false, Way::TimeOut, plat::net::ErrStoreUnknown},
      {"read, no answer, Cancel", true, false, Way::Cancel, plat::net::ErrStoreUnknown},
      {"read and closed, no answer", true, true, Way::TimeOut, plat::net::ErrReplyTimeout},
  };
  const QString local =
      suite::test::freshDir(QStringLiteral("given-up-whole")) + QStringLiteral("/up.bin");
  QFile file(local);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  ASSERT_EQ(file.write(QByteArray(kBytes, 'w')), kBytes);
  file.close();
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    HoldingFtp server(c.serverReads, 0);
    server.answers = false;
    server.closesData = c.serverCloses;
    auto ftp = controlFor(server.port());
    ftp->setAction(FtpControl::ActLogon);
    // The time-out is short for the upload's wait alone.
    ftp->setTimeout(c.way == Way::TimeOut ? 1 : 60);
    ftp->setLocalFile(local);
    ftp->setRemoteFile(QStringLiteral("up.bin"));
    QString description;
    QObject::connect(ftp.get(), &FtpControl::Error,
                     [&](int, const QString &text) { description = text; });
    // The user cancels once the server's system has the whole file and has acknowledged all of it
    // to the client's.
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, &watch, [&] {
      const auto sockets = ftp->findChildren<QTcpSocket *>();
      const auto data = std::find_if(sockets.begin(), sockets.end(), [&](QTcpSocket *socket) {
        return socket->peerPort() == server.dataPort();
      });
      if (server.held() < kBytes || data == sockets.end() ||
          plat::net::unacknowledgedBytes((*data)->socketDescriptor()) > 0)
        return;
      watch.stop();
      ftp->setAction(FtpControl::ActIdle);
    });
    if (c.way == Way::Cancel)
      watch.start(1);
    const int error = errorOf([&] { ftp->setAction(FtpControl::ActUpload); });
    EXPECT_EQ(error, c.error) << description.toStdString();
    EXPECT_EQ(plat::net::changeOutcome(error), plat::net::ChangeOutcome::Unknown);
    const bool mayComplete = c.error == plat::net::ErrStoreUnknown;
    EXPECT_EQ(plat::net::mayCompleteLater(error), mayComplete);
    EXPECT_EQ(description.contains(QStringLiteral("may have been stored")), mayComplete)
        << description.toStdString();
    EXPECT_FALSE(ftp->Connected()) << "a late answer is not read for the next command";
    ftp.reset();
    const HoldingFtp::End end = c.serverReads ? server.end() : server.readToEnd();
    EXPECT_TRUE(end.ended);
    EXPECT_FALSE(end.reset);
    EXPECT_EQ(end.bytes, kBytes);
  }
}

} // namespace

// FtpControl against a server that keeps a reply coming a little at a time and never ends it in
// time: each reply has to be complete within the time-out from its command, however often the
// server sends a byte or a continuation line.
#include "platform/net/FtpControl.h"
#include "platform/runtime/Error.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/TestHelpers.h"

#include <gtest/gtest.h>

#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <functional>
#include <ostream>

using plat::net::FtpControl;

namespace {

using suite::test::errorOf;

constexpr int kTimeoutSeconds = 1;
constexpr int kDripMs = 200;
// Long enough that the whole drip outlasts the time-out several times over.
constexpr int kDrips = 20;

enum class Drip { Greeting, CommandReply, TransferEnd };

// A control connection that answers by a script; the reply chosen by the case is sent one piece
// every kDripMs, then finished, so a client that renews its time-out on every byte would get it.
class DrippingServer : public QObject {
public:
  explicit DrippingServer(Drip where) : m_where(where) {
    connect(&m_listener, &QTcpServer::newConnection, this, &DrippingServer::onConnection);
    connect(&m_data, &QTcpServer::newConnection, this,
            [this] { m_dataClient = m_data.nextPendingConnection(); });
    connect(&m_timer, &QTimer::timeout, this, &DrippingServer::dripOne);
    m_timer.setInterval(kDripMs);
  }

  bool listen() { return m_listener.listen(QHostAddress::LocalHost, 0); }
  quint16 port() const { return m_listener.serverPort(); }

private:
  void onConnection() {
    m_client = m_listener.nextPendingConnection();
    if (!m_client)
      return;
    connect(m_client, &QTcpSocket::readyRead, this, &DrippingServer::onReadyRead);
    if (m_where == Drip::Greeting)
      drip(lines("220-Welcome", "220-Still starting", "220 Ready"));
    else
      send("220 Ready\r\n");
  }

  // A multi-line reply: its first line, kDrips continuation lines, its last line.
  static QList<QByteArray> lines(const QByteArray &first, const QByteArray &middle,
                                 const QByteArray &last) {
    QList<QByteArray> pieces{first + "\r\n"};
    for (int i = 0; i < kDrips; ++i)
      pieces << middle + "\r\n";
    pieces << last + "\r\n";
    return pieces;
  }

  void onReadyRead() {
    m_buffer += m_client->readAll();
    for (qsizetype nl = m_buffer.indexOf("\r\n"); nl >= 0; nl = m_buffer.indexOf("\r\n")) {
      const QByteArray line = m_buffer.left(nl);
      m_buffer.remove(0, nl + 2);
      answer(line);
    }
  }

  void answer(const QByteArray &line) {
    const QByteArray verb = line.split(' ').value(0).toUpper();
    if (verb == "USER") {
      send("331 Password required\r\n");
    } else if (verb == "PASS") {
      send("230 Logged on\r\n");
    } else if (verb == "TYPE") {
      send("200 Type set\r\n");
    } else if (verb == "PWD") {
      send("257 \"/\" is the current folder\r\n");
    } else if (verb == "NOOP") {
      // One byte at a time.
      QList<QByteArray> pieces;
      for (const char c : QByteArray("200 Fine\r\n"))
        pieces << QByteArray(1, c);
      drip(pieces);
    } else if (verb == "PASV") {
      if (!m_data.isListening())
        m_data.listen(QHostAddress::LocalHost, 0);
      const quint16 p = m_data.serverPort();
      send(QByteArray("227 Entering Passive Mode (127,0,0,1,") + QByteArray::number(p / 256) + ',' +
           QByteArray::number(p % 256) + ")\r\n");
    } else if (verb == "RETR") {
      // The data connection stays silent while the control connection keeps talking.
      send("150 Opening data connection\r\n");
      drip(lines("226-Finishing", "226-Still finishing", "226 Done"));
      m_closeDataBeforeLast = true;
    } else if (verb == "QUIT") {
      send("221 Bye\r\n");
    } else {
      send("502 Not here\r\n");
    }
  }

  void drip(const QList<QByteArray> &pieces) {
    m_pieces = pieces;
    m_timer.start();
  }

  void dripOne() {
    if (m_pieces.isEmpty()) {
      m_timer.stop();
      return;
    }
    if (m_pieces.size() == 1 && m_closeDataBeforeLast && m_dataClient)
      m_dataClient->disconnectFromHost();
    send(m_pieces.takeFirst());
  }

  void send(const QByteArray &bytes) {
    if (m_client && m_client->state() == QAbstractSocket::ConnectedState)
      m_client->write(bytes);
  }

  Drip m_where;
  QTcpServer m_listener;
  QTcpServer m_data;
  QTcpSocket *m_client = nullptr;
  QTcpSocket *m_dataClient = nullptr;
  QByteArray m_buffer;
  QTimer m_timer;
  QList<QByteArray> m_pieces;
  bool m_closeDataBeforeLast = false;
};

struct Case {
  const char *name;
  Drip where;
  std::function<void(FtpControl &)> after; // what runs once logged on
};

void PrintTo(const Case &c, std::ostream *out) {
  *out << c.name;
}

class FtpControlHostile : public ::testing::TestWithParam<Case> {};

TEST_P(FtpControlHostile, AReplyMustBeCompleteWithinTheTimeOutFromItsCommand) {
  const Case &c = GetParam();
  DrippingServer server(c.where);
  ASSERT_TRUE(server.listen());
  FtpControl ftp;
  ftp.setRemoteHost(QStringLiteral("127.0.0.1"));
  ftp.setRemotePort(server.port());
  ftp.setUser(QStringLiteral("101"));
  ftp.setPassword(QStringLiteral("1234"));
  ftp.setTimeout(kTimeoutSeconds);
  ftp.setLocalFile(suite::test::freshDir(QString::fromLatin1(c.name)) +
                   QStringLiteral("/never-written.bin"));
  ftp.setRemoteFile(QStringLiteral("file.bin"));

  const int error = errorOf([&] {
    ftp.setAction(FtpControl::ActLogon);
    c.after(ftp);
  });
  EXPECT_EQ(error, plat::net::ErrReplyTimeout);
  // A connection whose reply never finished cannot be trusted with the next command.
  EXPECT_FALSE(ftp.Connected());
  EXPECT_EQ(ftp.Action(), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Drips, FtpControlHostile,
    ::testing::Values(Case{"GreetingLineByLine", Drip::Greeting, [](FtpControl &) {}},
                      Case{"CommandReplyByteByByte", Drip::CommandReply,
                           [](FtpControl &ftp) { ftp.setCommand(QStringLiteral("NOOP")); }},
                      Case{"TransferEndWhileNoDataMoves", Drip::TransferEnd,
                           [](FtpControl &ftp) { ftp.setAction(FtpControl::ActDownload); }}),
    [](const ::testing::TestParamInfo<Case> &info) { return std::string(info.param.name); });

} // namespace

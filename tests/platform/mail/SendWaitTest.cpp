// The SMTP control's wait for a message's answer starts only once the server has taken the whole
// message, up to its final ".", and lasts one time-out: against a peer that stops reading in the
// middle, one that takes everything and says nothing, and an honest slow one. A send given up
// before the server took it all leaves nothing behind that would reach the server later.
#include "platform/mail/SmtpControl.h"
#include "platform/runtime/Error.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QProcess>
#include <QStandardPaths>
#include <QTimer>

#include <memory>
#include <string>
#include <utility>

namespace {

using namespace plat::mail;

// An SMTP peer that binds port 0 and says its port. Its receive buffer is kept small, so that
// what it has not read stays unacknowledged on the client's side. Modes:
//   stall   stops reading after DATA's 354 (the rest of the message is never read);
//   silent  reads the whole message and never answers it;
//   slow    reads the message at `rate` bytes a second and answers 250;
//   hold    stops reading after DATA's 354 until a line comes on its standard input.
// Once a hold is released or QUIT is answered, it reads on until the connection ends and says
// "end fin|reset BYTES dot|nodot": how the client ended it, the bytes that came after the 354
// and whether the message's final "." was among them.
const char *const kPeer = R"PY(
import socket, sys, time

mode, rate = sys.argv[1], int(sys.argv[2])
listener = socket.socket()
listener.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, 4096)
listener.bind(('127.0.0.1', 0))
listener.listen(4)
print(listener.getsockname()[1], flush=True)

def read_to_end(conn, moved, dot, tail):
    end = 'fin'
    try:
        while True:
            piece = conn.recv(65536)
            if not piece:
                break
            moved += len(piece)
            dot = dot or b'\r\n.\r\n' in tail + piece
            tail = (tail + piece)[-4:]
    except ConnectionResetError:
        end = 'reset'
    print('end', end, moved, 'dot' if dot else 'nodot', flush=True)

def serve(conn):
    moved, dot = 0, False
    def send(text):
        conn.sendall(text.encode() + b'\r\n')
    reader = conn.makefile('rb', buffering=0)
    pending = b''
    def line():
        nonlocal pending
        while b'\n' not in pending:
            piece = reader.read(1024)
            if not piece:
                return None
            pending += piece
        head, _, pending = pending.partition(b'\n')
        return head.rstrip(b'\r')
    send('220 peer ready')
    while True:
        got = line()
        if got is None:
            return
        verb = got.split(b' ')[0].upper()
        if verb == b'QUIT':
            send('221 bye')
            read_to_end(conn, moved, dot, b'')
            return
        if verb != b'DATA':
            send('250 OK')
            continue
        send('354 go ahead')
        if mode == 'stall':
            time.sleep(3600)
        if mode == 'hold':
            sys.stdin.readline()
            read_to_end(conn, len(pending), b'\r\n.\r\n' in b'\r\n' + pending, pending[-4:])
            return
        start, moved = time.monotonic(), 0
        while True:
            got = line()
            if got is None:
                return
            moved += len(got) + 2
            if mode == 'slow':
                ahead = moved / rate - (time.monotonic() - start)
                if ahead > 0:
                    time.sleep(ahead)
            if got == b'.':
                dot = True
                break
        if mode == 'silent':
            time.sleep(3600)
        send('250 Message accepted')

while True:
    conn, _ = listener.accept()
    try:
        serve(conn)
    except OSError:
        pass
    conn.close()
)PY";

class SendWait : public ::testing::Test {
protected:
  void TearDown() override {
    if (peer.state() != QProcess::NotRunning) {
      peer.kill();
      peer.waitForFinished();
    }
  }
  // Starts the peer in a mode; its port.
  quint16 startPeer(const char *mode, int rate = 0) {
    QString python =
        QStandardPaths::findExecutable(QStringLiteral("python3"), {QStringLiteral("/usr/bin")});
    if (python.isEmpty())
      python = QStandardPaths::findExecutable(QStringLiteral("python3"));
    EXPECT_FALSE(python.isEmpty()) << "python3 is not installed (scripts/install-deps)";
    peer.setProgram(python);
    peer.setArguments({QStringLiteral("-c"), QString::fromLatin1(kPeer), QString::fromLatin1(mode),
                       QString::number(rate)});
    peer.start();
    EXPECT_TRUE(peer.waitForStarted());
    while (!peer.canReadLine() && peer.waitForReadyRead(10000)) {
    }
    return quint16(peer.readLine().trimmed().toUInt());
  }
  // A control that sends a message of `bytes` to the peer, with the time-out given.
  void setUp(SmtpControl &smtp, quint16 port, int timeout, qsizetype bytes) {
    smtp.setMailServer(QStringLiteral("127.0.0.1"));
    smtp.setMailPort(port);
    smtp.setTimeout(timeout);
    smtp.setFrom(QStringLiteral("101@voice.example.org"));
    smtp.setSendTo(QStringLiteral("102@voice.example.org"));
    smtp.setSubject(QStringLiteral("Voice message"));
    QString body;
    const QString line = QStringLiteral("A line of the message body, as a wave in base64 is.\n");
    while (body.size() < bytes)
      body += line;
    smtp.setMessageText(body);
    QObject::connect(&smtp, &SmtpControl::AwaitingAnswer, [this] { ++awaiting; });
    QObject::connect(&smtp, &SmtpControl::Error,
                     [this](int, const QString &text) { description = text; });
  }

  // How the peer saw a connection end once it read on: "end fin|reset BYTES dot|nodot".
  struct PeerEnd {
    bool said = false;
    bool reset = false;
    qint64 bytes = 0;
    bool dot = false;
  };
  PeerEnd peerEnd() {
    while (!peer.canReadLine()) {
      // A bound for a broken run only: the end comes as soon as the client has closed.
      if (!peer.waitForReadyRead(30000))
        return {};
    }
    const QList<QByteArray> words = peer.readLine().trimmed().split(' ');
    if (words.size() != 4 || words[0] != "end")
      return {};
    return {true, words[1] == "reset", words[2].toLongLong(), words[3] == "dot"};
  }

  QProcess peer;
  int awaiting = 0;
  QString description;
};

// A server that stops reading in the middle of the message never read its ".": the send is no
// "waiting for the answer", a Cancel ends it at once as unsent, and without one it ends at the
// transfer's pace as a plain failure, never as a message that may have been delivered.
TEST_F(SendWait, AServerThatStopsReadingLeavesTheMessageUnsent) {
  const quint16 port = startPeer("stall");
  {
    SmtpControl smtp;
    // A time-out the test would notice: the Cancel must not wait for it.
    setUp(smtp, port, 60, 2 * 1024 * 1024);
    // Cancel, a moment after the message started.
    bool scheduled = false;
    QObject::connect(&smtp, &SmtpControl::Transfer, [&] {
      if (!std::exchange(scheduled, true))
        QTimer::singleShot(500, &smtp, [&] { smtp.setAction(SmtpControl::ActIdle); });
    });
    int error = 0;
    try {
      smtp.setAction(SmtpControl::ActSend);
    } catch (const plat::Error &e) {
      error = e.number();
    }
    EXPECT_EQ(error, ErrInterrupted) << description.toStdString();
    EXPECT_EQ(awaiting, 0);
    EXPECT_FALSE(smtp.Connected());
  }
  {
    awaiting = 0;
    SmtpControl smtp;
    setUp(smtp, port, 1, 2 * 1024 * 1024);
    int error = 0;
    try {
      smtp.setAction(SmtpControl::ActSend);
    } catch (const plat::Error &e) {
      error = e.number();
    }
    EXPECT_EQ(error, ErrReplyTimeout) << description.toStdString();
    EXPECT_EQ(awaiting, 0);
  }
}

// A send given up while the server has not taken the whole message (at its time-out, by a Cancel
// once the whole message with its "." has left the program, by the control's release) leaves
// nothing in the system's queue: the connection is reset, so that a server that reads on never
// gets the end of a message its user was told was not sent. Run after run.
TEST_F(SendWait, AMessageGivenUpNeverReachesTheServerLater) {
  const quint16 port = startPeer("hold");
  constexpr qsizetype kBytes = 256 * 1024;
  enum class Way { TimeOut, Cancel, Release };
  const struct {
    const char *name;
    Way way;
    int error;
  } ways[] = {
      {"time-out", Way::TimeOut, ErrReplyTimeout},
      {"Cancel", Way::Cancel, ErrInterrupted},
      {"released", Way::Release, ErrInterrupted},
  };
  for (const auto &w : ways) {
    for (int run = 0; run < 5; ++run) {
      SCOPED_TRACE(std::string(w.name) + ", run " + std::to_string(run));
      awaiting = 0;
      QObject scope;
      auto smtp = std::make_unique<SmtpControl>();
      setUp(*smtp, port, w.way == Way::TimeOut ? 1 : 60, kBytes);
      // A user's Cancel, or the window's close, a moment after the "." went.
      QObject::connect(smtp.get(), &SmtpControl::PITrail, &scope,
                       [&](int direction, const QString &line) {
                         if (w.way == Way::TimeOut || direction != SmtpControl::TrailClient ||
                             line != QLatin1String("."))
                           return;
                         QTimer::singleShot(300, &scope, [&] {
                           if (w.way == Way::Cancel)
                             smtp->setAction(SmtpControl::ActIdle);
                           else
                             smtp.reset();
                         });
                       });
      SmtpControl *const control = smtp.get();
      int error = 0;
      try {
        control->setAction(SmtpControl::ActSend);
      } catch (const plat::Error &e) {
        error = e.number();
      }
      EXPECT_EQ(error, w.error) << description.toStdString();
      EXPECT_EQ(awaiting, 0);
      smtp.reset();
      peer.write("go\n");
      const PeerEnd end = peerEnd();
      ASSERT_TRUE(end.said);
      EXPECT_TRUE(end.reset);
      EXPECT_FALSE(end.dot);
      EXPECT_LT(end.bytes, kBytes);
    }
  }
}

// A server that took the whole message and says nothing may have delivered it: that is what the
// send reports, once its one time-out has passed.
TEST_F(SendWait, AServerSilentAfterTakingEverythingMayHaveDelivered) {
  const quint16 port = startPeer("silent");
  SmtpControl smtp;
  setUp(smtp, port, 1, 512 * 1024);
  int error = 0;
  try {
    smtp.setAction(SmtpControl::ActSend);
  } catch (const plat::Error &e) {
    error = e.number();
  }
  EXPECT_EQ(error, ErrDeliveryUnknown) << description.toStdString();
  EXPECT_EQ(awaiting, 1);
}

// An honest server that reads slowly, but keeps reading, gets the whole message and answers it;
// a Cancel pressed as soon as the wait for the answer starts does not cut it.
TEST_F(SendWait, AnHonestSlowReaderGetsTheMessage) {
  const quint16 port = startPeer("slow", 256 * 1024);
  SmtpControl smtp;
  setUp(smtp, port, 1, 768 * 1024);
  QObject::connect(&smtp, &SmtpControl::AwaitingAnswer,
                   [&] { smtp.setAction(SmtpControl::ActIdle); });
  EXPECT_NO_THROW(smtp.setAction(SmtpControl::ActSend)) << description.toStdString();
  EXPECT_EQ(awaiting, 1);
  EXPECT_EQ(smtp.LastReply(), QStringLiteral("250 Message accepted"));
  EXPECT_NO_THROW(smtp.setAction(SmtpControl::ActDisconnect));
  // A clean end is a close as ever, never a reset.
  const PeerEnd end = peerEnd();
  ASSERT_TRUE(end.said);
  EXPECT_FALSE(end.reset);
  EXPECT_TRUE(end.dot);
  EXPECT_GE(end.bytes, 768 * 1024);
}

} // namespace

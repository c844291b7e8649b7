// FtpControl against standard servers the test starts on loopback: vsftpd, slowed by its own
// rate limit (an honest server that is slow still takes an upload whole and the upload is
// reported done; a server that stops taking still ends at the time-out), and vsftpd and
// pyftpdlib ending an idle session after a change, and serving data connections through EPSV on
// IPv4 and IPv6.
#include "platform/net/FtpControl.h"
#include "platform/net/NetErrors.h"
#include "platform/runtime/Error.h"
#include "tests/support/PortPeer.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/TestHelpers.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

#include <algorithm>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <utility>

#include <csignal>
#include <sys/types.h>

using plat::net::FtpControl;

namespace {

using suite::test::errorOf;

constexpr int kTimeoutSeconds = 2;
// What vsftpd reads before its rate limit starts to hold it back.
constexpr qint64 kUnthrottled = 64 * 1024;
// How long the server goes on reading after the client has written the last byte.
constexpr qint64 kTailSeconds = 5;

QByteArray randomBytes(qint64 size) {
  QByteArray bytes(size, Qt::Uninitialized);
  for (char &c : bytes)
    c = char(QRandomGenerator::global()->bounded(256));
  return bytes;
}

QByteArray readAll(const QString &path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void writeAll(const QString &path, const QByteArray &bytes) {
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
  ASSERT_EQ(file.write(bytes), bytes.size());
}

// Every process below root: the parent of each is read from /proc/<pid>/stat (its fourth field,
// after the name in parentheses, which may hold blanks and parentheses of its own).
QList<qint64> descendantsOf(qint64 root) {
  std::map<qint64, qint64> parents;
  for (const QString &entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
    bool number = false;
    const qint64 pid = entry.toLongLong(&number);
    if (!number)
      continue;
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
      continue;
    const QByteArray text = stat.readAll();
    const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
    if (fields.size() > 1)
      parents[pid] = fields[1].toLongLong();
  }
  QList<qint64> found;
  QList<qint64> pending{root};
  while (!pending.isEmpty()) {
    const qint64 parent = pending.takeFirst();
    for (const auto &[pid, itsParent] : parents)
      if (itsParent == parent) {
        found << pid;
        pending << pid;
      }
  }
  return found;
}

// vsftpd in inetd mode behind a launcher that binds port 0 itself on the address given, says its
// port, and gives each connection to a vsftpd of its own (the connection as its input and
// output), as inetd does: vsftpd's own listener cannot take port 0.
const char *const kInetdLauncher = R"PY(
import signal, socket, subprocess, sys, threading

program, config, host = sys.argv[1], sys.argv[2], sys.argv[3]
listener = socket.socket(socket.AF_INET6 if ':' in host else socket.AF_INET)
listener.bind((host, 0))
listener.listen(8)
sessions = []

def accept():
    while True:
        conn, _ = listener.accept()
        sessions.append(subprocess.Popen([program, config], stdin=conn, stdout=conn))
        conn.close()

threading.Thread(target=accept, daemon=True).start()
print(listener.getsockname()[1], flush=True)
sys.stdin.read()
for session in sessions:
    session.send_signal(signal.SIGKILL)
)PY";

// pyftpdlib on the address given, port 0, user 101 with password 1234 and every right in the
// root given, ending an idle session after the seconds given (0: never). Its loop looks at its
// timers every 0.1 s: without a timeout it looks only when a socket stirs, and an idle session's
// end would wait for the client's next line.
const char *const kPyftpdlib = R"PY(
import logging, os, sys, threading
from pyftpdlib.authorizers import DummyAuthorizer
from pyftpdlib.handlers import FTPHandler
from pyftpdlib.servers import FTPServer

logging.basicConfig(level=logging.CRITICAL)
root, host, idle = sys.argv[1], sys.argv[2], float(sys.argv[3])
authorizer = DummyAuthorizer()
authorizer.add_user('101', '1234', root, perm='elradfmwMT')

class Handler(FTPHandler):
    pass

Handler.authorizer = authorizer
Handler.timeout = idle if idle > 0 else None
server = FTPServer((host, 0), Handler)
print(server.socket.getsockname()[1], flush=True)

def leave():
    sys.stdin.read()
    os._exit(0)

threading.Thread(target=leave, daemon=True).start()
server.serve_forever(timeout=0.1, handle_exit=False)
)PY";

// A standard FTP server the test starts on loopback as the user running the tests: vsftpd
// (anonymous log-on with uploads, deletions, renames and folders in a root of the test's own, run
// as the launching user, so it also runs as root, as in CI) or pyftpdlib. rate is vsftpd's
// anon_max_rate (0: none); idleSeconds the server's idle time-out, after which it ends a silent
// session with "421" and closes (0: the server's own, minutes).
class StandardFtp {
public:
  enum Kind { Vsftpd, Pyftpdlib };
  struct Options {
    qint64 rate = 0;
    int idleSeconds = 0;
    QString host = QStringLiteral("127.0.0.1");
  };

  StandardFtp(Kind kind, const Options &options)
      : m_kind(kind), m_host(options.host),
        m_dir(suite::test::freshDir(kind == Vsftpd ? QStringLiteral("vsftpd")
                                                   : QStringLiteral("pyftpdlib"))) {
    m_root = m_dir + QStringLiteral("/root");
    QDir().mkpath(m_root);
    if (kind == Pyftpdlib) {
      m_port = suite::test::startPortPeer(m_process, kPyftpdlib,
                                          {m_root, m_host, QString::number(options.idleSeconds)});
      return;
    }
    const QString program = QStandardPaths::findExecutable(
        QStringLiteral("vsftpd"),
        {QStringLiteral("/usr/sbin"), QStringLiteral("/usr/local/sbin"), QStringLiteral("/sbin")});
    if (program.isEmpty())
      return;
    const QString config = m_dir + QStringLiteral("/vsftpd.conf");
    QFile file(config);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
      return;
    file.write(QStringLiteral("listen=NO\n"
                              "listen_ipv6=NO\n"
                              "run_as_launching_user=YES\n"
                              "isolate=NO\n"
                              "isolate_network=NO\n"
                              "seccomp_sandbox=NO\n"
                              "anonymous_enable=YES\n"
                              "no_anon_password=YES\n"
                              "anon_root=%1\n"
                              "write_enable=YES\n"
                              "anon_upload_enable=YES\n"
                              "anon_mkdir_write_enable=YES\n"
                              "anon_other_write_enable=YES\n"
                              "anon_umask=022\n"
                              "local_enable=NO\n"
                              "anon_max_rate=%2\n"
                              "pasv_enable=YES\n"
                              "connect_from_port_20=NO\n"
                              "xferlog_enable=NO\n"
                              "dirmessage_enable=NO\n"
                              "secure_chroot_dir=%3\n")
                   .arg(m_root)
                   .arg(options.rate)
                   .arg(m_dir)
                   .toUtf8());
    if (options.idleSeconds > 0)
      file.write(QByteArray("idle_session_timeout=") + QByteArray::number(options.idleSeconds) +
                 '\n');
    file.close();
    m_port = suite::test::startPortPeer(m_process, kInetdLauncher, {program, config, m_host});
  }
  ~StandardFtp() { suite::test::stopPortPeer(m_process); }
  StandardFtp(const StandardFtp &) = delete;
  StandardFtp &operator=(const StandardFtp &) = delete;

  static const char *name(Kind kind) { return kind == Vsftpd ? "vsftpd" : "pyftpdlib"; }
  bool running() const { return m_port != 0; }
  int port() const { return m_port; }
  QString file(const QString &name) const { return m_root + u'/' + name; }
  QString output() { return QString::fromLocal8Bit(m_process.readAllStandardError()); }
  // The processes serving the connections (each a vsftpd of the launcher's, and theirs).
  QList<qint64> sessions() const { return descendantsOf(m_process.processId()); }

  // A control set up for this server, not logged on yet.
  std::unique_ptr<FtpControl> control() const {
    auto ftp = std::make_unique<FtpControl>();
    ftp->setRemoteHost(m_host);
    ftp->setRemotePort(m_port);
    ftp->setUser(m_kind == Vsftpd ? QStringLiteral("anonymous") : QStringLiteral("101"));
    ftp->setPassword(m_kind == Vsftpd ? QString() : QStringLiteral("1234"));
    ftp->setTimeout(kTimeoutSeconds);
    return ftp;
  }

private:
  Kind m_kind;
  QString m_host;
  QString m_dir;
  QString m_root;
  int m_port = 0;
  QProcess m_process;
};

std::unique_ptr<FtpControl> logOn(const StandardFtp &server) {
  std::unique_ptr<FtpControl> ftp = server.control();
  ftp->setAction(FtpControl::ActLogon);
  return ftp;
}

// True when this machine has an IPv6 loopback address to listen on.
bool hasIpv6Loopback() {
  QTcpServer probe;
  return probe.listen(QHostAddress::LocalHostIPv6, 0);
}

// The server goes on reading for about kTailSeconds after the client wrote the last byte, more
// than twice the time-out: the upload is done once the server has the data, not before.
TEST(FtpControlVsftpd, AnUploadToASlowServerArrivesWholeAndIsReportedDone) {
  const qint64 rates[] = {2 * 1024, 16 * 1024, 32 * 1024};
  for (const qint64 rate : rates) {
    SCOPED_TRACE(rate);
    StandardFtp server(StandardFtp::Vsftpd, {.rate = rate});
    ASSERT_TRUE(server.running()) << "vsftpd did not start (scripts/install-deps installs it) "
                                  << server.output().toStdString();
    const QString local = suite::test::freshDir(QStringLiteral("upload"));
    const QByteArray bytes = randomBytes(kUnthrottled + kTailSeconds * rate);
    writeAll(local + QStringLiteral("/up.bin"), bytes);
    std::unique_ptr<FtpControl> ftp;
    const int error = errorOf([&] {
      ftp = logOn(server);
      ftp->setLocalFile(local + QStringLiteral("/up.bin"));
      ftp->setRemoteFile(QStringLiteral("up.bin"));
      ftp->setAction(FtpControl::ActUpload);
    });
    EXPECT_EQ(error, 0);
    EXPECT_TRUE(ftp->LastReply().startsWith(QLatin1String("226")))
        << ftp->LastReply().toStdString();
    EXPECT_EQ(readAll(server.file(QStringLiteral("up.bin"))), bytes);
    EXPECT_EQ(errorOf([&] { ftp->setAction(FtpControl::ActLogoff); }), 0);
  }
}

// vsftpd whose session hangs once it has opened an upload (its program stopped, its system still
// taking the data) for longer than the upload's pace allows: the client gives up with the whole
// file and its end in the server's system, and vsftpd, going on, stores the file whole. The client
// says it may have been stored, never that it was not, and closes the connections behind it.
TEST(FtpControlVsftpd, AnUploadGivenUpAfterItsLastByteMayHaveBeenStoredAndIs) {
  StandardFtp server(StandardFtp::Vsftpd, {});
  ASSERT_TRUE(server.running()) << "vsftpd did not start (scripts/install-deps installs it) "
                                << server.output().toStdString();
  const QString local =
      suite::test::freshDir(QStringLiteral("given-up")) + QStringLiteral("/up.bin");
  const QByteArray bytes = randomBytes(2048);
  writeAll(local, bytes);
  std::unique_ptr<FtpControl> ftp = logOn(server);
  // A short time-out for the upload's wait alone.
  ftp->setTimeout(1);
  QList<qint64> stopped;
  const auto resume = [&] {
    for (const qint64 pid : std::exchange(stopped, {}))
      ::kill(pid_t(pid), SIGCONT);
  };
  // The server hangs as its 150 line arrives, before the client sends the file.
  QObject::connect(ftp.get(), &FtpControl::PITrail, [&](int direction, const QString &line) {
    if (direction != FtpControl::TrailServer || !line.startsWith(QLatin1String("150")))
      return;
    stopped = server.sessions();
    for (const qint64 pid : stopped)
      ::kill(pid_t(pid), SIGSTOP);
  });
  QString description;
  QObject::connect(ftp.get(), &FtpControl::Error,
                   [&](int, const QString &text) { description = text; });
  ftp->setLocalFile(local);
  ftp->setRemoteFile(QStringLiteral("up.bin"));
  const int error = errorOf([&] { ftp->setAction(FtpControl::ActUpload); });
  const bool hung = !stopped.isEmpty();
  const QByteArray whileHung = readAll(server.file(QStringLiteral("up.bin")));
  resume();
  ASSERT_TRUE(hung) << "no session of vsftpd was found to hang";
  EXPECT_EQ(error, plat::net::ErrStoreUnknown) << description.toStdString();
  EXPECT_TRUE(description.contains(QStringLiteral("may have been stored")))
      << description.toStdString();
  EXPECT_FALSE(ftp->Connected());
  EXPECT_NE(whileHung, bytes) << "a read-back at the failure finds the file not stored yet";
  // vsftpd goes on: the whole file and its end were its system's.
  QElapsedTimer waited;
  waited.start();
  while (readAll(server.file(QStringLiteral("up.bin"))) != bytes && waited.elapsed() < 30000)
    QTest::qWait(20);
  EXPECT_EQ(readAll(server.file(QStringLiteral("up.bin"))), bytes);
}

// vsftpd names the file in its 150 line before the size: "for x (5 bytes).txt (100 bytes)".
TEST(FtpControlVsftpd, ADownloadWhoseNameLooksLikeASizeIsTakenWhole) {
  StandardFtp server(StandardFtp::Vsftpd, {});
  ASSERT_TRUE(server.running()) << server.output().toStdString();
  const QByteArray bytes = randomBytes(100);
  writeAll(server.file(QStringLiteral("x (5 bytes).txt")), bytes);
  const QString local =
      suite::test::freshDir(QStringLiteral("download")) + QStringLiteral("/x.txt");
  writeAll(local, QByteArray("old"));
  std::unique_ptr<FtpControl> ftp;
  EXPECT_EQ(errorOf([&] {
              ftp = logOn(server);
              ftp->setLocalFile(local);
              ftp->setRemoteFile(QStringLiteral("x (5 bytes).txt"));
              ftp->setAction(FtpControl::ActDownload);
            }),
            0);
  EXPECT_EQ(readAll(local), bytes);
}

// The kinds of standard server the tests start.
constexpr StandardFtp::Kind kServers[] = {StandardFtp::Vsftpd, StandardFtp::Pyftpdlib};

// A change the server confirmed stays done when the session then sits idle past the server's own
// idle time-out and the server says "421" and closes, as it may after any command: the log-off
// just closes (nothing is out of step), and the next command says the server closed the
// connection, with its text. Every kind of change the control makes, a listing beside them,
// each in a session of its own, all idle at once.
TEST(FtpStandardServers, AChangeItsAnswerSettledStaysDoneWhenTheServerEndsTheIdleSession) {
  constexpr int kIdleSeconds = 2;
  struct Change {
    const char *name;
    // Prepares the server and returns the change, sent on a logged-on control; tag keeps each
    // session's files apart.
    std::function<void(FtpControl &)> (*arrange)(const StandardFtp &, const QString &tag,
                                                 const QString &local);
    bool (*held)(const StandardFtp &, const QString &tag);
  };
  static const QByteArray kUploaded("uploaded bytes");
  const Change changes[] = {
      {"DELE",
       [](const StandardFtp &server, const QString &tag, const QString &) {
         writeAll(server.file(tag + QStringLiteral(".txt")), QByteArray("on the server"));
         return std::function<void(FtpControl &)>([tag](FtpControl &ftp) {
           ftp.setRemoteFile(tag + QStringLiteral(".txt"));
           ftp.setAction(FtpControl::ActDeleteFile);
         });
       },
       [](const StandardFtp &server, const QString &tag) {
         return !QFileInfo::exists(server.file(tag + QStringLiteral(".txt")));
       }},
      {"STOR",
       [](const StandardFtp &, const QString &tag, const QString &local) {
         writeAll(local + u'/' + tag, kUploaded);
         return std::function<void(FtpControl &)>([tag, local](FtpControl &ftp) {
           ftp.setLocalFile(local + u'/' + tag);
           ftp.setRemoteFile(tag + QStringLiteral(".bin"));
           ftp.setAction(FtpControl::ActUpload);
         });
       },
       [](const StandardFtp &server, const QString &tag) {
         return readAll(server.file(tag + QStringLiteral(".bin"))) == kUploaded;
       }},
      {"RNFR and RNTO",
       [](const StandardFtp &server, const QString &tag, const QString &) {
         writeAll(server.file(tag + QStringLiteral(".from")), QByteArray("on the server"));
         return std::function<void(FtpControl &)>([tag](FtpControl &ftp) {
           ftp.setRemoteFile(tag + QStringLiteral(".from"));
           ftp.setRenameTo(tag + QStringLiteral(".to"));
           ftp.setAction(FtpControl::ActRenameFile);
         });
       },
       [](const StandardFtp &server, const QString &tag) {
         return QFileInfo::exists(server.file(tag + QStringLiteral(".to"))) &&
                !QFileInfo::exists(server.file(tag + QStringLiteral(".from")));
       }},
      {"MKD",
       [](const StandardFtp &, const QString &tag, const QString &) {
         return std::function<void(FtpControl &)>([tag](FtpControl &ftp) {
           ftp.setRemoteFile(tag);
           ftp.setAction(FtpControl::ActMakeDirectory);
         });
       },
       [](const StandardFtp &server, const QString &tag) {
         return QFileInfo(server.file(tag)).isDir();
       }},
      {"a raw DELE",
       [](const StandardFtp &server, const QString &tag, const QString &) {
         writeAll(server.file(tag + QStringLiteral(".raw")), QByteArray("on the server"));
         return std::function<void(FtpControl &)>([tag](FtpControl &ftp) {
           ftp.setCommand(QStringLiteral("DELE ") + tag + QStringLiteral(".raw"));
         });
       },
       [](const StandardFtp &server, const QString &tag) {
         return !QFileInfo::exists(server.file(tag + QStringLiteral(".raw")));
       }},
      {"a listing (no change)",
       [](const StandardFtp &, const QString &, const QString &) {
         return std::function<void(FtpControl &)>(
             [](FtpControl &ftp) { ftp.setAction(FtpControl::ActListDirectoryLong); });
       },
       [](const StandardFtp &, const QString &) { return true; }},
  };
  for (const StandardFtp::Kind kind : kServers) {
    SCOPED_TRACE(StandardFtp::name(kind));
    StandardFtp server(kind, {.idleSeconds = kIdleSeconds});
    ASSERT_TRUE(server.running()) << "no " << StandardFtp::name(kind)
                                  << " (scripts/install-deps installs it) "
                                  << server.output().toStdString();
    const QString local = suite::test::freshDir(QStringLiteral("idle-local"));
    struct Session {
      const Change *change;
      bool logOff; // else the next command
      QString tag;
      std::unique_ptr<FtpControl> ftp;
      QStringList trail;
      QString error;
    };
    std::list<Session> sessions;
    for (const Change &change : changes) {
      for (const bool logOff : {true, false}) {
        Session &session = sessions.emplace_back();
        session.change = &change;
        session.logOff = logOff;
        session.tag = QStringLiteral("s%1").arg(sessions.size());
        const auto send = change.arrange(server, session.tag, local);
        session.ftp = server.control();
        QObject::connect(session.ftp.get(), &FtpControl::PITrail,
                         [&session](int, const QString &line) { session.trail << line; });
        QObject::connect(session.ftp.get(), &FtpControl::Error,
                         [&session](int, const QString &text) { session.error = text; });
        EXPECT_EQ(errorOf([&] {
                    session.ftp->setAction(FtpControl::ActLogon);
                    send(*session.ftp);
                  }),
                  0)
            << change.name << ": " << session.error.toStdString();
      }
    }
    // Every session sits idle until its server has ended it.
    QElapsedTimer idle;
    idle.start();
    const auto anyOpen = [&] {
      return std::any_of(sessions.begin(), sessions.end(),
                         [](const Session &s) { return s.ftp->Connected(); });
    };
    while (anyOpen() && idle.elapsed() < (kIdleSeconds + 30) * 1000)
      QTest::qWait(20);
    for (Session &session : sessions) {
      SCOPED_TRACE(std::string(session.change->name) +
                   (session.logOff ? ", log-off" : ", next command"));
      EXPECT_FALSE(session.ftp->Connected());
      if (session.logOff) {
        EXPECT_EQ(errorOf([&] { session.ftp->setAction(FtpControl::ActLogoff); }), 0)
            << session.error.toStdString();
      } else {
        EXPECT_EQ(errorOf([&] { session.ftp->setCommand(QStringLiteral("NOOP")); }),
                  plat::net::ErrConnectionReset)
            << session.error.toStdString();
        EXPECT_TRUE(session.error.contains(QStringLiteral("\"421"))) << session.error.toStdString();
      }
      EXPECT_FALSE(session.trail.filter(QRegularExpression(QStringLiteral("^421 "))).isEmpty())
          << session.trail.join(u'|').toStdString();
      EXPECT_TRUE(session.change->held(server, session.tag));
      // The control logs on again.
      EXPECT_EQ(errorOf([&] { session.ftp->setAction(FtpControl::ActLogon); }), 0);
      session.ftp.reset();
    }
  }
}

// Data connections go through EPSV, which names no address: a file goes up and comes back whole
// and a folder is listed, on vsftpd and pyftpdlib alike, without PASV (whose answer cannot name
// an IPv6 address: pyftpdlib's "227 Entering passive mode (::1,100,94).").
void transfersGoThroughEpsv(const QString &host) {
  for (const StandardFtp::Kind kind : kServers) {
    SCOPED_TRACE(StandardFtp::name(kind));
    StandardFtp server(kind, {.host = host});
    ASSERT_TRUE(server.running()) << "no " << StandardFtp::name(kind) << " on "
                                  << host.toStdString() << " (scripts/install-deps installs it) "
                                  << server.output().toStdString();
    const QString local = suite::test::freshDir(QStringLiteral("epsv"));
    const QByteArray bytes = randomBytes(300 * 1024);
    writeAll(local + QStringLiteral("/up.bin"), bytes);
    std::unique_ptr<FtpControl> ftp = server.control();
    QStringList sent;
    QString error;
    QObject::connect(ftp.get(), &FtpControl::PITrail, [&](int direction, const QString &line) {
      if (direction == FtpControl::TrailClient)
        sent << line;
    });
    QObject::connect(ftp.get(), &FtpControl::Error,
                     [&](int, const QString &text) { error = text; });
    QStringList names;
    QObject::connect(ftp.get(), &FtpControl::DirList,
                     [&](const QString &, const QString &name, bool, qint64, const QString &) {
                       names << name;
                     });
    EXPECT_EQ(errorOf([&] {
                ftp->setAction(FtpControl::ActLogon);
                ftp->setLocalFile(local + QStringLiteral("/up.bin"));
                ftp->setRemoteFile(QStringLiteral("up.bin"));
                ftp->setAction(FtpControl::ActUpload);
                ftp->setLocalFile(local + QStringLiteral("/back.bin"));
                ftp->setAction(FtpControl::ActDownload);
                ftp->setRemoteFile(QString());
                ftp->setAction(FtpControl::ActListDirectoryLong);
                ftp->setAction(FtpControl::ActLogoff);
              }),
              0)
        << error.toStdString();
    EXPECT_EQ(readAll(server.file(QStringLiteral("up.bin"))), bytes);
    EXPECT_EQ(readAll(local + QStringLiteral("/back.bin")), bytes);
    EXPECT_EQ(names, QStringList{QStringLiteral("up.bin")});
    EXPECT_EQ(sent.filter(QStringLiteral("EPSV")).size(), 3) << sent.join(u'|').toStdString();
    EXPECT_TRUE(sent.filter(QStringLiteral("PASV")).isEmpty()) << sent.join(u'|').toStdString();
  }
}

TEST(FtpStandardServers, TransfersGoThroughEpsvOnIpv4) {
  transfersGoThroughEpsv(QStringLiteral("127.0.0.1"));
}

TEST(FtpStandardServers, TransfersGoThroughEpsvOnIpv6) {
  if (!hasIpv6Loopback())
    GTEST_SKIP() << "this machine has no IPv6 loopback address (::1) to listen on";
  transfersGoThroughEpsv(QStringLiteral("::1"));
}

} // namespace

// FtpControl against vsftpd, which the test starts on loopback as the user running the tests,
// slowed by its own rate limit: an honest server that is slow still takes an upload whole and
// the upload is reported done; a server that stops taking still ends at the time-out.
#include "platform/net/FtpControl.h"
#include "platform/runtime/Error.h"
#include "tests/support/PortPeer.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/TestHelpers.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

#include <memory>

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

// vsftpd in inetd mode behind a launcher that binds port 0 itself, says its port, and gives each
// connection to a vsftpd of its own (the connection as its input and output), as inetd does:
// vsftpd's own listener cannot take port 0. Anonymous log-on with uploads into a folder of the
// test's own, run as the launching user (so it also runs as root, as in CI), with anon_max_rate
// as its rate limit (0: none).
const char *const kInetdLauncher = R"PY(
import signal, socket, subprocess, sys, threading

program, config = sys.argv[1], sys.argv[2]
listener = socket.socket()
listener.bind(('127.0.0.1', 0))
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

class Vsftpd {
public:
  explicit Vsftpd(qint64 rate) : m_dir(suite::test::freshDir(QStringLiteral("vsftpd"))) {
    m_root = m_dir + QStringLiteral("/root");
    QDir().mkpath(m_root);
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
                   .arg(rate)
                   .arg(m_dir)
                   .toUtf8());
    file.close();
    m_port = suite::test::startPortPeer(m_process, kInetdLauncher, {program, config});
  }
  ~Vsftpd() { suite::test::stopPortPeer(m_process); }
  Vsftpd(const Vsftpd &) = delete;
  Vsftpd &operator=(const Vsftpd &) = delete;

  bool running() const { return m_port != 0; }
  int port() const { return m_port; }
  QString file(const QString &name) const { return m_root + u'/' + name; }
  QString output() { return QString::fromLocal8Bit(m_process.readAllStandardError()); }

private:
  QString m_dir;
  QString m_root;
  int m_port = 0;
  QProcess m_process;
};

std::unique_ptr<FtpControl> logOn(const Vsftpd &server) {
  auto ftp = std::make_unique<FtpControl>();
  ftp->setRemoteHost(QStringLiteral("127.0.0.1"));
  ftp->setRemotePort(server.port());
  ftp->setUser(QStringLiteral("anonymous"));
  ftp->setPassword(QString());
  ftp->setTimeout(kTimeoutSeconds);
  ftp->setAction(FtpControl::ActLogon);
  return ftp;
}

// The server goes on reading for about kTailSeconds after the client wrote the last byte, more
// than twice the time-out: the upload is done once the server has the data, not before.
TEST(FtpControlVsftpd, AnUploadToASlowServerArrivesWholeAndIsReportedDone) {
  const qint64 rates[] = {2 * 1024, 16 * 1024, 32 * 1024};
  for (const qint64 rate : rates) {
    SCOPED_TRACE(rate);
    Vsftpd server(rate);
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

// vsftpd names the file in its 150 line before the size: "for x (5 bytes).txt (100 bytes)".
TEST(FtpControlVsftpd, ADownloadWhoseNameLooksLikeASizeIsTakenWhole) {
  Vsftpd server(0);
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

} // namespace

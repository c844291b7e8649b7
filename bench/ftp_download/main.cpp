// Downloads one large file from the server simulator through FtpControl and through curl, in the
// same run and from the same simulator, and prints both times and their ratio.
//
//   bench_ftp_download [megabytes=100] [rounds=5]
#include "platform/net/FtpControl.h"
#include "platform/runtime/Error.h"
#include "tools/server_sim/ServerSim.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>

#include <unistd.h>

namespace {

constexpr char kFileName[] = "bench-download.bin";

bool writeTestFile(const QString &path, qint64 bytes) {
  QFile file(path);
  if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
    return false;
  QList<quint32> block(qsizetype(256) * 1024);
  QRandomGenerator gen(7);
  for (qint64 left = bytes; left > 0;) {
    gen.fillRange(block.data(), block.size());
    const qint64 n = std::min<qint64>(left, qint64(block.size()) * 4);
    if (file.write(reinterpret_cast<const char *>(block.constData()), n) != n)
      return false;
    left -= n;
  }
  // Flushed now, so the first timed round does not pay for writing the source back.
  return file.flush() && ::fsync(file.handle()) == 0;
}

QByteArray sha1Of(const QString &path) {
  QFile file(path);
  QCryptographicHash hash(QCryptographicHash::Sha1);
  if (!file.open(QIODevice::ReadOnly) || !hash.addData(&file))
    return {};
  return hash.result().toHex();
}

// One log-on, download and log-off through the control; milliseconds, or -1 on failure.
double viaControl(const sim::ServerSim &server, const QString &target) {
  QElapsedTimer timer;
  timer.start();
  try {
    plat::net::FtpControl ftp;
    ftp.setRemoteHost(server.host().toString());
    ftp.setRemotePort(server.ftpPort());
    ftp.setUser(QStringLiteral("101"));
    ftp.setPassword(QStringLiteral("1234"));
    ftp.setAction(plat::net::FtpControl::ActLogon);
    ftp.setRemoteFile(QString::fromLatin1(kFileName));
    ftp.setLocalFile(target);
    ftp.setAction(plat::net::FtpControl::ActDownload);
    ftp.setAction(plat::net::FtpControl::ActLogoff);
  } catch (const plat::Error &e) {
    std::fprintf(stderr, "FtpControl: error %d: %s\n", e.number(), e.what());
    return -1;
  }
  return double(timer.nsecsElapsed()) / 1e6;
}

// The same with curl; milliseconds, or -1 on failure.
double viaCurl(const QString &curl, const sim::ServerSim &server, const QString &target) {
  const QString url = QStringLiteral("ftp://101:1234@%1:%2/%3")
                          .arg(server.host().toString())
                          .arg(server.ftpPort())
                          .arg(QString::fromLatin1(kFileName));
  QElapsedTimer timer;
  timer.start();
  QProcess process;
  process.start(curl, {QStringLiteral("--silent"), QStringLiteral("--show-error"),
                       QStringLiteral("--output"), target, url});
  if (!process.waitForFinished(-1) || process.exitStatus() != QProcess::NormalExit ||
      process.exitCode() != 0) {
    std::fprintf(stderr, "curl: %s\n", process.readAllStandardError().constData());
    return -1;
  }
  return double(timer.nsecsElapsed()) / 1e6;
}

} // namespace

int main(int argc, char **argv) {
  QCoreApplication app(argc, argv);
  const QStringList args = app.arguments();
  const qint64 megabytes = args.size() > 1 ? args[1].toLongLong() : 100;
  const int rounds = args.size() > 2 ? std::max(1, args[2].toInt()) : 5;
  const QString curl = QStandardPaths::findExecutable(QStringLiteral("curl"));
  if (curl.isEmpty()) {
    std::fprintf(stderr, "curl is not installed (scripts/install-deps installs it)\n");
    return 2;
  }

  QTemporaryDir work;
  sim::ServerSim server;
  if (!work.isValid() || !server.start(work.filePath(QStringLiteral("sim")))) {
    std::fprintf(stderr, "cannot start the simulator: %s\n", qPrintable(server.errorString()));
    return 2;
  }
  const QString source = server.filesRoot() + QLatin1Char('/') + QLatin1String(kFileName);
  const qint64 bytes = megabytes * 1024 * 1024;
  if (!writeTestFile(source, bytes)) {
    std::fprintf(stderr, "cannot write %s\n", qPrintable(source));
    return 2;
  }
  const QByteArray expected = sha1Of(source);
  const QString viaControlFile = work.filePath(QStringLiteral("control.bin"));
  const QString viaCurlFile = work.filePath(QStringLiteral("curl.bin"));

  QList<double> controlTimes;
  QList<double> curlTimes;
  for (int round = 0; round < rounds; ++round) {
    // Both start from no local copy, and they take turns at going first.
    QFile::remove(viaControlFile);
    QFile::remove(viaCurlFile);
    double c = -1;
    double k = -1;
    if (round % 2 == 0) {
      c = viaControl(server, viaControlFile);
      k = viaCurl(curl, server, viaCurlFile);
    } else {
      k = viaCurl(curl, server, viaCurlFile);
      c = viaControl(server, viaControlFile);
    }
    if (c < 0 || k < 0)
      return 1;
    if (sha1Of(viaControlFile) != expected || sha1Of(viaCurlFile) != expected) {
      std::fprintf(stderr, "a downloaded copy differs from the server's file\n");
      return 1;
    }
    std::printf("round %d: FtpControl %.1f ms, curl %.1f ms\n", round + 1, c, k);
    controlTimes.append(c);
    curlTimes.append(k);
  }
  std::sort(controlTimes.begin(), controlTimes.end());
  std::sort(curlTimes.begin(), curlTimes.end());
  const double bestControl = controlTimes.first();
  const double bestCurl = curlTimes.first();
  const double medianControl = controlTimes[controlTimes.size() / 2];
  const double medianCurl = curlTimes[curlTimes.size() / 2];
  const double mb = double(bytes) / (1024.0 * 1024.0);
  std::printf("file: %lld MB over loopback, %d rounds (log-on, download, log-off)\n",
              static_cast<long long>(megabytes), rounds);
  std::printf("FtpControl: best %.1f ms (%.0f MB/s), median %.1f ms\n", bestControl,
              mb / (bestControl / 1000.0), medianControl);
  std::printf("curl:       best %.1f ms (%.0f MB/s), median %.1f ms\n", bestCurl,
              mb / (bestCurl / 1000.0), medianCurl);
  std::printf("ratio FtpControl/curl: best %.2f, median %.2f\n", bestControl / bestCurl,
              medianControl / medianCurl);
  server.stop();
  return 0;
}

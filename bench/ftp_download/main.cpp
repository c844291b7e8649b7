// Downloads one large file from the server simulator through FtpControl and through curl, then
// uploads it again both ways, in the same run and to the same simulator, and prints the times
// and their ratios.
//
//   bench_ftp_download [megabytes=100] [rounds=5]
#include "bench/BenchFigure.h"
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
#include <string>

#include <unistd.h>

namespace {

// The same name serves as the file's name under the simulator's files root and as the remote path
// that both the control and curl download.
constexpr char kFileName[] = "bench-download.bin";

// Fills the file with a fixed seed (7), so every run writes the same bytes; it returns false on a
// failed open, a short write, a failed flush or a failed fsync.
bool writeTestFile(const QString &path, qint64 bytes) {
  QFile file(path);
  if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
    return false;
  // 256K words of 4 bytes give 1 MiB per write, and the last write takes only what is left: 2.5
  // MiB makes two full writes and one of 512 KiB.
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

// Gives the lowercase hex SHA-1, or an empty array when the file cannot be opened or read, so a
// missing copy fails the comparison against the source's digest.
QByteArray sha1Of(const QString &path) {
  QFile file(path);
  QCryptographicHash hash(QCryptographicHash::Sha1);
  if (!file.open(QIODevice::ReadOnly) || !hash.addData(&file))
    return {};
  return hash.result().toHex();
}

// One log-on, transfer and log-off through the control; milliseconds, or -1 on failure.
double viaControl(const sim::ServerSim &server, const QString &remote, const QString &local,
                  bool upload) {
  // The time covers the whole session, with log-on and log-off, not the transfer alone.
  QElapsedTimer timer;
  timer.start();
  try {
    plat::net::FtpControl ftp;
    ftp.setRemoteHost(server.host().toString());
    ftp.setRemotePort(server.ftpPort());
    ftp.setUser(QStringLiteral("101"));
    ftp.setPassword(QStringLiteral("1234"));
    // The control works by actions set in order: log on, then the transfer with the remote and
    // local files already set, then log off. A failing action throws plat::Error, which skips the
    // rest and gives -1.
    ftp.setAction(plat::net::FtpControl::ActLogon);
    ftp.setRemoteFile(remote);
    ftp.setLocalFile(local);
    ftp.setAction(upload ? plat::net::FtpControl::ActUpload : plat::net::FtpControl::ActDownload);
    ftp.setAction(plat::net::FtpControl::ActLogoff);
  } catch (const plat::Error &e) {
    std::fprintf(stderr, "FtpControl: error %d: %s\n", e.number(), e.what());
    return -1;
  }
  return double(timer.nsecsElapsed()) / 1e6;
}

// The same with curl; milliseconds, or -1 on failure.
double viaCurl(const QString &curl, const sim::ServerSim &server, const QString &remote,
               const QString &local, bool upload) {
  // The user and password in the URL match the ones given to the control, so both log on to the
  // simulator the same way.
  const QString url = QStringLiteral("ftp://101:1234@%1:%2/%3")
                          .arg(server.host().toString())
                          .arg(server.ftpPort())
                          .arg(remote);
  // The timer starts before the process, so curl's figure includes starting the curl process.
  QElapsedTimer timer;
  timer.start();
  QProcess process;
  process.start(curl, {QStringLiteral("--silent"), QStringLiteral("--show-error"),
                       upload ? QStringLiteral("--upload-file") : QStringLiteral("--output"), local,
                       url});
  // There is no time limit. A failed start, a crash or a non-zero exit code all count as failure,
  // and curl's stderr is printed.
  if (!process.waitForFinished(-1) || process.exitStatus() != QProcess::NormalExit ||
      process.exitCode() != 0) {
    std::fprintf(stderr, "curl: %s\n", process.readAllStandardError().constData());
    return -1;
  }
  return double(timer.nsecsElapsed()) / 1e6;
}

// Milliseconds for each round, one list per way, in round order until report sorts them.
struct Times {
  QList<double> control;
  QList<double> curl;
};

// The times are taken by value, so sorting leaves main's lists alone. Best is the smallest value,
// and the median index is size/2: 5 rounds give index 2, and 4 rounds give index 2, the upper
// middle. It needs non-empty lists, which main's rounds of at least 1 provide.
void report(const char *what, Times times, double mb) {
  std::sort(times.control.begin(), times.control.end());
  std::sort(times.curl.begin(), times.curl.end());
  const double bestControl = times.control.first();
  const double bestCurl = times.curl.first();
  const double medianControl = times.control[times.control.size() / 2];
  const double medianCurl = times.curl[times.curl.size() / 2];
  std::printf("%s\n", what);
  // MB/s is the size over the best time in seconds: 100 MB in 500 ms gives 200 MB/s.
  std::printf("  FtpControl: best %.1f ms (%.0f MB/s), median %.1f ms\n", bestControl,
              mb / (bestControl / 1000.0), medianControl);
  std::printf("  curl:       best %.1f ms (%.0f MB/s), median %.1f ms\n", bestCurl,
              mb / (bestCurl / 1000.0), medianCurl);
  std::printf("  ratio FtpControl/curl: best %.2f, median %.2f\n", bestControl / bestCurl,
              medianControl / medianCurl);
  // This gives figure names such as "ftp_download.upload_ms".
  const std::string name = std::string("ftp_download.") + what;
  bench::figure(name + "_ms", medianControl, "ms");
  bench::figure(name + "_curl_ms", medianCurl, "ms");
  bench::figure(name + "_vs_curl", medianControl / medianCurl, "x");
}

} // namespace

int main(int argc, char **argv) {
  QCoreApplication app(argc, argv);
  const QStringList args = app.arguments();
  const qint64 megabytes = args.size() > 1 ? args[1].toLongLong() : 100;
  // Rounds are held to at least 1, so report always has a first and a middle element. Megabytes is
  // taken as given.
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
  // The source is written straight into the simulator's files root, so it is both what gets
  // downloaded and what gets uploaded.
  const QString source = server.filesRoot() + QLatin1Char('/') + QLatin1String(kFileName);
  // The default of 100 gives 104857600 bytes.
  const qint64 bytes = megabytes * 1024 * 1024;
  if (!writeTestFile(source, bytes)) {
    std::fprintf(stderr, "cannot write %s\n", qPrintable(source));
    return 2;
  }
  // Each round compares all four copies against this digest.
  const QByteArray expected = sha1Of(source);
  const QString remote = QString::fromLatin1(kFileName);
  const QString viaControlFile = work.filePath(QStringLiteral("control.bin"));
  const QString viaCurlFile = work.filePath(QStringLiteral("curl.bin"));
  const QString controlUpload = QStringLiteral("bench-upload-control.bin");
  const QString curlUpload = QStringLiteral("bench-upload-curl.bin");
  const QString serverFiles = server.filesRoot() + QLatin1Char('/');

  Times downloads;
  Times uploads;
  for (int round = 0; round < rounds; ++round) {
    // Both start from no copy, and they take turns at going first.
    QFile::remove(viaControlFile);
    // Removing the uploaded files as well means each upload creates its file instead of replacing
    // the last round's.
    QFile::remove(viaCurlFile);
    QFile::remove(serverFiles + controlUpload);
    QFile::remove(serverFiles + curlUpload);
    // Even rounds (0, 2, 4) put the control first, and odd rounds put curl first.
    const bool controlFirst = round % 2 == 0;
    double c = -1;
    double k = -1;
    for (int turn = 0; turn < 2; ++turn) {
      // Turn 0 runs the control exactly when it goes first, so each way runs once per round.
      if ((turn == 0) == controlFirst)
        c = viaControl(server, remote, viaControlFile, false);
      else
        k = viaCurl(curl, server, remote, viaCurlFile, false);
    }
    double cu = -1;
    double ku = -1;
    for (int turn = 0; turn < 2; ++turn) {
      // Uploads keep the same order. They go to their own remote names, so neither one overwrites
      // the source that is being read.
      if ((turn == 0) == controlFirst)
        cu = viaControl(server, controlUpload, source, true);
      else
        ku = viaCurl(curl, server, curlUpload, source, true);
    }
    // One failed transfer ends the run with exit code 1 before any report.
    if (c < 0 || k < 0 || cu < 0 || ku < 0)
      return 1;
    if (sha1Of(viaControlFile) != expected || sha1Of(viaCurlFile) != expected ||
        sha1Of(serverFiles + controlUpload) != expected ||
        sha1Of(serverFiles + curlUpload) != expected) {
      std::fprintf(stderr, "a copy differs from the original file\n");
      return 1;
    }
    std::printf("round %d: download FtpControl %.1f ms, curl %.1f ms; upload FtpControl %.1f "
                "ms, curl %.1f ms\n",
                round + 1, c, k, cu, ku);
    downloads.control.append(c);
    downloads.curl.append(k);
    uploads.control.append(cu);
    uploads.curl.append(ku);
  }
  // This works back to megabytes as a double, for the MB/s figures.
  const double mb = double(bytes) / (1024.0 * 1024.0);
  std::printf("file: %lld MB over loopback, %d rounds (log-on, transfer, log-off)\n",
              static_cast<long long>(megabytes), rounds);
  report("download", downloads, mb);
  report("upload", uploads, mb);
  server.stop();
  return 0;
}

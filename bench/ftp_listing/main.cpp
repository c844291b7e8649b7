// Lists one large folder of the server simulator through FtpControl, both as a full listing and
// by name, and prints the times and the entries given per second.
//
//   bench_ftp_listing [entries=50000] [rounds=7]
#include "bench/BenchFigure.h"
#include "platform/net/FtpControl.h"
#include "platform/runtime/Error.h"
#include "tools/server_sim/ServerSim.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <string>

namespace {

// The folder's name under the simulator's files root, and the remote path the control moves to
// after log-on.
constexpr char kFolder[] = "bench-listing";

// Creates files message000000.wav, message000001.wav and so on, each holding 4 bytes. Index 42
// gives message000042.wav, and the padding keeps names of equal length up to 999999.
bool makeFolder(const QString &path, int entries) {
  if (!QDir().mkpath(path))
    return false;
  for (int i = 0; i < entries; ++i) {
    QFile file(path + QStringLiteral("/message%1.wav").arg(i, 6, 10, QLatin1Char('0')));
    if (!file.open(QIODevice::WriteOnly) || file.write("RIFF") != 4)
      return false;
  }
  return true;
}

// One listing through a logged-on control; milliseconds, or -1 on failure. entries counts what
// the DirList event gave.
double list(plat::net::FtpControl &ftp, int action, qint64 &entries) {
  // The count starts at zero, so it holds only this listing's entries.
  entries = 0;
  // The counter is connected only for this one action and disconnected on both paths, so later
  // listings on the same control do not add to this count.
  const auto counter =
      QObject::connect(&ftp, &plat::net::FtpControl::DirList, &ftp, [&entries] { ++entries; });
  QElapsedTimer timer;
  timer.start();
  try {
    ftp.setAction(action);
  } catch (const plat::Error &e) {
    std::fprintf(stderr, "FtpControl: error %d: %s\n", e.number(), e.what());
    QObject::disconnect(counter);
    return -1;
  }
  // The time is read before disconnecting, so the timing leaves out the disconnect.
  const double ms = double(timer.nsecsElapsed()) / 1e6;
  QObject::disconnect(counter);
  return ms;
}

// The times are taken by value and sorted. The median index is size/2, and the entries count comes
// from the last round.
void report(const char *what, const char *figure, QList<double> times, qint64 entries) {
  std::sort(times.begin(), times.end());
  const double best = times.first();
  const double median = times[times.size() / 2];
  std::printf("%s: %lld entries, best %.1f ms, median %.1f ms (%.0f entries/s at the median)\n",
              what, static_cast<long long>(entries), best, median,
              double(entries) / (median / 1000.0));
  bench::figure(std::string("ftp_listing.") + figure + "_ms", median, "ms");
}

} // namespace

int main(int argc, char **argv) {
  QCoreApplication app(argc, argv);
  const QStringList args = app.arguments();
  // Both values are held to at least 1, so report always has times to sort.
  const int entries = args.size() > 1 ? std::max(1, args[1].toInt()) : 50000;
  const int rounds = args.size() > 2 ? std::max(1, args[2].toInt()) : 7;

  QTemporaryDir work;
  sim::ServerSim server;
  if (!work.isValid() || !server.start(work.filePath(QStringLiteral("sim")))) {
    std::fprintf(stderr, "cannot start the simulator: %s\n", qPrintable(server.errorString()));
    return 2;
  }
  if (!makeFolder(server.filesRoot() + QLatin1Char('/') + QLatin1String(kFolder), entries)) {
    std::fprintf(stderr, "cannot fill the folder\n");
    return 2;
  }

  plat::net::FtpControl ftp;
  ftp.setRemoteHost(server.host().toString());
  ftp.setRemotePort(server.ftpPort());
  ftp.setUser(QStringLiteral("101"));
  ftp.setPassword(QStringLiteral("1234"));
  // Log-on and the move to the folder happen once, and every round reuses the same session.
  try {
    ftp.setAction(plat::net::FtpControl::ActLogon);
    ftp.setRemotePath(QString::fromLatin1(kFolder));
  } catch (const plat::Error &e) {
    std::fprintf(stderr, "FtpControl: error %d: %s\n", e.number(), e.what());
    return 1;
  }
  QList<double> full;
  QList<double> names;
  qint64 fullEntries = 0;
  qint64 nameEntries = 0;
  for (int round = 0; round < rounds; ++round) {
    // Each round lists in full first and then by name. Both counts must equal the number of files
    // created, or the run ends with 1.
    const double f = list(ftp, plat::net::FtpControl::ActListDirectoryLong, fullEntries);
    const double n = list(ftp, plat::net::FtpControl::ActListDirectory, nameEntries);
    if (f < 0 || n < 0)
      return 1;
    if (fullEntries != entries || nameEntries != entries) {
      std::fprintf(stderr, "listed %lld and %lld of %d entries\n",
                   static_cast<long long>(fullEntries), static_cast<long long>(nameEntries),
                   entries);
      return 1;
    }
    std::printf("round %d: full listing %.1f ms, by name %.1f ms\n", round + 1, f, n);
    full.append(f);
    names.append(n);
  }
  std::printf("folder: %d files over loopback, %d rounds (one logged-on control)\n", entries,
              rounds);
  // The counts passed here are the last round's, which the check has already matched to entries.
  report("full listing (LIST)", "full", full, fullEntries);
  report("by name (NLST)", "names", names, nameEntries);
  // Errors at log-off are ignored, since every figure has already been printed.
  try {
    ftp.setAction(plat::net::FtpControl::ActLogoff);
  } catch (const plat::Error &) {
  }
  server.stop();
  return 0;
}

#pragma once
// Writers in real processes, at once: the test program starts itself again as child processes,
// each running one disabled test of its own (the child's part) in a role, with the parent's
// configuration, runtime and data folders. The children get ready, wait at a common start line and
// are let go together, so their writes overlap; the parent then judges what the shared file holds.
// Header only, for any test program that races writers.
//
//   TEST(SettingsRace, ...) {                                  // the parent
//     const auto children = suite::test::raceChildren("Race.DISABLED_Writer", {"a", "b"});
//     for (const auto &child : children) EXPECT_EQ(child.exitCode, 0) << child.output;
//   }
//   TEST(Race, DISABLED_Writer) {                              // the child's part
//     const QString role = suite::test::raceRole();            // "a" or "b"
//     suite::test::raceStartLine();                            // waits for the others
//     ...
//   }

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QThread>

#include <algorithm>
#include <memory>
#include <vector>

namespace suite::test {

struct RaceChild {
  QString role;
  int exitCode = -1;
  QString output;
};

// The role this process runs in; empty in the parent (the child's part then does nothing).
inline QString raceRole() {
  return qEnvironmentVariable("SUITE_RACE_ROLE");
}

// The parent's folders a child takes: what the programs share between processes lies there.
inline const char *const kRaceSharedFolders[] = {"XDG_CONFIG_HOME", "XDG_RUNTIME_DIR",
                                                 "XDG_DATA_HOME"};

// In a child: takes the parent's configuration, runtime and data folders, says it is ready and
// waits until every child is, so that all start their writes together.
inline void raceStartLine() {
  const QString line = qEnvironmentVariable("SUITE_RACE_LINE");
  for (const char *folder : kRaceSharedFolders)
    qputenv(folder, qgetenv((QByteArray("SUITE_RACE_") + folder).constData()));
  QFile ready(line + QStringLiteral("/ready-") + raceRole());
  if (ready.open(QIODevice::WriteOnly))
    ready.close();
  const QDeadlineTimer deadline(60000);
  while (!QFile::exists(line + QStringLiteral("/go")) && !deadline.hasExpired())
    QThread::msleep(1);
}

// Runs childTest (the full name of a disabled test of this program) once per role, all at once,
// and returns when all have ended (or timeoutMs has passed: a child still running is killed and
// reported with exit code -1).
inline std::vector<RaceChild> raceChildren(const QString &childTest, const QStringList &roles,
                                           int timeoutMs = 240000) {
  const QString line = QDir::tempPath() + QStringLiteral("/race-line-") +
                       QString::number(QCoreApplication::applicationPid()) + QLatin1Char('-') +
                       QString::number(QDeadlineTimer::current().deadlineNSecs());
  QDir(line).removeRecursively();
  QDir().mkpath(line);
  std::vector<std::unique_ptr<QProcess>> processes;
  for (const QString &role : roles) {
    auto process = std::make_unique<QProcess>();
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // A child runs its one test whatever part of the program its parent's ctest entry runs: a
    // shard or a filter of the parent's would leave the child running none.
    for (const char *name : {"GTEST_TOTAL_SHARDS", "GTEST_SHARD_INDEX", "GTEST_FILTER"})
      environment.remove(QLatin1String(name));
    environment.insert(QStringLiteral("SUITE_RACE_ROLE"), role);
    environment.insert(QStringLiteral("SUITE_RACE_LINE"), line);
    for (const char *folder : kRaceSharedFolders)
      environment.insert(QStringLiteral("SUITE_RACE_") + QLatin1String(folder),
                         qEnvironmentVariable(folder));
    process->setProcessEnvironment(environment);
    process->setProcessChannelMode(QProcess::MergedChannels);
    process->start(QCoreApplication::applicationFilePath(),
                   {QStringLiteral("--gtest_also_run_disabled_tests"),
                    QStringLiteral("--gtest_filter=") + childTest});
    processes.push_back(std::move(process));
  }
  const QDeadlineTimer deadline(timeoutMs);
  const auto allReady = [&] {
    for (const QString &role : roles)
      if (!QFile::exists(line + QStringLiteral("/ready-") + role))
        return false;
    return true;
  };
  while (!allReady() && !deadline.hasExpired())
    QThread::msleep(5);
  QFile go(line + QStringLiteral("/go"));
  if (go.open(QIODevice::WriteOnly))
    go.close();
  std::vector<RaceChild> results;
  for (qsizetype i = 0; i < roles.size(); ++i) {
    QProcess &process = *processes[size_t(i)];
    RaceChild child;
    child.role = roles.at(i);
    const qint64 left = std::max<qint64>(deadline.remainingTime(), 1);
    if (process.waitForFinished(int(std::min<qint64>(left, 600000))) &&
        process.exitStatus() == QProcess::NormalExit)
      child.exitCode = process.exitCode();
    else {
      process.kill();
      process.waitForFinished(5000);
    }
    child.output = QString::fromLocal8Bit(process.readAll());
    results.push_back(child);
  }
  QDir(line).removeRecursively();
  return results;
}

} // namespace suite::test

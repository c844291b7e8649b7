// HoxConfig.mdb written by HoxClient and HoxConfig at the same time, each a process of its own,
// many rounds: HoxClient storing its own columns (as its end stores the logging level and the
// windows' places), HoxConfig putting its working copy in the file's place after a user's edit
// (as its Done does). Neither loses what the other stored.
#include "call_client/link/modFirstStart.h"
#include "call_client/link/modMain.h"
#include "call_client/link/modMisc.h"
#include "call_config/modConfigCopy.h"
#include "platform/db/Connection.h"
#include "platform/fs/Folders.h"

#include "tests/support/ProcessRace.h"
#include "tests/support/TestEnvironment.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <cstdio>

namespace {

constexpr int kRounds = 12;

QString folder() {
  return plat::fs::hoxFolder();
}

int optionOf(const QString &column) {
  plat::db::Connection cn;
  cn.open(hox::g_strConfigDB);
  plat::db::Recordset options =
      cn.openRecordset(QStringLiteral("SELECT ") + column + QStringLiteral(" FROM Options"));
  return options.eof() ? -1 : options.field(0).toInt();
}

// What each program stores in a round: HoxClient its logging level, HoxConfig the user's hold
// time-out.
int clientLevel(int round) {
  return 1 + round % 2;
}
int configHoldTimeOut(int round) {
  return 100 + round;
}

// HoxClient stores its level over and over for as long as HoxConfig saves, then checks once more.
int runProgram(const QString &role) {
  hox::SetProgramPaths(folder());
  const QString done = qEnvironmentVariable("SUITE_RACE_LINE") + QStringLiteral("/config-done");
  int lost = 0;
  if (role == QLatin1String("client")) {
    int round = 0;
    for (; round < 2000 && (round < 2 || !QFile::exists(done)); ++round) {
      if (round > 0)
        lost += optionOf(QStringLiteral("LoggingDetail")) != clientLevel(round - 1);
      hox::SetLoggingDetail(clientLevel(round));
      hox::SaveLogDetail();
    }
    lost += optionOf(QStringLiteral("LoggingDetail")) != clientLevel(round - 1);
    std::printf("client: %d rounds\n", round);
  } else {
    const QString copy =
        suite::test::freshDir(QStringLiteral("working")) + QStringLiteral("/copy.mdb");
    for (int round = 1; round <= kRounds; ++round) {
      if (round > 1)
        lost += optionOf(QStringLiteral("HoldTimeOut")) != configHoldTimeOut(round - 1);
      // The editor's load: the working copy, its stamp and its rows as loaded.
      hoxcfg::MakeConfigCopy(hox::g_strConfigDB, copy);
      const QString base = copy + QStringLiteral(".loaded");
      QFile::remove(base);
      QFile::copy(copy, base);
      const hoxcfg::LoadedConfig loaded{hoxcfg::ConfigStamp(copy), base, {}};
      {
        plat::db::Connection edited;
        edited.open(copy);
        edited.execute(QStringLiteral("UPDATE Options SET HoldTimeOut = ?"),
                       {configHoldTimeOut(round)});
      }
      hoxcfg::SaveConfigCopy(copy, hox::g_strConfigDB, false, loaded);
    }
    QFile marker(done);
    if (marker.open(QIODevice::WriteOnly))
      marker.close();
  }
  std::printf("%s: %d of its values lost\n", qPrintable(role), lost);
  std::fflush(stdout);
  return lost;
}

} // namespace

TEST(SharedDatabaseChild, DISABLED_Program) {
  if (suite::test::raceRole().isEmpty())
    GTEST_SKIP();
  suite::test::raceStartLine();
  EXPECT_EQ(runProgram(suite::test::raceRole()), 0);
}

TEST(SharedDatabase, HoxClientsColumnsAndHoxConfigsDoneAtOnceKeepEachOthersValues) {
  hox::ResetProgramState();
  QDir(folder()).removeRecursively();
  hox::SetProgramPaths(folder());
  QString error;
  ASSERT_TRUE(hox::PrepareHoxFolder(folder(), &error)) << error.toStdString();
  const auto children =
      suite::test::raceChildren(QStringLiteral("SharedDatabaseChild.DISABLED_Program"),
                                {QStringLiteral("client"), QStringLiteral("config")});
  for (const auto &child : children)
    EXPECT_EQ(child.exitCode, 0) << child.role.toStdString() << ":\n" << child.output.toStdString();
  // HoxClient checked its own last value once HoxConfig was done.
  EXPECT_EQ(optionOf(QStringLiteral("HoldTimeOut")), configHoldTimeOut(kRounds));
  hox::ResetProgramState();
}

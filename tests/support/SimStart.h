#pragma once
// Starts the simulator inside a test, its data in a fresh folder named after the running test.
// Header-only: only tests that link the simulator include it.

#include "tests/support/TestEnvironment.h"
#include "tools/server_sim/ServerSim.h"

#include <QString>

#include <gtest/gtest.h>

namespace suite::test {

// The running test's name, for folders of its own.
inline QString currentTestName() {
  return QString::fromLatin1(::testing::UnitTest::GetInstance()->current_test_info()->name());
}

// Starts server on a fresh folder <prefix><test name>; a failure carries the simulator's reason.
//   ASSERT_TRUE(suite::test::startSimulator(server));
inline ::testing::AssertionResult startSimulator(sim::ServerSim &server,
                                                 const QString &prefix = QStringLiteral("sim-")) {
  if (server.start(freshDir(prefix + currentTestName())))
    return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << server.errorString().toStdString();
}

} // namespace suite::test

#pragma once

#include "FtpTestClient.h"

#include "tests/support/TestEnvironment.h"
#include "tests/support/TestHelpers.h"
#include "tools/server_sim/ServerSim.h"

#include <gtest/gtest.h>

#include <QFile>

// A simulator with fresh demo data for each test.
class SimFixture : public ::testing::Test {
protected:
  void SetUp() override {
    const QString dir = suite::test::freshDir(
        QString::fromLatin1(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    ASSERT_TRUE(server.start(dir)) << server.errorString().toStdString();
  }
  void TearDown() override { server.stop(); }

  // A client logged on as the given mailbox.
  void logOn(FtpTestClient &client, const QString &user = QStringLiteral("101"),
             const QString &password = QStringLiteral("1234")) {
    ASSERT_TRUE(client.connectTo(server.ftpPort()));
    ASSERT_TRUE(client.login(user, password));
  }

  QString filePath(const QString &relative) const {
    return server.filesRoot() + QLatin1Char('/') + relative;
  }
  QByteArray fileBytes(const QString &relative) const {
    QFile f(filePath(relative));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
  }

  sim::ServerSim server;
};

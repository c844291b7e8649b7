// The hooks: UserData only to a peer of the same user, the window look-up and the raise.

#include "call_client/link/HooksServer.h"
#include "call_client/link/clsClientHooks.h"
#include "call_client/link/modMain.h"

#include <QFileInfo>

#include <gtest/gtest.h>

#include <unistd.h>

namespace {

class Hooks : public ::testing::Test {
protected:
  void SetUp() override {
    hox::ResetProgramState();
    server.userData = [] { return hox::clsClientHooks::UserData(); };
    server.windowLoaded = [this] { return loaded; };
    server.raise = [this] { ++raised; };
    ASSERT_TRUE(server.listen());
  }
  void TearDown() override { hox::ResetProgramState(); }
  hox::HooksServer server{QStringLiteral("hoxclient-test")};
  bool loaded = false;
  int raised = 0;
};

TEST_F(Hooks, UserDataAnswersTheSameUserOnceLoggedIn) {
  EXPECT_EQ(hox::HooksRequest(QStringLiteral("hoxclient-test"), QStringLiteral("UserData")),
            QStringLiteral("Unauthorized"));
  hox::g_strPassword = QStringLiteral("1234");
  hox::g_bLoggedIn = true;
  EXPECT_EQ(hox::HooksRequest(QStringLiteral("hoxclient-test"), QStringLiteral("UserData")),
            QStringLiteral("1234"));
}

TEST_F(Hooks, UserDataRefusesAnotherUser) {
  hox::g_strPassword = QStringLiteral("1234");
  hox::g_bLoggedIn = true;
  server.setOwnerUserId(::getuid() + 1);
  EXPECT_EQ(hox::HooksRequest(QStringLiteral("hoxclient-test"), QStringLiteral("UserData")),
            QStringLiteral("Unauthorized"));
}

TEST_F(Hooks, TheWindowLookUpAndTheRaise) {
  EXPECT_FALSE(hox::ProgramWindowLoaded(QStringLiteral("hoxclient-test")));
  loaded = true;
  EXPECT_TRUE(hox::ProgramWindowLoaded(QStringLiteral("hoxclient-test")));
  EXPECT_EQ(hox::HooksRequest(QStringLiteral("hoxclient-test"), QStringLiteral("Raise")),
            QStringLiteral("1"));
  EXPECT_EQ(raised, 1);
  // No program: no answer, no window.
  EXPECT_FALSE(hox::ProgramWindowLoaded(QStringLiteral("nobody-here")));
}

TEST_F(Hooks, TheSocketIsTheUsersOwn) {
  const QFileInfo info(server.socketPath());
  EXPECT_TRUE(info.exists());
  EXPECT_EQ(info.permissions() &
                (QFile::ReadOther | QFile::WriteOther | QFile::ReadGroup | QFile::WriteGroup),
            QFile::Permissions());
}

} // namespace

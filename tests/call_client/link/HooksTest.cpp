// The hooks: UserData only to a peer of the same user, the window look-up and the raise.

#include "call_client/link/HooksServer.h"
#include "call_client/link/clsClientHooks.h"
#include "call_client/link/modMain.h"

#include <QFileInfo>
#include <QLocalSocket>
#include <QTest>

#include <gtest/gtest.h>

#include <vector>

#include <fcntl.h>
#include <sys/resource.h>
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

// A connection that never finishes its request is closed after a while, so idle ones cannot
// hold the descriptors; one that asks is still answered.
TEST_F(Hooks, AnIdleConnectionIsClosed) {
  server.setIdleTimeout(200);
  for (const QByteArray &sent : {QByteArray(), QByteArray("Window")}) {
    SCOPED_TRACE(sent.constData());
    QLocalSocket idle;
    idle.connectToServer(server.socketPath());
    ASSERT_TRUE(idle.waitForConnected(2000));
    idle.write(sent);
    idle.flush();
    QTRY_COMPARE_WITH_TIMEOUT(idle.state(), QLocalSocket::UnconnectedState, 5000);
  }
  EXPECT_EQ(hox::HooksRequest(QStringLiteral("hoxclient-test"), QStringLiteral("Raise")),
            QStringLiteral("1"));
}

// An accept that fails (here the descriptors ran out) closes the listening socket and takes its
// file; the server listens again once it can, and answers.
TEST_F(Hooks, TheServerListensAgainAfterAFailedAccept) {
  rlimit old{};
  ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &old), 0);
  rlimit low = old;
  low.rlim_cur = std::min<rlim_t>(old.rlim_cur, 4096);
  ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &low), 0);
  QLocalSocket client;
  client.connectToServer(server.socketPath());
  // Every descriptor taken, the server's accept of the waiting connection fails.
  // The one the failed server lets go is taken again at once, before it could listen again.
  std::vector<int> taken;
  for (int turn = 0; turn < 30; ++turn) {
    for (int fd; (fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC)) >= 0;)
      taken.push_back(fd);
    QTest::qWait(10);
  }
  const bool fileWhileExhausted = QFileInfo::exists(server.socketPath());
  for (const int fd : taken)
    ::close(fd);
  ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &old), 0);
  EXPECT_FALSE(fileWhileExhausted) << "the accept did not fail: nothing was tested";
  QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(server.socketPath()), 5000);
  EXPECT_EQ(hox::HooksRequest(QStringLiteral("hoxclient-test"), QStringLiteral("Raise")),
            QStringLiteral("1"));
}

} // namespace

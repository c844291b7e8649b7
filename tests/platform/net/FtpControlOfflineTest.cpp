// What FtpControl does before any server is involved: refusals, a closed port, re-entrancy.
#include "platform/net/FtpControl.h"
#include "platform/runtime/Error.h"
#include "tests/support/PortPeer.h"
#include "tests/support/TestHelpers.h"

#include <gtest/gtest.h>

#include <QSignalSpy>

#include <functional>

using plat::net::FtpControl;

namespace {

// Runs `call` and returns the number of the plat::Error it raised (0 when none).
using suite::test::errorOf;

// A port that refuses connections for the whole test program.
quint16 closedLoopbackPort() {
  static const suite::test::RefusingPort refusing;
  return refusing.port();
}

TEST(FtpControlOffline, RefusesLinesWithBreaksOrNulBeforeAnythingElse) {
  FtpControl ftp;
  QSignalSpy trail(&ftp, &FtpControl::PITrail);
  QSignalSpy errors(&ftp, &FtpControl::Error);
  for (const QString &line : {QStringLiteral("DCMD SQL x\r\nDELE y"), QStringLiteral("NOOP\n"),
                              QStringLiteral("NO") + QChar(0) + QStringLiteral("OP")}) {
    EXPECT_EQ(errorOf([&] { ftp.setCommand(line); }), plat::net::ErrInvalidArgument);
  }
  EXPECT_EQ(trail.count(), 0);
  EXPECT_EQ(errors.count(), 3);
  EXPECT_EQ(ftp.Action(), 0);
}

TEST(FtpControlOffline, ActionsNeedALogOn) {
  FtpControl ftp;
  ftp.setRemoteFile(QStringLiteral("a.txt"));
  ftp.setRenameTo(QStringLiteral("b.txt"));
  ftp.setLocalFile(QStringLiteral("/nonexistent/never"));
  for (int code : {FtpControl::ActDownload, FtpControl::ActDeleteFile, FtpControl::ActRenameFile,
                   FtpControl::ActListDirectory, FtpControl::ActListDirectoryLong,
                   FtpControl::ActMakeDirectory}) {
    EXPECT_EQ(errorOf([&] { ftp.setAction(code); }), plat::net::ErrNotConnected) << code;
  }
  EXPECT_EQ(errorOf([&] { ftp.setCommand(QStringLiteral("NOOP")); }), plat::net::ErrNotConnected);
  // Leaving without a connection, and Idle, do nothing.
  EXPECT_EQ(errorOf([&] { ftp.setAction(FtpControl::ActLogoff); }), 0);
  EXPECT_EQ(errorOf([&] { ftp.setAction(FtpControl::ActIdle); }), 0);
  EXPECT_EQ(errorOf([&] { ftp.setAction(1); }), plat::net::ErrInvalidArgument);
  EXPECT_EQ(errorOf([&] { ftp.setAction(42); }), plat::net::ErrInvalidArgument);
}

TEST(FtpControlOffline, LogOnToAClosedPortIsRefused) {
  FtpControl ftp;
  ftp.setRemoteHost(QStringLiteral("127.0.0.1"));
  ftp.setRemotePort(closedLoopbackPort());
  ftp.setUser(QStringLiteral("101"));
  ftp.setPassword(QStringLiteral("1234"));
  QSignalSpy errors(&ftp, &FtpControl::Error);
  try {
    ftp.setAction(FtpControl::ActLogon);
    FAIL() << "log-on to a closed port succeeded";
  } catch (const plat::Error &e) {
    EXPECT_EQ(e.number(), plat::net::ErrConnectionRefused);
    EXPECT_EQ(e.description(), QStringLiteral("Connection refused."));
  }
  ASSERT_EQ(errors.count(), 1);
  EXPECT_EQ(errors.at(0).at(0).toInt(), plat::net::ErrConnectionRefused);
  EXPECT_FALSE(ftp.Connected());
  EXPECT_EQ(ftp.Action(), 0);
}

TEST(FtpControlOffline, BadLogOnSettingsFailWithoutConnecting) {
  FtpControl ftp;
  EXPECT_EQ(errorOf([&] { ftp.setAction(FtpControl::ActLogon); }), plat::net::ErrHostNotFound);
  ftp.setRemoteHost(QStringLiteral("127.0.0.1"));
  ftp.setRemotePort(0);
  EXPECT_EQ(errorOf([&] { ftp.setAction(FtpControl::ActLogon); }), plat::net::ErrInvalidArgument);
  ftp.setRemotePort(closedLoopbackPort());
  // Forms only the resolver reads (127.1 would be this machine) are refused before connecting,
  // a stored host as a typed one.
  for (const QString &legacy : {QStringLiteral("127.1"), QStringLiteral("0"),
                                QStringLiteral("0177.0.0.1"), QStringLiteral("2130706433")}) {
    ftp.setRemoteHost(legacy);
    EXPECT_EQ(errorOf([&] { ftp.setAction(FtpControl::ActLogon); }), plat::net::ErrHostNotFound)
        << legacy.toStdString();
  }
  ftp.setRemoteHost(QStringLiteral("127.0.0.1"));
  ftp.setPassword(QStringLiteral("x\r\nDELE y"));
  EXPECT_EQ(errorOf([&] { ftp.setAction(FtpControl::ActLogon); }), plat::net::ErrInvalidArgument);
  ftp.setPassword({});
  ftp.setWinsockLoaded(false);
  EXPECT_EQ(errorOf([&] { ftp.setAction(FtpControl::ActLogon); }), plat::net::ErrNotConnected);
  EXPECT_EQ(errorOf([&] { ftp.setPassive(false); }), plat::net::ErrUnsupported);
  EXPECT_EQ(errorOf([&] { ftp.setTransferMode(7); }), plat::net::ErrInvalidArgument);
}

TEST(FtpControlOffline, MayBeReleasedFromItsErrorHandler) {
  auto *ftp = new FtpControl;
  ftp->setRemoteHost(QStringLiteral("127.0.0.1"));
  ftp->setRemotePort(closedLoopbackPort());
  QObject::connect(ftp, &FtpControl::Error, ftp, [ftp] { delete ftp; });
  EXPECT_EQ(errorOf([&] { ftp->setAction(FtpControl::ActLogon); }),
            plat::net::ErrConnectionRefused);
}

TEST(FtpControlOffline, MayBeReleasedFromItsTrailHandlerWhileConnecting) {
  auto *ftp = new FtpControl;
  ftp->setRemoteHost(QStringLiteral("127.0.0.1"));
  ftp->setRemotePort(closedLoopbackPort());
  QObject::connect(ftp, &FtpControl::PITrail, ftp, [ftp] { delete ftp; });
  EXPECT_EQ(errorOf([&] { ftp->setAction(FtpControl::ActLogon); }), plat::net::ErrInterrupted);
}

} // namespace

#include "platform/ui/SingleInstance.h"

#include <QFile>
#include <QFileInfo>

#include <memory>

#include <gtest/gtest.h>

using plat::ui::SingleInstance;

TEST(SingleInstance, SecondCopyIsRefusedUntilTheFirstEnds) {
  auto first = std::make_unique<SingleInstance>(QStringLiteral("TLX"));
  ASSERT_TRUE(first->tryLock());
  EXPECT_TRUE(first->lockFilePath().startsWith(qEnvironmentVariable("XDG_RUNTIME_DIR")));

  SingleInstance second(QStringLiteral("TLX"));
  EXPECT_FALSE(second.tryLock());
  EXPECT_TRUE(SingleInstance::isRunning(QStringLiteral("TLX")));
  SingleInstance other(QStringLiteral("HoxClient"));
  EXPECT_TRUE(other.tryLock());

  first.reset();
  EXPECT_FALSE(SingleInstance::isRunning(QStringLiteral("TLX")));
  EXPECT_TRUE(second.tryLock());
  EXPECT_TRUE(second.isLocked());
}

TEST(SingleInstance, LockOfADeadProcessIsTakenOver) {
  SingleInstance instance(QStringLiteral("ZRKPlayer"));
  QFile stale(instance.lockFilePath());
  ASSERT_TRUE(stale.open(QIODevice::WriteOnly));
  stale.write("2147483646\nZRKPlayer\n\n"); // a process id no system hands out
  stale.close();
  EXPECT_TRUE(instance.tryLock());
}

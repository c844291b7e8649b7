// Settings files written by several processes at once: the copies of a program and the programs
// that share a key. Each writer is a real process (this program started again in a role), all let
// go together, each storing its own keys for many rounds; no value one of them stored is lost.
#include "platform/fs/FileLock.h"
#include "platform/settings/Registry.h"
#include "platform/settings/SettingsStore.h"

#include "platform/runtime/Error.h"
#include "tests/support/LockHolder.h"
#include "tests/support/ProcessRace.h"
#include "tests/support/TestEnvironment.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFileInfo>
#include <QThread>
#include <QTimer>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <memory>
#include <ostream>
#include <thread>

using namespace plat::settings;

namespace {

const QString kApp = QStringLiteral("ZRKPlayer");
const QString kSection = QStringLiteral("Settings");
const QString kTlx = QStringLiteral("SOFTWARE\\Tamrik\\Voice Processing\\TLX");
constexpr int kRounds = 100;

QString text(int number) {
  return QString::number(number);
}

// A writer's part. Roles are "<kind>:<name>":
//   keys:  stores "<name>" = round and a key of the round, "<name>-<round>" = round;
//   reg:   the same through a registry key (TLX's), as the programs that keep registry keys do;
//   fill:  fills "F-<round>" with "default" where it is missing, as a start fills a new
//          configuration's values;
//   store: stores "F-<round>" = "user", as a configuration's OK does;
//   delete: stores "D-<round>", then deletes "D-<round - 1>";
//   replace: stores "<name>" = round for kReplaceRounds rounds, the file replaced each time;
//   read:  stores "<name>" = "held" once, then reads it again and again (by each road a reader
//          has) until the replacing writer's last value is there: every read finds it.
// Before each round a writer checks that its own value of the round before still stands: a value
// lost to another's write is counted and fails the child.
constexpr int kReplaceRounds = 1500;
const QString kReplaced = QStringLiteral("replaced");

int runReader(const QString &name) {
  const QString held = QStringLiteral("held");
  saveSetting(kApp, kSection, name, held);
  int lost = 0;
  int reads = 0;
  const QDeadlineTimer deadline(120000);
  while (getSetting(kApp, kSection, kReplaced) != text(kReplaceRounds) && !deadline.hasExpired()) {
    RegKey key;
    RegValue value;
    lost += !hasSetting(kApp, kSection, name);
    lost += getSetting(kApp, kSection, name) != held;
    lost += RegKey::open(HKEY_CURRENT_USER, QStringLiteral("SOFTWARE\\ZRKPlayer\\Settings"), key) !=
                ERROR_SUCCESS ||
            key.queryValue(name, value) != ERROR_SUCCESS || value.text != held;
    reads += 3;
  }
  std::printf("reader %s: %d of %d reads did not find its value\n", qPrintable(name), lost, reads);
  return lost == 0 && !deadline.hasExpired() ? 0 : 1;
}

int runWriter(const QString &role) {
  const QString kind = role.section(u':', 0, 0);
  const QString name = role.section(u':', 1);
  if (kind == QLatin1String("read"))
    return runReader(name);
  if (kind == QLatin1String("replace")) {
    for (int round = 1; round <= kReplaceRounds; ++round)
      saveSetting(kApp, kSection, kReplaced, text(round));
    return 0;
  }
  RegKey tlx;
  if (kind == QLatin1String("reg") && RegKey::create(HKEY_LOCAL_MACHINE, kTlx, tlx) != 0)
    return 2;
  int lost = 0;
  for (int round = 1; round <= kRounds; ++round) {
    if (kind == QLatin1String("keys")) {
      if (round > 1 && getSetting(kApp, kSection, name) != text(round - 1))
        ++lost;
      saveSetting(kApp, kSection, name, text(round));
      saveSetting(kApp, kSection, name + u'-' + text(round), text(round));
    } else if (kind == QLatin1String("reg")) {
      RegValue value;
      if (round > 1 && (tlx.queryValue(name, value) != 0 || value.text != text(round - 1)))
        ++lost;
      if (tlx.setValue(name, RegValue::fromText(text(round))) != 0 ||
          tlx.setValue(name + u'-' + text(round), RegValue::fromDword(quint32(round))) != 0)
        return 3;
    } else if (kind == QLatin1String("fill")) {
      fillSetting(kApp, kSection, QStringLiteral("F-") + text(round), QStringLiteral("default"));
    } else if (kind == QLatin1String("store")) {
      if (round > 1 && getSetting(kApp, kSection, QStringLiteral("F-") + text(round - 1)) != name)
        ++lost;
      saveSetting(kApp, kSection, QStringLiteral("F-") + text(round), name);
    } else if (kind == QLatin1String("delete")) {
      if (round > 1 && !hasSetting(kApp, kSection, QStringLiteral("D-") + text(round - 1)))
        ++lost;
      saveSetting(kApp, kSection, QStringLiteral("D-") + text(round), text(round));
      if (round > 1 && !deleteSetting(kApp, kSection, QStringLiteral("D-") + text(round - 1)))
        return 4;
    } else {
      return 5;
    }
  }
  std::printf("writer %s: %d of its values lost\n", qPrintable(role), lost);
  return lost == 0 ? 0 : 1;
}

struct RaceRow {
  const char *name;
  QStringList roles;
};

void PrintTo(const RaceRow &row, std::ostream *out) {
  *out << row.name << " (" << row.roles.join(u' ').toStdString() << ')';
}

class SharedWriters : public ::testing::TestWithParam<RaceRow> {
protected:
  void SetUp() override {
    qputenv("XDG_CONFIG_HOME",
            suite::test::freshDir(QStringLiteral("shared-writers-config")).toLocal8Bit());
  }
};

} // namespace

// The child's part: runs only when the test program is started as a writer.
TEST(SharedWritersChild, DISABLED_Writer) {
  if (suite::test::raceRole().isEmpty())
    GTEST_SKIP();
  suite::test::raceStartLine();
  const int code = runWriter(suite::test::raceRole());
  std::fflush(stdout);
  EXPECT_EQ(code, 0);
}

TEST_P(SharedWriters, EveryValueEachProcessStoredStands) {
  const RaceRow &row = GetParam();
  const auto children =
      suite::test::raceChildren(QStringLiteral("SharedWritersChild.DISABLED_Writer"), row.roles);
  for (const auto &child : children)
    EXPECT_EQ(child.exitCode, 0) << child.role.toStdString() << ":\n" << child.output.toStdString();
  RegKey tlx;
  for (const QString &role : row.roles) {
    SCOPED_TRACE(role.toStdString());
    const QString kind = role.section(u':', 0, 0);
    const QString name = role.section(u':', 1);
    int missing = 0;
    if (kind == QLatin1String("keys")) {
      EXPECT_EQ(getSetting(kApp, kSection, name), text(kRounds));
      for (int round = 1; round <= kRounds; ++round)
        missing += getSetting(kApp, kSection, name + u'-' + text(round)) != text(round);
    } else if (kind == QLatin1String("reg")) {
      ASSERT_EQ(RegKey::open(HKEY_LOCAL_MACHINE, kTlx, tlx), ERROR_SUCCESS);
      RegValue value;
      EXPECT_EQ(tlx.queryValue(name, value), ERROR_SUCCESS);
      EXPECT_EQ(value.text, text(kRounds));
      for (int round = 1; round <= kRounds; ++round)
        missing += tlx.queryValue(name + u'-' + text(round), value) != ERROR_SUCCESS ||
                   value.dword != quint32(round);
    } else if (kind == QLatin1String("store")) {
      // Filled or not, every key holds what the configuration stored.
      for (int round = 1; round <= kRounds; ++round)
        missing += getSetting(kApp, kSection, QStringLiteral("F-") + text(round)) != name;
    } else if (kind == QLatin1String("delete")) {
      EXPECT_EQ(getSetting(kApp, kSection, QStringLiteral("D-") + text(kRounds)), text(kRounds));
      for (int round = 1; round < kRounds; ++round)
        missing += hasSetting(kApp, kSection, QStringLiteral("D-") + text(round));
    } else if (kind == QLatin1String("replace")) {
      EXPECT_EQ(getSetting(kApp, kSection, kReplaced), text(kReplaceRounds));
    } else if (kind == QLatin1String("read")) {
      EXPECT_EQ(getSetting(kApp, kSection, name), QStringLiteral("held"));
    }
    EXPECT_EQ(missing, 0) << "of " << kRounds << " values, in the file as it stands";
  }
}

INSTANTIATE_TEST_SUITE_P(
    Rows, SharedWriters,
    ::testing::Values(RaceRow{"TwoCopiesOfAProgramStoreDifferentKeys", {"keys:a", "keys:b"}},
                      RaceRow{"ThreeProgramsStoreIntoOneFile", {"keys:a", "keys:b", "keys:c"}},
                      RaceRow{"TwoProgramsSetValuesOfOneRegistryKey", {"reg:a", "reg:b"}},
                      RaceRow{"AValueFilledInForAMissingKeyNeverReplacesOneStored",
                              {"fill:x", "store:user"}},
                      RaceRow{"AKeyDeletedBesideAnotherWritersKeys", {"delete:d", "keys:a"}},
                      RaceRow{"AValueReadWhileAnotherProcessReplacesTheFileIsAlwaysFound",
                              {"read:Server", "replace:x"}}),
    [](const ::testing::TestParamInfo<RaceRow> &info) { return std::string(info.param.name); });

// The lock itself: a second holder waits for the first, a holder's own nested lock does not, and
// a holder that cannot get it within its time-out gets nothing.
TEST(FileLock, OneHolderAtATimeAndNestedInOneThread) {
  const QString path =
      suite::test::freshDir(QStringLiteral("file-lock")) + QStringLiteral("/x.lock");
  plat::fs::FileLock outer(path);
  ASSERT_TRUE(outer.locked());
  {
    plat::fs::FileLock nested(path, 0);
    EXPECT_TRUE(nested.locked()) << "a thread's own lock nests";
  }
  std::atomic<bool> otherGot = true;
  std::thread([&] { otherGot = plat::fs::FileLock(path, 50).locked(); }).join();
  EXPECT_FALSE(otherGot) << "another thread waits, then gives up at its time-out";
  EXPECT_EQ(QFileInfo(path).permissions() & (QFile::ReadGroup | QFile::ReadOther), 0);
}

// The settings lock is the one the programs share, and a change waits for it rather than
// writing beside another writer.
TEST(FileLock, ASettingsChangeWaitsForTheLock) {
  qputenv("XDG_CONFIG_HOME",
          suite::test::freshDir(QStringLiteral("lock-wait-config")).toLocal8Bit());
  std::atomic<bool> stored = false;
  std::thread other;
  {
    plat::fs::FileLock held(settingsLockPath());
    ASSERT_TRUE(held.locked());
    other = std::thread([&] {
      saveSetting(kApp, kSection, QStringLiteral("Server"), QStringLiteral("voice"));
      stored = true;
    });
    QThread::msleep(100);
    EXPECT_FALSE(stored) << "the change waits while another holds the lock";
    EXPECT_FALSE(hasSetting(kApp, kSection, QStringLiteral("Server")));
  }
  other.join();
  EXPECT_TRUE(stored);
  EXPECT_EQ(getSetting(kApp, kSection, QStringLiteral("Server")), QStringLiteral("voice"));
}

// Another program holding the settings lock: a road that stores several values (a window's place
// as it closes) waits for the lock once, and each of its values is refused in words that say
// another program holds the settings and name the lock file; a lock let go during the road lets
// its next value be stored at once. The road ends where the event loop next runs (the user acts
// again): the next road waits again.
static void aRoadWaitsOnce() {
  qputenv("XDG_CONFIG_HOME",
          suite::test::freshDir(QStringLiteral("lock-road-config")).toLocal8Bit());
  constexpr int kWaitMs = 1500;
  setSettingsLockWaitMs(kWaitMs);
  suite::test::LockHolder other(settingsLockPath());
  ASSERT_TRUE(other.holding());
  const auto refused = [](const QString &key) {
    try {
      saveSetting(kApp, kSection, key, QStringLiteral("1"));
    } catch (const plat::Error &e) {
      EXPECT_EQ(e.number(), 75);
      EXPECT_TRUE(e.description().contains(QStringLiteral("Another program holds the settings")) &&
                  e.description().contains(settingsLockPath()))
          << e.description().toStdString();
      return true;
    }
    return false;
  };
  QElapsedTimer clock;
  clock.start();
  EXPECT_TRUE(refused(QStringLiteral("FormLeft")));
  EXPECT_GE(clock.elapsed(), kWaitMs) << "the first value waits for the lock";
  clock.restart();
  for (const char *key : {"FormTop", "FormHeight", "FormWidth"})
    EXPECT_TRUE(refused(QLatin1String(key))) << key;
  EXPECT_LT(clock.elapsed(), kWaitMs) << "the road's later values wait no more";
  // The user acts again: a new road, which waits again.
  QCoreApplication::processEvents();
  clock.restart();
  EXPECT_TRUE(refused(QStringLiteral("FormLeft")));
  EXPECT_GE(clock.elapsed(), kWaitMs);
  other.release();
  EXPECT_FALSE(refused(QStringLiteral("FormTop"))) << "a lock let go is taken at once";
  EXPECT_EQ(getSetting(kApp, kSection, QStringLiteral("FormTop")), QStringLiteral("1"));
  EXPECT_FALSE(hasSetting(kApp, kSection, QStringLiteral("FormLeft")));
  setSettingsLockWaitMs(plat::fs::FileLock::kDefaultTimeoutMs);
}

// A road is one turn of the running event loop: the values are stored from inside one.
TEST(FileLock, ARoadWaitsOnceForAnotherProgramsLockAndSaysWhoHoldsIt) {
  QEventLoop running;
  QTimer::singleShot(0, &running, [&running] {
    aRoadWaitsOnce();
    running.quit();
  });
  running.exec();
}

// A lock the other program lets go within the wait: the value is stored.
TEST(FileLock, ALockLetGoWithinTheWaitStoresTheValue) {
  qputenv("XDG_CONFIG_HOME",
          suite::test::freshDir(QStringLiteral("lock-let-go-config")).toLocal8Bit());
  auto other = std::make_unique<suite::test::LockHolder>(settingsLockPath());
  ASSERT_TRUE(other->holding());
  std::thread letGo([&other] {
    QThread::msleep(200);
    other->release();
  });
  EXPECT_NO_THROW(saveSetting(kApp, kSection, QStringLiteral("FormLeft"), QStringLiteral("7")));
  letGo.join();
  EXPECT_EQ(getSetting(kApp, kSection, QStringLiteral("FormLeft")), QStringLiteral("7"));
}

#include "platform/settings/SettingsStore.h"

#include "platform/runtime/Error.h"
#include "tests/support/TestEnvironment.h"

#include <QFileInfo>

#include <gtest/gtest.h>

using namespace plat::settings;

namespace {

const QString kApp = QStringLiteral("ZRKPlayer");
const QString kSection = QStringLiteral("Settings");

class SettingsStoreTest : public ::testing::Test {
protected:
  void SetUp() override {
    m_config = suite::test::freshDir(QStringLiteral("store-config"));
    qputenv("XDG_CONFIG_HOME", m_config.toLocal8Bit());
  }
  QString m_config;
};

} // namespace

TEST_F(SettingsStoreTest, MissingKeyGivesTheDefaultAndStoresNothing) {
  EXPECT_EQ(getSetting(kApp, kSection, QStringLiteral("AutoPlay"), QStringLiteral("True")),
            QStringLiteral("True"));
  EXPECT_FALSE(hasSetting(kApp, kSection, QStringLiteral("AutoPlay")));
  EXPECT_EQ(getSetting(kApp, kSection, QStringLiteral("Server")), QString());
}

TEST_F(SettingsStoreTest, SavedValuesReadBack) {
  saveSetting(kApp, kSection, QStringLiteral("Server"), QStringLiteral("voice.example"));
  saveSetting(kApp, kSection, QStringLiteral("ReturnAddress"), QString());
  saveSetting(kApp, kSection, QStringLiteral("FormLeft"), QStringLiteral("Default"));
  saveSetting(kApp, kSection, QStringLiteral("formleft"), QStringLiteral("1200"));

  EXPECT_TRUE(QFileInfo::exists(m_config + QStringLiteral("/ZRKPlayer/Settings.ini")));
  EXPECT_EQ(getSetting(kApp, kSection, QStringLiteral("SERVER"), QStringLiteral("x")),
            QStringLiteral("voice.example"));
  // A stored empty text is a value, not a missing key.
  EXPECT_EQ(getSetting(kApp, kSection, QStringLiteral("ReturnAddress"), QStringLiteral("x")),
            QString());
  EXPECT_EQ(getSetting(kApp, kSection, QStringLiteral("FormLeft")), QStringLiteral("1200"));
  EXPECT_EQ(getSetting(QStringLiteral("Other"), kSection, QStringLiteral("Server"),
                       QStringLiteral("none")),
            QStringLiteral("none"));
}

TEST_F(SettingsStoreTest, DeleteKeyOrSection) {
  saveSetting(kApp, kSection, QStringLiteral("Server"), QStringLiteral("a"));
  saveSetting(kApp, kSection, QStringLiteral("Mailbox"), QStringLiteral("101"));
  EXPECT_TRUE(deleteSetting(kApp, kSection, QStringLiteral("server")));
  EXPECT_FALSE(deleteSetting(kApp, kSection, QStringLiteral("server")));
  EXPECT_FALSE(hasSetting(kApp, kSection, QStringLiteral("Server")));
  EXPECT_TRUE(hasSetting(kApp, kSection, QStringLiteral("Mailbox")));

  EXPECT_TRUE(deleteSetting(kApp, kSection));
  EXPECT_FALSE(hasSetting(kApp, kSection, QStringLiteral("Mailbox")));
  EXPECT_FALSE(deleteSetting(kApp, kSection));
}

TEST_F(SettingsStoreTest, UnwritableStoreRaises) {
  EXPECT_THROW(saveSetting(QString(), kSection, QStringLiteral("x"), QStringLiteral("y")),
               plat::Error);
  qputenv("XDG_CONFIG_HOME", "/proc/no-such-place");
  EXPECT_THROW(saveSetting(kApp, kSection, QStringLiteral("x"), QStringLiteral("y")), plat::Error);
}

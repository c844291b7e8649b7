#include "platform/settings/Protection.h"

#include "tests/support/TestEnvironment.h"

#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

using namespace plat::settings;

namespace {

class ProtectionTest : public ::testing::Test {
protected:
  void SetUp() override {
    m_config = suite::test::freshDir(QStringLiteral("protect-config"));
    qputenv("XDG_CONFIG_HOME", m_config.toLocal8Bit());
  }
  QString m_config;
};

} // namespace

TEST_F(ProtectionTest, RoundTrip) {
  for (const QString &plain : {QString(), QStringLiteral("1234"), QStringLiteral("pässwörd 密码"),
                               QString(500, QLatin1Char('x'))}) {
    const auto protectedText = protectText(plain);
    ASSERT_TRUE(protectedText.has_value());
    EXPECT_TRUE(looksProtected(*protectedText));
    if (!plain.isEmpty()) {
      EXPECT_FALSE(protectedText->contains(plain));
    }
    EXPECT_EQ(unprotectText(*protectedText), plain);
  }
  EXPECT_NE(protectText(QStringLiteral("1234")), protectText(QStringLiteral("1234")));
}

TEST_F(ProtectionTest, KeyFileIsPrivate) {
  ASSERT_TRUE(protectText(QStringLiteral("1234")).has_value());
  const QFileInfo key(protectionKeyPath());
  EXPECT_EQ(key.absolutePath(), m_config + QStringLiteral("/selvane"));
  EXPECT_EQ(key.size(), 32);
  const auto others = QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup | QFile::ReadOther |
                      QFile::WriteOther | QFile::ExeOther;
  EXPECT_EQ(key.permissions() & others, QFile::Permissions());
  EXPECT_EQ(QFileInfo(key.absolutePath()).permissions() & others, QFile::Permissions());
}

TEST_F(ProtectionTest, AnythingElseFailsCleanly) {
  const QString good = *protectText(QStringLiteral("1234"));
  QString damaged = good;
  damaged[damaged.size() / 2] =
      damaged[damaged.size() / 2] == QLatin1Char('A') ? QLatin1Char('B') : QLatin1Char('A');
  const QString cases[] = {
      QStringLiteral("1234"),                // plain text
      QString(),                             //
      QStringLiteral("PROT1:"),              // nothing behind the mark
      QStringLiteral("PROT1:!!!not base64"), //
      QStringLiteral("PROT1:AAAA"),          // too short for nonce and tag
      good.left(good.size() - 4),            // truncated
      good.left(14),                         //
      damaged,                               // a changed character
  };
  for (const QString &text : cases)
    EXPECT_FALSE(unprotectText(text).has_value()) << text.toStdString();
  EXPECT_FALSE(looksProtected(QStringLiteral("1234")));
}

TEST_F(ProtectionTest, ValueOfAnotherKeyDoesNotUnprotect) {
  const QString good = *protectText(QStringLiteral("1234"));
  QFile key(protectionKeyPath());
  ASSERT_TRUE(key.open(QIODevice::WriteOnly | QIODevice::Truncate));
  key.write(QByteArray(32, '\x5a'));
  key.close();
  EXPECT_FALSE(unprotectText(good).has_value());

  // A damaged key file is not replaced, so nothing protected before is lost for good.
  ASSERT_TRUE(key.open(QIODevice::WriteOnly | QIODevice::Truncate));
  key.write("short");
  key.close();
  EXPECT_FALSE(protectText(QStringLiteral("1234")).has_value());
  EXPECT_FALSE(unprotectText(good).has_value());
  EXPECT_EQ(QFileInfo(protectionKeyPath()).size(), 5);
}

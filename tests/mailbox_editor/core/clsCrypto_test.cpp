#include "mailbox_editor/core/clsCrypto.h"

#include "platform/runtime/Error.h"
#include "tests/support/TestEnvironment.h"

#include <QFile>

#include <gtest/gtest.h>

using tlx::clsCrypto;

namespace {

QByteArray hex(const char *text) {
  return QByteArray::fromHex(text);
}

QByteArray counting32() {
  QByteArray bytes;
  for (int i = 0; i < 32; ++i)
    bytes.append(static_cast<char>(i));
  return bytes;
}

// The base provider's published key-derivation sample: a hash beginning 73 40 e6 e2 74.
struct KnownAnswer {
  const char *salt;
  const char *cipher;
};

class CryptoKnownAnswer : public ::testing::TestWithParam<KnownAnswer> {};

TEST_P(CryptoKnownAnswer, DerivationMatchesTheBaseProvider) {
  const QByteArray key =
      clsCrypto::SessionKeyBytes(hex("7340e6e274aabbccddeeff"), hex(GetParam().salt));
  ASSERT_EQ(key.size(), 16);
  EXPECT_EQ(clsCrypto::RC4(key, counting32()).toHex(), QByteArray(GetParam().cipher));
  EXPECT_EQ(clsCrypto::RC4Fallback(key, counting32()).toHex(), QByteArray(GetParam().cipher));
}

INSTANTIATE_TEST_SUITE_P(
    Samples, CryptoKnownAnswer,
    ::testing::Values(
        KnownAnswer{"b8ea399395aa29d638b52a",
                    "47f45de2cc3b871b95bcfc39fb86d305daa291fb80f12a22c3b9ec91dd9faf50"},
        KnownAnswer{"0000000000000000000000",
                    "2659de2444fa369c110cbb9db6a2bd24042ee3ba7276f3278dd5b42f56cff8c9"}));

TEST(Crypto, StringRoundTripsWithFreshSalt) {
  clsCrypto crypto;
  const QString plain = QStringLiteral("O'Neil \"secret\" \u00e9\u20ac");
  const QString first = crypto.EncryptString(plain, QStringLiteral("phrase"));
  const QString second = crypto.EncryptString(plain, QStringLiteral("phrase"));
  EXPECT_EQ(first.size(), plain.size() + 11);
  EXPECT_NE(first, second);
  EXPECT_EQ(crypto.DecryptString(first, QStringLiteral("phrase")), plain);
  EXPECT_EQ(clsCrypto().DecryptString(second, QStringLiteral("phrase")), plain);
}

TEST(Crypto, StoredStringIsCipherThenSaltUnderTheSha1Key) {
  clsCrypto crypto;
  const QString plain = QStringLiteral("mail-password");
  const QString stored = crypto.EncryptString(plain, QStringLiteral("Pass"));
  const QByteArray salt = clsCrypto::AnsiBytes(stored.right(11));
  // SHA-1("Pass") begins d7 cd 56 f2 a2.
  const QByteArray hash = QByteArray::fromHex("d7cd56f2a2");
  const QByteArray expected =
      clsCrypto::RC4(clsCrypto::SessionKeyBytes(hash, salt), clsCrypto::AnsiBytes(plain));
  EXPECT_EQ(clsCrypto::AnsiBytes(stored.left(plain.size())), expected);
}

TEST(Crypto, EmptyWrongPhraseAndShortInput) {
  clsCrypto crypto;
  EXPECT_EQ(crypto.EncryptString(QString(), QStringLiteral("p")), QString());
  EXPECT_EQ(crypto.DecryptString(QString(), QStringLiteral("p")), QString());
  const QString stored = crypto.EncryptString(QStringLiteral("hello"), QStringLiteral("right"));
  const QString wrong = crypto.DecryptString(stored, QStringLiteral("wrong"));
  EXPECT_EQ(wrong.size(), 5);
  EXPECT_NE(wrong, QStringLiteral("hello"));
  EXPECT_THROW(crypto.DecryptString(QStringLiteral("short"), QStringLiteral("p")), plat::Error);
}

TEST(Crypto, AnsiConversionKeepsEveryByte) {
  QByteArray all;
  for (int i = 0; i < 256; ++i)
    all.append(static_cast<char>(i));
  EXPECT_EQ(clsCrypto::AnsiBytes(clsCrypto::AnsiText(all)), all);
  EXPECT_EQ(clsCrypto::AnsiText(hex("80")), QString(QChar(0x20AC)));
}

TEST(Crypto, FileRoundTripAndFormat) {
  const QString dir = suite::test::freshDir(QStringLiteral("crypto"));
  const QString plainPath = dir + QStringLiteral("/plain.bin");
  const QString cipherPath = dir + QStringLiteral("/cipher.bin");
  const QString backPath = dir + QStringLiteral("/back.bin");
  QByteArray plain;
  for (int i = 0; i < 1000; ++i)
    plain.append(static_cast<char>(i * 7));
  {
    QFile file(plainPath);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(plain);
  }
  clsCrypto crypto;
  crypto.EncryptFile(plainPath, cipherPath, QStringLiteral("phrase"));
  QFile cipherFile(cipherPath);
  ASSERT_TRUE(cipherFile.open(QIODevice::ReadOnly));
  const QByteArray cipher = cipherFile.readAll();
  ASSERT_EQ(cipher.size(), plain.size() + 13);
  EXPECT_EQ(cipher.at(cipher.size() - 1), 12);
  EXPECT_EQ(cipher.at(cipher.size() - 2), 0);
  crypto.DecryptFile(cipherPath, backPath, QStringLiteral("phrase"));
  QFile back(backPath);
  ASSERT_TRUE(back.open(QIODevice::ReadOnly));
  EXPECT_EQ(back.readAll(), plain);
}

TEST(Crypto, FileErrorsRaise) {
  const QString dir = suite::test::freshDir(QStringLiteral("crypto-bad"));
  clsCrypto crypto;
  EXPECT_THROW(crypto.EncryptFile(dir + QStringLiteral("/missing"), dir + QStringLiteral("/out"),
                                  QStringLiteral("p")),
               plat::Error);
  const QString truncated = dir + QStringLiteral("/truncated");
  {
    QFile file(truncated);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("\x01\x02\x0c", 3);
  }
  EXPECT_THROW(crypto.DecryptFile(truncated, dir + QStringLiteral("/out"), QStringLiteral("p")),
               plat::Error);
}

} // namespace

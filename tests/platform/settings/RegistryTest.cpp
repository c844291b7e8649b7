#include "platform/settings/Registry.h"

#include "tests/support/TestEnvironment.h"

#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

using namespace plat::settings;

namespace {

const QString kTlx = QStringLiteral("SOFTWARE\\Tamrik\\Voice Processing\\TLX");

class RegistryTest : public ::testing::Test {
protected:
  void SetUp() override {
    m_config = suite::test::freshDir(QStringLiteral("registry-config"));
    qputenv("XDG_CONFIG_HOME", m_config.toLocal8Bit());
  }

  RegKey createTlx() {
    RegKey key;
    EXPECT_EQ(RegKey::create(HKEY_LOCAL_MACHINE, kTlx, key), ERROR_SUCCESS);
    return key;
  }

  QString m_config;
};

} // namespace

TEST_F(RegistryTest, KeyLivesInAPrivateFileBelowTheConfigFolder) {
  RegKey key;
  EXPECT_EQ(RegKey::open(HKEY_LOCAL_MACHINE, kTlx, key), ERROR_FILE_NOT_FOUND);
  key = createTlx();
  EXPECT_EQ(key.filePath(), m_config + QStringLiteral("/Tamrik/Voice Processing/TLX.ini"));
  EXPECT_EQ(QFileInfo(key.filePath()).permissions() & ~(QFile::ReadUser | QFile::WriteUser),
            QFile::ReadOwner | QFile::WriteOwner);

  RegKey again;
  EXPECT_EQ(RegKey::open(HKEY_LOCAL_MACHINE,
                         QStringLiteral("software\\TAMRIK\\voice processing\\tlx"), again),
            ERROR_SUCCESS);
  EXPECT_EQ(again.filePath(), key.filePath());
  EXPECT_EQ(RegKey::open(HKEY_LOCAL_MACHINE, QStringLiteral("SOFTWARE\\Tamrik"), again),
            ERROR_SUCCESS); // a parent made on the way exists too
}

TEST_F(RegistryTest, ValueNamesIgnoreCaseAndKeepTheirSpelling) {
  RegKey key = createTlx();
  ASSERT_EQ(key.setValue(QStringLiteral("Log Level"), RegValue::fromText(QStringLiteral("1"))),
            ERROR_SUCCESS);
  ASSERT_EQ(key.setValue(QStringLiteral("LOG LEVEL"), RegValue::fromText(QStringLiteral("2"))),
            ERROR_SUCCESS);

  RegValue value;
  ASSERT_EQ(key.queryValue(QStringLiteral("log level"), value), ERROR_SUCCESS);
  EXPECT_EQ(value.type, REG_SZ);
  EXPECT_EQ(value.text, QStringLiteral("2"));

  QFile file(key.filePath());
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  const QByteArray content = file.readAll();
  EXPECT_TRUE(content.contains("\"Log Level\"=\"2\""));
  EXPECT_EQ(content.count("Log Level"), 1);
}

TEST_F(RegistryTest, TypesAndNamesRoundTrip) {
  RegKey key = createTlx();
  const struct {
    QString name;
    RegValue value;
  } cases[] = {
      {QStringLiteral("Login Left"), RegValue::fromDword(4000)},
      {QStringLiteral("Mailbox"), RegValue::fromText(QStringLiteral("101"))},
      {QStringLiteral("Empty"), RegValue::fromText(QString())},
      {QStringLiteral("a=b \"quoted\" back\\slash/slash"),
       RegValue::fromText(QStringLiteral("line1\r\nline2\t\"x\" \\ = ; [y] ünï"))},
      {QStringLiteral("; not a comment"), RegValue::fromText(QStringLiteral("  spaces  "))},
      {QString(), RegValue::fromText(QStringLiteral("default value"))},
      {QStringLiteral("Blob"), RegValue::fromBinary(QByteArray("\x00\x01\xff", 3))},
      {QStringLiteral("Max"), RegValue::fromDword(0xffffffffu)},
  };
  for (const auto &c : cases)
    ASSERT_EQ(key.setValue(c.name, c.value), ERROR_SUCCESS) << c.name.toStdString();
  for (const auto &c : cases) {
    RegValue read;
    ASSERT_EQ(key.queryValue(c.name, read), ERROR_SUCCESS) << c.name.toStdString();
    EXPECT_EQ(read.type, c.value.type) << c.name.toStdString();
    EXPECT_EQ(read.text, c.value.text) << c.name.toStdString();
    EXPECT_EQ(read.dword, c.value.dword) << c.name.toStdString();
    EXPECT_EQ(read.data, c.value.data) << c.name.toStdString();
  }
}

TEST_F(RegistryTest, MissingThingsGiveTheirCodes) {
  RegKey closed;
  RegValue value;
  EXPECT_EQ(closed.queryValue(QStringLiteral("Mailbox"), value), ERROR_INVALID_HANDLE);
  EXPECT_EQ(closed.setValue(QStringLiteral("Mailbox"), RegValue::fromText(QStringLiteral("1"))),
            ERROR_INVALID_HANDLE);

  RegKey key = createTlx();
  EXPECT_EQ(key.queryValue(QStringLiteral("Mailbox"), value), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(value.type, REG_NONE);
  EXPECT_EQ(key.deleteValue(QStringLiteral("Mailbox")), ERROR_FILE_NOT_FOUND);
  ASSERT_EQ(key.setValue(QStringLiteral("Mailbox"), RegValue::fromText(QStringLiteral("1"))),
            ERROR_SUCCESS);
  EXPECT_EQ(key.deleteValue(QStringLiteral("MAILBOX")), ERROR_SUCCESS);
  EXPECT_EQ(key.queryValue(QStringLiteral("Mailbox"), value), ERROR_FILE_NOT_FOUND);

  RegKey other;
  EXPECT_NE(RegKey::create(HKEY_CLASSES_ROOT, QStringLiteral(".ZRK"), other), ERROR_SUCCESS);
  EXPECT_NE(RegKey::create(HKEY_LOCAL_MACHINE, QStringLiteral("SYSTEM\\x"), other), ERROR_SUCCESS);
  EXPECT_EQ(RegKey::open(0x1234, kTlx, other), ERROR_INVALID_HANDLE);
}

TEST_F(RegistryTest, DeleteKeyOnlyWithoutSubkeys) {
  createTlx();
  const QString parent = QStringLiteral("SOFTWARE\\Tamrik\\Voice Processing");
  EXPECT_EQ(RegKey::deleteKey(HKEY_LOCAL_MACHINE, parent), ERROR_ACCESS_DENIED);
  EXPECT_EQ(RegKey::deleteKey(HKEY_LOCAL_MACHINE, kTlx), ERROR_SUCCESS);
  RegKey key;
  EXPECT_EQ(RegKey::open(HKEY_LOCAL_MACHINE, kTlx, key), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(RegKey::deleteKey(HKEY_LOCAL_MACHINE, kTlx), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(RegKey::deleteKey(HKEY_LOCAL_MACHINE, parent), ERROR_SUCCESS);
}

TEST_F(RegistryTest, DamagedLinesAreKeptAndTheRestStillReads) {
  RegKey key = createTlx();
  ASSERT_EQ(key.setValue(QStringLiteral("Mailbox"), RegValue::fromText(QStringLiteral("101"))),
            ERROR_SUCCESS);
  {
    QFile file(key.filePath());
    ASSERT_TRUE(file.open(QIODevice::Append));
    file.write("\"Broken=\"unterminated\n\"Bad\"=dword:xyz\ngarbage line\n\"Sz\"=\"no nul\"");
  }
  RegValue value;
  ASSERT_EQ(key.queryValue(QStringLiteral("Mailbox"), value), ERROR_SUCCESS);
  EXPECT_EQ(value.text, QStringLiteral("101"));
  EXPECT_EQ(key.queryValue(QStringLiteral("Bad"), value), ERROR_FILE_NOT_FOUND);
  ASSERT_EQ(key.queryValue(QStringLiteral("Sz"), value), ERROR_SUCCESS); // no final line end
  EXPECT_EQ(value.text, QStringLiteral("no nul"));

  ASSERT_EQ(key.setValue(QStringLiteral("Password"), RegValue::fromText(QString())), ERROR_SUCCESS);
  QFile file(key.filePath());
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  const QByteArray content = file.readAll();
  EXPECT_TRUE(content.contains("garbage line"));
  EXPECT_TRUE(content.contains("\"Bad\"=dword:xyz"));
}

TEST(RegValue, TextUpToTheFirstNul) {
  EXPECT_EQ(RegValue::fromText(QStringLiteral("Yes")).textUpToNul(), QStringLiteral("Yes"));
  EXPECT_EQ(RegValue::fromText(QString::fromUtf16(u"Yes\0junk", 8)).textUpToNul(),
            QStringLiteral("Yes"));
}

TEST_F(RegistryTest, FileEditedByHandReads) {
  RegKey key = createTlx();
  {
    QFile file(key.filePath());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write("\xef\xbb\xbf\"ServerIPAddress\"=\"127.0.0.5:21\"\r\n; "
               "note\r\n\"ServerUDPPort\"=\"5060\"\r\n");
  }
  RegValue value;
  ASSERT_EQ(key.queryValue(QStringLiteral("ServerIPAddress"), value), ERROR_SUCCESS);
  EXPECT_EQ(value.text, QStringLiteral("127.0.0.5:21"));
  ASSERT_EQ(key.queryValue(QStringLiteral("serverudpport"), value), ERROR_SUCCESS);
  EXPECT_EQ(value.text, QStringLiteral("5060"));
}

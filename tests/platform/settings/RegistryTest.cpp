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

TEST_F(RegistryTest, NumbersWithAnythingAfterTheirDigitsAreNoValues) {
  // A NUL inside the digits ends Qt's number conversions early; the line is still damaged.
  const QByteArray lines[] = {
      QByteArray("\"A\"=hex(4):01,00,00,00\0x", 24),
      QByteArray("\"A\"=dword:0000000\0", 18),
      QByteArray("\"A\"=hex(4\0z):01", 15),
      QByteArray("\"A\"=\"\\x004\0z\"", 13),
      QByteArray("\"A\"=hex:1,0x2"),
      QByteArray("\"A\"=dword:+0000001"),
  };
  for (const QByteArray &line : lines) {
    RegKey key = createTlx();
    {
      QFile file(key.filePath());
      ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
      file.write(line + "\n");
    }
    RegValue value;
    EXPECT_EQ(key.queryValue(QStringLiteral("A"), value), ERROR_FILE_NOT_FOUND)
        << line.toHex().constData();
  }
}

TEST_F(RegistryTest, AValueSetAfterALineThatWrapsAtTheEndIsKept) {
  // The last line ends in a backslash with no continuation; the value written after it must not
  // become that continuation. In the second, the joined text would even read as one value: the
  // escaped quote before the backslash takes the new line's name into a name of its own.
  const QByteArray tails[] = {
      QByteArray("\"Log Level\"=hex(4):00,00,00\0\\", 29),
      QByteArray("\"Note=hex(4):01,\\\\"),
      QByteArray("\"Wide\"=hex(2):25,00,\\"),
  };
  for (const QByteArray &tail : tails) {
    RegKey key = createTlx();
    {
      QFile file(key.filePath());
      ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
      file.write("\"Mailbox\"=\"101\"\n" + tail);
    }
    RegValue value;
    EXPECT_EQ(key.queryValue(QStringLiteral("Log Level"), value), ERROR_FILE_NOT_FOUND);
    ASSERT_EQ(key.setValue(QStringLiteral("Server"), RegValue::fromText(QStringLiteral("x"))),
              ERROR_SUCCESS);
    ASSERT_EQ(key.queryValue(QStringLiteral("Server"), value), ERROR_SUCCESS) << tail.constData();
    EXPECT_EQ(value.text, QStringLiteral("x"));
    ASSERT_EQ(key.queryValue(QStringLiteral("Mailbox"), value), ERROR_SUCCESS);
    EXPECT_EQ(value.text, QStringLiteral("101"));
    QFile file(key.filePath());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_TRUE(file.readAll().contains(tail + "\n")); // the damaged line stays as it was
  }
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

// A registry export that another machine wrote and a person then edited: hex forms of strings,
// numbers and types the programs do not use, a wrapped hex list, the key's header twice, lines
// that are not values. Changing one value rewrites only that value's line.
class ExportedFile : public RegistryTest {
protected:
  void SetUp() override {
    RegistryTest::SetUp();
    key = createTlx();
    QFile fixture(QStringLiteral(SETTINGS_FIXTURES "/exported.ini"));
    ASSERT_TRUE(fixture.open(QIODevice::ReadOnly));
    original = fixture.readAll();
    QFile file(key.filePath());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(file.write(original), original.size());
  }

  QByteArray stored() const {
    QFile file(key.filePath());
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
  }

  RegKey key;
  QByteArray original;
};

TEST_F(ExportedFile, HexFormsReadAsWhatTheyHold) {
  const struct {
    const char *name;
    int type;
    QString text;
    quint32 dword;
  } cases[] = {
      {"ServerIPAddress", REG_SZ, QStringLiteral("127.0.0.1"), 0},
      {"Temp Folder", REG_EXPAND_SZ, QStringLiteral("%TEMP%"), 0},
      {"Long Path", REG_EXPAND_SZ, QStringLiteral("%SYSTEMROOT%"), 0},
      {"Login Left", REG_DWORD, QString(), 4000},
      {"Colours", 7, QString(), 0},
      {"Big", 0xb, QString(), 0},
      {"Mailbox", REG_SZ, QStringLiteral("102"), 0}, // the later line wins, as on import
  };
  for (const auto &c : cases) {
    RegValue value;
    ASSERT_EQ(key.queryValue(QString::fromLatin1(c.name), value), ERROR_SUCCESS) << c.name;
    EXPECT_EQ(value.type, c.type) << c.name;
    EXPECT_EQ(value.text, c.text) << c.name;
    EXPECT_EQ(value.dword, c.dword) << c.name;
  }
  RegValue big;
  ASSERT_EQ(key.queryValue(QStringLiteral("Big"), big), ERROR_SUCCESS);
  EXPECT_EQ(big.data, QByteArray("\x01\0\0\0\0\0\0\0", 8));
  EXPECT_EQ(stored(), original); // reading writes nothing
}

TEST_F(ExportedFile, ChangingOneValueKeepsEveryOtherLineByteForByte) {
  const struct {
    const char *name;
    RegValue value;
    QByteArray line; // the line that changes; empty: the value is new and goes at the end
    QByteArray becomes;
  } cases[] = {
      {"Log Level", RegValue::fromText("2"), {}, "\"Log Level\"=\"2\"\n"},
      // The value in effect is the later of the two.
      {"MAILBOX", RegValue::fromText("103"), "\"Mailbox\"=\"102\"", "\"Mailbox\"=\"103\""},
      // Set anew, a hex value takes the usual form, its line end left as it was.
      {"login left", RegValue::fromDword(0x10), "\"Login Left\"=hex(4):a0,0f,00,00\r",
       "\"Login Left\"=dword:00000010"},
  };
  for (const auto &c : cases) {
    QFile file(key.filePath());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(original);
    file.close();
    ASSERT_EQ(key.setValue(QString::fromLatin1(c.name), c.value), ERROR_SUCCESS) << c.name;
    QByteArray expected = original;
    if (c.line.isEmpty())
      expected += c.becomes;
    else
      expected.replace(c.line, c.becomes);
    EXPECT_EQ(stored(), expected) << c.name;
  }
}

TEST_F(ExportedFile, DeletingAValueRemovesEachOfItsLinesAndNothingElse) {
  ASSERT_EQ(key.deleteValue(QStringLiteral("Mailbox")), ERROR_SUCCESS);
  RegValue value;
  EXPECT_EQ(key.queryValue(QStringLiteral("Mailbox"), value), ERROR_FILE_NOT_FOUND);
  QByteArray expected = original;
  expected.replace("\"Mailbox\"=\"101\"\n", "");
  expected.replace("\"Mailbox\"=\"102\"\n", "");
  EXPECT_EQ(stored(), expected);
  // Both headers are still there.
  EXPECT_EQ(stored().count("[HKEY_LOCAL_MACHINE\\SOFTWARE\\Tamrik\\Voice Processing\\TLX]"), 2);
}

#include "platform/fs/Folders.h"

#include "tests/support/TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <functional>

#include <sys/stat.h>

using namespace plat::fs;

namespace {

const auto kOthers = QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup | QFile::ReadOther |
                     QFile::WriteOther | QFile::ExeOther;

class FoldersTest : public ::testing::Test {
protected:
  void SetUp() override {
    m_root = suite::test::freshDir(QStringLiteral("folders"));
    for (const char *name :
         {"XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_RUNTIME_DIR", "XDG_CONFIG_HOME"}) {
      const QString path = m_root + QLatin1Char('/') + QString::fromLatin1(name);
      QDir().mkpath(path);
      qputenv(name, path.toLocal8Bit());
    }
  }
  QString m_root;
};

} // namespace

TEST_F(FoldersTest, ProgramFoldersFollowTheXdgVariables) {
  const struct {
    std::function<QString()> folder;
    QString expected;
    bool temporary;
  } cases[] = {
      {tlxProgramFolder, m_root + QStringLiteral("/XDG_DATA_HOME/selvane/TLX"), false},
      {hoxFolder, m_root + QStringLiteral("/XDG_DATA_HOME/selvane/HOX"), false},
      {hoxTempFolder, m_root + QStringLiteral("/XDG_DATA_HOME/selvane/HOX/Temp"), true},
      {tlxTempFolder, m_root + QStringLiteral("/XDG_RUNTIME_DIR/selvane/TLX"), true},
      {zrkTempFolder, m_root + QStringLiteral("/XDG_RUNTIME_DIR/selvane/ZRKPlayer"), true},
  };
  for (const auto &c : cases) {
    const QString folder = c.folder();
    EXPECT_EQ(folder, c.expected);
    EXPECT_TRUE(QFileInfo(folder).isDir()) << folder.toStdString();
    // Every folder made here is the user's alone.
    EXPECT_EQ(QFileInfo(folder).permissions() & kOthers, QFile::Permissions())
        << folder.toStdString();
  }
}

TEST_F(FoldersTest, HoxFolderHoldsItsSharedFolders) {
  const QString hox = hoxFolder();
  for (const char *sub : {"Sounds", "Logs", "Temp", "Prompts"})
    EXPECT_TRUE(QFileInfo(hox + QLatin1Char('/') + QLatin1String(sub)).isDir()) << sub;
}

TEST_F(FoldersTest, LooseTemporaryFolderIsMadePrivate) {
  const QString loose = m_root + QStringLiteral("/XDG_RUNTIME_DIR/selvane/TLX");
  QDir().mkpath(loose);
  QFile::setPermissions(loose, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                   QFile::ReadOther | QFile::ExeOther);
  EXPECT_EQ(tlxTempFolder(), loose);
  EXPECT_EQ(QFileInfo(loose).permissions() & kOthers, QFile::Permissions());
}

TEST_F(FoldersTest, WithoutRuntimeFolderTemporaryFilesGoBelowTheCache) {
  qunsetenv("XDG_RUNTIME_DIR");
  const QString folder = zrkTempFolder();
  EXPECT_TRUE(folder.startsWith(m_root + QStringLiteral("/XDG_CACHE_HOME/")))
      << folder.toStdString();
  EXPECT_TRUE(QFileInfo(folder).isDir());
  EXPECT_EQ(QFileInfo(runtimeFolder()).permissions() & kOthers, QFile::Permissions());
}

TEST(JoinRelative, ServerNamesBecomeLocalPaths) {
  const struct {
    const char *name;
    const char *expected; // nullptr: refused
  } cases[] = {
      {"messages\\1\\0\\101.GR1", "/base/messages/1/0/101.GR1"},
      {"101.GR1.wav", "/base/101.GR1.wav"},
      {"Sounds/ring.wav", "/base/Sounds/ring.wav"},
      {".\\a\\\\b", "/base/a/b"},
      {"", nullptr},
      {"\\etc\\passwd", nullptr},
      {"/etc/passwd", nullptr},
      {"c:\\temp\\x", nullptr},
      {"..\\x", nullptr},
      {"messages\\..\\..\\x", nullptr},
  };
  for (const auto &c : cases) {
    const auto joined = joinRelative(QStringLiteral("/base/"), QString::fromLatin1(c.name));
    if (c.expected == nullptr)
      EXPECT_FALSE(joined.has_value()) << c.name;
    else
      EXPECT_EQ(joined, QString::fromLatin1(c.expected)) << c.name;
  }
}

TEST_F(FoldersTest, AfterMakeFilesPrivateNewFilesAndFoldersArePrivate) {
  const mode_t before = ::umask(0022);
  makeFilesPrivate();
  const QString file = m_root + QStringLiteral("/plain.txt");
  const QString folder = m_root + QStringLiteral("/a/b");
  {
    QFile f(file);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
  }
  EXPECT_TRUE(QDir().mkpath(folder));
  ::umask(before);

  EXPECT_EQ(QFileInfo(file).permissions() & kOthers, QFile::Permissions());
  EXPECT_EQ(QFileInfo(folder).permissions() & kOthers, QFile::Permissions());
  EXPECT_EQ(QFileInfo(m_root + QStringLiteral("/a")).permissions() & kOthers, QFile::Permissions());
}

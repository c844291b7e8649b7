// The scan that every test program runs on what its tests left behind: which forms of a password
// it finds, where a short number counts, and its two exemptions.

#include "tests/support/SecretScan.h"
#include "tests/support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QSqlDatabase>
#include <QSqlQuery>

#include <functional>

#include <sys/stat.h>

namespace {

using suite::test::findSecrets;

// Three passwords cover the cases the scan treats differently: a four-digit number, a long ASCII
// word, and a non-ASCII word given here as UTF-8 bytes.
const QStringList kSecrets = {QStringLiteral("1234"), QStringLiteral("Quillmorn"),
                              QString::fromUtf8("\xc3\x89t\xc3\xa9-\xe2\x82\xac-\xc3\x9f\xc3\xbc")};

class SecretScan : public ::testing::Test {
protected:
  // Each test works in its own directory, so a scan of root sees only the files that test wrote.
  void SetUp() override { root = suite::test::freshDir(QStringLiteral("secret-scan")); }
  // The files hold passwords on purpose; the run's own scan must not find them.
  void TearDown() override { QDir(root).removeRecursively(); }

  // Parent folders are made first, so names with subfolders or a leading "../" can be written; a
  // failed open ends only this helper, not the test.
  void write(const QString &name, const QByteArray &bytes) const {
    const QString path = root + QLatin1Char('/') + name;
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
  }

  // Running this again on the same name reopens the existing file and applies the new statements
  // to it, as the database tests do to change a stored cell.
  void database(const QString &name, const QStringList &statements) const {
    const QString path = root + QLatin1Char('/') + name;
    QDir().mkpath(QFileInfo(path).absolutePath());
    {
      // The inner scope destroys the handle before removeDatabase drops the "t" connection, so no
      // live handle still uses it when it is removed.
      QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("t"));
      db.setDatabaseName(path);
      ASSERT_TRUE(db.open());
      for (const QString &sql : statements) {
        QSqlQuery q(db);
        ASSERT_TRUE(q.exec(sql)) << sql.toStdString();
      }
      db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("t"));
  }

  // Each finding becomes "file secret form", where a database finding's file also carries
  // "(table.column)"; sorting makes the list independent of scan order.
  QStringList found() const {
    QStringList out;
    for (const auto &f : findSecrets(root, kSecrets))
      out << f.file + QLatin1Char(' ') + f.secret + QStringLiteral(" ") + f.form;
    out.sort();
    return out;
  }

  QString root;
};

TEST_F(SecretScan, FindsEachFormOfALongPassword) {
  QByteArray utf16;
  // One byte per character plus a zero high byte yields little-endian UTF-16 for these ASCII
  // letters, with no byte order mark.
  for (const QChar c : QStringLiteral("Quillmorn"))
    utf16.append(char(c.unicode())).append('\0');
  const struct {
    const char *name;
    QByteArray bytes;
    const char *expected; // empty: nothing found
  } cases[] = {
      {"utf8.bin", QByteArray("\0\x01Quillmorn\0", 12), "Quillmorn UTF-8"},
      {"utf16.bin", QByteArray("\0\x01", 2) + utf16, "Quillmorn UTF-16LE"},
      {"cp1252.log", QByteArray("pw \xc9t\xe9-\x80-\xdf\xfc\n"), "Windows-1252"},
      {"utf8.log", QByteArray("pw \xc3\x89t\xc3\xa9-\xe2\x82\xac-\xc3\x9f\xc3\xbc\n"), "UTF-8"},
      {"case.log", QByteArray("quillmorn\n"), ""},
      {"masked.log", QByteArray("PASS ****\n"), ""},
  };
  // Each case is written, scanned alone and deleted before the next, so every scan sees one file;
  // the "case.log" and "masked.log" entries expect the match to be case-sensitive and asterisks to
  // count as no password.
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    write(QLatin1String(c.name), c.bytes);
    const QStringList hits = found();
    if (*c.expected == 0) {
      EXPECT_TRUE(hits.isEmpty()) << hits.join('\n').toStdString();
    } else {
      ASSERT_EQ(hits.size(), 1) << hits.join('\n').toStdString();
      // The line starts with the file name and ends with the form, so the non-ASCII password's
      // Windows-1252 and UTF-8 encodings are told apart by suffix.
      EXPECT_TRUE(hits[0].startsWith(QLatin1String(c.name))) << hits[0].toStdString();
      EXPECT_TRUE(hits[0].endsWith(QLatin1String(c.expected))) << hits[0].toStdString();
    }
    QFile::remove(root + QLatin1Char('/') + QLatin1String(c.name));
  }
}

TEST_F(SecretScan, AShortNumberCountsOnlyAsAWholeTokenOfText) {
  // The two leading bytes are the UTF-16LE byte order mark, which lets "f.txt" count as text, so
  // the number in it is found.
  QByteArray utf16 = "\xff\xfe";
  for (const QChar c : QStringLiteral("pw=1234\r\n"))
    utf16.append(char(c.unicode())).append('\0');
  const struct {
    const char *name;
    QByteArray bytes;
    bool expected;
  } cases[] = {
      {"a.ini", "\"Password\"=\"1234\"\n", true},
      {"b.log", "PASS 1234", true},
      {"c.log", "port 51234 and 12345", false},
      {"g.log", "Received Call from (613) 555-1234, +1.613.555.1234 and 1234-5678", false},
      {"h.log", "Number: -1234-", true},
      {"d.ini", "\"Left\"=dword:00001234\n", false},
      {"e.wav", QByteArray("RIFF\0\0\0\0 1234 ", 14), false}, // binary: chance bytes
      {"f.txt", utf16, true},
  };
  // The cases expect "1234" to count when quoted, space-separated or between hyphens, but not
  // inside longer digits, phone numbers, hex dwords or binary data.
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    write(QLatin1String(c.name), c.bytes);
    // The second call to found() only builds the failure message.
    EXPECT_EQ(found().size(), c.expected ? 1 : 0) << found().join('\n').toStdString();
    QFile::remove(root + QLatin1Char('/') + QLatin1String(c.name));
  }
}

TEST_F(SecretScan, ReadsDatabasesCellByCell) {
  database(QStringLiteral("HoxConfig.mdb"),
           {QStringLiteral("CREATE TABLE Options (Extension TEXT, Password TEXT, Port INTEGER, "
                           "Name TEXT)"),
            QStringLiteral("INSERT INTO Options VALUES ('101', '1234', 1234, 'n1234')")});
  // Only the TEXT cell holding exactly "1234" is reported: the INTEGER 1234, '101' and 'n1234' are
  // not.
  EXPECT_EQ(found(), QStringList({"HoxConfig.mdb (Options.Password) 1234 SQLite text cell"}));
  // Replacing the cell with its encoded form must leave nothing for the scan to find.
  database(QStringLiteral("HoxConfig.mdb"), {QStringLiteral("UPDATE Options SET Password = "
                                                            "'PROT1:MTIzNA=='")});
  EXPECT_EQ(found(), QStringList());
}

TEST_F(SecretScan, ExemptsTheServerDatabaseAndTheCachedExtractOnly) {
  const QStringList seed = {QStringLiteral("CREATE TABLE MBXEXT (MAILBOX TEXT, PASSWORD TEXT)"),
                            QStringLiteral("INSERT INTO MBXEXT VALUES ('101', '1234')")};
  database(QStringLiteral("sim/selvane.db"), seed);
  // The simulator database is exempt only when it sits in a folder that also has a "files"
  // subfolder.
  QDir().mkpath(root + QStringLiteral("/sim/files"));
  database(QStringLiteral("app/tlxdata.mdb"),
           {QStringLiteral("CREATE TABLE tmpMBXEXT (MAILBOX TEXT, PASSWORD TEXT)"),
            QStringLiteral("INSERT INTO tmpMBXEXT VALUES ('101', 'Quillmorn')")});
  EXPECT_EQ(found(), QStringList());

  // Not laid out as the simulator's folder, or a table of the cache other than the extract.
  database(QStringLiteral("other/selvane.db"), seed);
  database(QStringLiteral("app/tlxdata.mdb"),
           {QStringLiteral("CREATE TABLE Saved (Value TEXT)"),
            QStringLiteral("INSERT INTO Saved VALUES ('was Quillmorn')")});
  // The tmpMBXEXT table stays exempt while the new Saved table in the same file is reported, even
  // with the password inside a longer value.
  EXPECT_EQ(found(), QStringList({"app/tlxdata.mdb (Saved.Value) Quillmorn SQLite text cell",
                                  "other/selvane.db (MBXEXT.PASSWORD) 1234 SQLite text cell"}));
}

TEST_F(SecretScan, ReadsRegularFilesOnly) {
  // A pipe would wait for a writer for ever; a link's target is scanned where it lies.
  ASSERT_EQ(::mkfifo(QFile::encodeName(root + QStringLiteral("/pipe")).constData(), 0600), 0);
  const QString outside = suite::test::freshDir(QStringLiteral("secret-scan-outside"));
  // The "../" path relies on freshDir placing both directories side by side, so this writes the
  // file that the link points to.
  write(QStringLiteral("../secret-scan-outside/a.log"), "PASS 1234\n");
  ASSERT_TRUE(QFile::link(outside + QStringLiteral("/a.log"), root + QStringLiteral("/link.log")));
  EXPECT_EQ(found(), QStringList());
  // TearDown removes only root, so the outside directory is removed here.
  QDir(outside).removeRecursively();
}

TEST_F(SecretScan, RegisteredPasswordsJoinTheSharedList) {
  // "9999" is expected on the shared list before anything is registered.
  EXPECT_TRUE(suite::test::testSecrets().contains(QStringLiteral("9999")));
  suite::test::registerSecret(QStringLiteral("Zq7-typed"));
  EXPECT_TRUE(suite::test::testSecrets().contains(QStringLiteral("Zq7-typed")));
}

} // namespace

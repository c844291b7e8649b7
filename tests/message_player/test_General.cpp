// The player's settings store, its helpers and the .ZRK association.
#include "message_player/General.h"
#include "message_player/SettingsSchema.h"
#include "message_player/frmMain.h"
#include "platform/fs/FileLock.h"
#include "platform/settings/Registry.h"
#include "platform/settings/SettingsStore.h"
#include "tests/message_player/PlayerTestSupport.h"
#include "tests/support/LockHolder.h"
#include "tests/support/TestEnvironment.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QMimeDatabase>
#include <QProcess>
#include <QScopeGuard>
#include <QStandardPaths>

#include <stdexcept>

#include <gtest/gtest.h>

namespace {

using namespace zrk;
using zrktest::settingsText;

// Gathers the settings-store tests under one name; everything they stand on comes from
// zrktest::PlayerFixture.
class Settings : public zrktest::PlayerFixture {};

TEST_F(Settings, MissingKeysAndZrkDefaultGetTheNewConfigurationsValue) {
  // A key missing from the store reads as the new configuration's value, here "True" for AutoPlay.
  EXPECT_EQ(StoredSetting(QStringLiteral("AutoPlay")), QStringLiteral("True"));
  // A read stores nothing: a start never waits for another program's lock on a value its user
  // did not set. The marker as an older settings file holds it: a value the user stores never
  // reads as the marker (PlayerSettings in SettingsTest.cpp).
  EXPECT_FALSE(settingsText().contains(QStringLiteral("AutoPlay")));
  // Writes straight through plat::settings::saveSetting under ZRKPlayer/Settings, bypassing
  // SaveSettingValue, so the file holds the literal marker as an older settings file would.
  const auto storeMarker = [](const char *key) {
    plat::settings::saveSetting(QStringLiteral("ZRKPlayer"), QStringLiteral("Settings"),
                                QString::fromLatin1(key), QStringLiteral("ZRKDefault"));
  };
  storeMarker("TrackDelay");
  // The marker reads as the new configuration's value ("False" for TrackDelay), and reading it
  // leaves the marker stored rather than rewriting it.
  EXPECT_EQ(StoredSetting(QStringLiteral("TrackDelay")), QStringLiteral("False"));
  EXPECT_TRUE(settingsText().contains(QStringLiteral("\"TrackDelay\"=\"ZRKDefault\"")));
  // A stored empty text is a value of its own.
  SaveSettingValue(QStringLiteral("POPPassword"), QString());
  EXPECT_EQ(StoredSetting(QStringLiteral("POPPassword")), QString());
  storeMarker("Mailbox");
  // Mailbox's new-configuration value is itself empty, so the marker reads as an empty text here.
  EXPECT_EQ(StoredSetting(QStringLiteral("Mailbox")), QString());
  EXPECT_TRUE(settingsText().contains(QStringLiteral("\"Mailbox\"=\"ZRKDefault\"")));
  // Only the schema's keys are stored.
  EXPECT_THROW(SaveSettingValue(QStringLiteral("Servr"), QStringLiteral("x")), std::out_of_range);
  // Unknown keys throw on reads as well as writes, so a misspelt name fails at once instead of
  // reading as a default.
  EXPECT_THROW(StoredSetting(QStringLiteral("Servr")), std::out_of_range);
}

// Another program holds the settings longer than one wait while the player starts on a new
// configuration (every key missing): the start reads the new configuration's values without
// storing them, waits for the lock once at most (its own AutoCloseFlag), and runs.
class StartWhileHeld : public zrktest::PlayerWindowFixture {};

TEST_F(StartWhileHeld, TheStartReadsItsDefaultsInOneWaitAtMost) {
  // A short lock wait keeps the held lock from stretching the test; the guard below restores the
  // default even when an ASSERT returns early.
  plat::settings::setSettingsLockWaitMs(300);
  const auto restore = qScopeGuard(
      [] { plat::settings::setSettingsLockWaitMs(plat::fs::FileLock::kDefaultTimeoutMs); });
  // Holds the settings lock for the rest of the test, so every settings access during the start
  // finds it taken.
  suite::test::LockHolder other(plat::settings::settingsLockPath());
  ASSERT_TRUE(other.holding());
  // waitsRunOut is a running count, so only the difference across start() is checked.
  const int waitsBefore = plat::fs::FileLock::waitsRunOut();
  start(QString());
  EXPECT_EQ(result, frmMain::StartResult::Running);
  EXPECT_LE(plat::fs::FileLock::waitsRunOut() - waitsBefore, 1);
  EXPECT_TRUE(window->isVisible());
  EXPECT_EQ(SettingValue(QStringLiteral("FTPPort")), QStringLiteral("21"));
  // Passes when the file is absent or holds no FTPPort line: the default was read, not written.
  EXPECT_FALSE(QFile::exists(zrktest::settingsFile()) &&
               settingsText().contains(QStringLiteral("FTPPort")));
}

TEST_F(Settings, PasswordsAreNeverStoredInClear) {
  // Password and POPPassword are separate keys: storing one leaves the other at its
  // new-configuration value.
  SaveSettingValue(QStringLiteral("Password"), QStringLiteral("s3cret"));
  EXPECT_EQ(StoredSetting(QStringLiteral("POPPassword")), QStringLiteral("Quillmorn"));
  const QString text = settingsText();
  EXPECT_FALSE(text.contains(QStringLiteral("s3cret")));
  EXPECT_FALSE(text.contains(QStringLiteral("Quillmorn")));
  // Protected values carry a PROT1: prefix, and neither the saved password nor the default appears
  // in clear.
  EXPECT_TRUE(text.contains(QStringLiteral("PROT1:")));
  EXPECT_EQ(StoredSetting(QStringLiteral("Password")), QStringLiteral("s3cret"));
  // Masks the group and other bits; zero means only the owner can read or write the settings file.
  EXPECT_EQ(QFile(zrktest::settingsFile()).permissions() &
                (QFile::ReadGroup | QFile::ReadOther | QFile::WriteGroup | QFile::WriteOther),
            0);
  // A value protected with another key (another account) gives the new configuration's value,
  // is named without its text, and stays stored.
  plat::settings::saveSetting(QStringLiteral("ZRKPlayer"), QStringLiteral("Settings"),
                              QStringLiteral("POPPassword"), QStringLiteral("PROT1:AAAA"));
  // The stored PROT1:AAAA cannot be unprotected here, so the read falls back to the default while
  // the stored text stays in place.
  EXPECT_EQ(SettingValue(QStringLiteral("POPPassword")), QStringLiteral("Quillmorn"));
  EXPECT_EQ(UnreadSettings(), QStringList({QStringLiteral("POPPassword (cannot be read)")}));
  EXPECT_TRUE(settingsText().contains(QStringLiteral("PROT1:AAAA")));
  // Other keys are never taken for protected text.
  SaveSettingValue(QStringLiteral("ReturnAddress"), QStringLiteral("PROT1:AAAA"));
  // The PROT1: prefix only counts for protected keys; ReturnAddress reads back exactly as stored.
  EXPECT_EQ(SettingValue(QStringLiteral("ReturnAddress")), QStringLiteral("PROT1:AAAA"));
}

TEST(General, AddressListsDatesAndNumbers) {
  // Both ";" and "," separate items, and the spaces around each item are trimmed.
  EXPECT_EQ(SplitAddressList(QStringLiteral("204 ; 205,Mailbox (7)")),
            QStringList({"204", "205", "Mailbox (7)"}));
  // A separator at the very end adds no item, but "204, " still yields an empty last item because
  // a space follows the comma.
  EXPECT_EQ(SplitAddressList(QStringLiteral("204;")), QStringList({"204"}));
  EXPECT_EQ(SplitAddressList(QStringLiteral("204,,205")), QStringList({"204", "", "205"}));
  EXPECT_EQ(SplitAddressList(QStringLiteral("204, ")), QStringList({"204", ""}));
  EXPECT_TRUE(SplitAddressList(QString()).isEmpty());
  // Takes the last parenthesised group of each item and skips items without one, so "206" is
  // dropped and "a (1) (2)" gives "2".
  EXPECT_EQ(GetParenthesisedList(QStringLiteral("Ann Lee (204); Bob (205), 206, (207), a (1) (2)")),
            QStringList({"204", "205", "207", "2"}));
  struct Case {
    const char *text;
    bool ok;
    QDateTime expected;
  };
  // Month 13 rolls over into January of the next year and still parses; a non-digit or missing
  // seconds fails.
  const Case dates[] = {
      {"2003.02.28 13:05:09", true, QDateTime(QDate(2003, 2, 28), QTime(13, 5, 9))},
      {"2003.13.01 00:00:00", true, QDateTime(QDate(2004, 1, 1), QTime(0, 0))},
      {"2003.02.28 1a:05:09", false, {}},
      {"2003.02.28 13:05", false, {}},
  };
  for (const Case &c : dates) {
    QDateTime parsed;
    EXPECT_EQ(ParseDateStamp(QString::fromLatin1(c.text), parsed), c.ok) << c.text;
    if (c.ok) {
      EXPECT_EQ(parsed, c.expected) << c.text;
    }
  }
  // Leading zeros still read as decimal, fractions round to the nearest integer (12.7 gives 13),
  // and text that is no number, or empty, gives -1.
  EXPECT_EQ(SafeCLng(QStringLiteral("0123")), 123);
  EXPECT_EQ(SafeCLng(QStringLiteral("12.7")), 13);
  EXPECT_EQ(SafeCLng(QStringLiteral("abc")), -1);
  EXPECT_EQ(SafeCLng(QString()), -1);
}

TEST(General, TempFileNameDeletesAnOldFile) {
  const QString path = TempFileName(QStringLiteral("VoiceMsg.wav"));
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.close();
  // Asking for the same name again returns the same path and removes the file left there.
  EXPECT_EQ(TempFileName(QStringLiteral("VoiceMsg.wav")), path);
  EXPECT_FALSE(QFile::exists(path));
  // The trailing slash lets callers append a file name directly.
  EXPECT_TRUE(TempPath().endsWith(u'/'));
}

// findExecutable searches PATH and returns an empty string when the tool is absent.
bool haveTool(const char *tool) {
  return !QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty();
}

// Merging stdout and stderr returns everything the tool printed for the failure message; the exit
// code is reported only when a pointer is given, after at most a 30 s wait.
QString run(const QString &tool, const QStringList &args, int *code = nullptr) {
  QProcess p;
  p.setProcessChannelMode(QProcess::MergedChannels);
  p.start(QStandardPaths::findExecutable(tool), args);
  p.waitForFinished(30000);
  if (code)
    *code = p.exitCode();
  return QString::fromUtf8(p.readAll()).trimmed();
}

TEST(Association, DesktopEntriesValidate) {
  if (!haveTool("desktop-file-validate"))
    GTEST_SKIP() << "desktop-file-validate is not installed (desktop-file-utils)";
  const QString dir = suite::test::freshDir(QStringLiteral("desktop"));
  QFile generated(dir + QStringLiteral("/zrkplayer.desktop"));
  ASSERT_TRUE(generated.open(QIODevice::WriteOnly));
  // The space in the path checks that the Exec line is quoted.
  generated.write(DesktopEntryText(QStringLiteral("/opt/zrk player/zrkplayer")).toUtf8());
  generated.close();
  // Characters an Exec argument must escape.
  QFile escaped(dir + QStringLiteral("/zrkplayer-escaped.desktop"));
  ASSERT_TRUE(escaped.open(QIODevice::WriteOnly));
  const QString entry = DesktopEntryText(QStringLiteral("/opt/a$b%c\"d`e\\f/zrkplayer"));
  EXPECT_TRUE(entry.contains(
      QStringLiteral("Exec=\"/opt/a\\\\$b%%c\\\\\"d\\\\`e\\\\\\\\f/zrkplayer\" %f\n")))
      << entry.toStdString();
  escaped.write(entry.toUtf8());
  escaped.close();
  for (const QString &file :
       {generated.fileName(), escaped.fileName(),
        QStringLiteral(SUITE_SOURCE_ROOT "/message_player/resources/zrkplayer.desktop")}) {
    int code = -1;
    const QString out = run(QStringLiteral("desktop-file-validate"), {file}, &code);
    EXPECT_EQ(code, 0) << out.toStdString();
  }
  QFile installed(QStringLiteral(SUITE_SOURCE_ROOT "/message_player/resources/zrkplayer.xml"));
  ASSERT_TRUE(installed.open(QIODevice::ReadOnly));
  // The shipped MIME package must match the generated text exactly, so the two cannot drift apart.
  EXPECT_EQ(QString::fromUtf8(installed.readAll()), MimePackageText());
}

TEST(Association, RegisteredTypeIsKnownAndOpensWithThePlayer) {
  RegisterFileType();
  RegisterFileType(); // twice leaves the same files
  const QString data = qEnvironmentVariable("XDG_DATA_HOME");
  EXPECT_TRUE(QFile::exists(data + QStringLiteral("/applications/zrkplayer.desktop")));
  EXPECT_TRUE(QFile::exists(data + QStringLiteral("/mime/packages/zrkplayer.xml")));
  QFile list(qEnvironmentVariable("XDG_CONFIG_HOME") + QStringLiteral("/mimeapps.list"));
  ASSERT_TRUE(list.open(QIODevice::ReadOnly));
  // Two registrations still leave the entry named only once in mimeapps.list.
  EXPECT_EQ(QString::fromUtf8(list.readAll()).count(QStringLiteral("zrkplayer.desktop")), 1);

  // The file checks above run even where the MIME tools are missing; only the look-ups below are
  // skipped.
  if (!haveTool("update-mime-database")) {
    GTEST_SKIP() << "update-mime-database is not installed (shared-mime-info)";
  }
  const QString file = suite::test::freshDir(QStringLiteral("assoc")) + QStringLiteral("/m.ZRK");
  zrktest::writeMessage(file, {}, {}, {}, 0, QStringLiteral("x"));
  QMimeDatabase db;
  EXPECT_EQ(db.mimeTypeForFile(file).name(), QLatin1String(kZrkMimeType));
  EXPECT_TRUE(
      db.mimeTypeForName(QLatin1String(kZrkMimeType)).inherits(QStringLiteral("audio/x-wav")));
  if (!haveTool("xdg-mime"))
    GTEST_SKIP() << "xdg-mime is not installed (xdg-utils)";
  // xdg-mime reports the default handler by its desktop-entry id.
  EXPECT_EQ(run(QStringLiteral("xdg-mime"),
                {QStringLiteral("query"), QStringLiteral("default"), QLatin1String(kZrkMimeType)}),
            QStringLiteral("zrkplayer.desktop"));
}

// The per-user entry starts an installed ZRKPlayer (found by its prefix's desktop entry in
// XDG_DATA_DIRS), not the copy that happened to run the configuration.
TEST(Association, EntryStartsTheInstalledProgram) {
  // Saved so the search path can be put back at the end of the test.
  const QByteArray savedDirs = qgetenv("XDG_DATA_DIRS");
  const QString prefix = suite::test::freshDir(QStringLiteral("prefix"));
  const QString program = prefix + QStringLiteral("/bin/zrkplayer");
  // With no installed copy on the search path, the running test binary is what the association
  // starts.
  EXPECT_EQ(AssociatedProgram(), QCoreApplication::applicationFilePath()) << "none installed";
  ASSERT_TRUE(QDir().mkpath(prefix + QStringLiteral("/bin")));
  ASSERT_TRUE(QDir().mkpath(prefix + QStringLiteral("/share/applications")));
  QFile::copy(QStringLiteral(SUITE_SOURCE_ROOT "/message_player/resources/zrkplayer.desktop"),
              prefix + QStringLiteral("/share/applications/zrkplayer.desktop"));
  QFile binary(program);
  ASSERT_TRUE(binary.open(QIODevice::WriteOnly));
  binary.close();
  // The empty file is marked owner-executable so that it counts as a runnable program.
  binary.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  // A missing directory comes first, so the search has to step past it to find the prefix.
  qputenv("XDG_DATA_DIRS",
          (QStringLiteral("/nonexistent:") + prefix + QStringLiteral("/share")).toLocal8Bit());
  EXPECT_EQ(AssociatedProgram(), program);
  RegisterFileType();
  QFile entry(qEnvironmentVariable("XDG_DATA_HOME") +
              QStringLiteral("/applications/zrkplayer.desktop"));
  ASSERT_TRUE(entry.open(QIODevice::ReadOnly));
  // The per-user entry's Exec line names the installed program directly.
  EXPECT_TRUE(QString::fromUtf8(entry.readAll()).contains(QStringLiteral("Exec=") + program))
      << "the per-user entry starts the installed program";
  qputenv("XDG_DATA_DIRS", savedDirs);
}

} // namespace

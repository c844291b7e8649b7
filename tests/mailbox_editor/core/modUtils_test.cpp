#include "mailbox_editor/core/clsRegistry.h"
#include "mailbox_editor/core/modLogging.h"
#include "mailbox_editor/core/modTLXGlobals.h"
#include "mailbox_editor/core/modUtils.h"
#include "platform/fs/FileLock.h"
#include "platform/media/WaveDeviceCount.h"
#include "platform/runtime/Error.h"
#include "platform/settings/Protection.h"
#include "platform/settings/Registry.h"
#include "platform/ui/MsgBox.h"
#include "tests/mailbox_editor/core/TlxTestSupport.h"
#include "tests/support/LockHolder.h"
#include "tests/support/TestEnvironment.h"

#include <QCoreApplication>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QScreen>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

using namespace tlx;
using plat::ui::MsgBoxRecorder;

QByteArray readLog() {
  QFile file(ErrorLogPath());
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

class Utils : public tlxtest::TlxFixture {
protected:
  void SetUp() override {
    TlxFixture::SetUp();
    QFile::remove(ErrorLogPath());
    gobjRegistry = std::make_unique<clsRegistry>();
  }
};

TEST(TextHelpers, Table) {
  EXPECT_EQ(StripDoubleQuotes(QStringLiteral("1\"0\"1")), QStringLiteral("101"));
  EXPECT_EQ(QuoteSQL(QStringLiteral("O'Neil")), QStringLiteral("'O''Neil'"));
  EXPECT_EQ(QuoteSQL(QString()), QStringLiteral("''"));
  EXPECT_EQ(NullToSpace(QVariant()), QStringLiteral(" "));
  EXPECT_EQ(NullToSpace(QVariant(QStringLiteral(""))), QString());
  EXPECT_EQ(NullToSpace(QVariant(42)), QStringLiteral("42"));

  struct ZeroCase {
    QVariant value;
    const char *text;
  };
  const ZeroCase zeros[] = {{QVariant(), "0"},
                            {QVariant(2.5), "2"},
                            {QVariant(3.5), "4"},
                            {QVariant(40000), "0"},
                            {QVariant(-32768), "-32768"},
                            {QVariant(QStringLiteral("12")), "12"},
                            {QVariant(QStringLiteral("x")), "0"}};
  for (const auto &c : zeros)
    EXPECT_EQ(NullToZero(c.value), QString::fromLatin1(c.text)) << c.value.toString().toStdString();

  for (const int flag : {-1, 1}) {
    EXPECT_EQ(TrueFalseText(flag), QStringLiteral("True"));
    EXPECT_EQ(ActiveInactiveText(flag), QStringLiteral("Active"));
    EXPECT_EQ(YesNoText(flag), QStringLiteral("Yes"));
    EXPECT_EQ(IsTrue(flag), 1);
  }
  EXPECT_EQ(TrueFalseText(0), QStringLiteral("False"));
  EXPECT_EQ(ActiveInactiveText(0), QStringLiteral("Inactive"));
  EXPECT_EQ(YesNoText(0), QStringLiteral("No"));
  EXPECT_EQ(IsTrue(0), 0);
  EXPECT_EQ(ContainsText(QStringLiteral("Su"), QStringLiteral("SuMoTu")), 1);
  EXPECT_EQ(ContainsText(QStringLiteral("su"), QStringLiteral("SuMoTu")), 0);
  EXPECT_EQ(ContainsText(QString(), QStringLiteral("SuMoTu")), 1);
}

TEST(TextHelpers, MakeDirKeyAndMessagePath) {
  const std::pair<const char *, const char *> keys[] = {{"Alexanderson-Whitfield", "2539263377"},
                                                        {"3M Company", "62667269"},
                                                        {"O'Neil-Smith", "6634576484"},
                                                        {".hidden", " "},
                                                        {"123", " "},
                                                        {"", " "},
                                                        {"smith", "76484"}};
  for (const auto &[name, key] : keys)
    EXPECT_EQ(MakeDirKey(QString::fromLatin1(name)), QString::fromLatin1(key)) << name;

  EXPECT_EQ(GetMailboxMessagePath(QStringLiteral("4712")), QStringLiteral("messages\\2\\1\\"));
  EXPECT_EQ(GetMailboxMessagePath(QStringLiteral("105")), QStringLiteral("messages\\5\\0\\"));
  EXPECT_EQ(GetMailboxMessagePath(QStringLiteral("7")), QString());
}

TEST(TextHelpers, WholeNumbersFromText) {
  EXPECT_EQ(TextToInt16(QStringLiteral(" 12 ")), 12);
  EXPECT_EQ(TextToInt16(QStringLiteral("4.5")), 4);
  EXPECT_EQ(TextToInt32(QStringLiteral("2121")), 2121);
  const std::pair<const char *, int> errors[] = {{"", 13}, {"ftp", 13}, {"40000", 6}, {"1e99", 6}};
  for (const auto &[text, number] : errors) {
    try {
      TextToInt16(QString::fromLatin1(text));
      ADD_FAILURE() << text;
    } catch (const plat::Error &err) {
      EXPECT_EQ(err.number(), number) << text;
    }
  }
}

TEST_F(Utils, GreetingNamesAndCaption) {
  InitializeGlobals();
  EXPECT_EQ(GetGreetingName(1), QStringLiteral("Timed Greeting 1"));
  EXPECT_EQ(GetGreetingName(9), QStringLiteral("Timed Greeting 9"));
  EXPECT_EQ(GetGreetingName(10), QStringLiteral("Main Greeting"));
  EXPECT_EQ(GetGreetingName(14), QStringLiteral("Signature"));
  EXPECT_EQ(GetGreetingName(0), QStringLiteral("Unk Recording"));
  EXPECT_EQ(GetGreetingName(15), QStringLiteral("Unk Recording"));

  gstrMailbox = QStringLiteral("101");
  gstrFirstName = QStringLiteral(" ");
  gstrLastName = QStringLiteral(" ");
  BuildMailboxCaption();
  EXPECT_EQ(gstrMailboxCaption, QStringLiteral(" Mailbox 101 "));
  gstrFirstName = QStringLiteral("JOHN");
  gstrLastName = QStringLiteral("SMITH");
  BuildMailboxCaption();
  EXPECT_EQ(gstrMailboxCaption, QStringLiteral(" JOHN SMITH - 101 "));
}

TEST_F(Utils, KillFilesMatchesWithoutRegardToCase) {
  const QString dir = suite::test::freshDir(QStringLiteral("kill"));
  for (const char *name : {"101.SIG", "101.sig.wav", "101.GR1", "102.SIG"}) {
    QFile file(dir + QLatin1Char('/') + QString::fromLatin1(name));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  }
  EXPECT_FALSE(KillFiles(dir + QStringLiteral("/101.gd*")));
  EXPECT_TRUE(KillFiles(dir + QStringLiteral("/101.sig*")));
  EXPECT_FALSE(QFile::exists(dir + QStringLiteral("/101.SIG")));
  EXPECT_FALSE(QFile::exists(dir + QStringLiteral("/101.sig.wav")));
  EXPECT_TRUE(QFile::exists(dir + QStringLiteral("/101.GR1")));
  EXPECT_TRUE(QFile::exists(dir + QStringLiteral("/102.SIG")));
}

// A start reads its defaults and stores none of them: it never waits for another program's
// settings lock on a value its user did not set.
TEST_F(Utils, FirstRunReadsTheDefaultsWithoutStoringThem) {
  InitializeGlobals();
  for (const char *name :
       {"Log Level", "Mailbox", "Password", "SavePassword", "ServerIPAddress", "ServerUDPPort"})
    EXPECT_EQ(tlxtest::storedValue(QString::fromLatin1(name)), std::nullopt) << name;
  EXPECT_TRUE(gstrMailbox.isEmpty());
  EXPECT_EQ(glngServerUDPPort, 207);
  EXPECT_FALSE(gbSavePassword);
  EXPECT_FALSE(gbAdministrator);
  EXPECT_TRUE(gbSoundDevice);
  EXPECT_TRUE(gobjAudioTools != nullptr);
  EXPECT_TRUE(gstrAppPath.endsWith(QLatin1Char('/')));
  EXPECT_TRUE(QFileInfo(gstrAppPath + QStringLiteral("Logs")).isDir());
  EXPECT_TRUE(MsgBoxRecorder::shown().isEmpty());
}

TEST_F(Utils, SoundDeviceIsLookedForOncePerStart) {
  // The real device list: on a machine without sound output the message shows once.
  const QByteArray saved = qgetenv("SUITE_NULL_AUDIO");
  qunsetenv("SUITE_NULL_AUDIO");
  const bool devices = plat::media::waveOutDeviceCount() > 0;
  InitializeGlobals();
  qputenv("SUITE_NULL_AUDIO", saved);
  EXPECT_EQ(gbSoundDevice, devices);
  const auto shown = MsgBoxRecorder::shown();
  if (devices) {
    EXPECT_TRUE(shown.isEmpty());
  } else {
    ASSERT_EQ(shown.size(), 1);
    EXPECT_EQ(
        shown[0].text,
        QStringLiteral("No sound board detected.\r\nYou can not record or listen to sound files."));
    EXPECT_EQ(shown[0].title, QStringLiteral("Missing Sound Device"));
    EXPECT_EQ(shown[0].flags, plat::ui::OKOnly | plat::ui::Question);
  }
}

TEST_F(Utils, StoredSettingsAreReadAsTheyStand) {
  tlxtest::storeValue(QStringLiteral("SavePassword"), QStringLiteral("yes"));
  tlxtest::storeValue(QStringLiteral("ServerUDPPort"), QStringLiteral("5060"));
  tlxtest::storeValue(QStringLiteral("Log Level"), QStringLiteral("verbose"));
  tlxtest::storeValue(QStringLiteral("Password"), QStringLiteral("plain1"));
  InitializeGlobals();
  EXPECT_FALSE(gbSavePassword) << "only Yes, in that case, counts";
  EXPECT_EQ(glngServerUDPPort, 5060);
  EXPECT_EQ(tlxtest::storedValue(QStringLiteral("ServerUDPPort")), QStringLiteral("5060"));
  EXPECT_EQ(gstrPassword, QStringLiteral("plain1")) << "a plain stored password is still read";
  EXPECT_TRUE(readLog().contains("Error: InitializeGlobals 13 - Type mismatch"));
  EXPECT_EQ(tlxtest::storedValue(QStringLiteral("Log Level")), QStringLiteral("verbose"));

  // The next write stores it protected, and it reads back.
  SaveAppSetting(QStringLiteral("Password"), QStringLiteral("plain1"));
  const QString stored = *tlxtest::storedValue(QStringLiteral("Password"));
  EXPECT_TRUE(plat::settings::looksProtected(stored));
  EXPECT_FALSE(stored.contains(QStringLiteral("plain1")));
  EXPECT_EQ(GetAppSetting(QStringLiteral("password")), QStringLiteral("plain1"));
  SaveAppSetting(QStringLiteral("Password"), QString());
  EXPECT_EQ(tlxtest::storedValue(QStringLiteral("Password")), QString());
}

TEST_F(Utils, SettingHelpersKeepTheDefaultWithoutStoringIt) {
  std::int16_t level = 7;
  LoadIntegerSetting(QStringLiteral("Log Level"), level);
  EXPECT_EQ(level, 7);
  EXPECT_EQ(tlxtest::storedValue(QStringLiteral("Log Level")), std::nullopt);
  tlxtest::storeValue(QStringLiteral("Log Level"), QStringLiteral("3"));
  LoadIntegerSetting(QStringLiteral("Log Level"), level);
  EXPECT_EQ(level, 3);

  bool flag = true;
  LoadYesNoSetting(QStringLiteral("SavePassword"), flag);
  EXPECT_TRUE(flag);
  EXPECT_EQ(tlxtest::storedValue(QStringLiteral("SavePassword")), std::nullopt);
  EXPECT_TRUE(SaveYesNoSetting(QStringLiteral("SavePassword"), false));
  LoadYesNoSetting(QStringLiteral("SavePassword"), flag);
  EXPECT_FALSE(flag);
}

// Another program holding the settings lock longer than any wait: what to wait for, never ended.
constexpr int kLongerThanAnyTest = 10 * 60 * 1000;

// A start with another program holding the settings reads its defaults and takes no lock at all:
// with a wait longer than the test's run, any store would hang it.
TEST_F(Utils, AStartWhileAnotherProgramHoldsTheSettingsReadsItsDefaultsWithoutALock) {
  tlxtest::storeValue(QStringLiteral("Mailbox"), QStringLiteral("101"));
  plat::settings::setSettingsLockWaitMs(kLongerThanAnyTest);
  const auto restore = qScopeGuard(
      [] { plat::settings::setSettingsLockWaitMs(plat::fs::FileLock::kDefaultTimeoutMs); });
  suite::test::LockHolder other(plat::settings::settingsLockPath());
  ASSERT_TRUE(other.holding());
  const int waitsBefore = plat::fs::FileLock::waitsRunOut();
  InitializeGlobals();
  EXPECT_EQ(plat::fs::FileLock::waitsRunOut(), waitsBefore);
  EXPECT_EQ(gstrMailbox, QStringLiteral("101"));
  EXPECT_EQ(glngServerUDPPort, 207);
  EXPECT_FALSE(gbSavePassword);
  EXPECT_TRUE(UnstoredSettings().isEmpty());
  EXPECT_FALSE(readLog().contains("not stored")) << readLog().toStdString();
  EXPECT_TRUE(MsgBoxRecorder::shown().isEmpty());
}

// A value the settings cannot take while another program holds them: kept for the session (a read
// gives it), named with the lock file, and stored by the next store once the other lets go. Every
// road that stores goes through SaveAppSettings, so this holds for each of them.
TEST_F(Utils, AValueTheSettingsCannotTakeIsKeptNamedAndStoredAtTheNextAction) {
  plat::settings::setSettingsLockWaitMs(200);
  const auto restore = qScopeGuard(
      [] { plat::settings::setSettingsLockWaitMs(plat::fs::FileLock::kDefaultTimeoutMs); });
  QWidget window;
  window.resize(300, 200);
  {
    suite::test::LockHolder other(plat::settings::settingsLockPath());
    ASSERT_TRUE(other.holding());
    EXPECT_FALSE(SaveAppSetting(QStringLiteral("Password"), QStringLiteral("new1")));
    // A window's close stores its place in one change; it is kept as well.
    SaveThePositionThisForm(&window, QStringLiteral("EditRule"));
    EXPECT_EQ(GetAppSetting(QStringLiteral("password")), QStringLiteral("new1"));
    EXPECT_EQ(tlxtest::storedValue(QStringLiteral("Password")), std::nullopt);
    EXPECT_EQ(UnstoredSettings(),
              QStringList({QStringLiteral("Password"), QStringLiteral("EditRule Left"),
                           QStringLiteral("EditRule Top"), QStringLiteral("EditRule Height"),
                           QStringLiteral("EditRule Width")}));
    const QString text = UnstoredSettingsText();
    EXPECT_TRUE(text.contains(QStringLiteral("Another program holds the settings")) &&
                text.contains(plat::settings::settingsLockPath()) &&
                text.contains(QStringLiteral("Password")))
        << text.toStdString();
    EXPECT_FALSE(text.contains(QStringLiteral("new1"))) << "names the value, never its text";
    EXPECT_TRUE(readLog().contains("not stored")) << readLog().toStdString();
  }
  EXPECT_TRUE(SaveAppSetting(QStringLiteral("Mailbox"), QStringLiteral("101")));
  EXPECT_TRUE(UnstoredSettings().isEmpty());
  EXPECT_TRUE(UnstoredSettingsText().isEmpty());
  const QString stored = tlxtest::storedValue(QStringLiteral("Password")).value_or(QString());
  EXPECT_TRUE(plat::settings::looksProtected(stored));
  EXPECT_EQ(plat::settings::unprotectText(stored), QStringLiteral("new1"));
  EXPECT_TRUE(tlxtest::storedValue(QStringLiteral("EditRule Width")).has_value());
  EXPECT_EQ(tlxtest::storedValue(QStringLiteral("Mailbox")), QStringLiteral("101"));
}

// A window closing over another while another program holds the settings: the close is not
// held, and the window under it then names what is kept and the lock file.
TEST_F(Utils, AWindowsPlaceNotStoredAsItClosesIsToldByTheWindowUnderIt) {
  plat::settings::setSettingsLockWaitMs(200);
  const auto restore = qScopeGuard(
      [] { plat::settings::setSettingsLockWaitMs(plat::fs::FileLock::kDefaultTimeoutMs); });
  QWidget owner;
  owner.resize(400, 300);
  QDialog dialog(&owner);
  suite::test::LockHolder other(plat::settings::settingsLockPath());
  ASSERT_TRUE(other.holding());
  SaveThePositionThisForm(&dialog, QStringLiteral("EditRule"));
  EXPECT_TRUE(MsgBoxRecorder::texts().isEmpty()) << "the close is not held by a box";
  QCoreApplication::processEvents();
  const QStringList said = MsgBoxRecorder::texts();
  ASSERT_EQ(said.size(), 1) << said.join('|').toStdString();
  EXPECT_TRUE(said[0].contains(QStringLiteral("EditRule Left")) &&
              said[0].contains(plat::settings::settingsLockPath()))
      << said[0].toStdString();
}

TEST_F(Utils, WindowPositions) {
  QWidget window;
  window.resize(300, 200);
  const QRect screen = QGuiApplication::primaryScreen()->geometry();
  PositionThisForm(&window, QStringLiteral("EditRule"), false);
  const QPoint centred = window.pos();
  const int centreX = (screen.width() - window.frameGeometry().width()) / 2;
  const int centreY = (screen.height() - window.frameGeometry().height()) / 2;
  EXPECT_LE(std::abs(centred.x() - centreX), 1);
  EXPECT_LE(std::abs(centred.y() - centreY), 1);

  window.move(40, 60);
  SaveThePositionThisForm(&window, QStringLiteral("EditRule"));
  EXPECT_EQ(tlxtest::storedValue(QStringLiteral("EditRule Left")), QStringLiteral("600"));
  EXPECT_EQ(tlxtest::storedValue(QStringLiteral("EditRule Top")), QStringLiteral("900"));
  // The frame's size: the window's own and the frame the window system puts round it.
  EXPECT_EQ(tlxtest::storedValue(QStringLiteral("EditRule Width")),
            QString::number(15 * window.frameGeometry().width()));
  EXPECT_EQ(tlxtest::storedValue(QStringLiteral("EditRule Height")),
            QString::number(15 * window.frameGeometry().height()));

  QWidget again;
  again.resize(100, 100);
  PositionThisForm(&again, QStringLiteral("EditRule"), false);
  EXPECT_EQ(again.pos(), QPoint(40, 60));
  EXPECT_EQ(again.size(), QSize(100, 100));
  PositionThisForm(&again, QStringLiteral("EditRule"), true);
  EXPECT_EQ(again.size(), QSize(300, 200));

  tlxtest::storeValue(QStringLiteral("EditRule Left"), QStringLiteral("40000"));
  PositionThisForm(&again, QStringLiteral("EditRule"), false);
  const int againX = (screen.width() - again.frameGeometry().width()) / 2;
  EXPECT_LE(std::abs(again.pos().x() - againX), 1);
  EXPECT_TRUE(readLog().contains("Error: PositionThisForm(EditRule) 6 - Overflow"));
}

// A shown window's place and size are stored as its frame's, and each opening puts the frame
// back exactly where the last one left it, whether it is placed before or after it shows.
TEST_F(Utils, WindowPositionsRoundTripWithTheFrame) {
  const auto stored = [](const char *which) {
    return tlxtest::storedValue(QStringLiteral("EditRule ") + QLatin1String(which))
        .value_or(QString());
  };
  const auto twips = [](int pixels) { return QString::number(pixels * 15); };
  QPoint last(120, 90);
  for (int opening = 0; opening < 4; ++opening) {
    SCOPED_TRACE(opening);
    QDialog dlg;
    dlg.resize(300, 200);
    const bool placedAfterShow = opening % 2 == 1;
    if (!placedAfterShow)
      PositionThisForm(&dlg, QStringLiteral("EditRule"), false);
    dlg.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dlg));
    if (placedAfterShow)
      PositionThisForm(&dlg, QStringLiteral("EditRule"), false);
    QTest::qWait(20);
    if (opening == 0) {
      dlg.move(last);
      QTest::qWait(20);
    }
    EXPECT_EQ(dlg.frameGeometry().topLeft(), last);
    SaveThePositionThisForm(&dlg, QStringLiteral("EditRule"));
    const QRect frame = dlg.frameGeometry();
    EXPECT_EQ(stored("Left"), twips(frame.x()));
    EXPECT_EQ(stored("Top"), twips(frame.y()));
    EXPECT_EQ(stored("Width"), twips(frame.width()));
    EXPECT_EQ(stored("Height"), twips(frame.height()));
    last = frame.topLeft();
  }
}

TEST_F(Utils, LogKeepsErrorAndWarningLinesOnly) {
  WriteLog(1, QStringLiteral("Error: InitializeGlobals 5 - bad"));
  WriteLog(3, QStringLiteral("error: lower case"));
  WriteLog(1, QStringLiteral("Information"));
  WriteLog(0, QStringLiteral("Warning: disk nearly full"));
  WriteLog(1, QStringLiteral("Warn"));
  const QList<QByteArray> lines = readLog().split('\n');
  ASSERT_EQ(lines.size(), 4) << readLog().toStdString();
  const QRegularExpression format(QStringLiteral(
      R"(^\d\d-\d\d-\d{4} \d\d:\d\d:\d\d\.\d{3} (Error: InitializeGlobals 5 - bad|Warning: disk nearly full|Warn)\r$)"));
  for (int i = 0; i < 3; ++i)
    EXPECT_TRUE(format.match(QString::fromUtf8(lines[i])).hasMatch()) << lines[i].toStdString();
  EXPECT_TRUE(lines[0].endsWith("bad\r"));
  EXPECT_TRUE(lines[2].endsWith("Warn\r"));
  EXPECT_TRUE(MsgBoxRecorder::shown().isEmpty());
}

TEST_F(Utils, UnwritableLogIsReportedPerLine) {
  // A folder in the log's place cannot be appended to, whoever runs the test.
  ASSERT_TRUE(QDir().mkpath(ErrorLogPath()));
  WriteLog(1, QStringLiteral("Error: second"));
  WriteLog(1, QStringLiteral("Error: third"));
  WriteLog(1, QStringLiteral("Information"));
  QDir(ErrorLogPath()).removeRecursively();
  WriteLog(1, QStringLiteral("Error: fourth"));
  const auto shown = MsgBoxRecorder::shown();
  ASSERT_EQ(shown.size(), 2);
  EXPECT_EQ(shown[0].text, QStringLiteral("Unable to log error [Error: second]"));
  EXPECT_EQ(shown[0].title, QStringLiteral("Log Problem"));
  EXPECT_EQ(shown[0].flags, plat::ui::Critical | plat::ui::OKOnly);
  EXPECT_EQ(shown[1].text, QStringLiteral("Unable to log error [Error: third]"));
  EXPECT_TRUE(readLog().endsWith("Error: fourth\r\n"));
}

TEST_F(Utils, RegistryEdgeCases) {
  clsRegistry registry;
  const auto root = clsRegistry::HKEY_LOCAL_MACHINE;
  const QString key = clsRegistry::kTLXKey;
  EXPECT_NE(registry.SetKeyValue(root, key, QStringLiteral("Mailbox"), QStringLiteral("1"),
                                 clsRegistry::REG_SZ),
            0)
      << "a key that does not exist is not written";
  EXPECT_FALSE(registry.QueryValue(root, key, QStringLiteral("Mailbox")).isValid());
  EXPECT_EQ(registry.CreateNewKey(root, key), 0);
  EXPECT_EQ(registry.SetKeyValue(root, key, QStringLiteral("A"), QStringLiteral("Yes"),
                                 clsRegistry::REG_SZ),
            0);
  EXPECT_EQ(registry.QueryValue(root, key, QStringLiteral("a")).toString(), QStringLiteral("Yes"));
  registry.SetKeyValue(root, key, QStringLiteral("Empty"), QString(), clsRegistry::REG_SZ);
  const QVariant empty = registry.QueryValue(root, key, QStringLiteral("Empty"));
  EXPECT_TRUE(empty.isValid());
  EXPECT_EQ(empty.toString(), QString());
  registry.SetKeyValue(root, key, QStringLiteral("Number"), 4000, clsRegistry::REG_DWORD);
  EXPECT_EQ(registry.QueryValue(root, key, QStringLiteral("Number")).toInt(), 4000);
  EXPECT_EQ(registry.SetKeyValue(root, key, QStringLiteral("Other"), 1, 3), 0);
  EXPECT_FALSE(registry.QueryValue(root, key, QStringLiteral("Other")).isValid());

  plat::settings::RegKey raw;
  ASSERT_EQ(plat::settings::RegKey::open(root, key, raw), 0);
  raw.setValue(QStringLiteral("Blob"), plat::settings::RegValue::fromBinary("\x01\x02"));
  raw.setValue(QStringLiteral("WithNul"),
               plat::settings::RegValue::fromText(QStringLiteral("ab") + QChar(u'\0') +
                                                  QStringLiteral("cd")));
  raw.close();
  EXPECT_FALSE(registry.QueryValue(root, key, QStringLiteral("Blob")).isValid());
  EXPECT_EQ(registry.QueryValue(root, key, QStringLiteral("WithNul")).toString(),
            QStringLiteral("ab"));

  EXPECT_EQ(registry.DeleteValue(root, key, QStringLiteral("A")), 0);
  EXPECT_FALSE(registry.QueryValue(root, key, QStringLiteral("A")).isValid());
  EXPECT_EQ(registry.DeleteKey(root, key), 0);
  EXPECT_FALSE(registry.QueryValue(root, key, QStringLiteral("Number")).isValid());
}

} // namespace

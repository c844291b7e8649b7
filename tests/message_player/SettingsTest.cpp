// The player's settings in every window: generated from the settings' schema, every key holding
// each odd value it may meet (missing, "ZRKDefault", blank, a "Null" left by another program, a
// number out of range, a password protected with another key). The main window, started against
// the simulator, names what does not read once, uses what the configuration window shows, and a
// use without an edit leaves the settings file as it was, but for the values the player writes
// on its own (AutoCloseFlag at the start, the window's place at the close) and a missing key's
// new-configuration value.
#include "audio_media/MediaControl.h"
#include "message_player/General.h"
#include "message_player/MailboxList.h"
#include "message_player/SettingsSchema.h"
#include "message_player/frmConfig.h"
#include "message_player/frmMain.h"
#include "platform/settings/SettingsStore.h"
#include "platform/ui/MsgBox.h"
#include "platform/ui/WaitGuard.h"
#include "tests/message_player/PlayerTestSupport.h"
#include "tests/support/MailboxNumberCases.h"
#include "tests/support/ModalDriver.h"
#include "tests/support/ProcessRace.h"
#include "tests/support/SimRows.h"
#include "tests/support/TestEnvironment.h"
#include "tools/server_sim/MailStore.h"

#include <QAction>
#include <QCheckBox>
#include <QClipboard>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QGuiApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QToolBar>

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <iterator>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace {

using plat::ui::MsgBoxRecorder;
using zrk::frmMain;
using zrk::SettingColumn;
using zrk::SettingKind;

const QString kApplication = QStringLiteral("ZRKPlayer");
const QString kSection = QStringLiteral("Settings");
const QString kNamed = QStringLiteral("could not be read");

struct OddValue {
  const char *name;
  std::optional<QString> text; // nothing: the key is not stored
  bool named;                  // it does not read as its kind, and is named
  bool raw = false;            // stored as it is, not through the password protection
};

bool isPassword(const SettingColumn &column) {
  return QLatin1String(column.key).endsWith(QLatin1String("Password"));
}

// The odd values a key of the column's kind may hold.
std::vector<OddValue> oddValues(const SettingColumn &column) {
  // "ZRKDefault" as an older configuration left it, unescaped: the store's marker for a missing
  // key.
  std::vector<OddValue> values = {{"missing", std::nullopt, false},
                                  {"ZRKDefault", QStringLiteral("ZRKDefault"), false, true}};
  switch (column.kind) {
  case SettingKind::Mailbox:
    // A mailbox number is digits: a word another program left is no mailbox.
    values.push_back({"blank", QString(), false});
    values.push_back({"Null", QStringLiteral("Null"), true});
    break;
  case SettingKind::Text:
  case SettingKind::Host:
  case SettingKind::Address:
    values.push_back({"blank", QString(), false});
    values.push_back({"Null", QStringLiteral("Null"), false});
    if (isPassword(column))
      values.push_back({"another key's protection", QStringLiteral("PROT1:AAAA"), true, true});
    break;
  case SettingKind::Flag:
    values.push_back({"blank", QString(), true});
    values.push_back({"Null", QStringLiteral("Null"), true});
    values.push_back({"a number", QStringLiteral("-1"), true});
    values.push_back({"lower case", QStringLiteral("true"), true});
    break;
  case SettingKind::Port:
    values.push_back({"blank", QString(), true});
    values.push_back({"Null", QStringLiteral("Null"), true});
    values.push_back({"zero", QStringLiteral("0"), true});
    values.push_back({"above the ports", QStringLiteral("65536"), true});
    values.push_back({"a fraction", QStringLiteral("21.5"), true});
    break;
  case SettingKind::Position:
    values.push_back({"blank", QString(), true});
    values.push_back({"Null", QStringLiteral("Null"), true});
    values.push_back({"beyond 32 bits", QStringLiteral("2147483648"), true});
    values.push_back({"a fraction", QStringLiteral("12.5"), true});
    break;
  }
  // A line break or another control character reads as no value of any kind.
  values.push_back({"a line break", QStringLiteral("1\r\nBcc: evil@example.org"), true});
  values.push_back({"a tab", QStringLiteral("1\tevil"), true});
  return values;
}

// What a hostile value adds to a value that reads: a line break (that would make a header or a
// command line of its own), a tab, another control character.
struct HostileValue {
  const char *name;
  const char *text;
};
const HostileValue kHostile[] = {
    {"a line break", "\r\nBcc: evil@example.org"},
    {"a line feed", "\nX-Evil: 1"},
    {"a tab", "\tevil"},
    {"a control character", "\x01"
                            "evil"},
    {"a delete", "\x7f"
                 "evil"},
    {"a line separator", "\u2028evil"},
};

// The configuration window's control for each key it shows.
const std::map<QString, QString> &configControls() {
  static const std::map<QString, QString> controls = {
      {QStringLiteral("Server"), QStringLiteral("txtServer")},
      {QStringLiteral("Mailbox"), QStringLiteral("txtMailbox")},
      {QStringLiteral("Password"), QStringLiteral("txtPassword")},
      {QStringLiteral("ReturnAddress"), QStringLiteral("txtReturnAddress")},
      {QStringLiteral("AutoPlay"), QStringLiteral("chkAutoPlay")},
      {QStringLiteral("AssociateExtension"), QStringLiteral("chkRegisterApplicationExtension")},
      {QStringLiteral("ConfirmDelete"), QStringLiteral("chkConfirmDelete")},
      {QStringLiteral("AutoCloseFwd"), QStringLiteral("chkAutoCloseFwd")},
      {QStringLiteral("AutoCloseReply"), QStringLiteral("chkAutoCloseReply")},
      {QStringLiteral("AutoCloseDel"), QStringLiteral("chkAutoCloseDel")},
      {QStringLiteral("AutoCloseSave"), QStringLiteral("chkAutoCloseSave")},
  };
  return controls;
}

// A configuration that works against the simulator, every key stored.
const std::map<QString, QString> &baseline() {
  static const std::map<QString, QString> values = {
      {QStringLiteral("Server"), QStringLiteral("127.0.0.1")},
      {QStringLiteral("Mailbox"), QStringLiteral("101")},
      {QStringLiteral("Password"), QStringLiteral("1234")},
      {QStringLiteral("ReturnAddress"), QStringLiteral("101@example.org")},
      {QStringLiteral("AutoPlay"), QStringLiteral("False")},
      {QStringLiteral("AssociateExtension"), QStringLiteral("False")},
      {QStringLiteral("ConfirmDelete"), QStringLiteral("True")},
      {QStringLiteral("AutoCloseFwd"), QStringLiteral("True")},
      {QStringLiteral("AutoCloseReply"), QStringLiteral("True")},
      {QStringLiteral("AutoCloseDel"), QStringLiteral("True")},
      {QStringLiteral("AutoCloseSave"), QStringLiteral("True")},
      {QStringLiteral("AutoCloseFlag"), QStringLiteral("True")},
      {QStringLiteral("TrackDelay"), QStringLiteral("False")},
      {QStringLiteral("FormLeft"), QStringLiteral("Default")},
      {QStringLiteral("FormTop"), QStringLiteral("0")},
      {QStringLiteral("POPPassword"), QStringLiteral("Quillmorn")},
      {QStringLiteral("FTPPort"), QStringLiteral("21")},
      {QStringLiteral("SMTPPort"), QStringLiteral("25")},
  };
  return values;
}

// The key's text in the file, as it lies (a password protected); nothing when it is not stored.
std::optional<QString> fileValue(const QString &key) {
  if (!plat::settings::hasSetting(kApplication, kSection, key))
    return std::nullopt;
  return plat::settings::getSetting(kApplication, kSection, key);
}

class PlayerSettings : public zrktest::PlayerWindowFixture {
protected:
  // A fresh start of the program over the baseline's stored values, but for the key except.
  void freshStore(const QString &except = {}) {
    window.reset();
    QFile::remove(zrktest::settingsFile());
    zrk::ForgetUnreadSettings();
    MsgBoxRecorder::clear();
    for (const auto &[key, value] : baseline())
      if (key != except)
        zrk::SaveSettingValue(key, value);
  }
};

TEST_F(PlayerSettings, EveryWindowUsesTheSameValueForEveryOddSetting) {
  startServer();
  useMailbox101();
  const QString message = demoMessage();
  int cases = 0;
  for (const SettingColumn &column : zrk::SettingsSchema()) {
    const QString name = QLatin1String(column.key);
    ASSERT_EQ(baseline().count(name), 1u) << column.key;
    for (const OddValue &odd : oddValues(column)) {
      SCOPED_TRACE(std::string(column.key) + ": " + odd.name);
      ++cases;
      // A fresh start of the program over the stored values.
      freshStore(name);
      if (odd.raw)
        plat::settings::saveSetting(kApplication, kSection, name, *odd.text);
      else if (odd.text)
        zrk::SaveSettingValue(name, *odd.text);
      const bool missing = !odd.text || *odd.text == QLatin1String("ZRKDefault");
      const QString expected = missing || odd.named ? QLatin1String(column.newValue) : *odd.text;
      std::map<QString, std::optional<QString>> before;
      for (const SettingColumn &c : zrk::SettingsSchema())
        before[QLatin1String(c.key)] = fileValue(QLatin1String(c.key));

      zrk::frmMain &w = start(message);
      ASSERT_EQ(result, zrk::frmMain::StartResult::Running);
      ASSERT_NE(key("DELETE"), nullptr);

      // What the window uses: the one reader every command calls, and where the window shows
      // it, the window itself.
      EXPECT_EQ(zrk::SettingValue(name), expected);
      if (name == QLatin1String("AutoPlay")) {
        EXPECT_EQ(w.bAutoPlay, expected == QLatin1String("True"));
      }
      if (name == QLatin1String("TrackDelay")) {
        bool timed = false;
        for (const auto &box : MsgBoxRecorder::shown())
          timed = timed || box.title == QLatin1String("Tracking Delay");
        EXPECT_EQ(timed, expected == QLatin1String("True"));
      }

      // The configuration window, opened from the main window, shows the same, and names
      // nothing again.
      const auto control = configControls().find(name);
      bool configSeen = false;
      suite::test::onModal(QStringLiteral("frmConfig"), [&](QWidget *dialog) {
        configSeen = true;
        if (control != configControls().end()) {
          if (auto *box = dialog->findChild<QLineEdit *>(control->second)) {
            EXPECT_EQ(box->text(), expected);
            EXPECT_EQ(box->placeholderText(),
                      column.placeholder ? QLatin1String(column.placeholder) : QString());
          } else if (auto *check = dialog->findChild<QCheckBox *>(control->second)) {
            EXPECT_EQ(check->isChecked(), expected == QLatin1String("True"));
          } else {
            ADD_FAILURE() << "no control " << control->second.toStdString();
          }
        }
        dialog->findChild<QPushButton *>(QStringLiteral("cmdCancel"))->click();
      });
      w.mnuFileConfig->trigger();
      EXPECT_TRUE(configSeen);

      // VM Delete, answered No: its question is ConfirmDelete's, the close after it
      // AutoCloseDel's. A mailbox that reads as another than the message's (mailbox 101's)
      // is not offered the key at all.
      const bool offered =
          zrk::SettingValue(QStringLiteral("Mailbox")).isEmpty() ||
          zrk::SameMailbox(zrk::SettingValue(QStringLiteral("Mailbox")), QStringLiteral("101"));
      EXPECT_EQ(key("DELETE")->isEnabled(), offered);
      MsgBoxRecorder::answerTo(QStringLiteral("Do you want to mark this message"), plat::ui::No);
      const int boxesBefore = int(MsgBoxRecorder::shown().size());
      key("DELETE")->trigger();
      const bool asked = int(MsgBoxRecorder::shown().size()) > boxesBefore;
      EXPECT_EQ(asked, offered && zrk::SettingFlag(QStringLiteral("ConfirmDelete")));
      if (name == QLatin1String("ConfirmDelete")) {
        EXPECT_EQ(asked, expected == QLatin1String("True"));
      }
      if (name == QLatin1String("AutoCloseDel")) {
        EXPECT_EQ(!w.isVisible(), expected == QLatin1String("True"));
      }
      w.close();
      ASSERT_FALSE(w.isVisible());

      // Named once in all, naming the key with what it holds (a password without its text).
      const QStringList named = MsgBoxRecorder::texts().filter(kNamed);
      ASSERT_EQ(named.size(), odd.named ? 1 : 0) << named.join('\n').toStdString();
      if (odd.named) {
        EXPECT_TRUE(named[0].contains(name + QStringLiteral(" ("))) << named[0].toStdString();
        EXPECT_EQ(named[0].contains(QStringLiteral("PROT1")), false);
      }

      // The file holds what it held, byte for byte (passwords as protected), but for what the
      // player writes on its own and a missing key's new value.
      for (const SettingColumn &c : zrk::SettingsSchema()) {
        const QString k = QLatin1String(c.key);
        const std::optional<QString> after = fileValue(k);
        if (k == QLatin1String("AutoCloseFlag")) {
          EXPECT_EQ(zrk::StoredSetting(k), QStringLiteral("True"));
        } else if (k == QLatin1String("FormLeft") || k == QLatin1String("FormTop")) {
          ASSERT_TRUE(after.has_value()) << c.key;
          bool number = false;
          after->toInt(&number);
          EXPECT_TRUE(number) << c.key << " " << after->toStdString();
        } else if (k == name && missing) {
          if (after) {
            EXPECT_EQ(zrk::StoredSetting(k), QLatin1String(c.newValue)) << c.key;
          }
        } else {
          EXPECT_EQ(after, before[k]) << c.key;
        }
      }
    }
  }
  EXPECT_GT(cases, 18 * 6);
}

// The mailbox list logs on to the data service with the mailbox the configuration window shows,
// whatever odd value the setting holds.
TEST_F(PlayerSettings, TheMailboxListLogsOnAsTheConfigurationShows) {
  startServer();
  useMailbox101();
  const SettingColumn &column = zrk::SettingColumnOf(QStringLiteral("Mailbox"));
  for (const OddValue &odd : oddValues(column)) {
    SCOPED_TRACE(odd.name);
    window.reset();
    QFile::remove(zrktest::settingsFile());
    QFile::remove(zrk::TempPath() + QStringLiteral("ZRKMBLST.xml"));
    zrk::ForgetUnreadSettings();
    for (const auto &[other, value] : baseline())
      if (other != QLatin1String(column.key))
        zrk::SaveSettingValue(other, value);
    if (odd.text)
      zrk::SaveSettingValue(QLatin1String(column.key), *odd.text);
    zrk::frmMain &w = start(QString());
    ASSERT_EQ(result, zrk::frmMain::StartResult::Running);
    QString shown;
    suite::test::onModal(QStringLiteral("frmConfig"), [&](QWidget *dialog) {
      shown = dialog->findChild<QLineEdit *>(QStringLiteral("txtMailbox"))->text();
      dialog->findChild<QPushButton *>(QStringLiteral("cmdCancel"))->click();
    });
    w.mnuFileConfig->trigger();
    ASSERT_TRUE(suite::test::allModalsSeen());
    server.clearTranscript();
    MsgBoxRecorder::clear();
    w.txtOriginatorTo->setText(QStringLiteral("101"));
    w.mnuCheck->trigger();
    const QStringList users =
        server.receivedLines().filter(QRegularExpression(QStringLiteral("^USER")));
    if (shown.isEmpty()) {
      // No mailbox to log on with: none is tried, and the box says which setting and where.
      EXPECT_TRUE(server.receivedLines().isEmpty())
          << server.receivedLines().join('\n').toStdString();
      const QString told = MsgBoxRecorder::texts().join('\n');
      EXPECT_TRUE(told.contains(QStringLiteral("Error: \"Mailbox Number\" ")) &&
                  told.contains(QStringLiteral("Set it in File - Configuration.")))
          << told.toStdString();
      continue;
    }
    ASSERT_FALSE(users.isEmpty()) << MsgBoxRecorder::texts().join('\n').toStdString();
    for (const QString &line : users)
      EXPECT_EQ(line.mid(5).trimmed(), shown) << line.toStdString();
  }
}

// A new configuration knows no server, mailbox or return address. The configuration window
// offers examples in its empty boxes but stores none of them, so a send to an outside address
// still asks for a return address after the window was opened and left with Cancel.
TEST_F(PlayerSettings, TheConfigurationsExamplesAreNeverUsedAsValues) {
  startServer();
  QFile::remove(zrktest::settingsFile());
  zrk::frmMain &w = start(QString());
  ASSERT_EQ(result, zrk::frmMain::StartResult::Running);
  suite::test::onModal(QStringLiteral("frmConfig"), [](QWidget *dialog) {
    for (const char *name : {"txtServer", "txtMailbox", "txtReturnAddress"}) {
      auto *box = dialog->findChild<QLineEdit *>(QString::fromLatin1(name));
      EXPECT_EQ(box->text(), QString()) << name;
      EXPECT_FALSE(box->placeholderText().isEmpty()) << name;
    }
    dialog->findChild<QPushButton *>(QStringLiteral("cmdCancel"))->click();
  });
  w.mnuFileConfig->trigger();
  ASSERT_TRUE(suite::test::allModalsSeen());
  for (const SettingColumn &column : zrk::SettingsSchema())
    if (column.placeholder) {
      EXPECT_FALSE(zrktest::settingsText().contains(QLatin1String(column.placeholder)))
          << column.key;
      EXPECT_EQ(zrk::SettingValue(QLatin1String(column.key)), QString()) << column.key;
    }

  // A recording to an outside address: Send stops for the return address, and nothing is sent.
  zrktest::recordTone(w);
  MsgBoxRecorder::clear();
  w.txtToEmail->setText(QStringLiteral("ann@example.org"));
  w.Key(w.tlbOriginate, QStringLiteral("SEND"))->trigger();
  ASSERT_EQ(MsgBoxRecorder::shown().size(), 1);
  EXPECT_EQ(MsgBoxRecorder::shown()[0].title, QStringLiteral("No return Address"));
  EXPECT_TRUE(server.receivedLines(QStringLiteral("smtp")).isEmpty());
}

// The store's marker for a missing key, and its escape, typed as a value: every text key keeps
// what the user stored, read after read, instead of taking it for a missing key and erasing it.
TEST_F(PlayerSettings, TheStoresMarkerIsNeverAValueTheUserStores) {
  const QString values[] = {
      QStringLiteral("ZRKDefault"),         QStringLiteral("zrkdefault"),
      QStringLiteral(" ZRKDefault"),        QStringLiteral("ZRKText:"),
      QStringLiteral("ZRKText:ZRKDefault"), QStringLiteral("ZRKText:ZRKText:x")};
  int keys = 0;
  for (const SettingColumn &column : zrk::SettingsSchema()) {
    if (column.kind == SettingKind::Flag || column.kind == SettingKind::Port ||
        column.kind == SettingKind::Position)
      continue;
    ++keys;
    // The marker itself is a value of every text column (a host name), but a mailbox number's:
    // that is digits.
    EXPECT_EQ(zrk::SettingReads(column, values[0]), column.kind != SettingKind::Mailbox)
        << column.key;
    const QString name = QLatin1String(column.key);
    for (const QString &value : values) {
      // A value the column's rule refuses is no value the user can store (a mailbox number with
      // ":", a host name with a blank).
      if (!zrk::SettingReads(column, value))
        continue;
      SCOPED_TRACE(name.toStdString() + ": " + value.toStdString());
      QFile::remove(zrktest::settingsFile());
      zrk::ForgetUnreadSettings();
      zrk::SaveSettingValue(name, value);
      for (int read = 0; read < 2; ++read) {
        EXPECT_EQ(zrk::ReadSetting(name), std::optional<QString>(value));
        EXPECT_EQ(zrk::StoredSetting(name), value);
        EXPECT_EQ(zrk::SettingValue(name), value);
      }
      const std::optional<QString> stored = fileValue(name);
      ASSERT_TRUE(stored.has_value());
      EXPECT_NE(*stored, QStringLiteral("ZRKDefault"));
      EXPECT_TRUE(zrk::ReadEverySetting().isEmpty());
    }
  }
  EXPECT_GE(keys, 5);
}

// Mailbox numbers that the rule of every reader refuses as naming a mailbox (an empty one is a
// setting not set, refused as such by the configuration).
std::vector<suite::test::MailboxNumberCase> refusedMailboxNumbers() {
  std::vector<suite::test::MailboxNumberCase> refused;
  for (const suite::test::MailboxNumberCase &c : suite::test::mailboxNumberCases())
    if (c.named != plat::net::MailboxFault::None && c.named != plat::net::MailboxFault::Blank)
      refused.push_back(c);
  return refused;
}

// Typed text loses its blanks at either end (a line break there too) at the configuration's OK:
// a value with one reaches the rule only from the settings file.
bool reachesTheRuleTyped(const QString &value) {
  return value == value.trimmed();
}

// The hostile values of a column: the baseline with each of kHostile after it, and for a column of
// the inventory of mailbox-number columns every value of the one table that its rule refuses.
std::vector<std::pair<std::string, QString>> hostileValues(const SettingColumn &column) {
  std::vector<std::pair<std::string, QString>> values;
  const QString name = QLatin1String(column.key);
  for (const HostileValue &hostile : kHostile)
    values.emplace_back(hostile.name, baseline().at(name) + QString::fromUtf8(hostile.text));
  if (suite::test::mailboxNumberColumn("ZRKPlayer", kSection, name))
    for (const suite::test::MailboxNumberCase &c : refusedMailboxNumbers())
      values.emplace_back(c.name, c.value);
  return values;
}

// Every column of the schema, every hostile value, every road that writes the column: typed or
// pasted into the configuration window and OK pressed (refused there, naming the value, nothing
// stored or registered), the settings file (the value does not read: named once, the new
// configuration's value used, the file left as it is, and nothing of it reaches the server), and
// for a port the test-mode switch that takes the setting's place (not taken).
TEST_F(PlayerSettings, AHostileValueIsRefusedOnEveryRoadThatWritesAColumn) {
  startServer();
  useMailbox101();
  const QString portSwitch[] = {QStringLiteral("SUITE_FTP_PORT"),
                                QStringLiteral("SUITE_SMTP_PORT")};
  int typed = 0;
  int stored = 0;
  int switched = 0;
  for (const SettingColumn &column : zrk::SettingsSchema()) {
    const QString name = QLatin1String(column.key);
    for (const auto &[hostile, value] : hostileValues(column)) {
      SCOPED_TRACE(name.toStdString() + ": " + hostile);
      ASSERT_FALSE(zrk::SettingReads(column, value));

      // The configuration's OK, the value typed and the value pasted.
      const auto control = configControls().find(name);
      for (const bool paste : {false, true}) {
        if (control == configControls().end() || !reachesTheRuleTyped(value))
          break;
        freshStore();
        const QString before = zrktest::settingsText();
        zrk::frmConfig dialog;
        dialog.show();
        auto *box = dialog.findChild<QLineEdit *>(control->second);
        if (!box)
          break; // a check box: nothing to type
        ++typed;
        if (paste) {
          QGuiApplication::clipboard()->setText(value);
          box->selectAll();
          box->paste();
        } else {
          box->setText(value);
        }
        server.clearTranscript();
        MsgBoxRecorder::clear();
        dialog.cmdOK->click();
        ASSERT_EQ(MsgBoxRecorder::shown().size(), 1) << box->text().toStdString();
        EXPECT_EQ(MsgBoxRecorder::shown()[0].title, QStringLiteral("Configuration"));
        EXPECT_EQ(MsgBoxRecorder::texts()[0], zrk::SettingRefusal(column, box->text()));
        EXPECT_TRUE(MsgBoxRecorder::texts()[0].startsWith(
            QStringLiteral("The ") + QString::fromLatin1(column.caption).toLower()))
            << MsgBoxRecorder::texts()[0].toStdString();
        EXPECT_TRUE(dialog.isVisible());
        EXPECT_EQ(zrktest::settingsText(), before);
        EXPECT_TRUE(server.receivedLines(QStringLiteral("smtp")).isEmpty());
      }

      // The settings file, as another program or an older player left it.
      freshStore(name);
      if (isPassword(column))
        zrk::SaveSettingValue(name, value); // kept protected, as the player keeps it
      else
        plat::settings::saveSetting(kApplication, kSection, name, value);
      const std::optional<QString> asStored = fileValue(name);
      ++stored;
      zrk::frmMain &w = start(QString());
      ASSERT_EQ(result, zrk::frmMain::StartResult::Running);
      // What the player writes on its own replaces the value with one of its own making: the
      // start's AutoCloseFlag (the window is not closed here, so its place is not written).
      const bool ownWrite = name == QLatin1String("AutoCloseFlag");
      if (!ownWrite) {
        EXPECT_EQ(zrk::ReadSetting(name), std::nullopt);
        EXPECT_EQ(zrk::SettingValue(name), QLatin1String(column.newValue));
      }
      const QStringList named = MsgBoxRecorder::texts().filter(kNamed);
      ASSERT_EQ(named.size(), 1) << MsgBoxRecorder::texts().join('\n').toStdString();
      EXPECT_TRUE(named[0].contains(name + QStringLiteral(" ("))) << named[0].toStdString();
      EXPECT_FALSE(named[0].section(QStringLiteral("\r\n"), 1).contains(u'\n'))
          << "a stored line break is shown by its picture, not kept";
      // The roads that send the settings: Check (the mailbox list) and Send.
      if (column.kind != SettingKind::Flag && column.kind != SettingKind::Position) {
        zrktest::recordTone(w);
        w.txtOriginatorTo->setText(QStringLiteral("101"));
        w.mnuCheck->trigger();
        w.Key(w.tlbOriginate, QStringLiteral("SEND"))->trigger();
        for (const QString &service :
             {QStringLiteral("ftp"), QStringLiteral("smtp"), QStringLiteral("pop")})
          for (const QString &line : server.receivedLines(service))
            EXPECT_FALSE(line.contains(QLatin1String("evil")) ||
                         line.contains(QLatin1String("Evil")))
                << service.toStdString() << ": " << line.toStdString();
      }
      window.reset();
      if (ownWrite)
        EXPECT_TRUE(zrk::ReadSetting(name).has_value()) << "the player's own value";
      else
        EXPECT_EQ(fileValue(name), asStored) << "left as it is";
    }

    // The test-mode switch that takes a port setting's place takes a port by the same rule.
    if (column.kind == SettingKind::Port) {
      const QString &which = name == QLatin1String("FTPPort") ? portSwitch[0] : portSwitch[1];
      const QByteArray kept = qgetenv(which.toLatin1().constData());
      zrk::SaveSettingValue(name, QStringLiteral("60021"));
      for (const HostileValue &hostile : kHostile) {
        ++switched;
        qputenv(which.toLatin1().constData(), QByteArray("2525") + hostile.text);
        EXPECT_EQ(zrk::SettingPort(name, which.toLatin1().constData()), 60021) << hostile.name;
      }
      qputenv(which.toLatin1().constData(), "2525");
      EXPECT_EQ(zrk::SettingPort(name, which.toLatin1().constData()), 2525);
      qputenv(which.toLatin1().constData(), kept);
    }
  }
  int typedMailboxNumbers = 0;
  for (const suite::test::MailboxNumberCase &c : refusedMailboxNumbers())
    typedMailboxNumbers += reachesTheRuleTyped(c.value);
  EXPECT_EQ(typed, 4 * 2 * int(std::size(kHostile)) + 2 * typedMailboxNumbers);
  EXPECT_EQ(stored, int(zrk::SettingsSchema().size() * std::size(kHostile) +
                        refusedMailboxNumbers().size()));
  EXPECT_EQ(switched, 2 * int(std::size(kHostile)));
}

// Every road of the player to the server, each setting it needs left unset: the road tries no
// connection, and its box names the setting as the configuration window does and where it is
// set (never "Could not connect to server: ." naming no server). A player started with no
// configuration at all says the same of all that are missing.
TEST_F(PlayerSettings, AMissingSettingIsNamedWithWhereItIsSet) {
  startServer();
  useMailbox101();
  struct Road {
    const char *name;
    std::vector<const char *> needs;
    std::function<void(zrk::frmMain &)> run;
    bool received; // opens the received message
  };
  const std::vector<Road> roads = {
      {"VM Save",
       {"Server", "Mailbox"},
       [](zrk::frmMain &w) { w.Key(w.tlbPlayer, QStringLiteral("SAVE"))->trigger(); },
       true},
      {"VM Delete",
       {"Server", "Mailbox"},
       [](zrk::frmMain &w) {
         MsgBoxRecorder::answerTo(QStringLiteral("Do you want to mark"), plat::ui::Yes);
         w.Key(w.tlbPlayer, QStringLiteral("DELETE"))->trigger();
       },
       true},
      {"Send",
       {"Server", "Mailbox"},
       [](zrk::frmMain &w) {
         zrktest::recordTone(w);
         w.txtOriginatorTo->setText(QStringLiteral("101"));
         w.Key(w.tlbOriginate, QStringLiteral("SEND"))->trigger();
       },
       false},
      {"Check",
       {"Server", "Mailbox", "Password"},
       [](zrk::frmMain &w) {
         w.txtOriginatorTo->setText(QStringLiteral("101"));
         w.mnuCheck->trigger();
       },
       false},
      {"To",
       {"Server", "Mailbox", "Password"},
       [](zrk::frmMain &w) {
         suite::test::onModal(QStringLiteral("frmMailboxList"),
                              [](QWidget *list) { list->close(); });
         w.Key(w.tlbTo, QStringLiteral("TO"))->trigger();
       },
       false},
      {"networked look-up",
       {"Server"},
       [](zrk::frmMain &w) {
         const plat::ui::WaitGuard asking(&w);
         QString address;
         EXPECT_FALSE(w.func_bCheckVPIM(QStringLiteral("5001"), address));
       },
       false},
  };
  const QString message = demoMessage();
  int cases = 0;
  for (const Road &road : roads) {
    for (const char *key : road.needs) {
      SCOPED_TRACE(std::string(road.name) + ", " + key + " not set");
      ++cases;
      freshStore(QLatin1String(key));
      QFile::remove(zrk::TempPath() + QStringLiteral("ZRKMBLST.xml"));
      zrk::frmMain &w = start(road.received ? message : QString());
      ASSERT_EQ(result, zrk::frmMain::StartResult::Running);
      server.clearTranscript();
      MsgBoxRecorder::clear();
      road.run(w);
      const QString caption = QLatin1String(zrk::SettingColumnOf(QLatin1String(key)).caption);
      const QString told = MsgBoxRecorder::texts().join(QStringLiteral("\n"));
      EXPECT_TRUE(told.contains(u'"' + caption + QStringLiteral("\" is not set.\r\n")) &&
                  told.contains(QStringLiteral("Set it in File - Configuration.")))
          << told.toStdString();
      EXPECT_FALSE(told.contains(QStringLiteral("Could not connect"))) << told.toStdString();
      for (const QString &service :
           {QStringLiteral("ftp"), QStringLiteral("smtp"), QStringLiteral("pop")})
        EXPECT_TRUE(server.receivedLines(service).isEmpty())
            << service.toStdString() << ": "
            << server.receivedLines(service).join('\n').toStdString();
    }
  }
  EXPECT_EQ(cases, 13);

  // Started from the menu with no configuration at all.
  window.reset();
  QFile::remove(zrktest::settingsFile());
  zrk::frmMain &w = start(QString());
  MsgBoxRecorder::clear();
  zrktest::recordTone(w);
  w.txtOriginatorTo->setText(QStringLiteral("101"));
  w.Key(w.tlbOriginate, QStringLiteral("SEND"))->trigger();
  ASSERT_EQ(MsgBoxRecorder::shown().size(), 1);
  EXPECT_EQ(MsgBoxRecorder::texts()[0],
            QStringLiteral("\"Voice Server Name\" is not set.\r\n\"Mailbox Number\" is not "
                           "set.\r\nSet them in File - Configuration.\r\nOpen the configuration "
                           "now?"));
  EXPECT_TRUE(server.receivedLines(QStringLiteral("smtp")).isEmpty());
}

// Cancel at the first configuration (the configuration alone, "/C", on a new profile) stores
// none of the configuration's values: no empty server, mailbox, password or return address is
// written, so every later start still finds them missing. OK stores them.
TEST_F(PlayerSettings, CancelAtTheFirstConfigurationStoresNoneOfItsValues) {
  startServer();
  for (const bool ok : {false, true}) {
    SCOPED_TRACE(ok ? "OK" : "Cancel");
    window.reset();
    QFile::remove(zrktest::settingsFile());
    suite::test::onModal(QStringLiteral("frmConfig"), [ok](QWidget *dialog) {
      if (ok) {
        const std::pair<const char *, const char *> typed[] = {
            {"txtServer", "127.0.0.1"},
            {"txtMailbox", "101"},
            {"txtPassword", "1234"},
            {"txtReturnAddress", "john.smith@example.com"}};
        for (const auto &[box, text] : typed)
          dialog->findChild<QLineEdit *>(QLatin1String(box))->setText(QLatin1String(text));
      }
      dialog->findChild<QPushButton *>(QLatin1String(ok ? "cmdOK" : "cmdCancel"))->click();
    });
    start(QStringLiteral("/C"));
    ASSERT_TRUE(suite::test::allModalsSeen());
    EXPECT_EQ(result, zrk::frmMain::StartResult::Ended);
    for (const char *key : {"Server", "Mailbox", "Password", "ReturnAddress"}) {
      EXPECT_EQ(plat::settings::hasSetting(kApplication, kSection, QLatin1String(key)), ok) << key;
      EXPECT_EQ(zrk::MissingSettings({{key}}).isEmpty(), ok) << key;
    }
    // Nothing at all is stored empty.
    EXPECT_FALSE(zrktest::settingsText().contains(QStringLiteral("=\"\"")))
        << zrktest::settingsText().toStdString();
  }
}

// A password typed as "ZRKDefault": stored, and every list download after logs on with it.
TEST_F(PlayerSettings, APasswordTypedAsTheStoresMarkerStillLogsOn) {
  startServer();
  useMailbox101();
  suite::test::simSql(
      server.databasePath(),
      QStringLiteral("UPDATE MBXEXT SET PASSWORD = 'ZRKDefault' WHERE MAILBOX = '101'"));
  zrk::SaveSettingValue(QStringLiteral("ReturnAddress"), QStringLiteral("101@example.org"));
  zrk::frmMain &w = start(QString());
  ASSERT_EQ(result, zrk::frmMain::StartResult::Running);
  suite::test::onModal(QStringLiteral("frmConfig"), [](QWidget *dialog) {
    dialog->findChild<QLineEdit *>(QStringLiteral("txtPassword"))
        ->setText(QStringLiteral("ZRKDefault"));
    dialog->findChild<QPushButton *>(QStringLiteral("cmdOK"))->click();
  });
  w.mnuFileConfig->trigger();
  ASSERT_TRUE(suite::test::allModalsSeen());
  // Each later start downloads the list (through Check) logged on with the stored password.
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    window.reset();
    QFile::remove(zrk::TempPath() + QStringLiteral("ZRKMBLST.xml"));
    MsgBoxRecorder::clear();
    server.clearTranscript();
    zrk::frmMain &again = start(QString());
    ASSERT_EQ(result, zrk::frmMain::StartResult::Running);
    again.txtOriginatorTo->setText(QStringLiteral("101"));
    again.mnuCheck->trigger();
    EXPECT_TRUE(again.objMailboxList->Loaded());
    EXPECT_EQ(again.txtOriginatorTo->text(), QStringLiteral("JOHN SMITH (101)"));
    EXPECT_TRUE(MsgBoxRecorder::texts().isEmpty())
        << MsgBoxRecorder::texts().join('\n').toStdString();
    EXPECT_EQ(server.receivedLines().filter(QStringLiteral("DCMD XMLS MBoxList")).size(), 1);
    EXPECT_EQ(zrk::SettingValue(QStringLiteral("Password")), QStringLiteral("ZRKDefault"));
  }
}

// ---- two players at once -----------------------------------------------------------------
//
// Two players of one user share Settings.ini. Each role below is a player's own road to the
// store, run in a process of its own (this program started again), the two let go together for
// many rounds: the configuration's OK storing what its user typed and ticked, and beside it the
// other player closing (its window's place), starting (a configuration that lacks keys reads
// their new values and stores none), or replying and forwarding (AutoCloseFlag). The OK's values
// always read back as stored, and so do the other player's.

constexpr int kPlayerRounds = 60;

// The values the configuration's OK stores in a round.
std::map<QString, QString> okValues(int round) {
  const bool odd = round % 2 == 1;
  return {
      {QStringLiteral("Server"), QStringLiteral("voice%1.example").arg(round)},
      {QStringLiteral("Mailbox"), QString::number(100 + round)},
      {QStringLiteral("ReturnAddress"), QStringLiteral("user%1@example.com").arg(round)},
      {QStringLiteral("AutoPlay"), odd ? QStringLiteral("False") : QStringLiteral("True")},
      {QStringLiteral("ConfirmDelete"), odd ? QStringLiteral("False") : QStringLiteral("True")}};
}

// What the other player stores in a round, by role.
std::map<QString, QString> otherValues(const QString &role, int round) {
  if (role == QLatin1String("close"))
    return {{QStringLiteral("FormLeft"), QString::number(1000 + round)},
            {QStringLiteral("FormTop"), QString::number(2000 + round)}};
  if (role == QLatin1String("reply"))
    return {{QStringLiteral("AutoCloseFlag"),
             round % 2 == 1 ? QStringLiteral("False") : QStringLiteral("True")}};
  return {};
}

// The keys a configuration of an older player lacks, which a start reads as new values.
const QStringList kFilledAtStart = {QStringLiteral("TrackDelay"), QStringLiteral("SMTPPort"),
                                    QStringLiteral("FTPPort"), QStringLiteral("AutoCloseDel"),
                                    QStringLiteral("AutoCloseSave")};

int lostOf(const std::map<QString, QString> &values) {
  int lost = 0;
  for (const auto &[key, value] : values) {
    const QString read = zrk::SettingValue(key);
    if (read == value)
      continue;
    ++lost;
    // Named, so a lost value shows what it read as.
    std::printf("%s: stored \"%s\", read \"%s\"\n", qPrintable(key), qPrintable(value),
                qPrintable(read));
  }
  return lost;
}

int runPlayerRole(const QString &role) {
  int lost = 0;
  for (int round = 1; round <= kPlayerRounds; ++round) {
    if (role == QLatin1String("ok")) {
      if (round > 1)
        lost += lostOf(okValues(round - 1));
      for (const auto &[key, value] : okValues(round))
        zrk::SaveSettingValue(key, value);
    } else if (role == QLatin1String("start")) {
      for (const QString &key : kFilledAtStart)
        plat::settings::deleteSetting(kApplication, kSection, key);
      // The windows' loads read every setting; a missing one reads as its new value and stays
      // missing (a start stores nothing).
      for (const SettingColumn &column : zrk::SettingsSchema())
        zrk::SettingValue(QLatin1String(column.key));
      for (const QString &key : kFilledAtStart)
        lost += plat::settings::hasSetting(kApplication, kSection, key);
    } else {
      if (round > 1)
        lost += lostOf(otherValues(role, round - 1));
      for (const auto &[key, value] : otherValues(role, round))
        zrk::SaveSettingValue(key, value);
    }
  }
  std::printf("player %s: %d of its values lost\n", qPrintable(role), lost);
  std::fflush(stdout);
  return lost;
}

TEST(PlayerSettingsRace, DISABLED_Player) {
  if (suite::test::raceRole().isEmpty())
    GTEST_SKIP();
  suite::test::raceStartLine();
  EXPECT_EQ(runPlayerRole(suite::test::raceRole()), 0);
}

struct TwoPlayersRow {
  const char *name;
  const char *other; // the other player's role beside the configuration's OK
};

void PrintTo(const TwoPlayersRow &row, std::ostream *out) {
  *out << row.name;
}

class TwoPlayers : public ::testing::TestWithParam<TwoPlayersRow> {};

TEST_P(TwoPlayers, TheConfigurationsOkAndTheOtherPlayerKeepTheirValues) {
  qputenv("XDG_CONFIG_HOME", suite::test::freshDir(QStringLiteral("two-players")).toLocal8Bit());
  zrk::ForgetUnreadSettings();
  const QString other = QString::fromLatin1(GetParam().other);
  const auto children = suite::test::raceChildren(
      QStringLiteral("PlayerSettingsRace.DISABLED_Player"), {QStringLiteral("ok"), other});
  for (const auto &child : children)
    EXPECT_EQ(child.exitCode, 0) << child.role.toStdString() << ":\n" << child.output.toStdString();
  EXPECT_EQ(lostOf(okValues(kPlayerRounds)), 0) << "the OK's last values";
  EXPECT_EQ(lostOf(otherValues(other, kPlayerRounds)), 0) << "the other player's last values";
  if (other == QLatin1String("start")) {
    for (const QString &key : kFilledAtStart)
      EXPECT_FALSE(plat::settings::hasSetting(kApplication, kSection, key)) << key.toStdString();
  }
}

INSTANTIATE_TEST_SUITE_P(Rows, TwoPlayers,
                         ::testing::Values(TwoPlayersRow{"OkWhileTheOtherPlayerCloses", "close"},
                                           TwoPlayersRow{"OkWhileTheOtherPlayerStarts", "start"},
                                           TwoPlayersRow{"OkWhileTheOtherPlayerRepliesOrForwards",
                                                         "reply"}),
                         [](const ::testing::TestParamInfo<TwoPlayersRow> &info) {
                           return std::string(info.param.name);
                         });

// ---- each player's own closing after a send ---------------------------------------------
//
// A player closes after a send as its own start (a new message), Reply or Forward chose. The
// settings file's AutoCloseFlag is written as before, and written by every player of the user:
// another player opening a message, replying or forwarding in its own process between this
// player's Reply and its Send never decides whether this one closes.

// The other player's part, in a process of its own: opens the message and presses the key.
TEST(OtherPlayer, DISABLED_OpensAMessage) {
  if (suite::test::raceRole().isEmpty())
    GTEST_SKIP();
  suite::test::raceStartLine();
  // The role names a file of the start line: the message comes by the environment.
  const QString key = suite::test::raceRole();
  const QString message = qEnvironmentVariable("SUITE_OTHER_MESSAGE");
  zrk::SetProgramTitle(QStringLiteral("ZRKPlayer"));
  zrk::frmMain w;
  ASSERT_EQ(w.Startup(message), zrk::frmMain::StartResult::Running);
  if (key != QLatin1String("OPEN")) {
    QAction *action = w.Key(w.tlbPlayer, key);
    ASSERT_NE(action, nullptr) << key.toStdString();
    action->trigger();
    EXPECT_EQ(w.Mode(), 0);
  }
  EXPECT_TRUE(MsgBoxRecorder::texts().isEmpty())
      << MsgBoxRecorder::texts().join('\n').toStdString();
}

struct OwnChoiceRow {
  const char *name;
  bool autoCloseReply;
  bool autoCloseFwd;
  const char *own;   // this player's key: REPLY, FORWARD, or nothing for a new message
  const char *other; // the other player's: OPEN (a message opened), REPLY, FORWARD; or nothing
  bool closes;
};

void PrintTo(const OwnChoiceRow &row, std::ostream *out) {
  *out << row.name;
}

class EachPlayersOwnChoice : public zrktest::PlayerWindowFixture,
                             public ::testing::WithParamInterface<OwnChoiceRow> {};

TEST_P(EachPlayersOwnChoice, ASendClosesThePlayerAsItsOwnReplyOrForwardChose) {
  const OwnChoiceRow &row = GetParam();
  const auto flag = [](bool value) {
    return value ? QStringLiteral("True") : QStringLiteral("False");
  };
  startServer();
  useMailbox101();
  zrk::SaveSettingValue(QStringLiteral("AutoCloseReply"), flag(row.autoCloseReply));
  zrk::SaveSettingValue(QStringLiteral("AutoCloseFwd"), flag(row.autoCloseFwd));
  const QString own = QLatin1String(row.own);
  frmMain &w = start(own.isEmpty() ? QString() : demoMessage());
  ASSERT_EQ(result, frmMain::StartResult::Running);
  if (!own.isEmpty())
    w.Key(w.tlbPlayer, own)->trigger();
  ASSERT_EQ(w.Mode(), 0);
  if (own != QLatin1String("REPLY"))
    w.txtOriginatorTo->setText(QStringLiteral("101"));

  const QString other = QLatin1String(row.other);
  if (!other.isEmpty()) {
    const QString message =
        zrktest::writeMessage(dir + QStringLiteral("/b.ZRK"), QStringLiteral("JOHN SMITH (101)"),
                              QStringLiteral("MARY JONES (102)"), {}, 0, QStringLiteral("Lunch"));
    qputenv("SUITE_OTHER_MESSAGE", message.toLocal8Bit());
    const auto children =
        suite::test::raceChildren(QStringLiteral("OtherPlayer.DISABLED_OpensAMessage"), {other});
    ASSERT_EQ(children.at(0).exitCode, 0) << children.at(0).output.toStdString();
    // The other player wrote the file as it always has.
    const bool written = other == QLatin1String("OPEN")    ? true
                         : other == QLatin1String("REPLY") ? row.autoCloseReply
                                                           : row.autoCloseFwd;
    EXPECT_EQ(zrk::StoredSetting(QStringLiteral("AutoCloseFlag")), flag(written));
  }

  zrktest::recordTone(w, 0.5);
  const auto sent = [this] {
    return server.receivedLines(QStringLiteral("smtp")).count(QStringLiteral("DATA"));
  };
  const qsizetype before = sent();
  w.Key(w.tlbOriginate, QStringLiteral("SEND"))->trigger();
  EXPECT_TRUE(MsgBoxRecorder::texts().isEmpty())
      << MsgBoxRecorder::texts().join('\n').toStdString();
  EXPECT_EQ(sent(), before + 1);
  EXPECT_EQ(w.isVisible(), !row.closes);
  if (!row.closes) {
    EXPECT_EQ(w.Mode(), 1) << "back in the player";
  }
}

INSTANTIATE_TEST_SUITE_P(
    Rows, EachPlayersOwnChoice,
    ::testing::Values(OwnChoiceRow{"AReplyThatKeepsThePlayerAlone", false, true, "REPLY", "",
                                   false},
                      OwnChoiceRow{"AReplyThatKeepsThePlayerWhileAnotherOpensAMessage", false, true,
                                   "REPLY", "OPEN", false},
                      OwnChoiceRow{"AReplyThatKeepsThePlayerWhileAnotherForwards", false, true,
                                   "REPLY", "FORWARD", false},
                      OwnChoiceRow{"AReplyThatClosesThePlayerWhileAnotherForwardsKeepingItsOwn",
                                   true, false, "REPLY", "FORWARD", true},
                      OwnChoiceRow{"AForwardThatKeepsThePlayerWhileAnotherReplies", true, false,
                                   "FORWARD", "REPLY", false},
                      OwnChoiceRow{"ANewMessageClosesThePlayerWhileAnotherRepliesKeepingItsOwn",
                                   false, false, "", "REPLY", true}),
    [](const ::testing::TestParamInfo<OwnChoiceRow> &info) {
      return std::string(info.param.name);
    });

// The store is read in one place: no other file of the player reaches the settings store.
TEST(PlayerSettingsSource, OnlyTheSchemaReadsTheStore) {
  const QString folder = QStringLiteral(SUITE_SOURCE_ROOT "/message_player");
  QDirIterator files(folder, {QStringLiteral("*.cpp"), QStringLiteral("*.h")}, QDir::Files,
                     QDirIterator::Subdirectories);
  int seen = 0;
  while (files.hasNext()) {
    const QString path = files.next();
    ++seen;
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << path.toStdString();
    const QString text = QString::fromUtf8(f.readAll());
    const QString name = QFileInfo(path).fileName();
    if (name == QLatin1String("SettingsSchema.cpp"))
      continue;
    EXPECT_FALSE(text.contains(QLatin1String("getSetting(")) ||
                 text.contains(QLatin1String("hasSetting(")))
        << name.toStdString();
  }
  EXPECT_GT(seen, 10);
}

} // namespace

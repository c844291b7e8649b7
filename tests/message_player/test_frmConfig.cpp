// The configuration dialog: its checks, and OK registering the mailbox by "XSET REG".
#include "message_player/General.h"
#include "message_player/SettingsSchema.h"
#include "message_player/frmConfig.h"
#include "platform/fs/FileLock.h"
#include "platform/settings/Protection.h"
#include "platform/settings/Registry.h"
#include "platform/ui/MsgBox.h"
#include "tests/message_player/PlayerTestSupport.h"
#include "tests/support/LockHolder.h"
#include "tools/server_sim/MailStore.h"

#include <QApplication>
#include <QCheckBox>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTimer>

#include <memory>

#include <gtest/gtest.h>

namespace {

using plat::ui::MsgBoxRecorder;
using zrk::frmConfig;
using zrk::StoredSetting;

class ConfigDialog : public zrktest::PlayerFixture {};

TEST_F(ConfigDialog, FreshProfileShowsTheDefaults) {
  frmConfig dialog;
  EXPECT_EQ(dialog.windowTitle(), QStringLiteral("ZRKPlayer Configuration"));
  // A new configuration knows no server, mailbox or return address: the boxes are empty, as
  // every window reads them, and offer a greyed example.
  for (QLineEdit *box :
       {dialog.txtServer, dialog.txtMailbox, dialog.txtPassword, dialog.txtReturnAddress})
    EXPECT_EQ(box->text(), QString()) << box->objectName().toStdString();
  EXPECT_EQ(dialog.txtMailbox->placeholderText(), QStringLiteral("123"));
  EXPECT_FALSE(dialog.txtServer->placeholderText().isEmpty());
  EXPECT_TRUE(dialog.txtReturnAddress->placeholderText().contains(u'@'));
  EXPECT_EQ(dialog.txtPassword->echoMode(), QLineEdit::Password);
  EXPECT_EQ(dialog.chkAutoCloseFwd->text(), QStringLiteral("Forwarding Messsage"));
  for (QCheckBox *box : dialog.findChildren<QCheckBox *>())
    EXPECT_TRUE(box->isChecked()) << box->objectName().toStdString();
  EXPECT_EQ(dialog.findChildren<QCheckBox *>().size(), 7);
  dialog.show();
  zrktest::picture(&dialog, QStringLiteral("frmConfig"));
}

TEST_F(ConfigDialog, ChecksStopAtTheFirstMissingField) {
  struct Case {
    const char *server, *mailbox, *password, *ret;
    const char *message;
    const char *focus;
  };
  const Case cases[] = {
      {"   ", "", "", "", "Server must be specified.", "txtServer"},
      {"host", " ", "pw", "a@b", "Mailbox must be specified.", "txtMailbox"},
      {"host", "101", "  ", "a@b", "Password must be specified.", "txtPassword"},
      {"host", "101", "pw", "", "Return e-mail address must be specified.", "txtReturnAddress"},
  };
  for (const Case &c : cases) {
    MsgBoxRecorder::clear();
    frmConfig dialog;
    dialog.show();
    dialog.txtServer->setText(QString::fromLatin1(c.server));
    dialog.txtMailbox->setText(QString::fromLatin1(c.mailbox));
    dialog.txtPassword->setText(QString::fromLatin1(c.password));
    dialog.txtReturnAddress->setText(QString::fromLatin1(c.ret));
    dialog.cmdOK->click();
    ASSERT_EQ(MsgBoxRecorder::shown().size(), 1) << c.message;
    EXPECT_EQ(MsgBoxRecorder::texts()[0], QString::fromLatin1(c.message));
    EXPECT_EQ(MsgBoxRecorder::shown()[0].title, QStringLiteral("Configuration"));
    EXPECT_TRUE(dialog.isVisible());
    QApplication::processEvents();
    EXPECT_EQ(QApplication::focusWidget() ? QApplication::focusWidget()->objectName() : QString(),
              QString::fromLatin1(c.focus));
  }
  EXPECT_FALSE(zrktest::settingsText().contains(QStringLiteral("\"AutoCloseFlag\"")));
}

// The return address goes in every From: outside ASCII it is refused at OK, naming the box, and
// nothing is stored.
TEST_F(ConfigDialog, AReturnAddressOutsideAsciiIsRefusedAtOk) {
  const QString addresses[] = {QStringLiteral("j\u00f6rg@example.com"),
                               QStringLiteral("\u0142\u00f3d\u017a@example.com")};
  for (const QString &ret : addresses) {
    SCOPED_TRACE(ret.toStdString());
    MsgBoxRecorder::clear();
    frmConfig dialog;
    dialog.show();
    const QString before = zrktest::settingsText();
    dialog.txtServer->setText(QStringLiteral("host"));
    dialog.txtMailbox->setText(QStringLiteral("101"));
    dialog.txtPassword->setText(QStringLiteral("pw"));
    dialog.txtReturnAddress->setText(ret);
    dialog.cmdOK->click();
    ASSERT_EQ(MsgBoxRecorder::shown().size(), 1);
    EXPECT_EQ(MsgBoxRecorder::texts()[0],
              QStringLiteral("The return e-mail address holds a character that cannot be stored."));
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_EQ(zrktest::settingsText(), before);
  }
}

TEST_F(ConfigDialog, OkRegistersAndStores) {
  startServer();
  frmConfig dialog;
  dialog.show();
  dialog.txtServer->setText(QStringLiteral(" 127.0.0.1 "));
  dialog.txtMailbox->setText(QStringLiteral("101"));
  dialog.txtPassword->setText(QStringLiteral("1234"));
  dialog.txtReturnAddress->setText(QStringLiteral("  "));
  dialog.chkAutoPlay->setChecked(false);
  dialog.chkRegisterApplicationExtension->setChecked(false);
  dialog.cmdOK->click();
  EXPECT_FALSE(dialog.isVisible());
  EXPECT_TRUE(MsgBoxRecorder::texts().isEmpty());
  EXPECT_EQ(server.receivedLines(QStringLiteral("smtp")).filter(QStringLiteral("XSET")),
            QStringList({QStringLiteral("XSET REG \"ZRK 101\" \"Yes\"")}));
  EXPECT_EQ(sim::MailStore::registrationLines(server.dataDir()),
            QStringList({QStringLiteral("101\tYes\taccepted")}));
  EXPECT_EQ(StoredSetting(QStringLiteral("Server")), QStringLiteral("127.0.0.1"));
  EXPECT_EQ(StoredSetting(QStringLiteral("ReturnAddress")), QStringLiteral("  "));
  EXPECT_EQ(StoredSetting(QStringLiteral("Password")), QStringLiteral("1234"));
  EXPECT_EQ(StoredSetting(QStringLiteral("AutoPlay")), QStringLiteral("False"));
  EXPECT_EQ(StoredSetting(QStringLiteral("AutoCloseFlag")), QStringLiteral("True"));
  EXPECT_FALSE(zrktest::settingsText().contains(QStringLiteral("1234")));
}

// Another program holding the settings at OK: the window stays with its edits and the box says
// that another program holds the settings, naming the lock file; once it lets go, OK stores them.
TEST_F(ConfigDialog, OkWhileAnotherProgramHoldsTheSettingsKeepsTheWindowAndSaysSo) {
  startServer();
  plat::settings::setSettingsLockWaitMs(500);
  frmConfig dialog;
  dialog.show();
  dialog.txtServer->setText(QStringLiteral("127.0.0.1"));
  dialog.txtMailbox->setText(QStringLiteral("101"));
  dialog.txtPassword->setText(QStringLiteral("1234"));
  dialog.txtReturnAddress->setText(QStringLiteral("john.smith@example.com"));
  dialog.chkRegisterApplicationExtension->setChecked(false);
  {
    suite::test::LockHolder other(plat::settings::settingsLockPath());
    ASSERT_TRUE(other.holding());
    dialog.cmdOK->click();
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_EQ(dialog.txtMailbox->text(), QStringLiteral("101"));
    const QStringList said = MsgBoxRecorder::texts();
    ASSERT_EQ(said.size(), 1) << said.join('|').toStdString();
    EXPECT_TRUE(said.first().contains(QStringLiteral("Another program holds the settings")) &&
                said.first().contains(plat::settings::settingsLockPath()))
        << said.first().toStdString();
    // The store is asked before the server: nothing is registered while it would be refused.
    EXPECT_TRUE(
        server.receivedLines(QStringLiteral("smtp")).filter(QStringLiteral("XSET")).isEmpty());
    EXPECT_TRUE(sim::MailStore::registrationLines(server.dataDir()).isEmpty());
  }
  MsgBoxRecorder::clear();
  QApplication::processEvents();
  dialog.cmdOK->click();
  EXPECT_FALSE(dialog.isVisible()) << MsgBoxRecorder::texts().join('|').toStdString();
  EXPECT_EQ(StoredSetting(QStringLiteral("Mailbox")), QStringLiteral("101"));
  plat::settings::setSettingsLockWaitMs(plat::fs::FileLock::kDefaultTimeoutMs);
}

// Another program takes the settings while OK registers the mailbox (after OK found them free):
// the store is refused after the server took the registration. The box says what each holds (the
// server the new mailbox, the settings the old one, the lock file), the window keeps its edits,
// the program goes on, and the next OK stores them once the other lets go. One wait for the lock.
TEST_F(ConfigDialog, AStoreRefusedAfterTheRegistrationSaysWhatTheServerAndTheSettingsEachHold) {
  startServer();
  plat::settings::setSettingsLockWaitMs(300);
  const auto restore = qScopeGuard(
      [] { plat::settings::setSettingsLockWaitMs(plat::fs::FileLock::kDefaultTimeoutMs); });
  frmConfig dialog;
  dialog.show();
  dialog.txtMailbox->setText(QStringLiteral("102"));
  dialog.txtPassword->setText(QStringLiteral("2222"));
  dialog.txtReturnAddress->setText(QStringLiteral("mary.jones@example.com"));
  dialog.chkRegisterApplicationExtension->setChecked(false);
  // The other program takes the lock the moment the server has the registration.
  std::unique_ptr<suite::test::LockHolder> other;
  QTimer watch;
  watch.setInterval(0);
  QObject::connect(&watch, &QTimer::timeout, [&] {
    if (!other &&
        !server.receivedLines(QStringLiteral("smtp")).filter(QStringLiteral("XSET REG")).isEmpty())
      other = std::make_unique<suite::test::LockHolder>(plat::settings::settingsLockPath());
  });
  watch.start();
  const int waitsBefore = plat::fs::FileLock::waitsRunOut();
  dialog.cmdOK->click();
  watch.stop();
  ASSERT_TRUE(other && other->holding());
  EXPECT_LE(plat::fs::FileLock::waitsRunOut() - waitsBefore, 1);
  EXPECT_TRUE(dialog.isVisible());
  EXPECT_EQ(dialog.txtMailbox->text(), QStringLiteral("102"));
  EXPECT_EQ(sim::MailStore::registrationLines(server.dataDir()),
            QStringList({QStringLiteral("102\tYes\taccepted")}));
  EXPECT_EQ(StoredSetting(QStringLiteral("Mailbox")), QStringLiteral("101"));
  const QStringList said = MsgBoxRecorder::texts();
  ASSERT_EQ(said.size(), 1) << said.join('|').toStdString();
  for (const QString &part :
       {QStringLiteral("Another program holds the settings"), plat::settings::settingsLockPath(),
        QStringLiteral("The voice server now has the mailbox 102 registered"),
        QStringLiteral("stored settings are as they were (mailbox 101)")})
    EXPECT_TRUE(said.first().contains(part))
        << part.toStdString() << ": " << said.first().toStdString();

  other.reset();
  MsgBoxRecorder::clear();
  dialog.cmdOK->click();
  EXPECT_FALSE(dialog.isVisible()) << MsgBoxRecorder::texts().join('|').toStdString();
  EXPECT_EQ(StoredSetting(QStringLiteral("Mailbox")), QStringLiteral("102"));
  EXPECT_EQ(StoredSetting(QStringLiteral("Password")), QStringLiteral("2222"));
}

TEST_F(ConfigDialog, FailedRegistrationIsReportedAndSettingsAreStored) {
  startServer();
  frmConfig dialog;
  dialog.show();
  dialog.txtServer->setText(QStringLiteral("127.0.0.1"));
  dialog.txtMailbox->setText(QStringLiteral("999"));
  dialog.txtPassword->setText(QStringLiteral("pw"));
  dialog.txtReturnAddress->setText(QStringLiteral("999@example.org"));
  dialog.chkRegisterApplicationExtension->setChecked(false);
  dialog.cmdOK->click();
  ASSERT_EQ(MsgBoxRecorder::texts().size(), 1);
  EXPECT_TRUE(MsgBoxRecorder::texts()[0].contains(QStringLiteral("550")));
  EXPECT_FALSE(dialog.isVisible());
  EXPECT_EQ(StoredSetting(QStringLiteral("Mailbox")), QStringLiteral("999"));
}

// The line of the settings file that holds the password.
QString storedPasswordLine() {
  return QRegularExpression(QStringLiteral("^\"Password\"=.*$"),
                            QRegularExpression::MultilineOption)
      .match(zrktest::settingsText())
      .captured(0);
}

TEST_F(ConfigDialog, DamagedProtectionKeyIsReportedAndTheStoredPasswordKept) {
  startServer();
  zrk::SaveSettingValue(QStringLiteral("Mailbox"), QStringLiteral("555"));
  zrk::SaveSettingValue(QStringLiteral("Password"), QStringLiteral("1234"));
  const QString stored = storedPasswordLine();
  ASSERT_TRUE(stored.contains(QStringLiteral("PROT1:"))) << stored.toStdString();
  const QString keyPath = plat::settings::protectionKeyPath();
  QFile key(keyPath);
  ASSERT_TRUE(key.open(QIODevice::ReadWrite));
  const QByteArray goodKey = key.readAll();
  key.resize(0);
  key.write("damaged");
  key.close();
  // The key goes back whatever happens, for the tests that follow.
  struct RestoreKey {
    QString path;
    QByteArray bytes;
    bool done = false;
    void now() {
      QFile f(path);
      if (!done && f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        f.write(bytes);
      done = true;
    }
    ~RestoreKey() { now(); }
  } restore{keyPath, goodKey};

  {
    frmConfig dialog;
    // The password cannot be read back now: it is named once, without its text, and shows
    // empty; what is stored stays.
    ASSERT_EQ(MsgBoxRecorder::texts().size(), 1);
    EXPECT_TRUE(MsgBoxRecorder::texts()[0].contains(QStringLiteral("Password (cannot be read)")));
    EXPECT_FALSE(MsgBoxRecorder::texts()[0].contains(QStringLiteral("PROT1")));
    MsgBoxRecorder::clear();
    EXPECT_EQ(dialog.txtPassword->text(), QString());
    EXPECT_EQ(storedPasswordLine(), stored);
    dialog.show();
    dialog.txtServer->setText(QStringLiteral("127.0.0.1"));
    dialog.txtMailbox->setText(QStringLiteral("101"));
    dialog.txtPassword->setText(QStringLiteral("5678"));
    dialog.txtReturnAddress->setText(QStringLiteral("me@example.org"));
    dialog.cmdOK->click();
    ASSERT_EQ(MsgBoxRecorder::shown().size(), 1);
    EXPECT_EQ(MsgBoxRecorder::texts()[0], zrk::PasswordStoreFailure());
    EXPECT_TRUE(
        MsgBoxRecorder::texts()[0].startsWith(QStringLiteral("The password cannot be stored")));
    EXPECT_EQ(MsgBoxRecorder::shown()[0].title, QStringLiteral("Configuration"));
    EXPECT_TRUE(dialog.isVisible());
    // Nothing registered, nothing stored.
    EXPECT_TRUE(
        server.receivedLines(QStringLiteral("smtp")).filter(QStringLiteral("XSET")).isEmpty());
    EXPECT_EQ(storedPasswordLine(), stored);
    EXPECT_EQ(StoredSetting(QStringLiteral("Mailbox")), QStringLiteral("555"));
    EXPECT_FALSE(zrktest::settingsText().contains(QStringLiteral("5678")));
    dialog.cmdCancel->click();
  }
  // With the key back the stored password reads again.
  restore.now();
  EXPECT_EQ(StoredSetting(QStringLiteral("Password")), QStringLiteral("1234"));
}

TEST_F(ConfigDialog, CancelStoresNothing) {
  frmConfig dialog;
  dialog.show();
  dialog.txtMailbox->setText(QStringLiteral("555"));
  dialog.cmdCancel->click();
  EXPECT_FALSE(dialog.isVisible());
  EXPECT_EQ(StoredSetting(QStringLiteral("Mailbox")), QString());
  EXPECT_FALSE(zrktest::settingsText().contains(QStringLiteral("555")));
}

} // namespace

// Generated from the settings' schema: every key holds each kind of odd value at once (the
// server aside, which OK's registration must reach), and OK without an edit leaves every key as
// it was; only AutoCloseFlag, which OK sets, may differ. A flag that does not read is named once.
TEST_F(ConfigDialog, EverySettingComesBackThroughOkWithoutAnEdit) {
  startServer();
  const QString server = StoredSetting(QStringLiteral("Server"));
  struct Variant {
    const char *name;
    QString value;
  };
  const Variant variants[] = {
      {"quote", QStringLiteral("O\"BRIEN")},
      {"comma", QStringLiteral("SMITH, JR.")},
      {"parentheses", QStringLiteral("SMITH (SALES)")},
      {"separator", QStringLiteral("a;b|c")},
      {"blanks at the ends", QStringLiteral("  padded  ")},
      {"long", QString(300, QLatin1Char('x'))},
      {"lower case", QStringLiteral("true")},
      {"out of range", QStringLiteral("-1")},
      {"the store's marker for a missing key", QStringLiteral("ZRKDefault")},
      {"the marker behind the store's escape", QStringLiteral("ZRKText:ZRKDefault")},
      {"empty", QString()},
  };
  for (const Variant &v : variants) {
    SCOPED_TRACE(v.name);
    MsgBoxRecorder::clear();
    QMap<QString, QString> before;
    for (const zrk::SettingColumn &column : zrk::SettingsSchema()) {
      const QString key = QLatin1String(column.key);
      // The ports are the test's own (the switches take their place); the server must answer.
      const QString value = key == QLatin1String("Server") ? server : v.value;
      zrk::SaveSettingValue(key, value);
      before[key] = value;
    }
    bool accepted = false;
    {
      frmConfig dialog;
      dialog.show();
      dialog.cmdOK->click();
      accepted = dialog.result() == QDialog::Accepted;
    }
    for (const zrk::SettingColumn &column : zrk::SettingsSchema()) {
      const QString key = QLatin1String(column.key);
      const QString expected =
          key == QLatin1String("AutoCloseFlag") && accepted ? QStringLiteral("True") : before[key];
      EXPECT_EQ(StoredSetting(key), expected) << column.key;
    }
    // An empty mailbox is refused, and so is one its rule refuses (the data service's log-on
    // and the sender's address cannot take it: it shows empty); every other variant is stored.
    const bool mailbox =
        !v.value.isEmpty() &&
        zrk::SettingReads(zrk::SettingColumnOf(QStringLiteral("Mailbox")), v.value);
    EXPECT_EQ(accepted, mailbox) << MsgBoxRecorder::texts().join('\n').toStdString();
    // The flags that do not read are named once, at the load.
    const QStringList named = MsgBoxRecorder::texts().filter(QStringLiteral("could not be read"));
    EXPECT_EQ(named.size(), v.value == QLatin1String("True") ? 0 : 1)
        << MsgBoxRecorder::texts().join('\n').toStdString();
  }
}

namespace {

// Two players, each with its configuration window open over the same store. The first's OK
// stores a new return address and mailbox; the second's OK, with only a check box changed,
// keeps them (it wrote its stale copy back over them) and registers the mailbox the store now
// holds. Each window writes what its own user changed, nothing else.
TEST_F(ConfigDialog, TwoConfigurationWindowsKeepEachOthersChanges) {
  startServer();
  zrk::SaveSettingValue(QStringLiteral("Mailbox"), QStringLiteral("101"));
  zrk::SaveSettingValue(QStringLiteral("Password"), QStringLiteral("1234"));
  zrk::SaveSettingValue(QStringLiteral("ReturnAddress"), QStringLiteral("old@example.org"));
  zrk::SaveSettingValue(QStringLiteral("ConfirmDelete"), QStringLiteral("True"));
  frmConfig first;
  frmConfig second;
  first.show();
  second.show();
  first.txtReturnAddress->setText(QStringLiteral("new@example.org"));
  first.txtMailbox->setText(QStringLiteral("102"));
  first.chkAutoPlay->setChecked(!first.chkAutoPlay->isChecked());
  const QString autoPlay =
      first.chkAutoPlay->isChecked() ? QStringLiteral("True") : QStringLiteral("False");
  first.cmdOK->click();
  ASSERT_EQ(first.result(), QDialog::Accepted) << MsgBoxRecorder::texts().join('\n').toStdString();
  second.chkConfirmDelete->setChecked(false);
  second.cmdOK->click();
  ASSERT_EQ(second.result(), QDialog::Accepted) << MsgBoxRecorder::texts().join('\n').toStdString();
  EXPECT_EQ(StoredSetting(QStringLiteral("ReturnAddress")), QStringLiteral("new@example.org"));
  EXPECT_EQ(StoredSetting(QStringLiteral("Mailbox")), QStringLiteral("102"));
  EXPECT_EQ(StoredSetting(QStringLiteral("AutoPlay")), autoPlay);
  EXPECT_EQ(StoredSetting(QStringLiteral("ConfirmDelete")), QStringLiteral("False"));
  EXPECT_EQ(StoredSetting(QStringLiteral("Password")), QStringLiteral("1234"));
  // The second window shows, and registered, what it stored.
  EXPECT_EQ(second.txtReturnAddress->text(), QStringLiteral("new@example.org"));
  const QStringList registrations =
      server.receivedLines(QStringLiteral("smtp")).filter(QStringLiteral("XSET REG"));
  ASSERT_EQ(registrations.size(), 2);
  EXPECT_EQ(registrations[1], QStringLiteral("XSET REG \"ZRK 102\" \"Yes\""));
  EXPECT_TRUE(MsgBoxRecorder::texts().isEmpty())
      << MsgBoxRecorder::texts().join('\n').toStdString();
}

} // namespace

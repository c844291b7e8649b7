// HoxClient's extension is a whole number: it registers, logs on to the data service and finds
// the desk's mailbox by that number. A stored extension that is not its number's own text
// ("0101", "1e2", "100.0") would make the desk another extension, and one that is no number
// ("Ä12", "9876543210") ended the program with "Type mismatch" at every start; the login
// refuses each in words, naming it, and stays for the correction.

#include "call_client/console/frmMain.h"
#include "call_client/console/modMainStartup.h"
#include "call_client/link/HoxMessages.h"
#include "call_client/link/frmLogin.h"
#include "call_client/link/modMisc.h"
#include "platform/net/AnsiText.h"
#include "platform/net/MailboxNumber.h"
#include "platform/settings/Protection.h"
#include "platform/ui/Events.h"
#include "tests/call_client/console/CallWindowFixture.h"
#include "tests/call_client/link/HoxTestSupport.h"
#include "tests/support/MailboxNumberCases.h"
#include "tests/support/SimRows.h"

#include <QLineEdit>
#include <QPushButton>

namespace {

using hoxtest::HoxFixture;

class Extension : public HoxFixture {
protected:
  // Options as a login that saved its password left them, with the extension given.
  void saveLogin(const QString &extension, const QString &password) {
    setLogin(extension);
    plat::db::Connection cn;
    cn.open(hox::g_strConfigDB);
    cn.execute(QStringLiteral("UPDATE Options SET SavePass = 1, Password = ?"),
               {*plat::settings::protectText(password)});
  }
  QStringList switchboardLogins() const {
    return server.transcriptText().filter(QString::number(hox::msgCSValidateUser) +
                                          hox::MessageSeparator);
  }
};

// The values, each the extension of mailbox 103 on the server (so that the switchboard
// would have taken it), stored by an earlier login with the password saved: the login that
// starts by itself is refused with the extension named and why, nothing reaches the switchboard,
// the program stays, and the user's correction logs in as the desk it names.
TEST_F(Extension, AStoredExtensionThatReadsAsAnotherNumberOrNoneIsRefusedAtTheLogin) {
  for (const QString &stored :
       {QStringLiteral("0101"), QStringLiteral("1e2"), QStringLiteral("100.0"),
        QStringLiteral("\u00c412"), QStringLiteral("9876543210")}) {
    SCOPED_TRACE(stored.toStdString());
    TearDown();
    SetUp();
    server.clearTranscript();
    suite::test::simSql(
        server.databasePath(),
        QStringLiteral("UPDATE MBXEXT SET EXTENSION = '%1' WHERE MAILBOX = '103'").arg(stored));
    saveLogin(stored, QStringLiteral("3333"));
    const QString refusal = plat::net::extensionRefusal(stored);
    ASSERT_FALSE(refusal.isEmpty());
    bool refused = false;
    suite::test::onModal(QStringLiteral("frmLogin"), [&](QWidget *login) {
      // The saved password starts the login by itself.
      refused =
          plat::ui::waitFor([] { return !plat::ui::MsgBoxRecorder::texts().isEmpty(); }, 10000);
      EXPECT_EQ(plat::ui::MsgBoxRecorder::texts(), QStringList{refusal});
      EXPECT_TRUE(login->isVisible());
      EXPECT_TRUE(switchboardLogins().isEmpty()) << switchboardLogins().join('\n').toStdString();
      auto *extension = login->findChild<QLineEdit *>(QStringLiteral("txtExtension"));
      EXPECT_TRUE(extension->isEnabled());
      EXPECT_EQ(extension->text(), stored);
      extension->setText(QStringLiteral("101"));
      login->findChild<QLineEdit *>(QStringLiteral("txtPassword"))->setText("1234");
      login->findChild<QPushButton *>(QStringLiteral("cmdLogin"))->click();
    });
    hox::HoxClientProgram program;
    program.appFolder = appFolder;
    ASSERT_TRUE(program.Main()) << plat::ui::MsgBoxRecorder::texts().join('|').toStdString();
    EXPECT_TRUE(refused);
    // Named, and why: the value in quotes, then the reader that takes it otherwise.
    EXPECT_TRUE(refusal.contains(QStringLiteral("\"") + stored + QStringLiteral("\"")))
        << refusal.toStdString();
    EXPECT_TRUE(refusal.contains(QLatin1String("HoxClient"))) << refusal.toStdString();
    ASSERT_NE(program.MainWindow(), nullptr);
    EXPECT_TRUE(plat::ui::waitFor([&] { return program.MainWindow()->ListenerCreated(); }, 10000));
    EXPECT_EQ(hox::g_lngExtension, 101);
    EXPECT_EQ(hox::g_lngMailbox, 101);
    EXPECT_TRUE(server.hox().registration(QStringLiteral("101")).has_value());
    EXPECT_EQ(option(QStringLiteral("Extension")).toString(), QStringLiteral("101"));
    EXPECT_FALSE(hoxtest::todaysLog().contains(QLatin1String("Type mismatch")));
    program.MainWindow()->close();
  }
}

// Another mailbox whose extension reads as this desk's number ("0101" for 101) sorts before the
// desk's own row: the desk is still mailbox 101, never 103.
TEST_F(Extension, AnotherMailboxsExtensionThatReadsAsTheDesksNumberIsNotTheDesks) {
  suite::test::simSql(server.databasePath(),
                      QStringLiteral("UPDATE MBXEXT SET EXTENSION = '0101' WHERE MAILBOX = '103'"));
  saveLogin(QStringLiteral("101"), QStringLiteral("1234"));
  hox::HoxClientProgram program;
  program.appFolder = appFolder;
  ASSERT_TRUE(program.Main()) << plat::ui::MsgBoxRecorder::texts().join('|').toStdString();
  ASSERT_NE(program.MainWindow(), nullptr);
  EXPECT_TRUE(plat::ui::waitFor([&] { return program.MainWindow()->ListenerCreated(); }, 10000));
  EXPECT_EQ(hox::g_lngExtension, 101);
  EXPECT_EQ(hox::g_lngMailbox, 101);
  program.MainWindow()->close();
}

// Every value of the one table of mailbox numbers the extension's rule refuses, typed into
// HoxClient's login and into HoxConfig's (the same window, its lines in HoxConfig's log): each is
// refused in words, the window stays with the extension's box in focus, nothing reaches the
// switchboard, and the corrected extension logs in. A character the switchboard cannot receive is
// named as such first, as before.
TEST_F(Extension, EveryExtensionTheRuleRefusesIsRefusedByBothLogins) {
  setLogin();
  int refused = 0;
  for (const bool config : {false, true}) {
    for (const suite::test::MailboxNumberCase &c : suite::test::mailboxNumberCases()) {
      const plat::net::MailboxFault fault = c.fault(plat::net::MailboxUse::Extension);
      // A blank extension is refused as missing, and one with blanks at its ends is trimmed.
      if (fault == plat::net::MailboxFault::None || c.value.trimmed().isEmpty() ||
          plat::net::checkMailboxNumber(c.value.trimmed(), plat::net::MailboxUse::Extension)
              .taken())
        continue;
      SCOPED_TRACE(std::string(c.name) + (config ? " (HoxConfig)" : " (HoxClient)"));
      ++refused;
      plat::ui::MsgBoxRecorder::clear();
      server.clearTranscript();
      hox::frmLogin login;
      if (config)
        login.setConfigVariant(
            {[](int, int, const QString &, const QString &, const QString &) {},
             [](const QString &, const QString &, const QString &) { return true; }});
      ASSERT_TRUE(login.Form_Load());
      login.show();
      login.txtExtension->setText(c.value);
      login.txtPassword->setText(QStringLiteral("1234"));
      login.txtIPAddress->setText(QStringLiteral("127.0.0.1:") + QString::number(server.udpPort()));
      login.cmdLogin->click();
      const bool unsendable =
          !plat::net::toAnsi(c.value) || c.value.contains(hox::MessageSeparator);
      const QString refusal =
          unsendable ? QStringLiteral("Extension Holds a Character That Cannot be Sent!")
                     : plat::net::extensionRefusal(c.value.trimmed());
      EXPECT_EQ(plat::ui::MsgBoxRecorder::texts(), QStringList{refusal});
      EXPECT_FALSE(login.FatalError());
      EXPECT_FALSE(hox::g_bLoggedIn);
      EXPECT_EQ(login.focusWidget(), login.txtExtension);
      EXPECT_TRUE(switchboardLogins().isEmpty()) << switchboardLogins().join('\n').toStdString();
      login.txtExtension->setText(QStringLiteral("101"));
      login.cmdLogin->click();
      EXPECT_TRUE(hox::g_bLoggedIn);
      hox::g_bLoggedIn = false;
    }
  }
  EXPECT_GE(refused, 2 * 20);
}

class StoredExtension : public hoxtest::CallWindowFixture {};

// An extension the login refuses, stored after it (by hand, or by another program) and met by
// the call window's load: the load ends at once in words naming it, registering nothing, with no
// "Type mismatch".
TEST_F(StoredExtension, TheCallWindowEndsInWordsForAnExtensionTheLoginRefuses) {
  for (const QString &stored :
       {QStringLiteral("0101"), QStringLiteral("1e2"), QStringLiteral("\u00c412"),
        QStringLiteral("9876543210"), QString()}) {
    SCOPED_TRACE(stored.toStdString());
    plat::ui::MsgBoxRecorder::clear();
    setOption(QStringLiteral("Extension"), stored);
    window = std::make_unique<hox::frmMain>();
    EXPECT_FALSE(window->Form_Load());
    EXPECT_TRUE(window->ProgramEnded());
    window.reset();
    ASSERT_EQ(plat::ui::MsgBoxRecorder::texts().size(), 1);
    EXPECT_TRUE(
        plat::ui::MsgBoxRecorder::texts().first().startsWith(plat::net::extensionRefusal(stored)))
        << plat::ui::MsgBoxRecorder::texts().first().toStdString();
    EXPECT_FALSE(plat::ui::MsgBoxRecorder::texts().first().contains(QLatin1String("mismatch")));
    EXPECT_TRUE(server.hox().registeredExtensions().isEmpty());
    hox::ResetProgramState();
    hox::SetProgramPaths(appFolder);
    hox::g_strPassword = QStringLiteral("1234");
    hox::g_bLoggedIn = true;
  }
}

} // namespace

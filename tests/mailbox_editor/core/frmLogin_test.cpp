/*
 * Drives the login window against a simulated server as a user would: simulated keystrokes fill
 * the mailbox, password and server fields, a mouse click presses Login, and the checks read the
 * main window, the global flags, the stored settings, the recorded message boxes and what the
 * simulator received. The Login fixture owns the simulator, started in a directory named after the
 * test, and the login window; startTLX answers the first-run wizard when no mailbox is stored, and
 * clickLoginExpectingWizard handles refused attempts, which reopen the wizard. Parameterized
 * suites walk accounts, class-of-service values, failure kinds and address forms. Looping tests
 * call TearDown and SetUp by hand so that each case starts on a new server and a new window.
 */
#include "mailbox_editor/core/frmLogin.h"
#include "mailbox_editor/core/frmMain.h"
#include "mailbox_editor/core/modTLXGlobals.h"
#include "mailbox_editor/core/modTLXSchema.h"
#include "platform/db/Connection.h"
#include "platform/fs/FileLock.h"
#include "platform/fs/Folders.h"
#include "platform/media/WaveDeviceCount.h"
#include "platform/net/FtpControl.h"
#include "platform/net/MailboxNumber.h"
#include "platform/net/ServerAddress.h"
#include "platform/settings/Protection.h"
#include "platform/settings/Registry.h"
#include "platform/ui/Events.h"
#include "platform/ui/MsgBox.h"
#include "platform/ui/ProgramEnd.h"
#include "platform/ui/SingleInstance.h"
#include "platform/ui/StoredValues.h"
#include "tests/mailbox_editor/StoredRowCases.h"
#include "tests/mailbox_editor/core/TlxTestSupport.h"
#include "tests/support/LockHolder.h"
#include "tests/support/SecretScan.h"
#include "tests/support/TestEnvironment.h"
#include "tools/server_sim/ServerSim.h"

#include <QAction>
#include <QCheckBox>
#include <QFile>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHostAddress>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QScopeGuard>
#include <QStatusBar>
#include <QTcpServer>
#include <QTest>
#include <QTimer>

#include <functional>
#include <memory>
#include <ostream>

#include <gtest/gtest.h>

namespace {

using plat::ui::MsgBoxRecorder;
using namespace tlx;

// Hands each splash window that shows to seen.
class SplashWatch : public QObject {
public:
  // Reports each frmSplash once through seen, by watching Show events for every object in the
  // application; the callback may capture the test's locals by reference, so the watch must not
  // outlive them.
  explicit SplashWatch(std::function<void(QWidget *)> seen) : m_seen(std::move(seen)) {
    // An application-wide filter sees events for all objects, so the splash is caught without the
    // test holding a pointer to it.
    qApp->installEventFilter(this);
  }
  // Removing the filter here stops the callback from being called once the test's locals are gone.
  ~SplashWatch() override { qApp->removeEventFilter(this); }
  // Always returns false, so the Show event still reaches the window. inherits() goes by the
  // meta-object's class name, so subclasses of frmSplash match as well.
  bool eventFilter(QObject *watched, QEvent *event) override {
    if (event->type() == QEvent::Show && watched->inherits("tlx::frmSplash") &&
        !m_watched.contains(watched)) {
      // Recorded before the callback runs, so a later Show of the same window, after a hide, is
      // not reported twice.
      m_watched << watched;
      m_seen(static_cast<QWidget *>(watched));
    }
    return false;
  }

private:
  // Called with each newly shown splash.
  std::function<void(QWidget *)> m_seen;
  // Objects already reported; entries are only added, never removed.
  QList<QObject *> m_watched;
};

// The generic refusal every failed log-on must show; the two blanks after the first period are
// part of the compared text.
const QString kUnableToLogin =
    QStringLiteral("Unable to login.  Check your information or Selvane server.");

// Each test gets its own simulator and login window; helpers type as a user would and record what
// was shown.
class Login : public tlxtest::TlxFixture {
protected:
  // The directory is named after the current test, so the looping tests that call SetUp again for
  // each case reuse that name.
  void SetUp() override {
    // The base runs first, so its environment is in place before the simulator starts.
    TlxFixture::SetUp();
    const QString dir = suite::test::freshDir(
        QString::fromLatin1(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    // An ASSERT here ends the test before its body when the simulator cannot start.
    ASSERT_TRUE(server.start(dir)) << server.errorString().toStdString();
  }
  // The window is dropped before the server stops, then the base. The looping tests call this by
  // hand between cases and gtest calls it again at the end; resetting an empty pointer does
  // nothing.
  void TearDown() override {
    login.reset();
    server.stop();
    TlxFixture::TearDown();
  }

  // Starts TLX as a user would; a first run answers the wizard with Next.
  void startTLX() {
    // value_or turns a missing setting into an empty text, so a missing mailbox and an all-blank
    // one both count as a first run with the wizard.
    if (!tlxtest::storedValue(QStringLiteral("Mailbox")).value_or(QString()).trimmed().isEmpty()) {
      // A stored mailbox means no wizard is expected, so nothing is arranged before loading.
      login = std::make_unique<frmLogin>();
      login->Form_Load();
      return;
    }
    // The Next click is arranged before the window is made and loaded, the step that opens the
    // wizard on a first run.
    tlxtest::clickInModal(QStringLiteral("frmWizard"), QStringLiteral("cmdNext"));
    login = std::make_unique<frmLogin>();
    login->Form_Load();
  }

  // Clears the field and sends the text as key clicks, so it passes through the field's typing
  // limit just as a user's keys would.
  static void type(QLineEdit *field, const QString &text) {
    // Only fields that hide their text (echo mode other than Normal) register it as a secret.
    if (field->echoMode() != QLineEdit::Normal)
      suite::test::registerSecret(text); // the run's secret scan looks for it
    field->clear();
    QTest::keyClicks(field, text);
  }

  // Types mailbox, password and server in that order, each replacing what the field held.
  void fill(const QString &mailbox, const QString &password, const QString &serverText) {
    type(login->txtMailbox, mailbox);
    type(login->txtPassword, password);
    type(login->txtIPAddress, serverText);
  }

  // A real mouse click through the event path; the checks after each call expect the whole log-on
  // to have run by the time it returns.
  void clickLogin() { QTest::mouseClick(login->cmdLogin, Qt::LeftButton); }

  // A refused attempt shows its message and then the wizard, which the user leaves with Next.
  void clickLoginExpectingWizard() {
    // Stays false unless the wizard opens during the click, which makes the expectation below
    // fail.
    bool wizardShown = false;
    // The handler is registered before the click so it is ready when the modal wizard opens;
    // pressing Next closes it and lets the click return.
    tlxtest::onModal(QStringLiteral("frmWizard"), [&wizardShown](QWidget *wizard) {
      wizardShown = true;
      wizard->findChild<QPushButton *>(QStringLiteral("cmdNext"))->click();
    });
    clickLogin();
    EXPECT_TRUE(wizardShown);
  }

  // The texts of every box recorded since the fixture's start or the last clear.
  QStringList shownTexts() const { return MsgBoxRecorder::texts(); }

  // Restarted on another host by LiteralLogin; stopped in TearDown.
  sim::ServerSim server;
  // Made by startTLX or directly by a test; empty between TearDown and the next start.
  std::unique_ptr<frmLogin> login;
};

// One account the simulator knows; caption is the main window's frame title, blanks at both ends
// included, and administrator is the switch expected for it.
struct Account {
  const char *mailbox;
  const char *password;
  const char *caption;
  bool administrator;
};

class GoodLogin : public Login, public ::testing::WithParamInterface<Account> {};

// A good log-on with Save Password ticked must open the main window, set the switches from the
// account, store the fields, fill the local cache and remove it on close.
TEST_P(GoodLogin, ShowsTheMainWindow) {
  const Account account = GetParam();
  startTLX();
  fill(QString::fromLatin1(account.mailbox), QString::fromLatin1(account.password),
       server.ftpAddress());
  // On a first run the box starts unticked, so one click ticks it.
  login->ckbSavePassword->click();
  clickLogin();

  // topLevel finds a window by its object name and yields null when there is none; the recorded
  // boxes then explain the refusal.
  auto *main = qobject_cast<frmMain *>(tlxtest::topLevel(QStringLiteral("frmMain")));
  ASSERT_NE(main, nullptr) << shownTexts().join(QLatin1Char('|')).toStdString();
  EXPECT_FALSE(login->isVisible());
  EXPECT_TRUE(gbLoginOK);
  EXPECT_EQ(main->windowTitle(), QStringLiteral("Torlix Editor"));
  EXPECT_EQ(main->Frame3->title(), QString::fromLatin1(account.caption));
  EXPECT_EQ(main->mnuAdministratorMenu->menuAction()->isVisible(), account.administrator);
  EXPECT_EQ(gbAdministrator, account.administrator);
  EXPECT_TRUE(gbEmailReader);
  EXPECT_TRUE(main->Command2[4]->isVisible());
  // No box at all, not even a warning, on a good log-on.
  EXPECT_TRUE(MsgBoxRecorder::shown().isEmpty());

  // Save Password ticked: the setting holds the record's password, protected.
  const QString stored = tlxtest::storedValue(QStringLiteral("Password")).value_or(QString());
  // The stored password must not be the plain text, yet unprotectText must give back exactly what
  // was typed.
  EXPECT_TRUE(plat::settings::looksProtected(stored));
  EXPECT_EQ(plat::settings::unprotectText(stored), QString::fromLatin1(account.password));
  // Compared with an optional, so a missing setting fails as well as a wrong one.
  EXPECT_EQ(tlxtest::storedValue(QStringLiteral("Mailbox")), QString::fromLatin1(account.mailbox));
  EXPECT_EQ(tlxtest::storedValue(QStringLiteral("ServerIPAddress")), server.ftpAddress());
  EXPECT_EQ(tlxtest::storedValue(QStringLiteral("SavePassword")), QStringLiteral("Yes"));

  // The local cache holds this mailbox's two extracts.
  plat::db::Connection cache;
  // The cache lives beside the program in gstrAppPath; each of the two extract tables must hold
  // exactly this mailbox's one row.
  cache.open(gstrAppPath + QStringLiteral("tlxdata.mdb"));
  for (const char *table : {"tmpMBXEXT", "tmpMBXEXTCOS"}) {
    auto rows =
        cache.openRecordset(QStringLiteral("SELECT MAILBOX FROM ") + QString::fromLatin1(table));
    ASSERT_EQ(rows.recordCount(), 1) << table;
    EXPECT_EQ(rows.field(QStringLiteral("MAILBOX")).toString(),
              QString::fromLatin1(account.mailbox));
  }
  // Closed before the main window closes, so the test's own connection holds nothing when the
  // cache is removed.
  cache.close();

  // Closing the main window removes the cache.
  main->close();
  // Removal on close keeps the mailbox's data, the password among it, from staying on disk after
  // the run.
  EXPECT_FALSE(QFile::exists(gstrAppPath + QStringLiteral("tlxdata.mdb")));
}

// A plain user and an administrator; only the second may see the administrator menu.
INSTANTIATE_TEST_SUITE_P(Accounts, GoodLogin,
                         ::testing::Values(Account{"101", "1234", " JOHN SMITH - 101 ", false},
                                           Account{"100", "9999", " ADA ADMIN - 100 ", true}));

// The class of service decides the administrator and e-mail reader switches.
struct ClassOfService {
  // A null pointer is stored as a database NULL rather than an empty text.
  const char *general; // nullptr: a missing value
  const char *vmail1;
  bool administrator;
  bool emailReader;
};

class ServiceClass : public Login, public ::testing::WithParamInterface<ClassOfService> {};

// Writes the class's two columns before the start, then checks that the global switches and the
// widgets they show agree with the row's expectations.
TEST_P(ServiceClass, SetsTheSwitches) {
  const ClassOfService cos = GetParam();
  {
    plat::db::Connection db;
    db.open(server.databasePath());
    // An invalid QVariant binds as NULL, so nullptr here reaches the column as a missing value.
    const auto text = [](const char *value) {
      return value == nullptr ? QVariant() : QVariant(QString::fromLatin1(value));
    };
    // Only the STANDARD class is edited; the expectations hold for mailbox 101, which the test
    // logs on with.
    db.execute(QStringLiteral("UPDATE COS SET GENERAL = ?, VMAIL1 = ? WHERE NAME = 'STANDARD'"),
               {text(cos.general), text(cos.vmail1)});
  }
  startTLX();
  fill(QStringLiteral("101"), QStringLiteral("1234"), server.ftpAddress());
  clickLogin();
  auto *main = qobject_cast<frmMain *>(tlxtest::topLevel(QStringLiteral("frmMain")));
  ASSERT_NE(main, nullptr);
  EXPECT_EQ(gbAdministrator, cos.administrator);
  EXPECT_EQ(gbEmailReader, cos.emailReader);
  EXPECT_EQ(main->mnuAdministratorMenu->menuAction()->isVisible(), cos.administrator);
  EXPECT_EQ(main->Command2[4]->isVisible(), cos.emailReader);
  EXPECT_EQ(main->mnuUser[4]->isVisible(), cos.emailReader);
}

// Of these five rows, only the first yields an administrator and only the first two an e-mail
// reader; a NULL in either column leaves both switches off.
INSTANTIATE_TEST_SUITE_P(Values, ServiceClass,
                         ::testing::Values(ClassOfService{"Ro12 kp47", " MtEm", true, true},
                                           ClassOfService{"Ro12", " MtFxEm", false, true},
                                           ClassOfService{"Ro12", " Mt Em", false, false},
                                           ClassOfService{nullptr, "MtEm", false, false},
                                           ClassOfService{"Kp4", nullptr, false, false}));

// Each odd value a class of service may hold, in every column of the mailbox's class at once:
// the login goes through and leaves the classes and the mailbox's row as they were.
TEST_F(Login, EveryOddClassOfServiceLogsInAndComesBackAsStored) {
  // The schema's description of COS, from which caseAssignments builds a value for every column.
  const tlx::SchemaTable &table = tlx::SchemaTableOf(QStringLiteral("COS"));
  // Reads every row of a query into a list of field-to-value maps, with a new connection per call
  // so it sees the file as it is now; comparing two such lists checks the row count, the order and
  // every value.
  const auto rows = [this](const QString &sql) {
    QList<QVariantMap> list;
    plat::db::Connection db;
    db.open(server.databasePath());
    for (plat::db::Recordset rs = db.openRecordset(sql); !rs.eof(); rs.moveNext()) {
      QVariantMap row;
      for (const QString &name : rs.fieldNames())
        row.insert(name, rs.field(name));
      list << row;
    }
    return list;
  };
  // Each stored case is applied to every column of STANDARD at once.
  for (const tlx_test::StoredCase &c : tlx_test::storedCases()) {
    SCOPED_TRACE(c.name);
    // A new server and window per case, so no case's rows or settings reach the next.
    TearDown();
    SetUp();
    {
      plat::db::Connection db;
      db.open(server.databasePath());
      // caseAssignments yields the SET list for the whole table, each column given this case's
      // value.
      db.execute(QStringLiteral("UPDATE COS SET %1 WHERE NAME = 'STANDARD'")
                     .arg(tlx_test::caseAssignments(table, c, {})));
    }
    // The snapshots are taken after the update and before the log-on, so the comparisons below
    // catch anything the log-on writes back.
    const QList<QVariantMap> classes = rows(QStringLiteral("SELECT * FROM COS ORDER BY NAME"));
    const QList<QVariantMap> mailbox =
        rows(QStringLiteral("SELECT * FROM MBXEXT WHERE MAILBOX = '101'"));
    startTLX();
    fill(QStringLiteral("101"), QStringLiteral("1234"), server.ftpAddress());
    clickLogin();
    // EXPECT rather than ASSERT, so one failing case does not hide the rest.
    EXPECT_NE(tlxtest::topLevel(QStringLiteral("frmMain")), nullptr);
    EXPECT_EQ(rows(QStringLiteral("SELECT * FROM COS ORDER BY NAME")), classes);
    EXPECT_EQ(rows(QStringLiteral("SELECT * FROM MBXEXT WHERE MAILBOX = '101'")), mailbox);
  }
}

// Every value the schema's rules refuse for a column the log-on takes, stored in mailbox 101's
// row and typed as its owner would type it, leaves the owner out: the editors refuse these
// values because the log-on does.
TEST_F(Login, EveryValueTheRulesRefuseLocksTheMailboxOut) {
  // Walks the ruled columns of the mailbox table, storing each refused value in mailbox 101's row
  // and typing the same value at the log-on.
  const tlx::SchemaTable &table = tlx::SchemaTableOf(QStringLiteral("MBXEXT"));
  // Counts the values actually tried; the final check fixes it at 8, so a change in the rules or
  // the filters below that skips cases fails the test.
  int walked = 0;
  startTLX();
  // Only columns the schema gives a rule to are walked.
  for (const tlx::SchemaColumn *column : tlx::SchemaRuledColumns(table)) {
    const QString name = QLatin1String(column->name);
    // The log-on's box of the column, if it has one: txtMailbox, txtPassword.
    const auto boxOf = [this, &name]() -> QLineEdit * {
      for (QLineEdit *field : {login->txtMailbox, login->txtPassword})
        if (field->objectName().compare(QStringLiteral("txt") + name, Qt::CaseInsensitive) == 0)
          return field;
      return nullptr;
    };
    // Columns the log-on has no box for cannot be typed, so they are skipped.
    if (!boxOf())
      continue;
    // refusedValues gives the values the column's rule turns away.
    for (const QString &value : tlx_test::refusedValues(column->rule)) {
      // A blank at either end is refused for ZRKPlayer's and HoxClient's sake: TLX's log-on
      // sends the password as typed.
      if (value != value.trimmed() && !value.trimmed().isEmpty())
        continue;
      // So is a character HoxClient or ZRKPlayer cannot send (the HOX field separator).
      if (!tlx::SchemaSendable(value))
        continue;
      // And a mailbox that names the server's files or ZRKPlayer's address lists wrongly, or
      // reads as the removal's mark: TLX's log-on takes it. Of a mailbox number's faults, the
      // log-on's own are a blank, a length past its box and a double quote (lost as typed).
      const auto readersOwn = [&rule = column->rule](const QString &v) {
        if (rule.mailboxNumber) {
          using plat::net::MailboxFault;
          const MailboxFault fault = plat::net::checkMailboxNumber(v, *rule.mailboxNumber).fault;
          return fault != MailboxFault::Blank && fault != MailboxFault::TooLong &&
                 !v.contains(QLatin1Char('"'));
        }
        // refusedCharacters is a zero-terminated list; a null pointer ends the loop at once.
        for (const char *c = rule.refusedCharacters; c && *c != 0; ++c)
          if (v.contains(QLatin1Char(*c)))
            return true;
        // A rule without a marker matches nothing here.
        return rule.marker && v == QLatin1String(rule.marker);
      };
      if (readersOwn(value))
        continue;
      SCOPED_TRACE(name.toStdString() + " = '" + value.toStdString() + "'");
      // Each value gets a new server and window; startTLX follows because TearDown destroyed the
      // previous window.
      TearDown();
      SetUp();
      startTLX();
      // Taken from the new window; the one found before SetUp is gone.
      QLineEdit *box = boxOf();
      ++walked;
      {
        plat::db::Connection db;
        db.open(server.databasePath());
        // The column name is double-quoted in the SQL and the value bound as a parameter, so
        // quotes or blanks in the value cannot alter the statement.
        db.execute(QStringLiteral("UPDATE MBXEXT SET \"%1\" = ? WHERE MAILBOX = '101'").arg(name),
                   {value});
      }
      // Typed without registering it as a secret: blanks would match every log line.
      fill(QStringLiteral("101"), QStringLiteral("1234"), server.ftpAddress());
      // fill has typed good values into all three fields; the column's box is then retyped with
      // the refused value, the only bad field.
      box->clear();
      QTest::keyClicks(box, value);
      // A refused log-on reopens the wizard, which the helper leaves with Next.
      clickLoginExpectingWizard();
      EXPECT_EQ(tlxtest::topLevel(QStringLiteral("frmMain")), nullptr);
      EXPECT_FALSE(gbLoginOK);
    }
  }
  // Two boxes with four kinds of value each.
  EXPECT_EQ(walked, 8) << "the mailbox's and the password's four kinds each";
}

// A mailbox with no class of service is refused with the generic box alone, and no main window
// opens.
TEST_F(Login, NoClassOfServiceNoLogin) {
  {
    plat::db::Connection db;
    db.open(server.databasePath());
    db.execute(QStringLiteral("UPDATE MBXEXT SET COS = NULL WHERE MAILBOX = '101'"));
  }
  startTLX();
  fill(QStringLiteral("101"), QStringLiteral("1234"), server.ftpAddress());
  clickLoginExpectingWizard();
  EXPECT_EQ(tlxtest::topLevel(QStringLiteral("frmMain")), nullptr);
  // Exactly one box; no wizard text or other message is recorded.
  EXPECT_EQ(shownTexts(), QStringList{kUnableToLogin});
}

// Without Save Password ticked, the Password setting is empty or missing both before and after the
// log-on, and SavePassword reads No.
TEST_F(Login, PasswordNotSavedIsStoredEmpty) {
  startTLX();
  fill(QStringLiteral("101"), QStringLiteral("1234"), server.ftpAddress());
  EXPECT_EQ(tlxtest::storedValue(QStringLiteral("Password")).value_or(QString()), QString());
  clickLogin();
  ASSERT_NE(tlxtest::topLevel(QStringLiteral("frmMain")), nullptr);
  EXPECT_EQ(tlxtest::storedValue(QStringLiteral("Password")).value_or(QString()), QString());
  EXPECT_EQ(tlxtest::storedValue(QStringLiteral("SavePassword")), QStringLiteral("No"));
}

class FailedLogin : public Login, public ::testing::WithParamInterface<const char *> {};

TEST_P(FailedLogin, SaysSoAndShowsTheWizard) {
  // Each kind changes one thing from a good log-on: the password, the host, or whether the server
  // answers.
  const std::string kind = GetParam();
  startTLX();
  QString serverText = server.ftpAddress();
  QString password = QStringLiteral("1234");
  if (kind == "wrong password")
    password = QStringLiteral("0000");
  // Names under .invalid never resolve, so the log-on fails at the lookup.
  if (kind == "unknown host")
    serverText = QStringLiteral("no-such-host.invalid");
  // The simulator keeps quiet and the FTP timeout is cut to 1, so the test waits only briefly for
  // the log-on to give up.
  if (kind == "silent server") {
    server.setSilent(true);
    login->FTP1->setTimeout(1);
  }
  fill(QStringLiteral("101"), password, serverText);
  clickLoginExpectingWizard();

  EXPECT_EQ(tlxtest::topLevel(QStringLiteral("frmMain")), nullptr);
  EXPECT_TRUE(login->isVisible());
  EXPECT_FALSE(gbLoginOK);
  const auto shown = MsgBoxRecorder::shown();
  // The three kinds end in the same single box, so the user is not told which part failed.
  ASSERT_EQ(shown.size(), 1) << shownTexts().join(QLatin1Char('|')).toStdString();
  EXPECT_EQ(shown[0].text, kUnableToLogin);
  EXPECT_EQ(shown[0].flags, plat::ui::OKOnly | plat::ui::Critical);
  EXPECT_EQ(shown[0].title, QStringLiteral("TLX"));
  // The window is usable again: button and fields enabled, the status bar cleared, and the typed
  // server left in place.
  EXPECT_TRUE(login->cmdLogin->isEnabled());
  EXPECT_TRUE(login->txtMailbox->isEnabled());
  EXPECT_EQ(login->StatusBar1->currentMessage(), QString());
  EXPECT_EQ(login->txtIPAddress->text(), serverText) << "the fields keep what was typed";
}

INSTANTIATE_TEST_SUITE_P(Kinds, FailedLogin,
                         ::testing::Values("wrong password", "unknown host", "silent server"));

// The simulator answers every DCMD SQL command with an error, so the extract fails after the
// log-on itself went through.
TEST_F(Login, RefusedExtractNamesTheMailbox) {
  startTLX();
  server.setErrorReply(QStringLiteral("DCMD SQL"), QStringLiteral("500 Server Error: no table"));
  fill(QStringLiteral("101"), QStringLiteral("1234"), server.ftpAddress());
  clickLoginExpectingWizard();
  const QStringList texts = shownTexts();
  // Three boxes in order: the command's error, the mailbox named, then the generic refusal.
  ASSERT_EQ(texts.size(), 3) << texts.join(QLatin1Char('|')).toStdString();
  EXPECT_TRUE(texts[0].startsWith(QStringLiteral("ExecuteDCMD: Err=")));
  EXPECT_EQ(texts[1], QStringLiteral("Error logging into mailbox=101."));
  EXPECT_EQ(MsgBoxRecorder::shown()[1].flags, plat::ui::OKOnly | plat::ui::Exclamation);
  EXPECT_EQ(texts[2], kUnableToLogin);
}

// Blank mailbox and password only bring the wizard back; no box, no status text, and nothing is
// sent to the server.
TEST_F(Login, EmptyFieldsOnlyShowTheWizard) {
  startTLX();
  fill(QString(), QString(), server.ftpAddress());
  clickLoginExpectingWizard();
  EXPECT_TRUE(MsgBoxRecorder::shown().isEmpty());
  EXPECT_EQ(login->StatusBar1->currentMessage(), QString());
  EXPECT_TRUE(server.receivedLines().isEmpty());
}

// Double quotes are taken out of the mailbox before it is used and stored, so "1\"01" is stored as
// 101; the log-on still succeeds with a quote in both fields.
TEST_F(Login, QuotesAreTakenOutOfTheMailbox) {
  startTLX();
  fill(QStringLiteral("1\"01"), QStringLiteral("12\"34"), server.ftpAddress());
  clickLogin();
  ASSERT_NE(tlxtest::topLevel(QStringLiteral("frmMain")), nullptr);
  EXPECT_EQ(tlxtest::storedValue(QStringLiteral("Mailbox")), QStringLiteral("101"));
}

// startTLX answers the first wizard with Next; Cancel is arranged for the one a blank Login opens,
// and that ends the program.
TEST_F(Login, WizardCancelEndsTLX) {
  startTLX();
  tlxtest::clickInModal(QStringLiteral("frmWizard"), QStringLiteral("cmdCancel"));
  clickLogin();
  EXPECT_TRUE(ProgramEnding());
}

// A port that is not a number is refused before anything is sent; the program keeps running and
// the window stays open for a correction.
TEST_F(Login, PortThatIsNotANumberGoesBackToTheLogin) {
  startTLX();
  fill(QStringLiteral("101"), QStringLiteral("1234"), QStringLiteral("127.0.0.5:ftp"));
  clickLogin();
  EXPECT_FALSE(ProgramEnding());
  EXPECT_TRUE(login->isVisible());
  EXPECT_TRUE(login->cmdLogin->isEnabled());
  const auto shown = MsgBoxRecorder::shown();
  ASSERT_EQ(shown.size(), 1);
  // serverAddressRefusal builds the expected text from the field's label and the text as typed.
  EXPECT_EQ(shown[0].text, plat::net::serverAddressRefusal(QStringLiteral("Server IP Address"),
                                                           QStringLiteral("127.0.0.5:ftp")));
  EXPECT_EQ(shown[0].title, QStringLiteral("Invalid Login Data"));
  EXPECT_EQ(shown[0].flags, plat::ui::OKOnly | plat::ui::Exclamation);
  EXPECT_TRUE(server.receivedLines().isEmpty());
}

// A server text that is no address, typed and sent with Login: one box naming the field and the
// forms it takes; the window stays for the correction and nothing goes to any server.
TEST_F(Login, AServerTextThatIsNoAddressIsRefusedNamingTheForms) {
  // Malformed brackets, an empty or out-of-range port, a bad octet, two ports, a bracketed name
  // and a zone index, then numeric forms a resolver would read: zero-padded, octal, a bare
  // integer, shortened.
  startTLX();
  for (const char *text :
       {"[::1", "[::1]:x", "[::1]21", "127.0.0.1:", "127.0.0.1:65536", "127.0.0.999", "host:21:22",
        "[voice.example.com]:21", "::1%lo",
        // the resolver's own numeric forms, which reach other addresses (each
        // kept within loopback, whichever way it is read)
        "127.000.001.010", "0177.0.0.1:2121", "2130706433", "127.1:2121", "2147483647:2121"}) {
    SCOPED_TRACE(text);
    // Cleared on every pass, so the count below is for this text alone.
    MsgBoxRecorder::clear();
    fill(QStringLiteral("101"), QStringLiteral("1234"), QString::fromLatin1(text));
    clickLogin();
    EXPECT_FALSE(ProgramEnding());
    EXPECT_TRUE(login->cmdLogin->isEnabled());
    // Focus goes back to the address field for the correction.
    EXPECT_TRUE(login->txtIPAddress->hasFocus());
    const QStringList texts = shownTexts();
    ASSERT_EQ(texts.size(), 1);
    EXPECT_EQ(texts[0], plat::net::serverAddressRefusal(QStringLiteral("Server IP Address"),
                                                        QString::fromLatin1(text)));
    // The refusal must be the address message, never a generic conversion error.
    EXPECT_FALSE(texts[0].contains(QLatin1String("Type mismatch")));
    // Kept as typed, for the user to correct.
    EXPECT_EQ(tlxtest::storedValue(QStringLiteral("ServerIPAddress")), QString::fromLatin1(text));
  }
  // After all texts, neither the data service nor the UDP discovery has heard anything.
  EXPECT_TRUE(server.receivedLines().isEmpty());
  EXPECT_TRUE(server.receivedLines(QStringLiteral("udp")).isEmpty());
}

// Every literal form the field reads: the host connected to without brackets, the port named or
// the standard one, and the setting kept as typed.
TEST_F(Login, ALiteralAddressIsReadInEveryForm) {
  // Each literal form must split into host and port without a box and without discovery.
  startTLX();
  struct Form {
    const char *text;
    const char *host;
    int port;
  };
  // Brackets are stripped from the host and the port defaults to 21: "[::1]:2121" gives host ::1
  // and port 2121, "[::1]" gives ::1 and 21, and the "IPv6:" prefix is dropped as well.
  for (const Form &form :
       {Form{"::1", "::1", 21}, Form{"[::1]", "::1", 21}, Form{"[::1]:2121", "::1", 2121},
        Form{"::ffff:127.0.0.7", "::ffff:127.0.0.7", 21}, Form{"[127.0.0.1]", "127.0.0.1", 21},
        Form{"[127.0.0.1]:2121", "127.0.0.1", 2121}, Form{"[IPv6:::1]:2121", "::1", 2121}}) {
    SCOPED_TRACE(form.text);
    type(login->txtIPAddress, QString::fromLatin1(form.text));
    EXPECT_TRUE(login->LocateSwitchboard());
    EXPECT_EQ(gstrServerHost, QString::fromLatin1(form.host));
    EXPECT_EQ(glngServerPort, form.port);
    // gstrServerIPAddress keeps the text exactly as typed, brackets included.
    EXPECT_EQ(gstrServerIPAddress, QString::fromLatin1(form.text));
  }
  EXPECT_TRUE(MsgBoxRecorder::shown().isEmpty());
  EXPECT_TRUE(server.receivedLines(QStringLiteral("udp")).isEmpty());
}

// True when this machine serves the IPv6 loopback (a container may have it switched off).
bool hasIpv6Loopback() {
  // Listening on port 0 takes any free port; failure means ::1 cannot be used. The probe closes
  // when it goes out of scope.
  QTcpServer probe;
  return probe.listen(QHostAddress::LocalHostIPv6, 0);
}

// A server named by a bracketed literal, typed into the field or given with --server, logs on
// there; the IPv6 rows against the simulator on ::1.
struct LiteralRow {
  const char *simHost;
  // Filled with the simulator's port before use: "[::1]:%1" with 2121 gives "[::1]:2121".
  const char *form; // %1: the simulator's data-service port
  bool commandLine;
};

// gtest prints each row this way in its output, with the way the server was given.
void PrintTo(const LiteralRow &row, std::ostream *out) {
  *out << row.form << (row.commandLine ? " (--server)" : " (typed)");
}

class LiteralLogin : public Login, public ::testing::WithParamInterface<LiteralRow> {};

TEST_P(LiteralLogin, LogsOnAtTheServerItNames) {
  const LiteralRow row = GetParam();
  // Only rows whose simulator host contains a colon need ::1.
  if (QLatin1String(row.simHost).contains(u':') && !hasIpv6Loopback())
    GTEST_SKIP() << "this machine has no IPv6 loopback (::1)";
  // The fixture's simulator is replaced by one on the row's host.
  server.stop();
  sim::ServerSimOptions options;
  options.host = QLatin1String(row.simHost);
  ASSERT_TRUE(server.start(
      suite::test::freshDir(QStringLiteral("LiteralLogin-%1").arg(row.commandLine)), options))
      << server.errorString().toStdString();
  const QString text = QString::fromLatin1(row.form).arg(server.ftpPort());
  // A stored mailbox skips the wizard; the stored server "pbx1" is one the run must neither use
  // nor overwrite when the server comes from the command line.
  tlxtest::storeValue(QStringLiteral("Mailbox"), QStringLiteral("101"));
  tlxtest::storeValue(QStringLiteral("ServerIPAddress"), QStringLiteral("pbx1"));
  login = std::make_unique<frmLogin>();
  // Set before Form_Load, which fills the address field from it.
  if (row.commandLine)
    login->SetServerForThisRun(text);
  login->Form_Load();
  type(login->txtPassword, QStringLiteral("1234"));
  if (!row.commandLine)
    type(login->txtIPAddress, text);
  clickLogin();
  auto *main = qobject_cast<frmMain *>(tlxtest::topLevel(QStringLiteral("frmMain")));
  ASSERT_NE(main, nullptr) << shownTexts().join(QLatin1Char('|')).toStdString();
  EXPECT_TRUE(gbLoginOK);
  EXPECT_TRUE(MsgBoxRecorder::shown().isEmpty());
  EXPECT_FALSE(server.receivedLines().isEmpty());
  // The host used is the simulator's, whichever way it was given.
  EXPECT_EQ(gstrServerHost, server.host().toString());
  // Command line: the stored server stays "pbx1". Typed: the text is stored trimmed, so "
  // [::1]:2121 " is stored as "[::1]:2121".
  EXPECT_EQ(tlxtest::storedValue(QStringLiteral("ServerIPAddress")),
            row.commandLine ? QStringLiteral("pbx1") : text.trimmed());
  main->close();
}

INSTANTIATE_TEST_SUITE_P(Forms, LiteralLogin,
                         ::testing::Values(LiteralRow{"::1", "[::1]:%1", false},
                                           LiteralRow{"::1", " [::1]:%1 ", false},
                                           LiteralRow{"::1", "[::1]:%1", true},
                                           LiteralRow{"127.0.0.1", "[127.0.0.1]:%1", false},
                                           LiteralRow{"127.0.0.1", "[127.0.0.1]:%1", true}));

TEST_F(Login, NamedServer) {
  startTLX();
  login->txtIPAddress->setText(QStringLiteral("localhost"));
  EXPECT_TRUE(login->LocateSwitchboard());
  EXPECT_EQ(gstrServerHost, QStringLiteral("localhost"));
  EXPECT_EQ(glngServerPort, 21);

  login->txtIPAddress->setText(QStringLiteral("  127.0.0.5 : 2121  "));
  EXPECT_TRUE(login->LocateSwitchboard());
  EXPECT_EQ(login->txtIPAddress->text(), QStringLiteral("127.0.0.5 : 2121"));
  EXPECT_EQ(gstrServerIPAddress, QStringLiteral("127.0.0.5 : 2121"));
  EXPECT_EQ(gstrServerHost, QStringLiteral("127.0.0.5"));
  EXPECT_EQ(glngServerPort, 2121);
  EXPECT_EQ(login->StatusBar1->currentMessage(), QStringLiteral("Setting TCP Port: 2121"));
  // A named server never starts the UDP discovery.
  EXPECT_TRUE(server.receivedLines(QStringLiteral("udp")).isEmpty());
}

TEST_F(Login, DiscoveryOnLoopback) {
  // The stored UDP port is read at the start into glngServerUDPPort, which the next check
  // confirms.
  tlxtest::storeValue(QStringLiteral("ServerUDPPort"), QString::number(server.udpPort()));
  startTLX();
  EXPECT_EQ(glngServerUDPPort, server.udpPort());
  // An empty address field is what starts the discovery.
  login->txtIPAddress->clear();
  EXPECT_TRUE(login->LocateSwitchboard());
  EXPECT_EQ(login->txtIPAddress->text(), QStringLiteral("127.0.0.1"));
  EXPECT_EQ(gstrServerIPAddress, QStringLiteral("127.0.0.1"));
  EXPECT_EQ(gstrServerHost, QStringLiteral("127.0.0.1"));
  EXPECT_EQ(glngServerPort, 21);
  EXPECT_EQ(login->StatusBar1->currentMessage(), QStringLiteral("Selvane/Switchboard Located"));
  // Timer1 is stopped once the answer has come.
  EXPECT_FALSE(login->Timer1->isActive());
}

TEST_F(Login, NobodyAnswersTheDiscovery) {
  // With the simulator stopped, no discovery answer can come back.
  server.stop();
  tlxtest::storeValue(QStringLiteral("ServerUDPPort"), QStringLiteral("9"));
  tlxtest::storeValue(QStringLiteral("Mailbox"), QStringLiteral("101"));
  startTLX();
  // The interval is cut to 300 ms before Login, keeping the unanswered discovery short.
  login->Timer1->setInterval(300);
  type(login->txtPassword, QStringLiteral("1234"));
  login->txtIPAddress->clear();
  // Arranges Next for the wizard that the failed discovery opens.
  tlxtest::clickInModal(QStringLiteral("frmWizard"), QStringLiteral("cmdNext"));
  clickLogin();
  const auto shown = MsgBoxRecorder::shown();
  ASSERT_EQ(shown.size(), 1);
  EXPECT_EQ(shown[0].text, QStringLiteral("Selvane/Switchboard Could Not be Found, Try Again!"));
  EXPECT_EQ(shown[0].title, QStringLiteral("Missing Login Data"));
  EXPECT_EQ(shown[0].flags, plat::ui::OKOnly | plat::ui::Question);
  // The field is left empty, ready for another attempt.
  EXPECT_EQ(login->txtIPAddress->text(), QString());
}

TEST_F(Login, FirstRunAndStoredFields) {
  bool wizardBeforeLogin = false;
  // Registered before the window exists; the wizard must open while the login window is still
  // absent or hidden.
  tlxtest::onModal(QStringLiteral("frmWizard"), [&](QWidget *wizard) {
    wizardBeforeLogin = login == nullptr || !login->isVisible();
    wizard->findChild<QPushButton *>(QStringLiteral("cmdNext"))->click();
  });
  login = std::make_unique<frmLogin>();
  login->Form_Load();
  EXPECT_TRUE(wizardBeforeLogin);
  EXPECT_TRUE(login->isVisible());
  // The status bar shows the waiting text once the wizard is done.
  EXPECT_EQ(login->StatusBar1->currentMessage(), QStringLiteral("Waiting for Login Command"));
  // The start reads its defaults and stores none of them.
  for (const char *name : {"Log Level", "SavePassword", "ServerUDPPort", "Mailbox", "Password"})
    EXPECT_EQ(tlxtest::storedValue(QString::fromLatin1(name)), std::nullopt) << name;
  // The limits restrain typing only (a stored value shows whole).
  EXPECT_EQ(plat::ui::typingLimit(login->txtMailbox), 10);
  EXPECT_EQ(plat::ui::typingLimit(login->txtPassword), 10);
  EXPECT_EQ(plat::ui::typingLimit(login->txtIPAddress), 80);
  EXPECT_EQ(login->txtPassword->echoMode(), QLineEdit::Password);

  // Typing stores nothing (no key waits for another program's lock); Login stores the fields.
  type(login->txtMailbox, QStringLiteral("101"));
  login->ckbSavePassword->click();
  type(login->txtPassword, QStringLiteral("1234"));
  type(login->txtIPAddress, server.ftpAddress());
  for (const char *name : {"Mailbox", "SavePassword", "Password", "ServerIPAddress"})
    EXPECT_EQ(tlxtest::storedValue(QString::fromLatin1(name)), std::nullopt) << name;
  clickLogin();
  auto *main = tlxtest::topLevel(QStringLiteral("frmMain"));
  ASSERT_NE(main, nullptr) << shownTexts().join(QLatin1Char('|')).toStdString();
  EXPECT_EQ(tlxtest::storedValue(QStringLiteral("Mailbox")), QStringLiteral("101"));
  EXPECT_EQ(tlxtest::storedValue(QStringLiteral("SavePassword")), QStringLiteral("Yes"));
  EXPECT_EQ(plat::settings::unprotectText(*tlxtest::storedValue(QStringLiteral("Password"))),
            QStringLiteral("1234"));
  // The main window closes and the login window goes, ending this run before the second start.
  main->close();
  login.reset();

  // The next start fills the fields from them, without the wizard.
  MsgBoxRecorder::clear();
  // resetProgram stands for a new start; the stored fields are then expected back in the window
  // without the wizard.
  tlxtest::resetProgram(true);
  login = std::make_unique<frmLogin>();
  login->Form_Load();
  EXPECT_EQ(login->txtMailbox->text(), QStringLiteral("101"));
  EXPECT_TRUE(login->ckbSavePassword->isChecked());
  EXPECT_EQ(login->txtPassword->text(), QStringLiteral("1234"));
  EXPECT_EQ(login->txtIPAddress->text(), server.ftpAddress());
}

// Another program holds the settings longer than any wait. The start and every key typed take no
// lock (with a wait longer than the test's run, one would hang it); Login stores the fields once,
// says in a box which are not stored and that another program holds the settings (naming the
// lock file), and goes on; the next action, once the other let go, stores them.
TEST_F(Login, WhileAnotherProgramHoldsTheSettingsTheFieldsAreStoredAtLoginAndToldWhenNot) {
  tlxtest::storeValue(QStringLiteral("Mailbox"), QStringLiteral("101"));
  // The guard restores the default lock wait even when an ASSERT below leaves the test early.
  const auto restore = qScopeGuard(
      [] { plat::settings::setSettingsLockWaitMs(plat::fs::FileLock::kDefaultTimeoutMs); });
  // The holder keeps the settings lock for the whole first part, as another program would.
  auto other = std::make_unique<suite::test::LockHolder>(plat::settings::settingsLockPath());
  ASSERT_TRUE(other->holding());
  // Ten minutes, far longer than the test may run: any lock taken by the start or by a key would
  // hang it, so the expectations that follow prove none is taken.
  plat::settings::setSettingsLockWaitMs(10 * 60 * 1000);
  startTLX();
  login->ckbSavePassword->click();
  type(login->txtPassword, QStringLiteral("1234"));
  type(login->txtIPAddress, server.ftpAddress());
  EXPECT_TRUE(MsgBoxRecorder::shown().isEmpty());

  // The Login waits 200 ms; waitsRunOut counts waits that ended without the lock, and exactly one
  // must run out.
  plat::settings::setSettingsLockWaitMs(200);
  const int waitsBefore = plat::fs::FileLock::waitsRunOut();
  clickLogin();
  EXPECT_EQ(plat::fs::FileLock::waitsRunOut() - waitsBefore, 1) << "one wait for the Login";
  auto *main = tlxtest::topLevel(QStringLiteral("frmMain"));
  ASSERT_NE(main, nullptr) << shownTexts().join(QLatin1Char('|')).toStdString();
  // One box naming the holder, the lock file's path and the fields left unstored.
  const QStringList said = shownTexts();
  ASSERT_EQ(said.size(), 1) << said.join(QLatin1Char('|')).toStdString();
  for (const QString &part :
       {QStringLiteral("Another program holds the settings"), plat::settings::settingsLockPath(),
        QStringLiteral("Password"), QStringLiteral("ServerIPAddress")})
    EXPECT_TRUE(said[0].contains(part)) << part.toStdString() << ": " << said[0].toStdString();
  EXPECT_EQ(tlxtest::storedValue(QStringLiteral("Password")), std::nullopt);

  // The main window's close is the next action: it stores them with its place.
  other.reset();
  main->close();
  EXPECT_EQ(plat::settings::unprotectText(
                tlxtest::storedValue(QStringLiteral("Password")).value_or(QString())),
            QStringLiteral("1234"));
  EXPECT_EQ(tlxtest::storedValue(QStringLiteral("ServerIPAddress")), server.ftpAddress());
  EXPECT_EQ(tlxtest::storedValue(QStringLiteral("SavePassword")), QStringLiteral("Yes"));
}

TEST_F(Login, SecondInstanceIsRefused) {
  // Taking the single-instance lock under the program's title first makes this start see another
  // one running.
  plat::ui::SingleInstance running(QString::fromLatin1(kAppTitle));
  ASSERT_TRUE(running.tryLock());
  login = std::make_unique<frmLogin>();
  login->Form_Load();
  EXPECT_TRUE(ProgramEnding());
  EXPECT_FALSE(login->isVisible());
  const auto shown = MsgBoxRecorder::shown();
  ASSERT_EQ(shown.size(), 1);
  EXPECT_EQ(shown[0].text, QStringLiteral("TLX Already Running.\r\nProgram Terminating...."));
  EXPECT_EQ(shown[0].title, QStringLiteral("Application Already Running"));
  EXPECT_EQ(shown[0].flags, plat::ui::OKOnly | plat::ui::Critical);
  EXPECT_FALSE(tlxtest::storedValue(QStringLiteral("Log Level")).has_value())
      << "nothing else has happened";
  // A refused start exits with a failure status, unlike Cancel, which exits with 0.
  EXPECT_NE(ProgramExitCode(), 0) << "a refused start ends with a failure status";
}

// The cache holds the mailbox's data, passwords among it: one a killed run left goes as the next
// start takes the program's lock, before anything else; one of a TLX still running stays.
TEST_F(Login, ACacheLeftByAKilledRunGoesAtTheNextStart) {
  // Both the cache and its .part file are checked.
  const QString cache = plat::fs::tlxProgramFolder() + QStringLiteral("/tlxdata.mdb");
  // Writes both files as a killed run would leave them.
  const auto leave = [&cache] {
    for (const QString &file : {cache, cache + QStringLiteral(".part")}) {
      QFile left(file);
      ASSERT_TRUE(left.open(QIODevice::WriteOnly));
      left.write("left by a killed run");
    }
  };
  leave();
  {
    // While another instance holds the lock, the start ends and the cache is left, since it may
    // belong to that instance.
    plat::ui::SingleInstance running(QString::fromLatin1(kAppTitle));
    ASSERT_TRUE(running.tryLock());
    login = std::make_unique<frmLogin>();
    login->Form_Load();
    ASSERT_TRUE(ProgramEnding());
    // Waits up to 10000 ms for the program's end to finish before checking the file.
    EXPECT_TRUE(plat::ui::waitFor([] { return plat::ui::ProgramEnd::finished(); }, 10000));
    EXPECT_TRUE(QFile::exists(cache)) << "the running TLX's cache stays";
  }
  // The lock was released at the brace; the window is dropped and the ending flag cleared, so the
  // next start runs in full.
  login.reset();
  ResetProgramEnding();
  tlxtest::storeValue(QStringLiteral("Mailbox"), QStringLiteral("101"));
  startTLX();
  EXPECT_TRUE(login->isVisible());
  EXPECT_FALSE(ProgramEnding());
  // The start that takes the lock removes both files.
  EXPECT_FALSE(QFile::exists(cache));
  EXPECT_FALSE(QFile::exists(cache + QStringLiteral(".part")));
}

TEST_F(Login, CancelEndsWithSuccess) {
  tlxtest::storeValue(QStringLiteral("Mailbox"), QStringLiteral("101"));
  startTLX();
  login->cmdCancel->click();
  EXPECT_TRUE(ProgramEnding());
  EXPECT_EQ(ProgramExitCode(), 0);
}

// The server named on the command line serves this run; the user's stored server stays.
TEST_F(Login, ServerForThisRunIsNotStored) {
  tlxtest::storeValue(QStringLiteral("Mailbox"), QStringLiteral("101"));
  tlxtest::storeValue(QStringLiteral("ServerIPAddress"), QStringLiteral("pbx1"));
  login = std::make_unique<frmLogin>();
  // A leading blank is trimmed: the field and gstrServerIPAddress show the address without it.
  login->SetServerForThisRun(QStringLiteral(" ") + server.ftpAddress());
  login->Form_Load();
  EXPECT_EQ(login->txtIPAddress->text(), server.ftpAddress());
  EXPECT_EQ(gstrServerIPAddress, server.ftpAddress());
  EXPECT_EQ(tlxtest::storedValue(QStringLiteral("ServerIPAddress")), QStringLiteral("pbx1"));
  EXPECT_TRUE(login->LocateSwitchboard());
  // Neither loading nor locating stores the command-line server.
  EXPECT_EQ(tlxtest::storedValue(QStringLiteral("ServerIPAddress")), QStringLiteral("pbx1"));
  // What the user types is the user's setting again, stored at Login.
  type(login->txtIPAddress, server.ftpAddress());
  // Typing alone does not store the server either; only Login does, checked after the click.
  EXPECT_EQ(tlxtest::storedValue(QStringLiteral("ServerIPAddress")), QStringLiteral("pbx1"));
  type(login->txtPassword, QStringLiteral("1234"));
  clickLogin();
  auto *main = tlxtest::topLevel(QStringLiteral("frmMain"));
  ASSERT_NE(main, nullptr) << shownTexts().join(QLatin1Char('|')).toStdString();
  EXPECT_EQ(tlxtest::storedValue(QStringLiteral("ServerIPAddress")), server.ftpAddress());
  main->close();
}

// Without a sound device the start-up's message must not open under the splash, which stays on
// top of every other window.
TEST_F(Login, TheSplashIsGoneBeforeTheSoundMessage) {
  // The variable is saved and unset to ask for the real device count, then put back on every path.
  const QByteArray saved = qgetenv("SUITE_NULL_AUDIO");
  qunsetenv("SUITE_NULL_AUDIO");
  const bool devices = plat::media::waveOutDeviceCount() > 0;
  if (devices) {
    qputenv("SUITE_NULL_AUDIO", saved);
    GTEST_SKIP() << "this machine has a sound output device";
  }
  tlxtest::storeValue(QStringLiteral("Mailbox"), QStringLiteral("101"));
  // Stays -1 if the splash is never destroyed, which also fails the check below.
  int boxesWhileSplashUp = -1;
  bool splashSeen = false;
  SplashWatch watch([&](QWidget *splash) {
    splashSeen = true;
    // Counts the boxes recorded at the moment the splash is destroyed; any box before then opened
    // under the splash.
    QObject::connect(splash, &QObject::destroyed, [&] {
      boxesWhileSplashUp = static_cast<int>(MsgBoxRecorder::shown().size());
    });
  });
  login = std::make_unique<frmLogin>();
  login->Form_Load();
  // Restored right after the load, before any ASSERT can end the test.
  qputenv("SUITE_NULL_AUDIO", saved);
  ASSERT_TRUE(splashSeen);
  EXPECT_EQ(boxesWhileSplashUp, 0) << "the splash was still up when a box opened";
  // Exactly one box afterwards, the missing sound device message.
  ASSERT_EQ(MsgBoxRecorder::shown().size(), 1);
  EXPECT_EQ(MsgBoxRecorder::shown()[0].title, QStringLiteral("Missing Sound Device"));
  EXPECT_FALSE(gbSoundDevice);
}

// Window titles are the captions alone: Qt adds an application display name, once one is set,
// to every title it hands the window system.
TEST_F(Login, NoDisplayNameIsAddedToTheTitles) {
  // SetUpApplication sets the application name; Qt's display name follows the name while none is
  // set, so renaming to "probe" shows that no display name was set, and a second SetUpApplication
  // brings back "TLX".
  SetUpApplication();
  EXPECT_EQ(QCoreApplication::applicationName(), QStringLiteral("TLX"));
  QCoreApplication::setApplicationName(QStringLiteral("probe"));
  EXPECT_EQ(QGuiApplication::applicationDisplayName(), QStringLiteral("probe"))
      << "a display name was set";
  SetUpApplication();
  EXPECT_EQ(QGuiApplication::applicationDisplayName(), QStringLiteral("TLX"));
}

} // namespace

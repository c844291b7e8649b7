// The name and password dialog against the simulator: the mailbox row and its directory rows,
// the program's values and the saved password, and the ways a store can fail.

#include "DialogDriver.h"

#include "mailbox_editor/core/clsDataServer.h"
#include "mailbox_editor/core/clsRegistry.h"
#include "mailbox_editor/core/modTLXGlobals.h"
#include "mailbox_editor/core/modTLXSchema.h"
#include "mailbox_editor/core/modUtils.h"
#include "mailbox_editor/settings_dialogs/dlgEditName.h"
#include "platform/fs/FileLock.h"
#include "platform/net/FtpControl.h"
#include "platform/settings/Protection.h"
#include "platform/settings/Registry.h"
#include "platform/ui/MsgBox.h"
#include "tests/support/LockHolder.h"
#include "tests/support/ShortTimeouts.h"
#include "tests/support/WaitActions.h"

#include <QApplication>
#include <QLineEdit>
#include <QScopeGuard>

namespace {

using namespace tlx;
using namespace dialogs_test;
using suite::test::WaitAction;

class EditName : public DialogTest {
protected:
  // Opens the dialog, types the three boxes, presses Done and, when the dialog is still up
  // afterwards, notes it and presses Cancel. Returns the dialog's result.
  int editAndDone(const QString &first, const QString &last, const QString &password) {
    stayedOpen = false;
    dlgEditName dlg;
    onModal(QStringLiteral("dlgEditName"), [&](QWidget *w) {
      type(w, QStringLiteral("txtFirstName"), first);
      type(w, QStringLiteral("txtLastName"), last);
      type(w, QStringLiteral("txtPassword"), password);
      click(w, QStringLiteral("OKButton"));
      if (w->isVisible()) {
        stayedOpen = true;
        click(w, QStringLiteral("CancelButton"));
      }
    });
    return dlg.exec();
  }

  bool logsOn(const QString &password) const {
    clsDataServer ds{plat::ui::WaitGuard::NoWindow{}};
    return ds.Logon(server.ftpAddress(), QStringLiteral("101"), password);
  }

  bool stayedOpen = false;
};

TEST_F(EditName, StoresNameAndPasswordAndTheNewPasswordLogsIn) {
  EXPECT_EQ(
      editAndDone(QStringLiteral("Jo\"hnny"), QStringLiteral("O'Smythe"), QStringLiteral("4321")),
      QDialog::Accepted);
  EXPECT_TRUE(boxes().isEmpty()) << boxes().join('\n').toStdString();

  // The transcript masks the password; the row read below holds what was sent.
  EXPECT_EQ(
      dcmdLines(),
      QStringList({"DCMD SQL UPDATE MBXEXT SET MBXEXT.[PASSWORD] = '****', MBXEXT.FIRSTNAME = "
                   "'JOHNNY', MBXEXT.LASTNAME = 'O''SMYTHE', MBXEXT.DIRKEY = '6769843' WHERE "
                   "(((MBXEXT.MAILBOX) = \"101\"))",
                   "DCMD SQL UPDATE EmailDirectory SET EmailDirectory.Lastname = 'O''SMYTHE', "
                   "EmailDirectory.Firstname = 'JOHNNY', EmailDirectory.Dirkey = '6769843' WHERE "
                   "(((EmailDirectory.Mailbox) = '101') AND ((EmailDirectory.DirType) = 'M'))"}));
  const QVariantMap mbx = serverRow(
      QStringLiteral("SELECT PASSWORD, FIRSTNAME, LASTNAME, DIRKEY FROM MBXEXT WHERE MAILBOX = "
                     "'101'"));
  EXPECT_EQ(mbx.value("PASSWORD").toString(), "4321");
  EXPECT_EQ(mbx.value("FIRSTNAME").toString(), "JOHNNY");
  EXPECT_EQ(mbx.value("LASTNAME").toString(), "O'SMYTHE");
  EXPECT_EQ(mbx.value("DIRKEY").toString(), "6769843");
  const QVariantMap dir = serverRow(QStringLiteral(
      "SELECT FirstName, LastName, DirKey FROM EmailDirectory WHERE Mailbox = '101' AND "
      "DirType = 'M'"));
  EXPECT_EQ(dir.value("FirstName").toString(), "JOHNNY");
  EXPECT_EQ(dir.value("LastName").toString(), "O'SMYTHE");
  EXPECT_EQ(dir.value("DirKey").toString(), "6769843");
  // The personal entries keep their own names.
  EXPECT_EQ(
      serverRows(QStringLiteral("SELECT * FROM EmailDirectory WHERE LastName = 'BROWN'")).size(),
      1);

  EXPECT_EQ(gstrFirstName, "JOHNNY");
  EXPECT_EQ(gstrLastName, "O'SMYTHE");
  EXPECT_EQ(gstrMailboxCaption, " JOHNNY O'SMYTHE - 101 ");
  EXPECT_EQ(gstrPassword, "4321");
  EXPECT_EQ(GetAppSetting(QStringLiteral("Password")), "4321");

  EXPECT_TRUE(logsOn(QStringLiteral("4321")));
  EXPECT_FALSE(logsOn(QStringLiteral("1234")));
}

// Mailbox 101's user changes the first name JOHN to JANE and stores it, then opens Name & Password
// again and leaves it open; meanwhile an administrator sets the first name to JOAN (the mailbox
// row and its directory entry). The user changes only the last name, to SMYTHE, or only the
// password, and presses Done: each row gets only what the user changed, and both keep JOAN.
// (Before, the directory entry's statement wrote the first name JANE back, whatever was changed.)
TEST_F(EditName, ANameAnotherWriterChangedMeanwhileStaysWhateverTheUserStores) {
  const struct {
    const char *name;
    const char *last;
    const char *password;
    QStringList sent;
  } cases[] = {
      {"the last name",
       "Smythe",
       "1234",
       {"DCMD SQL UPDATE MBXEXT SET MBXEXT.LASTNAME = 'SMYTHE', MBXEXT.DIRKEY = '769843' WHERE "
        "(((MBXEXT.MAILBOX) = \"101\"))",
        "DCMD SQL UPDATE EmailDirectory SET EmailDirectory.Lastname = 'SMYTHE', "
        "EmailDirectory.Dirkey = '769843' WHERE (((EmailDirectory.Mailbox) = '101') AND "
        "((EmailDirectory.DirType) = 'M'))"}},
      {"the password",
       "Smith",
       "4321",
       {"DCMD SQL UPDATE MBXEXT SET MBXEXT.[PASSWORD] = '****' WHERE (((MBXEXT.MAILBOX) = "
        "\"101\"))"}},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    logIn(QStringLiteral("101"), QStringLiteral("1234"), QStringLiteral("JOHN"),
          QStringLiteral("SMITH"));
    serverSql(QStringLiteral("UPDATE MBXEXT SET PASSWORD = '1234', FIRSTNAME = 'JOHN', LASTNAME = "
                             "'SMITH', DIRKEY = '76484' WHERE MAILBOX = '101'"));
    serverSql(QStringLiteral("UPDATE EmailDirectory SET FirstName = 'JOHN', LastName = 'SMITH', "
                             "DirKey = '76484' WHERE Mailbox = '101' AND DirType = 'M'"));
    ASSERT_EQ(editAndDone(QStringLiteral("Jane"), QStringLiteral("Smith"), QStringLiteral("1234")),
              QDialog::Accepted);
    ASSERT_EQ(gstrFirstName, "JANE");

    dlgEditName dlg;
    bool closed = false;
    onModal(QStringLiteral("dlgEditName"), [&](QWidget *w) {
      EXPECT_EQ(control<QLineEdit>(w, QStringLiteral("txtFirstName"))->text(), "JANE");
      // The administrator, meanwhile.
      serverSql(QStringLiteral("UPDATE MBXEXT SET FIRSTNAME = 'JOAN' WHERE MAILBOX = '101'"));
      serverSql(QStringLiteral("UPDATE EmailDirectory SET FirstName = 'JOAN' WHERE Mailbox = '101' "
                               "AND DirType = 'M'"));
      type(w, QStringLiteral("txtLastName"), QLatin1String(c.last));
      type(w, QStringLiteral("txtPassword"), QLatin1String(c.password));
      server.clearTranscript();
      plat::ui::MsgBoxRecorder::clear();
      click(w, QStringLiteral("OKButton"));
      closed = !w->isVisible();
      if (!closed)
        click(w, QStringLiteral("CancelButton"));
    });
    dlg.exec();
    EXPECT_TRUE(closed) << boxes().join('\n').toStdString();
    EXPECT_EQ(dcmdLines(), c.sent);
    const QString last = QString::fromLatin1(c.last).toUpper();
    EXPECT_EQ(serverRow(QStringLiteral("SELECT FIRSTNAME, LASTNAME FROM MBXEXT WHERE MAILBOX = "
                                       "'101'")),
              QVariantMap({{"FIRSTNAME", "JOAN"}, {"LASTNAME", last}}));
    EXPECT_EQ(serverRow(QStringLiteral("SELECT FirstName, LastName FROM EmailDirectory WHERE "
                                       "Mailbox = '101' AND DirType = 'M'")),
              QVariantMap({{"FirstName", "JOAN"}, {"LastName", last}}));
    EXPECT_TRUE(logsOn(QLatin1String(c.password)));
  }
}

TEST_F(EditName, WithoutSavePasswordTheSavedPasswordIsEmptied) {
  SaveAppSetting(QStringLiteral("Password"), QStringLiteral("1234"));
  gbSavePassword = false;
  EXPECT_EQ(editAndDone(QStringLiteral("JOHN"), QStringLiteral("SMITH"), QStringLiteral("q7w8")),
            QDialog::Accepted);
  EXPECT_EQ(gstrPassword, "q7w8");
  EXPECT_EQ(GetAppSetting(QStringLiteral("Password")), "");
  EXPECT_TRUE(logsOn(QStringLiteral("q7w8")));
}

// Another program holds the settings longer than one wait while Done changes the password: the
// server holds the new one, and before the window closes the user hears that the saved settings
// do not (naming the lock file); the window stays, and its next OK stores it once the other lets
// go.
TEST_F(EditName, ANewPasswordTheSettingsCannotTakeIsToldAndTheWindowStaysForAnotherOk) {
  plat::settings::setSettingsLockWaitMs(200);
  const auto restore = qScopeGuard(
      [] { plat::settings::setSettingsLockWaitMs(plat::fs::FileLock::kDefaultTimeoutMs); });
  gbSavePassword = true;
  ASSERT_TRUE(SaveAppSetting(QStringLiteral("Password"), QStringLiteral("1234")));
  bool stayed = false;
  bool closedAfter = false;
  QStringList said;
  dlgEditName dlg;
  onModal(QStringLiteral("dlgEditName"), [&](QWidget *w) {
    type(w, QStringLiteral("txtPassword"), QStringLiteral("4321"));
    {
      suite::test::LockHolder other(plat::settings::settingsLockPath());
      ASSERT_TRUE(other.holding());
      const int waitsBefore = plat::fs::FileLock::waitsRunOut();
      click(w, QStringLiteral("OKButton"));
      EXPECT_EQ(plat::fs::FileLock::waitsRunOut() - waitsBefore, 1) << "one wait for the OK";
      stayed = w->isVisible();
      said = boxes();
    }
    plat::ui::MsgBoxRecorder::clear();
    QApplication::processEvents();
    click(w, QStringLiteral("OKButton"));
    closedAfter = !w->isVisible();
    if (!closedAfter)
      click(w, QStringLiteral("CancelButton"));
  });
  EXPECT_EQ(dlg.exec(), QDialog::Accepted);
  EXPECT_TRUE(stayed);
  ASSERT_EQ(said.size(), 1) << said.join('\n').toStdString();
  EXPECT_TRUE(
      said[0].contains(QStringLiteral("stored on the server, but not in the saved settings")) &&
      said[0].contains(plat::settings::settingsLockPath()) &&
      said[0].contains(QStringLiteral("Press Done to store them again")))
      << said[0].toStdString();
  EXPECT_TRUE(closedAfter) << boxes().join('\n').toStdString();
  EXPECT_TRUE(boxes().isEmpty()) << boxes().join('\n').toStdString();
  EXPECT_TRUE(logsOn(QStringLiteral("4321")));
  // The next start fills in the password the server holds.
  plat::settings::RegKey key;
  plat::settings::RegValue stored;
  ASSERT_EQ(
      plat::settings::RegKey::open(clsRegistry::HKEY_LOCAL_MACHINE, clsRegistry::kTLXKey, key),
      plat::settings::ERROR_SUCCESS);
  ASSERT_EQ(key.queryValue(QStringLiteral("Password"), stored), plat::settings::ERROR_SUCCESS);
  EXPECT_EQ(plat::settings::unprotectText(stored.text), QStringLiteral("4321"));
}

TEST_F(EditName, DoneWithoutChangeSendsNothing) {
  EXPECT_EQ(editAndDone(QStringLiteral("JOHN"), QStringLiteral("SMITH"), QStringLiteral("1234")),
            QDialog::Accepted);
  EXPECT_TRUE(server.receivedLines().isEmpty());
}

TEST_F(EditName, ThePasswordFollowsTheLoginsRules) {
  // Empty or blank: refused before anything is sent.
  for (const char *password : {"", "   "}) {
    plat::ui::MsgBoxRecorder::clear();
    EXPECT_EQ(editAndDone(QStringLiteral("JOHN"), QStringLiteral("SMITH"), QLatin1String(password)),
              QDialog::Rejected);
    EXPECT_TRUE(stayedOpen);
    EXPECT_EQ(boxes(), QStringList({"Voice Mailbox Password Must be Entered!"}));
  }
  EXPECT_TRUE(server.receivedLines().isEmpty());
  EXPECT_EQ(gstrPassword, "1234");

  // The HOX wire's field separator: HoxClient could never log on with it.
  plat::ui::MsgBoxRecorder::clear();
  EXPECT_EQ(editAndDone(QStringLiteral("JOHN"), QStringLiteral("SMITH"),
                        QStringLiteral("12") + QChar(kHoxFieldSeparator) + QStringLiteral("4")),
            QDialog::Rejected);
  EXPECT_TRUE(stayedOpen);
  EXPECT_EQ(boxes(), QStringList({"The password holds a character that cannot be sent."}));
  EXPECT_TRUE(server.receivedLines().isEmpty());
  EXPECT_EQ(gstrPassword, "1234");

  // At most ten characters go in, as in the login's field.
  EXPECT_EQ(
      editAndDone(QStringLiteral("JOHN"), QStringLiteral("SMITH"), QStringLiteral("0123456789ABC")),
      QDialog::Accepted);
  EXPECT_EQ(gstrPassword, "0123456789");
  EXPECT_TRUE(logsOn(QStringLiteral("0123456789")));
}

TEST_F(EditName, RefusedLogOnKeepsTheDialogOpenAndChangesNothing) {
  server.setRefuseLogin(true);
  EXPECT_EQ(editAndDone(QStringLiteral("Ann"), QStringLiteral("Lee"), QStringLiteral("4321")),
            QDialog::Rejected);
  EXPECT_TRUE(stayedOpen);
  EXPECT_EQ(boxes(), QStringList({"Unable to store changes back to server."}));
  EXPECT_EQ(gstrPassword, "1234");
  EXPECT_EQ(gstrFirstName, "JOHN");
  EXPECT_TRUE(dcmdLines().isEmpty());
}

// A statement that fails, refused for good or for now: named in one message, the
// dialog stays open with the typed values, and a second Done sends what failed and no more.
TEST_F(EditName, AFailedStatementIsNamedOnceKeptAndRedoneAlone) {
  const struct {
    const char *statement;
    const char *reply;
    const char *told;
    int sentFirst;
    int sentAgain;
  } cases[] = {
      {"DCMD SQL UPDATE MBXEXT", "500 Server Error: refused",
       "Error updating mailbox record for 101", 1, 2},
      {"DCMD SQL UPDATE MBXEXT", "451 Local error in processing",
       "Error updating mailbox record for 101", 1, 2},
      {"DCMD SQL UPDATE EmailDirectory", "500 Server Error: refused",
       "Error updating mailbox email directory record for 101", 2, 1},
      {"DCMD SQL UPDATE EmailDirectory", "451 Local error in processing",
       "Error updating mailbox email directory record for 101", 2, 1},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(std::string(c.statement) + " " + c.reply);
    logIn(QStringLiteral("101"), QStringLiteral("1234"), QStringLiteral("JOHN"),
          QStringLiteral("SMITH"));
    serverSql(QStringLiteral("UPDATE MBXEXT SET PASSWORD = '1234', LASTNAME = 'SMITH' WHERE "
                             "MAILBOX = '101'"));
    serverSql(QStringLiteral("UPDATE EmailDirectory SET LastName = 'SMITH' WHERE Mailbox = '101' "
                             "AND DirType = 'M'"));
    plat::ui::MsgBoxRecorder::clear();
    server.clearTranscript();
    server.setErrorReply(QLatin1String(c.statement), QLatin1String(c.reply));

    dlgEditName dlg;
    bool open = false;
    QStringList firstTry;
    onModal(QStringLiteral("dlgEditName"), [&](QWidget *w) {
      type(w, QStringLiteral("txtFirstName"), QStringLiteral("Ann"));
      type(w, QStringLiteral("txtLastName"), QStringLiteral("Lee"));
      type(w, QStringLiteral("txtPassword"), QStringLiteral("4321"));
      click(w, QStringLiteral("OKButton"));
      open = w->isVisible();
      firstTry = dcmdLines();
      EXPECT_EQ(boxes().size(), 1) << boxes().join('\n').toStdString();
      if (!boxes().isEmpty()) {
        EXPECT_EQ(boxes().first().split('\n').filter(QLatin1String(c.told)).size(), 1)
            << boxes().first().toStdString();
      }
      EXPECT_EQ(control<QLineEdit>(w, QStringLiteral("txtLastName"))->text().toUpper(), "LEE");
      server.clearFaults();
      server.clearTranscript();
      plat::ui::MsgBoxRecorder::clear();
      click(w, QStringLiteral("OKButton"));
      if (w->isVisible())
        click(w, QStringLiteral("CancelButton"));
    });
    EXPECT_EQ(dlg.exec(), QDialog::Accepted);
    EXPECT_TRUE(open);
    EXPECT_EQ(firstTry.size(), c.sentFirst) << firstTry.join('\n').toStdString();
    EXPECT_EQ(dcmdLines().size(), c.sentAgain) << dcmdLines().join('\n').toStdString();
    EXPECT_TRUE(boxes().isEmpty()) << boxes().join('\n').toStdString();
    EXPECT_EQ(gstrPassword, "4321");
    EXPECT_EQ(gstrLastName, "LEE");
    EXPECT_EQ(serverRow(QStringLiteral("SELECT LASTNAME FROM MBXEXT WHERE MAILBOX = '101'"))
                  .value("LASTNAME")
                  .toString(),
              "LEE");
    EXPECT_EQ(serverRow(QStringLiteral("SELECT LastName FROM EmailDirectory WHERE Mailbox = "
                                       "'101' AND DirType = 'M'"))
                  .value("LastName")
                  .toString(),
              "LEE");
    EXPECT_TRUE(logsOn(QStringLiteral("4321")));
  }
}

TEST_F(EditName, ThePasswordBoxHidesThePassword) {
  dlgEditName dlg;
  onModal(QStringLiteral("dlgEditName"), [&](QWidget *w) {
    auto *box = control<QLineEdit>(w, QStringLiteral("txtPassword"));
    EXPECT_EQ(box->echoMode(), QLineEdit::Password);
    EXPECT_EQ(box->text(), "1234");
    EXPECT_EQ(w->windowTitle(), "Edit Name & Password - JOHN SMITH - 101 ");
    click(w, QStringLiteral("CancelButton"));
  });
  EXPECT_EQ(dlg.exec(), QDialog::Rejected);
}

// A change whose answer does not come the usual way: the dialog tells what the server holds,
// the session logs on with it, and the change is sent once.
TEST_F(EditName, AChangeWithoutItsAnswerEndsAsTheServerHoldsIt) {
  const suite::test::ShortTimeouts<plat::net::FtpControl> shortTimeouts(1);
  using Fate = sim::SimFaults::AnswerFate;
  const struct {
    const char *name;
    const char *statement; // the statement whose answer goes astray
    Fate fate;
    int delayMs;
    bool closeMeanwhile; // the window closed while the answer is awaited
    const char *password;
  } rows[] = {
      {"close during a slow password change", "DCMD SQL UPDATE MBXEXT", Fate::Late, 600, true,
       "4321"},
      {"password change, answer lost after the server applied it", "DCMD SQL UPDATE MBXEXT",
       Fate::Lost, 0, false, "4321"},
      {"password change, answer after the time-out", "DCMD SQL UPDATE MBXEXT", Fate::Late, 2500,
       false, "4321"},
      {"password change, answer and close together", "DCMD SQL UPDATE MBXEXT", Fate::WithClose, 0,
       false, "4321"},
      {"name change, answer lost after the server applied it", "DCMD SQL UPDATE MBXEXT", Fate::Lost,
       0, false, "1234"},
      {"directory row, answer lost after the server applied it", "DCMD SQL UPDATE EmailDirectory",
       Fate::Lost, 0, false, "4321"},
      {"close during a slow directory change", "DCMD SQL UPDATE EmailDirectory", Fate::Late, 600,
       true, "4321"},
  };
  for (const auto &row : rows) {
    SCOPED_TRACE(row.name);
    logIn(QStringLiteral("101"), QStringLiteral("1234"), QStringLiteral("JOHN"),
          QStringLiteral("SMITH"));
    serverSql(QStringLiteral("UPDATE MBXEXT SET PASSWORD = '1234', LASTNAME = 'SMITH' WHERE "
                             "MAILBOX = '101'"));
    serverSql(QStringLiteral("UPDATE EmailDirectory SET LastName = 'SMITH' WHERE Mailbox = '101' "
                             "AND DirType = 'M'"));
    plat::ui::MsgBoxRecorder::clear();
    server.clearTranscript();
    server.faults().setAnswerFate(QLatin1String(row.statement), row.fate, row.delayMs);
    const QString password = QLatin1String(row.password);

    dlgEditName dlg;
    std::shared_ptr<suite::test::WaitActionState> acted;
    onModal(QStringLiteral("dlgEditName"), [&](QWidget *w) {
      type(w, QStringLiteral("txtLastName"), QStringLiteral("Lee"));
      type(w, QStringLiteral("txtPassword"), password);
      if (row.closeMeanwhile)
        acted = suite::test::actWhenSeen(server, QStringLiteral("ftp"),
                                         QLatin1String(row.statement), WaitAction::Close, w, [] {});
      click(w, QStringLiteral("OKButton"));
      if (w->isVisible())
        click(w, QStringLiteral("CancelButton"));
    });
    EXPECT_EQ(dlg.exec(), QDialog::Accepted) << boxes().join('\n').toStdString();
    server.clearFaults();
    if (row.closeMeanwhile) {
      ASSERT_TRUE(acted && acted->fired);
      EXPECT_TRUE(acted->visibleAfterClose) << "the close waits for the change's outcome";
    }
    EXPECT_TRUE(boxes().isEmpty()) << boxes().join('\n').toStdString();
    // What the window says is what the server holds, and the session logs on with it.
    EXPECT_EQ(serverRow(QStringLiteral("SELECT PASSWORD, LASTNAME FROM MBXEXT WHERE MAILBOX = "
                                       "'101'")),
              QVariantMap({{"PASSWORD", password}, {"LASTNAME", "LEE"}}));
    EXPECT_EQ(serverRow(QStringLiteral("SELECT LastName FROM EmailDirectory WHERE Mailbox = "
                                       "'101' AND DirType = 'M'"))
                  .value("LastName")
                  .toString(),
              "LEE");
    EXPECT_EQ(gstrPassword, password);
    EXPECT_EQ(gstrLastName, "LEE");
    EXPECT_TRUE(logsOn(gstrPassword));
    EXPECT_EQ(dcmdLines().filter(QStringLiteral("SQL UPDATE MBXEXT")).size(), 1)
        << "sent once: " << dcmdLines().join('\n').toStdString();
  }
}

// The answer lost while the server cannot be asked either (it refuses every log-on meanwhile,
// as a server going down does): the dialog says the change may have been stored and keeps it;
// the next Done asks the server first, takes the password it holds, and sends nothing twice.
TEST_F(EditName, AnUnknownPasswordChangeIsCheckedByTheNextDone) {
  const suite::test::ShortTimeouts<plat::net::FtpControl> shortTimeouts(1);
  server.faults().setAnswerFate(QStringLiteral("DCMD SQL UPDATE MBXEXT"),
                                sim::SimFaults::AnswerFate::Late, 2500);
  server.faults().setSilentFrom(QStringLiteral("USER"));
  dlgEditName dlg;
  QStringList firstTry;
  onModal(QStringLiteral("dlgEditName"), [&](QWidget *w) {
    type(w, QStringLiteral("txtPassword"), QStringLiteral("4321"));
    // Only the Done's own log-on is answered; the reading back finds the server silent.
    server.faults().setSilentFrom(QString());
    suite::test::whenSeen(
        server, QStringLiteral("ftp"), QStringLiteral("DCMD SQL UPDATE MBXEXT"),
        [this] { server.faults().setSilentFrom(QStringLiteral("USER")); },
        std::make_shared<bool>(false));
    click(w, QStringLiteral("OKButton"));
    firstTry = boxes();
    EXPECT_TRUE(w->isVisible());
    server.clearFaults();
    plat::ui::MsgBoxRecorder::clear();
    click(w, QStringLiteral("OKButton"));
    if (w->isVisible())
      click(w, QStringLiteral("CancelButton"));
  });
  EXPECT_EQ(dlg.exec(), QDialog::Accepted) << boxes().join('\n').toStdString();
  ASSERT_EQ(firstTry.size(), 1);
  EXPECT_TRUE(firstTry.first().contains(QStringLiteral("may have been stored")))
      << firstTry.first().toStdString();
  EXPECT_TRUE(boxes().isEmpty()) << boxes().join('\n').toStdString();
  EXPECT_EQ(gstrPassword, "4321");
  EXPECT_TRUE(logsOn(QStringLiteral("4321")));
  EXPECT_EQ(dcmdLines().filter(QStringLiteral("SQL UPDATE MBXEXT")).size(), 1)
      << dcmdLines().join('\n').toStdString();
}

} // namespace

// The mail accounts list and the account password dialog: passwords stored enciphered with the
// pass phrase, sent by the contacts window's Done, and readable by the server's e-mail reader.

#include "support_email.h"

#include "mailbox_editor/core/clsCrypto.h"
#include "mailbox_editor/core/modTLXRecords.h"
#include "mailbox_editor/core/modUtils.h"
#include "mailbox_editor/email_admin/dlgEMailContacts.h"
#include "mailbox_editor/email_admin/dlgMyEmailAccountEdit.h"
#include "mailbox_editor/email_admin/modCacheGrid.h"
#include "platform/ui/MsgBox.h"

#include <QLineEdit>

#include <functional>

namespace {

using namespace tlx;
using namespace email_test;

const QString kPassPhrase = QStringLiteral("moBranzo");

QString decrypt(const QString &stored) {
  clsCrypto crypto;
  return crypto.DecryptString(stored, kPassPhrase);
}

// In the open accounts list: edits the account of that server, types password (a null text
// types nothing) and presses Done.
void editAccount(QWidget *list, const QString &mailServer, const QString &password,
                 const std::function<void(QWidget *)> &after = {}) {
  auto *grid = control<CacheGrid>(list, QStringLiteral("DataGrid1"));
  int row = -1;
  for (int i = 0; i < grid->RecordCount(); ++i) {
    if (grid->ValueAt(i, QStringLiteral("MailServer")).toString() == mailServer)
      row = i;
  }
  ASSERT_GE(row, 0) << mailServer.toStdString();
  grid->SetCurrentRow(row);
  onModal(QStringLiteral("dlgMyEmailAccountEdit"), [mailServer, password, after](QWidget *e) {
    EXPECT_EQ(e->windowTitle(), "Edit RIR E-mail Account Info");
    EXPECT_EQ(control<QLineEdit>(e, QStringLiteral("txtMailServer"))->text(), mailServer);
    EXPECT_FALSE(control<QLineEdit>(e, QStringLiteral("txtMailServer"))->isEnabled());
    // An empty password is typed as a user clears the box: a character, then deleted.
    if (password.isEmpty() && !password.isNull())
      type(e, QStringLiteral("txtMailPassword"), QStringLiteral("x"));
    if (!password.isNull())
      type(e, QStringLiteral("txtMailPassword"), password);
    click(e, QStringLiteral("btnDone"));
    if (after)
      after(e);
  });
  click(list, QStringLiteral("btnEdit"));
}

class Accounts : public EmailTest {
protected:
  // Opens the contacts window, its accounts list for script, closes the list, then leaves the
  // contacts window by leaveBy.
  void inAccounts(const std::function<void(QWidget *)> &script,
                  const QString &leaveBy = QStringLiteral("btnDone")) {
    load();
    dlgEMailContacts dlg;
    onModal(QStringLiteral("dlgEMailContacts"), [script, leaveBy](QWidget *w) {
      onModal(QStringLiteral("dlgMyEmailAccounts"), [script](QWidget *list) {
        script(list);
        click(list, QStringLiteral("btnDone"));
      });
      click(w, QStringLiteral("btn"));
      if (w->isVisible())
        click(w, leaveBy);
    });
    dlg.exec();
  }
  QString cachedPassword(const QString &mailServer) const {
    return cacheRows(QStringLiteral("SELECT LoginPassword FROM tmpAccounts WHERE MailServer = '") +
                     mailServer + QStringLiteral("'"))
        .value(0)
        .value("LoginPassword")
        .toString();
  }
  QString serverPassword(const QString &mailServer) const {
    return serverRow(QStringLiteral("SELECT LoginPassword FROM Accounts WHERE MailServer = '") +
                     mailServer + QStringLiteral("'"))
        .value("LoginPassword")
        .toString();
  }
};

TEST_F(Accounts, PasswordsAreStoredEncipheredAndDecipherWithThePassPhrase) {
  const QString passwords[] = {QStringLiteral("it's \"quoted\""), QStringLiteral("Été-€-ßü"),
                               QStringLiteral("p"), QStringLiteral("a longer pass phrase 123")};
  for (const QString &password : passwords) {
    SCOPED_TRACE(password.toStdString());
    inAccounts([&password, this](QWidget *list) {
      EXPECT_EQ(list->windowTitle(), "E-mail Accounts - JOHN SMITH - 101 ");
      // The password is shown masked, never in clear.
      auto *grid = control<CacheGrid>(list, QStringLiteral("DataGrid1"));
      EXPECT_EQ(grid->Text(QStringLiteral("LoginPassword")).count('*'),
                grid->Text(QStringLiteral("LoginPassword")).size());
      editAccount(list, QStringLiteral("mail.example.com"), password);
      const QString first = cachedPassword(QStringLiteral("mail.example.com"));
      editAccount(list, QStringLiteral("mail.example.com"), password);
      const QString second = cachedPassword(QStringLiteral("mail.example.com"));
      EXPECT_NE(first, second);
      for (const QString &stored : {first, second}) {
        EXPECT_EQ(stored.size(), password.size() + 11);
        EXPECT_EQ(decrypt(stored), password);
        for (const QChar bad : {u'\'', u'"', u'\0', u'\r', u'\n'})
          EXPECT_FALSE(stored.contains(bad));
      }
      EXPECT_TRUE(dlgEMailContacts::bChanged);
    });
    EXPECT_TRUE(boxes().isEmpty()) << boxes().join('\n').toStdString();
    const QString stored = serverPassword(QStringLiteral("mail.example.com"));
    EXPECT_NE(stored, password);
    EXPECT_EQ(decrypt(stored), password);
    EXPECT_EQ(serverPassword(QStringLiteral("pop.example.net")), "secret2");
    EXPECT_EQ(dcmdLines().filter("UPDATE Accounts").size(), 1);
  }
  EXPECT_EQ(GetAppSetting(QStringLiteral("AccountPassPhrase")), kPassPhrase);
}

TEST_F(Accounts, DoneWithoutTypingStoresNothingAndAnEmptyPasswordIsStoredEmpty) {
  inAccounts([](QWidget *list) { editAccount(list, QStringLiteral("pop.example.net"), {}); });
  EXPECT_FALSE(dlgEMailContacts::bChanged);
  EXPECT_TRUE(server.receivedLines().isEmpty());

  inAccounts([](QWidget *list) {
    editAccount(list, QStringLiteral("pop.example.net"), QStringLiteral(""),
                [](QWidget *e) { EXPECT_FALSE(e->isVisible()); });
  });
  EXPECT_EQ(serverPassword(QStringLiteral("pop.example.net")), "");
  EXPECT_EQ(serverPassword(QStringLiteral("mail.example.com")), "secret");
}

TEST_F(Accounts, APasswordThatCannotBeStoredIsRefusedAndNothingChanges) {
  inAccounts(
      [this](QWidget *list) {
        editAccount(list, QStringLiteral("mail.example.com"), QStringLiteral("пароль"),
                    [](QWidget *e) {
                      EXPECT_TRUE(e->isVisible());
                      click(e, QStringLiteral("btnCancel"));
                    });
        EXPECT_EQ(boxes(), QStringList({"Error 5 The password holds a character that cannot be "
                                        "stored. editing e-mail account record."}));
        EXPECT_EQ(cachedPassword(QStringLiteral("mail.example.com")), "secret");
      },
      QStringLiteral("btnCancel"));
  EXPECT_FALSE(dlgEMailContacts::bChanged);
}

TEST_F(Accounts, AServerNameWithAnApostropheFindsItsRow) {
  serverSql(QStringLiteral("UPDATE Accounts SET MailServer = 'o''mail.example', "
                           "LoginName = 'jo''s' WHERE MailServer = 'mail.example.com'"));
  inAccounts([](QWidget *list) {
    editAccount(list, QStringLiteral("o'mail.example"), QStringLiteral("n3w"));
  });
  EXPECT_TRUE(boxes().isEmpty()) << boxes().join('\n').toStdString();
  EXPECT_EQ(decrypt(serverPassword(QStringLiteral("o''mail.example"))), "n3w");
}

TEST_F(Accounts, NoAccountsSaySoAndLeaveEditDisabled) {
  serverSql(QStringLiteral("DELETE FROM Accounts"));
  inAccounts([](QWidget *list) {
    EXPECT_FALSE(control<QWidget>(list, QStringLiteral("btnEdit"))->isEnabled());
    EXPECT_EQ(boxes(), QStringList({"No E-mail accounts setup for E-mail reading.  See your "
                                    "administrator."}));
  });
}

TEST_F(Accounts, AFailedUploadKeepsThePasswordForTheNextDone) {
  load();
  dlgEMailContacts dlg;
  onModal(QStringLiteral("dlgEMailContacts"), [this](QWidget *w) {
    onModal(QStringLiteral("dlgMyEmailAccounts"), [](QWidget *list) {
      editAccount(list, QStringLiteral("pop.example.net"), QStringLiteral("again"));
      click(list, QStringLiteral("btnDone"));
    });
    click(w, QStringLiteral("btn"));
    server.setErrorReply(QStringLiteral("DCMD SQL UPDATE Accounts"),
                         QStringLiteral("500 Server Error: Disk full"));
    click(w, QStringLiteral("btnDone"));
    EXPECT_TRUE(w->isVisible());
    EXPECT_EQ(serverPassword(QStringLiteral("pop.example.net")), "secret2");
    EXPECT_TRUE(boxes().contains("Error updating Accounts record for mailbox <101>. "));
    EXPECT_TRUE(boxes().contains("Unable to update Email Directory on Server!"));

    server.clearFaults();
    server.clearTranscript();
    click(w, QStringLiteral("btnDone"));
    EXPECT_FALSE(w->isVisible());
  });
  dlg.exec();
  EXPECT_EQ(dcmdLines().size(), 1) << dcmdLines().join('\n').toStdString();
  EXPECT_EQ(decrypt(serverPassword(QStringLiteral("pop.example.net"))), "again");
}

} // namespace

// The mail accounts list and the account password dialog: passwords stored enciphered with the
// pass phrase, sent by the contacts window's Done, and readable by the server's e-mail reader.

#include "support_email.h"

#include "mailbox_editor/core/clsCrypto.h"
#include "mailbox_editor/core/modRowChange.h"
#include "mailbox_editor/core/modTLXRecords.h"
#include "mailbox_editor/core/modUtils.h"
#include "mailbox_editor/email_admin/dlgEMailContacts.h"
#include "mailbox_editor/email_admin/dlgMyEmailAccountEdit.h"
#include "mailbox_editor/email_admin/modCacheGrid.h"
#include "platform/net/AnsiText.h"
#include "platform/net/FtpControl.h"
#include "platform/ui/MsgBox.h"
#include "tests/support/ShortTimeouts.h"

#include <QLineEdit>
#include <QSet>

#include <functional>
#include <optional>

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
                               QStringLiteral("Œuvre… “ok” ‘o'k’ \"Š\""), QStringLiteral("p"),
                               QStringLiteral("a longer pass phrase 123")};
  for (const QString &password : passwords) {
    SCOPED_TRACE(password.toStdString());
    QString cached;
    inAccounts([&password, &cached, this](QWidget *list) {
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
      cached = second;
    });
    EXPECT_TRUE(boxes().isEmpty()) << boxes().join('\n').toStdString();
    // The server holds the cipher and salt bytes the cache held, one character per byte.
    const QString stored = serverPassword(QStringLiteral("mail.example.com"));
    const std::optional<QByteArray> storedBytes = plat::net::toAnsi(stored);
    ASSERT_TRUE(storedBytes.has_value());
    EXPECT_EQ(storedBytes->toHex(), clsCrypto::AnsiBytes(cached).toHex());
    EXPECT_EQ(storedBytes->size(), password.size() + 11);
    EXPECT_NE(stored, password);
    EXPECT_EQ(decrypt(stored), password);
    EXPECT_EQ(serverPassword(QStringLiteral("pop.example.net")), "secret2");
    EXPECT_EQ(dcmdLines().filter("UPDATE Accounts").size(), 1);
  }
  // The shipped pass phrase is read as the setting's default (a read stores nothing).
  EXPECT_EQ(dlgMyEmailAccountEdit::AccountPassPhrase(), kPassPhrase);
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

// A cipher text holding a quote, NUL, CR or LF is drawn again: the statement's literal and the
// data service's command line could not carry it. About half of all cipher texts of this length
// hold one of those bytes, so the draws below meet many of them.
TEST_F(Accounts, TheStoredFormNeverHoldsACharacterTheCommandLineCannotCarry) {
  const QString password = QStringLiteral("twenty characters ok");
  QSet<QString> seen;
  for (int i = 0; i < 300; ++i) {
    const QString stored = dlgMyEmailAccountEdit::EncryptPassword(password);
    ASSERT_EQ(stored.size(), password.size() + 11);
    for (const QChar bad : {u'\'', u'"', u'\0', u'\r', u'\n'})
      ASSERT_FALSE(stored.contains(bad)) << i;
    ASSERT_EQ(decrypt(stored), password);
    seen.insert(stored);
  }
  EXPECT_EQ(seen.size(), 300);
}

// So long a password that every one of the hundred cipher texts holds a byte the line cannot
// carry: nothing is stored, neither enciphered nor in clear, and the dialog says so.
TEST_F(Accounts, APasswordNoTryCanEncipherIsReportedAndNothingIsStored) {
  const QString password = QStringLiteral("0123456789").repeated(150);
  inAccounts(
      [&password, this](QWidget *list) {
        editAccount(list, QStringLiteral("mail.example.com"), password, [](QWidget *e) {
          EXPECT_TRUE(e->isVisible());
          click(e, QStringLiteral("btnCancel"));
        });
        EXPECT_EQ(boxes(), QStringList({"Error 5 The password could not be encrypted. editing "
                                        "e-mail account record."}));
        EXPECT_EQ(cachedPassword(QStringLiteral("mail.example.com")), "secret");
        EXPECT_EQ(cacheRows(QStringLiteral("SELECT * FROM tmpAccounts WHERE Changed <> 0")).size(),
                  0);
      },
      QStringLiteral("btnDone"));
  EXPECT_FALSE(dlgEMailContacts::bChanged);
  EXPECT_TRUE(dcmdLines().isEmpty());
  EXPECT_EQ(serverPassword(QStringLiteral("mail.example.com")), "secret");
}

// A password the server holds in the clear form is loaded and kept as it is; only the account
// whose password was changed is sent.
TEST_F(Accounts, AClearFormFromTheServerIsKeptAsItIs) {
  const QString clear = QStringLiteral("#clear#it's \"Été\"");
  serverSql(QStringLiteral("UPDATE Accounts SET LoginPassword = '#clear#it''s \"Été\"' "
                           "WHERE MailServer = 'pop.example.net'"));
  inAccounts([&clear, this](QWidget *list) {
    EXPECT_EQ(cachedPassword(QStringLiteral("pop.example.net")), clear);
    auto *grid = control<CacheGrid>(list, QStringLiteral("DataGrid1"));
    for (int i = 0; i < grid->RecordCount(); ++i) {
      grid->SetCurrentRow(i);
      const QString shown = grid->Text(QStringLiteral("LoginPassword"));
      EXPECT_EQ(shown.count('*'), shown.size());
    }
    editAccount(list, QStringLiteral("mail.example.com"), QStringLiteral("n3w"));
  });
  EXPECT_TRUE(boxes().isEmpty()) << boxes().join('\n').toStdString();
  const QStringList lines = dcmdLines().filter(QStringLiteral("UPDATE Accounts"));
  ASSERT_EQ(lines.size(), 1);
  EXPECT_TRUE(lines.at(0).contains(QStringLiteral("'mail.example.com'")));
  EXPECT_EQ(serverPassword(QStringLiteral("pop.example.net")), clear);
  EXPECT_EQ(decrypt(serverPassword(QStringLiteral("mail.example.com"))), "n3w");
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

// An account whose Enabled is Null is not active: the list and the Active box say "No".
TEST_F(Accounts, ANullEnabledShowsNo) {
  serverSql(
      QStringLiteral("UPDATE Accounts SET Enabled = NULL WHERE MailServer = 'pop.example.net'"));
  inAccounts([](QWidget *list) {
    auto *grid = control<CacheGrid>(list, QStringLiteral("DataGrid1"));
    for (int i = 0; i < grid->RecordCount(); ++i) {
      grid->SetCurrentRow(i);
      if (grid->Value(QStringLiteral("MailServer")).toString() == "pop.example.net")
        break;
    }
    EXPECT_EQ(grid->Text(QStringLiteral("Enabled")), "No");
    onModal(QStringLiteral("dlgMyEmailAccountEdit"), [](QWidget *e) {
      EXPECT_EQ(control<QLineEdit>(e, QStringLiteral("txtMailServerActive"))->text(), "No");
      click(e, QStringLiteral("btnCancel"));
    });
    click(list, QStringLiteral("btnEdit"));
  });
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

// An account password whose enciphered form holds a control character, which the XML rowset of
// the read-back does not carry; its answer lost after the server took it. The read-back cannot
// tell: the window says it may have been stored (never that it was not), and the next Done sends
// it again and closes. The server holds exactly the bytes sent.
TEST_F(Accounts, APasswordTheReadBackCannotCarryIsToldAsNotReadNeverAsNotStored) {
  const suite::test::ShortTimeouts<plat::net::FtpControl> shortTimeouts(1);
  load();
  dlgEMailContacts dlg;
  QString cached;
  QStringList told;
  bool closed = false;
  onModal(QStringLiteral("dlgEMailContacts"), [&](QWidget *w) {
    onModal(QStringLiteral("dlgMyEmailAccounts"), [&](QWidget *list) {
      // The salt makes each enciphering another: typed until one holds a control character.
      for (int i = 0; i < 100 && !ReadBackCannotCarry(cached); ++i) {
        editAccount(list, QStringLiteral("mail.example.com"), QStringLiteral("pw%1").arg(i));
        cached = cachedPassword(QStringLiteral("mail.example.com"));
      }
      click(list, QStringLiteral("btnDone"));
    });
    click(w, QStringLiteral("btn"));
    server.faults().setAnswerFate(QStringLiteral("DCMD SQL UPDATE Accounts"),
                                  sim::SimFaults::AnswerFate::Lost);
    plat::ui::MsgBoxRecorder::clear();
    click(w, QStringLiteral("btnDone"));
    told = boxes();
    server.clearFaults();
    plat::ui::MsgBoxRecorder::clear();
    click(w, QStringLiteral("btnDone"));
    closed = !w->isVisible();
    if (!closed)
      click(w, QStringLiteral("btnCancel"));
  });
  dlg.exec();
  ASSERT_TRUE(ReadBackCannotCarry(cached));
  const QString message = told.join('\n');
  EXPECT_TRUE(message.contains(QLatin1String("on mail.example.com (may have been stored: Done "
                                             "checks first)")))
      << message.toStdString();
  EXPECT_TRUE(closed) << boxes().join('\n').toStdString();
  EXPECT_EQ(serverPassword(QStringLiteral("mail.example.com")), cached);
}

// Such a value loaded from the server and left alone is never written back: the cache holds it
// whole, and a Done that stores another account's password sends nothing for it.
TEST_F(Accounts, AValueTheReadBackCannotCarryIsLoadedWholeAndNeverWrittenBack) {
  serverSql(QStringLiteral("UPDATE Accounts SET LoginPassword = 'ab' || char(1) || 'c' || "
                           "char(31) || 'd' WHERE MailServer = 'mail.example.com'"));
  const QString stored = serverPassword(QStringLiteral("mail.example.com"));
  ASSERT_TRUE(ReadBackCannotCarry(stored));
  inAccounts([this, &stored](QWidget *list) {
    EXPECT_EQ(cachedPassword(QStringLiteral("mail.example.com")), stored);
    editAccount(list, QStringLiteral("pop.example.net"), QStringLiteral("again"));
  });
  EXPECT_TRUE(boxes().isEmpty()) << boxes().join('\n').toStdString();
  EXPECT_EQ(dcmdLines().filter(QStringLiteral("UPDATE Accounts")).size(), 1);
  EXPECT_TRUE(dcmdLines().filter(QStringLiteral("mail.example.com")).isEmpty())
      << dcmdLines().join('\n').toStdString();
  EXPECT_EQ(serverPassword(QStringLiteral("mail.example.com")), stored);
}

} // namespace

// The personal e-mail windows' waits on the data service x what a user does meanwhile: the
// contacts window's Done under My Accounts (whose password change Done would not send) and under
// a close, against a data service silent from Done's first statement. My Accounts is refused
// while Done waits, a close cuts the wait short with no box, nothing of the wait is stored
// twice, and Done goes through once the server behaves.

#include "support_email.h"

#include "mailbox_editor/core/modStoreRun.h"
#include "mailbox_editor/email_admin/dlgEMailContacts.h"
#include "mailbox_editor/email_admin/modCacheGrid.h"
#include "platform/net/FtpControl.h"
#include "platform/ui/MsgBox.h"
#include "tests/support/ShortTimeouts.h"
#include "tests/support/WaitActions.h"

#include <QApplication>
#include <QDialog>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace {

using namespace tlx;
using namespace email_test;
using suite::test::WaitAction;

class EmailWaits : public EmailTest {};

TEST_F(EmailWaits, ContactsDoneKeepsMyAccountsOffItsUpload) {
  const suite::test::ShortTimeouts<plat::net::FtpControl> shortTimeouts(2);
  for (WaitAction action : {WaitAction::Other, WaitAction::Close}) {
    SCOPED_TRACE(suite::test::waitActionName(action));
    load();
    const QStringList passwordsBefore = [this] {
      QStringList out;
      for (const QVariantMap &r :
           serverRows(QStringLiteral("SELECT LoginPassword FROM Accounts ORDER BY RecordId")))
        out << r.value(QStringLiteral("LoginPassword")).toString();
      return out;
    }();
    dlgEMailContacts dlg;
    bool accountsEnabled = true;
    bool accountsOpened = false;
    qint64 sinceClose = -1;
    std::shared_ptr<suite::test::WaitActionState> acted;
    onModal(QStringLiteral("dlgEMailContacts"), [&](QWidget *w) {
      onModal(QStringLiteral("dlgEmailContact"), [](QWidget *e) {
        type(e, QStringLiteral("txtFirstname"), QStringLiteral("Pat"));
        type(e, QStringLiteral("txtLastname"), QStringLiteral("Young"));
        type(e, QStringLiteral("txtPriorityNum"), QStringLiteral("4"));
        type(e, QStringLiteral("txtEmailAddress"), QStringLiteral("pat@x"));
        type(e, QStringLiteral("txtPhoneNumber"), QStringLiteral("5558888"));
        click(e, QStringLiteral("btnDone"));
        if (e->isVisible())
          click(e, QStringLiteral("btnCancel"));
      });
      click(w, QStringLiteral("btnAdd"));
      auto *accounts = control<QPushButton>(w, QStringLiteral("btn"));
      ASSERT_TRUE(accounts->isEnabled());

      server.clearTranscript();
      server.setSilentFrom(QStringLiteral("DCMD"));
      plat::ui::MsgBoxRecorder::clear();
      acted = suite::test::actWhenSeen(
          server, QStringLiteral("ftp"), QStringLiteral("DCMD"), action, w, [&, accounts] {
            accountsEnabled = accounts->isEnabled();
            // Were it to open, the accounts window would change the password; it must not.
            onModal(QStringLiteral("dlgMyEmailAccounts"), [&accountsOpened](QWidget *a) {
              accountsOpened = true;
              click(a, QStringLiteral("btnCancel"));
            });
            QTest::mouseClick(accounts, Qt::LeftButton);
            accounts->click();
          });
      click(w, QStringLiteral("btnDone"));
      sinceClose = acted->closedAt.isValid() ? acted->closedAt.elapsed() : -1;
      server.clearFaults();
      if (action == WaitAction::Close) {
        plat::ui::waitFor([w] { return !w->isVisible(); }, 2000);
        return;
      }
      EXPECT_TRUE(w->isVisible()) << "the failed Done keeps the window for another";
      EXPECT_TRUE(accounts->isEnabled()) << "My Accounts is usable again after the wait";
      plat::ui::MsgBoxRecorder::clear();
      server.clearTranscript();
      click(w, QStringLiteral("btnDone"));
      EXPECT_FALSE(w->isVisible());
    });
    const int result = dlg.exec();
    suite::test::cancelModalWaits();
    ASSERT_TRUE(acted && acted->fired);
    EXPECT_FALSE(accountsOpened) << "My Accounts is refused while Done waits";
    if (action == WaitAction::Other) {
      EXPECT_FALSE(accountsEnabled);
      EXPECT_EQ(result, QDialog::Accepted);
      EXPECT_EQ(serverRows(QStringLiteral("SELECT * FROM EmailDirectory WHERE LastName = 'YOUNG'"))
                    .size(),
                1)
          << "the contact stored once";
    } else {
      EXPECT_TRUE(acted->visibleAfterClose);
      EXPECT_GE(sinceClose, 0);
      // The close waits for the change's outcome (its INSERT left: one reply time-out), and the
      // outcome is told, never hidden; the window that goes keeps nothing it did not store.
      EXPECT_LT(sinceClose, 3500) << "the close waits at most the reply time-out";
      EXPECT_EQ(result, QDialog::Rejected);
      EXPECT_EQ(boxes(), QStringList{StoreRun::LossMessage(
                             {},
                             {"contact <YOUNG:PAT> added (may have been stored: Done checks "
                              "first)"},
                             StoreRun::Account::Lost, true)});
    }
    QStringList passwordsAfter;
    for (const QVariantMap &r :
         serverRows(QStringLiteral("SELECT LoginPassword FROM Accounts ORDER BY RecordId")))
      passwordsAfter << r.value(QStringLiteral("LoginPassword")).toString();
    EXPECT_EQ(passwordsAfter, passwordsBefore);
  }
}

// A cell being typed in the contacts grid when the user presses a command's key (Alt+D for Done,
// Alt+E for the editor) is kept, as it is when the command is clicked: Done sends it, and the
// editor shows it and its Done keeps it.
TEST_F(EmailWaits, AKeyCommandKeepsTheCellBeingTyped) {
  const struct {
    const char *name;
    char key;
    bool editor; // the command opens the contact's editor
  } rows[] = {{"Alt+D, Done", 'D', false}, {"Alt+E, the editor", 'E', true}};
  for (const auto &row : rows) {
    SCOPED_TRACE(row.name);
    load();
    dlgEMailContacts dlg;
    QString shownInEditor;
    onModal(QStringLiteral("dlgEMailContacts"), [&](QWidget *w) {
      w->activateWindow();
      ASSERT_TRUE(plat::ui::waitFor([w] { return QApplication::activeWindow() == w; }, 5000));
      auto *g = control<CacheGrid>(w, QStringLiteral("DataGrid1"));
      int green = -1;
      for (int i = 0; i < g->RecordCount(); ++i)
        if (g->ValueAt(i, QStringLiteral("LastName")).toString() == QStringLiteral("GREEN"))
          green = i;
      ASSERT_GE(green, 0);
      g->SetCurrentRow(green);
      const QModelIndex index = g->model()->index(g->CurrentRow(), 8); // the phone number
      g->setCurrentIndex(index);
      g->edit(index);
      auto *cell = g->viewport()->findChild<QLineEdit *>();
      ASSERT_NE(cell, nullptr);
      cell->selectAll();
      QTest::keyClicks(cell, QStringLiteral("5559999"));
      if (row.editor)
        onModal(QStringLiteral("dlgEmailContact"), [&shownInEditor](QWidget *e) {
          shownInEditor = control<QLineEdit>(e, QStringLiteral("txtPhoneNumber"))->text();
          click(e, QStringLiteral("btnDone"));
        });
      QTest::keyClick(w, row.key, Qt::AltModifier);
      if (row.editor) {
        ASSERT_TRUE(plat::ui::waitFor([&] { return !shownInEditor.isEmpty(); }, 5000));
        plat::ui::pause(100);
        click(w, QStringLiteral("btnDone"));
      }
    });
    EXPECT_EQ(dlg.exec(), QDialog::Accepted);
    if (row.editor) {
      EXPECT_EQ(shownInEditor, QStringLiteral("5559999"));
    }
    const QList<QVariantMap> stored = serverRows(
        QStringLiteral("SELECT PhoneNumber FROM EmailDirectory WHERE LastName = 'GREEN'"));
    ASSERT_EQ(stored.size(), 1);
    EXPECT_EQ(stored.first().value(QStringLiteral("PhoneNumber")).toString(),
              QStringLiteral("5559999"));
  }
}

// A text a cell refuses holds the command that made the cell end: the warning is shown before
// the command goes on, the command stops, and the refused cell is the current one, to be typed
// again. Walked over every command of the contacts window but Cancel, by click and by its key, with
// a priority that is no number and an emptied last name.
// A key's command clicks at once: a delayed click would run after the walk had gone on, inside
// the next Done's wait, and open its window there with no one to answer it.
TEST_F(EmailWaits, ARefusedCellHoldsEveryCommand) {
  const struct {
    const char *button;
    char key;          // 0: clicked
    const char *opens; // the window the command would open
  } commands[] = {{"btnDone", 0, nullptr},
                  {"btnDone", 'D', nullptr},
                  {"btnAdd", 'A', "dlgEmailContact"},
                  {"btnEdit", 0, "dlgEmailContact"},
                  {"btnRemove", 0, nullptr},
                  {"btnEmailResponses", 'P', "dlgEMailResponses"},
                  {"btn", 'M', "dlgMyEmailAccounts"}};
  const struct {
    int column;
    const char *text;
    const char *warning;
  } cells[] = {{6, "abc", "Priority must be a whole number from -32768 to 32767!"},
               {3, "", "Lastname and Firstname cannot be blank!"}};
  for (const auto &command : commands) {
    for (const auto &cell : cells) {
      SCOPED_TRACE(std::string(command.button) + (command.key ? " by its key" : " clicked") +
                   ", cell \"" + cell.text + "\"");
      load();
      dlgEMailContacts dlg;
      bool bOpened = false;
      onModal(QStringLiteral("dlgEMailContacts"), [&](QWidget *w) {
        w->activateWindow();
        ASSERT_TRUE(plat::ui::waitFor([w] { return QApplication::activeWindow() == w; }, 5000));
        auto *g = control<CacheGrid>(w, QStringLiteral("DataGrid1"));
        for (int i = 0; i < g->RecordCount(); ++i)
          if (g->ValueAt(i, QStringLiteral("LastName")).toString() == QStringLiteral("GREEN"))
            g->SetCurrentRow(i);
        const QModelIndex index = g->model()->index(g->CurrentRow(), cell.column);
        g->setCurrentIndex(index);
        g->edit(index);
        auto *editor = g->viewport()->findChild<QLineEdit *>();
        ASSERT_NE(editor, nullptr);
        editor->selectAll();
        QTest::keyClick(editor, Qt::Key_Backspace);
        QTest::keyClicks(editor, QLatin1String(cell.text));
        if (command.opens)
          onModal(QLatin1String(command.opens), [&bOpened](QWidget *opened) {
            bOpened = true;
            opened->close();
          });
        plat::ui::MsgBoxRecorder::clear();
        if (command.key)
          QTest::keyClick(w, command.key, Qt::AltModifier);
        else
          QTest::mouseClick(control<QPushButton>(w, QLatin1String(command.button)), Qt::LeftButton);
        QApplication::processEvents();
        if (command.opens && !bOpened)
          suite::test::cancelModalWaits();
        EXPECT_FALSE(bOpened);
        EXPECT_TRUE(w->isVisible());
        EXPECT_EQ(plat::ui::MsgBoxRecorder::texts(), QStringList{QLatin1String(cell.warning)});
        // The refused cell is the current one, to be typed again.
        EXPECT_EQ(g->currentIndex().column(), cell.column);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        g->edit(g->currentIndex());
        auto *again = g->viewport()->findChild<QLineEdit *>();
        ASSERT_NE(again, nullptr);
        again->selectAll();
        QTest::keyClicks(again, cell.column == 6 ? QStringLiteral("7") : QStringLiteral("GREENE"));
        QTest::keyClick(again, Qt::Key_Return);
        QApplication::processEvents();
        plat::ui::MsgBoxRecorder::clear();
        click(w, QStringLiteral("btnDone"));
        EXPECT_TRUE(plat::ui::MsgBoxRecorder::texts().isEmpty())
            << plat::ui::MsgBoxRecorder::texts().join('\n').toStdString();
        if (w->isVisible())
          click(w, QStringLiteral("btnCancel"));
      });
      EXPECT_EQ(dlg.exec(), QDialog::Accepted);
      // What the user corrected reaches the server, nothing else.
      const QVariantMap stored =
          serverRow(QStringLiteral("SELECT LastName, PriorityNum FROM EmailDirectory WHERE "
                                   "Mailbox = '101' AND DirType = 'P' AND UniqueID = 5"));
      EXPECT_EQ(stored.value("LastName").toString(),
                cell.column == 6 ? QStringLiteral("GREEN") : QStringLiteral("GREENE"));
      EXPECT_EQ(stored.value("PriorityNum").toInt(), cell.column == 6 ? 7 : 3);
      serverSql(QStringLiteral(
          "UPDATE EmailDirectory SET LastName = 'GREEN', PriorityNum = 3 WHERE UniqueID = 5"));
    }
  }
}

} // namespace

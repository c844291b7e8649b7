// The e-mail master list and its entry editor against the simulator: the mailboxes imported on
// opening, what Done sends and leaves on the server, the editor's checks, Cancel's name
// synchronisation, and an upload that fails.

#include "support_admin.h"

#include "mailbox_editor/core/modStoreRun.h"
#include "mailbox_editor/core/modTLXGlobals.h"
#include "mailbox_editor/core/modUtils.h"
#include "mailbox_editor/email_admin/dlgMasterEmail.h"
#include "mailbox_editor/email_admin/dlgMasterEmails.h"
#include "mailbox_editor/email_admin/modCacheGrid.h"
#include "platform/net/FtpControl.h"
#include "platform/ui/MsgBox.h"
#include "tests/support/ShortTimeouts.h"
#include "tests/support/SimRows.h"
#include "tests/support/WaitActions.h"
#include "tools/server_sim/SimFaults.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QRegularExpression>
#include <QTest>

#include <functional>
#include <memory>

namespace {

using namespace tlx;
using namespace admin_test;

const QString kList = QStringLiteral("dlgMasterEmails");
const QString kEditor = QStringLiteral("dlgMasterEmail");
// The Done's one read of each table it writes or names, before its first write: of a few entries
// written, the mailboxes they name, and their own rows and those of the mailboxes.
QStringList doneReads(const QString &mailboxes, const QString &ids) {
  return {
      QStringLiteral("DCMD XMLS TLXReadBack SELECT MAILBOX FROM MBXEXT WHERE Trim(MAILBOX) IN (") +
          mailboxes + QLatin1Char(')'),
      QStringLiteral("DCMD XMLS TLXReadBack SELECT * FROM EmailDirectory WHERE ") +
          (ids.isEmpty() ? QString()
                         : QStringLiteral("Trim(UniqueID) IN (") + ids + QStringLiteral(") OR ")) +
          QStringLiteral("Trim(Mailbox) IN (") + mailboxes + QLatin1Char(')')};
}

class MasterList : public AdminTest {
protected:
  int run(const std::function<void(QWidget *, CacheGrid *)> &script) {
    loadMasterList();
    dlgMasterEmails dlg;
    onModal(kList, [&script](QWidget *w) { script(w, control<CacheGrid>(w, "DataGrid1")); });
    return dlg.exec();
  }
};

void fillEntry(QWidget *e, const QString &first, const QString &last, const QString &email,
               const QString &phone) {
  type(e, "txtFirstname", first);
  type(e, "txtLastname", last);
  type(e, "txtEmailAddress", email);
  type(e, "txtPhoneNumber", phone);
}

TEST_F(MasterList, ImportAddEditRemoveAndUpload) {
  const int result = run([](QWidget *w, CacheGrid *grid) {
    auto *list = static_cast<dlgMasterEmails *>(w);
    EXPECT_EQ(w->windowTitle(), "E-mail Master List - ADA ADMIN - 100 ");
    // 103 and 110 had no mailbox entry: imported as new.
    EXPECT_TRUE(list->bChanged);
    EXPECT_EQ(columnTexts(grid, "LastName"), QStringList({"ADMIN", "BROWN", "CHAN", "GREEN",
                                                          "JONES", "O'BRIEN", "SMITH", "WHITE"}));
    selectRow(grid, "LastName", "SMITH");
    EXPECT_EQ(grid->Text("EmailPushEnabled"), "Yes");

    // A new System entry.
    onModal(kEditor, [](QWidget *e) {
      auto *type = control<QComboBox>(e, "cboDirType");
      EXPECT_EQ(type->count(), 2);
      EXPECT_EQ(type->currentText(), "System");
      EXPECT_EQ(control<QLineEdit>(e, "txtPriorityNum")->text(), "1");
      EXPECT_FALSE(control<QWidget>(e, "ckbEmailPushEnabled")->isVisible());
      fillEntry(e, "Front", "de\"sk", "desk@example.com", "100");
      QLineEdit *priority = control<QLineEdit>(e, "txtPriorityNum");
      priority->selectAll();
      QTest::keyClicks(priority, "x7");
      QTest::keyClick(priority, Qt::Key_Backspace);
      QTest::keyClicks(priority, "35");
      EXPECT_EQ(priority->text(), "73");
      auto *mailbox = control<QComboBox>(e, "cboTemplateMailbox");
      mailbox->setCurrentIndex(mailbox->findText("102:", Qt::MatchStartsWith));
      picture(e);
      click(e, "btnDone");
    });
    click(w, "btnAdd");

    // The administrator's own mailbox entry: names and Push Vmail.
    selectRow(grid, "LastName", "ADMIN");
    onModal(kEditor, [](QWidget *e) {
      EXPECT_FALSE(control<QWidget>(e, "cboDirType")->isEnabled());
      EXPECT_EQ(control<QComboBox>(e, "cboDirType")->currentText(), "Mailbox");
      EXPECT_TRUE(control<QComboBox>(e, "cboTemplateMailbox")->currentText().startsWith("100:"));
      EXPECT_TRUE(control<QWidget>(e, "ckbEmailPushEnabled")->isVisible());
      type(e, "txtFirstname", "Adele");
      click(e, "ckbEmailPushEnabled");
      click(e, "btnDone");
    });
    click(w, "btnEdit");

    // A personal entry goes.
    selectRow(grid, "LastName", "GREEN");
    click(w, "btnRemove");
    picture(w);
    click(w, "btnDone");
  });
  EXPECT_EQ(result, QDialog::Accepted);
  EXPECT_EQ(boxes(), QStringList{"Are you sure you want to delete email contact "
                                 "<GREEN:BOB:bob@example.net> ?"});

  QStringList lines = dcmdLines();
  ASSERT_EQ(lines.size(), 8) << lines.join('\n').toStdString();
  EXPECT_EQ(lines.mid(0, 2),
            doneReads(QStringLiteral("'100', '102', '103', '110'"), QStringLiteral("'1'")));
  lines.remove(0, 2);
  EXPECT_EQ(lines.at(0), "DCMD SQL DELETE * FROM EmailDirectory WHERE EmailDirectory.UniqueID = 5");
  // The entry and its mailbox row get only what the user changed.
  EXPECT_EQ(lines.at(1), "DCMD SQL UPDATE EmailDirectory SET EmailDirectory.Firstname = 'ADELE', "
                         "EmailDirectory.EmailPushEnabled = True WHERE "
                         "(((EmailDirectory.UniqueID) = 1))");
  EXPECT_EQ(lines.at(2), "DCMD SQL UPDATE MBXEXT SET MBXEXT.FIRSTNAME = 'ADELE' WHERE "
                         "((MBXEXT.MAILBOX)='100')");
  EXPECT_EQ(lines.at(3), "DCMD SQL INSERT INTO EmailDirectory (Mailbox, PriorityNum, LastName, "
                         "FirstName, DirKey, DirType, EmailAddress, PhoneNumber, "
                         "EmailPushEnabled) VALUES ('103', 1, 'O''BRIEN', 'PAT', '627436', 'M', "
                         "'', ' ', False) ");
  EXPECT_TRUE(lines.at(4).contains("VALUES ('110', 1, 'CHAN', 'LEE', '2426', 'M', '', ' ', False)"))
      << lines.at(4).toStdString();
  EXPECT_EQ(lines.at(5), "DCMD SQL INSERT INTO EmailDirectory (Mailbox, PriorityNum, LastName, "
                         "FirstName, DirKey, DirType, EmailAddress, PhoneNumber, "
                         "EmailPushEnabled) VALUES ('102', 73, 'DESK', 'FRONT', '3375', 'S', "
                         "'desk@example.com', '100', False) ");

  EXPECT_EQ(gstrMailboxCaption, " ADELE ADMIN - 100 ");
  EXPECT_EQ(serverRow("SELECT FIRSTNAME FROM MBXEXT WHERE MAILBOX = '100'").value("FIRSTNAME"),
            "ADELE");
  EXPECT_TRUE(serverRows("SELECT * FROM EmailDirectory WHERE LastName = 'GREEN'").isEmpty());
  EXPECT_EQ(serverRows("SELECT * FROM EmailDirectory WHERE DirType = 'M'").size(), 5);
  EXPECT_EQ(serverRow("SELECT EmailPushEnabled FROM EmailDirectory WHERE Mailbox = '100' AND "
                      "DirType = 'M'")
                .value("EmailPushEnabled")
                .toInt(),
            -1);
}

TEST_F(MasterList, EditorChecksKeepTheEditorOpen) {
  struct Case {
    const char *first, *last, *email, *phone, *mailbox, *message;
  };
  const Case cases[] = {
      {"", "X", "a@b", "1", "101", "Lastname and Firstname cannot be blank!"},
      {"X", "", "a@b", "1", "101", "Lastname and Firstname cannot be blank!"},
      {"X", "Y", "", "1", "101", "E-mail address cannot be blank!!"},
      {"X", "Y", "a@b", "", "101", "Phone number cannot be blank!!"},
      {"X", "Y", "a@b", "1", "",
       "Template mailbox not found!  You must select a template, or Cancel."},
      // The upload sends Windows-1252 alone.
      {"\u0141ukasz", "Y", "a@b", "1", "101",
       "The first name holds a character that cannot be stored."},
      {"X", "Y", "a@b", "\u260e 1", "101",
       "The phone number holds a character that cannot be stored."},
  };
  serverSql("INSERT INTO EmailDirectory (Mailbox, DirType, LastName, FirstName, DirKey, "
            "PriorityNum, EmailAddress, PhoneNumber) VALUES ('102', 'S', 'DESK', 'FRONT', "
            "'3375', 1, 'desk@example.com', '100')");
  run([&cases](QWidget *w, CacheGrid *grid) {
    for (const Case &c : cases) {
      plat::ui::MsgBoxRecorder::clear();
      onModal(kEditor, [&c](QWidget *e) {
        fillEntry(e, c.first, c.last, c.email, c.phone);
        auto *mailbox = control<QComboBox>(e, "cboTemplateMailbox");
        mailbox->setCurrentIndex(mailbox->findText(QString(c.mailbox) + ":", Qt::MatchStartsWith));
        click(e, "btnDone");
        EXPECT_TRUE(e->isVisible()) << c.message;
        click(e, "btnCancel");
      });
      click(w, "btnAdd");
      EXPECT_EQ(boxes(), QStringList{c.message});
    }
    // An S entry shows no mailbox and no Push Vmail.
    selectRow(grid, "LastName", "DESK");
    onModal(kEditor, [](QWidget *e) {
      EXPECT_EQ(control<QComboBox>(e, "cboDirType")->currentText(), "System");
      EXPECT_EQ(control<QComboBox>(e, "cboTemplateMailbox")->currentIndex(), -1);
      EXPECT_FALSE(control<QWidget>(e, "ckbEmailPushEnabled")->isVisible());
      click(e, "btnCancel");
    });
    click(w, "btnEdit");
    // A P entry shows its mailbox; an edit may clear the phone; an empty priority is 0.
    selectRow(grid, "LastName", "WHITE");
    onModal(kEditor, [](QWidget *e) {
      EXPECT_EQ(control<QComboBox>(e, "cboTemplateMailbox")->currentText().left(4), "102:");
      EXPECT_FALSE(control<QWidget>(e, "ckbEmailPushEnabled")->isVisible());
      type(e, "txtPhoneNumber", "");
      type(e, "txtPriorityNum", "");
      click(e, "btnDone");
    });
    click(w, "btnEdit");
    selectRow(grid, "LastName", "WHITE");
    EXPECT_EQ(grid->Text("PriorityNum"), "0");
    EXPECT_EQ(grid->Text("PhoneNumber"), "");
    EXPECT_EQ(grid->Text("Changed"), "-1");
    // Closing the window by its close box sends nothing.
    w->close();
  });
  EXPECT_TRUE(dcmdLines().isEmpty());
}

TEST_F(MasterList, CancelSynchronisesNamesOnTheServer) {
  run([this](QWidget *w, CacheGrid *) {
    serverSql("UPDATE EmailDirectory SET FirstName = 'JACK' WHERE Mailbox = '101' AND "
              "DirType = 'M'");
    server.setRefuseLogin(true);
    click(w, "btnCancel");
    EXPECT_TRUE(w->isVisible());
    EXPECT_EQ(
        boxes(),
        QStringList{"Unable to connect to server to synchronize EmailDirectory with MBXEXT."});
    EXPECT_TRUE(control<QWidget>(w, "btnCancel")->isEnabled());
    server.setRefuseLogin(false);
    click(w, "btnCancel");
  });
  const QStringList lines = dcmdLines();
  ASSERT_EQ(lines.size(), 1);
  EXPECT_TRUE(lines.at(0).startsWith("DCMD SQL UPDATE EmailDirectory LEFT JOIN MBXEXT ON "
                                     "EmailDirectory.MailBox = MBXEXT.MAILBOX SET "));
  EXPECT_EQ(serverRow("SELECT FirstName FROM EmailDirectory WHERE Mailbox = '101' AND "
                      "DirType = 'M'")
                .value("FirstName"),
            "JOHN");
}

TEST_F(MasterList, NamesOutOfLineAreMarkedAndApostrophesKept) {
  serverSql("UPDATE EmailDirectory SET LastName = 'smith' WHERE Mailbox = '101' AND "
            "DirType = 'M'");
  serverSql("UPDATE MBXEXT SET DIRKEY = '1' WHERE MAILBOX = '102'");
  serverSql("INSERT INTO MBXEXT (MAILBOX, EXTENSION) VALUES ('130', '130')");
  serverSql("INSERT INTO MBXEXT (MAILBOX, EXTENSION, FIRSTNAME) VALUES ('131', '131', 'Solo')");
  run([](QWidget *w, CacheGrid *grid) {
    // Case alone is no difference; a key that differs is.
    selectRow(grid, "MailBox", "101");
    EXPECT_EQ(grid->Text("Changed"), "0");
    selectRow(grid, "MailBox", "102");
    EXPECT_EQ(grid->Text("Changed"), "-1");
    EXPECT_EQ(grid->Text("DirKey"), "1");
    selectRow(grid, "MailBox", "103");
    EXPECT_EQ(grid->Text("LastName"), "O'BRIEN");
    EXPECT_EQ(grid->Text("Changed"), "0");
    // No names: not imported; a first name alone gives the key and a blank last name.
    EXPECT_FALSE(columnTexts(grid, "MailBox").contains("130"));
    selectRow(grid, "MailBox", "131");
    EXPECT_EQ(grid->Text("LastName"), " ");
    EXPECT_EQ(grid->Text("DirKey"), MakeDirKey("Solo"));
    click(w, "btnCancel");
  });
}

// After a Done the server took only in part, the entries that Done inserted are addressed by
// the server's own numbers: an edit and a removal reach those entries and no other.
TEST_F(MasterList, FailedUploadKeepsTheEditsAndSendsOnlyWhatFailed) {
  run([this](QWidget *w, CacheGrid *grid) {
    auto *list = static_cast<dlgMasterEmails *>(w);
    onModal(kEditor, [](QWidget *e) {
      fillEntry(e, "Front", "Desk", "desk@example.com", "100");
      auto *mailbox = control<QComboBox>(e, "cboTemplateMailbox");
      mailbox->setCurrentIndex(mailbox->findText("102:", Qt::MatchStartsWith));
      click(e, "btnDone");
    });
    click(w, "btnAdd");
    selectRow(grid, "LastName", "BROWN");
    click(w, "btnRemove");
    server.setErrorReply("DCMD SQL INSERT INTO EmailDirectory (Mailbox, PriorityNum, LastName, "
                         "FirstName, DirKey, DirType, EmailAddress, PhoneNumber, "
                         "EmailPushEnabled) VALUES ('110'",
                         "500 Server Error: Disk full");
    plat::ui::MsgBoxRecorder::clear();
    click(w, "btnDone");
    EXPECT_TRUE(w->isVisible());
    EXPECT_TRUE(boxes().contains("Error adding EmailDirectory record for mailbox <110>"))
        << boxes().join('\n').toStdString();
    EXPECT_TRUE(list->RemovedEntries().isEmpty());
    EXPECT_TRUE(list->bChanged);

    // Both entries that Done inserted: 103's mailbox entry goes, the desk entry changes.
    selectRow(grid, "MailBox", "103");
    click(w, "btnRemove");
    selectRow(grid, "LastName", "DESK");
    onModal(kEditor, [](QWidget *e) {
      type(e, "txtPhoneNumber", "200");
      click(e, "btnDone");
    });
    click(w, "btnEdit");

    server.clearFaults();
    server.clearTranscript();
    click(w, "btnDone");
  });
  const int idDesk = serverRow("SELECT UniqueID FROM EmailDirectory WHERE LastName = 'DESK'")
                         .value("UniqueID")
                         .toInt();
  QStringList lines = dcmdLines();
  ASSERT_EQ(lines.size(), 5) << lines.join('\n').toStdString();
  EXPECT_EQ(lines.mid(0, 2), doneReads(QStringLiteral("'102', '110'"), QStringLiteral("'8'")));
  lines.remove(0, 2);
  EXPECT_EQ(lines.at(0), "DCMD SQL DELETE * FROM EmailDirectory WHERE EmailDirectory.UniqueID = 7");
  EXPECT_EQ(lines.filter("VALUES ('110'").size(), 1) << lines.join('\n').toStdString();
  EXPECT_EQ(lines.filter(QString("WHERE (((EmailDirectory.UniqueID) = %1))").arg(idDesk)).size(), 1)
      << lines.join('\n').toStdString();
  EXPECT_EQ(serverRows("SELECT * FROM EmailDirectory WHERE DirType = 'M'").size(), 4);
  EXPECT_EQ(serverRow("SELECT LastName FROM EmailDirectory WHERE Mailbox = '110' AND "
                      "DirType = 'M'")
                .value("LastName"),
            "CHAN");
  EXPECT_TRUE(serverRows("SELECT * FROM EmailDirectory WHERE Mailbox = '103'").isEmpty());
  EXPECT_EQ(serverRow("SELECT PhoneNumber FROM EmailDirectory WHERE LastName = 'DESK'")
                .value("PhoneNumber"),
            "200");
  EXPECT_TRUE(serverRows("SELECT * FROM EmailDirectory WHERE LastName = 'BROWN'").isEmpty());
}

// A Done whose extract the server refused leaves the entry it inserted unnumbered. Removed then,
// the entry keeps the cache's own number (below zero, never a server entry's): the next Done
// finds the entry on the server and deletes it there, by the server's number.
TEST_F(MasterList, ARemovedEntryNumberedAsOnTheServerIsDeletedThere) {
  qlonglong serverId = -1;
  run([this, &serverId](QWidget *w, CacheGrid *grid) {
    server.setErrorReply("DCMD SQL INSERT INTO EmailDirectory (Mailbox, PriorityNum, LastName, "
                         "FirstName, DirKey, DirType, EmailAddress, PhoneNumber, "
                         "EmailPushEnabled) VALUES ('110'",
                         "500 Server Error: Disk full");
    server.setErrorReply("DCMD SQL SELECT EmailDirectory.* INTO tmpEmailDirectory",
                         "500 Server Error: Disk full");
    click(w, "btnDone");
    ASSERT_TRUE(w->isVisible());
    selectRow(grid, "MailBox", "103");
    EXPECT_LT(grid->Value("UniqueID").toLongLong(), 0);
    serverId = serverRow("SELECT UniqueID FROM EmailDirectory WHERE Mailbox = '103'")
                   .value("UniqueID")
                   .toLongLong();
    EXPECT_GT(serverId, 0);
    click(w, "btnRemove");

    server.clearFaults();
    for (int done = 0; done < 2 && w->isVisible(); ++done) {
      plat::ui::MsgBoxRecorder::clear();
      click(w, "btnDone");
      EXPECT_TRUE(boxes().isEmpty()) << boxes().join('\n').toStdString();
    }
    EXPECT_FALSE(w->isVisible());
  });
  EXPECT_TRUE(dcmdLines().contains(
      QString("DCMD SQL DELETE * FROM EmailDirectory WHERE EmailDirectory.UniqueID = %1")
          .arg(serverId)))
      << dcmdLines().join('\n').toStdString();
  EXPECT_TRUE(serverRows("SELECT * FROM EmailDirectory WHERE Mailbox = '103'").isEmpty());
  EXPECT_EQ(serverRows("SELECT * FROM EmailDirectory WHERE Mailbox = '110'").size(), 1);
}

// A value the server holds reaches it again unchanged when another field is edited, however
// long it is; a Null Push Vmail shows "No"; Esc leaves the list as it is.
TEST_F(MasterList, StoredValuesStayAsTheServerHasThem) {
  const QString address = QString(70, 'a') + "@example.com"; // 82 characters
  serverSql("UPDATE EmailDirectory SET EmailAddress = '" + address +
            "', PriorityNum = 100, EmailPushEnabled = NULL WHERE Mailbox = '102' AND "
            "DirType = 'M'");
  run([](QWidget *w, CacheGrid *grid) {
    selectRow(grid, "LastName", "JONES");
    EXPECT_EQ(grid->Text("EmailPushEnabled"), "No");
    QTest::keyClick(w, Qt::Key_Escape);
    EXPECT_TRUE(w->isVisible());
    onModal(kEditor, [](QWidget *e) {
      type(e, "txtFirstname", "Maria");
      click(e, "btnDone");
    });
    click(w, "btnEdit");
    click(w, "btnDone");
  });
  const QVariantMap row =
      serverRow("SELECT * FROM EmailDirectory WHERE Mailbox = '102' AND DirType = 'M'");
  EXPECT_EQ(row.value("FirstName"), "MARIA");
  EXPECT_EQ(row.value("EmailAddress"), address);
  EXPECT_EQ(row.value("PriorityNum").toInt(), 100);
}

// A server that goes silent in the middle of the upload: one deadline, then one message naming
// what was stored and what was not; nothing more is sent, and the next Done sends the rest.
TEST_F(MasterList, ALostConnectionStopsTheUploadWithOneMessage) {
  const suite::test::ShortTimeouts<plat::net::FtpControl> shortTimeouts(1);
  run([this](QWidget *w, CacheGrid *grid) {
    selectRow(grid, "LastName", "GREEN");
    click(w, "btnRemove");
    server.setSilentFrom("DCMD SQL INSERT");
    plat::ui::MsgBoxRecorder::clear();
    click(w, "btnDone");
    EXPECT_TRUE(w->isVisible());
    EXPECT_EQ(boxes(),
              QStringList{StoreRun::LossMessage(
                  {"entry <5> removed"}, {"entry <O'BRIEN:PAT> added", "entry <CHAN:LEE> added"})});
    // The removal, the INSERT whose answer did not come, and its read-back on a log-on of its
    // own (the server does not hold it: not stored); then the removal counted done is read back
    // too, since a lost connection may have carried an answer that was not its own.
    QStringList sent = dcmdLines();
    ASSERT_EQ(sent.size(), 6) << sent.join('\n').toStdString();
    EXPECT_EQ(sent.mid(0, 2), doneReads(QStringLiteral("'103', '110'"), QStringLiteral("")));
    sent.remove(0, 2);
    EXPECT_TRUE(sent.at(2).startsWith("DCMD SQL SELECT EmailDirectory.* INTO tmpEmailDirectory"));
    // What was counted done, read back by one read of its table.
    EXPECT_EQ(sent.at(3), "DCMD XMLS TLXReadBack SELECT * FROM EmailDirectory");

    server.clearFaults();
    server.clearTranscript();
    plat::ui::MsgBoxRecorder::clear();
    click(w, "btnDone");
    EXPECT_FALSE(w->isVisible());
    EXPECT_TRUE(boxes().isEmpty()) << boxes().join('\n').toStdString();
  });
  QStringList lines = dcmdLines();
  ASSERT_EQ(lines.size(), 4) << lines.join('\n').toStdString();
  EXPECT_EQ(lines.mid(0, 2), doneReads(QStringLiteral("'103', '110'"), QStringLiteral("")));
  lines.remove(0, 2);
  EXPECT_TRUE(lines.at(0).contains("VALUES ('103'"));
  EXPECT_TRUE(lines.at(1).contains("VALUES ('110'"));
  EXPECT_EQ(serverRows("SELECT * FROM EmailDirectory WHERE DirType = 'M'").size(), 5);
  EXPECT_TRUE(serverRows("SELECT * FROM EmailDirectory WHERE LastName = 'GREEN'").isEmpty());
}

// Two administrators: the other removes mailbox 102 while this one's master list is open; this
// one adds a Private entry for 102 and edits 102's mailbox entry, then Done. Nothing is stored for
// 102 (its next owner would inherit it), each row is named in a refusal in words, before anything
// of it is sent, and the window keeps the edits, as for any refusal.
TEST_F(MasterList, RowsOfAMailboxRemovedMeanwhileAreRefused) {
  run([this](QWidget *w, CacheGrid *grid) {
    removedMeanwhile("102");
    onModal(kEditor, [](QWidget *e) {
      auto *dirType = control<QComboBox>(e, "cboDirType");
      dirType->setCurrentIndex(dirType->findText("Private"));
      fillEntry(e, "Nick", "Late", "late@example.com", "5556666");
      auto *mailbox = control<QComboBox>(e, "cboTemplateMailbox");
      mailbox->setCurrentIndex(mailbox->findText("102:", Qt::MatchStartsWith));
      click(e, "btnDone");
    });
    click(w, "btnAdd");
    selectRow(grid, "LastName", "JONES");
    onModal(kEditor, [](QWidget *e) {
      type(e, "txtFirstname", "Maria");
      click(e, "btnDone");
    });
    click(w, "btnEdit");
    click(w, "btnDone");
    EXPECT_TRUE(w->isVisible());
    const QStringList told = boxes();
    EXPECT_TRUE(told.contains("Error adding EmailDirectory record for mailbox <102>"))
        << told.join('\n').toStdString();
    // The new entry is not sent (its mailbox is gone); the mailbox entry is refused by the Done's
    // read, before its UPDATEs (its entry, its mailbox's names) are sent.
    EXPECT_EQ(told.filter("Entry <JONES:MARIA> was not stored: another user removed it from the "
                          "server meanwhile.")
                  .size(),
              1)
        << told.join('\n').toStdString();
    EXPECT_EQ(told.filter("mailbox <102> is no longer on the server").size(), 1)
        << told.join('\n').toStdString();
    EXPECT_TRUE(told.filter("Err=").isEmpty()) << told.join('\n').toStdString();
    EXPECT_TRUE(dcmdLines().filter("SQL UPDATE").isEmpty()) << dcmdLines().join('\n').toStdString();
    // The other entries (the mailboxes imported on opening) went.
    EXPECT_EQ(serverRows("SELECT * FROM EmailDirectory WHERE Mailbox IN ('103', '110')").size(), 2);
    selectRow(grid, "LastName", "LATE");
    EXPECT_EQ(grid->Text("New"), "-1");
    selectRow(grid, "LastName", "JONES");
    EXPECT_EQ(grid->Text("FirstName"), "MARIA");
    EXPECT_EQ(grid->Text("Changed"), "-1");
    w->close();
  });
  EXPECT_TRUE(serverRows("SELECT * FROM EmailDirectory WHERE Mailbox = '102'").isEmpty());
  for (const QString &line : dcmdLines())
    EXPECT_FALSE(line.startsWith("DCMD SQL INSERT") && line.contains("'102'"))
        << line.toStdString();
}

// The other administrator removes an entry this one edits: the Done's read finds it gone before
// anything is sent. The window says so in words and keeps the edit; the entry is not made again.
TEST_F(MasterList, AnEditOfAnEntryRemovedMeanwhileIsRefused) {
  run([this](QWidget *w, CacheGrid *grid) {
    selectRow(grid, "LastName", "BROWN");
    onModal(kEditor, [](QWidget *e) {
      type(e, "txtPhoneNumber", "5559999");
      click(e, "btnDone");
    });
    click(w, "btnEdit");
    serverSql("DELETE FROM EmailDirectory WHERE LastName = 'BROWN'");
    click(w, "btnDone");
    EXPECT_TRUE(w->isVisible());
    const QStringList told = boxes();
    EXPECT_EQ(told,
              QStringList{"Entry <BROWN:ALICE> was not stored: another user removed it from the "
                          "server meanwhile."});
    EXPECT_TRUE(dcmdLines().filter("SQL UPDATE").isEmpty()) << dcmdLines().join('\n').toStdString();
    selectRow(grid, "LastName", "BROWN");
    EXPECT_EQ(grid->Text("PhoneNumber"), "5559999");
    EXPECT_EQ(grid->Text("Changed"), "-1");
    w->close();
  });
  EXPECT_TRUE(serverRows("SELECT * FROM EmailDirectory WHERE LastName = 'BROWN'").isEmpty());
}

// A Done that adds the entries of many mailboxes (the opening imports every mailbox without one)
// checks that each mailbox is still on the server with one read for the whole Done, counted in
// the simulator's transcript: no row is preceded by a read of its own.
TEST_F(MasterList, ADoneOfManyMailboxesChecksThemInOneRead) {
  serverSql(QStringLiteral(
      "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 60) "
      "INSERT INTO MBXEXT (MAILBOX, EXTENSION, LASTNAME, FIRSTNAME) SELECT 300 + i, 300 + i, "
      "'MANY', 'M' FROM n"));
  server.clearTranscript();
  const int result = run([](QWidget *w, CacheGrid *) { click(w, "btnDone"); });
  EXPECT_EQ(result, QDialog::Accepted) << boxes().join('\n').toStdString();
  const QStringList lines = suite::test::dcmdLinesOf(server.receivedLines());
  EXPECT_EQ(lines.filter("INSERT INTO EmailDirectory").size(), 62) << "60 mailboxes, 103 and 110";
  const QStringList reads =
      lines.filter(QRegularExpression("(XMLS|SQL) \\S* ?SELECT (MBXEXT\\.)?MAILBOX (FROM|INTO)"));
  EXPECT_EQ(reads.size(), 1) << reads.join('\n').toStdString();
  EXPECT_EQ(serverRows("SELECT * FROM EmailDirectory WHERE LastName = 'MANY'").size(), 60);
}

// A close of the list during its Done waits only for the change under way: the master list adds
// the entries of 60 mailboxes and is closed while the server holds back the first INSERT's answer.
// The window goes once that answer has come; no further entry is sent, and the user is told, as
// the window closes, what was stored and what was not sent. (Before, the close waited for the
// whole Done.)
TEST_F(MasterList, ACloseDuringItsDoneWaitsOnlyForTheChangeUnderWay) {
  serverSql(QStringLiteral(
      "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 60) "
      "INSERT INTO MBXEXT (MAILBOX, EXTENSION, LASTNAME, FIRSTNAME) SELECT 300 + i, 300 + i, "
      "'MANY', 'M' FROM n"));
  const QString insert = QStringLiteral("DCMD SQL INSERT INTO EmailDirectory");
  const auto entries = [this] {
    return serverRows("SELECT * FROM EmailDirectory WHERE DirType = 'M'").size();
  };
  const qsizetype before = entries();
  std::shared_ptr<suite::test::WaitActionState> acted;
  run([&](QWidget *w, CacheGrid *) {
    server.clearTranscript();
    server.faults().setAnswerFate(insert, sim::SimFaults::AnswerFate::Late, 1000);
    acted = suite::test::actWhenSeen(server, QStringLiteral("ftp"), insert,
                                     suite::test::WaitAction::Close, w, [] {});
    plat::ui::MsgBoxRecorder::clear();
    click(w, "btnDone");
  });
  ASSERT_TRUE(acted && acted->fired);
  EXPECT_TRUE(acted->visibleAfterClose) << "the close waits for the change under way";
  ASSERT_TRUE(plat::ui::waitFor([] { return !boxes().isEmpty(); }, 5000));
  server.faults().clearAnswerFates();
  EXPECT_EQ(dcmdLines().filter(insert).size(), 1) << dcmdLines().join('\n').toStdString();
  EXPECT_EQ(entries(), before + 1) << "the one entry under way, of 62";
  ASSERT_EQ(boxes().size(), 1) << boxes().join('\n').toStdString();
  const QStringList told = boxes().first().split('\n');
  EXPECT_EQ(told.value(0), StoreRun::ClosedMessage({}, {}).split('\n').value(0));
  EXPECT_TRUE(told.value(1).startsWith("Stored: entry <")) << told.value(1).toStdString();
  EXPECT_TRUE(told.value(2).startsWith("Not sent: entry <")) << told.value(2).toStdString();
}

} // namespace

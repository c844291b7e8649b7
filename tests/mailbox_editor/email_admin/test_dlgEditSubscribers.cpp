// The subscriber list and its editor against the simulator: what Done sends and leaves on the
// server (the removed mailbox's files included), the editor's checks, sorting, and uploads that
// fail.

#include "support_admin.h"

#include "mailbox_editor/core/modReadBack.h"
#include "mailbox_editor/core/modStoreRun.h"
#include "mailbox_editor/core/modTLXGlobals.h"
#include "mailbox_editor/core/modTLXSchema.h"
#include "mailbox_editor/core/modUtils.h"
#include "mailbox_editor/email_admin/dlgEditSubscriber.h"
#include "mailbox_editor/email_admin/dlgEditSubscribers.h"
#include "mailbox_editor/email_admin/modCacheGrid.h"
#include "platform/net/FtpControl.h"
#include "platform/ui/MsgBox.h"
#include "tests/support/ShortTimeouts.h"
#include "tests/support/WaitActions.h"
#include "tools/server_sim/DemoSeed.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QStatusBar>

#include <functional>
#include <memory>

namespace {

using namespace tlx;
using namespace admin_test;

const QString kList = QStringLiteral("dlgEditSubscribers");
const QString kEditor = QStringLiteral("dlgEditSubscriber");

class Subscribers : public AdminTest {
protected:
  // Loads the cache, opens the list and hands it and its grid to script.
  int run(const std::function<void(QWidget *, CacheGrid *)> &script) {
    loadSubscribers();
    dlgEditSubscribers dlg;
    onModal(kList, [&script](QWidget *w) { script(w, control<CacheGrid>(w, "DataGrid1")); });
    return dlg.exec();
  }

  void touch(const QString &relative) const {
    const QString path = server.filesRoot() + QLatin1Char('/') + relative;
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("x");
  }
  bool exists(const QString &relative) const {
    return QFile::exists(server.filesRoot() + QLatin1Char('/') + relative);
  }
};

// The statements that remove mailbox's rows in the tables it owns beside its row and its
// directory entries, in the schema's order, then those that clear it from the rows of other
// mailboxes that name it.
QStringList ownedRowDeletes(const QString &mailbox) {
  QStringList lines;
  for (const SchemaTable *table : MailboxOwnedTables()) {
    const QString t = QLatin1String(table->name);
    if (t != QLatin1String("MBXEXT") && t != QLatin1String("EmailDirectory"))
      lines << QStringLiteral("DCMD SQL DELETE * FROM %1 WHERE ((%1.%2)='%3')")
                   .arg(t, QLatin1String(table->owner), mailbox);
  }
  for (const SchemaReference &reference : MailboxReferences()) {
    const QString t = QLatin1String(reference.table);
    QStringList sets;
    for (const auto &[column, literal] : reference.sets)
      sets << t + QLatin1Char('.') + QLatin1String(column) + QStringLiteral(" = ") +
                  QLatin1String(literal);
    lines << QStringLiteral("DCMD SQL UPDATE %1 SET %2 WHERE ((%1.%3)='%4')")
                 .arg(t, sets.join(QStringLiteral(", ")), QLatin1String(reference.column), mailbox);
  }
  return lines;
}

// What a new mailbox's Done sends before its INSERT: the clearing of everything an earlier owner
// of the number may have left (the files aside). Whether the number is free was read with every
// other mailbox, in the Done's one read.
QStringList numberCleared(const QString &mailbox) {
  return QStringList{QStringLiteral("DCMD SQL DELETE EmailDirectory.* FROM EmailDirectory WHERE "
                                    "((EmailDirectory.Mailbox)='%1')")
                         .arg(mailbox)} +
         ownedRowDeletes(mailbox);
}

// The Done's one read of the mailboxes, before its first write: of a few rows written, the rows
// holding their numbers and extensions.
const QString kDoneRead = QStringLiteral("DCMD XMLS TLXReadBack SELECT MAILBOX, EXTENSION, "
                                         "PASSWORD, LASTNAME, FIRSTNAME, COS, DIRKEY FROM MBXEXT");
QString doneRead(const QString &numbers) {
  return kDoneRead +
         QStringLiteral(" WHERE Trim(MAILBOX) IN (%1) OR Trim(EXTENSION) IN (%1)").arg(numbers);
}

// Fills the editor for a new mailbox and presses Done.
void addSubscriber(QWidget *e, const QString &mailbox, const QString &extension,
                   const QString &templ) {
  type(e, "txtMailbox", mailbox);
  type(e, "txtExtension", extension);
  type(e, "txtPassword", "5'5\"5");
  type(e, "txtFirstname", "Kim");
  type(e, "txtLastname", "o'Neil");
  auto *cbo = control<QComboBox>(e, "cboTemplateMailbox");
  cbo->setCurrentIndex(templ.isEmpty() ? -1 : cbo->findText(templ + ":", Qt::MatchStartsWith));
  click(e, "btnDone");
}

TEST_F(Subscribers, AddEditRemoveAndUploadReachTheServer) {
  touch("messages/2/0/AU102.001");
  touch("messages/2/0/BN102.002");
  touch("messages/2/0/CS102.003");
  touch("messages/2/0/XU1020.001");
  touch("messages/2/0/AD102.009");
  const int result = run([](QWidget *w, CacheGrid *grid) {
    EXPECT_EQ(w->windowTitle(), "Subscribers - ADA ADMIN - 100 ");
    EXPECT_EQ(columnTexts(grid, "LASTNAME"),
              QStringList({"ADMIN", "CHAN", "JONES", "O'BRIEN", "SMITH"}));
    EXPECT_EQ(columnTexts(grid, "PASSWORD").value(0), "****");
    EXPECT_TRUE(grid->isColumnHidden(6) && grid->isColumnHidden(7));

    onModal(kEditor, [](QWidget *e) {
      EXPECT_FALSE(control<QWidget>(e, "cboCOS")->isVisible());
      auto *cbo = control<QComboBox>(e, "cboTemplateMailbox");
      EXPECT_EQ(cbo->itemText(0), "100: ADA ADMIN -- COS: ADMIN");
      EXPECT_EQ(cbo->currentIndex(), -1);
      picture(e);
      addSubscriber(e, "120", "220", "101");
    });
    click(w, "btnAdd");
    EXPECT_EQ(columnTexts(grid, "MAILBOX").value(4), "120");

    selectRow(grid, "MAILBOX", "103");
    onModal(kEditor, [](QWidget *e) {
      EXPECT_FALSE(control<QWidget>(e, "txtMailbox")->isEnabled());
      EXPECT_EQ(control<QLineEdit>(e, "txtPassword")->text(), "3333");
      EXPECT_EQ(control<QComboBox>(e, "cboCOS")->currentText(), "BASIC");
      type(e, "txtFirstname", "Patricia");
      type(e, "txtLastname", "O'Brien-Lee");
      control<QComboBox>(e, "cboCOS")->setCurrentText("STANDARD");
      click(e, "btnDone");
    });
    click(w, "btnEdit");

    selectRow(grid, "MAILBOX", "102");
    click(w, "btnRemove");
    EXPECT_FALSE(columnTexts(grid, "MAILBOX").contains("102"));
    picture(w);
    click(w, "btnDone");
  });
  EXPECT_EQ(result, QDialog::Accepted);
  const QStringList shown = boxes();
  ASSERT_EQ(shown.size(), 2) << shown.join('\n').toStdString();
  EXPECT_EQ(shown.at(0), "Are you sure you want to delete subscriber mailbox <102> ?");
  EXPECT_EQ(shown.at(1), "You are about to update/delete 3 subscriber(s).\r\n\r\nThis will take "
                         "approximately 6 seconds, depending on the\r\nspeed of your Selvane "
                         "Client, Server, and your network.\r\n\r\nProceed?");
  EXPECT_EQ(plat::ui::MsgBoxRecorder::shown().at(1).title, "Edit/Delete Subscribers");

  QStringList lines = dcmdLines();
  const QStringList owned = ownedRowDeletes("102");
  const QStringList cleared = numberCleared("120");
  ASSERT_EQ(lines.size(), 7 + owned.size() + cleared.size()) << lines.join('\n').toStdString();
  EXPECT_EQ(lines.takeFirst(), doneRead(QStringLiteral("'103', '120', '220'")));
  EXPECT_EQ(lines.at(0),
            "DCMD SQL UPDATE MBXEXT SET MBXEXT.EXTENSION = '~', MBXEXT.MAILBOX = "
            "'~', MBXEXT.DIRKEY = '~', MBXEXT.PASSWORD = Null WHERE ((MBXEXT.MAILBOX)='102')");
  EXPECT_EQ(lines.at(1), "DCMD SQL DELETE MBXEXT.* FROM MBXEXT WHERE ((MBXEXT.MAILBOX)='~')");
  EXPECT_EQ(lines.at(2), "DCMD SQL DELETE EmailDirectory.* FROM EmailDirectory WHERE "
                         "((EmailDirectory.Mailbox)='102')");
  // Then every other row the mailbox owns; the rest as before.
  EXPECT_EQ(lines.mid(3, owned.size()), owned);
  lines.remove(3, owned.size());
  const QString key103 = MakeDirKey("O'BRIEN-LEE");
  // Only what the user changed: the password left alone is not written back.
  EXPECT_EQ(lines.at(3),
            "DCMD SQL UPDATE MBXEXT SET MBXEXT.LASTNAME = 'O''BRIEN-LEE', "
            "MBXEXT.FIRSTNAME = 'PATRICIA', MBXEXT.COS = 'STANDARD', MBXEXT.DIRKEY = '" +
                key103 + "' WHERE ((MBXEXT.MAILBOX)='103')");
  EXPECT_EQ(lines.at(4), "DCMD SQL UPDATE EmailDirectory SET EmailDirectory.Lastname = "
                         "'O''BRIEN-LEE', EmailDirectory.Firstname = 'PATRICIA', "
                         "EmailDirectory.Dirkey = '" +
                             key103 +
                             "' WHERE (((EmailDirectory.Mailbox) = '103') AND "
                             "((EmailDirectory.DirType) = 'M'))");

  // Rows go in the cache's stored order: the new mailbox last, its number cleared first.
  EXPECT_EQ(lines.mid(5, cleared.size()), cleared);
  lines.remove(5, cleared.size());
  const QString key = MakeDirKey("O'NEIL");
  EXPECT_EQ(lines.at(5).left(lines.at(5).indexOf(" VALUES")),
            "DCMD SQL INSERT INTO MBXEXT (MAILBOX, EXTENSION, [PASSWORD], LASTNAME, FIRSTNAME, "
            "COS, DIRKEY, [GROUP], STATISTICS, MBXTIME, MBXONLINE, MBXCASCADE, MBXOPERATO, "
            "MBXACTION1, MBXDATA1, MBXNOTIFY, NTYTIME, NTYNUMBER, EXTTIME, EXTACTION1, EXTDATA1, "
            "EXTACTION2, EXTDATA2, EXTACTION3, EXTDATA3)");
  EXPECT_TRUE(lines.at(5).contains("VALUES ('120', '220', '"));
  EXPECT_TRUE(lines.at(5).contains("', 'O''NEIL', 'KIM', 'STANDARD', '" + key + "', '1', "))
      << lines.at(5).toStdString();
  EXPECT_TRUE(lines.at(5).endsWith(" );"));
  EXPECT_TRUE(serverRows("SELECT * FROM MBXEXT WHERE MAILBOX IN ('102', '~')").isEmpty());
  EXPECT_TRUE(serverRows("SELECT * FROM EmailDirectory WHERE Mailbox = '102'").isEmpty());
  const QVariantMap added = serverRow("SELECT * FROM MBXEXT WHERE MAILBOX = '120'");
  EXPECT_EQ(added.value("PASSWORD"), "5'55");
  EXPECT_EQ(added.value("COS"), "STANDARD");
  EXPECT_EQ(added.value("MBXNOTIFY"), "Ti Pg"); // the template's
  EXPECT_EQ(added.value("MBXDATA1"), "120");
  for (const char *column : {"NTYNUMBER", "EXTDATA1", "EXTDATA2", "EXTDATA3"})
    EXPECT_EQ(added.value(column), "220") << column;
  const QVariantMap changed = serverRow("SELECT * FROM MBXEXT WHERE MAILBOX = '103'");
  EXPECT_EQ(changed.value("LASTNAME"), "O'BRIEN-LEE");
  EXPECT_EQ(changed.value("DIRKEY"), key103);
  EXPECT_EQ(changed.value("COS"), "STANDARD");
  EXPECT_EQ(changed.value("PASSWORD"), "3333");

  // The removed mailbox's own files are gone, its messages marked deleted; 1020's untouched.
  EXPECT_FALSE(exists("messages/2/0/102.GRB"));
  for (const char *name : {"AD102.001", "BD102.002", "CD102.003", "AD102.009", "XU1020.001"})
    EXPECT_TRUE(exists(QStringLiteral("messages/2/0/") + name)) << name;
  EXPECT_FALSE(exists("messages/2/0/AU102.001"));
}

TEST_F(Subscribers, EditorChecksKeepTheEditorOpen) {
  struct Case {
    const char *mailbox, *extension, *templ, *message;
  };
  const Case cases[] = {
      {"", "300", "101", "Mailbox and Extension cannot be blank!"},
      {"300", "", "101", "Mailbox and Extension cannot be blank!"},
      {"101", "300", "",
       "Mailbox=101 or Extension=300 already defined! 101 is mailbox <101>'s number."},
      {"300", "210", "101",
       "Mailbox=300 or Extension=210 already defined! 210 is mailbox <110>'s extension."},
      {"300", "300", "", "Template mailbox not found!  You must select a template, or Cancel."},
      // The data service's log-on takes a number or an extension: another mailbox's extension is
      // no free number, nor its number a free extension.
      {"210", "211", "110",
       "Mailbox=210 or Extension=211 already defined! 210 is mailbox <110>'s extension."},
      {"300", "110", "101",
       "Mailbox=300 or Extension=110 already defined! 110 is mailbox <110>'s number."},
      {"211", "212", "110", nullptr},
      // Not yet uploaded.
      {"213", "211", "101",
       "Mailbox=213 or Extension=211 already defined! 211 is mailbox <211>'s number."},
      {"212", "301", "101",
       "Mailbox=212 or Extension=301 already defined! 212 is mailbox <211>'s extension."},
      {"211", "301", "101",
       "Mailbox=211 or Extension=301 already defined! 211 is mailbox <211>'s number."},
      // A mailbox number is ASCII digits alone.
      {"\u0663\u0660\u0660", "300", "101", "The mailbox holds a character that cannot be sent."},
  };
  run([&cases](QWidget *w, CacheGrid *grid) {
    for (const Case &c : cases) {
      plat::ui::MsgBoxRecorder::clear();
      bool bStayed = false;
      onModal(kEditor, [&c, &bStayed](QWidget *e) {
        addSubscriber(e, c.mailbox, c.extension, c.templ);
        bStayed = e->isVisible();
        if (bStayed)
          click(e, "btnCancel");
      });
      click(w, "btnAdd");
      EXPECT_EQ(bStayed, c.message != nullptr) << c.mailbox << "/" << c.extension;
      EXPECT_EQ(boxes(), c.message ? QStringList{c.message} : QStringList{})
          << c.mailbox << "/" << c.extension;
    }
    auto *list = static_cast<dlgEditSubscribers *>(w);
    EXPECT_EQ(list->intNewSubscribers, 1);
    EXPECT_EQ(grid->RecordCount(), 6);

    // Editing one's own mailbox changes the caption at once.
    plat::ui::MsgBoxRecorder::clear();
    selectRow(grid, "MAILBOX", "100");
    onModal(kEditor, [](QWidget *e) {
      EXPECT_EQ(control<QComboBox>(e, "cboCOS")->currentText(), "ADMIN");
      picture(e);
      type(e, "txtFirstname", "Adele");
      click(e, "btnDone");
    });
    click(w, "btnEdit");
    EXPECT_EQ(w->windowTitle(), "Subscribers - ADELE ADMIN - 100 ");
    EXPECT_EQ(list->intUpdatedSubscribers, 1);
    click(w, "btnCancel");
  });
  EXPECT_TRUE(dcmdLines().isEmpty());
  EXPECT_EQ(serverRow("SELECT FIRSTNAME FROM MBXEXT WHERE MAILBOX = '100'").value("FIRSTNAME"),
            "ADA");
}

TEST_F(Subscribers, ClassOfServiceInAnotherCaseIsNotFound) {
  serverSql("UPDATE MBXEXT SET COS = 'Standard' WHERE MAILBOX = '102'");
  run([](QWidget *w, CacheGrid *grid) {
    selectRow(grid, "MAILBOX", "102");
    onModal(kEditor, [](QWidget *e) {
      EXPECT_EQ(boxes(), QStringList{"COS not found - Use default or select other COS"});
      // Shown as stored, marked, rather than replaced by the first class.
      EXPECT_EQ(control<QComboBox>(e, "cboCOS")->currentText(), "Standard (not in the list)");
      click(e, "btnDone");
    });
    click(w, "btnEdit");
    click(w, "btnCancel");
  });
}

TEST_F(Subscribers, OwnMailboxStaysAndSortingSurvivesAnAdd) {
  serverSql("INSERT INTO MBXEXT (MAILBOX, EXTENSION, LASTNAME, FIRSTNAME) VALUES "
            "('9*', '999', 'wild', 'card')");
  run([](QWidget *w, CacheGrid *grid) {
    selectRow(grid, "MAILBOX", "100");
    click(w, "btnRemove");
    EXPECT_EQ(boxes(), QStringList{"You can't delete your own mailbox <100:100>."});
    EXPECT_EQ(grid->RecordCount(), 6);

    clickHeader(grid, 3); // FIRSTNAME, then LASTNAME
    EXPECT_EQ(columnTexts(grid, "FIRSTNAME"),
              QStringList({"ADA", "card", "JOHN", "LEE", "MARY", "PAT"}));
    onModal(kEditor, [](QWidget *e) { addSubscriber(e, "120", "220", "100"); });
    click(w, "btnAdd");
    EXPECT_EQ(columnTexts(grid, "FIRSTNAME").value(3), "KIM");
    clickHeader(grid, 0);
    EXPECT_EQ(columnTexts(grid, "MAILBOX").value(0), "100");

    // A mailbox number that is no file name: its rows go, no file is touched.
    selectRow(grid, "MAILBOX", "9*");
    click(w, "btnRemove");
    click(w, "btnDone");
  });
  const QStringList received = server.receivedLines();
  // The files of the new 120's number aside.
  EXPECT_TRUE(received.filter(QRegularExpression("^(DELE|RNFR|LIST|NLST)(?!.*120)")).isEmpty())
      << received.join('\n').toStdString();
  EXPECT_TRUE(serverRows("SELECT * FROM MBXEXT WHERE MAILBOX = '9*'").isEmpty());
  EXPECT_EQ(serverRows("SELECT * FROM MBXEXT WHERE MAILBOX = '120'").size(), 1);
}

// Mailboxes 103 and 110 never received a message: they have no message folder, which leaves
// nothing to rename, and the removal completes.
TEST_F(Subscribers, MailboxesWithoutAMessageFolderAreRemoved) {
  ASSERT_FALSE(QFileInfo::exists(server.filesRoot() + "/messages/3/0"));
  ASSERT_FALSE(QFileInfo::exists(server.filesRoot() + "/messages/0/1"));
  const int result = run([](QWidget *w, CacheGrid *grid) {
    for (const char *mailbox : {"103", "110"}) {
      selectRow(grid, "MAILBOX", mailbox);
      click(w, "btnRemove");
    }
    click(w, "btnDone");
  });
  EXPECT_EQ(result, QDialog::Accepted);
  ASSERT_EQ(boxes().size(), 3) << boxes().join('\n').toStdString();
  EXPECT_TRUE(boxes().at(2).startsWith("You are about to update/delete 2 subscriber(s)."));
  EXPECT_TRUE(serverRows("SELECT * FROM MBXEXT WHERE MAILBOX IN ('103', '110', '~')").isEmpty());
}

// The administrator's own new password is the session's from then on, and values longer than
// the editor's boxes reach the server unchanged when another field is edited.
TEST_F(Subscribers, OwnPasswordAndStoredValuesAsTheServerHasThem) {
  const QString last = QStringLiteral("SMITH-WORTHINGTON-JONES-III");
  serverSql("UPDATE MBXEXT SET LASTNAME = '" + last +
            "', PASSWORD = '123456789012' WHERE "
            "MAILBOX = '101'");
  run([](QWidget *w, CacheGrid *grid) {
    selectRow(grid, "MAILBOX", "101");
    onModal(kEditor, [](QWidget *e) {
      type(e, "txtFirstname", "Jack");
      click(e, "btnDone");
    });
    click(w, "btnEdit");
    selectRow(grid, "MAILBOX", "100");
    onModal(kEditor, [](QWidget *e) {
      type(e, "txtPassword", "7777");
      click(e, "btnDone");
    });
    click(w, "btnEdit");
    click(w, "btnDone");
  });
  EXPECT_EQ(boxes().size(), 1) << boxes().join('\n').toStdString();
  const QVariantMap row = serverRow("SELECT * FROM MBXEXT WHERE MAILBOX = '101'");
  EXPECT_EQ(row.value("FIRSTNAME"), "JACK");
  EXPECT_EQ(row.value("LASTNAME"), last);
  EXPECT_EQ(row.value("PASSWORD"), "123456789012");
  EXPECT_EQ(serverRow("SELECT PASSWORD FROM MBXEXT WHERE MAILBOX = '100'").value("PASSWORD"),
            "7777");
  EXPECT_EQ(gstrPassword, "7777");
  // The next loader logs on with it.
  loadSubscribers();
}

TEST_F(Subscribers, FailedUploadKeepsTheEditsAndSendsOnlyWhatFailed) {
  run([this](QWidget *w, CacheGrid *grid) {
    auto *list = static_cast<dlgEditSubscribers *>(w);
    onModal(kEditor, [](QWidget *e) { addSubscriber(e, "120", "220", "101"); });
    click(w, "btnAdd");
    selectRow(grid, "MAILBOX", "102");
    click(w, "btnRemove");

    // No logon: nothing sent, the window keeps everything.
    server.setRefuseLogin(true);
    click(w, "btnDone");
    EXPECT_TRUE(w->isVisible());
    EXPECT_EQ(boxes().value(1), "Unable to store changes back to server.");
    EXPECT_TRUE(dcmdLines().isEmpty());

    server.setRefuseLogin(false);
    server.setErrorReply("DCMD SQL INSERT", "500 Server Error: Disk full");
    plat::ui::MsgBoxRecorder::clear();
    click(w, "btnDone");
    EXPECT_TRUE(w->isVisible());
    EXPECT_TRUE(boxes().contains("Error adding mailbox 120.")) << boxes().join('\n').toStdString();
    EXPECT_TRUE(list->MailboxesToDelete().isEmpty());
    EXPECT_EQ(list->intNewSubscribers, 1);

    server.clearFaults();
    server.clearTranscript();
    plat::ui::MsgBoxRecorder::clear();
    click(w, "btnDone");
  });
  EXPECT_TRUE(boxes().value(0).startsWith("You are about to update/delete 1 subscriber(s)."));
  QStringList lines = dcmdLines();
  ASSERT_EQ(lines.size(), numberCleared("120").size() + 2) << lines.join('\n').toStdString();
  EXPECT_EQ(lines.takeFirst(), doneRead(QStringLiteral("'120', '220'")));
  EXPECT_EQ(lines.mid(0, lines.size() - 1), numberCleared("120"));
  EXPECT_TRUE(lines.last().startsWith("DCMD SQL INSERT INTO MBXEXT"));
  EXPECT_EQ(serverRows("SELECT * FROM MBXEXT WHERE MAILBOX = '120'").size(), 1);
  EXPECT_TRUE(serverRows("SELECT * FROM MBXEXT WHERE MAILBOX = '102'").isEmpty());
}

// A server that goes silent in the middle of the upload: one deadline, then one message naming
// what was stored and what was not; only the removal cut half-way is carried on, and the next
// Done sends the rest.
TEST_F(Subscribers, ALostConnectionStopsTheUploadWithOneMessage) {
  const suite::test::ShortTimeouts<plat::net::FtpControl> shortTimeouts(1);
  run([this](QWidget *w, CacheGrid *grid) {
    selectRow(grid, "MAILBOX", "103");
    onModal(kEditor, [](QWidget *e) {
      type(e, "txtFirstname", "Patricia");
      click(e, "btnDone");
    });
    click(w, "btnEdit");
    selectRow(grid, "MAILBOX", "102");
    click(w, "btnRemove");

    server.setSilentFrom("DCMD SQL DELETE MBXEXT");
    plat::ui::MsgBoxRecorder::clear();
    click(w, "btnDone");
    EXPECT_TRUE(w->isVisible());
    ASSERT_EQ(boxes().size(), 2) << boxes().join('\n').toStdString();
    // The removal, cut after its row was marked, was carried on over a log-on of its own; the
    // deletion the server stayed silent to was read back there, not sent again (it would have
    // met the same silence), so it may have been stored.
    EXPECT_EQ(boxes().at(1),
              StoreRun::LossMessage(
                  {}, {"mailbox <102> removed (may have been stored: Done checks first)",
                       "mailbox <103> changed"}));
    const QStringList sent = dcmdLines();
    ASSERT_GE(sent.size(), 5) << sent.join('\n').toStdString();
    EXPECT_EQ(sent.at(0), doneRead(QStringLiteral("'103'")));
    EXPECT_TRUE(sent.at(2).startsWith("DCMD SQL DELETE MBXEXT"));
    EXPECT_TRUE(sent.at(4).startsWith("DCMD XMLS")) << sent.join('\n').toStdString();
    EXPECT_EQ(sent.filter("DCMD SQL DELETE MBXEXT").size(), 1) << sent.join('\n').toStdString();
    EXPECT_TRUE(control<QWidget>(w, "btnDone")->isEnabled());

    server.clearFaults();
    server.clearTranscript();
    plat::ui::MsgBoxRecorder::clear();
    click(w, "btnDone");
    EXPECT_FALSE(w->isVisible());
  });
  EXPECT_EQ(boxes().size(), 1) << boxes().join('\n').toStdString();
  // The removal's three statements and those of the rows it owns, and the changed mailbox's two,
  // with the deletion whose answer never came read back first.
  const QStringList again = dcmdLines();
  EXPECT_EQ(again.size(), 7 + ownedRowDeletes("102").size()) << again.join('\n').toStdString();
  EXPECT_EQ(again.filter("DCMD XMLS").size(), 2) << again.join('\n').toStdString();
  EXPECT_EQ(again.value(0), doneRead(QStringLiteral("'103'")));
  EXPECT_TRUE(serverRows("SELECT * FROM MBXEXT WHERE MAILBOX IN ('102', '~')").isEmpty());
  EXPECT_EQ(serverRow("SELECT FIRSTNAME FROM MBXEXT WHERE MAILBOX = '103'").value("FIRSTNAME"),
            "PATRICIA");
}

// Cancel on "Proceed?": nothing is sent, and the window looks as before Done: no status text,
// no progress row, the grid as high as it was.
TEST_F(Subscribers, CancelOnProceedLeavesTheWindowAsBeforeDone) {
  run([this](QWidget *w, CacheGrid *grid) {
    selectRow(grid, "MAILBOX", "102");
    click(w, "btnRemove");
    auto *status = control<QStatusBar>(w, "StatusBar1");
    auto *progress = control<QProgressBar>(w, "ProgressBar1");
    QApplication::processEvents();
    const QSize windowSize = w->size();
    const QSize gridSize = grid->size();
    plat::ui::MsgBoxRecorder::clear();
    plat::ui::MsgBoxRecorder::answerNext(plat::ui::Cancel);
    click(w, "btnDone");
    ASSERT_TRUE(w->isVisible());
    EXPECT_TRUE(boxes().value(0).endsWith("Proceed?")) << boxes().join('\n').toStdString();
    QApplication::processEvents();
    EXPECT_EQ(status->currentMessage(), "");
    EXPECT_FALSE(progress->isVisible());
    EXPECT_EQ(w->size(), windowSize);
    EXPECT_EQ(grid->size(), gridSize);
    EXPECT_TRUE(control<QWidget>(w, "btnDone")->isEnabled());
    EXPECT_TRUE(dcmdLines().isEmpty()) << dcmdLines().join('\n').toStdString();
    click(w, "btnCancel");
  });
  EXPECT_EQ(serverRows("SELECT * FROM MBXEXT WHERE MAILBOX = '102'").size(), 1);
}

// A mailbox removed and added again under its number, in a Done whose removal is refused: the
// new mailbox waits, the removal kept for the next Done touches only the old one, and that Done
// stores both.
TEST_F(Subscribers, ARemovalKeptForTheNextDoneLeavesTheNumbersNewMailbox) {
  run([this](QWidget *w, CacheGrid *grid) {
    auto *list = static_cast<dlgEditSubscribers *>(w);
    selectRow(grid, "MAILBOX", "102");
    click(w, "btnRemove");
    onModal(kEditor, [](QWidget *e) { addSubscriber(e, "102", "222", "101"); });
    click(w, "btnAdd");
    ASSERT_TRUE(columnTexts(grid, "MAILBOX").contains("102"));

    server.setErrorReply("DCMD SQL DELETE MBXEXT", "500 Server Error: Record is locked");
    plat::ui::MsgBoxRecorder::clear();
    click(w, "btnDone");
    server.clearFaults();
    EXPECT_TRUE(w->isVisible());
    EXPECT_TRUE(boxes().contains("Error deleting subscriber mailbox 102."))
        << boxes().join('\n').toStdString();
    EXPECT_TRUE(boxes().contains("Mailbox <102> was not added again: the removal of the mailbox "
                                 "that had the number has not gone through. Done sends both."))
        << boxes().join('\n').toStdString();
    EXPECT_TRUE(dcmdLines().filter("INSERT").isEmpty()) << dcmdLines().join('\n').toStdString();
    EXPECT_EQ(list->MailboxesToDelete(), QStringList{"102"});
    EXPECT_EQ(list->intNewSubscribers, 1);

    server.clearTranscript();
    plat::ui::MsgBoxRecorder::clear();
    click(w, "btnDone");
    EXPECT_FALSE(w->isVisible()) << boxes().join('\n').toStdString();
  });
  const QList<QVariantMap> rows = serverRows("SELECT * FROM MBXEXT WHERE MAILBOX IN ('102', '~')");
  ASSERT_EQ(rows.size(), 1);
  EXPECT_EQ(rows.at(0).value("EXTENSION"), "222") << "the new mailbox stands";
  const QStringList lines = dcmdLines();
  ASSERT_FALSE(lines.isEmpty());
  EXPECT_TRUE(lines.last().startsWith("DCMD SQL INSERT INTO MBXEXT")) << "added after the removal";
}

// The case that handed one owner's private data to the next: mailbox 101 removed, Done, and a
// new 101 added from template 100, Done. Generated over the server's tables keyed by a mailbox
// (a column named Mailbox): the new 101 has its row and nothing of the old one's in any of them
// (mail accounts with their logins and passwords, canned replies, notification and greeting
// rules, locator numbers, contacts, advanced settings).
TEST_F(Subscribers, ANumberGivenAgainStartsEmpty) {
  struct Keyed {
    QString table;
    QString column;
  };
  std::vector<Keyed> keyed;
  static const QRegularExpression create(QStringLiteral(R"(CREATE TABLE (\w+))"));
  for (auto m = create.globalMatch(sim::DemoSeed::schemaSql()); m.hasNext();) {
    const QString table = m.next().captured(1);
    for (const QVariantMap &info :
         serverRows(QStringLiteral("SELECT name FROM pragma_table_info('%1')").arg(table)))
      if (info.value("name").toString().compare(QLatin1String("Mailbox"), Qt::CaseInsensitive) == 0)
        keyed.push_back({table, info.value("name").toString()});
  }
  ASSERT_GE(keyed.size(), 8u);
  const auto rowsOf = [this](const Keyed &k) {
    return serverRows(
        QStringLiteral("SELECT * FROM %1 WHERE \"%2\" = '101'").arg(k.table, k.column));
  };
  for (const Keyed &k : keyed)
    ASSERT_FALSE(rowsOf(k).isEmpty())
        << k.table.toStdString() << ": the demo data gives mailbox 101 rows in every such table";
  EXPECT_EQ(run([](QWidget *w, CacheGrid *grid) {
              selectRow(grid, "MAILBOX", "101");
              click(w, "btnRemove");
              click(w, "btnDone");
            }),
            QDialog::Accepted);
  EXPECT_EQ(dcmdLines().mid(3, ownedRowDeletes("101").size()), ownedRowDeletes("101"));
  EXPECT_EQ(run([](QWidget *w, CacheGrid *) {
              onModal(kEditor, [](QWidget *e) { addSubscriber(e, "101", "101", "100"); });
              click(w, "btnAdd");
              click(w, "btnDone");
            }),
            QDialog::Accepted);
  for (const QString &text : boxes())
    EXPECT_FALSE(text.startsWith("Error")) << text.toStdString();
  for (const Keyed &k : keyed) {
    const QList<QVariantMap> rows = rowsOf(k);
    if (k.table != QLatin1String("MBXEXT")) {
      EXPECT_TRUE(rows.isEmpty()) << k.table.toStdString() << " holds " << rows.size()
                                  << " of the old 101's";
      continue;
    }
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows.at(0).value("LASTNAME"), "O'NEIL");
    EXPECT_EQ(rows.at(0).value("PASSWORD"), "5'55");
  }
}

// A removal the connection cut after the row, contacts and own files had gone, with the three
// messages still to mark: the report names what reached the server and what did not, and the
// next Done finishes the removal.
TEST_F(Subscribers, ARemovalCutMidwayIsReportedPartForPart) {
  const suite::test::ShortTimeouts<plat::net::FtpControl> shortTimeouts(1);
  touch("messages/2/0/AU102.001");
  touch("messages/2/0/BN102.002");
  touch("messages/2/0/CS102.003");
  run([this](QWidget *w, CacheGrid *grid) {
    selectRow(grid, "MAILBOX", "102");
    click(w, "btnRemove");
    server.faults().setDropFrom("RNFR");
    plat::ui::MsgBoxRecorder::clear();
    click(w, "btnDone");
    server.clearFaults();
    EXPECT_TRUE(w->isVisible());
    ASSERT_EQ(boxes().size(), 2) << boxes().join('\n').toStdString();
    EXPECT_EQ(boxes().at(1),
              StoreRun::LossMessage({"mailbox <102> removed (mailbox row, e-mail contacts, "
                                     "greeting rules, notification rules, locator numbers, "
                                     "advanced settings, canned replies, mail accounts, "
                                     "notification rules naming it, own files)"},
                                    {"mailbox <102> removed (1 unheard message not marked "
                                     "deleted, new messages not marked deleted, saved messages "
                                     "not marked deleted)"}));
    EXPECT_TRUE(serverRows("SELECT * FROM MBXEXT WHERE MAILBOX IN ('102', '~')").isEmpty());
    EXPECT_FALSE(exists("messages/2/0/102.GRB"));
    EXPECT_TRUE(exists("messages/2/0/AU102.001"));

    plat::ui::MsgBoxRecorder::clear();
    click(w, "btnDone");
    EXPECT_FALSE(w->isVisible()) << boxes().join('\n').toStdString();
  });
  for (const char *name : {"AD102.001", "BD102.002", "CD102.003"})
    EXPECT_TRUE(exists(QStringLiteral("messages/2/0/") + name)) << name;
}

// The other administrator removes mailbox 102 while this one edits it: the UPDATE finds no row
// ("200 OK, 0 row(s) affected"). The window says so, stays open with the edit, and 102 is not
// made again.
TEST_F(Subscribers, AnEditOfAMailboxRemovedMeanwhileIsRefused) {
  run([this](QWidget *w, CacheGrid *grid) {
    selectRow(grid, "MAILBOX", "102");
    onModal(kEditor, [](QWidget *e) {
      type(e, "txtFirstname", "Maria");
      click(e, "btnDone");
    });
    click(w, "btnEdit");
    removedMeanwhile("102");
    plat::ui::MsgBoxRecorder::clear();
    plat::ui::MsgBoxRecorder::answerNext(plat::ui::OK);
    server.clearTranscript();
    click(w, "btnDone");
    EXPECT_TRUE(w->isVisible());
    // Told in words, once, before anything of it is written; it leaves the list.
    const QStringList told = boxes();
    EXPECT_EQ(told.filter("Mailbox <102> was not stored: another user removed it from the server "
                          "meanwhile.")
                  .size(),
              1)
        << told.join('\n').toStdString();
    EXPECT_TRUE(told.filter("Err=").isEmpty()) << told.join('\n').toStdString();
    EXPECT_TRUE(dcmdLines().filter("SQL UPDATE").isEmpty()) << dcmdLines().join('\n').toStdString();
    EXPECT_FALSE(columnTexts(grid, "MAILBOX").contains("102"));
    // Nothing is left to send: the next Done closes the window.
    plat::ui::MsgBoxRecorder::clear();
    click(w, "btnDone");
    EXPECT_FALSE(w->isVisible());
  });
  EXPECT_TRUE(serverRows("SELECT * FROM MBXEXT WHERE MAILBOX = '102'").isEmpty());
}

} // namespace

namespace {

using namespace tlx;
using namespace admin_test;

// A removal of 102 cut after its first step: the answer to the deletion of its row lost and the
// server refusing the log-on of the read-back. The window tells it; the user leaves with Cancel.
class CutRemoval : public Subscribers {
protected:
  // The rows mailbox owns in every table a mailbox owns but its own row, by table.
  QStringList ownedRowsOf(const QString &mailbox) const {
    QStringList held;
    for (const SchemaTable *table : MailboxOwnedTables()) {
      if (QLatin1String(table->name) == QLatin1String("MBXEXT"))
        continue;
      const qsizetype n =
          serverRows(QStringLiteral("SELECT * FROM %1 WHERE \"%2\" = '%3'")
                         .arg(QLatin1String(table->name), QLatin1String(table->owner), mailbox))
              .size();
      if (n > 0)
        held << QStringLiteral("%1: %2").arg(QLatin1String(table->name)).arg(n);
    }
    return held;
  }

  void removeAndCut() {
    const suite::test::ShortTimeouts<plat::net::FtpControl> shortTimeouts(1);
    touch("messages/2/0/AU102.001");
    ASSERT_FALSE(ownedRowsOf("102").isEmpty()) << "the demo data gives 102 rows";
    run([this](QWidget *w, CacheGrid *grid) {
      selectRow(grid, "MAILBOX", "102");
      click(w, "btnRemove");
      server.setSilentFrom("DCMD SQL DELETE MBXEXT");
      suite::test::whenSeen(
          server, QStringLiteral("ftp"), QStringLiteral("DCMD SQL DELETE MBXEXT"),
          [this] { server.setRefuseLogin(true); }, std::make_shared<bool>(false));
      plat::ui::MsgBoxRecorder::clear();
      click(w, "btnDone");
      EXPECT_TRUE(w->isVisible());
      EXPECT_EQ(boxes().filter("mailbox <102> removed (may have been stored").size(), 1)
          << boxes().join('\n').toStdString();
      server.clearFaults();
      server.setRefuseLogin(false);
      plat::ui::MsgBoxRecorder::clear();
      click(w, "btnCancel");
      EXPECT_FALSE(w->isVisible());
    });
    EXPECT_TRUE(boxes().isEmpty()) << boxes().join('\n').toStdString();
    // Marked for removal: gone from its number, the rest of it still there.
    ASSERT_TRUE(serverRows("SELECT * FROM MBXEXT WHERE MAILBOX = '102'").isEmpty());
  }
};

// The session keeps the removal: the list opened again shows 102 gone, and its next Done sends
// the removal's remaining steps.
TEST_F(CutRemoval, TheSessionFinishesItAtTheListsNextDone) {
  removeAndCut();
  EXPECT_EQ(run([](QWidget *w, CacheGrid *grid) {
              EXPECT_FALSE(columnTexts(grid, "MAILBOX").contains("102"));
              click(w, "btnDone");
            }),
            QDialog::Accepted);
  EXPECT_EQ(ownedRowsOf("102"), QStringList());
  EXPECT_TRUE(serverRows("SELECT * FROM MBXEXT WHERE MAILBOX = '~'").isEmpty());
  EXPECT_TRUE(exists("messages/2/0/AD102.001"));
  EXPECT_FALSE(exists("messages/2/0/AU102.001"));
  // Finished once: a later Done sends nothing.
  server.clearTranscript();
  EXPECT_EQ(run([](QWidget *w, CacheGrid *) { click(w, "btnDone"); }), QDialog::Accepted);
  EXPECT_TRUE(dcmdLines().filter("DELETE").isEmpty()) << dcmdLines().join('\n').toStdString();
}

// However the removal ended (here another session, which knows nothing of it), a new mailbox
// under the number starts empty: its Done clears the number before the INSERT.
TEST_F(CutRemoval, ANewMailboxUnderTheNumberInheritsNothing) {
  removeAndCut();
  UnknownChanges().clear();
  EXPECT_EQ(run([](QWidget *w, CacheGrid *) {
              onModal(kEditor, [](QWidget *e) { addSubscriber(e, "102", "222", "101"); });
              click(w, "btnAdd");
              click(w, "btnDone");
            }),
            QDialog::Accepted)
      << boxes().join('\n').toStdString();
  EXPECT_EQ(ownedRowsOf("102"), QStringList());
  EXPECT_TRUE(exists("messages/2/0/AD102.001"));
  EXPECT_FALSE(exists("messages/2/0/AU102.001"));
  const QList<QVariantMap> rows = serverRows("SELECT * FROM MBXEXT WHERE MAILBOX = '102'");
  ASSERT_EQ(rows.size(), 1);
  EXPECT_EQ(rows.at(0).value("EXTENSION"), "222");
}

} // namespace

// Generated from TLX's schema: each server table the e-mail and administrator windows show holds
// every kind of odd value in every column at once; the list window's entry editor is opened on
// that row and Done pressed without an edit (or, where the route says so, with one column typed in
// the editor or the grid's cell), then the list's Done, and the server's rows are what they were,
// edited column aside, where only a column's documented values may differ. Rows stored out of key
// order come back to the same keys. The contacts grid's cells take what the contact editor takes.

#include "support_admin.h"
#include "support_email.h"

#include "tests/mailbox_editor/StoredRowCases.h"

#include "mailbox_editor/core/clsCrypto.h"
#include "mailbox_editor/core/modAdminLoaders.h"
#include "mailbox_editor/core/modEmailLoader.h"
#include "mailbox_editor/core/modLoaderFamily.h"
#include "mailbox_editor/core/modTLXGlobals.h"
#include "mailbox_editor/core/modTLXRecords.h"
#include "mailbox_editor/core/modTLXSchema.h"
#include "mailbox_editor/email_admin/dlgEMailContacts.h"
#include "mailbox_editor/email_admin/dlgEditSubscribers.h"
#include "mailbox_editor/email_admin/dlgMasterEmails.h"
#include "mailbox_editor/email_admin/dlgMyEmailAccountEdit.h"
#include "mailbox_editor/email_admin/modCacheGrid.h"
#include "platform/db/Connection.h"
#include "platform/ui/MsgBox.h"
#include "platform/ui/StoredValues.h"

#include <QComboBox>
#include <QLineEdit>
#include <QTest>

#include <functional>
#include <memory>

namespace {

using namespace tlx;
using tlx_test::StoredCase;

// A list window, the row its editor is opened on, and the columns that pick the row out.
struct Route {
  const char *name;
  const char *table;
  const char *rows;  // the rows the window shows
  const char *where; // the row the cases go in
  const char *key;
  QStringList kept; // columns the cases leave alone
  const char *list;
  const char *editor;
  const char *keyText;
  // A Null the window sends back must come back Null (no blank, no new entry's value).
  bool nullStaysNull = false;
  // Key columns that pick no row for the window and so take the cases too.
  QStringList keysToo = {};
  // The list's column that keyText picks the row by, where it is not the key.
  const char *gridKey = nullptr;
  // The extract reads the table through its key's index, so only the server's backward scans
  // put the rows out of key order.
  bool reverseScans = false;
  // One column of the row the walk edits (in the editor's box txt<column>, or in the list's
  // grid cell at editCell), so that the row is sent; the others are left alone.
  const char *editColumn = nullptr;
  const char *editText = nullptr;
  int editCell = -1;
};

// Types text into the grid's cell at column of the current row, as a user does, and lets the
// window take it.
void typeInCell(CacheGrid *grid, int column, const QString &text) {
  const QModelIndex index = grid->model()->index(grid->CurrentRow(), column);
  grid->setCurrentIndex(index);
  grid->edit(index);
  auto *editor = grid->viewport()->findChild<QLineEdit *>();
  ASSERT_NE(editor, nullptr);
  editor->selectAll();
  QTest::keyClick(editor, Qt::Key_Backspace);
  QTest::keyClicks(editor, text);
  QTest::keyClick(editor, Qt::Key_Return);
  QCoreApplication::processEvents();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// Waits for the list: the editor opened on the row, looked at by inEditor, Done with the route's
// one edit or none (a refusal closes it with Cancel), the route's cell edit, then the list's Done.
void onListWalk(const Route &r, const std::function<void(QWidget *)> &inEditor = {}) {
  tlx_test::onModal(QLatin1String(r.list), [&r, inEditor](QWidget *w) {
    auto *grid = tlx_test::control<CacheGrid>(w, QStringLiteral("DataGrid1"));
    admin_test::selectRow(grid, QLatin1String(r.gridKey ? r.gridKey : r.key),
                          QLatin1String(r.keyText));
    tlx_test::onModal(QLatin1String(r.editor), [&r, inEditor](QWidget *e) {
      if (inEditor)
        inEditor(e);
      if (r.editColumn && r.editCell < 0)
        tlx_test::type(e, QStringLiteral("txt") + QLatin1String(r.editColumn),
                       QLatin1String(r.editText));
      tlx_test::click(e, QStringLiteral("btnDone"));
      if (e->isVisible())
        tlx_test::click(e, QStringLiteral("btnCancel"));
    });
    tlx_test::click(w, QStringLiteral("btnEdit"));
    if (r.editColumn && r.editCell >= 0) {
      admin_test::selectRow(grid, QLatin1String(r.gridKey ? r.gridKey : r.key),
                            QLatin1String(r.keyText));
      typeInCell(grid, r.editCell, QLatin1String(r.editText));
    }
    tlx_test::click(w, QStringLiteral("btnDone"));
    if (w->isVisible())
      tlx_test::click(w, QStringLiteral("btnCancel"));
  });
}

void walkList(const Route &r, QDialog &dlg, const std::function<void(QWidget *)> &inEditor = {}) {
  onListWalk(r, inEditor);
  dlg.exec();
}

// One column of the cache's table, in the order the table holds its rows (an index on the
// column would give its own order).
QVariantList cacheColumn(const QString &strTable, const QString &strColumn) {
  plat::db::Connection cn;
  cn.open(tlx::CacheFilePath());
  plat::db::Recordset rs =
      cn.openRecordset(QStringLiteral("SELECT %1 FROM %2 ORDER BY rowid").arg(strColumn, strTable));
  QVariantList values;
  for (; !rs.eof(); rs.moveNext())
    values.append(rs.field(0));
  return values;
}

bool inKeyOrder(const QVariantList &keys) {
  for (qsizetype i = 1; i < keys.size(); ++i) {
    bool bA = false;
    bool bB = false;
    const qlonglong a = keys.at(i - 1).toLongLong(&bA);
    const qlonglong b = keys.at(i).toLongLong(&bB);
    if (bA && bB ? a > b : keys.at(i - 1).toString() > keys.at(i).toString())
      return false;
  }
  return true;
}

template <typename Fixture> class RouteRunner {
public:
  explicit RouteRunner(Fixture &t) : m_t(t) {}
  QList<QVariantMap> rows(const Route &r) const {
    return m_t.rowsOf(QStringLiteral("SELECT * FROM %1 WHERE %2 ORDER BY rowid")
                          .arg(QLatin1String(r.table), QLatin1String(r.rows)));
  }
  void run(const Route &r, const std::function<void()> &walk) {
    const SchemaTable &table = SchemaTableOf(QLatin1String(r.table));
    const QStringList edited =
        r.editColumn ? QStringList{QLatin1String(r.editColumn)} : QStringList{};
    const auto expectKept = [&](const QList<QVariantMap> &before) {
      tlx_test::expectRowsKept(table, before, rows(r), edited, QLatin1String(r.key), 0,
                               r.nullStaysNull);
      // The edit reached the server: the row was sent.
      if (r.editColumn) {
        EXPECT_EQ(m_t.rowsOf(QStringLiteral("SELECT %1 FROM %2 WHERE %3")
                                 .arg(QLatin1String(r.editColumn), QLatin1String(r.table),
                                      QLatin1String(r.where)))
                      .value(0)
                      .value(QLatin1String(r.editColumn))
                      .toString(),
                  QLatin1String(r.editText));
      }
    };
    for (const StoredCase &c : tlx_test::storedCases()) {
      SCOPED_TRACE(std::string(r.name) + ", " + c.name);
      m_t.restart();
      QStringList sets{tlx_test::caseAssignments(table, c, r.kept)};
      for (const QString &key : r.keysToo)
        if (const auto literal = c.literal(SchemaColumnOf(QLatin1String(r.table), key)))
          sets << QStringLiteral("\"%1\" = %2").arg(key, *literal);
      m_t.sql(QStringLiteral("UPDATE %1 SET %2 WHERE %3")
                  .arg(QLatin1String(r.table), sets.join(QStringLiteral(", ")),
                       QLatin1String(r.where)));
      const QList<QVariantMap> before = rows(r);
      walk();
      expectKept(before);
    }
    SCOPED_TRACE(std::string(r.name) + ", rows in reverse order");
    m_t.restart();
    const QList<QVariantMap> stored = rows(r);
    m_t.sql(QStringLiteral("CREATE TABLE keep AS SELECT * FROM %1 WHERE %2;"
                           "DELETE FROM %1 WHERE %2;"
                           "INSERT INTO %1 SELECT * FROM keep ORDER BY %3 DESC;"
                           "DROP TABLE keep")
                .arg(QLatin1String(r.table), QLatin1String(r.rows), QLatin1String(table.order)));
    // A table numbered by its key (EmailDirectory's UniqueID) keeps its rows in key order, and
    // an extract read through the key's index comes in key order whatever the table's: the
    // server hands the rows out in another order instead.
    m_t.server.faults().setRowsOutOfKeyOrder(rows(r).first().value(QLatin1String(r.key)) ==
                                                 stored.first().value(r.key) ||
                                             r.reverseScans);
    walk();
    // The window had its rows out of key order.
    EXPECT_FALSE(inKeyOrder(
        cacheColumn(QStringLiteral("tmp") + QLatin1String(r.table), QLatin1String(r.key))));
    expectKept(stored);
  }

private:
  Fixture &m_t;
};

class ContactRows : public email_test::EmailTest {
public:
  using EmailTest::server;
  void restart() {
    TearDown();
    SetUp();
  }
  QList<QVariantMap> rowsOf(const QString &s) const { return serverRows(s); }
  void sql(const QString &s) const { serverSql(s); }
};

class AdminRows : public admin_test::AdminTest {
public:
  using AdminTest::server;
  void restart() {
    TearDown();
    SetUp();
  }
  QList<QVariantMap> rowsOf(const QString &s) const { return serverRows(s); }
  void sql(const QString &s) const { serverSql(s); }
};

TEST_F(ContactRows, ContactsComeBackAsStored) {
  // The mailbox and kind pick the rows the window shows. The phone is typed in the grid's cell
  // after the editor's Done without an edit; a Null goes back as a Null, not as a blank.
  Route r{"contact",
          "EmailDirectory",
          "Mailbox = '101' AND DirType = 'P'",
          "UniqueID = 4",
          "UniqueID",
          {QStringLiteral("Mailbox"), QStringLiteral("DirType")},
          "dlgEMailContacts",
          "dlgEmailContact",
          "4",
          true};
  r.editColumn = "PhoneNumber";
  r.editText = "5550123";
  r.editCell = 8;
  RouteRunner<ContactRows>(*this).run(r, [&] {
    load();
    dlgEMailContacts dlg;
    walkList(r, dlg);
  });
}

TEST_F(AdminRows, MasterListEntriesComeBackAsStored) {
  // The kind is the editor's, fixed while an entry is edited. The editor's phone is typed, the
  // rest left alone; a Null goes back as a Null, not as a blank.
  Route r{"master-list entry",
          "EmailDirectory",
          "1 = 1",
          "UniqueID = 4",
          "UniqueID",
          {QStringLiteral("DirType")},
          "dlgMasterEmails",
          "dlgMasterEmail",
          "4",
          true};
  r.editColumn = "PhoneNumber";
  r.editText = "5550123";
  RouteRunner<AdminRows>(*this).run(r, [&] {
    loadMasterList();
    dlgMasterEmails dlg;
    walkList(r, dlg);
  });
}

TEST_F(AdminRows, SubscribersComeBackAsStored) {
  // Mailbox 103's row, among them a class of service the list lacks in another case. A Null
  // goes back as a Null, not as a blank.
  const Route r{"subscriber",
                "MBXEXT",
                "1 = 1",
                "MAILBOX = '103'",
                "MAILBOX",
                {},
                "dlgEditSubscribers",
                "dlgEditSubscriber",
                "103",
                true};
  RouteRunner<AdminRows>(*this).run(r, [&] {
    loadSubscribers();
    dlgEditSubscribers dlg;
    walkList(r, dlg);
  });
}

TEST_F(ContactRows, MailAccountsComeBackAsStored) {
  // The mailbox picks the rows; the server and the login name, which the account dialog shows,
  // take the cases too.
  const Route r{"mail account",
                "Accounts",
                "Mailbox = '101'",
                "RecordId = 1",
                "RecordId",
                {},
                "dlgMyEmailAccounts",
                "dlgMyEmailAccountEdit",
                "1",
                true,
                {QStringLiteral("MailServer"), QStringLiteral("LoginName")}};
  RouteRunner<ContactRows>(*this).run(r, [&] {
    load();
    dlgEMailContacts dlg;
    tlx_test::onModal(QStringLiteral("dlgEMailContacts"), [&](QWidget *w) {
      onListWalk(r);
      tlx_test::click(w, QStringLiteral("btn"));
      tlx_test::click(w, QStringLiteral("btnDone"));
      if (w->isVisible())
        tlx_test::click(w, QStringLiteral("btnCancel"));
    });
    dlg.exec();
    EXPECT_TRUE(tlx_test::allModalsSeen());
    // A password left alone is not sent.
    EXPECT_FALSE(dcmdLines().join('\n').contains(QLatin1String("UPDATE Accounts")))
        << dcmdLines().join('\n').toStdString();
  });
}

// An account's shown values that are Null or do not read show a new account's values, named once
// however often the account is edited, and the account goes back as stored. A password then
// typed reaches that account alone, found by its key.
TEST_F(ContactRows, AnAccountsOddValuesShowANewAccountsAndAreNamedOnce) {
  serverSql(QStringLiteral("UPDATE Accounts SET MailServer = NULL, PollInterval = NULL, "
                           "Enabled = 'x' WHERE RecordId = 1"));
  const QString all = QStringLiteral("SELECT * FROM Accounts ORDER BY RecordId");
  const QList<QVariantMap> before = serverRows(all);
  load();
  dlgEMailContacts dlg;
  tlx_test::onModal(QStringLiteral("dlgEMailContacts"), [](QWidget *w) {
    tlx_test::onModal(QStringLiteral("dlgMyEmailAccounts"), [](QWidget *list) {
      for (int i = 0; i < 2; ++i) {
        admin_test::selectRow(tlx_test::control<CacheGrid>(list, QStringLiteral("DataGrid1")),
                              QStringLiteral("RecordId"), QStringLiteral("1"));
        tlx_test::onModal(QStringLiteral("dlgMyEmailAccountEdit"), [](QWidget *e) {
          const auto shown = [e](const char *box) {
            return tlx_test::control<QLineEdit>(e, QLatin1String(box))->text();
          };
          EXPECT_EQ(shown("txtMailServer"), QString());
          EXPECT_EQ(shown("txtMailAccount"), QStringLiteral("jsmith"));
          EXPECT_EQ(shown("txtPollInterval"), QStringLiteral("10"));
          EXPECT_EQ(shown("txtMailServerActive"), QStringLiteral("No"));
          tlx_test::click(e, QStringLiteral("btnDone"));
        });
        tlx_test::click(list, QStringLiteral("btnEdit"));
      }
      tlx_test::click(list, QStringLiteral("btnDone"));
    });
    tlx_test::click(w, QStringLiteral("btn"));
    tlx_test::click(w, QStringLiteral("btnDone"));
  });
  dlg.exec();
  EXPECT_TRUE(tlx_test::allModalsSeen());
  EXPECT_EQ(boxes(), QStringList{QStringLiteral(
                         "Some stored values of this account could not be read; they show as for "
                         "a new account and are kept as stored: MailServer, PollInterval, "
                         "Enabled")});
  EXPECT_EQ(serverRows(all), before);

  // The account with a Null server takes a new password; the other account is left as it was.
  server.faults().setRowsOutOfKeyOrder(true);
  load();
  dlgEMailContacts again;
  tlx_test::onModal(QStringLiteral("dlgEMailContacts"), [](QWidget *w) {
    tlx_test::onModal(QStringLiteral("dlgMyEmailAccounts"), [](QWidget *list) {
      admin_test::selectRow(tlx_test::control<CacheGrid>(list, QStringLiteral("DataGrid1")),
                            QStringLiteral("RecordId"), QStringLiteral("1"));
      tlx_test::onModal(QStringLiteral("dlgMyEmailAccountEdit"), [](QWidget *e) {
        tlx_test::type(e, QStringLiteral("txtMailPassword"), QStringLiteral("NEWPASS"));
        tlx_test::click(e, QStringLiteral("btnDone"));
        EXPECT_FALSE(e->isVisible());
      });
      tlx_test::click(list, QStringLiteral("btnEdit"));
      tlx_test::click(list, QStringLiteral("btnDone"));
    });
    tlx_test::click(w, QStringLiteral("btn"));
    tlx_test::click(w, QStringLiteral("btnDone"));
    EXPECT_FALSE(w->isVisible());
  });
  again.exec();
  EXPECT_TRUE(tlx_test::allModalsSeen());
  const QList<QVariantMap> after = serverRows(all);
  ASSERT_EQ(after.size(), 2);
  clsCrypto crypto;
  EXPECT_EQ(crypto.DecryptString(after.at(0).value(QStringLiteral("LoginPassword")).toString(),
                                 dlgMyEmailAccountEdit::AccountPassPhrase()),
            QStringLiteral("NEWPASS"));
  EXPECT_EQ(after.at(1), before.at(1));
  QVariantMap kept = after.at(0);
  kept.insert(QStringLiteral("LoginPassword"), before.at(0).value(QStringLiteral("LoginPassword")));
  EXPECT_EQ(kept, before.at(0));
}

// The classes of service are read only: odd values in the class mailbox 103 uses and in another
// leave the COS table and the subscriber's row as stored, and the editor's list still offers
// every class whose name reads.
TEST_F(AdminRows, ClassesOfServiceComeBackAsStored) {
  const Route r{"class of service",
                "COS",
                "1 = 1",
                "NAME IN ('BASIC', 'STANDARD')",
                "NAME",
                {},
                "dlgEditSubscribers",
                "dlgEditSubscriber",
                "103",
                true,
                {},
                "MAILBOX"};
  const SchemaTable &mbxext = SchemaTableOf(QStringLiteral("MBXEXT"));
  const SchemaTable &cosTable = SchemaTableOf(QStringLiteral("COS"));
  const auto walk = [&] {
    const QString all = QStringLiteral("SELECT * FROM MBXEXT ORDER BY rowid");
    const QList<QVariantMap> subscribers = serverRows(all);
    const QString stored = serverRow(QStringLiteral("SELECT COS FROM MBXEXT WHERE MAILBOX = '103'"))
                               .value(QStringLiteral("COS"))
                               .toString();
    QStringList classes;
    for (const QVariantMap &row : serverRows(QStringLiteral("SELECT NAME FROM COS")))
      classes << row.value(QStringLiteral("NAME")).toString();
    loadSubscribers();
    dlgEditSubscribers dlg;
    walkList(r, dlg, [&classes, &stored](QWidget *e) {
      auto *cos = tlx_test::control<QComboBox>(e, QStringLiteral("cboCOS"));
      QStringList offered;
      for (int i = 0; i < cos->count(); ++i)
        offered << cos->itemText(i);
      for (const QString &name : classes)
        EXPECT_TRUE(offered.contains(name)) << name.toStdString();
      EXPECT_EQ(plat::ui::choiceValue(cos), stored);
    });
    EXPECT_TRUE(tlx_test::allModalsSeen());
    tlx_test::expectRowsKept(mbxext, subscribers, serverRows(all), {}, QStringLiteral("MAILBOX"), 0,
                             true);
  };
  RouteRunner<AdminRows>(*this).run(r, walk);
  // The class's name itself, which mailbox 103 names too; the table takes no Null name.
  for (const StoredCase &c : tlx_test::storedCases()) {
    const auto literal = c.literal(SchemaColumnOf(QStringLiteral("COS"), QStringLiteral("NAME")));
    if (c.isNull || !literal)
      continue;
    SCOPED_TRACE(std::string("class name, ") + c.name);
    restart();
    sql(QStringLiteral("UPDATE COS SET NAME = %1 WHERE NAME = 'BASIC';"
                       "UPDATE MBXEXT SET COS = %1 WHERE MAILBOX = '103'")
            .arg(*literal));
    const QList<QVariantMap> classes = serverRows(QStringLiteral("SELECT * FROM COS"));
    walk();
    tlx_test::expectRowsKept(cosTable, classes, serverRows(QStringLiteral("SELECT * FROM COS")), {},
                             QStringLiteral("NAME"), 0);
  }
}

TEST_F(ContactRows, CannedRepliesComeBackAsStored) {
  // The third reply is typed; the first, which holds the cases, is left alone.
  const Route r{"canned reply",
                "EmailTextReplies",
                "Mailbox = '101'",
                "ReplyNumber = 1",
                "ReplyNumber",
                {},
                "dlgEMailContacts",
                "dlgEMailResponses",
                "",
                true,
                {},
                nullptr,
                true};
  RouteRunner<ContactRows>(*this).run(r, [&] {
    load();
    dlgEMailContacts dlg;
    tlx_test::onModal(QStringLiteral("dlgEMailContacts"), [](QWidget *w) {
      tlx_test::onModal(QStringLiteral("dlgEMailResponses"), [](QWidget *e) {
        tlx_test::type(e, QStringLiteral("txtEmailResponse(2)"), QStringLiteral("EDITED"));
        tlx_test::click(e, QStringLiteral("btnDone"));
      });
      tlx_test::click(w, QStringLiteral("btnEmailResponses"));
      tlx_test::click(w, QStringLiteral("btnDone"));
      if (w->isVisible())
        tlx_test::click(w, QStringLiteral("btnCancel"));
    });
    dlg.exec();
  });
}

// A list's Done writes back only what its user changed: another user changes columns of a row
// while a list window has it open, the window's user edits another column of it (in the editor,
// or in the contacts grid's cell) and presses Done. The server then holds both users' changes:
// the window sent its user's column alone, never the row as it had read it.
TEST_F(AdminRows, AListsDoneLeavesWhatAnotherUserChangedMeanwhile) {
  const struct {
    const char *name;
    const char *mailbox; // the session's: the contacts' owner, or the administrator
    const char *list;
    const char *editor;
    const char *pickField; // the row the user edits, as the grid shows it
    const char *pickText;
    const char *box; // the edit: the editor's box, or the grid's cell at cell
    int cell;
    const char *text;
    const char *meanwhile; // another user's statements, while the window is open
    const char *edited;    // the server holds the user's edit: one row
    const char *kept;      // the server still holds the other user's change: one row
  } cases[] = {
      {"contact, typed in the editor", "101", "dlgEMailContacts", "dlgEmailContact", "UniqueID",
       "4", "txtPhoneNumber", -1, "5550123",
       "UPDATE EmailDirectory SET EmailAddress = 'alice@elsewhere.example', FirstName = 'ALLY', "
       "PriorityNum = 9 WHERE UniqueID = 4",
       "SELECT 1 FROM EmailDirectory WHERE UniqueID = 4 AND PhoneNumber = '5550123'",
       "SELECT 1 FROM EmailDirectory WHERE UniqueID = 4 AND EmailAddress = "
       "'alice@elsewhere.example' AND FirstName = 'ALLY' AND PriorityNum = 9"},
      {"contact, typed in the grid's cell", "101", "dlgEMailContacts", "", "UniqueID", "4", "", 8,
       "5550123",
       "UPDATE EmailDirectory SET EmailAddress = 'alice@elsewhere.example', LastName = 'BROWNE', "
       "DirKey = '276963' WHERE UniqueID = 4",
       "SELECT 1 FROM EmailDirectory WHERE UniqueID = 4 AND PhoneNumber = '5550123'",
       "SELECT 1 FROM EmailDirectory WHERE UniqueID = 4 AND EmailAddress = "
       "'alice@elsewhere.example' AND LastName = 'BROWNE' AND DirKey = '276963'"},
      {"master-list entry", "100", "dlgMasterEmails", "dlgMasterEmail", "UniqueID", "4",
       "txtPhoneNumber", -1, "5550123",
       "UPDATE EmailDirectory SET EmailAddress = 'alice@elsewhere.example', FirstName = 'ALLY', "
       "EmailPushEnabled = 1 WHERE UniqueID = 4",
       "SELECT 1 FROM EmailDirectory WHERE UniqueID = 4 AND PhoneNumber = '5550123'",
       "SELECT 1 FROM EmailDirectory WHERE UniqueID = 4 AND EmailAddress = "
       "'alice@elsewhere.example' AND FirstName = 'ALLY' AND EmailPushEnabled = 1"},
      // Mailbox 102's owner renames themself in Name and Password: their mailbox row and entry.
      {"master-list mailbox entry", "100", "dlgMasterEmails", "dlgMasterEmail", "LastName", "JONES",
       "txtPhoneNumber", -1, "5550123",
       "UPDATE MBXEXT SET FIRSTNAME = 'MARIA' WHERE MAILBOX = '102';"
       "UPDATE EmailDirectory SET FirstName = 'MARIA' WHERE Mailbox = '102' AND DirType = 'M'",
       "SELECT 1 FROM EmailDirectory WHERE Mailbox = '102' AND DirType = 'M' AND PhoneNumber = "
       "'5550123'",
       "SELECT 1 FROM MBXEXT AS m JOIN EmailDirectory AS e ON e.Mailbox = m.MAILBOX AND "
       "e.DirType = 'M' WHERE m.MAILBOX = '102' AND m.FIRSTNAME = 'MARIA' AND "
       "e.FirstName = 'MARIA'"},
      // An administrator sets mailbox 102's password; meanwhile its owner renames themself in
      // Name and Password, and another administrator changes its class.
      {"subscriber", "100", "dlgEditSubscribers", "dlgEditSubscriber", "MAILBOX", "102",
       "txtPassword", -1, "5151",
       "UPDATE MBXEXT SET FIRSTNAME = 'MARIA', COS = 'BASIC' WHERE MAILBOX = '102';"
       "UPDATE EmailDirectory SET FirstName = 'MARIA' WHERE Mailbox = '102' AND DirType = 'M'",
       "SELECT 1 FROM MBXEXT WHERE MAILBOX = '102' AND PASSWORD = '5151'",
       "SELECT 1 FROM MBXEXT AS m JOIN EmailDirectory AS e ON e.Mailbox = m.MAILBOX AND "
       "e.DirType = 'M' WHERE m.MAILBOX = '102' AND m.FIRSTNAME = 'MARIA' AND m.COS = 'BASIC' "
       "AND e.FirstName = 'MARIA'"},
      {"subscriber's names", "100", "dlgEditSubscribers", "dlgEditSubscriber", "MAILBOX", "103",
       "txtFirstname", -1, "Patricia",
       "UPDATE MBXEXT SET EXTENSION = '303', PASSWORD = '4321', LASTNAME = 'BRYAN' WHERE "
       "MAILBOX = '103'",
       "SELECT 1 FROM MBXEXT WHERE MAILBOX = '103' AND FIRSTNAME = 'PATRICIA'",
       "SELECT 1 FROM MBXEXT WHERE MAILBOX = '103' AND EXTENSION = '303' AND PASSWORD = '4321' "
       "AND LASTNAME = 'BRYAN'"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    restart();
    const bool bContacts = QLatin1String(c.list) == QLatin1String("dlgEMailContacts");
    if (bContacts) {
      logIn(QStringLiteral("101"), QStringLiteral("1234"), QStringLiteral("JOHN"),
            QStringLiteral("SMITH"));
      gbAdministrator = false;
      ASSERT_TRUE(DSGetEMailSettings(LoaderView{})) << boxes().join('\n').toStdString();
    } else if (QLatin1String(c.list) == QLatin1String("dlgMasterEmails")) {
      loadMasterList();
    } else {
      loadSubscribers();
    }
    std::unique_ptr<QDialog> dlg;
    if (bContacts)
      dlg = std::make_unique<dlgEMailContacts>();
    else if (QLatin1String(c.list) == QLatin1String("dlgMasterEmails"))
      dlg = std::make_unique<dlgMasterEmails>();
    else
      dlg = std::make_unique<dlgEditSubscribers>();
    bool bClosed = false;
    tlx_test::onModal(QLatin1String(c.list), [&](QWidget *w) {
      auto *grid = tlx_test::control<CacheGrid>(w, QStringLiteral("DataGrid1"));
      admin_test::selectRow(grid, QLatin1String(c.pickField), QLatin1String(c.pickText));
      if (c.cell >= 0) {
        typeInCell(grid, c.cell, QLatin1String(c.text));
      } else {
        tlx_test::onModal(QLatin1String(c.editor), [&c](QWidget *e) {
          tlx_test::type(e, QLatin1String(c.box), QLatin1String(c.text));
          tlx_test::click(e, QStringLiteral("btnDone"));
          if (e->isVisible())
            tlx_test::click(e, QStringLiteral("btnCancel"));
        });
        tlx_test::click(w, QStringLiteral("btnEdit"));
      }
      sql(QLatin1String(c.meanwhile));
      plat::ui::MsgBoxRecorder::clear();
      tlx_test::click(w, QStringLiteral("btnDone"));
      bClosed = !w->isVisible();
      if (!bClosed)
        tlx_test::click(w, QStringLiteral("btnCancel"));
    });
    dlg->exec();
    EXPECT_TRUE(tlx_test::allModalsSeen());
    EXPECT_TRUE(bClosed) << boxes().join('\n').toStdString();
    EXPECT_EQ(serverRows(QLatin1String(c.edited)).size(), 1)
        << dcmdLines().join('\n').toStdString();
    EXPECT_EQ(serverRows(QLatin1String(c.kept)).size(), 1) << dcmdLines().join('\n').toStdString();
  }
}

// A contact cell takes what the contact editor takes: a blank name or address and a priority
// that is no number are refused with the editor's own warning, and the cache keeps the row.
TEST_F(ContactRows, ContactCellsTakeWhatTheEditorTakes) {
  struct Case {
    const char *field;
    int column;
    const char *text;
    const char *warning;
  };
  const Case cases[] = {
      {"LastName", 3, "", "Lastname and Firstname cannot be blank!"},
      {"FirstName", 4, "", "Lastname and Firstname cannot be blank!"},
      {"PriorityNum", 6, "abc", "Priority must be a whole number from -32768 to 32767!"},
      {"PriorityNum", 6, "40000", "Priority must be a whole number from -32768 to 32767!"},
      {"EmailAddress", 7, "", "E-mail address cannot be blank!!"},
  };
  load();
  const auto row = [this] {
    return cacheRows(QStringLiteral("SELECT * FROM tmpEmailDirectory WHERE UniqueID = 4")).value(0);
  };
  const QVariantMap stored = row();
  dlgEMailContacts dlg;
  tlx_test::onModal(QStringLiteral("dlgEMailContacts"), [&](QWidget *w) {
    auto *grid = tlx_test::control<CacheGrid>(w, QStringLiteral("DataGrid1"));
    for (const Case &c : cases) {
      SCOPED_TRACE(std::string(c.field) + " \"" + c.text + "\"");
      plat::ui::MsgBoxRecorder::clear();
      // The last case's cell editor goes first, so that the keys reach this one.
      QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
      admin_test::selectRow(grid, QStringLiteral("UniqueID"), QStringLiteral("4"));
      typeInCell(grid, c.column, QLatin1String(c.text));
      EXPECT_TRUE(QTest::qWaitFor([] { return !plat::ui::MsgBoxRecorder::texts().isEmpty(); }));
      EXPECT_EQ(plat::ui::MsgBoxRecorder::texts(), QStringList{QLatin1String(c.warning)});
      EXPECT_EQ(row(), stored);
    }
    EXPECT_FALSE(dlgEMailContacts::bChanged);
    // The editor refuses the same priority with the same warning.
    tlx_test::onModal(QStringLiteral("dlgEmailContact"), [](QWidget *e) {
      plat::ui::MsgBoxRecorder::clear();
      tlx_test::type(e, QStringLiteral("txtPriorityNum"), QStringLiteral("ab"));
      tlx_test::click(e, QStringLiteral("btnDone"));
      EXPECT_TRUE(e->isVisible());
      EXPECT_EQ(
          plat::ui::MsgBoxRecorder::texts(),
          QStringList{QStringLiteral("Priority must be a whole number from -32768 to 32767!")});
      tlx_test::click(e, QStringLiteral("btnCancel"));
    });
    tlx_test::click(w, QStringLiteral("btnEdit"));
    tlx_test::click(w, QStringLiteral("btnCancel"));
  });
  dlg.exec();
  EXPECT_TRUE(tlx_test::allModalsSeen());
}

} // namespace

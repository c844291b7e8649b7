// Generated from TLX's schema: each server table the e-mail and administrator windows show holds
// every kind of odd value in every column at once; the list window's entry editor is opened on
// that row and Done pressed without an edit, then the list's Done, and the server's rows are what
// they were, where only a column's documented values may differ. Rows stored out of key order come
// back to the same keys. The contacts grid's cells take what the contact editor takes.

#include "support_admin.h"
#include "support_email.h"

#include "tests/mailbox_editor/StoredRowCases.h"

#include "mailbox_editor/core/modTLXSchema.h"
#include "mailbox_editor/email_admin/dlgEMailContacts.h"
#include "mailbox_editor/email_admin/dlgEditSubscribers.h"
#include "mailbox_editor/email_admin/dlgMasterEmails.h"
#include "mailbox_editor/email_admin/modCacheGrid.h"
#include "platform/ui/MsgBox.h"

#include <QLineEdit>
#include <QTest>

#include <functional>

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
};

// The walk: the editor opened on the row, Done without an edit (a refusal closes it with
// Cancel), then the list's Done.
void walkList(const Route &r, QDialog &dlg) {
  tlx_test::onModal(QLatin1String(r.list), [&](QWidget *w) {
    admin_test::selectRow(tlx_test::control<CacheGrid>(w, QStringLiteral("DataGrid1")),
                          QLatin1String(r.key), QLatin1String(r.keyText));
    tlx_test::onModal(QLatin1String(r.editor), [](QWidget *e) {
      tlx_test::click(e, QStringLiteral("btnDone"));
      if (e->isVisible())
        tlx_test::click(e, QStringLiteral("btnCancel"));
    });
    tlx_test::click(w, QStringLiteral("btnEdit"));
    tlx_test::click(w, QStringLiteral("btnDone"));
    if (w->isVisible())
      tlx_test::click(w, QStringLiteral("btnCancel"));
  });
  dlg.exec();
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
    for (const StoredCase &c : tlx_test::storedCases()) {
      SCOPED_TRACE(std::string(r.name) + ", " + c.name);
      m_t.restart();
      m_t.sql(QStringLiteral("UPDATE %1 SET %2 WHERE %3")
                  .arg(QLatin1String(r.table), tlx_test::caseAssignments(table, c, r.kept),
                       QLatin1String(r.where)));
      const QList<QVariantMap> before = rows(r);
      walk();
      tlx_test::expectRowsKept(table, before, rows(r), {}, QLatin1String(r.key), 0);
    }
    SCOPED_TRACE(std::string(r.name) + ", rows in reverse order");
    m_t.restart();
    const QList<QVariantMap> stored = rows(r);
    m_t.sql(QStringLiteral("CREATE TABLE keep AS SELECT * FROM %1 WHERE %2;"
                           "DELETE FROM %1 WHERE %2;"
                           "INSERT INTO %1 SELECT * FROM keep ORDER BY %3 DESC;"
                           "DROP TABLE keep")
                .arg(QLatin1String(r.table), QLatin1String(r.rows), QLatin1String(table.order)));
    // A table numbered by its key (EmailDirectory's UniqueID) keeps its rows in key order.
    if (rows(r).first().value(QLatin1String(r.key)) == stored.first().value(r.key))
      return;
    walk();
    tlx_test::expectRowsKept(table, stored, rows(r), {}, QLatin1String(r.key), 0);
  }

private:
  Fixture &m_t;
};

class ContactRows : public email_test::EmailTest {
public:
  void restart() {
    TearDown();
    SetUp();
  }
  QList<QVariantMap> rowsOf(const QString &s) const { return serverRows(s); }
  void sql(const QString &s) const { serverSql(s); }
};

class AdminRows : public admin_test::AdminTest {
public:
  void restart() {
    TearDown();
    SetUp();
  }
  QList<QVariantMap> rowsOf(const QString &s) const { return serverRows(s); }
  void sql(const QString &s) const { serverSql(s); }
};

TEST_F(ContactRows, ContactsComeBackAsStored) {
  // The mailbox and kind pick the rows the window shows.
  const Route r{
      "contact",          "EmailDirectory",  "Mailbox = '101' AND DirType = 'P'",
      "UniqueID = 4",     "UniqueID",        {QStringLiteral("Mailbox"), QStringLiteral("DirType")},
      "dlgEMailContacts", "dlgEmailContact", "4"};
  RouteRunner<ContactRows>(*this).run(r, [&] {
    load();
    dlgEMailContacts dlg;
    walkList(r, dlg);
  });
}

TEST_F(AdminRows, MasterListEntriesComeBackAsStored) {
  // The kind is the editor's, fixed while an entry is edited.
  const Route r{"master-list entry", "EmailDirectory", "1 = 1",
                "UniqueID = 4",      "UniqueID",       {QStringLiteral("DirType")},
                "dlgMasterEmails",   "dlgMasterEmail", "4"};
  RouteRunner<AdminRows>(*this).run(r, [&] {
    loadMasterList();
    dlgMasterEmails dlg;
    walkList(r, dlg);
  });
}

TEST_F(AdminRows, SubscribersComeBackAsStored) {
  // Mailbox 103's row, among them a class of service the list lacks in another case.
  const Route r{"subscriber",
                "MBXEXT",
                "1 = 1",
                "MAILBOX = '103'",
                "MAILBOX",
                {},
                "dlgEditSubscribers",
                "dlgEditSubscriber",
                "103"};
  RouteRunner<AdminRows>(*this).run(r, [&] {
    loadSubscribers();
    dlgEditSubscribers dlg;
    walkList(r, dlg);
  });
}

TEST_F(ContactRows, CannedRepliesComeBackAsStored) {
  // The third reply is typed; the first, which holds the cases, is left alone.
  const Route r{"canned reply",     "EmailTextReplies",  "Mailbox = '101'",
                "ReplyNumber = 1",  "ReplyNumber",       {},
                "dlgEMailContacts", "dlgEMailResponses", ""};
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
      const QModelIndex index = grid->model()->index(grid->CurrentRow(), c.column);
      grid->setCurrentIndex(index);
      grid->edit(index);
      auto *editor = grid->viewport()->findChild<QLineEdit *>();
      ASSERT_NE(editor, nullptr);
      editor->selectAll();
      QTest::keyClick(editor, Qt::Key_Backspace);
      QTest::keyClicks(editor, QLatin1String(c.text));
      QTest::keyClick(editor, Qt::Key_Return);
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

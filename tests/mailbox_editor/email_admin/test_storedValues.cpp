// Stored and typed values in the e-mail windows: a Null flag shows as No and goes back Null, and
// text the server cannot take is refused where it is typed, naming the box or the cell.

#include "support_admin.h"
#include "support_email.h"

#include "mailbox_editor/email_admin/dlgEMailContacts.h"
#include "mailbox_editor/email_admin/dlgMasterEmails.h"
#include "mailbox_editor/email_admin/modCacheGrid.h"
#include "platform/ui/MsgBox.h"

#include <QLineEdit>
#include <QTest>

namespace {

using namespace tlx;

const QString kForeign = QStringLiteral("\u0141\u00f3d\u017a");

class MasterListNulls : public admin_test::AdminTest {};

// An entry that opening marks changed (its key differs from the mailbox's) and whose Push Vmail
// is Null: the list shows No, and Done without an edit sends the entry with the flag still Null.
TEST_F(MasterListNulls, ADoneWithANullFlagKeepsItNull) {
  serverSql(QStringLiteral("UPDATE MBXEXT SET DIRKEY = '1' WHERE MAILBOX = '102'"));
  serverSql(QStringLiteral("UPDATE EmailDirectory SET EmailPushEnabled = NULL WHERE Mailbox = "
                           "'102' AND DirType = 'M'"));
  loadMasterList();
  dlgMasterEmails dlg;
  admin_test::onModal(QStringLiteral("dlgMasterEmails"), [](QWidget *w) {
    CacheGrid *grid = admin_test::control<CacheGrid>(w, "DataGrid1");
    admin_test::selectRow(grid, "MailBox", "102");
    EXPECT_EQ(grid->Text("Changed"), "-1");
    EXPECT_EQ(grid->Text("EmailPushEnabled"), "No");
    admin_test::click(w, "btnDone");
  });
  EXPECT_EQ(dlg.exec(), QDialog::Accepted) << boxes().join('\n').toStdString();
  for (const QString &text : boxes())
    EXPECT_FALSE(text.contains(QLatin1String("Unable"))) << text.toStdString();
  const QVariantMap row =
      serverRow(QStringLiteral("SELECT * FROM EmailDirectory WHERE Mailbox = '102' AND "
                               "DirType = 'M'"));
  EXPECT_TRUE(row.value("EmailPushEnabled").isNull())
      << row.value("EmailPushEnabled").toString().toStdString();
  EXPECT_EQ(row.value("LastName").toString(), "JONES");
  EXPECT_TRUE(dcmdLines().join('\n').contains(QLatin1String("EmailPushEnabled = NULL")))
      << dcmdLines().join('\n').toStdString();
}

class EmailTexts : public email_test::EmailTest {};

// Each canned reply box: a character outside Windows-1252 is refused at the replies' Done,
// naming the reply; nothing reaches the server, and the text stays for an edit.
TEST_F(EmailTexts, RepliesRefuseTextTheServerCannotTake) {
  load();
  for (int i = 0; i < 9; ++i) {
    SCOPED_TRACE(i);
    plat::ui::MsgBoxRecorder::clear();
    server.clearTranscript();
    dlgEMailContacts dlg;
    const QString box = QStringLiteral("txtEmailResponse(%1)").arg(i);
    email_test::onModal(QStringLiteral("dlgEMailContacts"), [&](QWidget *w) {
      email_test::onModal(QStringLiteral("dlgEMailResponses"), [&](QWidget *r) {
        email_test::type(r, box, QStringLiteral("Back in ") + kForeign);
        email_test::click(r, QStringLiteral("btnDone"));
        EXPECT_TRUE(r->isVisible());
        EXPECT_EQ(email_test::control<QLineEdit>(r, box)->text(),
                  QStringLiteral("Back in ") + kForeign);
        email_test::click(r, QStringLiteral("btnCancel"));
      });
      email_test::click(w, QStringLiteral("btnEmailResponses"));
      email_test::click(w, QStringLiteral("btnDone"));
    });
    EXPECT_EQ(dlg.exec(), QDialog::Accepted);
    EXPECT_EQ(boxes(), QStringList{QStringLiteral("The response %1 holds a character that "
                                                  "cannot be stored.")
                                       .arg(i + 1)});
    EXPECT_TRUE(dcmdLines().isEmpty()) << dcmdLines().join('\n').toStdString();
  }
}

// Each cell the contacts grid takes typing in: text outside Windows-1252 is refused as the cell
// is left, naming the cell and the contact; the cell keeps its value and Done sends nothing.
TEST_F(EmailTexts, ContactCellsRefuseTextTheServerCannotTake) {
  load();
  const char *columns[] = {"LastName", "FirstName", "EmailAddress", "PhoneNumber"};
  for (const char *column : columns) {
    SCOPED_TRACE(column);
    plat::ui::MsgBoxRecorder::clear();
    server.clearTranscript();
    dlgEMailContacts dlg;
    email_test::onModal(QStringLiteral("dlgEMailContacts"), [&](QWidget *w) {
      CacheGrid *g = email_test::control<CacheGrid>(w, QStringLiteral("DataGrid1"));
      int row = -1;
      for (int i = 0; i < g->RecordCount(); ++i)
        if (g->ValueAt(i, QStringLiteral("LastName")).toString() == QLatin1String("BROWN"))
          row = i;
      ASSERT_GE(row, 0);
      g->SetCurrentRow(row);
      const QString before = g->ValueAt(row, QLatin1String(column)).toString();
      int at = -1;
      for (int c = 0; c < g->model()->columnCount(); ++c)
        if (g->model()->headerData(c, Qt::Horizontal).toString() == QLatin1String(column))
          at = c;
      ASSERT_GE(at, 0);
      const QModelIndex index = g->model()->index(row, at);
      g->setCurrentIndex(index);
      g->edit(index);
      auto *editor = g->viewport()->findChild<QLineEdit *>();
      ASSERT_NE(editor, nullptr);
      editor->selectAll();
      editor->insert(kForeign);
      QTest::keyClick(editor, Qt::Key_Return);
      QApplication::processEvents();
      QApplication::processEvents();
      EXPECT_EQ(g->ValueAt(row, QLatin1String(column)).toString(), before);
      email_test::click(w, QStringLiteral("btnDone"));
    });
    EXPECT_EQ(dlg.exec(), QDialog::Accepted);
    EXPECT_EQ(boxes(), QStringList{QStringLiteral("The ") + QLatin1String(column) +
                                   QStringLiteral(" of contact <BROWN:ALICE> holds a character "
                                                  "that cannot be stored.")});
    EXPECT_TRUE(dcmdLines().isEmpty()) << dcmdLines().join('\n').toStdString();
  }
}

} // namespace

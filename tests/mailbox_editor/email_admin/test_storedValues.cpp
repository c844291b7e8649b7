// Stored and typed values in the e-mail and administrator windows: a Null flag shows as No and
// goes back Null; text the server cannot take is refused where it is typed, naming the box or the
// cell; every column with a rule is held to it by every road that writes it; and Cancel leaves
// the session's names as the server holds them.

#include "support_admin.h"
#include "support_email.h"

#include "tests/mailbox_editor/StoredRowCases.h"

#include "tests/mailbox_editor/settings_dialogs/DialogDriver.h"

#include "mailbox_editor/core/clsDataServer.h"
#include "mailbox_editor/core/modLoaderFamily.h"
#include "mailbox_editor/core/modNotifyLoader.h"
#include "mailbox_editor/core/modTLXGlobals.h"
#include "mailbox_editor/core/modTLXRecords.h"
#include "mailbox_editor/core/modTLXSchema.h"
#include "mailbox_editor/email_admin/dlgEMailContacts.h"
#include "mailbox_editor/email_admin/dlgEditSubscribers.h"
#include "mailbox_editor/email_admin/dlgMasterEmails.h"
#include "mailbox_editor/email_admin/modCacheGrid.h"
#include "mailbox_editor/settings_dialogs/dlgEditName.h"
#include "mailbox_editor/settings_dialogs/dlgNotify.h"
#include "platform/db/Connection.h"
#include "platform/net/AnsiText.h"
#include "platform/ui/MsgBox.h"
#include "platform/ui/WaitGuard.h"

#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QGuiApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTreeWidget>

#include <algorithm>
#include <functional>
#include <optional>
#include <vector>

namespace {

using namespace tlx;
using admin_test::click;
using admin_test::control;
using admin_test::onModal;
using admin_test::type;

const QString kForeign = QStringLiteral("\u0141\u00f3d\u017a");

class MasterListNulls : public admin_test::AdminTest {};

// An entry that opening marks changed (its key and first name differ from the mailbox's) and whose
// Push Vmail is Null: the list shows No, and Done without an edit sends the entry's aligned name
// and leaves the flag out, still Null.
TEST_F(MasterListNulls, ADoneWithANullFlagKeepsItNull) {
  serverSql(QStringLiteral("UPDATE MBXEXT SET DIRKEY = '1', FIRSTNAME = 'MARIA' WHERE MAILBOX = "
                           "'102'"));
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
  EXPECT_EQ(row.value("FirstName").toString(), "MARIA");
  const QStringList updates = dcmdLines().filter(QStringLiteral("UPDATE EmailDirectory SET"));
  ASSERT_EQ(updates.size(), 1) << dcmdLines().join('\n').toStdString();
  EXPECT_TRUE(updates.first().startsWith(
      QStringLiteral("DCMD SQL UPDATE EmailDirectory SET EmailDirectory.Firstname = 'MARIA' ")))
      << updates.first().toStdString();
  EXPECT_FALSE(updates.first().contains(QLatin1String("EmailPushEnabled")))
      << updates.first().toStdString();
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

// ---- every column with a rule, through every road that writes it ----

const QString kList = QStringLiteral("dlgEditSubscribers");
const QString kEditor = QStringLiteral("dlgEditSubscriber");

// How a value gets where a road takes it from.
enum class Entry {
  Typed,
  Pasted,
  TypedThenCancelPressed, // the mouse pressed on Cancel and let go beside it: no click
  LeftInTheCache,         // in the cache row the list's Done sends, as any way into it leaves it
};

const char *entryName(Entry entry) {
  switch (entry) {
  case Entry::Typed:
    return "typed";
  case Entry::Pasted:
    return "pasted";
  case Entry::TypedThenCancelPressed:
    return "typed, then a press on Cancel";
  case Entry::LeftInTheCache:
    return "left in the cache";
  }
  return "";
}

// The window's box of a column ("txt" and the column's name in any case).
QLineEdit *boxOf(QWidget *window, const QString &column) {
  for (QLineEdit *box : window->findChildren<QLineEdit *>())
    if (box->objectName().compare(QStringLiteral("txt") + column, Qt::CaseInsensitive) == 0)
      return box;
  ADD_FAILURE() << window->objectName().toStdString() << " has no box for " << column.toStdString();
  return nullptr;
}

// Puts value into the box as entry says. Blanks are not registered as secrets: they are in
// every log.
void enter(QWidget *window, QLineEdit *box, const QString &value, Entry entry,
           const QString &cancel) {
  if (!box)
    return;
  box->setFocus();
  box->selectAll();
  QTest::keyClick(box, Qt::Key_Delete);
  if (entry == Entry::Pasted) {
    QGuiApplication::clipboard()->setText(value);
    QTest::keySequence(box, QKeySequence::Paste);
  } else {
    QTest::keyClicks(box, value);
  }
  if (entry == Entry::TypedThenCancelPressed) {
    auto *button = tlx_test::control<QPushButton>(window, cancel);
    QTest::mousePress(button, Qt::LeftButton);
    QTest::mouseRelease(button, Qt::LeftButton, {}, QPoint(-20, -20));
  }
}

// True when the box holds value after a Done: what the Done took is the value, not cut by the
// box's limit nor cleaned of double quotes as typed text is.
bool holds(const QLineEdit *box, const QString &value) {
  return box && box->text() == value;
}

// The rows that differ, as text, for a failure's message.
std::string rowsDiffer(const QList<QVariantMap> &before, const QList<QVariantMap> &after) {
  QStringList lines;
  const auto text = [](const QVariantMap &row) {
    QStringList values;
    for (auto it = row.begin(); it != row.end(); ++it)
      values << it.key() + QLatin1Char('=') +
                    (it.value().isNull() ? QStringLiteral("Null") : it.value().toString());
    return values.join(QLatin1Char(' '));
  };
  for (const QVariantMap &row : after)
    if (!before.contains(row))
      lines << QStringLiteral("now: ") + text(row);
  for (const QVariantMap &row : before)
    if (!after.contains(row))
      lines << QStringLiteral("was: ") + text(row);
  return lines.join(QLatin1Char('\n')).toStdString();
}

class ColumnRules : public admin_test::AdminTest {
protected:
  void SetUp() override {
    AdminTest::SetUp();
    // As an older tool may have left it: typing in its box may then make eleven characters.
    serverSql(QStringLiteral("UPDATE MBXEXT SET PASSWORD = '123456789012' WHERE MAILBOX = '101'"));
  }
  void restart() {
    TearDown();
    SetUp();
  }
  QList<QVariantMap> rowsOf(const char *table) const {
    return serverRows(QStringLiteral("SELECT rowid AS K, * FROM \"%1\" ORDER BY rowid")
                          .arg(QLatin1String(table)));
  }

public:
  // The value put in the window's box of the column, its Done, then its Cancel when it stays
  // open; true when the Done took the value whole.
  static bool doneWith(QWidget *window, const QString &column, const QString &value, Entry entry,
                       const QString &done, const QString &cancel) {
    QLineEdit *box = boxOf(window, column);
    enter(window, box, value, entry, cancel);
    click(window, done);
    const bool held = holds(box, value);
    if (window->isVisible())
      click(window, cancel);
    return held;
  }

  // The subscriber list's Done, its question answered OK where anything counts; Cancel when the
  // window stays open.
  static void listDone(QWidget *w) {
    auto *list = static_cast<dlgEditSubscribers *>(w);
    if (list->intNewSubscribers + list->intUpdatedSubscribers > 0)
      plat::ui::MsgBoxRecorder::answerNext(plat::ui::OK);
    click(w, QStringLiteral("btnDone"));
    if (w->isVisible())
      click(w, QStringLiteral("btnCancel"));
  }

  // The subscriber editor on a new mailbox (mailbox null) or on mailbox's row, the value put in
  // the column's box, its Done (Cancel when refused), then the list's Done.
  bool throughEditor(const char *mailbox, const QString &column, const QString &value,
                     Entry entry) {
    bool held = false;
    loadSubscribers();
    dlgEditSubscribers dlg;
    onModal(kList, [&](QWidget *w) {
      if (mailbox)
        admin_test::selectRow(control<CacheGrid>(w, QStringLiteral("DataGrid1")),
                              QStringLiteral("MAILBOX"), QLatin1String(mailbox));
      onModal(kEditor, [&](QWidget *e) {
        if (!mailbox) {
          type(e, QStringLiteral("txtMailbox"), QStringLiteral("150"));
          type(e, QStringLiteral("txtExtension"), QStringLiteral("250"));
          type(e, QStringLiteral("txtPassword"), QStringLiteral("5555"));
          type(e, QStringLiteral("txtFirstname"), QStringLiteral("Ann"));
          type(e, QStringLiteral("txtLastname"), QStringLiteral("Lee"));
          auto *cbo = control<QComboBox>(e, QStringLiteral("cboTemplateMailbox"));
          cbo->setCurrentIndex(cbo->findText(QStringLiteral("100:"), Qt::MatchStartsWith));
        }
        held = doneWith(e, column, value, entry, QStringLiteral("btnDone"),
                        QStringLiteral("btnCancel"));
      });
      click(w, mailbox ? QStringLiteral("btnEdit") : QStringLiteral("btnAdd"));
      listDone(w);
    });
    dlg.exec();
    return held;
  }

  // Name and Password: the value in the column's box, Done (Cancel when refused).
  static bool throughNameAndPassword(const QString &column, const QString &value, Entry entry) {
    bool held = false;
    dlgEditName dlg;
    onModal(QStringLiteral("dlgEditName"), [&](QWidget *d) {
      held = doneWith(d, column, value, entry, QStringLiteral("OKButton"),
                      QStringLiteral("CancelButton"));
    });
    dlg.exec();
    return held;
  }

  // Notification Settings of one's own mailbox, as the main window opens it: Advanced, rule 1
  // in the rule editor (enabled, so that its boxes take input), the value put in the column's
  // box, the editor's Done (Cancel when refused), then the advanced window's and the dialog's.
  static bool throughTheNotifyRuleEditor(const QString &column, const QString &value, Entry entry) {
    bool held = false;
    EXPECT_TRUE(DSGetUserNotifySettings(LoaderView{}));
    dlgNotify dlg;
    onModal(QStringLiteral("dlgNotify"), [&](QWidget *notify) {
      if (!control<QCheckBox>(notify, QStringLiteral("ckbAdvanced"))->isChecked())
        click(notify, QStringLiteral("ckbAdvanced"));
      onModal(QStringLiteral("dlgAdvNotify"), [&](QWidget *adv) {
        dialogs_test::selectNode(control<QTreeWidget>(adv, QStringLiteral("TreeView1")),
                                 QStringLiteral("N1"));
        onModal(QStringLiteral("dlgEditNotifyRule"), [&](QWidget *e) {
          if (!control<QCheckBox>(e, QStringLiteral("ckbRuleEnabled"))->isChecked())
            click(e, QStringLiteral("ckbRuleEnabled"));
          held = doneWith(e, column, value, entry, QStringLiteral("btnDone"),
                          QStringLiteral("btnCancel"));
        });
        click(adv, QStringLiteral("btnEdit"));
        click(adv, QStringLiteral("btnDone"));
      });
      click(notify, QStringLiteral("btnAdvanced"));
      click(notify, QStringLiteral("btnDone"));
    });
    dlg.exec();
    return held;
  }

  // The list's Done on a cache row holding the value: a new mailbox made from 100's row, or
  // mailbox 101's row changed.
  bool throughTheCache(bool bNewRow, const QString &column, const QString &value) {
    loadSubscribers();
    dlgEditSubscribers dlg;
    onModal(kList, [&](QWidget *w) {
      auto *list = static_cast<dlgEditSubscribers *>(w);
      {
        plat::db::Connection cn;
        cn.open(CacheFilePath());
        if (bNewRow) {
          cn.execute(QStringLiteral("INSERT INTO tmpMBXEXT SELECT * FROM tmpMBXEXT WHERE "
                                    "MAILBOX = '100'"));
          cn.execute(QStringLiteral("UPDATE tmpMBXEXT SET MAILBOX = '150', EXTENSION = '250', "
                                    "PASSWORD = '5555', New = -1, Changed = 0 WHERE rowid = "
                                    "(SELECT MAX(rowid) FROM tmpMBXEXT)"));
          cn.execute(QStringLiteral("UPDATE tmpMBXEXT SET \"%1\" = ? WHERE rowid = (SELECT "
                                    "MAX(rowid) FROM tmpMBXEXT)")
                         .arg(column),
                     {value});
          ++list->intNewSubscribers;
        } else {
          cn.execute(QStringLiteral("UPDATE tmpMBXEXT SET \"%1\" = ?, Changed = -1 WHERE "
                                    "MAILBOX = '101'")
                         .arg(column),
                     {value});
          ++list->intUpdatedSubscribers;
        }
      }
      listDone(w);
    });
    dlg.exec();
    return true;
  }
};

struct Road {
  const char *name;
  // The table whose rows the road writes.
  const char *table;
  // A new row: every column with a rule is written; a row changed: the edited columns alone.
  bool bNewRow;
  std::vector<Entry> entries;
  std::function<bool(ColumnRules &, const QString &column, const QString &value, Entry)> walk;
  // The columns the road's window has an open box for; empty: every column it writes. (A stored
  // extension the rule refuses opens its box in the subscriber editor: walked by its own test.)
  std::vector<const char *> boxes = {};
};

// The columns a walk of table covers: each with a rule, and each of the inventory of columns that
// hold a mailbox number (whose rule is the one rule of a mailbox number, as the column uses it).
std::vector<const SchemaColumn *> walkedColumns(const SchemaTable &table) {
  std::vector<const SchemaColumn *> columns;
  for (const SchemaColumn &column : table.columns) {
    const suite::test::MailboxNumberColumn *number = suite::test::mailboxNumberColumn(
        "TLX", QLatin1String(table.name), QLatin1String(column.name));
    if (number) {
      EXPECT_EQ(column.rule.mailboxNumber, std::optional(number->use))
          << table.name << "." << column.name << " holds a mailbox number";
      EXPECT_EQ(column.rule.blank == nullptr, number->empty != nullptr)
          << table.name << "." << column.name << " takes an empty value: " << number->empty;
    }
    if (column.rule.what || number)
      columns.push_back(&column);
  }
  return columns;
}

// Generated over the schema's rules: every column with a rule or of the inventory of mailbox-number
// columns, every road that writes it, every kind of value the rule refuses (for a mailbox number,
// the one table's), every way the value gets there. A value that reaches the Done
// whole is refused, named in a message, and nothing is stored; one that a box cut or stripped
// into a value the rule takes may be stored. The server never holds, in a row the walk wrote, a
// value the rule refuses.
TEST_F(ColumnRules, EveryRoadRefusesWhatTheRuleRefuses) {
  const std::vector<Entry> inBoxes = {Entry::Typed, Entry::Pasted, Entry::TypedThenCancelPressed};
  const std::vector<Road> roads = {
      {"the subscriber editor's Done on a new mailbox", "MBXEXT", true, inBoxes,
       [](ColumnRules &t, const QString &c, const QString &v, Entry e) {
         return t.throughEditor(nullptr, c, v, e);
       }},
      {"the subscriber editor's Done on mailbox 101",
       "MBXEXT",
       false,
       inBoxes,
       [](ColumnRules &t, const QString &c, const QString &v, Entry e) {
         return t.throughEditor("101", c, v, e);
       },
       {"PASSWORD"}},
      {"the subscriber editor's Done on one's own mailbox",
       "MBXEXT",
       false,
       inBoxes,
       [](ColumnRules &t, const QString &c, const QString &v, Entry e) {
         return t.throughEditor("100", c, v, e);
       },
       {"PASSWORD"}},
      {"Name and Password's Done",
       "MBXEXT",
       false,
       inBoxes,
       [](ColumnRules &, const QString &c, const QString &v, Entry e) {
         return throughNameAndPassword(c, v, e);
       },
       {"PASSWORD"}},
      {"the subscriber list's Done on a new row",
       "MBXEXT",
       true,
       {Entry::LeftInTheCache},
       [](ColumnRules &t, const QString &c, const QString &v, Entry) {
         return t.throughTheCache(true, c, v);
       }},
      {"the subscriber list's Done on a changed row",
       "MBXEXT",
       false,
       {Entry::LeftInTheCache},
       [](ColumnRules &t, const QString &c, const QString &v, Entry) {
         return t.throughTheCache(false, c, v);
       }},
      {"the notification rule editor's Done, then Notification Settings' Done", "NotifyRules",
       false, inBoxes,
       [](ColumnRules &, const QString &c, const QString &v, Entry e) {
         return throughTheNotifyRuleEditor(c, v, e);
       }},
  };
  int walks = 0;
  for (const SchemaTable &table : TLXSchema()) {
    const std::vector<const SchemaColumn *> walked = walkedColumns(table);
    for (const SchemaColumn *column : walked) {
      const QString name = QLatin1String(column->name);
      // A rule in a table no road here writes needs its roads here.
      EXPECT_TRUE(std::any_of(roads.begin(), roads.end(),
                              [&table](const Road &road) {
                                return QLatin1String(road.table) == QLatin1String(table.name);
                              }))
          << table.name << "." << column->name << " has a rule and no road";
      for (const Road &road : roads) {
        if (QLatin1String(road.table) != QLatin1String(table.name))
          continue;
        if (!road.bNewRow && column->role != ColumnRole::Edited)
          continue;
        if (!road.boxes.empty() &&
            std::none_of(road.boxes.begin(), road.boxes.end(),
                         [&name](const char *box) { return name == QLatin1String(box); }))
          continue;
        const QStringList typable = tlx_test::refusedValues(table, *column);
        for (const QString &value : typable + tlx_test::pastedOnlyValues(table, *column)) {
          ASSERT_FALSE(SchemaRefusal(*column, value).isEmpty()) << value.toStdString();
          for (const Entry entry : road.entries) {
            // No key types a control character: it comes pasted, or left by another program.
            if (!typable.contains(value) &&
                (entry == Entry::Typed || entry == Entry::TypedThenCancelPressed))
              continue;
            SCOPED_TRACE(std::string(column->name) + " = '" + value.toStdString() + "', " +
                         entryName(entry) + ", " + road.name);
            ++walks;
            plat::ui::MsgBoxRecorder::clear();
            const QList<QVariantMap> before = rowsOf(table.name);
            const bool held = road.walk(*this, name, value, entry);
            const QList<QVariantMap> after = rowsOf(table.name);
            if (held) {
              EXPECT_TRUE(after == before) << "stored:\n" << rowsDiffer(before, after);
              // A value the server's code page cannot hold may be refused as such first.
              const QStringList shown = tlx_test::TlxTest::boxes();
              EXPECT_TRUE(
                  !shown.filter(SchemaRefusal(*column, value), Qt::CaseSensitive).isEmpty() ||
                  (!plat::net::toAnsi(value) &&
                   !shown.filter(QStringLiteral("holds a character that cannot be stored"))
                        .isEmpty()))
                  << shown.join('\n').toStdString();
            }
            for (const QVariantMap &row : after) {
              const QVariantMap *was = nullptr;
              for (const QVariantMap &old : before)
                if (old.value("K") == row.value("K"))
                  was = &old;
              for (const SchemaColumn *ruled : walked) {
                const QString c = QLatin1String(ruled->name);
                if (was && was->value(c) == row.value(c))
                  continue;
                EXPECT_EQ(SchemaRefusal(*ruled, row.value(c).toString()), QString())
                    << "stored " << ruled->name << " '" << row.value(c).toString().toStdString()
                    << "'";
              }
            }
            if (after != before)
              restart();
          }
        }
      }
    }
  }
  EXPECT_EQ(walks, 460) << "the rules' values through the roads that write their columns";
}

class SubscriberPasswords : public admin_test::AdminTest {};

// The cases that locked mailboxes out: the subscriber editor on one's own mailbox or another,
// the password emptied or typed as blanks (TLX's log-on refuses it), or with a blank at either
// end (ZRKPlayer's settings and HoxClient's log-on lose it), or holding the HOX wire's field
// separator (HoxClient cannot send it), Done. The editor refuses it and the mailbox still logs on
// with its password.
TEST_F(SubscriberPasswords, ABlankPasswordIsRefusedAndTheMailboxStillLogsOn) {
  const char *const blank = "Voice Mailbox Password Must be Entered!";
  const char *const outer = "The password cannot begin or end with a blank.";
  // The HOX wire's field separator: HoxClient's log-on refuses it.
  const char *const unsendable = "The password holds a character that cannot be sent.";
  const struct {
    const char *mailbox;
    const char *password; // stored
    const char *typed;
    const char *refusal;
  } cases[] = {{"100", "9999", "", blank},
               {"100", "9999", "   ", blank},
               {"101", "1234", "", blank},
               {"101", "1234", "   ", blank},
               {"100", "9999", " 1234", outer},
               {"100", "9999", "1234 ", outer},
               {"101", "1234", " 5678", outer},
               {"101", "1234", "5678 ", outer},
               {"101", "1234", "44\u00B64", unsendable},
               {"100", "9999", "12\u00B64", unsendable}};
  for (const auto &c : cases) {
    SCOPED_TRACE(std::string(c.mailbox) + " '" + c.typed + "'");
    plat::ui::MsgBoxRecorder::clear();
    loadSubscribers();
    dlgEditSubscribers dlg;
    bool bRefused = false;
    onModal(kList, [&](QWidget *w) {
      admin_test::selectRow(control<CacheGrid>(w, QStringLiteral("DataGrid1")),
                            QStringLiteral("MAILBOX"), QLatin1String(c.mailbox));
      onModal(kEditor, [&](QWidget *e) {
        auto *box = control<QLineEdit>(e, QStringLiteral("txtPassword"));
        box->selectAll();
        QTest::keyClick(box, Qt::Key_Delete);
        QTest::keyClicks(box, QString::fromUtf8(c.typed));
        click(e, QStringLiteral("btnDone"));
        bRefused = e->isVisible();
        if (bRefused)
          click(e, QStringLiteral("btnCancel"));
      });
      click(w, QStringLiteral("btnEdit"));
      click(w, QStringLiteral("btnDone"));
    });
    EXPECT_EQ(dlg.exec(), QDialog::Accepted);
    EXPECT_TRUE(bRefused);
    EXPECT_EQ(boxes(), QStringList{QLatin1String(c.refusal)});
    EXPECT_TRUE(dcmdLines().isEmpty()) << dcmdLines().join('\n').toStdString();
    const QString stored =
        serverRow(QStringLiteral("SELECT PASSWORD FROM MBXEXT WHERE MAILBOX = '%1'")
                      .arg(QLatin1String(c.mailbox)))
            .value("PASSWORD")
            .toString();
    EXPECT_EQ(stored, QLatin1String(c.password));
    clsDataServer ds{plat::ui::WaitGuard::NoWindow{}};
    EXPECT_TRUE(ds.Logon(gstrServerIPAddress, QLatin1String(c.mailbox), stored));
  }
}

// The administrator's own names edited in the subscriber editor, then the list left: the window
// titles and Name and Password show the names the server holds, whatever became of them.
class SubscriberNames : public admin_test::AdminTest {};

TEST_F(SubscriberNames, CancelLeavesTheSessionWithTheNamesTheServerHolds) {
  enum class Then { Cancel, DoneRefusedThenCancel, EditorRefusedThenCancel, OwnRowTakenThenCancel };
  const struct {
    const char *name;
    Then then;
    const char *first; // the session's and the server's afterwards
    const char *last;
  } cases[] = {
      {"the editor's Done, then the list's Cancel", Then::Cancel, "ADA", "ADMIN"},
      {"a Done the server refuses, then Cancel", Then::DoneRefusedThenCancel, "ADA", "ADMIN"},
      {"the editor's Done refused, then Cancel", Then::EditorRefusedThenCancel, "ADA", "ADMIN"},
      {"the own row taken, another refused, then Cancel", Then::OwnRowTakenThenCancel, "ZED",
       "ZULU"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    TearDown();
    SetUp();
    loadSubscribers();
    dlgEditSubscribers dlg;
    onModal(kList, [&](QWidget *w) {
      auto *grid = control<CacheGrid>(w, QStringLiteral("DataGrid1"));
      admin_test::selectRow(grid, QStringLiteral("MAILBOX"), QStringLiteral("100"));
      onModal(kEditor, [&](QWidget *e) {
        type(e, QStringLiteral("txtFirstname"), QStringLiteral("Zed"));
        type(e, QStringLiteral("txtLastname"), QStringLiteral("Zulu"));
        if (c.then == Then::EditorRefusedThenCancel) {
          auto *box = control<QLineEdit>(e, QStringLiteral("txtPassword"));
          box->selectAll();
          QTest::keyClick(box, Qt::Key_Delete);
        }
        click(e, QStringLiteral("btnDone"));
        if (e->isVisible())
          click(e, QStringLiteral("btnCancel"));
      });
      click(w, QStringLiteral("btnEdit"));
      if (c.then != Then::EditorRefusedThenCancel) {
        EXPECT_EQ(w->windowTitle(), "Subscribers - ZED ZULU - 100 ");
      }
      if (c.then == Then::OwnRowTakenThenCancel) {
        admin_test::selectRow(grid, QStringLiteral("MAILBOX"), QStringLiteral("102"));
        onModal(kEditor, [](QWidget *e) {
          type(e, QStringLiteral("txtFirstname"), QStringLiteral("Maria"));
          click(e, QStringLiteral("btnDone"));
        });
        click(w, QStringLiteral("btnEdit"));
        // Mailbox 102's row (its UPDATE sets only the name changed).
        server.setErrorReply(
            QStringLiteral("DCMD SQL UPDATE MBXEXT SET MBXEXT.FIRSTNAME = 'MARIA'"),
            QStringLiteral("500 Server Error: Record is locked"));
      }
      if (c.then == Then::DoneRefusedThenCancel)
        server.setErrorReply(QStringLiteral("DCMD SQL UPDATE MBXEXT"),
                             QStringLiteral("500 Server Error: Record is locked"));
      if (c.then == Then::DoneRefusedThenCancel || c.then == Then::OwnRowTakenThenCancel) {
        plat::ui::MsgBoxRecorder::answerNext(plat::ui::OK);
        click(w, QStringLiteral("btnDone"));
        EXPECT_TRUE(w->isVisible());
      }
      click(w, QStringLiteral("btnCancel"));
    });
    EXPECT_EQ(dlg.exec(), QDialog::Rejected);
    server.clearFaults();
    const QString caption = QStringLiteral(" %1 %2 - 100 ").arg(c.first, c.last);
    EXPECT_EQ(gstrFirstName, c.first);
    EXPECT_EQ(gstrLastName, c.last);
    EXPECT_EQ(gstrMailboxCaption, caption);
    const QVariantMap held =
        serverRow(QStringLiteral("SELECT FIRSTNAME, LASTNAME FROM MBXEXT WHERE MAILBOX = '100'"));
    EXPECT_EQ(held.value("FIRSTNAME"), c.first);
    EXPECT_EQ(held.value("LASTNAME"), c.last);
    dlgEditName name;
    onModal(QStringLiteral("dlgEditName"), [&](QWidget *d) {
      EXPECT_EQ(d->windowTitle(), QStringLiteral("Edit Name & Password -") + caption);
      EXPECT_EQ(control<QLineEdit>(d, QStringLiteral("txtFirstName"))->text(), c.first);
      EXPECT_EQ(control<QLineEdit>(d, QStringLiteral("txtLastName"))->text(), c.last);
      click(d, QStringLiteral("CancelButton"));
    });
    name.exec();
  }
}

} // namespace

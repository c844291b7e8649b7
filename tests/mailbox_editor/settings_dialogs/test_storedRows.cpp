// Generated from TLX's schema: each server table the settings dialogs show holds every kind of
// odd value in every column at once; the dialog that shows it is opened and Done pressed after
// an edit of another field, and the server's rows are what they were, where only a column's
// documented values may differ. Rows stored out of key order come back to the same keys.

#include "DialogDriver.h"

#include "tests/mailbox_editor/StoredRowCases.h"

#include "mailbox_editor/core/modGreetingLoader.h"
#include "mailbox_editor/core/modLoaderFamily.h"
#include "mailbox_editor/core/modLocatorLoader.h"
#include "mailbox_editor/core/modNotifyLoader.h"
#include "mailbox_editor/core/modTLXSchema.h"
#include "mailbox_editor/settings_dialogs/dlgEditGreetings.h"
#include "mailbox_editor/settings_dialogs/dlgEditLocatorRule.h"
#include "mailbox_editor/settings_dialogs/dlgEditName.h"
#include "mailbox_editor/settings_dialogs/dlgLocatorNumbers.h"
#include "mailbox_editor/settings_dialogs/dlgNotify.h"
#include "platform/ui/MsgBox.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QTreeWidget>

#include <functional>

namespace {

using namespace tlx;
using namespace dialogs_test;
using tlx_test::StoredCase;

// A way through the windows to a table's row: the row, the columns the way edits itself, and
// the walk that opens the windows and presses Done.
class StoredRows;

struct Route {
  const char *name;
  const char *table;
  const char *where; // the row the cases go in
  const char *key;   // the column that tells the table's rows apart
  int slot;
  QStringList edited;
  std::function<void(StoredRows &)> walk;
  // The table's rows the route compares.
  const char *rows = "Mailbox = '101'";
  // A Null must come back Null, not as its documented reading.
  bool bNullStays = false;
};

class StoredRows : public DialogTest {
public:
  QVariantMap mailboxRow() const {
    return serverRow(QStringLiteral("SELECT * FROM MBXEXT WHERE MAILBOX = '101'"));
  }
  static void logInAs(const QString &mailbox, const QString &password, const QString &first,
                      const QString &last) {
    logIn(mailbox, password, first, last);
  }

protected:
  QList<QVariantMap> rows(const Route &r) const {
    return serverRows(QStringLiteral("SELECT * FROM %1 WHERE %2 ORDER BY rowid")
                          .arg(QLatin1String(r.table), QLatin1String(r.rows)));
  }
  // Runs the route with every stored case, and once with the table's rows in reverse order.
  void runRoute(const Route &r) {
    const SchemaTable &table = SchemaTableOf(QLatin1String(r.table));
    for (const StoredCase &c : tlx_test::storedCases()) {
      const QString assignments = tlx_test::caseAssignments(table, c, r.edited);
      if (assignments.isEmpty())
        continue; // no column of the table takes this case
      SCOPED_TRACE(std::string(r.name) + ", " + c.name);
      TearDown();
      SetUp();
      serverSql(QStringLiteral("UPDATE %1 SET %2 WHERE %3")
                    .arg(QLatin1String(r.table), assignments, QLatin1String(r.where)));
      const QList<QVariantMap> before = rows(r);
      plat::ui::MsgBoxRecorder::clear();
      r.walk(*this);
      tlx_test::expectRowsKept(table, before, rows(r), r.edited, QLatin1String(r.key), r.slot,
                               r.bNullStays);
    }
    if (QLatin1String(table.order).isEmpty())
      return;
    SCOPED_TRACE(std::string(r.name) + ", rows in reverse order");
    TearDown();
    SetUp();
    // Each row taken out and put back, the last first: the table holds them in reverse.
    const QList<QVariantMap> stored = rows(r);
    if (stored.size() < 2)
      return;
    serverSql(QStringLiteral("CREATE TABLE keep AS SELECT * FROM %1 WHERE %3;"
                             "DELETE FROM %1 WHERE %3;"
                             "INSERT INTO %1 SELECT * FROM keep ORDER BY %2 DESC;"
                             "DROP TABLE keep")
                  .arg(QLatin1String(r.table), QLatin1String(table.order), QLatin1String(r.rows)));
    ASSERT_EQ(rows(r).size(), stored.size());
    ASSERT_NE(rows(r).first().value(QLatin1String(r.key)), stored.first().value(r.key));
    plat::ui::MsgBoxRecorder::clear();
    r.walk(*this);
    tlx_test::expectRowsKept(table, stored, rows(r), r.edited, QLatin1String(r.key), r.slot,
                             r.bNullStays);
  }
};

// Done, and Cancel when Done refused to close the window (a value the window will not send,
// a log-on the server refused): the server then holds what it held.
void finish(QWidget *window, const char *done, const char *cancel) {
  click(window, QLatin1String(done));
  if (window->isVisible())
    click(window, QLatin1String(cancel));
}

// Clicks a check box twice: the editor counts a change, the value stays.
void touch(QWidget *editor, const char *name) {
  click(editor, QLatin1String(name));
  click(editor, QLatin1String(name));
}

TEST_F(StoredRows, NotificationRulesComeBackAsStored) {
  runRoute({"notification rule",
            "NotifyRules",
            "Mailbox = '101' AND RuleNumber = 1",
            "RuleNumber",
            1,
            {QStringLiteral("Active")},
            [](StoredRows &) {
              ASSERT_TRUE(DSGetUserNotifySettings(LoaderView{}));
              // Whatever the load named, and any stored number put to the user, kept.
              plat::ui::MsgBoxRecorder::clear();
              dlgNotify dlg;
              onModal(QStringLiteral("dlgNotify"), [&](QWidget *notify) {
                if (!control<QCheckBox>(notify, QStringLiteral("ckbAdvanced"))->isChecked())
                  click(notify, QStringLiteral("ckbAdvanced"));
                onModal(QStringLiteral("dlgAdvNotify"), [&](QWidget *adv) {
                  selectNode(control<QTreeWidget>(adv, QStringLiteral("TreeView1")),
                             QStringLiteral("N1"));
                  onModal(QStringLiteral("dlgEditNotifyRule"), [&](QWidget *e) {
                    click(e, QStringLiteral("ckbRuleEnabled")); // the one edit
                    plat::ui::MsgBoxRecorder::answerNext(plat::ui::Yes);
                    finish(e, "btnDone", "btnCancel");
                  });
                  click(adv, QStringLiteral("btnEdit"));
                  finish(adv, "btnDone", "btnCancel");
                });
                click(notify, QStringLiteral("btnAdvanced"));
                finish(notify, "btnDone", "btnCancel");
              });
              EXPECT_EQ(dlg.exec(), QDialog::Accepted)
                  << plat::ui::MsgBoxRecorder::texts().join('\n').toStdString();
            },
            "Mailbox = '101'",
            true});
}

TEST_F(StoredRows, LocatorEntriesComeBackAsStored) {
  runRoute({"locator entry",
            "LocatorNumbers",
            "Mailbox = '101' AND LocatorNumber = 1",
            "LocatorNumber",
            1,
            {QStringLiteral("Active")},
            [](StoredRows &) {
              ASSERT_TRUE(DSGetLocatorSettings(LoaderView{}));
              plat::ui::MsgBoxRecorder::clear();
              dlgLocatorNumbers dlg;
              onModal(QStringLiteral("dlgLocatorNumbers"), [&](QWidget *w) {
                selectNode(control<QTreeWidget>(w, QStringLiteral("TreeView1")),
                           QStringLiteral("N1"));
                onModal(QStringLiteral("dlgEditLocatorRule"), [&](QWidget *e) {
                  click(e, QStringLiteral("ckbRuleEnabled")); // the one edit
                  finish(e, "btnDone", "btnCancel");
                });
                click(w, QStringLiteral("btnEdit"));
                finish(w, "btnDone", "btnCancel");
              });
              EXPECT_EQ(dlg.exec(), QDialog::Accepted)
                  << plat::ui::MsgBoxRecorder::texts().join('\n').toStdString();
            },
            "Mailbox = '101'",
            true});
}

TEST_F(StoredRows, GreetingRulesComeBackAsStored) {
  runRoute({"greeting rule",
            "GreetingRules",
            "Mailbox = '101' AND GreetingNumber = 1",
            "GreetingNumber",
            1,
            {QStringLiteral("Active")},
            [](StoredRows &) {
              ASSERT_TRUE(DSGetGreetings(LoaderView{}));
              plat::ui::MsgBoxRecorder::clear();
              dlgEditGreetings dlg;
              dlg.show();
              onModal(QStringLiteral("dlgAdvGreetings"), [&](QWidget *adv) {
                clickNode(control<QTreeWidget>(adv, QStringLiteral("TreeView1")),
                          QStringLiteral("N1C4"));
                onModal(QStringLiteral("dlgEditRule"), [&](QWidget *e) {
                  click(e, QStringLiteral("ckbRuleEnabled")); // the one edit
                  finish(e, "btnDone", "btnCancel");
                });
                click(adv, QStringLiteral("btnEdit"));
                finish(adv, "btnDone", "btnCancel");
              });
              click(&dlg, QStringLiteral("btnAdvanced"));
              click(&dlg, QStringLiteral("btnDone"));
            },
            "Mailbox = '101'",
            true});
}

// The notification window, Done after clicking the check box named (twice: no edit) or once.
void walkNotificationWindow(const char *box = "ckbPager", bool bEdit = false) {
  ASSERT_TRUE(DSGetUserNotifySettings(LoaderView{}));
  plat::ui::MsgBoxRecorder::clear();
  dlgNotify dlg;
  onModal(QStringLiteral("dlgNotify"), [&](QWidget *notify) {
    if (bEdit)
      click(notify, QLatin1String(box));
    else if (control<QWidget>(notify, QLatin1String(box))->isEnabled())
      touch(notify, box); // the advanced switch on leaves the simple fields off
    finish(notify, "btnDone", "btnCancel");
  });
  dlg.exec();
}

TEST_F(StoredRows, TheMailboxRowComesBackAsStoredThroughTheNotificationWindow) {
  // The password stays: the window logs on with it.
  runRoute({"notification window", "MBXEXT", "MAILBOX = '101'", "MAILBOX", 1,
            QStringList{QStringLiteral("PASSWORD")}, [](StoredRows &) { walkNotificationWindow(); },
            "Mailbox = '101'", true});
}

// The three windows that read the mailbox's advanced switches, each Done without an edit of them,
// then each with its own switch clicked: the others come back as stored.
TEST_F(StoredRows, TheAdvancedSwitchesComeBackAsStored) {
  runRoute({"every window",
            "UserAdvancedSettings",
            "MAILBOX = '101'",
            "MAILBOX",
            1,
            {},
            [](StoredRows &) {
              walkNotificationWindow();
              ASSERT_TRUE(DSGetLocatorSettings(LoaderView{}));
              dlgLocatorNumbers locator;
              onModal(QStringLiteral("dlgLocatorNumbers"),
                      [](QWidget *w) { finish(w, "btnDone", "btnCancel"); });
              locator.exec();
              ASSERT_TRUE(DSGetGreetings(LoaderView{}));
              dlgEditGreetings greetings;
              greetings.show();
              click(&greetings, QStringLiteral("btnDone"));
            },
            "MAILBOX = '101'"});
  runRoute({"notification window's switch", "UserAdvancedSettings", "MAILBOX = '101'", "MAILBOX", 1,
            QStringList{QStringLiteral("NotifyAdvanced")},
            [](StoredRows &) { walkNotificationWindow("ckbAdvanced", true); }, "MAILBOX = '101'"});
  runRoute({"locator window's switch", "UserAdvancedSettings", "MAILBOX = '101'", "MAILBOX", 1,
            QStringList{QStringLiteral("LocatorAdvanced")},
            [](StoredRows &) {
              ASSERT_TRUE(DSGetLocatorSettings(LoaderView{}));
              dlgLocatorNumbers locator;
              onModal(QStringLiteral("dlgLocatorNumbers"), [](QWidget *w) {
                click(w, QStringLiteral("ckbUseRules"));
                finish(w, "btnDone", "btnCancel");
              });
              locator.exec();
            },
            "MAILBOX = '101'"});
}

// Every class of service holds the odd values at once; the notification window, which reads its
// notify file from the mailbox's class, loads, stores, and leaves the classes as they were.
TEST_F(StoredRows, TheClassesOfServiceComeBackAsStored) {
  runRoute({"classes of service",
            "COS",
            "1 = 1",
            "NAME",
            1,
            {},
            [](StoredRows &t) {
              walkNotificationWindow();
              EXPECT_EQ(t.mailboxRow().value(QStringLiteral("MAILBOX")), QStringLiteral("101"));
            },
            "1 = 1"});
}

TEST_F(StoredRows, TheMailboxRowComesBackAsStoredThroughNameAndPassword) {
  for (const char *box : {"txtFirstName", "txtLastName", "txtPassword"}) {
    const QString column = QString::fromLatin1(box).mid(3).toUpper();
    runRoute({box, "MBXEXT", "MAILBOX = '101'", "MAILBOX", 1, QStringList{column},
              [box](StoredRows &t) {
                // The names and password as the login reads them from the row.
                const QVariantMap row = t.mailboxRow();
                const auto text = [&row](const char *c) {
                  const QVariant v = row.value(QLatin1String(c));
                  return v.isNull() ? QStringLiteral(" ") : v.toString();
                };
                StoredRows::logInAs(QStringLiteral("101"), text("PASSWORD"), text("FIRSTNAME"),
                                    text("LASTNAME"));
                dlgEditName dlg;
                onModal(QStringLiteral("dlgEditName"), [box](QWidget *w) {
                  type(w, QLatin1String(box), QStringLiteral("EDITED"));
                  finish(w, "OKButton", "CancelButton");
                });
                dlg.exec();
              },
              "Mailbox = '101'", true});
  }
}

} // namespace

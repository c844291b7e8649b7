// Every numbered list of the settings windows (locator numbers, notification rules, greeting
// rules) walked as a user does: the lowest, the highest and a middle row removed, new rows added,
// Done, with and without one refused statement. The server's rows are then what the user meant:
// each number held by one row, the removed ones cleared, the others as they were, the new ones
// under the numbers the user gave them.

#include "DialogDriver.h"

#include "mailbox_editor/core/modGreetingLoader.h"
#include "mailbox_editor/core/modLoaderFamily.h"
#include "mailbox_editor/core/modLocatorLoader.h"
#include "mailbox_editor/core/modNotifyLoader.h"
#include "mailbox_editor/settings_dialogs/dlgEditGreetings.h"
#include "mailbox_editor/settings_dialogs/dlgLocatorNumbers.h"
#include "mailbox_editor/settings_dialogs/dlgNotify.h"
#include "platform/ui/MsgBox.h"

#include <QCheckBox>
#include <QTreeWidget>

#include <functional>
#include <map>
#include <memory>

namespace {

using namespace tlx;
using namespace dialogs_test;

struct ListWindow {
  const char *name;
  const char *table;
  const char *number; // the column that numbers the rows
  const char *value;  // the column that tells the rows apart
  std::function<bool()> load;
  std::function<std::unique_ptr<QDialog>()> open;
  // The list's tree in the open window, and the window that holds it (opened if need be).
  std::function<void(QWidget *, const std::function<void(QWidget *, QTreeWidget *)> &)> inList;
  // Adds a row under number n with the value given, in the list's window.
  std::function<void(QWidget *list, QTreeWidget *, int n, const QString &value)> add;
  // What a removed row holds in the value column: nothing, or (a greeting rule, whose row
  // stays) the name the window gives a rule without a description.
  std::function<QString(int n)> cleared = [](int) { return QString(); };
};

const ListWindow kLists[] = {
    {"locator numbers", "LocatorNumbers", "LocatorNumber", "PhoneNumber",
     [] { return DSGetLocatorSettings(LoaderView{}); },
     [] { return std::unique_ptr<QDialog>(new dlgLocatorNumbers); },
     [](QWidget *w, const std::function<void(QWidget *, QTreeWidget *)> &script) {
       script(w, w->findChild<QTreeWidget *>(QStringLiteral("TreeView1")));
     },
     [](QWidget *, QTreeWidget *tree, int n, const QString &phone) {
       onModal(QStringLiteral("dlgEditLocatorNumber"), [phone](QWidget *e) {
         type(e, QStringLiteral("txtPhoneNumber"), phone);
         click(e, QStringLiteral("btnDone"));
       });
       doubleClickNode(tree, QStringLiteral("N%1").arg(n));
     }},
    {"notification rules", "NotifyRules", "RuleNumber", "PhoneNumber",
     [] { return DSGetUserNotifySettings(LoaderView{}); },
     [] { return std::unique_ptr<QDialog>(new dlgNotify); },
     [](QWidget *w, const std::function<void(QWidget *, QTreeWidget *)> &script) {
       if (!w->findChild<QCheckBox *>(QStringLiteral("ckbAdvanced"))->isChecked())
         click(w, QStringLiteral("ckbAdvanced"));
       onModal(QStringLiteral("dlgAdvNotify"), [script](QWidget *adv) {
         script(adv, adv->findChild<QTreeWidget *>(QStringLiteral("TreeView1")));
         click(adv, QStringLiteral("btnDone"));
       });
       click(w, QStringLiteral("btnAdvanced"));
     },
     [](QWidget *list, QTreeWidget *tree, int n, const QString &phone) {
       selectNode(tree, QStringLiteral("N%1").arg(n));
       onModal(QStringLiteral("dlgEditNotifyRule"), [phone](QWidget *e) {
         click(e, QStringLiteral("ckbRuleEnabled"));
         type(e, QStringLiteral("txtPhoneNumber"), phone);
         click(e, QStringLiteral("btnDone"));
       });
       click(list, QStringLiteral("btnEdit"));
     }},
    {"greeting rules", "GreetingRules", "GreetingNumber", "Description",
     [] { return DSGetGreetings(LoaderView{}); },
     [] { return std::unique_ptr<QDialog>(new dlgEditGreetings); },
     [](QWidget *w, const std::function<void(QWidget *, QTreeWidget *)> &script) {
       onModal(QStringLiteral("dlgAdvGreetings"), [script](QWidget *adv) {
         if (!adv->findChild<QCheckBox *>(QStringLiteral("ckbUseRules"))->isChecked())
           click(adv, QStringLiteral("ckbUseRules"));
         script(adv, adv->findChild<QTreeWidget *>(QStringLiteral("TreeView1")));
         click(adv, QStringLiteral("btnDone"));
       });
       click(w, QStringLiteral("btnAdvanced"));
     },
     [](QWidget *list, QTreeWidget *tree, int n, const QString &description) {
       selectNode(tree, QStringLiteral("N%1").arg(n));
       onModal(QStringLiteral("dlgEditRule"), [description](QWidget *e) {
         click(e, QStringLiteral("ckbRuleEnabled"));
         type(e, QStringLiteral("tbDescription"), description);
         click(e, QStringLiteral("btnDone"));
       });
       click(list, QStringLiteral("btnEdit"));
     },
     [](int n) { return QStringLiteral("Timed Greeting %1 Rule").arg(n); }},
};

class ListRows : public DialogTest {
protected:
  // Rows 1 to 5 of the list, copies of the mailbox's first row with their own phone numbers.
  void fiveRows(const ListWindow &list) {
    const QString table = QLatin1String(list.table);
    const QString number = QLatin1String(list.number);
    QVariantMap first = serverRow(
        QStringLiteral("SELECT * FROM %1 WHERE Mailbox = '101' AND %2 = 1").arg(table, number));
    ASSERT_FALSE(first.isEmpty());
    serverSql(QStringLiteral("DELETE FROM %1 WHERE Mailbox = '101'").arg(table));
    for (int n = 1; n <= 5; ++n) {
      QVariantMap row = first;
      row.insert(number, n);
      row.insert(QLatin1String(list.value), QStringLiteral("55500%1").arg(n));
      row.insert(QStringLiteral("Active"), 1);
      QStringList columns;
      QStringList values;
      for (auto it = row.begin(); it != row.end(); ++it) {
        columns << it.key();
        values << (it.value().isNull()
                       ? QStringLiteral("NULL")
                       : QLatin1Char('\'') + it.value().toString().replace('\'', "''") +
                             QLatin1Char('\''));
      }
      serverSql(QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                    .arg(table, columns.join(','), values.join(',')));
    }
    // The lists' plain and advanced modes: the rows are shown in both.
    serverSql(QStringLiteral("UPDATE UserAdvancedSettings SET LocatorAdvanced = 0, "
                             "NotifyAdvanced = 1, GreetingsAdvanced = 1 WHERE Mailbox = '101'"));
  }

  std::map<int, QString> valuesOnServer(const ListWindow &list) const {
    std::map<int, QString> values;
    for (const QVariantMap &row :
         serverRows(QStringLiteral("SELECT %2, %3 FROM %1 WHERE Mailbox = '101' ORDER BY %2")
                        .arg(QLatin1String(list.table), QLatin1String(list.number),
                             QLatin1String(list.value)))) {
      const int n = row.value(QLatin1String(list.number)).toInt();
      EXPECT_EQ(values.count(n), 0u) << "number " << n << " held by two rows";
      values[n] = row.value(QLatin1String(list.value)).toString();
    }
    return values;
  }
};

TEST_F(ListRows, RemovalsAndAdditionsEndAsTheUserMeant) {
  for (const ListWindow &list : kLists) {
    for (bool refusedOnce : {false, true}) {
      SCOPED_TRACE(std::string(list.name) + (refusedOnce ? ", one statement refused" : ""));
      fiveRows(list);
      ASSERT_TRUE(list.load()) << boxes().join('\n').toStdString();
      plat::ui::MsgBoxRecorder::clear();
      server.clearTranscript();
      if (refusedOnce)
        server.setErrorReply(QStringLiteral("DCMD SQL INSERT INTO ") + QLatin1String(list.table),
                             QStringLiteral("500 Server Error: refused"));
      std::unique_ptr<QDialog> dlg = list.open();
      QStringList said;
      onModal(dlg->objectName(), [&](QWidget *w) {
        list.inList(w, [&](QWidget *listWindow, QTreeWidget *tree) {
          // The lowest, the highest and a middle row removed.
          for (const char *node : {"N1", "N5", "N3"}) {
            selectNode(tree, QLatin1String(node));
            click(listWindow, QStringLiteral("btnClear"));
          }
          list.add(listWindow, tree, 6, QStringLiteral("5551006"));
          list.add(listWindow, tree, 7, QStringLiteral("5551007"));
        });
        click(w, QStringLiteral("btnDone"));
        said = boxes();
        server.clearFaults();
        if (w->isVisible()) {
          plat::ui::MsgBoxRecorder::clear();
          click(w, QStringLiteral("btnDone"));
        }
        if (w->isVisible())
          click(w, QStringLiteral("btnCancel"));
      });
      EXPECT_EQ(dlg->exec(), QDialog::Accepted) << boxes().join('\n').toStdString();
      EXPECT_EQ(said.isEmpty(), !refusedOnce) << said.join('\n').toStdString();
      const std::map<int, QString> meant = {
          {1, list.cleared(1)},          {2, QStringLiteral("555002")},
          {3, list.cleared(3)},          {4, QStringLiteral("555004")},
          {5, list.cleared(5)},          {6, QStringLiteral("5551006")},
          {7, QStringLiteral("5551007")}};
      EXPECT_EQ(valuesOnServer(list), meant);
    }
  }
}

} // namespace

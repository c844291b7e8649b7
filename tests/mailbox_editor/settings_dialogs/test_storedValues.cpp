// Stored values in the settings dialogs' editors: a server value longer than its box, or a
// number outside the box's range, shows whole and goes back unchanged when Done sends the row
// for an edit of another field; text the server cannot take is refused where it is typed.

#include "DialogDriver.h"

#include "mailbox_editor/core/modGreetingLoader.h"
#include "mailbox_editor/core/modLoaderFamily.h"
#include "mailbox_editor/core/modLocatorLoader.h"
#include "mailbox_editor/core/modNotifyLoader.h"
#include "mailbox_editor/core/modTLXGlobals.h"
#include "mailbox_editor/settings_dialogs/dlgEditGreetings.h"
#include "mailbox_editor/settings_dialogs/dlgEditLocatorNumber.h"
#include "mailbox_editor/settings_dialogs/dlgEditLocatorRule.h"
#include "mailbox_editor/settings_dialogs/dlgEditName.h"
#include "mailbox_editor/settings_dialogs/dlgEditNotifyRule.h"
#include "mailbox_editor/settings_dialogs/dlgEditRule.h"
#include "mailbox_editor/settings_dialogs/dlgLocatorNumbers.h"
#include "mailbox_editor/settings_dialogs/dlgNotify.h"
#include "platform/ui/MsgBox.h"
#include "platform/ui/StoredValues.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>

#include <functional>

namespace {

using namespace tlx;
using namespace dialogs_test;

const QString kLong100 = QString(100, QLatin1Char('d'));
const QString kDigits25 = QStringLiteral("1234567890123456789012345");

// One editor: the server row it edits, the stored values (column, box, value) that exceed the
// box, how the editor is reached, and the edit of another field that makes Done send the row.
struct Field {
  const char *column;
  const char *box;
  QString value;
};
struct EditorCase {
  const char *editor;
  const char *table;
  const char *where;
  std::vector<Field> fields;
};

class StoredValues : public DialogTest {
protected:
  void seed(const EditorCase &c) {
    for (const Field &f : c.fields)
      serverSql(QStringLiteral("UPDATE %1 SET %2 = '%3' WHERE %4")
                    .arg(QLatin1String(c.table), QLatin1String(f.column), f.value,
                         QLatin1String(c.where)));
  }
  // In the open editor: every box shows its stored value whole, and typing cannot lengthen it.
  static void expectWhole(QWidget *editor, const EditorCase &c) {
    for (const Field &f : c.fields) {
      auto *box = control<QLineEdit>(editor, QLatin1String(f.box));
      EXPECT_EQ(box->text(), f.value) << f.box;
      EXPECT_TRUE(plat::ui::limitsTypingOnly(box)) << f.box;
    }
  }
  // Done sent the edited column (none: nothing of the row) but none of the stored values left
  // alone, and the server holds them unchanged.
  void expectUnchanged(const EditorCase &c, const char *edited = nullptr) {
    bool sent = false;
    for (const QString &line : dcmdLines()) {
      EXPECT_FALSE(line.contains(kLong100)) << c.editor << ": " << line.toStdString();
      sent = sent || (edited && line.contains(QLatin1String(c.table) + QLatin1Char('.') +
                                              QLatin1String(edited) + QStringLiteral(" = ")));
      if (!edited) {
        EXPECT_FALSE(line.contains(QLatin1String(c.table)))
            << c.editor << ": " << line.toStdString();
      }
    }
    EXPECT_EQ(sent, edited != nullptr) << c.editor << ": " << dcmdLines().join('\n').toStdString();
    const QVariantMap row = serverRow(QStringLiteral("SELECT * FROM %1 WHERE %2")
                                          .arg(QLatin1String(c.table), QLatin1String(c.where)));
    for (const Field &f : c.fields)
      EXPECT_EQ(row.value(QLatin1String(f.column)).toString(), f.value) << c.editor << f.column;
  }
  // Clicks a check box twice: the editor counts a change, the value stays.
  static void touch(QWidget *editor, const char *name) {
    click(editor, QLatin1String(name));
    click(editor, QLatin1String(name));
  }
};

TEST_F(StoredValues, RuleAndNumberEditorsSendStoredValuesBackWhole) {
  const EditorCase notifyRule{
      "dlgEditNotifyRule",
      "NotifyRules",
      "Mailbox = '101' AND RuleNumber = 1",
      {{"Description", "tbDescription", kLong100},
       {"PhoneNumber", "txtPhoneNumber", kDigits25},
       {"FromMailbox", "txtFromMailbox", QStringLiteral("123456789012345")},
       {"FromCallerID", "txtFromCallerID", kDigits25},
       {"FromEmailAddress", "txtFromEmailAddress", kLong100 + QStringLiteral("@example.com")},
       {"MaxAttempts", "txtMaxAttempts", QStringLiteral("12")}}};
  const EditorCase locatorRule{
      "dlgEditLocatorRule",
      "LocatorNumbers",
      "Mailbox = '101' AND LocatorNumber = 1",
      {{"Description", "tbDescription", kLong100}, {"PhoneNumber", "txtPhoneNumber", kDigits25}}};
  const EditorCase locatorNumber{
      "dlgEditLocatorNumber",
      "LocatorNumbers",
      "Mailbox = '101' AND LocatorNumber = 2",
      {{"Description", "txtDescription", kLong100}, {"PhoneNumber", "txtPhoneNumber", kDigits25}}};
  const EditorCase greetingRule{"dlgEditRule",
                                "GreetingRules",
                                "Mailbox = '101' AND GreetingNumber = 1",
                                {{"Description", "tbDescription", kLong100}}};

  {
    // First, while the mode and its pager are not yet in the advanced rules' hands.
    SCOPED_TRACE("notification number");
    serverSql(QStringLiteral("UPDATE MBXEXT SET NTYNUMBER = '") + kDigits25 +
              QStringLiteral("' WHERE MAILBOX = '101'"));
    dlgNotify::bChanged = false;
    ASSERT_TRUE(DSGetUserNotifySettings(LoaderView{})) << boxes().join('\n').toStdString();
    plat::ui::MsgBoxRecorder::clear();
    server.clearTranscript();
    dlgNotify dlg;
    onModal(QStringLiteral("dlgNotify"), [&](QWidget *notify) {
      EXPECT_EQ(control<QLineEdit>(notify, QStringLiteral("txtNtyNumber"))->text(), kDigits25);
      touch(notify, "ckbPager");
      click(notify, QStringLiteral("btnDone"));
    });
    EXPECT_EQ(dlg.exec(), QDialog::Accepted) << boxes().join('\n').toStdString();
    // Left alone, it is not sent at all, so never cut to the box's length.
    EXPECT_FALSE(dcmdLines().join('\n').contains(QStringLiteral("NTYNUMBER")))
        << dcmdLines().join('\n').toStdString();
    EXPECT_EQ(serverRow(QStringLiteral("SELECT NTYNUMBER FROM MBXEXT WHERE MAILBOX = '101'"))
                  .value("NTYNUMBER")
                  .toString(),
              kDigits25);
  }
  {
    SCOPED_TRACE("notification rule");
    seed(notifyRule);
    ASSERT_TRUE(DSGetUserNotifySettings(LoaderView{})) << boxes().join('\n').toStdString();
    plat::ui::MsgBoxRecorder::clear();
    server.clearTranscript();
    dlgNotify dlg;
    onModal(QStringLiteral("dlgNotify"), [&](QWidget *notify) {
      click(notify, QStringLiteral("ckbAdvanced"));
      onModal(QStringLiteral("dlgAdvNotify"), [&](QWidget *adv) {
        selectNode(control<QTreeWidget>(adv, QStringLiteral("TreeView1")), QStringLiteral("N1"));
        onModal(QStringLiteral("dlgEditNotifyRule"), [&](QWidget *e) {
          expectWhole(e, notifyRule);
          click(e, QStringLiteral("ckbUrgent"));
          click(e, QStringLiteral("btnDone"));
        });
        click(adv, QStringLiteral("btnEdit"));
        click(adv, QStringLiteral("btnDone"));
      });
      click(notify, QStringLiteral("btnAdvanced"));
      click(notify, QStringLiteral("btnDone"));
    });
    EXPECT_EQ(dlg.exec(), QDialog::Accepted) << boxes().join('\n').toStdString();
    // The attempts outside 1 to 9 were put to the user once, and kept.
    ASSERT_EQ(boxes().size(), 1) << boxes().join('\n').toStdString();
    EXPECT_TRUE(boxes()[0].contains(QLatin1String("Maximum Attempts holds 12 as stored")));
    expectUnchanged(notifyRule, "Urgent");
  }
  {
    SCOPED_TRACE("locator rule");
    seed(locatorRule);
    ASSERT_TRUE(DSGetLocatorSettings(LoaderView{})) << boxes().join('\n').toStdString();
    plat::ui::MsgBoxRecorder::clear();
    server.clearTranscript();
    dlgLocatorNumbers dlg;
    onModal(QStringLiteral("dlgLocatorNumbers"), [&](QWidget *w) {
      selectNode(control<QTreeWidget>(w, QStringLiteral("TreeView1")), QStringLiteral("N1"));
      onModal(QStringLiteral("dlgEditLocatorRule"), [&](QWidget *e) {
        expectWhole(e, locatorRule);
        click(e, QStringLiteral("ckbDays(0)"));
        click(e, QStringLiteral("btnDone"));
      });
      click(w, QStringLiteral("btnEdit"));
      click(w, QStringLiteral("btnDone"));
    });
    EXPECT_EQ(dlg.exec(), QDialog::Accepted) << boxes().join('\n').toStdString();
    EXPECT_TRUE(boxes().isEmpty()) << boxes().join('\n').toStdString();
    expectUnchanged(locatorRule, "DaysOfWeek");
  }
  {
    SCOPED_TRACE("locator number");
    serverSql(QStringLiteral("UPDATE UserAdvancedSettings SET LocatorAdvanced = 0 WHERE "
                             "MAILBOX = '101'"));
    dlgLocatorNumbers::bChanged = false;
    seed(locatorNumber);
    ASSERT_TRUE(DSGetLocatorSettings(LoaderView{})) << boxes().join('\n').toStdString();
    plat::ui::MsgBoxRecorder::clear();
    server.clearTranscript();
    dlgLocatorNumbers dlg;
    onModal(QStringLiteral("dlgLocatorNumbers"), [&](QWidget *w) {
      onModal(QStringLiteral("dlgEditLocatorNumber"), [&](QWidget *e) {
        expectWhole(e, locatorNumber);
        click(e, QStringLiteral("btnDone"));
      });
      doubleClickNode(control<QTreeWidget>(w, QStringLiteral("TreeView1")), QStringLiteral("N2"));
      click(w, QStringLiteral("btnDone"));
    });
    EXPECT_EQ(dlg.exec(), QDialog::Accepted) << boxes().join('\n').toStdString();
    EXPECT_TRUE(boxes().isEmpty()) << boxes().join('\n').toStdString();
    expectUnchanged(locatorNumber);
  }
  {
    SCOPED_TRACE("greeting rule");
    seed(greetingRule);
    ASSERT_TRUE(DSGetGreetings(LoaderView{})) << boxes().join('\n').toStdString();
    plat::ui::MsgBoxRecorder::clear();
    server.clearTranscript();
    dlgEditGreetings dlg;
    dlg.show();
    onModal(QStringLiteral("dlgAdvGreetings"), [&](QWidget *adv) {
      clickNode(control<QTreeWidget>(adv, QStringLiteral("TreeView1")), QStringLiteral("N1C4"));
      onModal(QStringLiteral("dlgEditRule"), [&](QWidget *e) {
        expectWhole(e, greetingRule);
        click(e, QStringLiteral("ckbDays(0)"));
        click(e, QStringLiteral("btnDone"));
      });
      click(adv, QStringLiteral("btnEdit"));
      click(adv, QStringLiteral("btnDone"));
    });
    click(&dlg, QStringLiteral("btnAdvanced"));
    click(&dlg, QStringLiteral("btnDone"));
    EXPECT_TRUE(boxes().isEmpty()) << boxes().join('\n').toStdString();
    expectUnchanged(greetingRule, "DaysOfWeek");
  }
  EXPECT_TRUE(allModalsSeen());
}

// The name and password dialog: each box refused at OK, naming it; nothing is sent. The
// password's own rule speaks first: what the server cannot store, no reader can send either.
TEST_F(StoredValues, NameAndPasswordRefuseTextTheServerCannotTake) {
  for (const char *box : {"txtFirstName", "txtLastName", "txtPassword"}) {
    SCOPED_TRACE(box);
    const QLatin1String refusal(QLatin1String(box) == QLatin1String("txtPassword")
                                    ? " holds a character that cannot be sent."
                                    : " holds a character that cannot be stored.");
    plat::ui::MsgBoxRecorder::clear();
    server.clearTranscript();
    dlgEditName dlg;
    onModal(QStringLiteral("dlgEditName"), [box](QWidget *w) {
      control<QLineEdit>(w, QLatin1String(box))->setText(QStringLiteral("\u0141\u00f3d\u017a"));
      click(w, QStringLiteral("OKButton"));
      EXPECT_TRUE(w->isVisible());
      click(w, QStringLiteral("CancelButton"));
    });
    dlg.exec();
    ASSERT_EQ(boxes().size(), 1) << boxes().join('\n').toStdString();
    EXPECT_TRUE(boxes()[0].endsWith(refusal)) << boxes()[0].toStdString();
    EXPECT_TRUE(dcmdLines().isEmpty()) << dcmdLines().join('\n').toStdString();
  }
}

// The notification number, refused at the dialog's Done.
TEST_F(StoredValues, TheNotificationNumberRefusesTextTheServerCannotTake) {
  ASSERT_TRUE(DSGetUserNotifySettings(LoaderView{}));
  plat::ui::MsgBoxRecorder::clear();
  server.clearTranscript();
  dlgNotify dlg;
  onModal(QStringLiteral("dlgNotify"), [](QWidget *notify) {
    control<QLineEdit>(notify, QStringLiteral("txtNtyNumber"))
        ->setText(QStringLiteral("555\u0141"));
    click(notify, QStringLiteral("btnDone"));
    EXPECT_TRUE(notify->isVisible());
    click(notify, QStringLiteral("btnCancel"));
  });
  dlg.exec();
  EXPECT_EQ(boxes(),
            QStringList{QStringLiteral("The number holds a character that cannot be stored.")});
  EXPECT_TRUE(dcmdLines().isEmpty()) << dcmdLines().join('\n').toStdString();
}

// Every box that the rule and number editors send: a character outside Windows-1252 is refused
// at the editor's Done, naming the box, and the editor stays open with the text. A box whose
// column has a rule of its own (the sender mailbox's, a mailbox number's) refuses it by that rule.
TEST_F(StoredValues, RuleAndNumberEditorsRefuseTextTheServerCannotTake) {
  struct Box {
    const char *editor;
    const char *box;
    const char *name;
    const char *refusal = nullptr;
  };
  const Box cases[] = {
      {"dlgEditNotifyRule", "tbDescription", "description"},
      {"dlgEditNotifyRule", "txtPhoneNumber", "phone number"},
      {"dlgEditNotifyRule", "txtFromMailbox", "Message Settings mailbox",
       "The Message Settings mailbox holds a character that cannot be sent."},
      {"dlgEditNotifyRule", "txtFromCallerID", "caller ID"},
      {"dlgEditNotifyRule", "txtFromEmailAddress", "e-mail address"},
      {"dlgEditLocatorRule", "tbDescription", "description"},
      {"dlgEditLocatorRule", "txtPhoneNumber", "phone number"},
      {"dlgEditLocatorNumber", "txtDescription", "description"},
      {"dlgEditLocatorNumber", "txtPhoneNumber", "phone number"},
      {"dlgEditRule", "tbDescription", "description"},
  };
  ASSERT_TRUE(DSGetUserNotifySettings(LoaderView{}));
  ASSERT_TRUE(DSGetLocatorSettings(LoaderView{}));
  ASSERT_TRUE(DSGetGreetings(LoaderView{}));
  const QString foreign = QStringLiteral("\u0141\u00f3d\u017a");
  for (const Box &c : cases) {
    SCOPED_TRACE(std::string(c.editor) + " " + c.box);
    plat::ui::MsgBoxRecorder::clear();
    std::unique_ptr<QDialog> editor;
    if (QLatin1String(c.editor) == QLatin1String("dlgEditNotifyRule"))
      editor = std::make_unique<dlgEditNotifyRule>();
    else if (QLatin1String(c.editor) == QLatin1String("dlgEditLocatorRule"))
      editor = std::make_unique<dlgEditLocatorRule>();
    else if (QLatin1String(c.editor) == QLatin1String("dlgEditLocatorNumber"))
      editor = std::make_unique<dlgEditLocatorNumber>();
    else
      editor = std::make_unique<dlgEditRule>();
    bool stayed = false;
    onModal(QLatin1String(c.editor), [&](QWidget *e) {
      // A change the editor counts, leaving the rule enabled.
      if (auto *enabled = e->findChild<QCheckBox *>(QStringLiteral("ckbRuleEnabled"))) {
        if (enabled->isChecked())
          click(e, QStringLiteral("ckbRuleEnabled"));
        click(e, QStringLiteral("ckbRuleEnabled"));
      }
      control<QLineEdit>(e, QLatin1String(c.box))->setText(foreign);
      click(e, QStringLiteral("btnDone"));
      stayed = e->isVisible();
      click(e, QStringLiteral("btnCancel"));
    });
    editor->exec();
    EXPECT_TRUE(stayed);
    EXPECT_EQ(boxes(), QStringList{c.refusal ? QString::fromUtf8(c.refusal)
                                             : QStringLiteral("The ") + QLatin1String(c.name) +
                                                   QStringLiteral(" holds a character that "
                                                                  "cannot be stored.")});
  }
}

} // namespace

// The notification settings dialog, its advanced rules window and its rule editor against the
// simulator: what Done stores, and the ways a store can fail.

#include "DialogDriver.h"

#include "mailbox_editor/core/modLoaderFamily.h"
#include "mailbox_editor/core/modNotifyLoader.h"
#include "mailbox_editor/core/modTLXGlobals.h"
#include "mailbox_editor/core/modTLXRecords.h"
#include "mailbox_editor/settings_dialogs/dlgNotify.h"
#include "platform/ui/MsgBox.h"

#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QGuiApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTimeEdit>
#include <QTreeWidget>

namespace {

using namespace tlx;
using namespace dialogs_test;

// Fixture shared by the notification tests; each test starts from the demo mailbox 101 on the
// simulator and reads the server back through mailboxRow and ruleRow to check what a Done actually
// stored.
class Notify : public DialogTest {
protected:
  // Runs the notification loader, as the main window does before it opens the dialog.
  void load() {
    // Failure output carries every message box the loader raised, so a refused load shows its
    // reason instead of a bare false.
    ASSERT_TRUE(DSGetUserNotifySettings(LoaderView{})) << boxes().join('\n').toStdString();
    // Clearing here means dcmdLines and boxes later hold only what the dialog itself sent and
    // showed, not the loader's traffic.
    server.clearTranscript();
    plat::ui::MsgBoxRecorder::clear();
  }

  // Opens the dialog on freshly loaded settings and hands it to script.
  int run(const std::function<void(QWidget *)> &script) {
    load();
    dlgNotify dlg;
    // The handler is registered before exec so it runs once the modal dialog is up; the script
    // drives the dialog and must close it, or exec never returns.
    onModal(QStringLiteral("dlgNotify"), script);
    return dlg.exec();
  }

  // In the open dialog: ticks Advanced and works in the advanced rules window.
  static void inAdvancedRules(QWidget *notify, const std::function<void(QTreeWidget *)> &script) {
    // Advanced is ticked only when it is not already, because a click toggles it and a second
    // click would untick it; btnAdvanced stays disabled while it is off.
    if (!control<QCheckBox>(notify, QStringLiteral("ckbAdvanced"))->isChecked())
      click(notify, QStringLiteral("ckbAdvanced"));
    // Done is clicked after the script so every rule change made in the tree is kept, and
    // btnAdvanced below is what opens the window this handler waits for.
    onModal(QStringLiteral("dlgAdvNotify"), [script](QWidget *adv) {
      script(control<QTreeWidget>(adv, QStringLiteral("TreeView1")));
      click(adv, QStringLiteral("btnDone"));
    });
    click(notify, QStringLiteral("btnAdvanced"));
  }

  QVariantMap mailboxRow() const {
    return serverRow(
        QStringLiteral("SELECT MBXNOTIFY, NTYTIME, NTYNUMBER FROM MBXEXT WHERE MAILBOX = '101'"));
  }
  QVariantMap ruleRow(int n) const {
    return serverRow(
        QStringLiteral("SELECT * FROM NotifyRules WHERE Mailbox = '101' AND RuleNumber = %1")
            .arg(n));
  }
};

// Checks the loaded values first (timed mode 2, pager on, 19:30, 5551234), then edits them and
// expects one UPDATE of MBXEXT and nothing else.
TEST_F(Notify, ModeTimeAndNumberAreStoredInTheMailboxRow) {
  const int result = run([](QWidget *w) {
    EXPECT_TRUE(control<QRadioButton>(w, QStringLiteral("optMode(2)"))->isChecked());
    EXPECT_TRUE(control<QCheckBox>(w, QStringLiteral("ckbPager"))->isChecked());
    EXPECT_EQ(control<QTimeEdit>(w, QStringLiteral("dtpNtyTime"))->time(), QTime(19, 30));
    EXPECT_EQ(control<QLineEdit>(w, QStringLiteral("txtNtyNumber"))->text(), "5551234");
    EXPECT_EQ(control<QLineEdit>(w, QStringLiteral("txtCOSNotifyFile"))->text(), "night.cf");
    EXPECT_FALSE(control<QWidget>(w, QStringLiteral("btnAdvanced"))->isEnabled());

    control<QTimeEdit>(w, QStringLiteral("dtpNtyTime"))->setTime(QTime(19, 5));
    // Worked example: the typed 55"5'1 loses its double quote and keeps its single quote, so it is
    // stored as 555'1 and sent doubled as '555''1' inside the SQL literal.
    type(w, QStringLiteral("txtNtyNumber"), QStringLiteral("55\"5'1"));
    // Unticking the pager is why the stored mode code reads Ti rather than Ti Pg.
    click(w, QStringLiteral("ckbPager"));
    click(w, QStringLiteral("btnDone"));
    EXPECT_FALSE(w->isVisible());
  });
  EXPECT_EQ(result, QDialog::Accepted);
  EXPECT_TRUE(boxes().isEmpty()) << boxes().join('\n').toStdString();
  EXPECT_EQ(dcmdLines(), QStringList({"DCMD SQL UPDATE MBXEXT SET MBXEXT.MBXNOTIFY = 'Ti', "
                                      "MBXEXT.NTYTIME = '19:05', MBXEXT.NTYNUMBER = '555''1' "
                                      "WHERE ( (MBXEXT.MAILBOX)='101') "}));
  const QVariantMap row = mailboxRow();
  EXPECT_EQ(row.value("MBXNOTIFY").toString(), "Ti");
  EXPECT_EQ(row.value("NTYTIME").toString(), "19:05");
  EXPECT_EQ(row.value("NTYNUMBER").toString(), "555'1");
}

TEST_F(Notify, EachModeIsWrittenWithItsCodeAndThePager) {
  const struct {
    int mode;
    bool pager;
    const char *stored;
  } cases[] = {{0, true, "Of Pg"}, {1, false, "Im"}, {3, true, "Ur Pg"}, {2, false, "Ti"}};
  for (const auto &c : cases) {
    run([&c](QWidget *w) {
      click(w, QStringLiteral("optMode(%1)").arg(c.mode));
      auto *pager = control<QCheckBox>(w, QStringLiteral("ckbPager"));
      // The pager state carries over from the previous case's stored row, so it is clicked only
      // when it differs; a blind click would invert it.
      if (pager->isChecked() != c.pager)
        click(w, QStringLiteral("ckbPager"));
      // The time editor is enabled only in mode 2, the one mode whose code the test pairs with a
      // time.
      EXPECT_EQ(control<QWidget>(w, QStringLiteral("dtpNtyTime"))->isEnabled(), c.mode == 2);
      click(w, QStringLiteral("btnDone"));
    });
    EXPECT_EQ(mailboxRow().value("MBXNOTIFY").toString(), QLatin1String(c.stored));
  }
}

// Covers toggling nodes in place, the full rule editor with one rejected value, and then the exact
// statements Done sends.
TEST_F(Notify, RulesChangedInTheAdvancedWindowAndEditorAreStored) {
  const int result = run([](QWidget *notify) {
    inAdvancedRules(notify, [](QTreeWidget *tree) {
      EXPECT_EQ(nodeText(tree, "N1"), "1. Urgent to mobile");
      EXPECT_EQ(nodeText(tree, "N1C2"),
                "Rule: Enabled; All Dates; All Days; All Times; Attempts:3");
      EXPECT_EQ(nodeText(tree, "N1C3"), "Method: Supervised");
      EXPECT_EQ(nodeText(tree, "N2C2"), "Rule: Disabled");
      EXPECT_EQ(nodeText(tree, "N2C3"), "Method: Command File");
      EXPECT_EQ(nodeText(tree, "N3"), "3. Notify Rule #3");

      // Double-clicking a child node flips that field in place: rule 2's state turns Active and
      // rule 1's pager turns Yes without opening the editor.
      doubleClickNode(tree, "N2C1");
      EXPECT_EQ(nodeText(tree, "N2C1"), "State: Active");
      doubleClickNode(tree, "N1C5");
      EXPECT_EQ(nodeText(tree, "N1C5"), "Pager: Yes");

      // Rule 3 starts with its default name and, before any edit, a disabled file list and
      // description, which this handler checks.
      selectNode(tree, "N3");
      onModal(QStringLiteral("dlgEditNotifyRule"), [](QWidget *e) {
        auto *files = control<QComboBox>(e, QStringLiteral("cboNotifyFile"));
        ASSERT_EQ(files->count(), 3);
        EXPECT_EQ(files->currentText(), "Default.cf");
        EXPECT_FALSE(files->isEnabled());
        EXPECT_FALSE(control<QWidget>(e, QStringLiteral("tbDescription"))->isEnabled());
        EXPECT_TRUE(boxes().isEmpty());

        // Enabling the rule is what unlocks the description and the other fields typed below.
        click(e, QStringLiteral("ckbRuleEnabled"));
        type(e, QStringLiteral("tbDescription"), QStringLiteral("Boss \"calls\""));
        // Unticking days 0 and 6 leaves MoTuWeThFr, which the tree and the stored DaysOfWeek both
        // show.
        click(e, QStringLiteral("ckbDays(0)"));
        click(e, QStringLiteral("ckbDays(6)"));
        control<QTimeEdit>(e, QStringLiteral("dtpTimeStart"))->setTime(QTime(8, 0));
        control<QTimeEdit>(e, QStringLiteral("dtpTimeStop"))->setTime(QTime(17, 0));
        // Method 3 enables the command file list; the stored NotifyType for it is Cf.
        click(e, QStringLiteral("optNotifyType(3)"));
        EXPECT_TRUE(files->isEnabled());
        files->setCurrentIndex(files->findText(QStringLiteral("special.cf")));
        type(e, QStringLiteral("txtPhoneNumber"), QStringLiteral("5550001"));
        click(e, QStringLiteral("ckbPager"));
        click(e, QStringLiteral("ckbMessageType(0)"));
        click(e, QStringLiteral("ckbMessageType(3)"));
        type(e, QStringLiteral("txtFromMailbox"), QStringLiteral("102"));

        // Zero is outside 1..9, so Done keeps the editor open with one box; the box is not
        // cleared, which is why it is still counted at the end of the test.
        type(e, QStringLiteral("txtMaxAttempts"), QStringLiteral("0"));
        click(e, QStringLiteral("btnDone"));
        EXPECT_TRUE(e->isVisible());
        EXPECT_EQ(boxes(), QStringList({"Max Attempts must be a number 1..9"}));
        type(e, QStringLiteral("txtMaxAttempts"), QStringLiteral("5"));
        click(e, QStringLiteral("btnDone"));
      });
      click(tree->window(), QStringLiteral("btnEdit"));
      // The double quotes typed into the description are dropped, leaving "Boss calls" in the tree
      // and in the stored row.
      EXPECT_EQ(nodeText(tree, "N3"), "3. Boss calls");
      EXPECT_EQ(nodeText(tree, "N3C2"),
                "Rule: Enabled; All Dates; MoTuWeThFr; 08:00 AM-05:00 PM; Attempts:5");
      EXPECT_EQ(nodeText(tree, "N3C6"), "Notify File: special.cf");
    });
    // Advanced on: the mode, number and pager are out of reach.
    EXPECT_FALSE(control<QWidget>(notify, QStringLiteral("optMode(0)"))->isEnabled());
    EXPECT_FALSE(control<QWidget>(notify, QStringLiteral("txtNtyNumber"))->isEnabled());
    click(notify, QStringLiteral("btnDone"));
  });
  EXPECT_EQ(result, QDialog::Accepted);
  EXPECT_EQ(boxes(), QStringList({"Max Attempts must be a number 1..9"}));

  // The mailbox row's own fields were left alone: they are not sent.
  const QStringList lines = dcmdLines();
  // Four statements: the advanced flag, an UPDATE for each of rules 1 and 2, and an INSERT for
  // rule 3, which had no row on the server; the MBXEXT row is not sent because its fields were not
  // changed.
  ASSERT_EQ(lines.size(), 4) << lines.join('\n').toStdString();
  EXPECT_EQ(lines.at(0), "DCMD SQL UPDATE UserAdvancedSettings SET "
                         "UserAdvancedSettings.NotifyAdvanced = True WHERE "
                         "(((UserAdvancedSettings.Mailbox)='101'))");
  EXPECT_TRUE(lines.at(1).startsWith("DCMD SQL UPDATE NotifyRules SET NotifyRules."));
  EXPECT_TRUE(lines.at(3).startsWith(
      "DCMD SQL INSERT INTO NotifyRules (Mailbox, RuleNumber, Active, Description, DateStart, "
      "DateStop, TimeStart, TimeStop, DaysOfWeek, PhoneNumber, NotifyFile, NotifyType, "
      "Pager,MessageType,FromMailbox,FromCallerID,FromEmailAddress,Urgent,MaxAttempts ) VALUES "
      "('101', 3, True, 'Boss calls', '01/01/"))
      << lines.at(3).toStdString();

  // Stored true flags read back as -1 from the simulator, so every boolean column below is
  // compared with -1.
  EXPECT_EQ(serverRow(QStringLiteral(
                          "SELECT NotifyAdvanced FROM UserAdvancedSettings WHERE MAILBOX='101'"))
                .value("NotifyAdvanced")
                .toInt(),
            -1);
  EXPECT_EQ(ruleRow(1).value("Pager").toInt(), -1);
  EXPECT_EQ(ruleRow(1).value("Active").toInt(), -1);
  EXPECT_EQ(ruleRow(2).value("Active").toInt(), -1);
  const QVariantMap r3 = ruleRow(3);
  EXPECT_EQ(r3.value("Active").toInt(), -1);
  EXPECT_EQ(r3.value("Description").toString(), "Boss calls");
  EXPECT_EQ(r3.value("DaysOfWeek").toString(), "MoTuWeThFr");
  // Times are stored with a fixed date part; only the 08:00 and 17:00 set in the editor matter
  // here.
  EXPECT_EQ(r3.value("TimeStart").toString(), "1899-12-30 08:00:00");
  EXPECT_EQ(r3.value("TimeStop").toString(), "1899-12-30 17:00:00");
  EXPECT_EQ(r3.value("NotifyType").toString(), "Cf");
  EXPECT_EQ(r3.value("NotifyFile").toString(), "special.cf");
  EXPECT_EQ(r3.value("PhoneNumber").toString(), "5550001");
  EXPECT_EQ(r3.value("Pager").toInt(), -1);
  // VE is what the two message-type boxes clicked in the editor leave stored.
  EXPECT_EQ(r3.value("MessageType").toString(), "VE");
  EXPECT_EQ(r3.value("FromMailbox").toString(), "102");
  EXPECT_EQ(r3.value("MaxAttempts").toInt(), 5);
}

// Rule 2 is pointed at a command file the server does not list, so opening its editor raises the
// not-found box before the script runs.
TEST_F(Notify, ClearedRuleGoesBackToItsDefaultsAndCancelledEditsStayOut) {
  serverSql(QStringLiteral(
      "UPDATE NotifyRules SET NotifyFile = 'gone.cf' WHERE Mailbox = '101' AND RuleNumber = 2"));
  run([](QWidget *notify) {
    inAdvancedRules(notify, [](QTreeWidget *tree) {
      auto *expand = control<QPushButton>(tree->window(), QStringLiteral("btnExpandAll"));
      // The button toggles between expanding and collapsing every node and renames itself each
      // time; the second click restores the original label.
      click(tree->window(), QStringLiteral("btnExpandAll"));
      EXPECT_EQ(expand->text(), "&Collapse All");
      EXPECT_TRUE(tree->topLevelItem(8)->isExpanded());
      click(tree->window(), QStringLiteral("btnExpandAll"));
      EXPECT_EQ(expand->text(), "&Expand All");

      selectNode(tree, "N1");
      // Clear resets rule 1 to a new rule's defaults in the tree at once; the stored row is
      // checked after Done.
      click(tree->window(), QStringLiteral("btnClear"));
      EXPECT_EQ(nodeText(tree, "N1"), "1. Notify Rule #1");
      EXPECT_EQ(nodeText(tree, "N1C2"), "Rule: Disabled");

      // A command file the server no longer has: told, and shown as stored, marked.
      onModal(QStringLiteral("dlgEditNotifyRule"), [](QWidget *e) {
        EXPECT_EQ(boxes(), QStringList({"Command file <gone.cf> not found!  You must select "
                                        "another file."}));
        EXPECT_EQ(control<QComboBox>(e, QStringLiteral("cboNotifyFile"))->currentText(),
                  "gone.cf (not in the list)");
        type(e, QStringLiteral("txtPhoneNumber"), QStringLiteral("999"));
        // Cancel discards the phone number 999, so rule 2 keeps 5550000 and sends nothing.
        click(e, QStringLiteral("btnCancel"));
      });
      // Double-clicking the phone node opens the editor that the handler above is waiting for.
      doubleClickNode(tree, "N2C4");
      EXPECT_EQ(nodeText(tree, "N2C4"), "Phone: 5550000");
    });
    click(notify, QStringLiteral("btnDone"));
  });

  const QStringList rules = dcmdLines().filter(QStringLiteral("NotifyRules"));
  // Only rule 1's reset is sent; the cancelled edit on rule 2 produces no statement.
  ASSERT_EQ(rules.size(), 1) << rules.join('\n').toStdString();
  const QVariantMap r1 = ruleRow(1);
  EXPECT_EQ(r1.value("Description").toString(), "Notify Rule #1");
  EXPECT_EQ(r1.value("Active").toInt(), 0);
  EXPECT_EQ(r1.value("NotifyFile").toString(), "Default.cf");
  EXPECT_EQ(r1.value("NotifyType").toString(), "Ca");
  // A cleared rule stores an empty message type, one attempt and all seven days, whatever it held
  // before.
  EXPECT_EQ(r1.value("MessageType").toString(), "");
  EXPECT_EQ(r1.value("Urgent").toInt(), 0);
  EXPECT_EQ(r1.value("MaxAttempts").toInt(), 1);
  EXPECT_EQ(r1.value("DaysOfWeek").toString(), "SuMoTuWeThFrSa");
  EXPECT_EQ(ruleRow(2).value("PhoneNumber").toString(), "5550000");
}

// Seeds Nulls in rule 1 and a new rule 4, then checks that loading names them in one box and that
// Done leaves the Nulls of untouched fields on the server.
TEST_F(Notify, RulesWithNullsAreNamedOnceAndDoneSendsOnlyTheChangedOneAsShown) {
  serverSql(QStringLiteral(
      "UPDATE NotifyRules SET Pager = NULL, PhoneNumber = NULL WHERE Mailbox = '101' AND "
      "  RuleNumber = 1;"
      "INSERT INTO NotifyRules (Mailbox, RuleNumber, Active, DateStart, DateStop, TimeStart, "
      "  TimeStop, DaysOfWeek, Description, PhoneNumber, NotifyFile, NotifyType, Pager) VALUES "
      "  ('101', 4, NULL, NULL, '1/2/2024', '1:00 AM', '2:00 AM', '', 'four', '4', 'a', 'Ca', 0)"));
  // The loader is called directly instead of through run, because load() would clear the box this
  // test needs to read.
  ASSERT_TRUE(DSGetUserNotifySettings(LoaderView{}));
  // One box lists each rule with its unreadable columns, in rule order, joined with CRLF.
  EXPECT_EQ(boxes(), QStringList({"Some stored values could not be read; they show as for a new "
                                  "entry, which a Done sends only for an entry you change:\r\n"
                                  "Notify Rule #1 (Pager, PhoneNumber)\r\n"
                                  "Notify Rule #4 (Active, DateStart)"}));
  server.clearTranscript();
  plat::ui::MsgBoxRecorder::clear();
  dlgNotify dlg;
  onModal(QStringLiteral("dlgNotify"), [](QWidget *notify) {
    inAdvancedRules(notify, [](QTreeWidget *tree) {
      // A Null pager shows as No, like a new entry's default.
      EXPECT_EQ(nodeText(tree, "N1C5"), "Pager: No");
      EXPECT_EQ(nodeText(tree, "N2C3"), "Method: Command File");
      EXPECT_EQ(nodeText(tree, "N4"), "4. four");
      EXPECT_EQ(nodeText(tree, "N4C2"), "Rule: Disabled");
      // Only rule 1's pager changes, so Done must send just that column and leave its Null phone
      // number alone.
      doubleClickNode(tree, "N1C5");
      EXPECT_EQ(nodeText(tree, "N1C5"), "Pager: Yes");
    });
    click(notify, QStringLiteral("btnDone"));
  });
  EXPECT_EQ(dlg.exec(), QDialog::Accepted);
  EXPECT_TRUE(boxes().isEmpty()) << boxes().join('\n').toStdString();

  const QStringList rules = dcmdLines().filter(QStringLiteral("NotifyRules"));
  ASSERT_EQ(rules.size(), 1) << rules.join('\n').toStdString();
  const QVariantMap r1 = ruleRow(1);
  // Only the pager was changed: the rule's Null number stays Null.
  EXPECT_EQ(rules.at(0).section(QStringLiteral(" WHERE"), 0, 0),
            "DCMD SQL UPDATE NotifyRules SET NotifyRules.Pager = True");
  EXPECT_EQ(r1.value("Pager").toInt(), -1);
  EXPECT_TRUE(r1.value("PhoneNumber").isNull());
  EXPECT_EQ(r1.value("Description").toString(), "Urgent to mobile");
  EXPECT_EQ(r1.value("MaxAttempts").toInt(), 3);
  // Untouched: the server keeps its Nulls.
  const QVariantMap r4 = ruleRow(4);
  EXPECT_TRUE(r4.value("Active").isNull());
  EXPECT_TRUE(r4.value("DateStart").isNull());
  // Rule 2 still holds night.cf from the seed data, since nothing in this test touched it.
  EXPECT_EQ(ruleRow(2).value("NotifyFile").toString(), "night.cf");
}

// A rule's sender mailbox holds a mailbox number as every reader of one takes it, or nothing
// (any mailbox). Typed or pasted, a value the rule refuses is named at the rule editor's Done,
// which stays open on the box; emptied, the rule watches every mailbox again. A stored value the
// rule refuses, left alone, goes back as stored while the rule's other fields change.
TEST_F(Notify, TheSenderMailboxIsAMailboxNumberOrAnyMailbox) {
  // A sender mailbox of '1 2' is stored so the first pass can check that an unedited refused value
  // goes back as stored.
  serverSql(QStringLiteral(
      "UPDATE NotifyRules SET FromMailbox = '1 2' WHERE Mailbox = '101' AND RuleNumber = 1"));
  // Each call loads afresh, opens rule 1's editor, runs script in it and closes both dialogs with
  // Done, so the server can be read after each call.
  const auto inRuleEditor = [this](const std::function<void(QWidget *)> &script) {
    run([&script](QWidget *notify) {
      inAdvancedRules(notify, [&script](QTreeWidget *tree) {
        selectNode(tree, "N1");
        onModal(QStringLiteral("dlgEditNotifyRule"), script);
        click(tree->window(), QStringLiteral("btnEdit"));
      });
      click(notify, QStringLiteral("btnDone"));
    });
  };

  // Only the description changes; Done must accept the stored '1 2' untouched and close without a
  // box.
  inRuleEditor([](QWidget *e) {
    EXPECT_EQ(control<QLineEdit>(e, QStringLiteral("txtFromMailbox"))->text(), "1 2");
    type(e, QStringLiteral("tbDescription"), QStringLiteral("Kept"));
    click(e, QStringLiteral("btnDone"));
    EXPECT_FALSE(e->isVisible()) << boxes().join('\n').toStdString();
  });
  EXPECT_TRUE(boxes().isEmpty()) << boxes().join('\n').toStdString();
  EXPECT_EQ(ruleRow(1).value("Description").toString(), "Kept");
  EXPECT_EQ(ruleRow(1).value("FromMailbox").toString(), "1 2");

  inRuleEditor([](QWidget *e) {
    auto *box = control<QLineEdit>(e, QStringLiteral("txtFromMailbox"));
    // Both ways of entering a bad value are tried in the same editor; the recorder is cleared each
    // pass so boxes holds that pass's message alone.
    for (const bool bPasted : {false, true}) {
      plat::ui::MsgBoxRecorder::clear();
      box->setFocus();
      box->selectAll();
      if (bPasted) {
        // The trailing tab makes the pasted text one that cannot be sent, which gets its own
        // message, distinct from the non-digit case.
        QGuiApplication::clipboard()->setText(QStringLiteral("102\t"));
        QTest::keySequence(box, QKeySequence::Paste);
      } else {
        type(e, QStringLiteral("txtFromMailbox"), QStringLiteral("a@b"));
      }
      click(e, QStringLiteral("btnDone"));
      EXPECT_TRUE(e->isVisible());
      EXPECT_EQ(boxes(),
                QStringList{bPasted ? "The Message Settings mailbox holds a character that "
                                      "cannot be sent."
                                    : "The Message Settings mailbox cannot hold \"a\": a mailbox "
                                      "number is digits only."});
      // After the box, focus returns to the sender field so the value can be corrected at once.
      EXPECT_EQ(e->focusWidget(), box);
    }
    // An empty sender is accepted and stored as an empty string, meaning any mailbox.
    type(e, QStringLiteral("txtFromMailbox"), QString());
    click(e, QStringLiteral("btnDone"));
    EXPECT_FALSE(e->isVisible()) << boxes().join('\n').toStdString();
  });
  EXPECT_EQ(ruleRow(1).value("FromMailbox").toString(), "");
}

TEST_F(Notify, RefusedLogOnKeepsTheDialogOpen) {
  const int result = run([this](QWidget *w) {
    // Login is refused only after the dialog has loaded, so loading succeeds and just the store
    // fails.
    server.setRefuseLogin(true);
    click(w, QStringLiteral("btnDone"));
    EXPECT_TRUE(w->isVisible());
    EXPECT_TRUE(control<QWidget>(w, QStringLiteral("btnDone"))->isEnabled());
    // After the failure the progress bar is hidden and Done is usable again, so a second try is
    // possible.
    EXPECT_FALSE(control<QWidget>(w, QStringLiteral("ProgressBar1"))->isVisible());
    click(w, QStringLiteral("btnCancel"));
  });
  EXPECT_EQ(result, QDialog::Rejected);
  ASSERT_EQ(plat::ui::MsgBoxRecorder::shown().size(), 1);
  EXPECT_EQ(plat::ui::MsgBoxRecorder::shown().at(0).text,
            "Unable to store changes back to server.");
  EXPECT_EQ(plat::ui::MsgBoxRecorder::shown().at(0).flags, plat::ui::Critical);
  EXPECT_TRUE(dcmdLines().isEmpty());
  // Ti Pg is the seeded value: nothing from the dialog reached the server.
  EXPECT_EQ(mailboxRow().value("MBXNOTIFY").toString(), "Ti Pg");
}

// A refused statement: named in one message, the dialog stays open with the edits, and a second
// Done sends what failed and no more.
TEST_F(Notify, AFailedStatementIsNamedOnceKeptAndRedoneAlone) {
  // Each case makes one edit, names the statement prefix the simulator refuses and the line the
  // error box must contain.
  const struct {
    const char *name;
    std::function<void(QWidget *)> edit;
    const char *statement;
    const char *told;
  } cases[] = {
      {"mailbox row", [](QWidget *w) { click(w, QStringLiteral("optMode(1)")); },
       "DCMD SQL UPDATE MBXEXT", "Error updating mailbox record for 101"},
      {"new rule",
       [](QWidget *w) {
         inAdvancedRules(w, [](QTreeWidget *tree) {
           // Rule 1 is changed beside new rule 3, so the first Done also sends an UPDATE that
           // succeeds; the retry must leave it out.
           doubleClickNode(tree, "N3C1");
           doubleClickNode(tree, "N1C1");
         });
       },
       "DCMD SQL INSERT INTO NotifyRules", "Error inserting NotifyRules #3 for 101"},
      {"changed rule",
       [](QWidget *w) {
         inAdvancedRules(w, [](QTreeWidget *tree) { doubleClickNode(tree, "N1C1"); });
       },
       "DCMD SQL UPDATE NotifyRules", "Error updating NotifyRules #1 for 101"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    // bChanged is a static member, so it is reset before each case to keep a previous case from
    // carrying over.
    dlgNotify::bChanged = false;
    QStringList firstTry;
    bool open = false;
    const int result = run([&](QWidget *w) {
      c.edit(w);
      // The fault is armed after the edit, so only Done's statements can hit it, and the
      // transcript is cleared so firstTry holds that Done alone.
      server.setErrorReply(QLatin1String(c.statement), QStringLiteral("500 Server Error: refused"));
      server.clearTranscript();
      click(w, QStringLiteral("btnDone"));
      open = w->isVisible();
      firstTry = dcmdLines();
      EXPECT_EQ(boxes().size(), 1) << boxes().join('\n').toStdString();
      if (!boxes().isEmpty()) {
        // Exactly one line of the box names the failure, so the same statement is not reported
        // twice.
        EXPECT_EQ(boxes().first().split('\n').filter(QLatin1String(c.told)).size(), 1)
            << boxes().first().toStdString();
      }
      server.clearFaults();
      server.clearTranscript();
      plat::ui::MsgBoxRecorder::clear();
      // The second Done, with faults cleared, should store and close; Cancel is a fallback that
      // keeps the loop going, though it leaves the result Rejected and fails the check below.
      click(w, QStringLiteral("btnDone"));
      if (w->isVisible())
        click(w, QStringLiteral("btnCancel"));
    });
    EXPECT_TRUE(open);
    EXPECT_EQ(result, QDialog::Accepted);
    EXPECT_TRUE(boxes().isEmpty()) << boxes().join('\n').toStdString();
    const QStringList again = dcmdLines();
    // The retry sends one statement, the one that failed, proving statements that already
    // succeeded are not repeated.
    ASSERT_EQ(again.size(), 1) << again.join('\n').toStdString();
    EXPECT_TRUE(again.first().startsWith(QLatin1String(c.statement)))
        << again.first().toStdString();
    EXPECT_TRUE(firstTry.filter(QLatin1String(c.statement)).size() == 1);
  }
  // After all three cases the mode change and rule 3's insert have reached the server.
  EXPECT_EQ(mailboxRow().value("MBXNOTIFY").toString().left(2), "Im");
  EXPECT_FALSE(ruleRow(3).isEmpty());
}

} // namespace

// The locator numbers dialog and its two editors against the simulator: plain and rules mode,
// what Done stores, and the ways a store can fail.

#include "DialogDriver.h"

#include "mailbox_editor/core/modLoaderFamily.h"
#include "mailbox_editor/core/modLocatorLoader.h"
#include "mailbox_editor/core/modTLXGlobals.h"
#include "mailbox_editor/core/modTLXRecords.h"
#include "mailbox_editor/settings_dialogs/dlgEditLocatorNumber.h"
#include "mailbox_editor/settings_dialogs/dlgEditLocatorRule.h"
#include "mailbox_editor/settings_dialogs/dlgLocatorNumbers.h"
#include "platform/ui/MsgBox.h"

#include <QCheckBox>
#include <QDateEdit>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTreeWidget>

#include <functional>

namespace {

using namespace tlx;
using namespace dialogs_test;

class Locator : public DialogTest {
protected:
  // Runs the locator loader, opens the dialog and hands its tree to script.
  int run(const std::function<void(QWidget *, QTreeWidget *)> &script) {
    // The loader runs first and must return true; on failure the recorded message boxes are
    // printed with the failed check.
    EXPECT_TRUE(DSGetLocatorSettings(LoaderView{})) << boxes().join('\n').toStdString();
    // Clearing the transcript and the message record after loading leaves only what the dialog
    // itself sends and shows for the checks that follow.
    server.clearTranscript();
    plat::ui::MsgBoxRecorder::clear();
    dlgLocatorNumbers dlg;
    // The handler is registered before exec so it runs once the dialog is up as a modal; script is
    // captured by reference and outlives the call only for the length of exec.
    onModal(QStringLiteral("dlgLocatorNumbers"), [&script](QWidget *w) {
      script(w, control<QTreeWidget>(w, QStringLiteral("TreeView1")));
    });
    return dlg.exec();
  }

  // Turns rules mode off for mailbox 101 on the server; it must be called before run so the loader
  // reads it, since tests that skip it find Use Rules checked.
  void plainMode() const {
    serverSql(QStringLiteral("UPDATE UserAdvancedSettings SET LocatorAdvanced = 0 WHERE "
                             "MAILBOX = '101'"));
  }

  // Reads the stored entry straight from the server, so checks see what Done wrote rather than
  // what the tree shows; n is put in unquoted as the LocatorNumber compare is numeric.
  QVariantMap entryRow(int n) const {
    return serverRow(QStringLiteral("SELECT * FROM LocatorNumbers WHERE Mailbox = '101' AND "
                                    "LocatorNumber = %1")
                         .arg(n));
  }
};

TEST_F(Locator, PlainModeNumbersAreEditedAndStored) {
  plainMode();
  const int result = run([](QWidget *w, QTreeWidget *tree) {
    EXPECT_FALSE(control<QCheckBox>(w, QStringLiteral("ckbUseRules"))->isChecked());
    EXPECT_FALSE(control<QWidget>(w, QStringLiteral("btnExpandAll"))->isEnabled());
    EXPECT_EQ(nodeText(tree, "N1"), "1. Desk phone - 5551111");
    EXPECT_EQ(nodeText(tree, "N3"), "3. Locator Number #3 - ");
    // In plain mode an entry has no child lines, so the rule, state and method lines of rules mode
    // are absent.
    EXPECT_EQ(tree->topLevelItem(0)->childCount(), 0);

    // A new number by a double-click on its entry.
    onModal(QStringLiteral("dlgEditLocatorNumber"), [](QWidget *e) {
      EXPECT_EQ(control<QLineEdit>(e, QStringLiteral("txtDescription"))->text(),
                "Locator Number #3");
      type(e, QStringLiteral("txtDescription"), QStringLiteral("Mobile \"new\""));
      type(e, QStringLiteral("txtPhoneNumber"), QStringLiteral("555-0303"));
      click(e, QStringLiteral("btnDone"));
    });
    // The double-click opens the editor whose handler was registered just above; the quotes typed
    // in the description are gone from the tree text, as they are from the stored row.
    doubleClickNode(tree, "N3");
    EXPECT_EQ(nodeText(tree, "N3"), "3. Mobile new - 555-0303");

    // An existing one through Edit Entry.
    selectNode(tree, "N1");
    onModal(QStringLiteral("dlgEditLocatorNumber"), [](QWidget *e) {
      type(e, QStringLiteral("txtPhoneNumber"), QStringLiteral("5551112"));
      click(e, QStringLiteral("btnDone"));
    });
    // Edit Entry opens the editor on the selected entry N1, answered by the handler registered
    // before it.
    click(w, QStringLiteral("btnEdit"));
    click(w, QStringLiteral("btnDone"));
  });
  EXPECT_EQ(result, QDialog::Accepted);
  EXPECT_TRUE(boxes().isEmpty()) << boxes().join('\n').toStdString();

  // The UPDATE for the edited entry 1 comes first and the INSERT for the new entry 3 second, so
  // the order is checked by index.
  const QStringList lines = dcmdLines();
  ASSERT_EQ(lines.size(), 2) << lines.join('\n').toStdString();
  // Only the number typed goes: what the entry held otherwise stays as stored.
  EXPECT_EQ(lines.at(0), "DCMD SQL UPDATE LocatorNumbers SET LocatorNumbers.PhoneNumber = "
                         "'5551112'  WHERE (((LocatorNumbers.Mailbox)='101') AND "
                         "((LocatorNumbers.LocatorNumber)=1))");
  // The new entry's date range spans the current year, so the expected INSERT is built with it: in
  // 2025 it reads '01/01/2025' to '12/31/2025'.
  const int year = QDate::currentDate().year();
  EXPECT_EQ(lines.at(1),
            QStringLiteral("DCMD SQL INSERT INTO LocatorNumbers (Mailbox, LocatorNumber, Active, "
                           "Description, DateStart, DateStop, TimeStart, TimeStop, DaysOfWeek, "
                           "PhoneNumber, Method ) VALUES (\"101\", 3, False, 'Mobile new' , "
                           "'01/01/%1', '12/31/%1', '12:00 AM', '11:59 PM', 'SuMoTuWeThFrSa', "
                           "'555-0303', 'Ca' )")
                .arg(year));

  EXPECT_EQ(entryRow(1).value("PhoneNumber").toString(), "5551112");
  const QVariantMap e3 = entryRow(3);
  EXPECT_EQ(e3.value("Description").toString(), "Mobile new");
  EXPECT_EQ(e3.value("PhoneNumber").toString(), "555-0303");
  // A new entry is stored inactive; a stored true reads back as -1, as the rules-mode checks show.
  EXPECT_EQ(e3.value("Active").toInt(), 0);
  EXPECT_EQ(e3.value("Method").toString(), "Ca");
}

TEST_F(Locator, RulesModeStatesAndRulesAreEditedAndStored) {
  const int result = run([](QWidget *w, QTreeWidget *tree) {
    EXPECT_TRUE(control<QCheckBox>(w, QStringLiteral("ckbUseRules"))->isChecked());
    EXPECT_EQ(nodeText(tree, "N1"), "1. Desk phone - 5551111 - Active");
    EXPECT_EQ(nodeText(tree, "N1C3"), "Rule: All Dates; MoTuWeThFr; 09:00 AM-05:00 PM");
    EXPECT_EQ(nodeText(tree, "N2C3"), "Rule: All Dates; All Days; All Times");
    EXPECT_EQ(nodeText(tree, "N2C4"), "Method: Blind");

    // The root node opens nothing; the State line flips at once.
    doubleClickNode(tree, "N2");
    // Double-clicking the State line flips it in place, without an editor, from the seeded state
    // to Active.
    doubleClickNode(tree, "N2C1");
    EXPECT_EQ(nodeText(tree, "N2C1"), "State: Active");

    selectNode(tree, "N4");
    onModal(QStringLiteral("dlgEditLocatorRule"), [](QWidget *e) {
      EXPECT_FALSE(control<QWidget>(e, QStringLiteral("txtPhoneNumber"))->isEnabled());
      click(e, QStringLiteral("ckbRuleEnabled"));
      type(e, QStringLiteral("tbDescription"), QStringLiteral("Home"));
      // Each click toggles one day box; the checks below expect MoWeFr once these four toggles are
      // done.
      for (int day : {0, 2, 4, 6})
        click(e, QStringLiteral("ckbDays(%1)").arg(day));
      control<QDateEdit>(e, QStringLiteral("dtpDateStart"))->setDate(QDate(2025, 3, 1));
      control<QDateEdit>(e, QStringLiteral("dtpDateStop"))->setDate(QDate(2025, 6, 30));
      // Method option 1 shows as Blind in the tree and is stored as Bl.
      click(e, QStringLiteral("optLocatorMethod(1)"));
      type(e, QStringLiteral("txtPhoneNumber"), QStringLiteral("5554444"));
      click(e, QStringLiteral("btnDone"));
    });
    click(w, QStringLiteral("btnEdit"));
    EXPECT_EQ(nodeText(tree, "N4"), "4. Home - 5554444 - Active");
    EXPECT_EQ(nodeText(tree, "N4C3"), "Rule: 03/01-06/30; MoWeFr; All Times");
    EXPECT_EQ(nodeText(tree, "N4C4"), "Method: Blind");
    click(w, QStringLiteral("btnDone"));
  });
  EXPECT_EQ(result, QDialog::Accepted);
  EXPECT_TRUE(boxes().isEmpty()) << boxes().join('\n').toStdString();

  const QStringList lines = dcmdLines();
  // Two statements: one for entry 2's flipped state and one for entry 4's edited rule.
  ASSERT_EQ(lines.size(), 2) << lines.join('\n').toStdString();
  EXPECT_EQ(entryRow(2).value("Active").toInt(), -1);
  // Its empty day list (every day) was left alone, so it stays as stored.
  EXPECT_EQ(entryRow(2).value("DaysOfWeek").toString(), "");
  const QVariantMap e4 = entryRow(4);
  EXPECT_EQ(e4.value("Active").toInt(), -1);
  EXPECT_EQ(e4.value("Description").toString(), "Home");
  EXPECT_EQ(e4.value("DaysOfWeek").toString(), "MoWeFr");
  // Dates come back from the server as date-time text at midnight.
  EXPECT_EQ(e4.value("DateStart").toString(), "2025-03-01 00:00:00");
  EXPECT_EQ(e4.value("DateStop").toString(), "2025-06-30 00:00:00");
  EXPECT_EQ(e4.value("Method").toString(), "Bl");
  EXPECT_EQ(e4.value("PhoneNumber").toString(), "5554444");
}

// Mailbox 102 has no UserAdvancedSettings row, so turning Use Rules on must INSERT one rather than
// UPDATE it.
TEST_F(Locator, UseRulesOnAMailboxWithoutAdvancedRowInsertsIt) {
  logIn(QStringLiteral("102"), QStringLiteral("2222"), QStringLiteral("MARY"),
        QStringLiteral("JONES"));
  run([](QWidget *w, QTreeWidget *tree) {
    click(w, QStringLiteral("ckbUseRules"));
    EXPECT_TRUE(control<QWidget>(w, QStringLiteral("btnExpandAll"))->isEnabled());
    // With rules on, each entry gains four child lines.
    EXPECT_EQ(tree->topLevelItem(0)->childCount(), 4);
    click(w, QStringLiteral("btnDone"));
  });
  EXPECT_EQ(dcmdLines(),
            QStringList({"DCMD SQL INSERT INTO UserAdvancedSettings (Mailbox, GreetingsAdvanced, "
                         "NotifyAdvanced, LocatorAdvanced) VALUES (\"102\", False, False, True)"}));
  const QVariantMap row =
      serverRow(QStringLiteral("SELECT * FROM UserAdvancedSettings WHERE MAILBOX = '102'"));
  // Only LocatorAdvanced is true (-1); the other switches go in as False (0).
  EXPECT_EQ(row.value("LocatorAdvanced").toInt(), -1);
  EXPECT_EQ(row.value("NotifyAdvanced").toInt(), 0);
}

TEST_F(Locator, RefusedLogOnIsToldAndTheDialogStaysOpen) {
  bool open = false;
  const int result = run([this, &open](QWidget *w, QTreeWidget *tree) {
    // The refusal is set inside the script, after the loader has already logged on, so only Done's
    // own log-on is refused.
    server.setRefuseLogin(true);
    selectNode(tree, "N1");
    click(w, QStringLiteral("btnClear"));
    EXPECT_EQ(nodeText(tree, "N1"), "1. Locator Number #1 -  - Inactive");
    click(w, QStringLiteral("btnDone"));
    open = w->isVisible();
    // The cleared entry stays in the tree after the failed Done, so the edit is not lost.
    EXPECT_EQ(nodeText(tree, "N1"), "1. Locator Number #1 -  - Inactive");
    click(w, QStringLiteral("btnCancel"));
  });
  EXPECT_TRUE(open);
  EXPECT_EQ(result, QDialog::Rejected);
  EXPECT_EQ(boxes(), QStringList({"Unable to store changes back to server."}));
  EXPECT_TRUE(dcmdLines().isEmpty());
  EXPECT_EQ(entryRow(1).value("PhoneNumber").toString(), "5551111");
}

// A refused statement: named in one message, the dialog stays open with the edits, the entries
// after it are still stored, and a second Done sends what failed and no more.
TEST_F(Locator, AFailedStatementIsNamedOnceKeptAndRedoneAlone) {
  const struct {
    const char *name;
    // edit makes the changes; sentFirst is how many statements the first Done sends while the
    // named one fails.
    std::function<void(QWidget *, QTreeWidget *)> edit;
    const char *statement;
    const char *told;
    int sentFirst;
  } cases[] = {
      {"changed entry",
       [](QWidget *w, QTreeWidget *tree) {
         selectNode(tree, "N1");
         click(w, QStringLiteral("btnClear"));
         selectNode(tree, "N3");
         click(w, QStringLiteral("btnClear"));
       },
       "DCMD SQL UPDATE LocatorNumbers", "Error updating LocatorNumbers #1 for 101", 2},
      {"Use Rules",
       [](QWidget *w, QTreeWidget *tree) {
         click(w, QStringLiteral("ckbUseRules"));
         selectNode(tree, "N1");
         click(w, QStringLiteral("btnClear"));
       },
       // Entry 1 already holds what Clear gives it, so only the switch is sent.
       "DCMD SQL UPDATE UserAdvancedSettings", "Error updating advanced settings for 101", 1},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    // bChanged is static and outlives a dialog, so it is reset here to keep one case's mark from
    // carrying into the next.
    dlgLocatorNumbers::bChanged = false;
    bool open = false;
    QStringList firstTry;
    const int result = run([&](QWidget *w, QTreeWidget *tree) {
      c.edit(w, tree);
      // The fault and the cleared transcript come after the edits and before Done, so firstTry
      // holds only Done's statements.
      server.setErrorReply(QLatin1String(c.statement), QStringLiteral("500 Server Error: refused"));
      server.clearTranscript();
      click(w, QStringLiteral("btnDone"));
      open = w->isVisible();
      firstTry = dcmdLines();
      EXPECT_EQ(boxes().size(), 1) << boxes().join('\n').toStdString();
      if (!boxes().isEmpty()) {
        // The single message must name the failing statement on exactly one of its lines.
        EXPECT_EQ(boxes().first().split('\n').filter(QLatin1String(c.told)).size(), 1)
            << boxes().first().toStdString();
      }
      server.clearFaults();
      server.clearTranscript();
      plat::ui::MsgBoxRecorder::clear();
      click(w, QStringLiteral("btnDone"));
      if (w->isVisible())
        click(w, QStringLiteral("btnCancel"));
    });
    EXPECT_TRUE(open);
    EXPECT_EQ(result, QDialog::Accepted);
    EXPECT_EQ(firstTry.size(), c.sentFirst) << firstTry.join('\n').toStdString();
    const QStringList again = dcmdLines();
    // The second Done resends only the statement that failed, so exactly one line starts with it.
    ASSERT_EQ(again.size(), 1) << again.join('\n').toStdString();
    EXPECT_TRUE(again.first().startsWith(QLatin1String(c.statement)))
        << again.first().toStdString();
  }
  // After both cases entry 1's number is empty and entry 3 holds the default description that
  // Clear gives it.
  EXPECT_EQ(entryRow(1).value("PhoneNumber").toString(), "");
  EXPECT_EQ(entryRow(3).value("Description").toString(), "Locator Number #3");
}

// The static changed mark set by a cancelled edit survives into the next opening.
TEST_F(Locator, TheChangedMarkOutlivesAnOpening) {
  plainMode();
  run([](QWidget *w, QTreeWidget *tree) {
    selectNode(tree, "N1");
    click(w, QStringLiteral("btnClear"));
    click(w, QStringLiteral("btnCancel"));
  });
  EXPECT_TRUE(dcmdLines().isEmpty());
  // The next opening, with nothing edited, still logs on; nothing is changed, so nothing is sent.
  run([](QWidget *w, QTreeWidget *) { click(w, QStringLiteral("btnDone")); });
  EXPECT_TRUE(dcmdLines().isEmpty());
  // The USER line shows Done still logged on, since the transcript was cleared after the loader in
  // run.
  EXPECT_TRUE(server.receivedLines().contains(QStringLiteral("USER 101")))
      << server.receivedLines().join('\n').toStdString();
}

} // namespace

// The greetings dialogs end to end against the simulator, driven through their named controls
// on the null wave device.

#include "DialogDriver.h"
#include "mailbox_editor/core/modGreetingLoader.h"
#include "mailbox_editor/core/modLoaderFamily.h"
#include "mailbox_editor/core/modTLXGlobals.h"
#include "mailbox_editor/core/modTLXRecords.h"
#include "mailbox_editor/core/modUtils.h"
#include "mailbox_editor/settings_dialogs/dlgAdvGreetings.h"
#include "mailbox_editor/settings_dialogs/dlgEditGreetings.h"
#include "mailbox_editor/settings_dialogs/dlgEditRule.h"
#include "mailbox_editor/settings_dialogs/dlgPlayRecord.h"
#include "mailbox_editor/settings_dialogs/modRuleDialogs.h"
#include "platform/media/TimeSource.h"
#include "platform/media/WaveDevice.h"
#include "platform/runtime/Format.h"
#include "platform/ui/Events.h"
#include "platform/ui/MsgBox.h"
#include "platform/ui/StoredValues.h"
#include "tests/support/ModalDriver.h"
#include "tests/support/TestEnvironment.h"
#include "tools/server_sim/ServerDatabase.h"
#include "tools/server_sim/ServerSim.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDateEdit>
#include <QFile>
#include <QFileInfo>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QStatusBar>
#include <QTest>
#include <QTimeEdit>
#include <QTimer>
#include <QToolBar>
#include <QTreeWidget>

#include <functional>

namespace {

using namespace tlx;
using plat::ui::MsgBoxRecorder;

// Runs act on the next modal dialog of type T once it is up. Polls rather than waits, so that a
// transfer still running under the button's click is not stalled by the wait.
template <typename T> void onModal(std::function<void(T *)> act) {
  // Strips any namespace from the class name, so a T named ns::dlgEditRule is waited for as
  // dlgEditRule; the cast yields null if the widget that comes up is of another type.
  suite::test::onModal(QString::fromLatin1(T::staticMetaObject.className()).section(':', -1),
                       [act](QWidget *w) { act(qobject_cast<T *>(w)); });
}

using dialogs_test::pressKey;
using dialogs_test::recordAndKeep;

// Turns a date or time literal used in these tests, such as "3/1/2026" or "8:00", into an OleDate;
// the parse result is used directly, so only literals that parse belong here.
plat::OleDate at(const char *text) {
  return *plat::parseDateTime(QLatin1String(text));
}

// Fixture for the full dialogs: each test starts from greetings freshly loaded from the
// simulator's mailbox 101, with a sound device present and no recorded message boxes.
class Greetings : public dialogs_test::DialogTest {
protected:
  void SetUp() override {
    DialogTest::SetUp();
    // Set before loading so Play and Record start enabled; WithoutASoundDeviceOnlyEraseIsLeft
    // clears it again to check the other case.
    gbSoundDevice = true;
    // If loading fails, the message boxes shown while loading are printed as the reason.
    ASSERT_TRUE(DSGetGreetings(LoaderView{&status, &progress})) << boxes().join('\n').toStdString();
    // Boxes raised by the load are dropped, so each test's boxes() holds only what the dialogs
    // showed.
    MsgBoxRecorder::clear();
  }
  QString serverFile(const QString &name) const {
    // The simulator keeps mailbox 101's prompts under messages/1/0/; the dialogs' error text names
    // the same place as messages\1\0\.
    return server.filesRoot() + QStringLiteral("/messages/1/0/") + name;
  }

  static QByteArray contents(const QString &path) { return dialogs_test::contents(path); }

  // Status and progress targets handed to the loader through LoaderView; they are never shown.
  QStatusBar status;
  QProgressBar progress;
};

TEST_F(Greetings, RecordAGreetingSetARuleAndDoneStoresBoth) {
  dlgEditGreetings dlg;
  dlg.show();
  // Option 1 selects the standard greeting, which lives in slot 10 as 101.GRS; option 0 is the
  // signature in slot 14.
  dlg.optSigOrStandard[1]->click();
  onModal<dlgPlayRecord>(recordAndKeep);
  dlg.btnRecord->click();
  // Recording only marks the slot; nothing reaches the server until Done.
  EXPECT_TRUE(gRecFiles[10].Changed);
  EXPECT_TRUE(gRecFiles[10].NewRecording);
  EXPECT_TRUE(dlg.lblSigOrStandardInfo[1]->text().startsWith(QStringLiteral("Recorded ")));

  // A rule for the second timed greeting, which has no row on the server yet.
  onModal<dlgAdvGreetings>([](dlgAdvGreetings *adv) {
    EXPECT_TRUE(adv->ckbUseRules->isChecked());
    // Node keys read N<slot>C<child>; child 4 of a timed greeting is its rule line, so N2C4 is the
    // rule of slot 2.
    dialogs_test::clickNode(adv->TreeView1, QStringLiteral("N2C4"));
    onModal<dlgEditRule>([](dlgEditRule *rule) {
      // The schedule frame follows the enabled box and stays greyed while the rule is off.
      EXPECT_FALSE(rule->Frame1->isEnabled());
      rule->ckbRuleEnabled->click();
      EXPECT_TRUE(rule->Frame1->isEnabled());
      // A greeting with no rule yet plays on every day; keep Friday, Monday and Wednesday.
      for (QCheckBox *day : rule->ckbDays) {
        EXPECT_TRUE(day->isChecked());
        day->click();
      }
      // Indices count from Sunday as 0, so 5, 1 and 3 are Friday, Monday and Wednesday; the stored
      // days come out in week order as MoWeFr, not in click order.
      for (const int day : {5, 1, 3})
        rule->ckbDays[day]->click();
      // Typed: the double quotes a user types are left out.
      dialogs_test::type(rule, QStringLiteral("tbDescription"),
                         QStringLiteral("Say \"hi\" on Mondays"));
      // All Times replaces the time range, which the summary then shows as "All Times"; the dates
      // set next appear as 03/01-05/31.
      rule->btnAllTimes->click();
      rule->dtpDateStart->setDate(QDate(2026, 3, 1));
      rule->dtpDateStop->setDate(QDate(2026, 5, 31));
      rule->btnDone->click();
    });
    // Edit opens the rule editor queued above; on its return the tree's rule line is rebuilt from
    // the edited rule.
    adv->btnEdit->click();
    EXPECT_EQ(adv->Node(QStringLiteral("N2C4"))->text(0),
              QStringLiteral("Rule: Enabled; 03/01-05/31; MoWeFr; All Times"));
    adv->btnDone->click();
  });
  dlg.btnAdvanced->click();

  dlg.btnDone->click();
  // Done must pass without a single message box; any box is printed as the failure reason.
  EXPECT_TRUE(boxes().isEmpty()) << boxes().join('\n').toStdString();
  EXPECT_EQ(dlg.result(), QDialog::Accepted);
  EXPECT_FALSE(dlg.isVisible());
  const QByteArray uploaded = contents(serverFile(QStringLiteral("101.GRS")));
  EXPECT_FALSE(uploaded.isEmpty());
  // The upload is byte for byte the local copy in the application folder.
  EXPECT_EQ(uploaded, contents(gstrAppPath + QStringLiteral("101.GRS")));

  const auto rows =
      serverRows(QStringLiteral("SELECT Active, DaysOfWeek, Description FROM GreetingRules "
                                "WHERE Mailbox='101' AND GreetingNumber=2"));
  // Exactly one row: the rule of slot 2 was inserted, since it had none before.
  ASSERT_EQ(rows.size(), 1);
  EXPECT_NE(rows[0]["Active"].toInt(), 0);
  EXPECT_EQ(rows[0]["DaysOfWeek"].toString(), QStringLiteral("MoWeFr"));
  // The quotes typed into the description are absent from the stored text.
  EXPECT_EQ(rows[0]["Description"].toString(), QStringLiteral("Say hi on Mondays"));
}

TEST_F(Greetings, EraseTheSignatureDeletesItOnDone) {
  // Precondition: the demo mailbox holds a signature on the server.
  ASSERT_TRUE(QFile::exists(serverFile(QStringLiteral("101.SIG"))));
  dlgEditGreetings dlg;
  dlg.show();
  EXPECT_TRUE(dlg.btnErase->isEnabled());
  // Erase asks for confirmation; the recorder answers Yes to that next box.
  MsgBoxRecorder::answerNext(plat::ui::Yes);
  dlg.btnErase->click();
  EXPECT_EQ(dlg.lblSigOrStandardInfo[0]->text(), QStringLiteral("Not Recorded"));
  // With nothing recorded, Erase and Play have nothing to act on and are disabled.
  EXPECT_FALSE(dlg.btnErase->isEnabled());
  EXPECT_FALSE(dlg.btnPlay->isEnabled());
  dlg.btnDone->click();
  EXPECT_EQ(dlg.result(), QDialog::Accepted);
  // The delete happens on Done, and only the erased prompt goes; the standard greeting stays.
  EXPECT_FALSE(QFile::exists(serverFile(QStringLiteral("101.SIG"))));
  EXPECT_TRUE(QFile::exists(serverFile(QStringLiteral("101.GRS"))));
}

TEST_F(Greetings, MarkInactiveRenamesTheGreetingOnTheServer) {
  ASSERT_TRUE(QFile::exists(serverFile(QStringLiteral("101.GR1"))));
  // Kept to compare with the renamed file after Done: marking inactive must move the bytes, not
  // change them.
  const QByteArray original = contents(serverFile(QStringLiteral("101.GR1")));
  dlgEditGreetings dlg;
  dlg.show();
  onModal<dlgAdvGreetings>([](dlgAdvGreetings *adv) {
    dialogs_test::clickNode(adv->TreeView1, QStringLiteral("N1"));
    EXPECT_EQ(adv->btnToggleActive->text(), QStringLiteral("&Mark Inactive"));
    // On a selected greeting the toggle flips the state and its own caption, and the local file is
    // renamed at once from the GR1 to the GD1 extension.
    adv->btnToggleActive->click();
    EXPECT_EQ(adv->Node(QStringLiteral("N1C2"))->text(0), QStringLiteral("State: Inactive"));
    EXPECT_EQ(adv->btnToggleActive->text(), QStringLiteral("&Mark Active"));
    EXPECT_TRUE(QFile::exists(gstrAppPath + QStringLiteral("101.GD1")));
    EXPECT_FALSE(QFile::exists(gstrAppPath + QStringLiteral("101.GR1")));
    adv->btnDone->click();
  });
  dlg.btnAdvanced->click();
  dlg.btnDone->click();
  EXPECT_TRUE(boxes().isEmpty()) << boxes().join('\n').toStdString();
  // Done mirrors the rename on the server: the GR1 name is gone and GD1 holds the original bytes.
  EXPECT_FALSE(QFile::exists(serverFile(QStringLiteral("101.GR1"))));
  EXPECT_EQ(contents(serverFile(QStringLiteral("101.GD1"))), original);
}

TEST_F(Greetings, AFailedUploadIsReportedAndKeptForTheNextDone) {
  dlgEditGreetings dlg;
  dlg.show();
  dlg.optSigOrStandard[1]->click();
  onModal<dlgPlayRecord>(recordAndKeep);
  dlg.btnRecord->click();
  ASSERT_TRUE(gRecFiles[10].Changed);
  // Server copy before the failing upload, to show the failure leaves it as it was.
  const QByteArray before = contents(serverFile(QStringLiteral("101.GRS")));

  // The simulator answers STOR with this error reply until clearFaults.
  server.setErrorReply(QStringLiteral("STOR"), QStringLiteral("550 Disk full"));
  dlg.btnDone->click();
  const QStringList shown = boxes();
  ASSERT_EQ(shown.size(), 1) << shown.join('\n').toStdString();
  // The failure is one line of the box, following at least one other line, and names the prompt.
  EXPECT_TRUE(shown.first().contains(QStringLiteral("\nUnable to upload prompt 101.GRS")))
      << shown.first().toStdString();
  // After a failed Done the dialog stays open and usable, the slot still counts as changed and its
  // local copy is kept, so the next Done can retry.
  EXPECT_TRUE(dlg.isVisible());
  EXPECT_TRUE(dlg.btnDone->isEnabled());
  EXPECT_TRUE(gRecFiles[10].Changed);
  EXPECT_TRUE(QFile::exists(gstrAppPath + QStringLiteral("101.GRS")));
  EXPECT_EQ(contents(serverFile(QStringLiteral("101.GRS"))), before);

  // With the fault gone, the same Done now uploads and closes the dialog.
  server.clearFaults();
  MsgBoxRecorder::clear();
  dlg.btnDone->click();
  EXPECT_TRUE(boxes().isEmpty()) << boxes().join('\n').toStdString();
  EXPECT_EQ(dlg.result(), QDialog::Accepted);
  EXPECT_EQ(contents(serverFile(QStringLiteral("101.GRS"))),
            contents(gstrAppPath + QStringLiteral("101.GRS")));
}

// What Done sends to the server, apart from logging on and off.
QStringList changesSent(const sim::ServerSim &server) {
  // Keeps only commands that change server state: uploads, deletes, renames and database commands;
  // USER and other session lines fall out because the pattern needs one of these verbs and a space
  // at the start.
  return server.receivedLines().filter(
      QRegularExpression(QStringLiteral("^(STOR|DELE|RNFR|RNTO|DCMD) ")));
}

TEST_F(Greetings, DoneWithoutChangesSendsNothing) {
  dlgEditGreetings dlg;
  dlg.show();
  // Clears what the server received so far, so the checks below see only what this test's Done
  // sends.
  server.clearTranscript();
  // Use Rules switched off and on again is no change either.
  onModal<dlgAdvGreetings>([](dlgAdvGreetings *adv) {
    adv->ckbUseRules->click();
    adv->ckbUseRules->click();
    adv->btnDone->click();
  });
  dlg.btnAdvanced->click();
  dlg.btnDone->click();
  EXPECT_EQ(dlg.result(), QDialog::Accepted);
  // The connection is still opened and closed.
  EXPECT_EQ(server.receivedLines().filter(QRegularExpression(QStringLiteral("^USER "))).size(), 1);
  EXPECT_EQ(changesSent(server), QStringList());
}

TEST_F(Greetings, AnEmptyDescriptionIsNamedOnlyWhenTheRowExists) {
  // Slot 1 has a row on the server, slot 2 none.
  for (const int slot : {1, 2}) {
    // Marking each rule changed with an empty description makes Done store both rules.
    GreetingRule &rule = gRecFiles[slot].Rule;
    rule.Changed = true;
    rule.Description.clear();
  }
  dlgEditGreetings dlg;
  dlg.show();
  dlg.btnDone->click();
  EXPECT_EQ(dlg.result(), QDialog::Accepted) << boxes().join('\n').toStdString();
  const auto rows = serverRows(QStringLiteral("SELECT GreetingNumber, Description FROM "
                                              "GreetingRules WHERE Mailbox='101' ORDER BY 1"));
  ASSERT_EQ(rows.size(), 2);
  // Slot 1's existing row gets a default description from its greeting's name; slot 2's new row
  // keeps the empty text.
  EXPECT_EQ(rows[0]["Description"].toString(), QStringLiteral("Timed Greeting 1 Rule"));
  EXPECT_EQ(rows[1]["Description"].toString(), QString());
}

TEST_F(Greetings, WithoutASoundDeviceOnlyEraseIsLeft) {
  // Set before the dialog is built, since its buttons are enabled when it opens.
  gbSoundDevice = false;
  dlgEditGreetings dlg;
  dlg.show();
  EXPECT_FALSE(dlg.btnPlay->isEnabled());
  EXPECT_FALSE(dlg.btnRecord->isEnabled());
  EXPECT_TRUE(dlg.btnErase->isEnabled());
  onModal<dlgAdvGreetings>([](dlgAdvGreetings *adv) {
    dialogs_test::clickNode(adv->TreeView1, QStringLiteral("N1"));
    EXPECT_FALSE(adv->btnPlay->isEnabled());
    EXPECT_FALSE(adv->btnRecord->isEnabled());
    // Erase only changes files, so it stays available without a device, in both dialogs.
    EXPECT_TRUE(adv->btnErase->isEnabled());
    adv->btnDone->click();
  });
  dlg.btnAdvanced->click();
  dlg.btnCancel->click();
}

TEST_F(Greetings, EditRuleExplainsWhereThereIsNoRule) {
  dlgEditGreetings dlg;
  dlg.show();
  onModal<dlgAdvGreetings>([](dlgAdvGreetings *adv) {
    // N12 is a top level greeting without rule children; Edit on it raises the one box checked at
    // the end.
    dialogs_test::clickNode(adv->TreeView1, QStringLiteral("N12"));
    adv->btnEdit->click();
    // Unticking Use Rules removes the rule lines, so on a timed greeting such as N3 Edit is
    // disabled instead of raising a second box.
    adv->ckbUseRules->click();
    dialogs_test::clickNode(adv->TreeView1, QStringLiteral("N3"));
    EXPECT_FALSE(adv->btnEdit->isEnabled());
    adv->btnDone->click();
  });
  dlg.btnAdvanced->click();
  dlg.btnCancel->click();
  // Only the box from N12 appears, proving the disabled Edit on N3 raised none.
  EXPECT_EQ(boxes(), QStringList({QStringLiteral(
                         "Temporary, Busy, and Internal Greetings have no rules to edit!")}));
}

TEST_F(Greetings, ClearEntryErasesAndResetsTheRuleButKeepsItsRow) {
  // Precondition: slot 1 starts with an active rule already stored in the database.
  ASSERT_TRUE(gRecFiles[1].Rule.InDatabase);
  ASSERT_TRUE(gRecFiles[1].Rule.Active);
  dlgEditGreetings dlg;
  dlg.show();
  onModal<dlgAdvGreetings>([](dlgAdvGreetings *adv) {
    dialogs_test::clickNode(adv->TreeView1, QStringLiteral("N1C4"));
    // Clear acts on the whole slot of the selected node, both its recording and its rule, even
    // though the rule line was the one selected.
    adv->btnClear->click();
    EXPECT_EQ(adv->Node(QStringLiteral("N1C1"))->text(0), QStringLiteral("Not Recorded"));
    EXPECT_EQ(adv->Node(QStringLiteral("N1C4"))->text(0), QStringLiteral("Rule: Disabled"));
    adv->btnDone->click();
  });
  dlg.btnAdvanced->click();
  // The slot is now marked deleted with size zero and no local file; its rule is reset to
  // disabled, all days and no description, yet still flagged InDatabase so Done updates the
  // existing row instead of inserting one.
  const RecFileInfo &rec = gRecFiles[1];
  EXPECT_TRUE(rec.Deleted);
  EXPECT_TRUE(rec.Changed);
  EXPECT_EQ(rec.FileSize, 0);
  EXPECT_FALSE(QFile::exists(gstrAppPath + rec.FileName));
  EXPECT_TRUE(rec.Rule.Changed);
  EXPECT_TRUE(rec.Rule.InDatabase);
  EXPECT_FALSE(rec.Rule.Active);
  EXPECT_EQ(rec.Rule.DaysOfWeek, QStringLiteral("SuMoTuWeThFrSa"));
  EXPECT_TRUE(rec.Rule.Description.isEmpty());
  // Cancel, so nothing of the clear reaches the server.
  dlg.btnCancel->click();
}

TEST_F(Greetings, AFailedRuleStatementKeepsTheDialogOpen) {
  // A changed rule in slot 3, which has no row yet, makes Done send an INSERT, which the simulator
  // refuses.
  gRecFiles[3].Rule.Changed = true;
  dlgEditGreetings dlg;
  dlg.show();
  server.setErrorReply(QStringLiteral("DCMD SQL INSERT INTO GreetingRules"),
                       QStringLiteral("550 Refused"));
  dlg.btnDone->click();
  ASSERT_FALSE(boxes().isEmpty());
  // The last box names the greeting whose schedule failed, and its Changed flag stays set for a
  // retry.
  EXPECT_TRUE(boxes().last().contains(QStringLiteral("schedule of Timed Greeting 3")))
      << boxes().join('\n').toStdString();
  EXPECT_TRUE(dlg.isVisible());
  EXPECT_TRUE(gRecFiles[3].Rule.Changed);
}

// A time the user left half typed is refused, as the other rule editors refuse it, instead of
// being read as the last whole time the picker held.
TEST_F(Greetings, TheRuleEditorRefusesAHalfTypedTime) {
  dlgEditGreetings dlg;
  dlg.show();
  const GreetingRule before = gRecFiles[2].Rule;
  onModal<dlgAdvGreetings>([](dlgAdvGreetings *adv) {
    dialogs_test::clickNode(adv->TreeView1, QStringLiteral("N2C4"));
    onModal<dlgEditRule>([](dlgEditRule *rule) {
      rule->ckbRuleEnabled->click();
      // Selecting the hour section and deleting it with Backspace leaves the time edit with text
      // that does not read as a time.
      rule->dtpTimeStart->setFocus();
      rule->dtpTimeStart->setCurrentSection(QDateTimeEdit::HourSection);
      rule->dtpTimeStart->setSelectedSection(QDateTimeEdit::HourSection);
      QTest::keyClick(rule->dtpTimeStart, Qt::Key_Backspace);
      EXPECT_FALSE(rule->dtpTimeStart->hasAcceptableInput());
      // Done refuses the entry with an exclamation box and keeps the editor open; Cancel then
      // closes it without touching the rule.
      rule->btnDone->click();
      EXPECT_TRUE(rule->isVisible());
      EXPECT_EQ(MsgBoxRecorder::texts(), QStringList{QStringLiteral("Invalid time!")});
      EXPECT_EQ(MsgBoxRecorder::shown().value(0).flags, plat::ui::Exclamation);
      rule->btnCancel->click();
    });
    adv->btnEdit->click();
    adv->btnDone->click();
  });
  dlg.btnAdvanced->click();
  // The cancelled edit left the slot's rule as loaded, start time included.
  EXPECT_FALSE(gRecFiles[2].Rule.Changed);
  EXPECT_EQ(gRecFiles[2].Rule.TimeStart, before.TimeStart);
  dlg.btnCancel->click();
}

// Every way a store can fail: the failure is named in one message, the dialog stays open with
// the edits and local copies, and a second Done sends exactly what failed and nothing else.
struct StoreFault {
  // Label shown through SCOPED_TRACE for the case.
  const char *name;
  // The edit made in the open dialog before the first Done.
  std::function<void(dlgEditGreetings &)> edit;
  // The fault armed on the simulator just before the first Done.
  std::function<void(sim::ServerSim &)> fault;
  const char *told; // the message's line
  const char *redo; // what the second Done sends, as "VERB argument-part"
  // Checks run after the second Done succeeds, on the server and on the loaded records.
  std::function<void()> stored;
};

// Selects greeting 1 in the advanced dialog and marks it inactive, which renames its local file;
// used as a StoreFault edit.
void markGreeting1Inactive(dlgEditGreetings &dlg) {
  onModal<dlgAdvGreetings>([](dlgAdvGreetings *adv) {
    dialogs_test::clickNode(adv->TreeView1, QStringLiteral("N1"));
    adv->btnToggleActive->click();
    adv->btnDone->click();
  });
  dlg.btnAdvanced->click();
}

// Records a new standard greeting through the recording dialog; used as a StoreFault edit.
void recordStandard(dlgEditGreetings &dlg) {
  dlg.optSigOrStandard[1]->click();
  onModal<dlgPlayRecord>(recordAndKeep);
  dlg.btnRecord->click();
}

TEST_F(Greetings, AFailedStoreIsNamedOnceKeptAndRedoneAlone) {
  // In the first case the renamed upload succeeds but deleting the old name fails, so the redo
  // must send only that DELE and the loaded record then shows the new name.
  const StoreFault cases[] = {
      {"old name not deleted after the renamed upload", markGreeting1Inactive,
       [](sim::ServerSim &s) {
         s.setErrorReply(QStringLiteral("DELE"), QStringLiteral("550 Permission denied"));
       },
       "Unable to delete server file messages\\1\\0\\101.GR1.", "DELE 101.GR1",
       [this] {
         EXPECT_FALSE(QFile::exists(serverFile(QStringLiteral("101.GR1"))));
         EXPECT_TRUE(QFile::exists(serverFile(QStringLiteral("101.GD1"))));
         EXPECT_EQ(gRecFilesLoaded[1].FileName, QStringLiteral("101.GD1"));
         EXPECT_FALSE(gRecFilesLoaded[1].Active);
       }},
      {"upload refused", recordStandard,
       [](sim::ServerSim &s) {
         s.setErrorReply(QStringLiteral("STOR"), QStringLiteral("550 Disk full"));
       },
       "Unable to upload prompt 101.GRS", "STOR 101.GRS",
       [this] {
         EXPECT_EQ(contents(serverFile(QStringLiteral("101.GRS"))),
                   contents(gstrAppPath + QStringLiteral("101.GRS")));
       }},
      {"upload dropped midway", recordStandard,
       [](sim::ServerSim &s) { s.setDataDropAfterBytes(100, QStringLiteral("STOR")); },
       "Unable to upload prompt 101.GRS", "STOR 101.GRS",
       [this] {
         EXPECT_EQ(contents(serverFile(QStringLiteral("101.GRS"))),
                   contents(gstrAppPath + QStringLiteral("101.GRS")));
       }},
      {"schedule refused", [](dlgEditGreetings &) { gRecFiles[3].Rule.Changed = true; },
       [](sim::ServerSim &s) {
         s.setErrorReply(QStringLiteral("DCMD SQL INSERT INTO GreetingRules"),
                         QStringLiteral("550 Refused"));
       },
       "Unable to store the schedule of Timed Greeting 3", "DCMD SQL INSERT INTO GreetingRules",
       [this] {
         // The redone INSERT leaves exactly one row for slot 3.
         EXPECT_EQ(serverRows(QStringLiteral("SELECT * FROM GreetingRules WHERE Mailbox='101' "
                                             "AND GreetingNumber=3"))
                       .size(),
                   1);
       }},
  };
  for (const StoreFault &c : cases) {
    SCOPED_TRACE(c.name);
    // Each case starts from a fresh load, so slots and loaded records carry nothing over from the
    // case before; server files stored by earlier cases stay as stored.
    ASSERT_TRUE(DSGetGreetings(LoaderView{&status, &progress}));
    MsgBoxRecorder::clear();
    dlgEditGreetings dlg;
    dlg.show();
    c.edit(dlg);
    // Copy of slot 1's loaded record before Done, to show a failed Done does not update it.
    const RecFileInfo loaded1 = gRecFilesLoaded[1];
    c.fault(server);
    // Cleared after arming the fault, so the first Done's lines stand alone.
    server.clearTranscript();
    dlg.btnDone->click();
    ASSERT_EQ(boxes().size(), 1) << boxes().join('\n').toStdString();
    // The box is split into lines and exactly one line must contain the expected text, so the
    // failure is named once.
    EXPECT_TRUE(boxes().first().split('\n').filter(QLatin1String(c.told)).size() == 1)
        << boxes().first().toStdString();
    EXPECT_TRUE(dlg.isVisible());
    EXPECT_TRUE(dlg.btnDone->isEnabled());
    EXPECT_EQ(gRecFilesLoaded[1].FileName, loaded1.FileName)
        << "the loaded record is what the server held until the slot is stored";
    // Every slot still waiting to be stored, except deletions, must keep its local file, since
    // that copy is the only source for the retry.
    for (int i = 1; i <= kRecFileSlots; ++i) {
      if (gRecFiles[i].Changed && !gRecFiles[i].Deleted) {
        EXPECT_TRUE(QFile::exists(gstrAppPath + gRecFiles[i].FileName)) << i;
      }
    }

    server.clearFaults();
    server.clearTranscript();
    MsgBoxRecorder::clear();
    dlg.btnDone->click();
    EXPECT_TRUE(boxes().isEmpty()) << boxes().join('\n').toStdString();
    EXPECT_EQ(dlg.result(), QDialog::Accepted);
    const QStringList sent = changesSent(server);
    // Exactly one changing command: what failed is sent again, and nothing that already succeeded.
    ASSERT_EQ(sent.size(), 1) << sent.join('\n').toStdString();
    // The redo text splits on spaces: the first word must start the sent line and the last must
    // appear in it, so "DCMD SQL INSERT INTO GreetingRules" checks for DCMD at the start and
    // GreetingRules within.
    const QStringList redo = QString::fromLatin1(c.redo).split(' ');
    EXPECT_TRUE(sent.first().startsWith(redo.first()) && sent.first().contains(redo.last()))
        << sent.first().toStdString();
    c.stored();
  }
}

// ---- the advanced dialog's tree ----------------------------------------------------------------

struct RuleCase {
  bool active;
  // Date and time literals read through at(); days is the stored day string, empty or a run of
  // two-letter day names.
  const char *start, *stop, *days, *from, *to;
  const char *summary;
};

class RuleSummary : public ::testing::TestWithParam<RuleCase> {};

TEST_P(RuleSummary, ReadsAsTheTreeShowsIt) {
  const RuleCase &c = GetParam();
  // Slot 4's rule is overwritten by each case.
  GreetingRule &r = gRecFiles[4].Rule;
  r.Active = c.active;
  r.DateStart = at(c.start);
  r.DateStop = at(c.stop);
  r.DaysOfWeek = QString::fromLatin1(c.days);
  r.TimeStart = at(c.from);
  r.TimeStop = at(c.to);
  // strRecRule is static and reads the slot's rule from gRecFiles, so no dialog is needed.
  EXPECT_EQ(dlgAdvGreetings::strRecRule(4), QString::fromLatin1(c.summary));
}

// The cases pin the summary rules: a disabled rule reads only Disabled; 1/1 to 12/31 reads All
// Dates; no days and all seven days both read All Days; 00:00 to 23:59 reads All Times, while
// 23:58 already shows the range in 12 hour form.
INSTANTIATE_TEST_SUITE_P(
    Cases, RuleSummary,
    ::testing::Values(RuleCase{true, "1/1/2026", "12/31/2026", "", "00:00", "23:59",
                               "Enabled; All Dates; All Days; All Times"},
                      RuleCase{false, "1/1/2026", "12/31/2026", "", "00:00", "23:59", "Disabled"},
                      RuleCase{true, "3/1/2026", "5/31/2026", "MoTuWeThFr", "8:00", "17:00",
                               "Enabled; 03/01-05/31; MoTuWeThFr; 08:00 AM-05:00 PM"},
                      RuleCase{true, "1/1/2026", "12/31/2026", "SuSa", "00:00", "23:59",
                               "Enabled; All Dates; SuSa; All Times"},
                      RuleCase{true, "1/1/2026", "12/31/2026", "SuMoTuWeThFrSa", "00:00", "23:58",
                               "Enabled; All Dates; All Days; 12:00 AM-11:58 PM"}));

// ---- the recording dialog on its own -----------------------------------------------------------

class RecordingDialog : public ::testing::Test {
protected:
  // Each test gets its own fresh directory named after the test, with the wave path inside it, so
  // files from one test never reach another.
  void SetUp() override {
    const QString name =
        QString::fromLatin1(::testing::UnitTest::GetInstance()->current_test_info()->name());
    wave = suite::test::freshDir(name) + QStringLiteral("/101.GRS.wav");
  }
  void TearDown() override {
    // Every modal action queued with onModal must have run; leftover waits are then cancelled so
    // they cannot act in a later test.
    EXPECT_TRUE(suite::test::allModalsSeen());
    suite::test::cancelModalWaits();
    MsgBoxRecorder::clear();
  }

  // Shows the dialog for the wave file and runs script in it; false when it did not close.
  bool run(bool record, const std::function<void(dlgPlayRecord *)> &script) {
    dlgPlayRecord dlg;
    // Without permission to record, the dialog runs in play mode.
    dlg.bAllowRecord = record;
    dlg.strVoxFileName = QStringLiteral("101.GRS");
    dlg.strWaveFileName = wave;
    onModal<dlgPlayRecord>(script);
    // exec blocks until the dialog closes; the script queued just before runs once it is up.
    dlg.exec();
    return !dlg.isVisible();
  }

  static QByteArray contents(const QString &path) { return dialogs_test::contents(path); }

  QString wave;
};

TEST_F(RecordingDialog, RecordKeepsAndCancelThrowsAwayEvenAnEarlierFile) {
  ASSERT_TRUE(run(true, [](dlgPlayRecord *dlg) {
    EXPECT_TRUE(dlg->Key(QStringLiteral("RECORD"))->isVisible());
    EXPECT_TRUE(dlg->Key(QStringLiteral("CLEAR"))->isVisible());
    EXPECT_TRUE(dlg->CancelButton->isVisible());
    recordAndKeep(dlg);
  }));
  // More than 44 bytes, the size of a plain PCM wave header, so samples were written.
  ASSERT_GT(QFileInfo(wave).size(), 44);

  // Recording again over it, then Esc: nothing is left at that path.
  ASSERT_TRUE(run(true, [](dlgPlayRecord *dlg) {
    pressKey(dlg, "RECORD");
    // Lets the recording run for 200 ms before Escape cancels it.
    plat::ui::pause(200);
    QTest::keyClick(dlg, Qt::Key_Escape);
  }));
  // Cancel removes the file at the path, including the one kept by the first run.
  EXPECT_FALSE(QFile::exists(wave));
}

TEST_F(RecordingDialog, PlayModeLeavesOnlyByDoneAndKeepsTheFile) {
  ASSERT_TRUE(run(true, recordAndKeep));
  const QByteArray recorded = contents(wave);
  ASSERT_FALSE(recorded.isEmpty());

  ASSERT_TRUE(run(false, [](dlgPlayRecord *dlg) {
    EXPECT_FALSE(dlg->Key(QStringLiteral("RECORD"))->isVisible());
    EXPECT_FALSE(dlg->Key(QStringLiteral("CLEAR"))->isVisible());
    EXPECT_FALSE(dlg->CancelButton->isVisible());
    // In play mode Escape does not close the dialog; Return does, through Done.
    QTest::keyClick(dlg, Qt::Key_Escape);
    EXPECT_TRUE(dlg->isVisible());
    QTest::keyClick(dlg, Qt::Key_Return);
  }));
  EXPECT_TRUE(MsgBoxRecorder::shown().isEmpty());
  EXPECT_EQ(contents(wave), recorded);
}

TEST_F(RecordingDialog, AFileThatIsNoWaveIsNamedAndDoneStillCloses) {
  QFile damaged(wave);
  ASSERT_TRUE(damaged.open(QIODevice::WriteOnly));
  // RIFF at the start but no wave structure after it.
  damaged.write("RIFF but not a wave file at all");
  damaged.close();
  ASSERT_TRUE(run(false, [](dlgPlayRecord *dlg) { dlg->btnDone->click(); }));
  const auto shown = MsgBoxRecorder::shown();
  // Two boxes in this order: the message could not be loaded, then the file with its path; the
  // file itself is not rewritten.
  ASSERT_EQ(shown.size(), 2);
  EXPECT_TRUE(shown[0].text.startsWith(QStringLiteral("Cannot Load Message: ")));
  EXPECT_EQ(shown[1].text, QStringLiteral("Cannot Load File: ") + wave + QStringLiteral("."));
  EXPECT_EQ(contents(wave), QByteArray("RIFF but not a wave file at all"));
}

// ---- the rule editor on its own ----------------------------------------------------------------

struct EditCase {
  const char *name;
  // The rule's Active state before editing.
  bool active;
  // The rule's days before editing.
  const char *days;
  // What the test does inside the editor.
  std::function<void(dlgEditRule *)> act;
  bool changed;          // the slot's Changed flag afterwards
  const char *daysAfter; // and its days
  const char *result;    // and its summary, as the advanced window shows it
};

class RuleEditor : public ::testing::TestWithParam<EditCase> {};

TEST_P(RuleEditor, StoresOnlyWhatDoneMayStore) {
  const EditCase &c = GetParam();
  // Slot 3's rule is a global, so each case resets it to a known rule before editing.
  GreetingRule &rule = gRecFiles[3].Rule;
  rule = GreetingRule{};
  rule.Active = c.active;
  rule.DateStart = at("3/1/2026");
  rule.DateStop = at("5/31/2026");
  rule.TimeStart = at("8:00");
  rule.TimeStop = at("17:00");
  rule.DaysOfWeek = QString::fromLatin1(c.days);
  rule.Description = QStringLiteral("Office");
  dlgEditRule dlg;
  // The editor works on the rule of the slot named here.
  dlg.enumGreeting = 3;
  bool acted = false;
  onModal<dlgEditRule>([&](dlgEditRule *editor) {
    acted = true;
    // The schedule can be edited only while the rule is enabled.
    EXPECT_EQ(editor->Frame1->isEnabled(), c.active);
    EXPECT_EQ(editor->strDaysChecked(), QString::fromLatin1(c.days));
    // The description box accepts at most 80 characters.
    EXPECT_EQ(plat::ui::typingLimit(editor->tbDescription), 80);
    c.act(editor);
  });
  dlg.exec();
  EXPECT_TRUE(acted);
  // Done on an enabled rule marks it changed even when nothing was edited; Done on a disabled rule
  // and Cancel leave the flag clear.
  EXPECT_EQ(rule.Changed, c.changed);
  EXPECT_EQ(rule.DaysOfWeek, QString::fromLatin1(c.daysAfter));
  // The summary is rebuilt the way the advanced tree shows it, from ScheduleSummary for an enabled
  // rule.
  EXPECT_EQ(rule.Active ? QStringLiteral("Enabled; ") + ScheduleSummary(rule)
                        : QStringLiteral("Disabled"),
            QString::fromLatin1(c.result));
}

// The third case shows no ticked days kept as an empty string yet summarised as All Days; the last
// ticks days after enabling, out of week order, and still stores MoWeFr.
INSTANTIATE_TEST_SUITE_P(
    Cases, RuleEditor,
    ::testing::Values(EditCase{"EnabledDoneAsIsStillMarksTheRule", true, "MoWeFr",
                               [](dlgEditRule *e) { e->btnDone->click(); }, true, "MoWeFr",
                               "Enabled; 03/01-05/31; MoWeFr; 08:00 AM-05:00 PM"},
                      EditCase{"DisabledDoneAsIsLeavesItAlone", false, "MoWeFr",
                               [](dlgEditRule *e) { e->btnDone->click(); }, false, "MoWeFr",
                               "Disabled"},
                      EditCase{"EnabledWithNoDaysKeepsNoDays", true, "",
                               [](dlgEditRule *e) { e->btnDone->click(); }, true, "",
                               "Enabled; 03/01-05/31; All Days; 08:00 AM-05:00 PM"},
                      EditCase{"AllDatesAndAllTimes", true, "SuMoTuWeThFrSa",
                               [](dlgEditRule *e) {
                                 e->btnAllDates->click();
                                 e->btnAllTimes->click();
                                 e->btnDone->click();
                               },
                               true, "SuMoTuWeThFrSa", "Enabled; All Dates; All Days; All Times"},
                      EditCase{"CancelDropsTheEdits", true, "MoWeFr",
                               [](dlgEditRule *e) {
                                 e->ckbDays[0]->click();
                                 e->btnAllTimes->click();
                                 e->btnCancel->click();
                               },
                               false, "MoWeFr", "Enabled; 03/01-05/31; MoWeFr; 08:00 AM-05:00 PM"},
                      EditCase{"EnablingAndTickingInAnyOrder", false, "",
                               [](dlgEditRule *e) {
                                 e->ckbRuleEnabled->click();
                                 for (const int day : {5, 1, 3})
                                   e->ckbDays[std::size_t(day)]->click();
                                 e->btnDone->click();
                               },
                               true, "MoWeFr", "Enabled; 03/01-05/31; MoWeFr; 08:00 AM-05:00 PM"}),
    [](const ::testing::TestParamInfo<EditCase> &info) { return std::string(info.param.name); });

// A node key with the slot and child field DecideGreetingIndex should return for it.
struct NodeCase {
  const char *key;
  int slot;
  int field;
};

// Same fixture as Greetings, so the advanced dialog opens on the loaded mailbox.
class AdvancedTree : public Greetings {};

TEST_F(AdvancedTree, KeysLengthsAndRuleChildren) {
  dlgAdvGreetings adv;
  adv.show();
  // Twelve top level greetings, the temporary greeting first and timed greeting 1 fourth.
  ASSERT_EQ(adv.TreeView1->topLevelItemCount(), 12);
  EXPECT_EQ(adv.TreeView1->topLevelItem(0)->text(0), QStringLiteral("Temporary Greeting"));
  EXPECT_EQ(adv.TreeView1->topLevelItem(3)->text(0), QStringLiteral("Timed Greeting 1"));

  // A key with a child part yields that child's number as field, as N3C4 gives slot 3 field 4; a
  // bare greeting key gives field 0, as N12 gives slot 12.
  const NodeCase nodes[] = {{"N3C4", 3, 4}, {"N12", 12, 0}, {"N1C2", 1, 2}, {"N9C5", 9, 5}};
  for (const NodeCase &c : nodes) {
    adv.TreeView1->setCurrentItem(adv.Node(QString::fromLatin1(c.key)));
    // Starts at -1, which no case expects, so a field left unwritten fails.
    int field = -1;
    EXPECT_EQ(adv.DecideGreetingIndex(field), c.slot) << c.key;
    EXPECT_EQ(field, c.field) << c.key;
  }

  // The expected texts fit the size divided by 3000 to one decimal: 37000 gives 12.33, shown 12.3,
  // and 4500 gives 1.5; a size of 0 is shown without a decimal.
  const std::pair<int, const char *> lengths[] = {
      {0, "0 seconds"}, {3000, "1.0 seconds"}, {37000, "12.3 seconds"}, {4500, "1.5 seconds"}};
  for (const auto &[size, text] : lengths) {
    gRecFiles[5].FileSize = size;
    EXPECT_EQ(adv.strRecDuration(5), QString::fromLatin1(text));
  }
  // Slot 2 has nothing recorded, so its first child reads Not Recorded.
  EXPECT_EQ(adv.Node(QStringLiteral("N2C1"))->text(0), QStringLiteral("Not Recorded"));

  // The demo mailbox uses rules: the timed greetings carry children 4 and 5 until unticked.
  ASSERT_NE(adv.Node(QStringLiteral("N1C4")), nullptr);
  EXPECT_EQ(adv.Node(QStringLiteral("N1C5"))->text(0), QStringLiteral("Description: Office hours"));
  // Greeting 11 has no rule child even with rules in use.
  EXPECT_EQ(adv.Node(QStringLiteral("N11C4")), nullptr);
  adv.ckbUseRules->click();
  // Unticking Use Rules drops the rule children and disables Edit; ticking again restores them, as
  // N9C5 shows.
  EXPECT_EQ(adv.Node(QStringLiteral("N1C4")), nullptr);
  EXPECT_FALSE(adv.btnEdit->isEnabled());
  adv.ckbUseRules->click();
  EXPECT_NE(adv.Node(QStringLiteral("N9C5")), nullptr);

  adv.TreeView1->setCurrentItem(adv.Node(QStringLiteral("N12")));
  // Edit on N12 raises the same box as in EditRuleExplainsWhereThereIsNoRule.
  adv.btnEdit->click();
  EXPECT_EQ(boxes(), QStringList{"Temporary, Busy, and Internal Greetings have no rules to edit!"});

  // One button toggles expanding and collapsing the tree, and its caption names the next action.
  adv.btnExpandAll->click();
  EXPECT_EQ(adv.btnExpandAll->text(), QStringLiteral("&Collapse All"));
  adv.btnExpandAll->click();
  EXPECT_EQ(adv.btnExpandAll->text(), QStringLiteral("&Expand All"));
}

// Record with nothing recorded (the null wave device on a clock that does not move, so not one
// sample comes in) is told as empty, and the slot keeps what it had: a new recording not yet
// stored (its only copy stays on disk, and Done uploads it), or the recording on the server
// (Done then sends nothing).
TEST_F(Greetings, AnEmptyNewRecordingLeavesTheEarlierOneInPlace) {
  const struct {
    const char *name;
    std::size_t choice; // the option of the slot
    int slot;
    const char *file;
    bool recordedBefore; // a new recording not yet stored, else the server's
  } rows[] = {{"a new standard greeting", 1, 10, "101.GRS", true},
              {"a new signature", 0, 14, "101.SIG", true},
              {"the server's signature", 0, 14, "101.SIG", false}};
  for (const auto &row : rows) {
    SCOPED_TRACE(row.name);
    // Each row reloads, so the slot starts from what the server holds, including what an earlier
    // row's Done uploaded.
    ASSERT_TRUE(DSGetGreetings(LoaderView{&status, &progress})) << boxes().join('\n').toStdString();
    const QByteArray serverBefore = contents(serverFile(QLatin1String(row.file)));
    MsgBoxRecorder::clear();
    dlgEditGreetings dlg;
    dlg.show();
    dlg.optSigOrStandard[row.choice]->click();
    if (row.recordedBefore) {
      onModal<dlgPlayRecord>(recordAndKeep);
      dlg.btnRecord->click();
      // After recording, the slot holds a new recording not yet stored.
      ASSERT_TRUE(gRecFiles[row.slot].NewRecording);
    } else {
      // Precondition: the signature is on the server and not empty.
      ASSERT_TRUE(gRecFiles[row.slot].OnServer);
      ASSERT_FALSE(serverBefore.isEmpty());
    }
    // Snapshot of the slot to compare after the empty recording.
    const RecFileInfo slotBefore = gRecFiles[row.slot];
    const QString local = gstrAppPath + gRecFiles[row.slot].FileName;
    // The slot's recording: the new one on disk, or the server's (Record fetches it first).
    const QByteArray localBefore = row.recordedBefore ? contents(local) : serverBefore;
    const QString shown = dlg.lblSigOrStandardInfo[row.choice]->text();

    bool nullDevice = false;
    onModal<dlgPlayRecord>([&nullDevice](dlgPlayRecord *rec) {
      // Captured so the check below, outside the dialog, can assert the null backend was used.
      nullDevice = rec->MMControl1->usesNullBackend();
      // A manual time source that is never advanced, so the recording captures no samples.
      rec->MMControl1->setTimeSource(std::make_shared<plat::media::ManualTimeSource>());
      pressKey(rec, "RECORD");
      pressKey(rec, "STOP");
      rec->btnDone->click();
    });
    MsgBoxRecorder::clear();
    // Records through the queued script; the box about the empty file is raised once the dialog
    // closes.
    dlg.btnRecord->click();
    ASSERT_TRUE(nullDevice) << "the tests record on the null wave device";
    EXPECT_EQ(boxes(), QStringList{QStringLiteral(
                           "New recording file is empty, not saved.  Previous setting used.")});
    EXPECT_EQ(contents(local), localBefore) << "the slot's recording is kept";
    EXPECT_EQ(gRecFiles[row.slot].FileName, slotBefore.FileName);
    EXPECT_EQ(gRecFiles[row.slot].FileSize, slotBefore.FileSize);
    EXPECT_EQ(gRecFiles[row.slot].Changed, slotBefore.Changed);
    EXPECT_EQ(gRecFiles[row.slot].NewRecording, slotBefore.NewRecording);
    // The label and the enabled Play button show the earlier recording is still in use.
    EXPECT_EQ(dlg.lblSigOrStandardInfo[row.choice]->text(), shown);
    EXPECT_TRUE(dlg.btnPlay->isEnabled());

    MsgBoxRecorder::clear();
    server.clearTranscript();
    dlg.btnDone->click();
    EXPECT_TRUE(boxes().isEmpty()) << boxes().join('\n').toStdString();
    EXPECT_EQ(dlg.result(), QDialog::Accepted);
    // Substring filter on STOR: one upload only when the earlier recording was new, none when it
    // came from the server.
    EXPECT_EQ(server.receivedLines().filter(QStringLiteral("STOR")).size(),
              row.recordedBefore ? 1 : 0);
    // The server ends with the new recording, or keeps its own.
    EXPECT_EQ(contents(serverFile(QLatin1String(row.file))),
              row.recordedBefore ? localBefore : serverBefore);
  }
}

} // namespace

// The configuration window against the simulator: load, Apply, Done and Cancel, the copy back
// over HoxConfig.mdb, the General, Alerts, Actions and Buttons tabs.

#include "call_client/link/HoxIcons.h"
#include "call_client/link/frmSplash.h"
#include "call_client/link/modFileAccess.h"
#include "call_config/modMainStartup.h"
#include "platform/settings/Protection.h"
#include "platform/ui/Events.h"
#include "tests/call_config/ConfigTestSupport.h"
#include "tests/support/SimRows.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDirIterator>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTableView>
#include <QTest>

namespace {

using cfgtest::ConfigFixture;
using plat::ui::MsgBoxRecorder;

// The notice raised after a save reached HoxConfig.mdb. Tests check for it to tell whether Apply
// or Done stored anything, and check that it is absent after Cancel or a failed copy back.
const QString kSaved = QStringLiteral(
    "Changes to the configuration will not take effect until the HOX Client is Restarted");

// Editor tests compare the master database, read through column() and value(), with the window's
// working copy, read through copyColumn().
class Editor : public ConfigFixture {
protected:
  // Two contacts and button 4 use "Desk"; "Lobby" is used by nobody.
  void addReferences() {
    // Rows added after a fresh folder's own rows: "Desk" is referenced by two contacts and by
    // button 4, while "Lobby" is referenced by nothing. The rename, reference and button tests
    // need both an action in use and an unused one.
    execute(QStringLiteral("INSERT INTO Actions (Name, Function, Data, Interactive, FIndex) VALUES "
                           "('Desk', 'Transfer to Extension', '102', 0, 0), "
                           "('Lobby', 'Send To Menu', 'MAIN', 0, 4)"));
    // Appended after the system contact, so in ContactID order the contacts are system, Ann, Bob,
    // Cy. The "ContactID > 1" query in ReferenceRulesOfChangesAndDeletions relies on that order.
    execute(QStringLiteral("INSERT INTO Contacts (Name, Phone, Priority, Prompt, Action) VALUES "
                           "('Ann', '555-1010', 0, 'None', 'Desk'), "
                           "('Bob', '555-1020', -1, 'None', 'Send to My Voicemail'), "
                           "('Cy', '555-1030', 0, 'None', 'Desk')"));
    execute(QStringLiteral("UPDATE Buttons SET Label = 'Desk', Prompt = 'None', Action = 'Desk' "
                           "WHERE Number = 4"));
  }
  // The first column of every row of a query on the master HoxConfig.mdb, in the order the query
  // returns.
  QStringList column(const QString &sql) {
    plat::db::Connection cn;
    cn.open(hox::g_strConfigDB);
    auto rs = cn.openRecordset(sql);
    QStringList out;
    for (; !rs.eof(); rs.moveNext())
      out << rs.field(0).toString();
    return out;
  }
  QStringList copyColumn(const QString &sql) {
    // Queries run through the window's own open connection, so they see the working copy as the
    // editor holds it, including rows a tab saved without Apply. The window must be open.
    auto &rs = config->m_cnConfig;
    auto set = rs.openRecordset(sql);
    QStringList out;
    for (; !set.eof(); set.moveNext())
      out << set.field(0).toString();
    return out;
  }
  void selectAction(const QString &name) {
    // The grid row is found from the master's order by ActionID. This holds only while the working
    // copy still lists actions as the master did at load, which is true before any edit.
    const int row =
        column(QStringLiteral("SELECT Name FROM Actions ORDER BY ActionID")).indexOf(name);
    ASSERT_GE(row, 0) << name.toStdString();
    config->SSTab1->setCurrentIndex(hoxcfg::frmConfig::TabActions);
    // Grid rows start at 1, so index 0 from the list becomes row 1.
    config->SetGridRow(config->gridActions, row + 1);
    // The click handler is called directly after the row is set, which is how the tests load a
    // row's detail without a mouse.
    config->gridActions_Click();
  }
};

TEST_F(Editor, LoadsTheWorkingCopyAndTheServersLists) {
  hoxcfg::frmConfig *form = openConfig();
  ASSERT_FALSE(hoxcfg::KillAppPending()) << boxes().join('|').toStdString();
  EXPECT_TRUE(form->isVisible());
  EXPECT_EQ(form->windowTitle(), QStringLiteral("HOX Configuration Utility"));
  // The working copy exists as a separate file beside the master once the load is done.
  EXPECT_TRUE(QFile::exists(hoxcfg::g_strConfigCopyDB));
  EXPECT_EQ(form->txtExtension->text(), QStringLiteral("101"));
  // 101 is the mailbox found for the logged-in extension, and 12 comes from the class of service's
  // "Ro12" (see TheDiallingRestrictionComesFromTheClassOfService).
  EXPECT_EQ(form->OwnMailbox(), 101);
  EXPECT_EQ(form->DialRestriction(), 12);
  EXPECT_EQ(form->PromptFiles(),
            (QStringList{QStringLiteral("afterhours.wav"), QStringLiteral("greeting.wav")}));
  EXPECT_TRUE(form->cmdNewPrompt->isEnabled());
  EXPECT_TRUE(form->cmdPlayAlert[1]->isEnabled());
  // The first action's Data holds the own mailbox, 101, in the working copy. A fresh master holds
  // " " there until a save copies the value back (see the edit test's last check).
  EXPECT_EQ(copyColumn(QStringLiteral("SELECT Data FROM Actions")).value(0), QStringLiteral("101"));
  const QString log = logText();
  for (const char *line : {"frmConfig.Form_Load, frmConfig Form Initialized",
                           "frmConfig.SSTab1_Click, General Tab Clicked.",
                           "frmConfig.InitConfig, Created Copy of Configuration Database",
                           "frmConfig.Initconfig, m_objFTP Object Initialized.",
                           "frmConfig.InitConfig, Retrieved All System Data from DataServer.",
                           "frmConfig.InitConfig, Sound Board Initialized",
                           "modMain.RestoreFormPosition, frmConfig form position restored."})
    EXPECT_TRUE(log.contains(QLatin1String(line))) << line;
  // One picture for each of the six tabs, each named with the tab's index.
  for (int tab = 0; tab < 6; ++tab) {
    form->SSTab1->setCurrentIndex(tab);
    cfgtest::SavePicture(form, QStringLiteral("_%1").arg(tab));
  }
  form->cmdCancel->click();
  // Cancel ends the program with code 0 and shows no notice of a save.
  EXPECT_TRUE(ended);
  EXPECT_EQ(exitCode, 0);
  EXPECT_FALSE(boxes().contains(kSaved));
}

// The same edits are made on the General, Alerts, Actions and Buttons tabs and then left three
// ways. Only Apply or Done may carry them into the master, and Cancel after an Apply still keeps
// what Apply stored.
TEST_F(Editor, AnEditOnEachTabReachesTheDatabaseOnlyThroughApplyOrDone) {
  struct Case {
    const char *how;
    bool saved;
  } cases[] = {{"cancel", false}, {"apply-cancel", true}, {"done", true}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.how);
    // The master is rebuilt for each case so that a case that saved cannot leak values into the
    // next.
    ASSERT_TRUE(QFile::remove(hox::g_strConfigDB));
    ASSERT_TRUE(hox::PrepareHoxFolder(appFolder));
    // The fresh database needs the login's Options row and the Desk and Lobby rows again.
    setLogin();
    addReferences();
    ended = false;
    MsgBoxRecorder::clear();
    hoxcfg::frmConfig *form = openConfig();
    ASSERT_FALSE(hoxcfg::KillAppPending()) << errors();
    // General and Alerts.
    form->txtHold->setText(QStringLiteral("77"));
    form->optRouting[2]->setChecked(true);
    form->optAlertWav->setChecked(true);
    // cboAlertWav[3] is the list whose choice is stored in MessageAlertWav, as the later check
    // shows.
    form->cboAlertWav[3]->setCurrentIndex(
        form->cboAlertWav[3]->findText(QStringLiteral("Inbound.wav")));
    // Actions: a new one.
    form->SSTab1->setCurrentIndex(hoxcfg::frmConfig::TabActions);
    form->cmdNewAction->click();
    form->txtActionName->setText(QStringLiteral("Mobile"));
    form->cboActionFunction->setCurrentIndex(1);
    form->txtActionNumber->setText(QStringLiteral("5551234"));
    form->cmdSaveAction->click();
    // Buttons: button 2.
    form->SSTab1->setCurrentIndex(hoxcfg::frmConfig::TabButtons);
    form->SetGridRow(form->gridButtons, 2);
    form->gridButtons_Click();
    form->txtButtonLabel->setPlainText(QStringLiteral("Go\nmobile"));
    form->cboButtonAction->setCurrentIndex(
        form->cboButtonAction->findText(QStringLiteral("Mobile")));
    form->cmdSaveButton->click();
    // Cancel alone stores nothing; Apply sets the save flag before Cancel; Done stores and ends.
    if (QLatin1String(c.how) == QLatin1String("cancel")) {
      form->cmdCancel->click();
    } else if (QLatin1String(c.how) == QLatin1String("apply-cancel")) {
      form->cmdApply->click();
      EXPECT_TRUE(form->SaveFlag());
      form->cmdCancel->click();
    } else {
      form->cmdOk->click();
    }
    ASSERT_TRUE(ended);
    EXPECT_EQ(boxes().contains(kSaved), c.saved) << boxes().join('|').toStdString();
    // Unsaved values are a fresh configuration's: hold time-out 120, routing mode 0, InboundAlert
    // 0, Message.wav.
    EXPECT_EQ(value(QStringLiteral("SELECT HoldTimeOut FROM Options")).toInt(), c.saved ? 77 : 120);
    EXPECT_EQ(value(QStringLiteral("SELECT CallRoutingMode FROM Options")).toInt(),
              c.saved ? 2 : 0);
    // Choosing the sound option is stored as -1 in InboundAlert.
    EXPECT_EQ(value(QStringLiteral("SELECT InboundAlert FROM Options")).toInt(), c.saved ? -1 : 0);
    EXPECT_EQ(value(QStringLiteral("SELECT MessageAlertWav FROM Options")).toString(),
              c.saved ? QStringLiteral("Inbound.wav") : QStringLiteral("Message.wav"));
    EXPECT_EQ(value(QStringLiteral("SELECT Data FROM Actions WHERE Name = 'Mobile'")).toString(),
              c.saved ? QStringLiteral("5551234") : QString());
    // The label's line break reaches the database as CRLF; an unsaved button 2 keeps its
    // single-space label.
    EXPECT_EQ(value(QStringLiteral("SELECT Label FROM Buttons WHERE Number = 2")).toString(),
              c.saved ? QStringLiteral("Go\r\nmobile") : QStringLiteral(" "));
    // The first action's Data becomes 101 in the master only through a save; the load alone leaves
    // " ".
    EXPECT_EQ(value(QStringLiteral("SELECT Data FROM Actions")).toString(),
              c.saved ? QStringLiteral("101") : QStringLiteral(" "));
    config.reset();
  }
  // Every save has finished its write and left no journal file beside HoxConfig.mdb.
  EXPECT_FALSE(QFile::exists(hox::g_strConfigDB + QStringLiteral("-journal")));
}

TEST_F(Editor, ASaveKeepsWhatHoxClientWroteMeanwhile) {
  // The password is stored in its protected form, as the client would store it.
  execute(QStringLiteral("UPDATE Options SET SavePass = 1, Password = ?"),
          {*plat::settings::protectText(QStringLiteral("1234"))});
  hoxcfg::frmConfig *form = openConfig();
  ASSERT_FALSE(hoxcfg::KillAppPending());
  // HoxClient, running beside, changes its level, its window's place and its login.
  execute(QStringLiteral("UPDATE Options SET LoggingDetail = 3, SBIPAddress = 'localhost'"));
  execute(QStringLiteral("UPDATE Positions SET frmMainLeft = 1234, frmConsoleWidth = 4321"));
  form->txtNoAnswer->setText(QStringLiteral("60"));
  form->cmdOk->click();
  ASSERT_TRUE(ended);
  EXPECT_EQ(value(QStringLiteral("SELECT NoAnswerTimeOut FROM Options")).toInt(), 60);
  EXPECT_EQ(value(QStringLiteral("SELECT LoggingDetail FROM Options")).toInt(), 3);
  EXPECT_EQ(value(QStringLiteral("SELECT SBIPAddress FROM Options")).toString(),
            QStringLiteral("localhost"));
  // SavePass stays 1 because the editor's change touched only the no-answer time-out.
  EXPECT_EQ(value(QStringLiteral("SELECT SavePass FROM Options")).toInt(), 1);
  EXPECT_EQ(value(QStringLiteral("SELECT frmMainLeft FROM Positions")).toInt(), 1234);
  EXPECT_EQ(value(QStringLiteral("SELECT frmConsoleWidth FROM Positions")).toInt(), 4321);
  // The editor's own window position is written on close, so it is above zero afterwards.
  EXPECT_GT(value(QStringLiteral("SELECT frmConfigLeft FROM Positions")).toDouble(), 0);
  const QFileInfo saved(hox::g_strConfigDB);
  // The saved file keeps no read access for group or others and no write access for the group.
  EXPECT_EQ(saved.permissions() & (QFile::ReadGroup | QFile::ReadOther | QFile::WriteGroup),
            QFile::Permissions());
}

// HoxClient's File > Import between the editor's load and its Done: the imported actions and
// buttons stay, and only what the user changed in the editor is written onto them; a change the
// import made too keeps the import's value and is named.
TEST_F(Editor, DoneAfterHoxClientsImportKeepsTheImport) {
  // For each row the editor is opened first, HoxClient's import then rewrites the master, and only
  // then are the editor's edits made and Done clicked.
  const struct {
    const char *name;
    bool editNoAnswer;   // the user changes the no-answer time-out, which the import left alone
    bool editBoth;       // the user changes the hold time-out and button 3, which it changed too
    int noAnswer;        // NoAnswerTimeOut after Done
    QStringList notKept; // the changes named as not stored
  } rows[] = {{"no edit", false, false, 30, {}},
              {"an edit of a value the import left alone", true, false, 60, {}},
              {"edits of values the import changed too",
               true,
               true,
               60,
               {QStringLiteral("Options.HoldTimeOut"), QStringLiteral("Buttons: 3")}}};
  for (const auto &row : rows) {
    SCOPED_TRACE(row.name);
    ended = false;
    hoxcfg::frmConfig *form = openConfig();
    ASSERT_FALSE(hoxcfg::KillAppPending()) << errors();
    // The configuration to import: the present one with an action, a button and a time-out of
    // its own, as another desk exported it.
    const QString folder = appFolder + QStringLiteral("/import-") + QString::number(&row - rows);
    ASSERT_TRUE(QDir().mkpath(folder + QStringLiteral("/Sounds")));
    const QString imported = folder + QStringLiteral("/HoxConfig.mdb");
    // The import starts as a copy of the present master, so only the action, button 3 and the hold
    // time-out differ from it.
    hox::CopyDatabaseFile(hox::g_strConfigDB, imported);
    {
      plat::db::Connection cn;
      cn.open(imported);
      cn.execute(QStringLiteral("DELETE FROM Actions WHERE Name = 'Imported'"));
      cn.execute(QStringLiteral("INSERT INTO Actions (Name, Function, Data, Interactive, FIndex) "
                                "VALUES ('Imported', 'Transfer to Extension', '105', 0, 0)"));
      cn.execute(QStringLiteral("UPDATE Buttons SET Label = 'IMP', Prompt = 'None', "
                                "Action = 'Imported' WHERE Number = 3"));
      cn.execute(QStringLiteral("UPDATE Options SET HoldTimeOut = 45"));
    }
    // The picker is swapped for one that returns the folder without a dialog, and it is put back
    // right after the import.
    hox::SetConfigFolderPicker([&folder](const QString &, const QString &) { return folder; });
    QWidget hoxClientWindow; // the import is HoxClient's, its box that program's window's
    hox::ImportConfig(&hoxClientWindow);
    hox::SetConfigFolderPicker({});
    // The import has reached the master while the editor still holds its older working copy.
    ASSERT_EQ(value(QStringLiteral("SELECT Label FROM Buttons WHERE Number = 3")).toString(),
              QStringLiteral("IMP"))
        << boxes().join('|').toStdString();

    // The import left the no-answer time-out at 30, so an edit of it in the editor has nothing to
    // conflict with.
    ASSERT_EQ(value(QStringLiteral("SELECT NoAnswerTimeOut FROM Options")).toInt(), 30);
    if (row.editNoAnswer)
      form->txtNoAnswer->setText(QStringLiteral("60"));
    if (row.editBoth) {
      form->txtHold->setText(QStringLiteral("77"));
      form->SSTab1->setCurrentIndex(hoxcfg::frmConfig::TabButtons);
      form->SetGridRow(form->gridButtons, 3);
      form->gridButtons_Click();
      // Button 3 is the button the import rewrote; the editor's label edit collides with it.
      ASSERT_EQ(form->txtButtonNumber->text(), QStringLiteral("3"));
      form->txtButtonLabel->setPlainText(QStringLiteral("Mine"));
      form->cmdSaveButton->click();
    }
    MsgBoxRecorder::clear();
    form->cmdOk->click();
    ASSERT_TRUE(ended);
    EXPECT_EQ(column(QStringLiteral("SELECT Name FROM Actions WHERE Name = 'Imported'")),
              QStringList{QStringLiteral("Imported")});
    EXPECT_EQ(value(QStringLiteral("SELECT Label FROM Buttons WHERE Number = 3")).toString(),
              QStringLiteral("IMP"));
    EXPECT_EQ(value(QStringLiteral("SELECT Action FROM Buttons WHERE Number = 3")).toString(),
              QStringLiteral("Imported"));
    // The import's 45 stays even in the row where the user typed 77: a value both changed keeps
    // the import's value.
    EXPECT_EQ(value(QStringLiteral("SELECT HoldTimeOut FROM Options")).toInt(), 45);
    EXPECT_EQ(value(QStringLiteral("SELECT NoAnswerTimeOut FROM Options")).toInt(), row.noAnswer);
    // Conflicts are reported in one box naming every change not stored, here the hold time-out and
    // button 3.
    const QStringList told = boxes().filter(QStringLiteral("changed by another program"));
    if (row.notKept.isEmpty()) {
      EXPECT_TRUE(told.isEmpty()) << told.join('|').toStdString();
    } else {
      ASSERT_EQ(told.size(), 1) << boxes().join('|').toStdString();
      for (const QString &change : row.notKept)
        EXPECT_TRUE(told.first().contains(change)) << told.first().toStdString();
    }
    // The next row starts from the configuration as it was before the import.
    execute(QStringLiteral("UPDATE Options SET NoAnswerTimeOut = 30, HoldTimeOut = 120"));
    execute(QStringLiteral("UPDATE Buttons SET Label = 'L3', Prompt = 'None', Action = 'Send to "
                           "My Voicemail' WHERE Number = 3"));
    execute(QStringLiteral("DELETE FROM Actions WHERE Name = 'Imported'"));
    // Each Done still shows the saved notice once, even when some changes were not stored.
    EXPECT_EQ(boxes().filter(kSaved).size(), 1);
    config.reset();
  }
}

// Turning SavePass off and applying forgets the stored password, written as " ", and disables the
// box, since nothing remains to keep.
TEST_F(Editor, TurningTheSavedPasswordOffForgetsIt) {
  execute(QStringLiteral("UPDATE Options SET SavePass = 1, Password = ?"),
          {*plat::settings::protectText(QStringLiteral("1234"))});
  hoxcfg::frmConfig *form = openConfig();
  EXPECT_TRUE(form->chkSavePass->isEnabled());
  form->chkSavePass->setChecked(false);
  form->cmdApply->click();
  EXPECT_FALSE(form->chkSavePass->isEnabled());
  form->cmdOk->click();
  ASSERT_TRUE(ended);
  EXPECT_EQ(value(QStringLiteral("SELECT SavePass FROM Options")).toInt(), 0);
  EXPECT_EQ(value(QStringLiteral("SELECT Password FROM Options")).toString(), QStringLiteral(" "));
}

// The master is overwritten with bytes that are no database after the load. Done must fail without
// touching them, report the failure, end with a nonzero code and leave no partial file.
TEST_F(Editor, AFailedCopyBackLeavesTheDatabaseAsItWasAndSaysSo) {
  hoxcfg::frmConfig *form = openConfig();
  ASSERT_FALSE(hoxcfg::KillAppPending());
  // Something else leaves HoxConfig.mdb unreadable while the editor is open.
  QByteArray garbage(4096, 'x');
  {
    QFile file(hox::g_strConfigDB);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(garbage);
  }
  form->txtHold->setText(QStringLiteral("90"));
  form->cmdOk->click();
  ASSERT_TRUE(ended);
  // SaveFailed is what gives the end its nonzero exit code here, unlike the 0 after Cancel.
  EXPECT_TRUE(form->SaveFailed());
  EXPECT_NE(exitCode, 0);
  QFile file(hox::g_strConfigDB);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  EXPECT_EQ(file.readAll(), garbage);
  EXPECT_FALSE(boxes().contains(kSaved));
  EXPECT_TRUE(boxes().contains(QStringLiteral("System Database Error Has Occured, Changes Will Not "
                                              "Be Saved.\r\nSee Log File For Details")));
  EXPECT_TRUE(logText().contains(
      QStringLiteral("ERRO frmConfig.Form_Unload, Error Saving Configuration Database, Error: ")));
  // Nothing half-written is left beside either file.
  QStringList leftovers;
  // The whole application folder, sub-folders included, is searched for a journal, a ".saving"
  // file or a file named HoxConfig.mdb plus a suffix.
  for (QDirIterator it(appFolder, QDir::Files, QDirIterator::Subdirectories); it.hasNext();) {
    const QString path = it.next();
    if (path.contains(QLatin1String("journal")) || path.endsWith(QLatin1String(".saving")) ||
        QFileInfo(path).fileName().startsWith(QLatin1String("HoxConfig.mdb.")))
      leftovers << path;
  }
  EXPECT_TRUE(leftovers.isEmpty()) << leftovers.join(',').toStdString();
}

// Each case breaks the configuration in its own way. The load must keep the window hidden, show
// the termination box last, and end the program with code 1 after the KillApp timer.
TEST_F(Editor, LoadFailuresEndTheProgramAfterTheDelay) {
  struct Case {
    const char *what;
    // Run after the master is rebuilt and the login set, so each case starts from a working
    // configuration and breaks only one thing.
    std::function<void()> arrange;
    const char *logLine;
  } cases[] = {
      {"no mailbox for the extension",
       [this] {
         // Mailbox 110 logs on, but no mailbox has the extension 110.
         setLogin(QStringLiteral("110"));
         hox::g_strPassword = QStringLiteral("4444");
       },
       "Error Initializing Configuration, Error: 9999, Description: User Configuration is Missing "
       "a "
       "MailBox Assignment."},
      {"no Options table", [this] { execute(QStringLiteral("DROP TABLE Options")); },
       "Error Initializing Configuration, Error: "},
      // An empty Options gets a new configuration's row, whose empty extension has no mailbox.
      {"no Options row", [this] { execute(QStringLiteral("DELETE FROM Options")); },
       "Error Initializing Configuration, Error: 9999"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(QFile::remove(hox::g_strConfigDB));
    ASSERT_TRUE(hox::PrepareHoxFolder(appFolder));
    setLogin();
    // Reset for each case because the first case changes the password.
    hox::g_strPassword = QStringLiteral("1234");
    c.arrange();
    ended = false;
    exitCode = -1;
    MsgBoxRecorder::clear();
    // A shortened KillApp delay lets the timed end arrive within the 10000 wait below.
    hoxcfg::SetKillAppDelay(50);
    hoxcfg::frmConfig *form = openConfig();
    EXPECT_TRUE(hoxcfg::KillAppPending());
    EXPECT_FALSE(form->isVisible());
    // The last box: an empty Options is named first.
    EXPECT_EQ(
        boxes().value(boxes().size() - 1),
        QStringLiteral(
            "Error Initializing Configuration, Program Terminating!\r\nSee Log File for Details."));
    // The end comes from the timer rather than from the load itself, so the test waits for the
    // flag.
    EXPECT_TRUE(plat::ui::waitFor([&] { return ended; }, 10000)) << errors();
    EXPECT_EQ(exitCode, 1) << "a start that failed ends as a failure";
    EXPECT_TRUE(logText().contains(QLatin1String(c.logLine)));
    EXPECT_TRUE(logText().contains(QStringLiteral("modMain.KillApp, KillApp Timer Initialized")));
    config.reset();
  }
  // The error number 9999 reads like a demo mailbox's password to the scan of the run's files.
  QFile::remove(hoxcfg::ConfigLog().FilePath(QDate::currentDate()));
}

// The restriction is the number after "Ro" in the class of service's General text. "Ro12 Ds" gives
// 12, and "Ds Ro 7" gives 7, because the number may follow a blank and "Ro" need not come first.
// 99 is the result when there is no "Ro", no number after it ("RoXY"), or only lower case
// ("ro12").
TEST_F(Editor, TheDiallingRestrictionComesFromTheClassOfService) {
  struct Case {
    const char *general;
    int restriction;
  } cases[] = {{"Ro12 Ds", 12}, {"Ds Ro 7", 7}, {"Ds", 99}, {"RoXY Ds", 99}, {"ro12", 99}};
  for (const Case &c : cases) {
    // The simulator's STANDARD class is rewritten before each load, so each window reads a
    // different restriction.
    suite::test::simSql(server.databasePath(),
                        QStringLiteral("UPDATE COS SET General = '%1' WHERE Name = 'STANDARD'")
                            .arg(QLatin1String(c.general)));
    hoxcfg::frmConfig *form = openConfig();
    EXPECT_FALSE(hoxcfg::KillAppPending()) << c.general << errors();
    EXPECT_EQ(form->DialRestriction(), c.restriction) << c.general;
    form->cmdCancel->click();
    config.reset();
  }
}

// Each entry is put in its box and the box's Validate handler is called directly. A refusal is one
// box with its text, and the box keeps what was typed. An accepted entry may be rewritten: "007"
// becomes 7 and "0.6" is rounded to 1.
TEST_F(Editor, EntryChecksOfTheGeneralAndAlertsTabs) {
  hoxcfg::frmConfig *form = openConfig();
  struct Case {
    QLineEdit *box;
    const char *entry;
    // The refusal text; an empty one means the entry is accepted.
    const char *refusal; // empty: accepted
    const char *shown;
  } cases[] = {
      {form->txtHold, "0", "You can not use negative numbers for TimeOuts!", "0"},
      {form->txtNoAnswer, "0", "You must use positive numbers for TimeOuts!", "0"},
      {form->txtHold, "", "You must use numbers for TimeOuts!", ""},
      {form->txtHold, "abc", "You must use numbers for TimeOuts!", "abc"},
      {form->txtHold, "007", "", "7"},
      {form->txtHold, "0.6", "", "1"},
      {form->txtNoAnswer, "999999999", "", "999999999"},
      {form->txtAlertDNDTimeout, "999", "", "999"},
      {form->txtAlertDNDTimeout, "-3", "You can not use negative numbers for Timer!", "-3"},
      {form->txtAlertDNDTimeout, "x", "You must use numbers for Timer!", "x"},
      {form->txtAlertDNDTimeout, "15", "", "15"},
  };
  for (const Case &c : cases) {
    MsgBoxRecorder::clear();
    c.box->setText(QLatin1String(c.entry));
    // Each box has its own Validate handler, chosen here by the box the case names.
    const bool accepted = c.box == form->txtHold       ? form->txtHold_Validate()
                          : c.box == form->txtNoAnswer ? form->txtNoAnswer_Validate()
                                                       : form->txtAlertDNDTimeout_Validate();
    EXPECT_EQ(accepted, QLatin1String(c.refusal).isEmpty()) << c.entry;
    EXPECT_EQ(boxes().value(0), QLatin1String(c.refusal)) << c.entry;
    EXPECT_EQ(c.box->text(), QLatin1String(c.shown)) << c.entry;
  }
  // A refused entry in the box that has the focus keeps Apply from acting.
  QApplication::setActiveWindow(form);
  form->txtHold->setFocus();
  ASSERT_EQ(QApplication::focusWidget(), form->txtHold);
  form->txtHold->setText(QStringLiteral("abc"));
  MsgBoxRecorder::clear();
  form->cmdApply->click();
  // Apply does nothing while the focused box is refused; the focus stays there and the refusal
  // shows once.
  EXPECT_FALSE(form->SaveFlag());
  EXPECT_EQ(boxes(), QStringList{QStringLiteral("You must use numbers for TimeOuts!")});
  EXPECT_EQ(QApplication::focusWidget(), form->txtHold);
  // The advisory after the caller ID options.
  form->txtHold->setText(QStringLiteral("10"));
  form->txtNoAnswer->setText(QStringLiteral("40"));
  MsgBoxRecorder::clear();
  form->chkRecordAlways->setChecked(true);
  EXPECT_TRUE(boxes().isEmpty());
  form->chkCIDAlways->setChecked(true);
  EXPECT_EQ(boxes().value(0),
            QStringLiteral("Based on your Caller ID Options, the No answer timeout "
                           "setting seems too short.\r\nRecommended minimum No answer "
                           "timeout is 55 seconds."));
  // Alert mode and additional alerts.
  form->optAlertPop->setChecked(true);
  EXPECT_FALSE(form->cboAlertWav[0]->isEnabled());
  EXPECT_FALSE(form->cmdPlayAlert[0]->isEnabled());
  form->optAlertWav->setChecked(true);
  EXPECT_TRUE(form->cboAlertWav[0]->isEnabled());
  EXPECT_TRUE(form->cmdPlayAlert[0]->isEnabled());
  form->chkAlertPlayDND->setChecked(true);
  EXPECT_TRUE(form->txtAlertDNDTimeout->isEnabled());
  // Without the DND alert, its list, timer box and Play button are all off.
  form->chkAlertPlayDND->setChecked(false);
  EXPECT_FALSE(form->cboAlertWav[2]->isEnabled());
  EXPECT_FALSE(form->txtAlertDNDTimeout->isEnabled());
  EXPECT_FALSE(form->cmdPlayAlert[2]->isEnabled());
  // Playing an alert goes through the media panel.
  form->cboAlertWav[1]->setCurrentIndex(
      form->cboAlertWav[1]->findText(QStringLiteral("Missed.wav")));
  // Play goes through the media panel and is logged with the chosen file's name.
  form->cmdPlayAlert[1]->click();
  EXPECT_TRUE(logText().contains(
      QStringLiteral("frmConfig.cmdPlayAlert_Click, Playing Alert: Missed.wav")));
  form->cmdCancel->click();
}

// A stored DND sound that is in no list, and a blank timer, both survive Done without an edit.
TEST_F(Editor, AStoredAlertThatIsGoneIsKeptAsStored) {
  execute(QStringLiteral("UPDATE Options SET DNDAlertWav = 'Gone.wav', DNDAlertTimer = ' '"));
  hoxcfg::frmConfig *form = openConfig();
  EXPECT_EQ(form->cboAlertWav[2]->currentText(), QStringLiteral("Gone.wav (not in the list)"));
  form->cmdOk->click();
  EXPECT_EQ(value(QStringLiteral("SELECT DNDAlertWav FROM Options")).toString(),
            QStringLiteral("Gone.wav"));
  // A blank timer shows a new configuration's 30, and goes back as stored: both programs read
  // it as 30.
  EXPECT_EQ(form->txtAlertDNDTimeout->text(), QStringLiteral("30"));
  EXPECT_EQ(value(QStringLiteral("SELECT DNDAlertTimer FROM Options")).toString(),
            QStringLiteral(" "));
}

// Renaming renames every reference in the working copy without a question: contacts Ann and Cy and
// button 4. The typed "  Front Desk " is stored trimmed. The expected list starts with the system
// contact, in ContactID order.
TEST_F(Editor, RenamingAnActionRenamesItsReferencesWithoutAsking) {
  addReferences();
  hoxcfg::frmConfig *form = openConfig();
  selectAction(QStringLiteral("Desk"));
  EXPECT_EQ(form->cboActionData->currentText().left(3), QStringLiteral("102"));
  MsgBoxRecorder::clear();
  form->txtActionName->setText(QStringLiteral("  Front Desk "));
  form->cmdSaveAction->click();
  EXPECT_TRUE(boxes().isEmpty()) << boxes().join('|').toStdString();
  EXPECT_EQ(copyColumn(QStringLiteral("SELECT Action FROM Contacts ORDER BY ContactID")),
            (QStringList{QStringLiteral("Send to My Voicemail"), QStringLiteral("Front Desk"),
                         QStringLiteral("Send to My Voicemail"), QStringLiteral("Front Desk")}));
  EXPECT_EQ(copyColumn(QStringLiteral("SELECT Action FROM Buttons WHERE Number = 4")),
            QStringList{QStringLiteral("Front Desk")});
  const QString log = logText();
  EXPECT_TRUE(
      log.contains(QStringLiteral("Contact Action for AnnChanged from Desk to Front Desk")));
  EXPECT_TRUE(log.contains(QStringLiteral("Button# 4 Action Changed from Desk to Front Desk")));
  // Its own name in another case is accepted; another action's name is not.
  form->txtActionName->setText(QStringLiteral("front desk"));
  form->cmdSaveAction->click();
  EXPECT_EQ(copyColumn(QStringLiteral("SELECT Action FROM Buttons WHERE Number = 4")),
            QStringList{QStringLiteral("front desk")});
  form->txtActionName->setText(QStringLiteral("LOBBY"));
  MsgBoxRecorder::clear();
  form->cmdSaveAction->click();
  EXPECT_EQ(boxes(), QStringList{QStringLiteral("Each Action Must Have a Unique Name!")});
  form->cmdCancel->click();
}

// Each case queues answers, then deletes Desk or changes its function to Hold. Deleting asks about
// Ann, Cy and button 4 in that order, and the first No stops the deletion. Changing to Hold asks
// only about the contacts, resets the approved ones to "Send to My Voicemail" and leaves button 4
// on Desk. Unused "Lobby" goes without a question.
TEST_F(Editor, ReferenceRulesOfChangesAndDeletions) {
  struct Case {
    const char *what;
    const char *action;
    bool deleteIt;
    QList<int> answers;
    // An empty list stands for the contacts as addReferences left them.
    QStringList contacts; // Ann, Bob, Cy afterwards
    QString button4;
    bool actionLeft;
    int questions;
  } cases[] = {
      {"made Hold, both Yes",
       "Desk",
       false,
       {plat::ui::Yes, plat::ui::Yes},
       {"Send to My Voicemail", "Send to My Voicemail", "Send to My Voicemail"},
       "Desk",
       true,
       2},
      {"made Hold, No at the second",
       "Desk",
       false,
       {plat::ui::Yes, plat::ui::No},
       {"Send to My Voicemail", "Send to My Voicemail", "Desk"},
       "Desk",
       true,
       2},
      {"deleted, all Yes",
       "Desk",
       true,
       {plat::ui::Yes, plat::ui::Yes, plat::ui::Yes},
       {"Send to My Voicemail", "Send to My Voicemail", "Send to My Voicemail"},
       " ",
       false,
       3},
      {"deleted, No at the button",
       "Desk",
       true,
       {plat::ui::Yes, plat::ui::Yes, plat::ui::No},
       {"Send to My Voicemail", "Send to My Voicemail", "Send to My Voicemail"},
       "Desk",
       true,
       3},
      {"deleted, No at the first contact",
       "Desk",
       true,
       {plat::ui::No},
       {"Desk", "Send to My Voicemail", "Desk"},
       "Desk",
       true,
       1},
      {"unused, deleted without a question", "Lobby", true, {}, {}, "Desk", false, 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(QFile::remove(hox::g_strConfigDB));
    ASSERT_TRUE(hox::PrepareHoxFolder(appFolder));
    setLogin();
    addReferences();
    QStringList contacts = c.contacts;
    // Case "unused" gives no contacts: their references to Desk must be untouched.
    if (contacts.isEmpty())
      contacts = {QStringLiteral("Desk"), QStringLiteral("Send to My Voicemail"),
                  QStringLiteral("Desk")};
    hoxcfg::frmConfig *form = openConfig();
    selectAction(QLatin1String(c.action));
    MsgBoxRecorder::clear();
    // Answers are taken in the order the boxes appear.
    for (int answer : c.answers)
      MsgBoxRecorder::answerNext(answer);
    if (c.deleteIt) {
      form->cmdDeleteAction->click();
    } else {
      form->cboActionFunction->setCurrentIndex(2); // Hold
      form->cmdSaveAction->click();
    }
    EXPECT_EQ(boxes().size(), c.questions) << boxes().join('|').toStdString();
    for (const auto &shown : MsgBoxRecorder::shown())
      EXPECT_EQ(shown.flags & 0xF0, int(plat::ui::Question));
    // ContactID > 1 leaves out the system contact and lists Ann, Bob and Cy in that order.
    EXPECT_EQ(copyColumn(QStringLiteral(
                  "SELECT Action FROM Contacts WHERE ContactID > 1 ORDER BY ContactID")),
              contacts);
    EXPECT_EQ(copyColumn(QStringLiteral("SELECT Action FROM Buttons WHERE Number = 4")),
              QStringList{c.button4});
    // Whether the action survived: a deletion stopped by No keeps it.
    EXPECT_EQ(
        copyColumn(QStringLiteral("SELECT Name FROM Actions")).contains(QLatin1String(c.action)),
        c.actionLeft);
    form->cmdCancel->click();
    config.reset();
  }
}

// The system action "Send to My Voicemail" refuses both deletion and a rename, and the refused
// rename puts its name back. The number box of a new action is then checked against the dialling
// restriction of 12 read at load.
TEST_F(Editor, TheSystemActionAndTheDialStringsAreGuarded) {
  hoxcfg::frmConfig *form = openConfig();
  selectAction(QStringLiteral("Send to My Voicemail"));
  MsgBoxRecorder::clear();
  EXPECT_EQ(form->gridActions->model()->index(0, 4).data().toString(), QStringLiteral("False"));
  form->cmdDeleteAction->click();
  form->txtActionName->setText(QStringLiteral("Mine"));
  form->cmdSaveAction->click();
  EXPECT_EQ(
      boxes(),
      (QStringList{
          QStringLiteral("This Action is Used by the System, Deletion is Not Allowed."),
          QStringLiteral("This Action is Used by the System, Modification is Not Allowed.")}));
  EXPECT_EQ(form->txtActionName->text(), QStringLiteral("Send to My Voicemail"));
  // The number box: dialling characters only, something to dial among them, at most the
  // restriction (12).
  form->cmdNewAction->click();
  form->cboActionFunction->setCurrentIndex(1);
  // Blank becomes "Prompt" and is accepted, while "prompt" typed is refused. Length counts every
  // character: "12345678,&PT" is 12 and accepted, one more digit makes 13 and is refused. A dash
  // is no dialling character; the entry is stored trimmed.
  struct Case {
    const char *entry;
    bool accepted;
    const char *shown;
  } cases[] = {{"  ", true, "Prompt"},
               {"prompt", false, "prompt"},
               {"12345678,&PT", true, "12345678,&PT"},
               {"123456789,&PT", false, "123456789,&PT"},
               {"555-1234", false, "555-1234"},
               // Pauses, the tone switch and the flash alone dial nothing; a tone A-D dials.
               {"P,,&t", false, "P,,&t"},
               {"p,d", true, "p,d"},
               {" 5551234 ", true, "5551234"}};
  for (const Case &c : cases) {
    form->txtActionNumber->setText(QLatin1String(c.entry));
    EXPECT_EQ(form->txtActionNumber_Validate(), c.accepted) << c.entry;
    EXPECT_EQ(form->txtActionNumber->text(), QLatin1String(c.shown)) << c.entry;
  }
  // The adding state ends with a click in the grid.
  EXPECT_TRUE(form->AddingAction());
  MsgBoxRecorder::clear();
  form->gridActions_Click();
  EXPECT_FALSE(form->AddingAction());
  EXPECT_EQ(boxes(), QStringList{QStringLiteral("Add New Action Process Cancelled!")});
  form->cmdCancel->click();
}

// The grid keeps exactly 15 button rows. Button 1 loads blank, two saves are refused, button 6 has
// values absent from the lists, and clearing a button keeps its row.
TEST_F(Editor, TheButtonsTabEditsItsFifteenRows) {
  addReferences();
  execute(
      QStringLiteral("UPDATE Buttons SET Label = 'Lost', Prompt = 'gone.wav', Action = 'Nobody' "
                     "WHERE Number = 6"));
  hoxcfg::frmConfig *form = openConfig();
  form->SSTab1->setCurrentIndex(hoxcfg::frmConfig::TabButtons);
  EXPECT_EQ(form->gridButtons->model()->rowCount(), 15);
  EXPECT_EQ(form->cboButtonPrompt->itemText(0), QStringLiteral("None"));
  // Three actions are offered: the fresh folder's one plus Desk and Lobby from addReferences.
  EXPECT_EQ(form->cboButtonAction->count(), 3);
  // A cleared button loads blank, without a question.
  MsgBoxRecorder::clear();
  form->SetGridRow(form->gridButtons, 1);
  form->gridButtons_Click();
  EXPECT_EQ(form->cboButtonPrompt->currentText(), QStringLiteral("None"));
  EXPECT_EQ(form->cboButtonAction->currentIndex(), -1);
  EXPECT_TRUE(boxes().isEmpty());
  // Refusals.
  form->txtButtonLabel->setPlainText(QStringLiteral("   "));
  form->cmdSaveButton->click();
  form->txtButtonLabel->setPlainText(QStringLiteral(" Sales"));
  form->cmdSaveButton->click();
  EXPECT_EQ(boxes(), (QStringList{QStringLiteral("Each Active Button must have a Non-Blank Label!"),
                                  QStringLiteral("Each Button Must have an Action Assigned!")}));
  // A button whose action is gone says so; its missing prompt and action show as stored.
  MsgBoxRecorder::clear();
  // Button 6 was set to a prompt and action that no list holds.
  form->SetGridRow(form->gridButtons, 6);
  form->gridButtons_Click();
  EXPECT_EQ(boxes(),
            QStringList{QStringLiteral("Missing Action on Button! Please Assign an Action.")});
  EXPECT_EQ(form->cboButtonPrompt->currentText(), QStringLiteral("gone.wav (not in the list)"));
  EXPECT_EQ(form->cboButtonAction->currentText(), QStringLiteral("Nobody (not in the list)"));
  form->cboButtonAction->setCurrentIndex(form->cboButtonAction->findText(QStringLiteral("Lobby")));
  form->cboButtonPrompt->setCurrentIndex(
      form->cboButtonPrompt->findText(QStringLiteral("greeting.wav")));
  form->cmdSaveButton->click();
  EXPECT_EQ(
      copyColumn(QStringLiteral("SELECT Prompt || '/' || Action FROM Buttons WHERE Number = 6")),
      QStringList{QStringLiteral("greeting.wav/Lobby")});
  form->cmdButtonTest->click();
  // The test button takes the label of the loaded button, "Lost" as stored.
  EXPECT_EQ(form->cmdButtonTest->text(), QStringLiteral("Lost"));
  // Clearing asks nothing and keeps the row.
  MsgBoxRecorder::clear();
  form->cmdDeleteButton->click();
  EXPECT_TRUE(boxes().isEmpty());
  // Each of the three cleared columns holds a single space, so their concatenation is three
  // spaces.
  EXPECT_EQ(
      copyColumn(QStringLiteral("SELECT Label || Prompt || Action FROM Buttons WHERE Number = 6")),
      QStringList{QStringLiteral("   ")});
  EXPECT_EQ(copyColumn(QStringLiteral("SELECT COUNT(*) FROM Buttons")),
            QStringList{QStringLiteral("15")});
  form->cmdCancel->click();
}

// Tab after Apply goes to the shown tab's first control, and Tab from that tab's last control goes
// to Done. On the Alerts tab the first stop is the chosen alert option.
TEST_F(Editor, TheTabKeyRunsDoneCancelApplyTheTabShownAndDoneAgain) {
  hoxcfg::frmConfig *form = openConfig();
  QApplication::setActiveWindow(form);
  form->cmdApply->setFocus();
  // Without keyboard focus on this platform the tab order cannot be observed, so the test is
  // skipped.
  if (QApplication::focusWidget() != form->cmdApply)
    GTEST_SKIP() << "the platform gives no keyboard focus";
  auto tab = [] { QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab); };
  // General: Apply, then the tab's first control; its last control goes on to Done.
  tab();
  EXPECT_EQ(QApplication::focusWidget(), form->chkCIDAlways);
  form->chkAutoMin->setFocus();
  tab();
  EXPECT_EQ(QApplication::focusWidget(), form->cmdOk);
  // Alerts: Apply goes on to the chosen alert option.
  form->SSTab1->setCurrentIndex(hoxcfg::frmConfig::TabAlerts);
  form->optAlertWav->setChecked(true);
  form->cmdApply->setFocus();
  tab();
  EXPECT_EQ(QApplication::focusWidget(), form->optAlertWav);
  form->cmdPlayAlert[3]->setFocus();
  tab();
  EXPECT_EQ(QApplication::focusWidget(), form->cmdOk);
  // Actions: Apply, then the grid; Delete Action goes on to Done.
  form->SSTab1->setCurrentIndex(hoxcfg::frmConfig::TabActions);
  form->cmdApply->setFocus();
  tab();
  EXPECT_EQ(QApplication::focusWidget(), form->gridActions);
  form->cmdDeleteAction->setFocus();
  tab();
  EXPECT_EQ(QApplication::focusWidget(), form->cmdOk);
  // A refused time-out keeps the focus in its box.
  form->SSTab1->setCurrentIndex(hoxcfg::frmConfig::TabGeneral);
  form->txtHold->setFocus();
  form->txtHold->setText(QStringLiteral("abc"));
  MsgBoxRecorder::clear();
  form->cmdApply->setFocus();
  // Moving the focus away from a refused box is undone at once: the box keeps the focus and the
  // refusal shows.
  EXPECT_EQ(QApplication::focusWidget(), form->txtHold);
  EXPECT_EQ(boxes(), QStringList{QStringLiteral("You must use numbers for TimeOuts!")});
  form->cmdApply->click();
  EXPECT_FALSE(form->SaveFlag());
  form->close();
}

// Every command of the window, clicked while a box holds refused text: Cancel (Lose Changes)
// leaves and stores nothing; every other shows the refusal once and does nothing. The commands
// are the window's buttons as shown on the box's tab, found rather than listed.
TEST_F(Editor, EveryCommandAgainstARefusedEntry) {
  // Each row's box holds a refused entry when every visible, enabled, named button of the window
  // is clicked in turn.
  const struct {
    const char *box;
    int tab;
    const char *entry;
    const char *refusal;
  } refusing[] = {
      {"txtHold", hoxcfg::frmConfig::TabGeneral, "abc", "You must use numbers for TimeOuts!"},
      {"txtNoAnswer", hoxcfg::frmConfig::TabGeneral, "x1", "You must use numbers for TimeOuts!"},
      {"txtAlertDNDTimeout", hoxcfg::frmConfig::TabAlerts, "-3",
       "You can not use negative numbers for Timer!"},
  };
  // Taken before any window opens: Cancel must leave the master's hold time-out exactly as it was.
  const QVariant heldAtStart = value(QStringLiteral("SELECT HoldTimeOut FROM Options"));
  for (const auto &r : refusing) {
    SCOPED_TRACE(r.box);
    ended = false;
    hoxcfg::frmConfig *form = openConfig();
    QApplication::setActiveWindow(form);
    form->SSTab1->setCurrentIndex(r.tab);
    auto *box = form->findChild<QLineEdit *>(QLatin1String(r.box));
    ASSERT_NE(box, nullptr);
    // The DND timer takes entries while its alert is on.
    form->chkAlertPlayDND->setChecked(true);
    box->setFocus();
    ASSERT_EQ(QApplication::focusWidget(), box);
    box->setText(QLatin1String(r.entry));
    // Cancel goes last: it is the one command that leaves.
    QList<QAbstractButton *> commands;
    // Buttons are collected from the live window, so a command added later is covered too; unnamed
    // buttons are skipped.
    for (QAbstractButton *b : form->findChildren<QAbstractButton *>())
      if (b->isVisible() && b->isEnabled() && !b->objectName().isEmpty() && b != form->cmdCancel)
        commands << b;
    ASSERT_GE(commands.size(), 4) << "the window's buttons are found";
    // Cancel goes last because it closes the window, and clicks after it would find nothing.
    commands << form->cmdCancel;
    for (QAbstractButton *command : commands) {
      SCOPED_TRACE(command->objectName().toStdString());
      MsgBoxRecorder::clear();
      // Taken before the click, so a checkable button shows whether the click changed it.
      const bool checked = command->isChecked();
      QTest::mouseClick(command, Qt::LeftButton);
      if (command == form->cmdCancel) {
        EXPECT_FALSE(form->isVisible());
        EXPECT_TRUE(ended);
        EXPECT_TRUE(boxes().isEmpty()) << boxes().join('|').toStdString();
        // Cancel stores nothing, even with the entry left refused.
        EXPECT_EQ(value(QStringLiteral("SELECT HoldTimeOut FROM Options")), heldAtStart);
        continue;
      }
      EXPECT_EQ(boxes(), QStringList{QLatin1String(r.refusal)});
      EXPECT_EQ(QApplication::focusWidget(), box);
      EXPECT_EQ(box->text(), QLatin1String(r.entry));
      EXPECT_EQ(command->isChecked(), checked) << "the click did not act";
      EXPECT_EQ(form->SSTab1->currentIndex(), r.tab);
      EXPECT_TRUE(form->isVisible());
      EXPECT_FALSE(form->SaveFlag());
      EXPECT_FALSE(ended);
    }
    config.reset();
  }
}

// Apply and Done reached past Cancel (which checks nothing when it takes the focus) still check
// every box they store: the refusal shows once and nothing is stored.
TEST_F(Editor, ApplyAndDoneReachedPastCancelRefuseOnce) {
  // Focus on Cancel does not check the refused hold box. Apply and Done must still refuse it, once
  // each, and put the focus back in it.
  for (const char *command : {"cmdApply", "cmdOk"}) {
    SCOPED_TRACE(command);
    hoxcfg::frmConfig *form = openConfig();
    QApplication::setActiveWindow(form);
    form->txtHold->setFocus();
    // Without keyboard focus the path past Cancel cannot be made, so the test is skipped.
    if (QApplication::focusWidget() != form->txtHold)
      GTEST_SKIP() << "the platform gives no keyboard focus";
    form->txtHold->setText(QStringLiteral("abc"));
    MsgBoxRecorder::clear();
    form->cmdCancel->setFocus();
    EXPECT_EQ(QApplication::focusWidget(), form->cmdCancel);
    EXPECT_TRUE(boxes().isEmpty()) << boxes().join('|').toStdString();
    form->findChild<QPushButton *>(QLatin1String(command))->click();
    EXPECT_EQ(boxes(), QStringList{QStringLiteral("You must use numbers for TimeOuts!")});
    EXPECT_EQ(QApplication::focusWidget(), form->txtHold);
    EXPECT_FALSE(form->SaveFlag());
    EXPECT_TRUE(form->isVisible());
    // 120 is the fresh configuration's hold time-out, still in the master.
    EXPECT_EQ(value(QStringLiteral("SELECT HoldTimeOut FROM Options")).toInt(), 120);
    form->cmdCancel->click();
    EXPECT_TRUE(ended);
    config.reset();
    ended = false;
  }
}

// Clicking another tab while a box holds a refused entry keeps the user on that entry: the tab
// stays, the focus stays in the box, and once it is corrected the buttons act again.
TEST_F(Editor, AnotherTabWaitsForARefusedEntry) {
  // A click on the Actions tab while the hold box is refused keeps the General tab and the focus.
  // After the entry is corrected the same click changes tab and Apply sets the save flag.
  hoxcfg::frmConfig *form = openConfig();
  QApplication::setActiveWindow(form);
  form->txtHold->setFocus();
  ASSERT_EQ(QApplication::focusWidget(), form->txtHold);
  form->txtHold->setText(QStringLiteral("abc"));
  MsgBoxRecorder::clear();
  QTabBar *tabs = form->SSTab1->tabBar();
  QTest::mouseClick(tabs, Qt::LeftButton, {},
                    tabs->tabRect(hoxcfg::frmConfig::TabActions).center());
  EXPECT_EQ(boxes(), QStringList{QStringLiteral("You must use numbers for TimeOuts!")});
  EXPECT_EQ(form->SSTab1->currentIndex(), int(hoxcfg::frmConfig::TabGeneral));
  EXPECT_EQ(QApplication::focusWidget(), form->txtHold);
  // The refused box stays visible because its tab was not left.
  EXPECT_TRUE(form->txtHold->isVisible());

  form->txtHold->setText(QStringLiteral("30"));
  MsgBoxRecorder::clear();
  QTest::mouseClick(tabs, Qt::LeftButton, {},
                    tabs->tabRect(hoxcfg::frmConfig::TabActions).center());
  EXPECT_TRUE(boxes().isEmpty()) << boxes().join('|').toStdString();
  EXPECT_EQ(form->SSTab1->currentIndex(), int(hoxcfg::frmConfig::TabActions));
  form->cmdApply->click();
  EXPECT_TRUE(form->SaveFlag());
  form->cmdCancel->click();
}

// Escape neither closes the window nor ends the program: the window has no cancel button.
TEST_F(Editor, EscapeDoesNotEndTheProgram) {
  // Escape pressed both on a control and on the window itself leaves the window open and raises no
  // box.
  hoxcfg::frmConfig *form = openConfig();
  QApplication::setActiveWindow(form);
  form->chkCIDAlways->setFocus();
  QTest::keyClick(form->chkCIDAlways, Qt::Key_Escape);
  QTest::keyClick(form, Qt::Key_Escape);
  EXPECT_TRUE(form->isVisible());
  EXPECT_FALSE(ended);
  EXPECT_TRUE(boxes().isEmpty()) << boxes().join('|').toStdString();
  form->cmdCancel->click();
  EXPECT_TRUE(ended);
}

// Choosing the alert option that is already chosen runs its handler: with "Pop" control screen
// only loaded and a sound device, the list is off and its Play button on until the option is
// chosen again.
TEST_F(Editor, AnAlertOptionChosenAgainRunsItsHandler) {
  // Options set so that the pop-up option alone is chosen at load. This requires a sound device,
  // which the assertion checks.
  execute(QStringLiteral("UPDATE Options SET InboundAlertPop = 0, InboundAlert = 0, "
                         "InboundPop = -1"));
  hoxcfg::frmConfig *form = openConfig();
  ASSERT_TRUE(hoxcfg::g_bSoundDevice);
  form->SSTab1->setCurrentIndex(hoxcfg::frmConfig::TabAlerts);
  ASSERT_TRUE(form->optAlertPop->isChecked());
  EXPECT_FALSE(form->cboAlertWav[0]->isEnabled());
  // After the load the Play button is still on beside a disabled list. Clicking the chosen option
  // again runs its handler and turns Play off too.
  EXPECT_TRUE(form->cmdPlayAlert[0]->isEnabled());
  // On the option's button, not beyond its text.
  QTest::mouseClick(form->optAlertPop, Qt::LeftButton, {},
                    QPoint(5, form->optAlertPop->height() / 2));
  EXPECT_TRUE(form->optAlertPop->isChecked());
  EXPECT_FALSE(form->cboAlertWav[0]->isEnabled());
  EXPECT_FALSE(form->cmdPlayAlert[0]->isEnabled());
  form->cmdCancel->click();
}

// The window's icon is HoxConfig's own picture, not the square drawn for a name with none.
TEST_F(Editor, TheWindowShowsHoxConfigsIcon) {
  // The icon must differ from the square drawn for an unknown name and from the "APPICON" picture,
  // and its top-left pixel must be transparent.
  hoxcfg::frmConfig *form = openConfig();
  const QImage icon = form->windowIcon().pixmap(32, 32).toImage();
  ASSERT_FALSE(icon.isNull());
  EXPECT_NE(icon, hox::HoxIcon(QStringLiteral("NO-SUCH-PICTURE")).pixmap(32, 32).toImage());
  EXPECT_NE(icon, hox::HoxIcon(QStringLiteral("APPICON")).pixmap(32, 32).toImage());
  EXPECT_EQ(icon.pixelColor(0, 0).alpha(), 0) << "drawn on a transparent ground";
  QDir().mkpath(QStringLiteral(HOXCFG_TEST_PICTURES));
  // Saved beside the window pictures for a look by eye.
  icon.save(QStringLiteral(HOXCFG_TEST_PICTURES "/CONFIG_icon.png"));
  form->cmdCancel->click();
}

TEST(Pictures, TheSplashWindow) {
  // With a HoxConfigProgram alive, the shared splash window is expected to show "HOX Config" as
  // its product name.
  hoxcfg::HoxConfigProgram program;
  hox::frmSplash splash;
  EXPECT_EQ(splash.lblProductName->text(), QStringLiteral("HOX Config"));
  cfgtest::SavePicture(&splash, QStringLiteral("_HoxConfig"));
}

} // namespace

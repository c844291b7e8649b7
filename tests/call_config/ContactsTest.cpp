// The ACH Contacts tab: the rules of Save as a table, and the tab driven through its controls
// against the working copy of a configuration window loaded from the simulator.

#include "tests/call_config/ConfigTestSupport.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTableView>
#include <QTest>

namespace {

using cfgtest::ConfigFixture;
using hoxcfg::frmConfig;
using Refusal = frmConfig::ContactRefusal;

// CheckContact runs with no window and no database. It takes the typed name and number, the
// current grid row, whether a new contact is being added and the grid's names in order, and
// returns the first refusal that applies. Each case therefore fixes both a rule and which rule
// wins when several apply.
TEST(ContactRules, SaveChecksInTheirOrder) {
  // Index 0 stands for grid row 1, the system contact; rows 2 and 3 are the two ordinary contacts
  // the Contacts fixture inserts.
  const QStringList names = {QStringLiteral("Unknown Caller"), QStringLiteral("Ann Lee"),
                             QStringLiteral("Bob Ray")};
  struct Case {
    const char *what;
    const char *name;
    const char *number;
    int row;
    // True when the typed values belong to a record being added rather than to the current row.
    bool adding;
    // The refusal CheckContact must return; None means Save may go ahead.
    Refusal expected;
  };
  // A blank name is reported before a blank number. Row 0 (no row current) counts as the system
  // row, but adding while row 1 is current is allowed. Names are compared trimmed and without
  // regard to case. A row's own name is skipped only when editing it, so "BOB RAY" on row 3
  // passes, while "bob ray" typed for a new record is a duplicate.
  const Case cases[] = {
      {"blank name", "   ", "555-0142", 2, false, Refusal::BlankName},
      {"blank name before blank number", "", "", 2, false, Refusal::BlankName},
      {"blank number", "Cy", "  ", 2, false, Refusal::BlankNumber},
      {"the system row", "Unknown Caller", "1", 1, false, Refusal::SystemContact},
      {"no row counts as the system row", "Someone", "1", 0, false, Refusal::SystemContact},
      {"a new contact while row 1 is current", "Cy", "1", 1, true, Refusal::None},
      {"another's name in another case", "ann LEE", "1", 3, false, Refusal::DuplicateName},
      {"another's name with blanks around", "  Bob Ray ", "1", 2, false, Refusal::DuplicateName},
      {"the contact keeps its own name", "BOB RAY", "1", 3, false, Refusal::None},
      {"a new contact with a stored name", "bob ray", "1", 3, true, Refusal::DuplicateName},
      {"a new contact named as the system row", "unknown caller", "1", 2, true,
       Refusal::DuplicateName},
      {"a fresh name", "Cy Young", "1", 2, false, Refusal::None},
  };
  // The case's description is streamed with each failure so the failing row names itself.
  for (const Case &c : cases)
    EXPECT_EQ(frmConfig::CheckContact(QString::fromLatin1(c.name), QString::fromLatin1(c.number),
                                      c.row, c.adding, names),
              c.expected)
        << c.what;
}

// The Contacts tests load their rows into the master database before each window opens. They then
// judge the tab by the working copy, because the tab's Save writes only there.
class Contacts : public ConfigFixture {
protected:
  void SetUp() override {
    ConfigFixture::SetUp();
    // If the base SetUp stopped on a failed assertion there is no database to insert into, so this
    // SetUp stops as well.
    if (HasFatalFailure())
      return;
    // Grid order after the system row: Ann (priority -1, a listed prompt) is row 2. Bob is row 3,
    // and his prompt and action are chosen to be absent from the editor's lists, so the tests can
    // show the "not in the list" handling.
    execute(QStringLiteral("INSERT INTO Contacts (Name, Phone, Priority, Prompt, Action) VALUES "
                           "('Ann Lee', '555-0142', -1, 'greeting.wav', 'Send to My Voicemail'), "
                           "('Bob Ray', '(212) 555-0100', 0, 'gone.wav', 'No Such Action')"));
  }

  // Opens the window and switches to the Contacts tab. Boxes raised during the load are cleared so
  // that each test sees only its own.
  frmConfig *openTab() {
    frmConfig *form = openConfig();
    // KillAppPending means the load failed and a timed program end is pending; the joined boxes
    // show why.
    EXPECT_FALSE(hoxcfg::KillAppPending()) << boxes().join('|').toStdString();
    form->SSTab1->setCurrentIndex(frmConfig::TabContacts);
    // Leaving the number box formats it: the window needs the focus.
    form->activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowActive(form));
    plat::ui::MsgBoxRecorder::clear();
    return form;
  }
  // A click on a grid row as the user makes it (1 = the first record).
  void clickRow(frmConfig *form, int row) {
    // Column 1 is clicked because column 0 is hidden, and QTableView gives a hidden column's cell
    // an empty rectangle, which would put the click at the wrong place.
    QTableView *grid = form->gridContacts;
    // Grid rows are counted from 1 here, so row 2 becomes model row 1.
    const QRect cell = grid->visualRect(grid->model()->index(row - 1, 1));
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, cell.center());
  }
  // A real mouse click, unlike click(), moves the focus onto the button, so the box being left
  // runs its leave handling first.
  void press(QPushButton *button) { QTest::mouseClick(button, Qt::LeftButton); }
  // The Contacts rows of the working copy, "Name|Phone|Priority|Prompt|Action", in table order.
  QStringList stored() {
    plat::db::Connection cn;
    // This reads the working copy (g_strConfigCopyDB), not HoxConfig.mdb. The tab's Save writes to
    // the copy, and the master changes only through Apply or Done.
    cn.open(hoxcfg::g_strConfigCopyDB);
    auto rs = cn.openRecordset(
        QStringLiteral("SELECT Name, Phone, Priority, Prompt, Action FROM Contacts"));
    QStringList rows;
    // Rows come back in table order, so value(1) is Ann and value(2) is Bob while nothing has been
    // deleted.
    for (; !rs.eof(); rs.moveNext()) {
      QStringList fields;
      for (int i = 0; i < 5; ++i)
        fields << rs.field(i).toString();
      rows << fields.join(QLatin1Char('|'));
    }
    // Empty when the table holds no rows.
    return rows;
  }
  // Titles of the boxes recorded since the last clear, in the same order as boxes().
  QStringList shownTitles() const {
    QStringList titles;
    for (const auto &box : plat::ui::MsgBoxRecorder::shown())
      titles << box.title;
    return titles;
  }
};

TEST_F(Contacts, TheTabShowsTheSystemRowAndTheRowsDetail) {
  frmConfig *form = openTab();
  EXPECT_EQ(form->GridRow(form->gridContacts), 1);
  EXPECT_EQ(form->txtContactName->text(), QStringLiteral("Unknown Caller"));
  EXPECT_EQ(form->cboContactPrompt->currentText(), QStringLiteral("None"));
  EXPECT_EQ(form->cboContactAction->currentText(), QStringLiteral("Send to My Voicemail"));
  EXPECT_EQ(form->cboContactPrompt->itemText(0), QStringLiteral("None"));
  // The hidden column 0 is the same one clickRow steps past.
  EXPECT_TRUE(form->gridContacts->isColumnHidden(0));
  // Model row 1 is Ann. Her stored priority of -1 is shown in column 3 as "True".
  EXPECT_EQ(form->gridContacts->model()->index(1, 3).data().toString(), QStringLiteral("True"));

  clickRow(form, 2);
  EXPECT_EQ(form->txtContactName->text(), QStringLiteral("Ann Lee"));
  EXPECT_EQ(form->txtContactNumber->text(), QStringLiteral("555-0142"));
  EXPECT_TRUE(form->chkContactPriority->isChecked());
  EXPECT_EQ(form->cboContactPrompt->currentText(), QStringLiteral("greeting.wav"));
  EXPECT_TRUE(boxes().isEmpty()) << boxes().join('|').toStdString();
  cfgtest::SavePicture(form, QStringLiteral("_contacts"));

  // A prompt no longer in the list and an action not offered show as stored, marked, and the
  // action is questioned.
  clickRow(form, 3);
  // Bob's stored prompt and action are shown as stored, with the marker added, instead of being
  // replaced by list entries.
  EXPECT_EQ(form->cboContactPrompt->currentText(), QStringLiteral("gone.wav (not in the list)"));
  EXPECT_EQ(form->cboContactAction->currentText(),
            QStringLiteral("No Such Action (not in the list)"));
  EXPECT_EQ(boxes(),
            QStringList{QStringLiteral("Missing Action on Contact! Please Assign an Action.")});
  EXPECT_EQ(shownTitles(), QStringList{QStringLiteral("Configuration Error")});

  // Saving it without an edit stores both back unchanged.
  press(form->cmdSaveContact);
  // value(2) is Bob's row, the third in table order; value() gives an empty string rather than
  // failing if the row is gone.
  EXPECT_EQ(stored().value(2), QStringLiteral("Bob Ray|(212) 555-0100|0|gone.wav|No Such Action"));
}

// After New the name box is blank and no action is chosen (-1). Save still stores "Send to My
// Voicemail" and prompt None. The name is stored trimmed, and the number typed as " 2125550199 "
// is stored as "(212) 555-0199" once the box is left.
TEST_F(Contacts, ANewContactIsStoredWithItsNumberFormattedAndDefaults) {
  frmConfig *form = openTab();
  press(form->cmdNewContact);
  EXPECT_TRUE(form->AddingContact());
  EXPECT_TRUE(form->txtContactName->text().isEmpty());
  EXPECT_EQ(form->cboContactAction->currentIndex(), -1);
  QTest::keyClicks(form->txtContactName, QStringLiteral("  Cy Young  "));
  // The number box must actually hold the focus so that pressing Save makes it lose the focus and
  // format its text; the assertion catches a platform that did not move the focus.
  form->txtContactNumber->setFocus();
  ASSERT_EQ(QApplication::focusWidget(), form->txtContactNumber);
  QTest::keyClicks(form->txtContactNumber, QStringLiteral(" 2125550199 "));
  press(form->cmdSaveContact);

  EXPECT_TRUE(boxes().isEmpty()) << boxes().join('|').toStdString();
  EXPECT_FALSE(form->AddingContact());
  // value(3) is the fourth row: system contact, Ann, Bob, then the new one.
  EXPECT_EQ(stored().value(3).toStdString(), "Cy Young|(212) 555-0199|0|None|Send to My Voicemail");
  // After the save the grid moves to the new record, row 4.
  EXPECT_EQ(form->GridRow(form->gridContacts), 4);
  EXPECT_EQ(form->txtContactName->text(), QStringLiteral("Cy Young"));
  EXPECT_TRUE(logText().contains(QLatin1String("frmConfig.cmdSaveContact_Click, Contact Saved.")));
  // The tab never sets the save flag: the master copy is untouched.
  EXPECT_FALSE(form->SaveFlag());
  // Three rows in the master are the system contact, Ann and Bob, so the new contact reached only
  // the working copy.
  EXPECT_EQ(value(QStringLiteral("SELECT COUNT(*) FROM Contacts")).toInt(), 3);
}

TEST_F(Contacts, SaveRefusesAndKeepsTheTableAsItWas) {
  frmConfig *form = openTab();
  // Taken once: every case is refused, so the table must equal this snapshot after each one.
  const QStringList before = stored();
  struct Case {
    const char *what;
    int row;
    const char *name;
    const char *number;
    const char *text;
    const char *title;
  };
  const Case cases[] = {
      {"blank name", 2, "   ", "555-0142", "Each Contact Must Have a Non-Blank Name!",
       "Error Updating Configuration"},
      {"blank number", 2, "Ann Lee", " ", "Each Contact Must Have a Non-Blank Phone Number!",
       "Error Updating Configuration"},
      {"name of another in another case", 2, "BOB ray", "555-0142",
       "Each Contact Must Have a Unique Name!", "Error Updating Configuration"},
      {"the system row", 1, "Changed", "555",
       "This Contact is Used by the System, Modification is "
       "Not Allowed.",
       "Restricted Contact"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    // The row is clicked before the boxes are cleared, so any box the row's load raises is not
    // counted as the refusal.
    clickRow(form, c.row);
    plat::ui::MsgBoxRecorder::clear();
    form->txtContactName->setText(QString::fromLatin1(c.name));
    form->txtContactNumber->setText(QString::fromLatin1(c.number));
    press(form->cmdSaveContact);
    EXPECT_EQ(boxes(), QStringList{QString::fromLatin1(c.text)});
    EXPECT_EQ(shownTitles(), QStringList{QString::fromLatin1(c.title)});
    // A refused Save leaves every row of the working copy as it was, including the row that was
    // edited.
    EXPECT_EQ(stored(), before);
  }
  // The system row's refusal puts its values back in the detail.
  EXPECT_EQ(form->txtContactName->text(), QStringLiteral("Unknown Caller"));
}

TEST_F(Contacts, DeleteRemovesAtOnceButNeverTheSystemRowOrWhileAdding) {
  frmConfig *form = openTab();
  // Right after the load the system row is current, so this first Delete is refused.
  press(form->cmdDeleteContact);
  EXPECT_EQ(boxes(), QStringList{QStringLiteral("This Contact is Used by the System, Deletion is "
                                                "Not Allowed.")});
  EXPECT_EQ(stored().size(), 3);

  // New, then Delete: the new contact is dropped and nothing is deleted.
  clickRow(form, 2);
  press(form->cmdNewContact);
  plat::ui::MsgBoxRecorder::clear();
  press(form->cmdDeleteContact);
  EXPECT_EQ(boxes(), QStringList{QStringLiteral("Add New Contact Process Cancelled!")});
  // OKOnly marks the cancellation notice as information only, not a question.
  EXPECT_EQ(plat::ui::MsgBoxRecorder::shown()[0].flags, int(plat::ui::OKOnly));
  EXPECT_FALSE(form->AddingContact());
  EXPECT_EQ(stored().size(), 3);

  // New, then a click in the grid: the clicked row is shown.
  press(form->cmdNewContact);
  plat::ui::MsgBoxRecorder::clear();
  // A grid click while adding also cancels the add, and then loads the clicked row.
  clickRow(form, 3);
  EXPECT_EQ(boxes().value(0), QStringLiteral("Add New Contact Process Cancelled!"));
  EXPECT_EQ(form->txtContactName->text(), QStringLiteral("Bob Ray"));

  clickRow(form, 2);
  plat::ui::MsgBoxRecorder::clear();
  // Deleting Ann asks nothing. Row 3 (Bob) moves up and becomes current, and loading his detail
  // raises the box about his action.
  press(form->cmdDeleteContact);
  // Deleted without a question; the next row's detail follows (its action is not offered).
  EXPECT_EQ(boxes(),
            QStringList{QStringLiteral("Missing Action on Contact! Please Assign an Action.")});
  const QStringList rows = stored();
  ASSERT_EQ(rows.size(), 2);
  // rows[1] is Bob now that Ann, formerly rows[1], is gone.
  EXPECT_TRUE(rows[1].startsWith(QLatin1String("Bob Ray|")));
  EXPECT_EQ(form->txtContactName->text(), QStringLiteral("Bob Ray"));
}

} // namespace

// Stored and typed values in HoxConfig's editor: values of HoxConfig.mdb longer than their boxes
// or outside their ranges go back unchanged through Done and Save without an edit; typed text
// that HoxClient could not put in a message is refused where it is typed, naming the box.

#include "tests/call_config/ConfigTestSupport.h"

#include "platform/ui/StoredValues.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTableView>
#include <QTest>

namespace {

using cfgtest::ConfigFixture;
using hoxcfg::frmConfig;

const QString kLongName = QStringLiteral("A contact name of forty-five characters, long");
const QString kLongNumber = QStringLiteral("1 (212) 555-0100 extension 4242");

class StoredValues : public ConfigFixture {
protected:
  void SetUp() override {
    ConfigFixture::SetUp();
    if (HasFatalFailure())
      return;
    execute(QStringLiteral("INSERT INTO Contacts (Name, Phone, Priority, Prompt, Action) VALUES "
                           "(?, ?, 0, 'None', 'Send to My Voicemail')"),
            {kLongName, kLongNumber});
  }
  frmConfig *open() {
    frmConfig *form = openConfig();
    EXPECT_FALSE(hoxcfg::KillAppPending()) << boxes().join('|').toStdString();
    form->activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowActive(form));
    plat::ui::MsgBoxRecorder::clear();
    return form;
  }
  void clickContact(frmConfig *form, int row) {
    form->SSTab1->setCurrentIndex(frmConfig::TabContacts);
    QTableView *grid = form->gridContacts;
    const QRect cell = grid->visualRect(grid->model()->index(row - 1, 1));
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, cell.center());
  }
  QString contactsCopy(const QString &column) {
    plat::db::Connection cn;
    cn.open(hoxcfg::g_strConfigCopyDB);
    auto rs = cn.openRecordset(QStringLiteral("SELECT %1 FROM Contacts WHERE Name <> "
                                              "'Unknown Caller'")
                                   .arg(column));
    return rs.eof() ? QString() : rs.field(0).toString();
  }
};

// Every limited box of the editor restrains typing only.
TEST_F(StoredValues, EveryLimitedBoxOfTheEditorRestrainsTypingOnly) {
  frmConfig *form = open();
  for (QLineEdit *box : form->findChildren<QLineEdit *>()) {
    if (qobject_cast<QComboBox *>(box->parentWidget()))
      continue;
    EXPECT_TRUE(box->maxLength() == 32767 || plat::ui::limitsTypingOnly(box))
        << box->objectName().toStdString();
  }
  for (QLineEdit *box : {form->txtNoAnswer, form->txtHold, form->txtAlertDNDTimeout,
                         form->txtContactName, form->txtContactNumber})
    EXPECT_TRUE(plat::ui::limitsTypingOnly(box)) << box->objectName().toStdString();
}

// Time-outs beyond their boxes and ranges: shown whole, put to the user at Done and kept.
TEST_F(StoredValues, TimeOutsOutsideTheirRangesAreAskedAboutAndKept) {
  execute(QStringLiteral("UPDATE Options SET NoAnswerTimeOut = 1234567890, HoldTimeOut = 0, "
                         "DNDAlertTimer = '1440'"));
  frmConfig *form = open();
  EXPECT_EQ(form->txtNoAnswer->text(), QStringLiteral("1234567890"));
  EXPECT_EQ(form->txtHold->text(), QStringLiteral("0"));
  EXPECT_EQ(form->txtAlertDNDTimeout->text(), QStringLiteral("1440"));
  form->cmdOk->click();
  ASSERT_TRUE(ended) << boxes().join('|').toStdString();
  // The three questions, then the notice that HoxClient takes the change at its next start.
  ASSERT_EQ(boxes().size(), 4) << boxes().join('|').toStdString();
  EXPECT_EQ(boxes()[0], QStringLiteral("The No answer timeout holds 1234567890 as stored, outside "
                                       "1 to 999999999. Keep it as it is?"));
  EXPECT_TRUE(boxes()[2].startsWith(QLatin1String("The DND alert timer holds 1440")));
  EXPECT_EQ(value(QStringLiteral("SELECT NoAnswerTimeOut FROM Options")).toLongLong(), 1234567890);
  EXPECT_EQ(value(QStringLiteral("SELECT HoldTimeOut FROM Options")).toInt(), 0);
  EXPECT_EQ(value(QStringLiteral("SELECT DNDAlertTimer FROM Options")).toString(),
            QStringLiteral("1440"));
}

TEST_F(StoredValues, AnsweringNoKeepsTheEditorOpenOnTheBox) {
  execute(QStringLiteral("UPDATE Options SET HoldTimeOut = 0"));
  frmConfig *form = open();
  plat::ui::MsgBoxRecorder::answerNext(plat::ui::No);
  form->cmdOk->click();
  EXPECT_FALSE(ended);
  EXPECT_TRUE(form->isVisible());
  EXPECT_EQ(boxes().size(), 1);
}

// Options without a value: the start goes on, names them once and shows the defaults of a new
// configuration; Done without an edit keeps them Null, which both programs read so.
TEST_F(StoredValues, NullOptionsShowTheDefaultsAndTheStartGoesOn) {
  execute(QStringLiteral("UPDATE Options SET NoAnswerTimeOut = NULL, AutoMin = NULL, "
                         "CallRoutingMode = NULL, InboundAlertWav = NULL, DNDAlertTimer = NULL"));
  frmConfig *form = openConfig();
  EXPECT_FALSE(hoxcfg::KillAppPending());
  ASSERT_EQ(boxes().size(), 1) << boxes().join('|').toStdString();
  EXPECT_TRUE(boxes()[0].endsWith(
      QLatin1String("NoAnswerTimeOut, CallRoutingMode, AutoMin, InboundAlertWav, DNDAlertTimer")))
      << boxes()[0].toStdString();
  EXPECT_EQ(form->txtNoAnswer->text(), QStringLiteral("30"));
  EXPECT_TRUE(form->optRouting[0]->isChecked());
  plat::ui::MsgBoxRecorder::clear();
  form->cmdOk->click();
  ASSERT_TRUE(ended) << boxes().join('|').toStdString();
  for (const char *column :
       {"NoAnswerTimeOut", "AutoMin", "CallRoutingMode", "InboundAlertWav", "DNDAlertTimer"})
    EXPECT_TRUE(value(QStringLiteral("SELECT %1 FROM Options").arg(QLatin1String(column))).isNull())
        << column;
}

// Options the editor cannot show (a switch outside -1 to 2, a routing mode without its button, a
// time-out that is no number): named once in the same box as the Nulls, shown as a new
// configuration's, and the start goes on; Done without an edit keeps them as stored.
TEST_F(StoredValues, UnreadableOptionsShowTheDefaultsAndTheStartGoesOn) {
  execute(QStringLiteral("UPDATE Options SET AutoMin = 3, RecordAlways = 5, CallRoutingMode = 7, "
                         "HoldTimeOut = 'soon', DNDAlertTimer = NULL"));
  frmConfig *form = openConfig();
  EXPECT_FALSE(hoxcfg::KillAppPending());
  EXPECT_TRUE(form->isVisible());
  ASSERT_EQ(boxes().size(), 1) << boxes().join('|').toStdString();
  EXPECT_TRUE(boxes()[0].endsWith(
      QLatin1String("HoldTimeOut, RecordAlways, CallRoutingMode, AutoMin, DNDAlertTimer")))
      << boxes()[0].toStdString();
  EXPECT_EQ(form->txtHold->text(), QStringLiteral("120"));
  EXPECT_TRUE(form->optRouting[0]->isChecked());
  EXPECT_FALSE(form->chkAutoMin->isChecked());
  EXPECT_FALSE(form->chkRecordAlways->isChecked());
  EXPECT_TRUE(logText().contains(QLatin1String(
      "Options Column CallRoutingMode is Outside its Range, Shown as the Value of a New "
      "Configuration")));
  plat::ui::MsgBoxRecorder::clear();
  form->cmdOk->click();
  ASSERT_TRUE(ended) << boxes().join('|').toStdString();
  EXPECT_EQ(value(QStringLiteral("SELECT HoldTimeOut FROM Options")).toString(),
            QStringLiteral("soon"));
  EXPECT_EQ(value(QStringLiteral("SELECT AutoMin FROM Options")).toInt(), 3);
  EXPECT_EQ(value(QStringLiteral("SELECT RecordAlways FROM Options")).toInt(), 5);
  EXPECT_EQ(value(QStringLiteral("SELECT CallRoutingMode FROM Options")).toInt(), 7);
}

// A value shown as a new configuration's that the user changes is stored as changed.
TEST_F(StoredValues, AnOptionShownAsANewConfigurationsThatTheUserChangesIsStored) {
  execute(QStringLiteral("UPDATE Options SET AutoMin = 7, CallRoutingMode = NULL"));
  frmConfig *form = open();
  form->chkAutoMin->setChecked(true);
  form->optRouting[2]->setChecked(true);
  form->cmdOk->click();
  ASSERT_TRUE(ended) << boxes().join('|').toStdString();
  EXPECT_EQ(value(QStringLiteral("SELECT AutoMin FROM Options")).toInt(), 1);
  EXPECT_EQ(value(QStringLiteral("SELECT CallRoutingMode FROM Options")).toInt(), 2);
}

// A contact longer than its boxes: shown whole and saved back whole without an edit.
TEST_F(StoredValues, AContactLongerThanItsBoxesIsSavedBackWhole) {
  frmConfig *form = open();
  clickContact(form, 2);
  EXPECT_EQ(form->txtContactName->text(), kLongName);
  EXPECT_EQ(form->txtContactNumber->text(), kLongNumber);
  QTest::mouseClick(form->cmdSaveContact, Qt::LeftButton);
  EXPECT_TRUE(boxes().isEmpty()) << boxes().join('|').toStdString();
  EXPECT_EQ(contactsCopy(QStringLiteral("Name")), kLongName);
  EXPECT_EQ(contactsCopy(QStringLiteral("Phone")), kLongNumber);
}

// A button label longer than the label's limit: shown whole and saved back whole.
TEST_F(StoredValues, AButtonLabelLongerThanItsLimitIsSavedBackWhole) {
  const QString label = QStringLiteral("Forty characters of label,\r\nand more");
  execute(QStringLiteral("UPDATE Buttons SET Label = ?, Prompt = 'None', Action = 'Send to My "
                         "Voicemail' WHERE Number = 1"),
          {label});
  frmConfig *form = open();
  form->SSTab1->setCurrentIndex(frmConfig::TabButtons);
  form->SetGridRow(form->gridButtons, 1);
  form->gridButtons_Click();
  EXPECT_EQ(form->txtButtonLabel->toPlainText(), QString(label).replace("\r\n", "\n"));
  form->cmdSaveButton->click();
  EXPECT_TRUE(boxes().isEmpty()) << boxes().join('|').toStdString();
  plat::db::Connection cn;
  cn.open(hoxcfg::g_strConfigCopyDB);
  auto rs = cn.openRecordset(QStringLiteral("SELECT Label FROM Buttons WHERE Number = 1"));
  ASSERT_FALSE(rs.eof());
  EXPECT_EQ(rs.field(0).toString(), label);
}

// Every typed box whose value HoxClient puts in a message: outside Windows-1252 or with the
// message separator, it is refused at Save, naming the box, and nothing is stored.
TEST_F(StoredValues, TypedBoxesRefuseWhatAMessageCannotCarry) {
  struct Case {
    const char *box;
    const char *name;
  };
  const Case cases[] = {{"txtContactName", "contact name"},
                        {"txtContactNumber", "phone number"},
                        {"txtActionName", "action name"}};
  const QString texts[] = {QStringLiteral("\u0141\u00f3d\u017a"), QStringLiteral("a\u00b6b")};
  frmConfig *form = open();
  for (const Case &c : cases) {
    for (const QString &text : texts) {
      SCOPED_TRACE(std::string(c.box) + " " + text.toStdString());
      plat::ui::MsgBoxRecorder::clear();
      const bool contact = QLatin1String(c.box).startsWith(QLatin1String("txtContact"));
      if (contact) {
        clickContact(form, 2);
      } else {
        form->SSTab1->setCurrentIndex(frmConfig::TabActions);
        QTest::mouseClick(form->cmdNewAction, Qt::LeftButton);
      }
      auto *box = form->findChild<QLineEdit *>(QLatin1String(c.box));
      ASSERT_NE(box, nullptr);
      box->setText(text);
      QTest::mouseClick(contact ? form->cmdSaveContact : form->cmdSaveAction, Qt::LeftButton);
      ASSERT_FALSE(boxes().isEmpty());
      EXPECT_EQ(boxes()[0], QStringLiteral("The ") + QLatin1String(c.name) +
                                QStringLiteral(" holds a character that cannot be stored."));
      EXPECT_EQ(contactsCopy(QStringLiteral("Name")), kLongName);
      box->setText(contact ? kLongName : QString());
    }
  }
}

// A prompt, action, data or sound the editor's lists lack (deleted since, or a hand-edited
// HoxConfig.mdb): shown as stored, marked as not in the list, and back in HoxConfig.mdb unchanged
// after the row's Save and Done without an edit.
TEST_F(StoredValues, ChoicesTheListsLackGoBackAsStored) {
  execute(QStringLiteral("INSERT INTO Actions (Name, Function, Data, Interactive, FIndex) VALUES "
                         "('Old script', 'Send To Command File', 'gone.cmd', 0, 3)"));
  execute(QStringLiteral("UPDATE Contacts SET Prompt = 'gone.vox', Action = 'Gone action' WHERE "
                         "Name = ?"),
          {kLongName});
  execute(QStringLiteral("UPDATE Buttons SET Label = 'Desk', Prompt = 'gone.vox', Action = "
                         "'Gone action' WHERE Number = 1"));
  execute(QStringLiteral("UPDATE Options SET MissedAlertWav = 'gone.wav'"));
  struct Case {
    const char *combo;
    const char *query;
    const char *stored;
  };
  const Case cases[] = {
      {"cboContactPrompt", "SELECT Prompt FROM Contacts WHERE Name = ?", "gone.vox"},
      {"cboContactAction", "SELECT Action FROM Contacts WHERE Name = ?", "Gone action"},
      {"cboButtonPrompt", "SELECT Prompt FROM Buttons WHERE Number = 1", "gone.vox"},
      {"cboButtonAction", "SELECT Action FROM Buttons WHERE Number = 1", "Gone action"},
      {"cboActionData", "SELECT Data FROM Actions WHERE Name = 'Old script'", "gone.cmd"},
      {"cboAlertWav_1", "SELECT MissedAlertWav FROM Options", "gone.wav"},
  };
  frmConfig *form = open();
  const auto shows = [&](const Case &c) {
    SCOPED_TRACE(c.combo);
    auto *combo = form->findChild<QComboBox *>(QLatin1String(c.combo));
    ASSERT_NE(combo, nullptr);
    EXPECT_EQ(combo->currentText(), QLatin1String(c.stored) + QStringLiteral(" (not in the list)"));
    EXPECT_TRUE(plat::ui::isUnlistedChoice(combo));
    EXPECT_EQ(plat::ui::choiceValue(combo), QLatin1String(c.stored));
  };
  shows(cases[5]);
  clickContact(form, 2);
  shows(cases[0]);
  shows(cases[1]);
  QTest::mouseClick(form->cmdSaveContact, Qt::LeftButton);
  form->SSTab1->setCurrentIndex(frmConfig::TabButtons);
  form->SetGridRow(form->gridButtons, 1);
  form->gridButtons_Click();
  shows(cases[2]);
  shows(cases[3]);
  form->cmdSaveButton->click();
  form->SSTab1->setCurrentIndex(frmConfig::TabActions);
  form->SetGridRow(form->gridActions, form->m_rsActions.recordCount());
  form->gridActions_Click();
  EXPECT_EQ(form->txtActionName->text(), QStringLiteral("Old script"));
  shows(cases[4]);
  QTest::mouseClick(form->cmdSaveAction, Qt::LeftButton);
  plat::ui::MsgBoxRecorder::clear();
  form->cmdOk->click();
  ASSERT_TRUE(ended) << boxes().join('|').toStdString();
  for (const Case &c : cases)
    EXPECT_EQ(value(QLatin1String(c.query), QLatin1String(c.query).contains(u'?')
                                                ? QVariantList{kLongName}
                                                : QVariantList{})
                  .toString(),
              QLatin1String(c.stored))
        << c.combo;
}

} // namespace

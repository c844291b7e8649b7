// HoxConfig's editor over every stored value of HoxConfig.mdb, generated from its schema: for
// each case the editor starts, every tab and every row of its grids is opened, and Done without
// an edit leaves every table as it was, but for what the editor writes by design (its own place
// in Positions and the system action's mailbox); an empty table is shown, and stored by Done, as
// a new configuration holds it. The cases follow as named tests.

#include "tests/call_client/link/StoredRowCases.h"
#include "tests/call_config/ConfigTestSupport.h"

#include "call_client/link/frmLogin.h"
#include "call_client/link/modConfigDatabase.h"
#include "platform/ui/StoredValues.h"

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
using storedrows::Case;

// What a Done writes by design: the editor's own place, and the system action's Data, which
// every start sets to the user's mailbox.
bool WrittenByTheEditor(const QString &table, int row, const QString &column) {
  if (table == QLatin1String("Positions"))
    return column.startsWith(QLatin1String("frmConfig"));
  return table == QLatin1String("Actions") && row == 1 && column == QLatin1String("Data");
}

class EditorRows : public ConfigFixture {
protected:
  static void prepare(const std::function<void(plat::db::Connection &)> &change) {
    storedrows::PrepareRows(change);
  }
  // Opens the editor, every tab and every row of its grids, as a user looking through them.
  frmConfig *openAndLookThrough() {
    frmConfig *form = openConfig();
    if (hoxcfg::KillAppPending() || ended)
      return nullptr;
    for (int tab = frmConfig::TabGeneral; tab <= frmConfig::TabButtons; ++tab) {
      form->SSTab1->setCurrentIndex(tab);
      QTableView *grid = tab == frmConfig::TabActions    ? form->gridActions
                         : tab == frmConfig::TabContacts ? form->gridContacts
                         : tab == frmConfig::TabButtons  ? form->gridButtons
                                                         : nullptr;
      if (grid == nullptr)
        continue;
      for (int row = 0; row < grid->model()->rowCount(); ++row) {
        const QModelIndex cell = grid->model()->index(row, 1);
        grid->scrollTo(cell);
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->visualRect(cell).center());
        if (hoxcfg::KillAppPending() || ended)
          return nullptr;
      }
    }
    form->SSTab1->setCurrentIndex(frmConfig::TabGeneral);
    return form;
  }
  // Done without an edit: true when the program ended as a success.
  bool done(frmConfig *form) {
    form->cmdOk->click();
    return ended && exitCode == 0;
  }
  QString report() const {
    return boxes().join(QLatin1Char('|')) + QLatin1Char('\n') + QString::fromStdString(errors());
  }
};

class GeneratedRows : public EditorRows, public ::testing::WithParamInterface<Case> {};

TEST_P(GeneratedRows, DoneWithoutAnEditKeepsEveryTable) {
  const Case &c = GetParam();
  prepare([&c](plat::db::Connection &cn) { storedrows::Apply(cn, c); });
  storedrows::Snapshot before = storedrows::Take(hox::g_strConfigDB);
  if (c.empty)
    storedrows::ExpectNewRows(before, c, hox::g_strTempPath);
  // A button whose Number does not read (button 2's) leaves its number without a row: Done
  // stores a new configuration's blank button 2 besides the odd row, which stays as stored.
  if (c.table == QLatin1String("Buttons") && c.column == QLatin1String("Number"))
    before[c.table].append(storedrows::NewConfiguration(hox::g_strTempPath).value(c.table).at(1));
  frmConfig *form = openAndLookThrough();
  ASSERT_NE(form, nullptr) << report().toStdString();
  for (const QString &box : boxes())
    EXPECT_FALSE(box.contains(QLatin1String("Error"))) << box.toStdString();
  ASSERT_TRUE(done(form)) << report().toStdString();
  const QStringList changed = storedrows::Differences(
      before, storedrows::Take(hox::g_strConfigDB),
      [&c](const QString &table, int row, const QString &column) {
        return WrittenByTheEditor(table, row, column) ||
               (c.empty && table == c.table && storedrows::IsKey(table, column));
      });
  EXPECT_TRUE(changed.isEmpty()) << changed.join(QLatin1Char('\n')).toStdString();
}

// The extension and the switchboard's address and port are the user's own: the login stores
// them, and the Options row of an empty table, before the editor starts (LoginTest, the login
// rows below and the call window's generated test cover them).
std::vector<Case> EditorCases() {
  return storedrows::Cases([](const QString &table, const QString &column) {
    if (table != QLatin1String("Options"))
      return true;
    if (column.isEmpty())
      return false;
    const hox::config::Column *c =
        hox::config::ColumnNamed(*hox::config::TableNamed(QStringLiteral("Options")), column);
    return !c->own;
  });
}

INSTANTIATE_TEST_SUITE_P(Schema, GeneratedRows, ::testing::ValuesIn(EditorCases()),
                         [](const ::testing::TestParamInfo<Case> &info) {
                           return info.param.name;
                         });

// The cases.

// An empty Positions table: the editor starts, Done stores, with a new configuration's row.
TEST_F(EditorRows, AnEmptyPositionsTableGetsANewRowAndDoneStores) {
  prepare([](plat::db::Connection &cn) { cn.execute(QStringLiteral("DELETE FROM Positions")); });
  frmConfig *form = openAndLookThrough();
  ASSERT_NE(form, nullptr) << report().toStdString();
  ASSERT_EQ(boxes().filter(QStringLiteral("Positions")).size(), 1) << report().toStdString();
  ASSERT_TRUE(done(form)) << report().toStdString();
  EXPECT_TRUE(boxes().filter(QStringLiteral("Changes Will Not Be Saved")).isEmpty())
      << report().toStdString();
  EXPECT_EQ(value(QStringLiteral("SELECT COUNT(*) FROM Positions")).toInt(), 1);
  EXPECT_EQ(value(QStringLiteral("SELECT frmMainLeft FROM Positions")).toDouble(), 0.0);
}

// An empty Actions table, or one lacking the system action or holding it after another row: the
// editor starts with the system action first, named once; a close without saving leaves the
// file as it was but for the window's place, and Done stores the system action first with the
// user's mailbox, the user's action as it was.
TEST_F(EditorRows, AnEmptyActionsTableStartsBothProgramsWithANewConfigurationsActions) {
  for (const auto &row : storedrows::kActionsLackingCases) {
    for (const bool save : {false, true}) {
      SCOPED_TRACE(std::string(row.name) + (save ? ", Done" : ", Cancel"));
      ended = false;
      config.reset();
      plat::ui::MsgBoxRecorder::clear();
      QFile::remove(hox::g_strConfigDB);
      hox::CreateConfigDatabase(hox::g_strConfigDB);
      setLogin();
      prepare([&row](plat::db::Connection &cn) { cn.execute(QLatin1String(row.statement)); });
      const storedrows::Snapshot before = storedrows::Take(hox::g_strConfigDB);
      frmConfig *form = openAndLookThrough();
      ASSERT_NE(form, nullptr) << report().toStdString();
      EXPECT_EQ(boxes().filter(QStringLiteral("Actions")).size(), 1) << report().toStdString();
      for (const QString &box : boxes())
        EXPECT_FALSE(box.contains(QLatin1String("Error"))) << box.toStdString();
      if (!save) {
        form->cmdCancel->click();
        EXPECT_TRUE(ended);
        // But for the window's place, which every close stores.
        const QStringList changed =
            storedrows::Differences(before, storedrows::Take(hox::g_strConfigDB),
                                    [](const QString &table, int, const QString &column) {
                                      return table == QLatin1String("Positions") &&
                                             column.startsWith(QLatin1String("frmConfig"));
                                    });
        EXPECT_TRUE(changed.isEmpty()) << changed.join(QLatin1Char('\n')).toStdString();
        continue;
      }
      ASSERT_TRUE(done(form)) << report().toStdString();
      EXPECT_EQ(value(QStringLiteral("SELECT Name FROM Actions ORDER BY ActionID")).toString(),
                QStringLiteral("Send to My Voicemail"));
      EXPECT_EQ(value(QStringLiteral("SELECT Data FROM Actions ORDER BY ActionID")).toString(),
                QStringLiteral("101"));
      EXPECT_EQ(value(QStringLiteral("SELECT COUNT(*) FROM Actions WHERE Name = ?"),
                      {QStringLiteral("Send to My Voicemail")})
                    .toInt(),
                1);
      EXPECT_EQ(value(QStringLiteral("SELECT Data FROM Actions WHERE Name = 'Desk 200'")),
                row.desk ? QVariant(QStringLiteral("200")) : QVariant());
    }
  }
}

// Null alerts and alert sounds show what a new configuration holds (off, the four wave names);
// Done without an edit keeps them Null, which both programs read so.
TEST_F(EditorRows, NullAlertsShowANewConfigurationsValuesAndStayNull) {
  prepare([](plat::db::Connection &cn) {
    cn.execute(QStringLiteral("UPDATE Options SET MissedAlert = NULL, DNDAlert = NULL, "
                              "MessageAlert = NULL, InboundAlertWav = NULL, MissedAlertWav = NULL, "
                              "DNDAlertWav = NULL, MessageAlertWav = NULL"));
  });
  frmConfig *form = openAndLookThrough();
  ASSERT_NE(form, nullptr) << report().toStdString();
  EXPECT_FALSE(form->chkAlertPlayMissed->isChecked());
  EXPECT_FALSE(form->chkAlertPlayDND->isChecked());
  EXPECT_FALSE(form->chkAlertPlayMessage->isChecked());
  const QStringList sounds{QStringLiteral("Inbound.wav"), QStringLiteral("Missed.wav"),
                           QStringLiteral("DNDReminder.wav"), QStringLiteral("Message.wav")};
  for (int i = 0; i < 4; ++i)
    EXPECT_EQ(plat::ui::choiceValue(form->cboAlertWav[size_t(i)]), sounds[i]);
  ASSERT_TRUE(done(form)) << report().toStdString();
  for (const char *column : {"MissedAlert", "DNDAlert", "MessageAlert", "InboundAlertWav",
                             "MissedAlertWav", "DNDAlertWav", "MessageAlertWav"})
    EXPECT_TRUE(value(QStringLiteral("SELECT %1 FROM Options").arg(QLatin1String(column))).isNull())
        << column;
}

// An alert switched on by the user is stored; the others stay as they were.
TEST_F(EditorRows, AnAlertTheUserSwitchesOnIsStoredAndTheOthersStayNull) {
  prepare([](plat::db::Connection &cn) {
    cn.execute(QStringLiteral("UPDATE Options SET MissedAlert = NULL, DNDAlert = NULL"));
  });
  frmConfig *form = openAndLookThrough();
  ASSERT_NE(form, nullptr) << report().toStdString();
  form->SSTab1->setCurrentIndex(frmConfig::TabAlerts);
  QTest::mouseClick(form->chkAlertPlayMissed, Qt::LeftButton, {},
                    QPoint(4, form->chkAlertPlayMissed->height() / 2));
  ASSERT_TRUE(form->chkAlertPlayMissed->isChecked());
  ASSERT_TRUE(done(form)) << report().toStdString();
  EXPECT_EQ(value(QStringLiteral("SELECT MissedAlert FROM Options")).toInt(), 1);
  EXPECT_TRUE(value(QStringLiteral("SELECT DNDAlert FROM Options")).isNull());
}

// An action whose FIndex is Null or outside 0 to 6: named once at the start, clicking it shows
// the function its row names, and the editor goes on.
TEST_F(EditorRows, AnActionWithANullOrOddFIndexShowsItsFunctionAndTheEditorGoesOn) {
  for (const QVariant &stored : {QVariant(), QVariant(9), QVariant(-1)}) {
    SCOPED_TRACE(stored.toString().toStdString());
    prepare([&stored](plat::db::Connection &cn) {
      cn.execute(QStringLiteral("UPDATE Actions SET FIndex = ? WHERE Name = 'Desk 200'"), {stored});
    });
    frmConfig *form = openAndLookThrough();
    ASSERT_NE(form, nullptr) << report().toStdString();
    ASSERT_EQ(boxes().filter(QStringLiteral("Actions row 2: FIndex")).size(), 1)
        << report().toStdString();
    form->SSTab1->setCurrentIndex(frmConfig::TabActions);
    form->SetGridRow(form->gridActions, 2);
    form->gridActions_Click();
    EXPECT_EQ(form->cboActionFunction->currentText(), QStringLiteral("Transfer to Extension"));
    EXPECT_TRUE(form->isVisible());
    ASSERT_TRUE(done(form)) << report().toStdString();
    EXPECT_EQ(value(QStringLiteral("SELECT quote(FIndex) FROM Actions WHERE Name = 'Desk 200'"))
                  .toString(),
              stored.isValid() ? stored.toString() : QStringLiteral("NULL"));
    ended = false;
    config.reset();
    plat::ui::MsgBoxRecorder::clear();
    execute(QStringLiteral("DELETE FROM Actions WHERE Name = 'Desk 200'"));
    execute(QStringLiteral("DELETE FROM Contacts WHERE Name = 'Jane Roe'"));
  }
}

// A stored time-out outside its range is kept when the focus passes through its box: only a
// typed value is checked where it is typed.
TEST_F(EditorRows, AStoredTimeOutOutsideItsRangeSurvivesTheFocusPassingThrough) {
  prepare([](plat::db::Connection &cn) {
    cn.execute(QStringLiteral("UPDATE Options SET HoldTimeOut = 0, NoAnswerTimeOut = 1234567890, "
                              "DNDAlertTimer = '1440', DNDAlert = 1"));
  });
  frmConfig *form = openAndLookThrough();
  ASSERT_NE(form, nullptr) << report().toStdString();
  plat::ui::MsgBoxRecorder::clear();
  form->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(form));
  for (QLineEdit *box : {form->txtHold, form->txtNoAnswer}) {
    box->setFocus();
    form->chkCIDAlways->setFocus();
  }
  form->SSTab1->setCurrentIndex(frmConfig::TabAlerts);
  form->txtAlertDNDTimeout->setFocus();
  form->chkAlertPlayMessage->setFocus();
  EXPECT_TRUE(boxes().isEmpty()) << report().toStdString();
  EXPECT_EQ(form->txtHold->text(), QStringLiteral("0"));
  // Done asks about each; Yes keeps them.
  ASSERT_TRUE(done(form)) << report().toStdString();
  EXPECT_EQ(boxes().filter(QStringLiteral("as stored, outside")).size(), 3)
      << report().toStdString();
  EXPECT_EQ(value(QStringLiteral("SELECT HoldTimeOut FROM Options")).toInt(), 0);
  EXPECT_EQ(value(QStringLiteral("SELECT NoAnswerTimeOut FROM Options")).toInt(), 1234567890);
  EXPECT_EQ(value(QStringLiteral("SELECT DNDAlertTimer FROM Options")).toString(),
            QStringLiteral("1440"));
}

// A typed time-out is still checked where it is typed.
TEST_F(EditorRows, ATypedTimeOutIsStillCheckedWhereItIsTyped) {
  frmConfig *form = openAndLookThrough();
  ASSERT_NE(form, nullptr) << report().toStdString();
  plat::ui::MsgBoxRecorder::clear();
  form->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(form));
  form->txtHold->setFocus();
  form->txtHold->selectAll();
  QTest::keyClicks(form->txtHold, QStringLiteral("0"));
  form->chkCIDAlways->setFocus();
  EXPECT_EQ(boxes(), QStringList{QStringLiteral("You can not use negative numbers for TimeOuts!")});
}

// Null LoggingDetail, SavePass and Password: the login window HoxConfig starts with loads.
TEST_F(EditorRows, TheLoginWindowLoadsOverNullOptions) {
  execute(QStringLiteral("UPDATE Options SET LoggingDetail = NULL, SavePass = NULL, "
                         "Password = NULL"));
  hox::frmLogin login;
  login.setConfigVariant({[](int, int, const QString &, const QString &, const QString &) {},
                          [](const QString &, const QString &, const QString &) { return false; }});
  EXPECT_TRUE(login.Form_Load());
  EXPECT_FALSE(login.FatalError());
  EXPECT_TRUE(boxes().filter(QStringLiteral("Error")).isEmpty()) << report().toStdString();
}

} // namespace

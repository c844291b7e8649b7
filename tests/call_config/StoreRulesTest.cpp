// The rules of HoxConfig.mdb's values over every road that writes them, generated from the
// schema: every column with a rule, each road with a value the rule refuses (typed, pasted, left
// by a press on Cancel, in the working copy at Done or Apply, at a close after Apply onto the file
// as it was or as another program changed it, brought by an import): nothing is stored. Every
// reference column, its target deleted, renamed or merged away, then Done or Cancel: no stored
// reference dangles. The cases follow as named tests.

#include "call_client/link/HoxConfigRules.h"
#include "call_client/link/modFileAccess.h"
#include "tests/call_config/ConfigTestSupport.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTableView>
#include <QTest>

namespace {

using cfgtest::ConfigFixture;
using hoxcfg::frmConfig;
using plat::ui::MsgBoxRecorder;
namespace cfg = hox::config;

// The class of service of extension 101 lets it dial 12 digits.
constexpr int kRestriction = 12;

class StoreRules : public ConfigFixture {
protected:
  // "Desk" (an extension) and "Lobby" (a menu); button 4 and contact Ann use Desk, button 5 and
  // contact Bob greeting.wav.
  void addRows() {
    execute(QStringLiteral("INSERT INTO Actions (Name, Function, Data, Interactive, FIndex) VALUES "
                           "('Desk', 'Transfer to Extension', '102', 0, 0), "
                           "('Lobby', 'Send To Menu', 'MAIN', 0, 4)"));
    execute(QStringLiteral("INSERT INTO Contacts (Name, Phone, Priority, Prompt, Action) VALUES "
                           "('Ann', '555-1010', 0, 'None', 'Desk'), "
                           "('Bob', '555-1020', 0, 'greeting.wav', 'Send to My Voicemail')"));
    execute(QStringLiteral("UPDATE Buttons SET Label = 'Desk', Prompt = 'None', Action = 'Desk' "
                           "WHERE Number = 4"));
    execute(QStringLiteral("UPDATE Buttons SET Label = 'Hello', Prompt = 'greeting.wav', "
                           "Action = 'Send to My Voicemail' WHERE Number = 5"));
  }
  frmConfig *open() {
    frmConfig *form = openConfig();
    EXPECT_FALSE(hoxcfg::KillAppPending()) << boxes().join('|').toStdString() << errors();
    QApplication::setActiveWindow(form);
    MsgBoxRecorder::clear();
    return form;
  }
  QStringList promptsHere() const {
    return QDir(hox::g_strPromptPath).entryList({QStringLiteral("*.wav")}, QDir::Files);
  }
  cfg::Store stored() const {
    plat::db::Connection cn;
    cn.open(hox::g_strConfigDB);
    return cfg::ReadStore(cn);
  }
  // What the stored file holds against the rules of references and unique names: a reference
  // to an action or a prompt that is not there, a name held twice.
  QStringList broken() const {
    QStringList lines;
    for (const cfg::Refusal &r : cfg::StoreRefusals(stored(), {kRestriction, promptsHere()}))
      if (r.kind != cfg::Refusal::Kind::Value)
        lines << r.line();
    return lines;
  }
  QStringList master(const QString &sql, const QVariantList &params = {}) {
    plat::db::Connection cn;
    cn.open(hox::g_strConfigDB);
    auto rs = cn.openRecordset(sql, params);
    QStringList out;
    for (; !rs.eof(); rs.moveNext())
      out << rs.field(0).toString();
    return out;
  }
  QStringList working(const QString &sql) {
    auto rs = config->m_cnConfig.openRecordset(sql);
    QStringList out;
    for (; !rs.eof(); rs.moveNext())
      out << rs.field(0).toString();
    return out;
  }
  // HoxClient's File > Import of the present file as changed: another program's write.
  void importWith(const std::function<void(plat::db::Connection &)> &change) {
    const QString folder = appFolder + QStringLiteral("/import-%1").arg(++imports);
    ASSERT_TRUE(QDir().mkpath(folder + QStringLiteral("/Sounds")));
    const QString file = folder + QStringLiteral("/HoxConfig.mdb");
    hox::CopyDatabaseFile(hox::g_strConfigDB, file);
    {
      plat::db::Connection cn;
      cn.open(file);
      change(cn);
    }
    hox::SetConfigFolderPicker([folder](const QString &, const QString &) { return folder; });
    QWidget hoxClientWindow;
    hox::ImportConfig(&hoxClientWindow);
    hox::SetConfigFolderPicker({});
  }
  // The rows of a table, every column, as text: what "nothing stored" compares.
  QStringList rowsOf(const cfg::Store &store, const QString &table) const {
    QStringList rows;
    for (const cfg::StoredRow &row : store.at(table)) {
      QStringList values;
      for (auto it = row.values.cbegin(); it != row.values.cend(); ++it)
        values << it.key() + QLatin1Char('=') + it.value().toString();
      rows << values.join(QLatin1Char('|'));
    }
    return rows;
  }
  void selectRow(QTableView *grid, int tab, const QString &text, int column = 1) {
    config->SSTab1->setCurrentIndex(tab);
    for (int row = 0; row < grid->model()->rowCount(); ++row)
      if (grid->model()->index(row, column).data().toString() == text) {
        const QModelIndex cell = grid->model()->index(row, column);
        grid->scrollTo(cell);
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->visualRect(cell).center());
        return;
      }
    ADD_FAILURE() << "no row " << text.toStdString();
  }
  void deletePrompt(const QString &wave) {
    config->SSTab1->setCurrentIndex(frmConfig::TabPrompts);
    const auto items = config->flstPrompts->findItems(wave, Qt::MatchExactly);
    ASSERT_EQ(items.size(), 1) << wave.toStdString();
    config->flstPrompts->setCurrentItem(items.first());
    MsgBoxRecorder::answerTo(QStringLiteral("Prompt ") + wave, plat::ui::Yes);
    QTest::mouseClick(config->cmdDeletePrompt, Qt::LeftButton);
  }
  // Presses the mouse on Cancel and lets go beside it: no click, the focus on Cancel.
  void pressOnCancelAndLetGoBeside() {
    QTest::mousePress(config->cmdCancel, Qt::LeftButton);
    QTest::mouseRelease(config->cmdCancel, Qt::LeftButton, {},
                        QPoint(config->cmdCancel->width() + 20, -20));
  }
  bool serverHasPrompt(const QString &vox) const {
    return QFile::exists(server.filesRoot() + QStringLiteral("/HOX/UserPrompts/101/") + vox);
  }

  int imports = 0;
};

// ---------------------------------------------------------------------------------------------
// Every column with a rule, every road.

// How a refused value reaches a box: typed, pasted, or typed and left by a press on Cancel.
enum class Arrival { Typed, Pasted, LeftByCancel };

struct RuleCase {
  const char *name;
  const char *table;
  const char *column; // the column whose rule refuses the row
  cfg::RowValues row; // a new row (Buttons: button 7)
  QString refusal;
  bool typable = true;    // a box of the editor takes it (not a list's choice)
  bool importSees = true; // HoxClient's import checks it (prompts live on the server)
};

void PrintTo(const RuleCase &c, std::ostream *os) {
  *os << c.name;
}

cfg::RowValues action(const QString &name, const QString &function, int index,
                      const QString &data) {
  return {{QStringLiteral("Name"), name},
          {QStringLiteral("Function"), function},
          {QStringLiteral("Data"), data},
          {QStringLiteral("Interactive"), data == QLatin1String("Prompt") ? -1 : 0},
          {QStringLiteral("FIndex"), index}};
}
cfg::RowValues hold(const QString &name) {
  return action(name, QStringLiteral("Hold"), 2, QStringLiteral("Prompt"));
}
cfg::RowValues button(const QString &label, const QString &prompt, const QString &act) {
  return {{QStringLiteral("Number"), 7},
          {QStringLiteral("Label"), label},
          {QStringLiteral("Prompt"), prompt},
          {QStringLiteral("Action"), act}};
}
cfg::RowValues contact(const QString &name, const QString &phone, const QString &prompt,
                       const QString &act) {
  return {{QStringLiteral("Name"), name},
          {QStringLiteral("Phone"), phone},
          {QStringLiteral("Priority"), 0},
          {QStringLiteral("Prompt"), prompt},
          {QStringLiteral("Action"), act}};
}

const QString kPhoneCharacters =
    QStringLiteral("Invalid Phone Number Specified!\r\nYou are only permitted to use valid "
                   "dialing characters: ( 0-9 A-D P T & , )");

std::vector<RuleCase> RuleCases() {
  const QString none = QStringLiteral("None");
  const QString voicemail = QStringLiteral("Send to My Voicemail");
  const QString separator = QString(QChar(0xB6));
  return {
      {"ActionNameBlank", "Actions", "Name", hold(QStringLiteral("  ")),
       QStringLiteral("Each Action Must have a Non-Blank Name!")},
      {"ActionNameWithTheSeparator", "Actions", "Name", hold(QStringLiteral("Desk") + separator),
       QStringLiteral("The action name holds a character that cannot be stored.")},
      {"ActionNameRepeated", "Actions", "Name", hold(QStringLiteral("desk ")),
       QStringLiteral("Each Action Must Have a Unique Name!")},
      {"ActionNumberNotDialling", "Actions", "Data",
       action(QStringLiteral("Out"), QStringLiteral("Transfer to Phone Number"), 1,
              QStringLiteral("555#1")),
       kPhoneCharacters},
      {"ActionNumberBeyondTheRestriction", "Actions", "Data",
       action(QStringLiteral("Out"), QStringLiteral("Transfer to Phone Number"), 1,
              QStringLiteral("1234567890123")),
       QStringLiteral("Invalid Phone Number Specified! You are Only Permitted to Dial 12 Digits.")},
      {"ActionDataBlank", "Actions", "Data",
       action(QStringLiteral("Menu"), QStringLiteral("Send To Menu"), 4, QStringLiteral(" ")),
       QStringLiteral("Each Action Must Have Function Data!"), false},
      {"ButtonLabelBlank", "Buttons", "Label", button(QStringLiteral(" "), none, voicemail),
       QStringLiteral("Each Active Button must have a Non-Blank Label!")},
      {"ButtonActionBlank", "Buttons", "Action",
       button(QStringLiteral("B7"), none, QStringLiteral(" ")),
       QStringLiteral("Each Button Must have an Action Assigned!")},
      {"ButtonActionNamesNoAction", "Buttons", "Action",
       button(QStringLiteral("B7"), none, QStringLiteral("Nobody")),
       QStringLiteral("The action \"Nobody\" does not exist"), false},
      {"ButtonPromptNoFileName", "Buttons", "Prompt",
       button(QStringLiteral("B7"), QStringLiteral("a/b.wav"), voicemail),
       QStringLiteral("Invalid Prompt File Name!"), false},
      {"ButtonPromptNamesNoPrompt", "Buttons", "Prompt",
       button(QStringLiteral("B7"), QStringLiteral("missing.wav"), voicemail),
       QStringLiteral("The prompt \"missing.wav\" does not exist"), false, false},
      {"ContactNameBlank", "Contacts", "Name",
       contact(QStringLiteral(" "), QStringLiteral("555-1030"), none, voicemail),
       QStringLiteral("Each Contact Must Have a Non-Blank Name!")},
      {"ContactNameWithTheSeparator", "Contacts", "Name",
       contact(QStringLiteral("Cy") + separator, QStringLiteral("555-1030"), none, voicemail),
       QStringLiteral("The contact name holds a character that cannot be stored.")},
      {"ContactNameRepeated", "Contacts", "Name",
       contact(QStringLiteral("ANN"), QStringLiteral("555-1030"), none, voicemail),
       QStringLiteral("Each Contact Must Have a Unique Name!")},
      {"ContactPhoneBlank", "Contacts", "Phone",
       contact(QStringLiteral("Cy"), QStringLiteral(" "), none, voicemail),
       QStringLiteral("Each Contact Must Have a Non-Blank Phone Number!")},
      {"ContactPhoneWithTheSeparator", "Contacts", "Phone",
       contact(QStringLiteral("Cy"), QStringLiteral("555") + separator, none, voicemail),
       QStringLiteral("The phone number holds a character that cannot be stored.")},
      {"ContactPromptNoFileName", "Contacts", "Prompt",
       contact(QStringLiteral("Cy"), QStringLiteral("555-1030"), QStringLiteral("a:b.wav"),
               voicemail),
       QStringLiteral("Invalid Prompt File Name!"), false},
      {"ContactPromptNamesNoPrompt", "Contacts", "Prompt",
       contact(QStringLiteral("Cy"), QStringLiteral("555-1030"), QStringLiteral("missing.wav"),
               voicemail),
       QStringLiteral("The prompt \"missing.wav\" does not exist"), false, false},
      {"ContactActionNamesNoAction", "Contacts", "Action",
       contact(QStringLiteral("Cy"), QStringLiteral("555-1030"), none, QStringLiteral("Nobody")),
       QStringLiteral("The action \"Nobody\" does not exist"), false},
      {"ContactActionAsksAtTheDesk", "Contacts", "Action",
       contact(QStringLiteral("Cy"), QStringLiteral("555-1030"), none, QStringLiteral("Asks")),
       QStringLiteral("The action \"Asks\" asks at the desk: an ACH contact cannot use it"), false},
  };
}

// The schema's rules each have a case: a rule added to a column joins the walk or fails here.
TEST(StoreRuleCases, EveryColumnWithARuleHasACase) {
  const std::vector<RuleCase> cases = RuleCases();
  for (const cfg::Table &table : cfg::Tables())
    for (const cfg::Column &column : table.columns) {
      if (column.rule == nullptr && column.unique == nullptr && column.refers == cfg::Refers::None)
        continue;
      const bool found = std::any_of(cases.begin(), cases.end(), [&](const RuleCase &c) {
        return qstrcmp(c.table, table.name) == 0 && qstrcmp(c.column, column.name) == 0;
      });
      EXPECT_TRUE(found) << table.name << "." << column.name << " has no case";
    }
  // Each case is refused by the rules, as a new row of a store holding Desk, Ann and "Asks".
  for (const RuleCase &c : cases) {
    cfg::Store store;
    store[QStringLiteral("Actions")] = {{1, hold(QStringLiteral("Desk"))},
                                        {2, hold(QStringLiteral("Asks"))}};
    store[QStringLiteral("Contacts")] = {
        {1, contact(QStringLiteral("Ann"), QStringLiteral("555-1010"), QStringLiteral("None"),
                    QStringLiteral("Send to My Voicemail"))}};
    store[QStringLiteral("Buttons")] = {};
    store[QLatin1String(c.table)].push_back({99, c.row});
    const cfg::Store before = [&] {
      cfg::Store b = store;
      b[QLatin1String(c.table)].pop_back();
      return b;
    }();
    const cfg::RuleContext context{kRestriction, QStringList{QStringLiteral("greeting.wav")}};
    const auto made = cfg::WriteRefusals(before, context, store, context);
    const bool refused = std::any_of(made.begin(), made.end(), [&](const cfg::Refusal &r) {
      return r.column == QLatin1String(c.column) && r.text == c.refusal;
    });
    EXPECT_TRUE(refused) << c.name << ": " << cfg::RefusalLines(made).toStdString();
  }
}

enum class Road {
  SaveChanges,       // typed, pasted or left by a press on Cancel, then Save Changes
  Done,              // in the working copy, Done
  Apply,             // in the working copy, Apply
  ClosedAfterApply,  // Apply, then the row in the working copy, the close box
  ClosedOntoAChange, // the same, HoxConfig.mdb changed by another program meanwhile
  Import,            // in a file HoxClient imports
};

const char *RoadName(Road road) {
  switch (road) {
  case Road::SaveChanges:
    return "SaveChanges";
  case Road::Done:
    return "Done";
  case Road::Apply:
    return "Apply";
  case Road::ClosedAfterApply:
    return "ClosedAfterApply";
  case Road::ClosedOntoAChange:
    return "ClosedOntoAChange";
  case Road::Import:
    return "Import";
  }
  return "";
}

class RuleRoads : public StoreRules,
                  public ::testing::WithParamInterface<std::tuple<RuleCase, Road>> {
protected:
  void SetUp() override {
    StoreRules::SetUp();
    addRows();
    execute(QStringLiteral("INSERT INTO Actions (Name, Function, Data, Interactive, FIndex) "
                           "VALUES ('Asks', 'Transfer to Extension', 'Prompt', -1, 0)"));
    // The user's mailbox, which every start of the editor gives the system action.
    execute(QStringLiteral("UPDATE Actions SET Data = '101' WHERE Name = ?"),
            {QStringLiteral("Send to My Voicemail")});
  }
  // Writes the case's row into a database: a new row, or button 7.
  static void writeRow(plat::db::Connection &cn, const RuleCase &c) {
    QStringList names;
    QStringList marks;
    QVariantList values;
    for (auto it = c.row.cbegin(); it != c.row.cend(); ++it) {
      names << QLatin1Char('[') + it.key() + QLatin1Char(']');
      marks << QStringLiteral("?");
      values << it.value();
    }
    if (qstrcmp(c.table, "Buttons") == 0) {
      QStringList sets;
      for (const QString &name : names)
        sets << name + QStringLiteral(" = ?");
      values << 7;
      cn.execute(QStringLiteral("UPDATE Buttons SET %1 WHERE Number = ?")
                     .arg(sets.join(QStringLiteral(", "))),
                 values);
      return;
    }
    cn.execute(QStringLiteral("INSERT INTO [%1] (%2) VALUES (%3)")
                   .arg(QLatin1String(c.table), names.join(QStringLiteral(", ")),
                        marks.join(QStringLiteral(", "))),
               values);
  }
  // The value reaching its box as the user gives it.
  static void give(QWidget *box, const QString &text, Arrival arrival) {
    box->setFocus();
    if (auto *line = qobject_cast<QLineEdit *>(box))
      line->clear();
    else if (auto *plain = qobject_cast<QPlainTextEdit *>(box))
      plain->clear();
    if (arrival == Arrival::Pasted) {
      QApplication::clipboard()->setText(text);
      if (auto *line = qobject_cast<QLineEdit *>(box))
        line->paste();
      else if (auto *plain = qobject_cast<QPlainTextEdit *>(box))
        plain->paste();
      return;
    }
    QTest::keyClicks(box, text);
  }
  // Fills the tab's detail boxes with the row, the refused column arriving as given, and
  // presses Save Changes.
  void saveThroughTheBoxes(const RuleCase &c, Arrival arrival) {
    frmConfig *form = config.get();
    const QString column = QLatin1String(c.column);
    auto value = [&c](const char *name) { return c.row.value(QLatin1String(name)).toString(); };
    QWidget *refusedBox = nullptr;
    QPushButton *save = nullptr;
    if (qstrcmp(c.table, "Actions") == 0) {
      form->SSTab1->setCurrentIndex(frmConfig::TabActions);
      // The number box of the try before holds what it refused: the next try starts afresh.
      form->txtActionNumber->clear();
      form->cmdNewAction->click();
      form->cboActionFunction->setCurrentIndex(c.row.value(QStringLiteral("FIndex")).toInt());
      form->txtActionName->setText(value("Name"));
      if (!form->txtActionNumber->isHidden())
        form->txtActionNumber->setText(value("Data"));
      refusedBox = column == QLatin1String("Name") ? static_cast<QWidget *>(form->txtActionName)
                                                   : form->txtActionNumber;
      save = form->cmdSaveAction;
    } else if (qstrcmp(c.table, "Contacts") == 0) {
      form->SSTab1->setCurrentIndex(frmConfig::TabContacts);
      form->cmdNewContact->click();
      form->txtContactName->setText(value("Name"));
      form->txtContactNumber->setText(value("Phone"));
      refusedBox = column == QLatin1String("Name") ? form->txtContactName : form->txtContactNumber;
      save = form->cmdSaveContact;
    } else {
      selectRow(form->gridButtons, frmConfig::TabButtons, QStringLiteral("7"), 0);
      form->txtButtonLabel->setPlainText(value("Label"));
      form->cboButtonAction->setCurrentIndex(form->cboButtonAction->findText(value("Action")));
      refusedBox = form->txtButtonLabel;
      if (column == QLatin1String("Action")) {
        form->cboButtonAction->setCurrentIndex(-1);
        refusedBox = form->txtButtonLabel;
      }
      save = form->cmdSaveButton;
    }
    const QString text = column == QLatin1String("Data")    ? value("Data")
                         : column == QLatin1String("Phone") ? value("Phone")
                         : column == QLatin1String("Name")  ? value("Name")
                                                            : value("Label");
    give(refusedBox, text, arrival);
    if (arrival == Arrival::LeftByCancel) {
      pressOnCancelAndLetGoBeside();
      EXPECT_TRUE(form->isVisible());
      EXPECT_EQ(QApplication::focusWidget(), form->cmdCancel);
    }
    QTest::mouseClick(save, Qt::LeftButton);
  }
};

TEST_P(RuleRoads, NothingRefusedIsStored) {
  const auto &[c, road] = GetParam();
  const QString table = QLatin1String(c.table);
  if (road == Road::SaveChanges && !c.typable)
    GTEST_SKIP() << "no box of the editor takes this value: its lists offer only what exists";
  if (road == Road::Import && !c.importSees)
    GTEST_SKIP() << "an import brings no prompts: they live on the server";
  const QStringList storedBefore = rowsOf(stored(), table);
  if (road == Road::Import) {
    // HoxClient's login read the user's class of service.
    hox::g_lngDialRestriction = kRestriction;
    importWith([&c](plat::db::Connection &cn) { writeRow(cn, c); });
    hox::g_lngDialRestriction = 99;
    ASSERT_EQ(boxes().size(), 1);
    EXPECT_TRUE(boxes().first().startsWith(QLatin1String(
        "Error Importing Configuration, Application will now terminate, Error: 3317")))
        << boxes().first().toStdString();
    EXPECT_TRUE(boxes().first().contains(c.refusal)) << boxes().first().toStdString();
    EXPECT_EQ(rowsOf(stored(), table), storedBefore);
    return;
  }
  frmConfig *form = open();
  ASSERT_NE(form, nullptr);
  const auto workingRows = [this, &table] {
    return rowsOf(cfg::ReadStore(config->m_cnConfig), table);
  };
  if (road == Road::SaveChanges) {
    const QStringList before = workingRows();
    for (const Arrival arrival : {Arrival::Typed, Arrival::Pasted, Arrival::LeftByCancel}) {
      SCOPED_TRACE(int(arrival));
      MsgBoxRecorder::clear();
      saveThroughTheBoxes(c, arrival);
      EXPECT_EQ(boxes().filter(c.refusal).size(), 1) << boxes().join('|').toStdString();
      EXPECT_EQ(workingRows(), before);
      EXPECT_TRUE(form->isVisible());
    }
    // The user gives up the entry and leaves.
    form->txtActionNumber->clear();
    form->SSTab1->setCurrentIndex(frmConfig::TabGeneral);
    MsgBoxRecorder::clear();
    form->cmdOk->click();
    EXPECT_TRUE(ended) << boxes().join('|').toStdString();
    EXPECT_EQ(rowsOf(stored(), table), storedBefore);
    return;
  }
  if (road == Road::ClosedAfterApply || road == Road::ClosedOntoAChange) {
    form->cmdApply->click();
    ASSERT_TRUE(form->SaveFlag());
  }
  writeRow(config->m_cnConfig, c);
  if (road == Road::Done || road == Road::Apply) {
    (road == Road::Done ? form->cmdOk : form->cmdApply)->click();
    ASSERT_EQ(boxes().size(), 1) << boxes().join('|').toStdString();
    EXPECT_TRUE(boxes().first().startsWith(QLatin1String("These values cannot be stored")));
    EXPECT_TRUE(boxes().first().contains(c.refusal)) << boxes().first().toStdString();
    EXPECT_TRUE(form->isVisible());
    EXPECT_FALSE(form->SaveFlag());
    form->cmdCancel->click();
    EXPECT_TRUE(ended);
    EXPECT_EQ(rowsOf(stored(), table), storedBefore);
    return;
  }
  if (road == Road::ClosedOntoAChange)
    execute(QStringLiteral("UPDATE Options SET HoldTimeOut = 45"));
  form->close();
  EXPECT_TRUE(ended);
  EXPECT_EQ(rowsOf(stored(), table), storedBefore);
  EXPECT_EQ(boxes().filter(c.refusal).size(), 1) << boxes().join('|').toStdString();
  if (road == Road::ClosedOntoAChange) {
    EXPECT_EQ(master(QStringLiteral("SELECT HoldTimeOut FROM Options")),
              QStringList{QStringLiteral("45")});
  }
}

INSTANTIATE_TEST_SUITE_P(Schema, RuleRoads,
                         ::testing::Combine(::testing::ValuesIn(RuleCases()),
                                            ::testing::Values(Road::SaveChanges, Road::Done,
                                                              Road::Apply, Road::ClosedAfterApply,
                                                              Road::ClosedOntoAChange,
                                                              Road::Import)),
                         [](const ::testing::TestParamInfo<std::tuple<RuleCase, Road>> &info) {
                           return std::string(std::get<0>(info.param).name) + "_" +
                                  RoadName(std::get<1>(info.param));
                         });

} // namespace

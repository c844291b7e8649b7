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
  // "Desk" (an extension) and "Lobby" (a menu); button 4 and contact Ann use Desk, button 5
  // greeting.wav (contact Bob none: promptOnContact() moves it there).
  void addRows() {
    execute(QStringLiteral("INSERT INTO Actions (Name, Function, Data, Interactive, FIndex) VALUES "
                           "('Desk', 'Transfer to Extension', '102', 0, 0), "
                           "('Lobby', 'Send To Menu', 'MAIN', 0, 4)"));
    execute(QStringLiteral("INSERT INTO Contacts (Name, Phone, Priority, Prompt, Action) VALUES "
                           "('Ann', '555-1010', 0, 'None', 'Desk'), "
                           "('Bob', '555-1020', 0, 'None', 'Send to My Voicemail')"));
    execute(QStringLiteral("UPDATE Buttons SET Label = 'Desk', Prompt = 'None', Action = 'Desk' "
                           "WHERE Number = 4"));
    execute(QStringLiteral("UPDATE Buttons SET Label = 'Hello', Prompt = 'greeting.wav', "
                           "Action = 'Send to My Voicemail' WHERE Number = 5"));
  }
  void promptOnContact() {
    execute(QStringLiteral("UPDATE Buttons SET Prompt = 'None' WHERE Number = 5"));
    execute(QStringLiteral("UPDATE Contacts SET Prompt = 'greeting.wav' WHERE Name = 'Bob'"));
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
  // HoxClient's import of the present file with the statements run on it, refused (error
  // 3317): the box, which names each row refused.
  QString importRefused(const QStringList &statements) {
    importWith([&statements](plat::db::Connection &cn) {
      for (const QString &sql : statements)
        cn.execute(sql);
    });
    const QString box = boxes().value(0);
    EXPECT_EQ(boxes().size(), 1) << boxes().join('|').toStdString();
    EXPECT_TRUE(box.startsWith(QLatin1String(
        "Error Importing Configuration, Application will now terminate, Error: 3317")))
        << box.toStdString();
    return box;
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
  bool serverHasPrompt(const QString &vox) const { return !serverCopyOf(vox).isEmpty(); }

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
// The same row with Interactive stored as flag, whatever its Data says.
cfg::RowValues interactive(cfg::RowValues row, int flag) {
  row.insert(QStringLiteral("Interactive"), flag);
  return row;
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

const QString kNothingToDial = QStringLiteral("The phone number holds nothing to dial.");

// The tester's action: a phone number with the index of "Transfer to Extension".
const QString kIndexOfTheExtension =
    QStringLiteral("The function \"Transfer to Phone Number\" is stored with FIndex 0, the "
                   "index of \"Transfer to Extension\".");

// The tester's action: one that asks at the desk stored as one an ACH contact may name.
const QString kPromptNotInteractive =
    QStringLiteral("The data \"Prompt\" asks at the desk but is stored with Interactive 0.");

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
      // Pauses, the tone switch and the flash alone: HoxClient's readers dial nothing.
      {"ActionNumberNothingToDial", "Actions", "Data",
       action(QStringLiteral("Cell"), QStringLiteral("Transfer to Phone Number"), 1,
              QStringLiteral("P,,")),
       kNothingToDial},
      {"ActionDataBlank", "Actions", "Data",
       action(QStringLiteral("Menu"), QStringLiteral("Send To Menu"), 4, QStringLiteral(" ")),
       QStringLiteral("Each Action Must Have Function Data!"), false},
      // The editor's boxes write Function and FIndex from one choice: no box gives these.
      {"ActionFunctionWithAnotherFunctionsIndex", "Actions", "FIndex",
       action(QStringLiteral("Out"), QStringLiteral("Transfer to Phone Number"), 0,
              QStringLiteral("5551234")),
       kIndexOfTheExtension, false},
      {"ActionFunctionWithNoFunctionsIndex", "Actions", "FIndex",
       action(QStringLiteral("Out"), QStringLiteral("Hold"), 9, QStringLiteral("Prompt")),
       QStringLiteral("The function \"Hold\" is stored with FIndex 9, the index of no function."),
       false},
      {"ActionFunctionNoneOfTheSeven", "Actions", "FIndex",
       action(QStringLiteral("Out"), QStringLiteral("transfer to extension"), 0,
              QStringLiteral("102")),
       QStringLiteral("The function \"transfer to extension\" is not one an action can perform."),
       false},
      // HoxClient asks at the desk when Data is "Prompt", exactly; a contact's reference goes by
      // Interactive. The editor's boxes write both from one choice: no box gives these.
      {"ActionPromptNotInteractive", "Actions", "Interactive",
       interactive(action(QStringLiteral("Ask"), QStringLiteral("Transfer to Extension"), 0,
                          QStringLiteral("Prompt")),
                   0),
       kPromptNotInteractive, false},
      {"ActionTargetInteractive", "Actions", "Interactive",
       interactive(
           action(QStringLiteral("Out"), QStringLiteral("Send To Menu"), 4, QStringLiteral("MAIN")),
           1),
       QStringLiteral("The data \"MAIN\" names a target but is stored with Interactive 1."), false},
      // HoxClient dials a Data that is not "Prompt" exactly; the number box stores it trimmed.
      {"ActionNumberPromptWithBlanks", "Actions", "Data",
       action(QStringLiteral("Out"), QStringLiteral("Transfer to Phone Number"), 1,
              QStringLiteral(" Prompt")),
       kPhoneCharacters, false},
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
  const RuleCase &c = std::get<0>(GetParam());
  const Road road = std::get<1>(GetParam());
  const QString table = QLatin1String(c.table);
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
  // The close names each row on a line of its own.
  EXPECT_EQ(boxes()
                .filter(QString(c.refusal).replace(QStringLiteral("\r\n"), QStringLiteral(" ")))
                .size(),
            1)
      << boxes().join('|').toStdString();
  if (road == Road::ClosedOntoAChange) {
    EXPECT_EQ(master(QStringLiteral("SELECT HoldTimeOut FROM Options")),
              QStringList{QStringLiteral("45")});
  }
}

// Each case on every road that can carry it: a value no box takes (a list offers only what
// exists) has no Save Changes, and a prompt's existence no import (prompts live on the server).
std::vector<std::tuple<RuleCase, Road>> RuleRoadCases() {
  std::vector<std::tuple<RuleCase, Road>> cases;
  for (const RuleCase &c : RuleCases())
    for (const Road road : {Road::SaveChanges, Road::Done, Road::Apply, Road::ClosedAfterApply,
                            Road::ClosedOntoAChange, Road::Import})
      if ((road != Road::SaveChanges || c.typable) && (road != Road::Import || c.importSees))
        cases.emplace_back(c, road);
  return cases;
}

INSTANTIATE_TEST_SUITE_P(Schema, RuleRoads, ::testing::ValuesIn(RuleRoadCases()),
                         [](const ::testing::TestParamInfo<std::tuple<RuleCase, Road>> &info) {
                           return std::string(std::get<0>(info.param).name) + "_" +
                                  RoadName(std::get<1>(info.param));
                         });

// ---------------------------------------------------------------------------------------------
// Every reference column: its target deleted, renamed or merged away, then Done or Cancel.

enum class TargetChange {
  DeletedInTheEditor,
  RenamedInTheEditor,
  DeletedByAnotherProgram, // the user's row names it; an import deletes it
  RenamedByAnotherProgram, // the same, the import renames it
  DeletedBeforeAnImport,   // a prompt: deleted, then an import names it
};

struct ReferenceCase {
  std::string name;
  QString table;
  QString column;
  TargetChange change;
  bool done; // Done, or Cancel
};

void PrintTo(const ReferenceCase &c, std::ostream *os) {
  *os << c.name;
}

// Every reference column of the schema, with each change its target can take.
std::vector<ReferenceCase> ReferenceCases() {
  std::vector<ReferenceCase> cases;
  const std::vector<std::pair<TargetChange, const char *>> actionChanges = {
      {TargetChange::DeletedInTheEditor, "DeletedInTheEditor"},
      {TargetChange::RenamedInTheEditor, "RenamedInTheEditor"},
      {TargetChange::DeletedByAnotherProgram, "DeletedByAnotherProgram"},
      {TargetChange::RenamedByAnotherProgram, "RenamedByAnotherProgram"}};
  // A prompt is renamed nowhere, and only this editor deletes one.
  const std::vector<std::pair<TargetChange, const char *>> promptChanges = {
      {TargetChange::DeletedInTheEditor, "DeletedInTheEditor"},
      {TargetChange::DeletedBeforeAnImport, "DeletedBeforeAnImport"}};
  for (const cfg::Table &table : cfg::Tables())
    for (const cfg::Column &column : table.columns) {
      if (column.refers == cfg::Refers::None)
        continue;
      for (const auto &[change, name] :
           column.refers == cfg::Refers::Prompt ? promptChanges : actionChanges)
        for (const bool done : {true, false})
          cases.push_back(
              {std::string(table.name) + column.name + "_" + name + (done ? "_Done" : "_Cancel"),
               QLatin1String(table.name), QLatin1String(column.name), change, done});
    }
  return cases;
}

class ReferenceRoads : public StoreRules, public ::testing::WithParamInterface<ReferenceCase> {
protected:
  void SetUp() override {
    StoreRules::SetUp();
    addRows();
    if (!buttons())
      promptOnContact();
  }
  // The referring row: button 4 or contact Ann name Desk, button 5 or contact Bob greeting.wav.
  bool buttons() const { return GetParam().table == QLatin1String("Buttons"); }
  bool prompt() const { return GetParam().column == QLatin1String("Prompt"); }
  QString rowKey() const {
    return buttons() ? (prompt() ? QStringLiteral("5") : QStringLiteral("4"))
                     : (prompt() ? QStringLiteral("Bob") : QStringLiteral("Ann"));
  }
  QString whereRow() const {
    return buttons() ? QStringLiteral("Number = %1").arg(rowKey())
                     : QStringLiteral("Name = '%1'").arg(rowKey());
  }
  // Shows the referring row in its tab, picks the choice for the column and saves.
  void choose(const QString &choice) {
    frmConfig *form = config.get();
    if (buttons())
      selectRow(form->gridButtons, frmConfig::TabButtons, rowKey(), 0);
    else
      selectRow(form->gridContacts, frmConfig::TabContacts, rowKey());
    QComboBox *box = buttons() ? (prompt() ? form->cboButtonPrompt : form->cboButtonAction)
                               : (prompt() ? form->cboContactPrompt : form->cboContactAction);
    box->setCurrentIndex(box->findText(choice));
    ASSERT_EQ(box->currentText(), choice);
    (buttons() ? form->cmdSaveButton : form->cmdSaveContact)->click();
  }
};

TEST_P(ReferenceRoads, NoStoredReferenceDangles) {
  const ReferenceCase &c = GetParam();
  frmConfig *form = open();
  ASSERT_NE(form, nullptr);
  switch (c.change) {
  case TargetChange::DeletedInTheEditor:
    if (prompt()) {
      choose(QStringLiteral("None"));
      deletePrompt(QStringLiteral("greeting.wav"));
      EXPECT_EQ(boxes().filter(QStringLiteral("Unable to Delete this Prompt")).size(), 1)
          << boxes().join('|').toStdString();
      EXPECT_TRUE(serverHasPrompt(QStringLiteral("greeting.vox")));
    } else {
      selectRow(form->gridActions, frmConfig::TabActions, QStringLiteral("Desk"));
      for (int i = 0; i < 3; ++i)
        MsgBoxRecorder::answerNext(plat::ui::Yes);
      form->cmdDeleteAction->click();
      EXPECT_TRUE(
          working(QStringLiteral("SELECT Name FROM Actions WHERE Name = 'Desk'")).isEmpty());
    }
    break;
  case TargetChange::RenamedInTheEditor:
    selectRow(form->gridActions, frmConfig::TabActions, QStringLiteral("Desk"));
    form->txtActionName->setText(QStringLiteral("Front Desk"));
    form->cmdSaveAction->click();
    break;
  case TargetChange::DeletedByAnotherProgram:
  case TargetChange::RenamedByAnotherProgram:
    choose(QStringLiteral("Lobby"));
    importWith([&c](plat::db::Connection &cn) {
      cn.execute(
          c.change == TargetChange::DeletedByAnotherProgram
              ? QStringLiteral("DELETE FROM Actions WHERE Name = 'Lobby'")
              : QStringLiteral("UPDATE Actions SET Name = 'Main Lobby' WHERE Name = 'Lobby'"));
    });
    break;
  case TargetChange::DeletedBeforeAnImport:
    deletePrompt(QStringLiteral("afterhours.wav"));
    ASSERT_FALSE(serverHasPrompt(QStringLiteral("afterhours.vox")))
        << boxes().join('|').toStdString();
    importWith([this, &c](plat::db::Connection &cn) {
      cn.execute(QStringLiteral("UPDATE [%1] SET [%2] = 'afterhours.wav' WHERE %3")
                     .arg(c.table, c.column, whereRow()));
    });
    break;
  }
  MsgBoxRecorder::clear();
  (c.done ? form->cmdOk : form->cmdCancel)->click();
  ASSERT_TRUE(ended) << boxes().join('|').toStdString();
  EXPECT_EQ(broken(), QStringList()) << boxes().join('|').toStdString();
  const QString now =
      master(QStringLiteral("SELECT [%1] FROM [%2] WHERE %3").arg(c.column, c.table, whereRow()))
          .value(0);
  if (c.change == TargetChange::DeletedBeforeAnImport) {
    EXPECT_EQ(now, QStringLiteral("None"));
    EXPECT_EQ(boxes().filter(QStringLiteral("afterhours.wav")).size(), 1)
        << boxes().join('|').toStdString();
  }
  if (c.change == TargetChange::RenamedInTheEditor && c.done) {
    EXPECT_EQ(now, QStringLiteral("Front Desk"));
  }
}

INSTANTIATE_TEST_SUITE_P(Schema, ReferenceRoads, ::testing::ValuesIn(ReferenceCases()),
                         [](const ::testing::TestParamInfo<ReferenceCase> &info) {
                           return info.param.name;
                         });

// ---------------------------------------------------------------------------------------------
// The cases.

// A number the check of its box never saw (the focus went to Cancel on a press there that was
// no click) is refused by Save Changes, and by Done while it is in the box; nothing stores it.
TEST_F(StoreRules, ANumberLeftByAPressOnCancelIsNeverStored) {
  addRows();
  for (const QString &number : {QStringLiteral("555#1"), QString(101, QLatin1Char('5'))})
    for (const bool pasted : {false, true}) {
      SCOPED_TRACE(number.left(10).toStdString() + (pasted ? ", pasted" : ", typed"));
      ended = false;
      frmConfig *form = open();
      form->SSTab1->setCurrentIndex(frmConfig::TabActions);
      form->cmdNewAction->click();
      form->txtActionName->setText(QStringLiteral("Dial Out"));
      form->cboActionFunction->setCurrentIndex(1);
      ASSERT_TRUE(form->txtActionNumber->isVisible());
      form->txtActionNumber->setFocus();
      if (pasted) {
        QApplication::clipboard()->setText(number);
        form->txtActionNumber->paste();
      } else {
        QTest::keyClicks(form->txtActionNumber, number);
      }
      ASSERT_EQ(form->txtActionNumber->text(), number);
      pressOnCancelAndLetGoBeside();
      ASSERT_TRUE(form->isVisible());
      ASSERT_EQ(QApplication::focusWidget(), form->cmdCancel);
      EXPECT_TRUE(boxes().isEmpty()) << boxes().join('|').toStdString();
      const QString refusal = number.size() > kRestriction
                                  ? QStringLiteral("Invalid Phone Number Specified! You are Only "
                                                   "Permitted to Dial 12 Digits.")
                                  : kPhoneCharacters;
      form->cmdSaveAction->click();
      EXPECT_EQ(boxes(), QStringList{refusal});
      EXPECT_TRUE(
          working(QStringLiteral("SELECT Name FROM Actions WHERE Name = 'Dial Out'")).isEmpty());
      // Done with the number still in its box: its check runs first.
      MsgBoxRecorder::clear();
      form->cmdOk->click();
      EXPECT_EQ(boxes(), QStringList{refusal});
      EXPECT_TRUE(form->isVisible());
      // Past Cancel once more: Done stores what was saved, which holds no such number.
      pressOnCancelAndLetGoBeside();
      MsgBoxRecorder::clear();
      form->cmdOk->click();
      ASSERT_TRUE(ended) << boxes().join('|').toStdString();
      EXPECT_TRUE(
          master(QStringLiteral("SELECT Name FROM Actions WHERE Name = 'Dial Out'")).isEmpty());
      EXPECT_TRUE(
          master(QStringLiteral("SELECT Data FROM Actions WHERE Data = ?"), {number}).isEmpty());
      config.reset();
    }
}

// The tester's case: a new action "Cell", Transfer to Phone Number, "P,," (pauses alone, which
// HoxClient dials nowhere). Save Changes refuses it, and Done while it is in its box; a working
// copy holding it with button 2 naming it (as an earlier Save Changes let through) is refused by
// Done; an import of it is refused, naming the row. Stored already (an older program's, a hand
// edit), Done without an edit leaves it byte for byte.
TEST_F(StoreRules, ANumberOfPausesAloneIsRefusedBySaveChangesDoneAndAnImport) {
  addRows();
  const QString bytes = QStringLiteral(
      "SELECT quote(Name) || '|' || quote(Function) || '|' || quote(Data) || '|' || "
      "quote(Interactive) || '|' || quote(FIndex) FROM Actions WHERE Name = 'Cell' UNION ALL "
      "SELECT quote(Label) || '|' || quote(Action) FROM Buttons WHERE Number = 2");
  const QStringList cell{
      QStringLiteral("INSERT INTO Actions (Name, Function, Data, Interactive, FIndex) VALUES "
                     "('Cell', 'Transfer to Phone Number', 'P,,', 0, 1)"),
      QStringLiteral("UPDATE Buttons SET Label = 'Cell', Prompt = 'None', Action = 'Cell' "
                     "WHERE Number = 2")};
  const QStringList before = master(bytes);
  frmConfig *form = open();
  form->SSTab1->setCurrentIndex(frmConfig::TabActions);
  form->cmdNewAction->click();
  form->txtActionName->setText(QStringLiteral("Cell"));
  form->cboActionFunction->setCurrentIndex(1);
  ASSERT_TRUE(form->txtActionNumber->isVisible());
  form->txtActionNumber->setFocus();
  QTest::keyClicks(form->txtActionNumber, QStringLiteral("P,,"));
  form->cmdSaveAction->click();
  EXPECT_EQ(boxes(), QStringList{kNothingToDial});
  EXPECT_TRUE(working(QStringLiteral("SELECT Name FROM Actions WHERE Name = 'Cell'")).isEmpty());
  MsgBoxRecorder::clear();
  form->cmdOk->click();
  EXPECT_EQ(boxes(), QStringList{kNothingToDial});
  ASSERT_TRUE(form->isVisible());
  // The row in the working copy, button 2 naming it: Done refuses it, naming the row.
  form->txtActionNumber->clear();
  form->SSTab1->setCurrentIndex(frmConfig::TabGeneral);
  for (const QString &sql : cell)
    config->m_cnConfig.execute(sql);
  MsgBoxRecorder::clear();
  form->cmdOk->click();
  ASSERT_EQ(boxes().size(), 1) << boxes().join('|').toStdString();
  EXPECT_TRUE(boxes().first().startsWith(QLatin1String("These values cannot be stored")));
  EXPECT_TRUE(boxes().first().contains(QStringLiteral("Action: Cell: ") + kNothingToDial))
      << boxes().first().toStdString();
  ASSERT_TRUE(form->isVisible());
  form->cmdCancel->click();
  ASSERT_TRUE(ended) << boxes().join('|').toStdString();
  EXPECT_EQ(master(bytes), before);
  config.reset();
  MsgBoxRecorder::clear();

  // HoxClient's import of a file holding it.
  const QString imported = importRefused(cell);
  EXPECT_TRUE(imported.contains(QStringLiteral("Action: Cell: ") + kNothingToDial))
      << imported.toStdString();
  EXPECT_EQ(master(bytes), before);
  MsgBoxRecorder::clear();

  // Stored already: left as stored by a Done without an edit.
  for (const QString &sql : cell)
    execute(sql);
  const QStringList asStored = master(bytes);
  ASSERT_EQ(asStored.size(), 2);
  ended = false;
  form = open();
  form->cmdOk->click();
  ASSERT_TRUE(ended) << boxes().join('|').toStdString();
  EXPECT_EQ(master(bytes), asStored);
}

// An action whose Function is "Transfer to Phone Number" and whose FIndex is 0, the index of
// "Transfer to Extension": HoxClient dials it as a number, so an import of it is refused, naming
// the row. One already stored (an older program's, a hand edit) shows as HoxClient carries it
// out, in the grid and the detail alike, with a mark; Save Changes and Done without an edit leave
// it byte for byte, an edit of its name keeps its function as stored, and choosing the function
// stores the pair whole.
TEST_F(StoreRules, AnActionsFunctionAndIndexThatDisagreeAreRefusedAndAStoredPairIsKept) {
  addRows();
  const QString bytes = QStringLiteral(
      "SELECT quote(Name) || '|' || quote(Function) || '|' || quote(Data) || '|' || "
      "quote(Interactive) || '|' || quote(FIndex) FROM Actions WHERE Name LIKE 'Dial Out%'");
  const QString disagreeing =
      QStringLiteral("INSERT INTO Actions (Name, Function, Data, Interactive, FIndex) "
                     "VALUES ('Dial Out', 'Transfer to Phone Number', '5551234', 0, 0)");
  // HoxClient's import.
  const QStringList actionsBefore = rowsOf(stored(), QStringLiteral("Actions"));
  const QString imported = importRefused({disagreeing});
  EXPECT_TRUE(imported.contains(QStringLiteral("Action: Dial Out: ") + kIndexOfTheExtension))
      << imported.toStdString();
  EXPECT_EQ(rowsOf(stored(), QStringLiteral("Actions")), actionsBefore);
  MsgBoxRecorder::clear();

  // The same row stored by an older program.
  execute(disagreeing);
  const QStringList asStored = master(bytes);
  ASSERT_EQ(asStored.size(), 1);
  frmConfig *form = open();
  ASSERT_NE(form, nullptr);
  auto show = [this](const QString &name) {
    selectRow(config->gridActions, frmConfig::TabActions, name);
    const QModelIndex shown = config->gridActions->currentIndex();
    EXPECT_EQ(shown.siblingAtColumn(2).data().toString(),
              QStringLiteral("Transfer to Phone Number"));
  };
  show(QStringLiteral("Dial Out"));
  EXPECT_EQ(form->cboActionFunction->currentText(), QStringLiteral("Transfer to Phone Number"));
  ASSERT_TRUE(form->txtActionNumber->isVisible());
  EXPECT_EQ(form->txtActionNumber->text(), QStringLiteral("5551234"));
  EXPECT_TRUE(form->cboActionFunction->toolTip().contains(kIndexOfTheExtension))
      << form->cboActionFunction->toolTip().toStdString();
  form->cmdSaveAction->click();
  EXPECT_EQ(boxes(), QStringList());
  EXPECT_EQ(working(bytes), asStored);
  show(QStringLiteral("Dial Out"));
  EXPECT_EQ(form->cboActionFunction->currentText(), QStringLiteral("Transfer to Phone Number"));
  form->cmdOk->click();
  ASSERT_TRUE(ended) << boxes().join('|').toStdString();
  // Only the note that a saved change reaches HoxClient at its next start.
  EXPECT_EQ(boxes().filter(QStringLiteral("Restarted")), boxes());
  EXPECT_EQ(master(bytes), asStored);
  config.reset();

  // An edit of its name keeps the function as stored; choosing the function (the same one, by
  // the keyboard) stores the pair whole.
  ended = false;
  form = open();
  show(QStringLiteral("Dial Out"));
  form->txtActionName->setText(QStringLiteral("Dial Out 2"));
  form->cmdSaveAction->click();
  EXPECT_EQ(boxes(), QStringList());
  EXPECT_EQ(working(bytes), QStringList{QString(asStored.first())
                                            .replace(QStringLiteral("'Dial Out'"),
                                                     QStringLiteral("'Dial Out 2'"))});
  show(QStringLiteral("Dial Out 2"));
  form->cboActionFunction->setFocus();
  QTest::keyClick(form->cboActionFunction, Qt::Key_Down);
  QTest::keyClick(form->cboActionFunction, Qt::Key_Up);
  ASSERT_EQ(form->cboActionFunction->currentText(), QStringLiteral("Transfer to Phone Number"));
  EXPECT_EQ(form->txtActionNumber->text(), QStringLiteral("5551234"));
  form->cmdSaveAction->click();
  EXPECT_EQ(boxes(), QStringList());
  EXPECT_TRUE(form->cboActionFunction->toolTip().isEmpty());
  form->cmdOk->click();
  ASSERT_TRUE(ended) << boxes().join('|').toStdString();
  EXPECT_EQ(master(bytes), QStringList{QStringLiteral("'Dial Out 2'|'Transfer to Phone "
                                                      "Number'|'5551234'|0|1")});
}

// Contact Cy names "Ask Desk", whose Data is "Prompt" and whose Interactive is 0: HoxClient would
// take Cy's calls for ones that ask at the desk, the editor for ones an ACH contact may use;
// "Desk Too" is the reverse, a target with Interactive 1. An import of them is refused, naming
// each row. Stored already (an older program's, a hand edit), they show as stored, with a mark;
// Save Changes and Done without an edit leave them and Cy byte for byte, and choosing the data
// (the same "Prompt") stores the pair whole, Cy's action put to the user.
TEST_F(StoreRules, AnActionsInteractiveAndDataThatDisagreeAreRefusedAndAStoredPairIsKept) {
  addRows();
  const QString bytes = QStringLiteral(
      "SELECT quote(Name) || '|' || quote(Function) || '|' || quote(Data) || '|' || "
      "quote(Interactive) || '|' || quote(FIndex) FROM Actions WHERE Name IN ('Ask Desk', "
      "'Desk Too') ORDER BY Name");
  const QString cy = QStringLiteral(
      "SELECT quote(Name) || '|' || quote(Prompt) || '|' || quote(Action) FROM Contacts WHERE "
      "Name = 'Cy'");
  const QStringList disagreeing{
      QStringLiteral("INSERT INTO Actions (Name, Function, Data, Interactive, FIndex) VALUES "
                     "('Ask Desk', 'Transfer to Extension', 'Prompt', 0, 0), "
                     "('Desk Too', 'Transfer to Extension', '102', 1, 0)"),
      QStringLiteral("INSERT INTO Contacts (Name, Phone, Priority, Prompt, Action) VALUES "
                     "('Cy', '555-1030', 0, 'None', 'Ask Desk')")};
  const QString targetInteractive =
      QStringLiteral("The data \"102\" names a target but is stored with Interactive 1.");
  // HoxClient's import.
  const QStringList actionsBefore = rowsOf(stored(), QStringLiteral("Actions"));
  const QStringList contactsBefore = rowsOf(stored(), QStringLiteral("Contacts"));
  const QString imported = importRefused(disagreeing);
  EXPECT_TRUE(imported.contains(QStringLiteral("Action: Ask Desk: ") + kPromptNotInteractive))
      << imported.toStdString();
  EXPECT_TRUE(imported.contains(QStringLiteral("Action: Desk Too: ") + targetInteractive))
      << imported.toStdString();
  EXPECT_EQ(rowsOf(stored(), QStringLiteral("Actions")), actionsBefore);
  EXPECT_EQ(rowsOf(stored(), QStringLiteral("Contacts")), contactsBefore);
  MsgBoxRecorder::clear();

  // The same rows stored.
  for (const QString &sql : disagreeing)
    execute(sql);
  const QStringList asStored = master(bytes);
  ASSERT_EQ(asStored.size(), 2);
  const QStringList cyAsStored = master(cy);
  frmConfig *form = open();
  ASSERT_NE(form, nullptr);
  auto show = [this](const QString &name, const QString &interactiveShown) {
    selectRow(config->gridActions, frmConfig::TabActions, name);
    EXPECT_EQ(config->gridActions->currentIndex().siblingAtColumn(4).data().toString(),
              interactiveShown);
    EXPECT_EQ(config->cboActionFunction->currentText(), QStringLiteral("Transfer to Extension"));
  };
  show(QStringLiteral("Ask Desk"), QStringLiteral("False"));
  EXPECT_EQ(form->cboActionData->currentText(), QStringLiteral("Prompt"));
  EXPECT_TRUE(form->cboActionData->toolTip().contains(kPromptNotInteractive))
      << form->cboActionData->toolTip().toStdString();
  form->cmdSaveAction->click();
  EXPECT_EQ(boxes(), QStringList()) << "no question about Cy: the action is kept as stored";
  EXPECT_EQ(working(bytes), asStored);
  EXPECT_EQ(working(cy), cyAsStored);
  show(QStringLiteral("Desk Too"), QStringLiteral("True"));
  EXPECT_TRUE(form->cboActionData->currentText().startsWith(QLatin1String("102")))
      << form->cboActionData->currentText().toStdString();
  EXPECT_TRUE(form->cboActionData->toolTip().contains(targetInteractive))
      << form->cboActionData->toolTip().toStdString();
  form->cmdSaveAction->click();
  EXPECT_EQ(boxes(), QStringList());
  EXPECT_EQ(working(bytes), asStored);
  form->cmdOk->click();
  ASSERT_TRUE(ended) << boxes().join('|').toStdString();
  // Only the note that a saved change reaches HoxClient at its next start.
  EXPECT_EQ(boxes().filter(QStringLiteral("Restarted")), boxes());
  EXPECT_EQ(master(bytes), asStored);
  EXPECT_EQ(master(cy), cyAsStored);
  config.reset();

  // Choosing the data, the same "Prompt" by the keyboard, stores the pair whole: the action asks
  // at the desk, so Cy may keep it no longer.
  ended = false;
  form = open();
  show(QStringLiteral("Ask Desk"), QStringLiteral("False"));
  form->cboActionData->setFocus();
  QTest::keyClick(form->cboActionData, Qt::Key_Down);
  QTest::keyClick(form->cboActionData, Qt::Key_Up);
  ASSERT_EQ(form->cboActionData->currentText(), QStringLiteral("Prompt"));
  MsgBoxRecorder::answerTo(QStringLiteral("The attempted changes to this action"), plat::ui::Yes);
  form->cmdSaveAction->click();
  EXPECT_EQ(boxes().size(), 1) << boxes().join('|').toStdString();
  EXPECT_TRUE(boxes().value(0).contains(QStringLiteral("contact action for Cy")))
      << boxes().join('|').toStdString();
  EXPECT_TRUE(form->cboActionData->toolTip().isEmpty());
  MsgBoxRecorder::clear();
  form->cmdOk->click();
  ASSERT_TRUE(ended) << boxes().join('|').toStdString();
  EXPECT_EQ(master(bytes),
            (QStringList{QStringLiteral("'Ask Desk'|'Transfer to Extension'|'Prompt'|-1|0"),
                         asStored.value(1)}));
  EXPECT_EQ(master(cy), QStringList{QStringLiteral("'Cy'|'None'|'Send to My Voicemail'")});
  EXPECT_EQ(broken(), QStringList());
}

// HoxClient's import while the editor is open names an action and a prompt in button 4 and a
// new contact; in the editor, where nothing used them, the user renames or deletes the action or
// deletes the prompt, then Done: no stored reference dangles, and the user chose where both
// sides could not be kept.
TEST_F(StoreRules, AnImportsReferenceToWhatTheEditorRemovedIsPutToTheUser) {
  enum Edit { Rename, Delete, DeletePrompt, DeletePromptFirst };
  const struct {
    const char *what;
    Edit edit;
    QList<int> answers; // button 4's question, then the contact's
    const char *action; // button 4's and the contact's action after Done
    const char *prompt; // their prompt after Done
    bool buttonCleared;
  } cases[] = {
      {"the action renamed", Rename, {}, "Reception", "afterhours.wav", false},
      {"the action deleted, Yes to both",
       Delete,
       {plat::ui::Yes, plat::ui::Yes},
       nullptr,
       "afterhours.wav",
       true},
      {"the action deleted, No", Delete, {plat::ui::No}, "Front Desk", "afterhours.wav", false},
      {"the action deleted, Yes then No",
       Delete,
       {plat::ui::Yes, plat::ui::No},
       "Front Desk",
       "afterhours.wav",
       true},
      {"the prompt deleted after the import",
       DeletePrompt,
       {},
       "Front Desk",
       "afterhours.wav",
       false},
      {"the prompt deleted before the import", DeletePromptFirst, {}, "Front Desk", "None", false},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    ended = false;
    ASSERT_TRUE(QFile::remove(hox::g_strConfigDB));
    ASSERT_TRUE(hox::PrepareHoxFolder(appFolder));
    setLogin();
    execute(QStringLiteral("INSERT INTO Actions (Name, Function, Data, Interactive, FIndex) "
                           "VALUES ('Front Desk', 'Transfer to Extension', '102', 0, 0)"));
    frmConfig *form = open();
    ASSERT_TRUE(form->PromptFiles().contains(QStringLiteral("afterhours.wav")));
    if (c.edit == DeletePromptFirst)
      deletePrompt(QStringLiteral("afterhours.wav"));
    importWith([](plat::db::Connection &cn) {
      cn.execute(QStringLiteral("UPDATE Buttons SET Label = 'FD', Prompt = 'afterhours.wav', "
                                "Action = 'Front Desk' WHERE Number = 4"));
      cn.execute(QStringLiteral("INSERT INTO Contacts (Name, Phone, Priority, Prompt, Action) "
                                "VALUES ('Imported Caller', '555-2020', 0, 'afterhours.wav', "
                                "'Front Desk')"));
    });
    MsgBoxRecorder::clear();
    switch (c.edit) {
    case Rename:
      selectRow(form->gridActions, frmConfig::TabActions, QStringLiteral("Front Desk"));
      form->txtActionName->setText(QStringLiteral("Reception"));
      form->cmdSaveAction->click();
      break;
    case Delete:
      selectRow(form->gridActions, frmConfig::TabActions, QStringLiteral("Front Desk"));
      form->cmdDeleteAction->click();
      break;
    case DeletePrompt:
      deletePrompt(QStringLiteral("afterhours.wav"));
      EXPECT_EQ(boxes()
                    .filter(QStringLiteral("Unable to Delete this Prompt, It is in Use by "
                                           "Button# 4 as Stored"))
                    .size(),
                1)
          << boxes().join('|').toStdString();
      EXPECT_TRUE(serverHasPrompt(QStringLiteral("afterhours.vox")));
      break;
    case DeletePromptFirst:
      break;
    }
    EXPECT_TRUE(boxes().filter(QStringLiteral("in use")).isEmpty())
        << "nothing in the editor used them: " << boxes().join('|').toStdString();
    MsgBoxRecorder::clear();
    if (!c.answers.isEmpty())
      MsgBoxRecorder::answerTo(QStringLiteral("Button# 4, stored by another program"),
                               c.answers[0]);
    if (c.answers.size() > 1)
      MsgBoxRecorder::answerTo(QStringLiteral("Contact: Imported Caller, stored by another"),
                               c.answers[1]);
    form->cmdOk->click();
    ASSERT_TRUE(ended) << boxes().join('|').toStdString();
    EXPECT_EQ(boxes().filter(QStringLiteral("stored by another program")).size(), c.answers.size())
        << boxes().join('|').toStdString();
    EXPECT_EQ(broken(), QStringList()) << boxes().join('|').toStdString();
    const QString contactAction =
        master(QStringLiteral("SELECT Action FROM Contacts WHERE Name = 'Imported Caller'"))
            .value(0);
    const QString buttonAction =
        master(QStringLiteral("SELECT Action FROM Buttons WHERE Number = 4")).value(0);
    if (c.buttonCleared) {
      EXPECT_EQ(master(QStringLiteral("SELECT Label || Prompt || Action FROM Buttons WHERE "
                                      "Number = 4")),
                QStringList{QStringLiteral("   ")});
    } else {
      EXPECT_EQ(buttonAction, QLatin1String(c.action));
      EXPECT_EQ(master(QStringLiteral("SELECT Prompt FROM Buttons WHERE Number = 4")),
                QStringList{QLatin1String(c.prompt)});
    }
    EXPECT_EQ(contactAction,
              c.action != nullptr && (c.answers.size() < 2 || c.answers[1] == plat::ui::No)
                  ? QLatin1String(c.action)
                  : QLatin1String("Send to My Voicemail"));
    EXPECT_EQ(master(QStringLiteral("SELECT Prompt FROM Contacts WHERE Name = 'Imported Caller'")),
              QStringList{QLatin1String(c.prompt)});
    config.reset();
  }
}

// The import stores an action "Sales" (or a contact "Sales Desk") and the user adds one of the
// same name in the editor: Done asks which to keep, and the file holds one row of the name.
TEST_F(StoreRules, ANameStoredOnBothSidesIsPutToTheUserAndStoredOnce) {
  addRows();
  const struct {
    const char *what;
    bool contact;
    const char *theirs;
    const char *mine;
    int answer;
  } cases[] = {
      {"an action, Yes", false, "Sales", "Sales", plat::ui::Yes},
      {"an action, No", false, "Sales", "Sales", plat::ui::No},
      {"an action in other capitals, Yes", false, "Sales", "SALES", plat::ui::Yes},
      {"an action in other capitals, No", false, "Sales", "sales", plat::ui::No},
      {"a contact, Yes", true, "Sales Desk", "Sales Desk", plat::ui::Yes},
      {"a contact, No", true, "Sales Desk", "Sales Desk", plat::ui::No},
      {"a contact in other capitals, Yes", true, "Sales Desk", "SALES DESK", plat::ui::Yes},
      {"a contact in other capitals, No", true, "Sales Desk", "sales desk", plat::ui::No},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    ended = false;
    frmConfig *form = open();
    importWith([&c](plat::db::Connection &cn) {
      if (c.contact)
        cn.execute(QStringLiteral("INSERT INTO Contacts (Name, Phone, Priority, Prompt, Action) "
                                  "VALUES (?, '555-3030', 0, 'None', 'Send to My Voicemail')"),
                   {QLatin1String(c.theirs)});
      else
        cn.execute(QStringLiteral("INSERT INTO Actions (Name, Function, Data, Interactive, "
                                  "FIndex) VALUES (?, 'Transfer to Extension', '102', 0, 0)"),
                   {QLatin1String(c.theirs)});
    });
    MsgBoxRecorder::clear();
    if (c.contact) {
      form->SSTab1->setCurrentIndex(frmConfig::TabContacts);
      form->cmdNewContact->click();
      form->txtContactName->setText(QLatin1String(c.mine));
      form->txtContactNumber->setText(QStringLiteral("555-4040"));
      form->cmdSaveContact->click();
    } else {
      form->SSTab1->setCurrentIndex(frmConfig::TabActions);
      form->cmdNewAction->click();
      form->txtActionName->setText(QLatin1String(c.mine));
      form->cboActionFunction->setCurrentIndex(2); // Hold
      form->cmdSaveAction->click();
    }
    ASSERT_TRUE(boxes().isEmpty())
        << "the editor had no such name: " << boxes().join('|').toStdString();
    MsgBoxRecorder::answerTo(QStringLiteral("Another program stored the"), c.answer);
    form->cmdOk->click();
    ASSERT_TRUE(ended) << boxes().join('|').toStdString();
    EXPECT_EQ(boxes().filter(QStringLiteral("Another program stored the")).size(), 1)
        << boxes().join('|').toStdString();
    EXPECT_EQ(broken(), QStringList()) << boxes().join('|').toStdString();
    const QStringList rows =
        c.contact ? master(QStringLiteral("SELECT Phone FROM Contacts WHERE UPPER(TRIM(Name)) = "
                                          "'SALES DESK'"))
                  : master(QStringLiteral("SELECT Function FROM Actions WHERE UPPER(TRIM(Name)) "
                                          "= 'SALES'"));
    const bool yours = c.answer == plat::ui::Yes;
    EXPECT_EQ(rows, QStringList{c.contact ? (yours ? QStringLiteral("555-4040")
                                                   : QStringLiteral("555-3030"))
                                          : (yours ? QStringLiteral("Hold")
                                                   : QStringLiteral("Transfer to Extension"))});
    // The next row starts from the file as it was.
    execute(QStringLiteral("DELETE FROM Contacts WHERE UPPER(Name) = 'SALES DESK'"));
    execute(QStringLiteral("DELETE FROM Actions WHERE UPPER(Name) = 'SALES'"));
    config.reset();
  }
}

// A stored button or contact names greeting.wav; the user sets it to None and deletes the
// prompt: the deletion is refused while the file names it, so Cancel leaves the file naming a
// prompt that exists. After Done the prompt can go.
TEST_F(StoreRules, APromptTheFileNamesIsNotDeletedSoCancelKeepsItWhole) {
  addRows();
  for (const bool contact : {false, true})
    for (const bool done : {false, true}) {
      SCOPED_TRACE(std::string(contact ? "contact Bob" : "button 5") +
                   (done ? ", Done" : ", Cancel"));
      ended = false;
      if (contact)
        promptOnContact();
      const QString serverCopy = serverCopyOf(QStringLiteral("greeting.vox"));
      const QByteArray serverBytes = [&serverCopy] {
        QFile file(serverCopy);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
      }();
      frmConfig *form = open();
      if (contact) {
        selectRow(form->gridContacts, frmConfig::TabContacts, QStringLiteral("Bob"));
        form->cboContactPrompt->setCurrentIndex(0);
        ASSERT_EQ(form->cboContactPrompt->currentText(), QStringLiteral("None"));
        form->cmdSaveContact->click();
      } else {
        selectRow(form->gridButtons, frmConfig::TabButtons, QStringLiteral("5"), 0);
        form->cboButtonPrompt->setCurrentIndex(0);
        form->cmdSaveButton->click();
      }
      MsgBoxRecorder::clear();
      deletePrompt(QStringLiteral("greeting.wav"));
      EXPECT_EQ(boxes().value(1),
                QStringLiteral("Unable to Delete this Prompt, It is in Use by %1 as Stored. "
                               "Press Done to Store Your Changes, Then Delete It.")
                    .arg(contact ? QStringLiteral("Contact: Bob") : QStringLiteral("Button# 5")));
      EXPECT_TRUE(serverHasPrompt(QStringLiteral("greeting.vox")));
      EXPECT_TRUE(QFile::exists(hox::g_strPromptPath + QStringLiteral("/greeting.wav")));
      (done ? form->cmdOk : form->cmdCancel)->click();
      ASSERT_TRUE(ended);
      EXPECT_EQ(broken(), QStringList());
      const QString where = contact ? QStringLiteral("SELECT Prompt FROM Contacts WHERE Name = "
                                                     "'Bob'")
                                    : QStringLiteral("SELECT Prompt FROM Buttons WHERE Number = 5");
      EXPECT_EQ(master(where),
                QStringList{done ? QStringLiteral("None") : QStringLiteral("greeting.wav")});
      config.reset();
      if (!done)
        continue;
      // Stored: the prompt goes, and nothing names it.
      ended = false;
      open();
      deletePrompt(QStringLiteral("greeting.wav"));
      EXPECT_FALSE(serverHasPrompt(QStringLiteral("greeting.vox")))
          << boxes().join('|').toStdString();
      config->cmdCancel->click();
      EXPECT_EQ(broken(), QStringList());
      config.reset();
      // The next row starts with the prompt and the file as they were.
      QFile restored(serverCopy);
      ASSERT_TRUE(restored.open(QIODevice::WriteOnly));
      restored.write(serverBytes);
      restored.close();
      execute(QStringLiteral("UPDATE Buttons SET Prompt = 'greeting.wav' WHERE Number = 5"));
      execute(QStringLiteral("UPDATE Contacts SET Prompt = 'None' WHERE Name = 'Bob'"));
    }
}

} // namespace

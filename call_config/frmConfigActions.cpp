// The Actions tab of frmConfig: the named actions, their data inputs, and the references that
// buttons and contacts hold to them by name.

#include "call_client/link/HoxConfigSchema.h"
#include "call_client/link/HoxMessages.h"
#include "call_client/link/modConfigDatabase.h"
#include "call_client/link/modMain.h"
#include "call_config/frmConfig.h"
#include "call_config/modMain.h"
#include "platform/db/RecordsetModel.h"
#include "platform/runtime/Error.h"
#include "platform/ui/MsgBox.h"
#include "platform/ui/ProgramEnd.h"
#include "platform/ui/StoredValues.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QTableView>

namespace hoxcfg {

using hox::CatErro;
using hox::CatSyst;
using hox::SrcClient;

namespace {

const QString kRefusalTitle = QStringLiteral("Error Updating Configuration");
const QString kPrompt = QStringLiteral("Prompt");

// Each event from these tabs is logged with the client source and system category, and the
// procedure is prefixed with "frmConfig." so the log names the form as well as the handler.
void log(const QString &text, const QString &procedure) {
  LogEvent(SrcClient, CatSyst, text, QStringLiteral("frmConfig.") + procedure);
}

// The box only informs: its answer is ignored, and each caller returns or refocuses right after
// it.
void refuse(const QObject *owner, const QString &text, const QString &title = kRefusalTitle) {
  plat::ui::msgBox(owner, text, plat::ui::Question, title);
}

// Gives true only for a Yes while no program end is pending. The second button, No, is the
// default, so a box dismissed without a choice does not confirm.
bool confirm(const QObject *owner, const QString &text, const QString &title) {
  return plat::ui::msgBox(owner, text,
                          plat::ui::YesNo | plat::ui::Question | plat::ui::DefaultButton2,
                          title) == plat::ui::Yes &&
         !plat::ui::ProgramEnd::pending(); // the program's end closed it
}

// An entry's key: its text up to the first blank.
QString keyOf(const QString &entry) {
  // Example: "1234  Smith, Ann" gives "1234". An entry with no blank, such as "Prompt" or a
  // command file name, is its own key.
  const int blank = int(entry.indexOf(QLatin1Char(' ')));
  return blank < 0 ? entry : entry.left(blank);
}

// Reads the named column of the recordset's current record through hox::config::Field, always
// under the table name "Actions", including when it is called with the contacts or buttons
// recordset.
QString text(const plat::db::Recordset &rs, const char *column) {
  return hox::config::Field(QStringLiteral("Actions"), rs, QLatin1String(column)).toString();
}

} // namespace

// Loads the grid's selected action into the editor. A click during an add cancels the add first,
// and the rest still runs, so the editor shows the clicked row.
void frmConfig::gridActions_Click() {
  const QString procedure = QStringLiteral("gridActions_Click");
  try {
    if (m_bAddingAction) {
      plat::ui::msgBox(this, QStringLiteral("Add New Action Process Cancelled!"), plat::ui::OKOnly,
                       QStringLiteral("Process Cancelled"));
      m_bAddingAction = false;
      log(QStringLiteral("Add New Action Process Cancelled, Action Grid Clicked."), procedure);
    } else if (GridRow(gridActions) <= 1) {
      // A grid row of 0 or less snaps to row 1, the system action that Save and Delete refuse to
      // change.
      SetGridRow(gridActions, 1);
      log(QStringLiteral("Action Grid Clicked."), procedure);
    }
    // With no actions there is nothing to load, and the editor keeps whatever it showed.
    if (m_rsActions.recordCount() == 0)
      return;
    // Grid rows are 1-based and match the recordset's absolute positions, so row 3 is position 3
    // and valueAt index 2.
    const int row = std::max(1, GridRow(gridActions));
    SetGridRow(gridActions, row);
    m_rsActions.setAbsolutePosition(row);
    txtActionName->setText(text(m_rsActions, "Name"));
    // The function shown is the one HoxClient carries out and the grid shows, the Function's;
    // a pair of columns that disagree (an older program's, a hand edit) is marked and kept as
    // stored until the user changes it.
    const hox::config::RowValues stored = CurrentRow(m_rsActions, ActionRowShown());
    {
      // The blocker keeps any handler tied to the index change from running here. The data list is
      // then rebuilt once by the explicit call below.
      const QSignalBlocker block(cboActionFunction);
      cboActionFunction->setCurrentIndex(hox::config::ActionFunction(stored));
    }
    // This must come before the stored Data is shown: it clears and refills cboActionData and
    // decides whether the list or the number box is visible.
    cboActionFunction_Click();
    const QString data = text(m_rsActions, "Data").trimmed();
    // The number box is the one shown only for function index 1. An empty stored Data leaves the
    // list on Prompt.
    if (cboActionData->isHidden()) {
      txtActionNumber->setText(data);
    } else if (!data.isEmpty()) {
      // A mailbox or command file the list lacks shows as stored and is saved back unchanged.
      plat::ui::showStoredChoice(cboActionData, data,
                                 [&data](const QString &item) { return keyOf(item) == data; });
    }
    // Runs last because it reads ActionRowShown, which needs the name, function and data boxes
    // already filled.
    LoadActionPairs(stored);
  } catch (const plat::Error &e) {
    ReportError(procedure, QStringLiteral("Error in Action Grid Control"), e.number(),
                e.description());
  }
}

// Rebuilds the data editor for the chosen function index. It logs under the name
// cboActionFunction_Change.
void frmConfig::cboActionFunction_Click() {
  const QString procedure = QStringLiteral("cboActionFunction_Change");
  try {
    // Resets to the default layout first: sort box hidden and unchecked, and the list shown
    // holding only Prompt. Each case below then changes just what differs.
    txtActionNumber->hide();
    chkActionSortByNumber->hide();
    {
      const QSignalBlocker block(chkActionSortByNumber);
      chkActionSortByNumber->setChecked(false);
    }
    cboActionData->show();
    lblActionData->show();
    cboActionData->clear();
    cboActionData->addItem(kPrompt);
    // Each item is "column 0, two blanks, column 1", so keyOf gives back the column-0 value as the
    // stored Data.
    auto addRows = [this](plat::db::Recordset &rs) {
      for (int row = 0; row < rs.recordCount(); ++row)
        cboActionData->addItem(rs.valueAt(row, 0).toString() + QStringLiteral("  ") +
                               rs.valueAt(row, 1).toString());
    };
    // Indexes 0 and 6 list mailboxes, 1 takes a typed number, 2 has no data, 3 lists command
    // files, 4 menus and 5 time controls. Any other value, including the -1 set by
    // cmdNewAction_Click, hides the data boxes.
    switch (cboActionFunction->currentIndex()) {
    case 0:
    case 6:
      chkActionSortByNumber->show();
      // The sort box is shown just above because SortMailboxList leaves the list alone while that
      // box is hidden.
      SortMailboxList();
      break;
    case 1:
      cboActionData->hide();
      txtActionNumber->show();
      txtActionNumber->setFocus();
      txtActionNumber->selectAll();
      break;
    case 2:
      cboActionData->hide();
      lblActionData->hide();
      txtActionNumber->hide();
      break;
    case 3:
      // Command files add only column 0, so the whole item is the key. A closed recordset leaves
      // only Prompt in the list.
      if (m_rsCommandFiles.isOpen())
        for (int row = 0; row < m_rsCommandFiles.recordCount(); ++row)
          cboActionData->addItem(m_rsCommandFiles.valueAt(row, 0).toString());
      break;
    case 4:
      if (m_rsMenus.isOpen())
        addRows(m_rsMenus);
      break;
    case 5:
      if (m_rsTimeControls.isOpen())
        addRows(m_rsTimeControls);
      break;
    default:
      cboActionData->hide();
      lblActionData->hide();
      break;
    }
    log(QStringLiteral("cboActionFunction Control Changed."), procedure);
    // Whatever the fill left selected, the list starts on Prompt. gridActions_Click then selects
    // the stored value when there is one.
    cboActionData->setCurrentIndex(0);
  } catch (const plat::Error &e) {
    ReportError(procedure, QStringLiteral("Error Changing cboActionFunction Control"), e.number(),
                e.description());
  }
}

// Toggling the box rebuilds the list in the other order.
void frmConfig::chkActionSortByNumber_Click() {
  SortMailboxList();
}

// Refills the mailbox list sorted by last name or, when the box is checked, by number. It keeps
// the user's selection across the rebuild.
void frmConfig::SortMailboxList() {
  const QString procedure = QStringLiteral("chkActionSortByNumber_Click");
  try {
    log(QStringLiteral("cboActionData Control Sort Order Changed."), procedure);
    // A hidden sort box means the function is not a mailbox one, so the list is left as it is.
    if (chkActionSortByNumber->isHidden())
      return;
    // The selection is saved as text before the list is cleared, because re-sorting moves every
    // item to a new index.
    const QString remembered =
        cboActionData->currentIndex() >= 0 ? cboActionData->currentText() : QString();
    // A stored value missing from the list is not among the rebuilt items, so it is kept by its
    // key instead.
    const QString unlisted = plat::ui::isUnlistedChoice(cboActionData)
                                 ? plat::ui::choiceValue(cboActionData)
                                 : QString();
    const bool byNumber = chkActionSortByNumber->isChecked();
    const bool extension = cboActionFunction->currentIndex() == 0;
    if (!m_rsMailboxes.isOpen())
      return;
    // Unchecked sorts by Lastname. Checked sorts by Extension for function 0 and by Mailbox for
    // function 6.
    m_rsMailboxes.setSort(!byNumber   ? QStringLiteral("Lastname")
                          : extension ? QStringLiteral("Extension")
                                      : QStringLiteral("Mailbox"));
    // Items read "<number>  <Lastname>, <Firstname>", for example "1234  Smith, Ann". The number
    // is trimmed because a leading blank would make keyOf return an empty key.
    const int number = m_rsMailboxes.fieldIndex(extension ? QStringLiteral("Extension")
                                                          : QStringLiteral("Mailbox"));
    const int last = m_rsMailboxes.fieldIndex(QStringLiteral("Lastname"));
    const int first = m_rsMailboxes.fieldIndex(QStringLiteral("Firstname"));
    // Blocking the list's signals keeps handlers tied to the selection from seeing the cleared and
    // half-filled states.
    const QSignalBlocker block(cboActionData);
    cboActionData->clear();
    cboActionData->addItem(kPrompt);
    for (int row = 0; row < m_rsMailboxes.recordCount(); ++row)
      cboActionData->addItem(m_rsMailboxes.valueAt(row, number).toString().trimmed() +
                             QStringLiteral("  ") + m_rsMailboxes.valueAt(row, last).toString() +
                             QStringLiteral(", ") + m_rsMailboxes.valueAt(row, first).toString());
    if (!unlisted.isEmpty())
      plat::ui::showStoredChoice(cboActionData, unlisted, [&unlisted](const QString &item) {
        return keyOf(item) == unlisted;
      });
    else
      cboActionData->setCurrentIndex(
          remembered.isEmpty() ? -1 : cboActionData->findText(remembered, Qt::MatchExactly));
  } catch (const plat::Error &e) {
    ReportError(procedure, QStringLiteral("Error Sorting Database"), e.number(), e.description());
  }
}

// Returns false to keep the user in the box after a refusal. An empty entry or "Prompt" becomes
// "Prompt", which ActionRowShown stores as an interactive action.
bool frmConfig::txtActionNumber_Validate() {
  const QString t = txtActionNumber->text().trimmed();
  if (t.isEmpty() || t == kPrompt) {
    txtActionNumber->setText(kPrompt);
    return true;
  }
  // The number's rule is its column's, which Save Changes, Done and Apply apply as well.
  const hox::config::Table &actions = *hox::config::TableNamed(QStringLiteral("Actions"));
  // The row is built as function index 1 with the typed text as Data. The rule returns an empty
  // string to accept, or the refusal text.
  const QString refusal = hox::config::ColumnNamed(actions, QStringLiteral("Data"))
                              ->rule({{QStringLiteral("Function"), cboActionFunction->itemText(1)},
                                      {QStringLiteral("FIndex"), 1},
                                      {QStringLiteral("Data"), t}},
                                     RuleContextNow());
  if (refusal.isEmpty()) {
    // The trimmed text is written back, so " 42 " is kept as "42".
    txtActionNumber->setText(t);
    return true;
  }
  refuse(this, refusal);
  txtActionNumber->selectAll();
  txtActionNumber->setFocus();
  return false;
}

// Builds the row as the editor shows it. A Prompt data value gives Interactive -1 with Data
// "Prompt"; any other gives Interactive 0 with the data's key.
hox::config::RowValues frmConfig::ActionRowShown() const {
  const bool dataIsPrompt = ActionDataIsPrompt();
  return {{QStringLiteral("Name"), txtActionName->text().trimmed()},
          {QStringLiteral("Function"), cboActionFunction->currentText()},
          {QStringLiteral("Interactive"), dataIsPrompt ? -1 : 0},
          {QStringLiteral("Data"), dataIsPrompt ? kPrompt : ActionDataKey()},
          {QStringLiteral("FIndex"), cboActionFunction->currentIndex()}};
}

// For each pair it snapshots the shown values of its two columns and clears chosen. It then marks
// the pair's boxes with the stored row's refusal for the ruled column.
void frmConfig::LoadActionPairs(const hox::config::RowValues &stored) {
  const hox::config::RowValues shown = ActionRowShown();
  const std::vector<hox::config::Refusal> refused = hox::config::RowRefusals(
      *hox::config::TableNamed(QStringLiteral("Actions")), stored, RuleContextNow());
  for (ActionPair &pair : m_actionPairs) {
    pair.shown = {{pair.ruled, shown.value(pair.ruled)}, {pair.other, shown.value(pair.other)}};
    pair.chosen = false;
    QString mark;
    // If several refusals name the column, the last one found is used. With none, the empty mark
    // clears an earlier tooltip.
    for (const hox::config::Refusal &r : refused)
      if (r.column == pair.ruled)
        mark = r.text + QStringLiteral(" It is kept as stored unless you ") + pair.change +
               QLatin1Char('.');
    for (QWidget *box : pair.boxes)
      box->setToolTip(mark);
  }
}

// A pair the user neither chose nor changed since LoadActionPairs gets both columns back from the
// stored row. A stored pair the editor cannot show therefore survives an edit to other fields.
void frmConfig::KeepActionPairs(hox::config::RowValues &row,
                                const hox::config::RowValues &stored) const {
  for (const ActionPair &pair : m_actionPairs) {
    const hox::config::RowValues now{{pair.ruled, row.value(pair.ruled)},
                                     {pair.other, row.value(pair.other)}};
    if (pair.chosen || now != pair.shown)
      continue;
    for (const QString &column : {pair.ruled, pair.other})
      row[column] = stored.value(column);
  }
}

// Clears the editor for a new action. Function -1 hides the data boxes through the default case.
// The next grid click or Delete cancels the add.
void frmConfig::cmdNewAction_Click() {
  log(QStringLiteral("Creating New Action."), QStringLiteral("cmdNewAction_Click"));
  txtActionName->clear();
  txtActionName->setFocus();
  cboActionFunction->setCurrentIndex(-1);
  cboActionFunction_Click();
  // Clearing the selection leaves no grid row looking like the one being edited.
  gridActions->clearSelection();
  m_bAddingAction = true;
}

// Whichever data box is visible decides: an exact "Prompt" in the number box, or index 0 in the
// list.
bool frmConfig::ActionDataIsPrompt() const {
  if (!txtActionNumber->isHidden())
    return txtActionNumber->text() == kPrompt;
  return cboActionData->currentIndex() == 0;
}

// The number box gives its trimmed text, and a stored value missing from the list gives that
// value. Otherwise keyOf of the item applies, so "1234  Smith, Ann" gives "1234".
QString frmConfig::ActionDataKey() const {
  if (!txtActionNumber->isHidden())
    return txtActionNumber->text().trimmed();
  if (plat::ui::isUnlistedChoice(cboActionData))
    return plat::ui::choiceValue(cboActionData);
  return keyOf(cboActionData->currentText());
}

void frmConfig::cmdSaveAction_Click() {
  const QString procedure = QStringLiteral("cmdSaveAction_Click");
  try {
    const QString name = txtActionName->text().trimmed();
    if (name.isEmpty()) {
      refuse(this, QStringLiteral("Each Action Must have a Non-Blank Name!"));
      txtActionName->setFocus();
      return;
    }
    // HoxClient sends the Data in a message: it must be what a message field carries.
    if (!plat::ui::typedTextsSendable({{txtActionName, QStringLiteral("action name")}},
                                      hox::MessageFieldRule()) ||
        (!txtActionNumber->isHidden() &&
         !plat::ui::typedTextsSendable({{txtActionNumber, QStringLiteral("number")}},
                                       hox::MessageFieldRule())))
      return;
    const int function = cboActionFunction->currentIndex();
    // The index stays -1 after New action until a function is picked.
    if (function < 0) {
      refuse(this, QStringLiteral("Each Action Must Have a System Function Assigned!"));
      cboActionFunction->setFocus();
      return;
    }
    const int current = GridRow(gridActions);
    // Row 1 is the system action. The grid click reloads it, which drops the user's edits.
    if (!m_bAddingAction && current <= 1) {
      refuse(this,
             QStringLiteral("This Action is Used by the System, Modification is Not Allowed."),
             QStringLiteral("Restricted Action"));
      gridActions_Click();
      return;
    }
    const int nameField = m_rsActions.fieldIndex(QStringLiteral("Name"));
    // Names compare without case. The edited row's own match, found where row + 1 equals the grid
    // row, ends the search, so renaming "Lunch" to "lunch" on row 3 is accepted.
    for (int row = 0; row < m_rsActions.recordCount(); ++row) {
      if (m_rsActions.valueAt(row, nameField).toString().compare(name, Qt::CaseInsensitive) != 0)
        continue;
      if (!m_bAddingAction && row + 1 == current)
        break;
      refuse(this, QStringLiteral("Each Action Must Have a Unique Name!"));
      txtActionName->setFocus();
      txtActionName->selectAll();
      return;
    }
    // The row as Save would store it keeps its columns' rules, whichever way its boxes were
    // left (a press on Cancel skips a box's own check); a value it held as stored stays.
    hox::config::RowValues row = ActionRowShown();
    hox::config::RowValues stored;
    if (!m_bAddingAction) {
      for (auto it = row.cbegin(); it != row.cend(); ++it)
        stored.insert(it.key(), m_rsActions.valueAt(current - 1, m_rsActions.fieldIndex(it.key())));
      KeepActionPairs(row, stored);
    }
    // The action asks at the desk as the contacts' rule reads it, kept as stored or not.
    const bool asksAtTheDesk =
        hox::config::Read(QStringLiteral("Actions"), QStringLiteral("Interactive"),
                          row.value(QStringLiteral("Interactive")))
            .value.toInt() != 0;
    // A new action passes no stored row. Data maps to whichever data box is visible.
    if (!RowAccepted(QStringLiteral("Actions"), m_bAddingAction ? nullptr : &stored, row,
                     {{QStringLiteral("Name"), txtActionName},
                      {QStringLiteral("Data"), txtActionNumber->isHidden()
                                                   ? static_cast<QWidget *>(cboActionData)
                                                   : txtActionNumber}})) {
      // The number box's text is selected even while that box is hidden.
      txtActionNumber->selectAll();
      return;
    }
    // Contacts and buttons naming the old action are updated before the action row itself is
    // written.
    if (!m_bAddingAction) {
      const QString old = m_rsActions.valueAt(current - 1, nameField).toString();
      // moveFirst is called only when there are records.
      for (m_rsContacts.recordCount() > 0 ? m_rsContacts.moveFirst() : void(); !m_rsContacts.eof();
           m_rsContacts.moveNext()) {
        if (text(m_rsContacts, "Action") != old)
          continue;
        const QString contact = text(m_rsContacts, "Name");
        // An asking action cannot stay on a contact, so each such contact needs its own Yes to be
        // reset to the system action. A No stops the save, but contacts already reset keep the
        // system action.
        if (asksAtTheDesk) {
          if (!confirm(this,
                       QStringLiteral(
                           "The attempted changes to this action prevent assignment to ACH "
                           "contacts.\r\nIf you continue with the changes to this action then "
                           "the contact action for ") +
                           contact +
                           QStringLiteral(
                               "\r\nwill be set to the default action, {Send to My "
                               "Voicemail}.\r\nDo you want to continue changing this action?"),
                       QStringLiteral("Change Confirmation"))) {
            gridActions_Click();
            return;
          }
          m_rsContacts.setField(QStringLiteral("Action"),
                                QString::fromLatin1(hox::kSystemActionName));
          m_rsContacts.update();
          log(QStringLiteral("Contact Action for ") + contact + QStringLiteral("Set to Default."),
              procedure);
        } else {
          m_rsContacts.setField(QStringLiteral("Action"), name);
          m_rsContacts.update();
          log(QStringLiteral("Contact Action for ") + contact + QStringLiteral("Changed from ") +
                  old + QStringLiteral(" to ") + name,
              procedure);
        }
      }
      // Buttons follow a rename without asking.
      for (m_rsButtons.recordCount() > 0 ? m_rsButtons.moveFirst() : void(); !m_rsButtons.eof();
           m_rsButtons.moveNext()) {
        if (text(m_rsButtons, "Action") != old)
          continue;
        m_rsButtons.setField(QStringLiteral("Action"), name);
        m_rsButtons.update();
        log(QStringLiteral("Button# ") + text(m_rsButtons, "Number") +
                QStringLiteral(" Action Changed from ") + old + QStringLiteral(" to ") + name,
            procedure);
      }
      // The action record is positioned on the edited row again just before its fields are
      // written.
      m_rsActions.setAbsolutePosition(current);
    } else {
      m_bAddingAction = false;
      // A new record is opened for the fields written next, and the adding flag is cleared first.
      m_rsActions.addNew();
    }
    // All five columns are written, including Interactive and FIndex, with any stored pairs that
    // KeepActionPairs restored.
    for (auto it = row.cbegin(); it != row.cend(); ++it)
      m_rsActions.setField(it.key(), it.value());
    m_rsActions.update();
    // The position is read after update to follow the saved record. A value of 0 or less falls
    // back to the grid row read before the save.
    const int saved = m_rsActions.absolutePosition();
    log(QStringLiteral("Action Saved."), procedure);
    m_modelActions->refresh();
    SetGridRow(gridActions, saved > 0 ? saved : current);
    // Reloading the row also resets each pair's snapshot and chosen flag.
    gridActions_Click();
  } catch (const plat::Error &e) {
    // Any edit left pending in these three recordsets is dropped so no half-set record stays open.
    for (plat::db::Recordset *rs : {&m_rsActions, &m_rsContacts, &m_rsButtons})
      rs->discardEdit();
    ReportError(procedure, QStringLiteral("Error Saving Action"), e.number(), e.description());
  }
}

// While an add is in progress, Delete only cancels the add.
void frmConfig::cmdDeleteAction_Click() {
  const QString procedure = QStringLiteral("cmdDeleteAction_Click");
  try {
    if (m_bAddingAction) {
      log(QStringLiteral("Add New Action Process Cancelled."), procedure);
      plat::ui::msgBox(this, QStringLiteral("Add New Action Process Cancelled!"), plat::ui::OKOnly,
                       QStringLiteral("Process Cancelled"));
      m_bAddingAction = false;
      gridActions_Click();
      return;
    }
    const int current = GridRow(gridActions);
    if (current <= 1) {
      refuse(this, QStringLiteral("This Action is Used by the System, Deletion is Not Allowed."),
             QStringLiteral("Restricted Action"));
      return;
    }
    const QString name =
        m_rsActions.valueAt(current - 1, m_rsActions.fieldIndex(QStringLiteral("Name"))).toString();
    const QString title = QStringLiteral("Deletion Confirmation");
    for (m_rsContacts.recordCount() > 0 ? m_rsContacts.moveFirst() : void(); !m_rsContacts.eof();
         m_rsContacts.moveNext()) {
      if (text(m_rsContacts, "Action") != name)
        continue;
      const QString contact = text(m_rsContacts, "Name");
      // Each contact needs its own Yes. A No ends the delete, but contacts already reset stay
      // reset.
      if (!confirm(this,
                   QStringLiteral("This action is in use by contact: ") + contact +
                       QStringLiteral(
                           ".\r\nDeleting this action will cause the contact action to be set "
                           "to the default action, {Send to my Voicemail}.\r\nDo you want to "
                           "continue deleting this action?"),
                   title)) {
        gridActions_Click();
        return;
      }
      m_rsContacts.setField(QStringLiteral("Action"), QString::fromLatin1(hox::kSystemActionName));
      m_rsContacts.update();
      log(QStringLiteral("Contact Action for ") + contact + QStringLiteral("Set to Default."),
          procedure);
    }
    for (m_rsButtons.recordCount() > 0 ? m_rsButtons.moveFirst() : void(); !m_rsButtons.eof();
         m_rsButtons.moveNext()) {
      if (text(m_rsButtons, "Action") != name)
        continue;
      const QString number = text(m_rsButtons, "Number");
      if (!confirm(this,
                   QStringLiteral("This action is in use by button# ") + number +
                       QStringLiteral(
                           ".\r\nDeleting this action will cause the button configuration to be "
                           "deleted.\r\nDo you want to continue deleting this action?"),
                   title)) {
        gridActions_Click();
        return;
      }
      // A button loses its action by having Label, Prompt and Action set to one blank, the same
      // form cmdDeleteButton_Click writes.
      for (const char *column : {"Label", "Prompt", "Action"})
        m_rsButtons.setField(QLatin1String(column), QStringLiteral(" "));
      m_rsButtons.update();
      log(QStringLiteral("Button# ") + number + QStringLiteral(" Configuration Deleted"),
          procedure);
    }
    m_rsActions.setAbsolutePosition(current);
    m_rsActions.deleteRecord();
    log(QStringLiteral("Action Deleted."), procedure);
    m_modelActions->refresh();
    // The grid keeps the same row number, or the last row when the deleted action was last. With 5
    // rows, deleting row 5 selects row 4.
    SetGridRow(gridActions, std::min(current, m_rsActions.recordCount()));
    gridActions_Click();
  } catch (const plat::Error &e) {
    // Pending edits in contacts and buttons are dropped.
    for (plat::db::Recordset *rs : {&m_rsContacts, &m_rsButtons})
      rs->discardEdit();
    ReportError(procedure, QStringLiteral("Error Deleting Action"), e.number(), e.description());
  }
}

} // namespace hoxcfg

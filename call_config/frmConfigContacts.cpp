// The ACH Contacts tab of frmConfig: the Contacts table of the working copy, one row at a time
// through the detail fields. Every change is stored in the working copy at once.

#include "call_client/link/HoxConfigRules.h"
#include "call_client/link/HoxConfigSchema.h"
#include "call_client/link/HoxMessages.h"
#include "call_client/link/modMain.h"
#include "call_client/link/modPhoneNumbers.h"
#include "call_config/frmConfig.h"
#include "call_config/modMain.h"
#include "platform/runtime/Error.h"
#include "platform/ui/MsgBox.h"
#include "platform/ui/StoredValues.h"

#include <QAbstractItemModel>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QTableView>

namespace hoxcfg {

using hox::CatSyst;
using hox::SrcClient;

namespace {

// Grid columns: 0 is the record key, hidden; the five the detail reads follow in table order.
enum ContactColumn { ColName = 1, ColPhone = 2, ColPriority = 3, ColPrompt = 4, ColAction = 5 };

// This is the value of cmdNewContact's "Tag" property while an add is pending. cmdNewContact_Click
// sets it, and a save, a grid click or Delete clears it.
const char *const kNewMarker = "New";

// The procedure name gets the "frmConfig." prefix so that each log entry names both the form and
// the handler.
void log(const QString &text, const QString &procedure) {
  LogEvent(SrcClient, CatSyst, text, QStringLiteral("frmConfig.") + procedure);
}

// The hourglass for the length of a handler.
struct Hourglass {
  // The application keeps a stack of override cursors: the constructor pushes one wait cursor and
  // the destructor pops it. An early return or a caught error therefore still gives the pointer
  // back.
  Hourglass() { QApplication::setOverrideCursor(Qt::WaitCursor); }
  ~Hourglass() { QApplication::restoreOverrideCursor(); }
  // Copying is barred because a copy would pop the cursor stack a second time and remove a cursor
  // some other code had pushed.
  Hourglass(const Hourglass &) = delete;
  Hourglass &operator=(const Hourglass &) = delete;
};

// Every validation refusal on this tab uses this OK-only box with the Question icon.
void refuse(const QObject *owner, const QString &text, const QString &title) {
  plat::ui::msgBox(owner, text, plat::ui::OKOnly | plat::ui::Question, title);
}

} // namespace

// Each button runs its handler only when ValidateFocus() returns true. A box whose own check fails
// therefore turns the click into a no-op.
void frmConfig::wireContactsTab() {
  connect(cmdNewContact, &QPushButton::clicked, this, [this] {
    if (ValidateFocus())
      cmdNewContact_Click();
  });
  connect(cmdSaveContact, &QPushButton::clicked, this, [this] {
    if (ValidateFocus())
      cmdSaveContact_Click();
  });
  connect(cmdDeleteContact, &QPushButton::clicked, this, [this] {
    if (ValidateFocus())
      cmdDeleteContact_Click();
  });
}

// The pending-add state lives only in this button property. No record exists until the save calls
// addNew.
bool frmConfig::AddingContact() const {
  return cmdNewContact->property("Tag").toString() == QLatin1String(kNewMarker);
}

// The checks run in a fixed order: blank name, blank number, system contact, then duplicate name.
// For example, with names {"Operator","Sales"}, editing row 2 to " sales " gives None. Adding "
// sales " gives DuplicateName. Editing row 1 gives SystemContact before any name is compared.
frmConfig::ContactRefusal frmConfig::CheckContact(const QString &name, const QString &number,
                                                  int row, bool adding, const QStringList &names) {
  const QString trimmed = name.trimmed();
  if (trimmed.isEmpty())
    return ContactRefusal::BlankName;
  if (number.trimmed().isEmpty())
    return ContactRefusal::BlankNumber;
  // An edit of row 1, or of any lower row number, is refused. An add is never refused here,
  // because it does not touch an existing row.
  if (row <= 1 && !adding)
    return ContactRefusal::SystemContact;
  const QString wanted = trimmed.toUpper();
  // Records are counted from 1 so that they compare directly with the grid row. The 0-based list
  // is read at record - 1.
  for (int record = 1; record <= names.size(); ++record) {
    if (names[record - 1].toUpper() != wanted)
      continue;
    // The first record of that name decides: the contact itself may keep its name.
    return record == row && !adding ? ContactRefusal::None : ContactRefusal::DuplicateName;
  }
  return ContactRefusal::None;
}

void frmConfig::gridContacts_Click() {
  const QString procedure = QStringLiteral("gridContacts_Click");
  try {
    // A click during an add cancels it. With the Tag cleared, the next save edits the clicked row
    // instead of adding one.
    if (AddingContact()) {
      plat::ui::msgBox(this, QStringLiteral("Add New Contact Process Cancelled!"), plat::ui::OKOnly,
                       QStringLiteral("Process Cancelled"));
      cmdNewContact->setProperty("Tag", QString());
      log(QStringLiteral("Add New Contact Process Cancelled, Contact Grid Clicked."), procedure);
    } else if (GridRow(gridContacts) <= 1) {
      log(QStringLiteral("Contact Grid Clicked."), procedure);
      SetGridRow(gridContacts, 1);
    }
    const int row = GridRow(gridContacts);
    const QAbstractItemModel *model = gridContacts->model();
    // If there is no row, or the grid has fewer than six columns, the detail fields keep what they
    // showed before.
    if (row < 1 || model->columnCount() <= ColAction)
      return;
    SetGridRow(gridContacts, row);
    // Each value of the row through the schema, as HoxClient reads it.
    const auto cell = [&](const char *column) {
      return hox::config::Field(QStringLiteral("Contacts"), m_rsContacts, QLatin1String(column),
                                row - 1);
    };

    txtContactName->setText(cell("Name").toString());
    txtContactNumber->setText(cell("Phone").toString());
    // Any nonzero stored Priority shows as checked, including the -1 that a save writes.
    chkContactPriority->setChecked(cell("Priority").toInt() != 0);

    const QString prompt = cell("Prompt").toString();
    // A prompt or action the lists lack shows as stored and is saved back unchanged.
    if (plat::ui::showStoredChoice(cboContactPrompt, prompt) < 0)
      cboContactPrompt->setCurrentIndex(cboContactPrompt->count() > 0 ? 0 : -1);

    const QString action = cell("Action").toString();
    // A missing or unlisted action only produces a warning. The row stays loaded, and a later save
    // keeps whatever the box then holds.
    if (plat::ui::showStoredChoice(cboContactAction, action) < 0 ||
        plat::ui::isUnlistedChoice(cboContactAction))
      refuse(this, QStringLiteral("Missing Action on Contact! Please Assign an Action."),
             QStringLiteral("Configuration Error"));
  } catch (const plat::Error &e) {
    // Fields set before the error keep their new values. The error number and description go to
    // ReportError.
    ReportError(procedure, QStringLiteral("Error in Contact Grid Control"), e.number(),
                e.description());
  }
}

// Only the detail fields and the Tag change here. The combos are left at -1, and the save later
// turns that into their first entry.
void frmConfig::cmdNewContact_Click() {
  log(QStringLiteral("Creating New Contact."), QStringLiteral("cmdNewContact_Click"));
  txtContactName->clear();
  txtContactName->setFocus();
  txtContactNumber->clear();
  chkContactPriority->setChecked(false);
  cboContactPrompt->setCurrentIndex(-1);
  cboContactAction->setCurrentIndex(-1);
  gridContacts->clearSelection();
  cmdNewContact->setProperty("Tag", QString::fromLatin1(kNewMarker));
}

// The trimmed text is put into its display form, and the check always accepts it.
bool frmConfig::txtContactNumber_Validate() {
  txtContactNumber->setText(hox::FormatPhoneNumber(txtContactNumber->text().trimmed()));
  return true;
}

void frmConfig::cmdSaveContact_Click() {
  const QString procedure = QStringLiteral("cmdSaveContact_Click");
  const Hourglass hourglass;
  try {
    // The number in its display form, also when the box was left without its check (a press
    // on Cancel).
    txtContactNumber_Validate();
    // The add state and the row are read once. The row serves both the duplicate test and the
    // positioning of the recordset for an edit.
    const bool adding = AddingContact();
    const int row = GridRow(gridContacts);
    QStringList names;
    // Names are collected in recordset order, so the list's 1-based position is the record number
    // that CheckContact compares with the grid row.
    const int nameField = m_rsContacts.fieldIndex(QStringLiteral("Name"));
    for (int record = 0; record < m_rsContacts.recordCount(); ++record)
      names << m_rsContacts.valueAt(record, nameField).toString();

    // HoxClient shows the name and dials the number: each must be what a message carries.
    if (!plat::ui::typedTextsSendable({{txtContactName, QStringLiteral("contact name")},
                                       {txtContactNumber, QStringLiteral("phone number")}},
                                      hox::MessageFieldRule()))
      return;
    const QString title = QStringLiteral("Error Updating Configuration");
    // The untrimmed texts are passed in; CheckContact trims them itself.
    switch (CheckContact(txtContactName->text(), txtContactNumber->text(), row, adding, names)) {
    case ContactRefusal::BlankName:
      refuse(this, QStringLiteral("Each Contact Must Have a Non-Blank Name!"), title);
      txtContactName->setFocus();
      return;
    case ContactRefusal::BlankNumber:
      refuse(this, QStringLiteral("Each Contact Must Have a Non-Blank Phone Number!"), title);
      txtContactNumber->setFocus();
      return;
    case ContactRefusal::SystemContact:
      refuse(this,
             QStringLiteral("This Contact is Used by the System, Modification is Not Allowed."),
             QStringLiteral("Restricted Contact"));
      // Reloading the row puts the stored values back into the fields, replacing what was typed.
      gridContacts_Click();
      return;
    case ContactRefusal::DuplicateName:
      refuse(this, QStringLiteral("Each Contact Must Have a Unique Name!"), title);
      txtContactName->setFocus();
      txtContactName->selectAll();
      return;
    case ContactRefusal::None:
      break;
    }

    // A combo left without a choice saves its first entry. An empty list keeps index -1.
    if (cboContactPrompt->currentIndex() < 0 && cboContactPrompt->count() > 0)
      cboContactPrompt->setCurrentIndex(0);
    if (cboContactAction->currentIndex() < 0 && cboContactAction->count() > 0)
      cboContactAction->setCurrentIndex(0);
    // The name is stored trimmed and the phone in its formatted form. Priority is stored as -1 for
    // on and 0 for off.
    const hox::config::RowValues values{
        {QStringLiteral("Name"), txtContactName->text().trimmed()},
        {QStringLiteral("Phone"), txtContactNumber->text()},
        {QStringLiteral("Priority"), chkContactPriority->isChecked() ? -1 : 0},
        {QStringLiteral("Prompt"), plat::ui::choiceValue(cboContactPrompt)},
        {QStringLiteral("Action"), plat::ui::choiceValue(cboContactAction)}};
    // For an edit, the recordset is moved to the grid's row so that CurrentRow reads the record
    // being changed.
    if (!adding)
      m_rsContacts.setAbsolutePosition(row);
    const hox::config::RowValues stored = CurrentRow(m_rsContacts, values);
    // An add passes no stored row. When RowAccepted declines, nothing is written and an add stays
    // pending.
    if (!RowAccepted(QStringLiteral("Contacts"), adding ? nullptr : &stored, values,
                     {{QStringLiteral("Name"), txtContactName},
                      {QStringLiteral("Phone"), txtContactNumber},
                      {QStringLiteral("Prompt"), cboContactPrompt},
                      {QStringLiteral("Action"), cboContactAction}}))
      return;
    // The add mode ends before the new record is created.
    if (adding) {
      cmdNewContact->setProperty("Tag", QString());
      m_rsContacts.addNew();
    }
    // All five values are written by column name, and then update stores them in the working copy.
    for (auto it = values.cbegin(); it != values.cend(); ++it)
      m_rsContacts.setField(it.key(), it.value());
    log(QStringLiteral("Contact Saved."), procedure);
    m_rsContacts.update();

    RefreshContactsGrid();
    // A new contact is the one the user wants to see next.
    SetGridRow(gridContacts, adding ? m_rsContacts.recordCount() : row);
    // The saved row is reloaded into the detail fields, so they show the stored values.
    gridContacts_Click();
  } catch (const plat::Error &e) {
    // Any pending edit or new record is dropped so the recordset is not left mid-edit.
    m_rsContacts.discardEdit();
    ReportError(procedure, QStringLiteral("Error Saving Contact"), e.number(), e.description());
  }
}

// During an add, Delete only cancels the add and reloads the current row. Nothing is deleted.
void frmConfig::cmdDeleteContact_Click() {
  const QString procedure = QStringLiteral("cmdDeleteContact_Click");
  const Hourglass hourglass;
  try {
    if (AddingContact()) {
      log(QStringLiteral("Add New Contact Process Cancelled."), procedure);
      plat::ui::msgBox(this, QStringLiteral("Add New Contact Process Cancelled!"), plat::ui::OKOnly,
                       QStringLiteral("Process Cancelled"));
      cmdNewContact->setProperty("Tag", QString());
      gridContacts_Click();
      return;
    }
    const int row = GridRow(gridContacts);
    // Row 1 is the system contact, and lower numbers select no contact; both are refused before
    // the recordset moves.
    if (row <= 1) {
      refuse(this, QStringLiteral("This Contact is Used by the System, Deletion is Not Allowed."),
             QStringLiteral("Restricted Contact"));
      return;
    }
    m_rsContacts.setAbsolutePosition(row);
    m_rsContacts.deleteRecord();
    log(QStringLiteral("Contact Deleted."), procedure);
    RefreshContactsGrid();
    // After the refresh, the click loads whichever row the grid now has current. If that is none,
    // it falls back to row 1.
    gridContacts_Click();
  } catch (const plat::Error &e) {
    ReportError(procedure, QStringLiteral("Error Deleting Contact"), e.number(), e.description());
  }
}

} // namespace hoxcfg

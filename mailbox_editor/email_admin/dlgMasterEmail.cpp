/*
 * Edits one row of the local tmpEmailDirectory cache for the e-mail master list. The caller sets
 * the public fields such as bNewRecord, strDirType and strUniqueID, then calls exec(), which runs
 * Form_Load to fill the type combo, the mailbox combo and the boxes from those fields. Done
 * records which boxes changed and checks the texts. It then calls AddEmailRecord to insert a row
 * marked New, or EditEmailRecord to write only the edited columns of the row keyed by strUniqueID.
 * Both call MarkListChanged so the owning list knows it has something to send. The window position
 * is saved under kPositionKey whenever the window closes.
 */
#include "mailbox_editor/email_admin/dlgMasterEmail.h"

#include "mailbox_editor/core/modTLXGlobals.h"
#include "mailbox_editor/core/modTLXRecords.h"
#include "mailbox_editor/core/modUtils.h"
#include "mailbox_editor/email_admin/dlgMasterEmails.h"
#include "mailbox_editor/email_admin/modRecordEditor.h"
#include "mailbox_editor/email_admin/modServerNumbers.h"
#include "platform/db/Connection.h"
#include "platform/runtime/Error.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <optional>

namespace tlx {

namespace {

// Shared by PositionThisForm on load and SaveThePositionThisForm in done, so each showing opens
// where the last one closed.
const QString kPositionKey = QStringLiteral("EditMasterEmail");

// Maps the stored one-letter type to the text shown in cboDirType, so "M" gives "Mailbox". An
// unknown code gives an empty string, findText then returns -1, and the combo shows no choice.
QString typeName(const QString &strDirType) {
  if (strDirType == QLatin1String("P"))
    return QStringLiteral("Private");
  if (strDirType == QLatin1String("M"))
    return QStringLiteral("Mailbox");
  if (strDirType == QLatin1String("S"))
    return QStringLiteral("System");
  return {};
}

} // namespace

// frmList may be null; MarkListChanged then does nothing.
dlgMasterEmail::dlgMasterEmail(dlgMasterEmails *frmList, QWidget *parent)
    : QDialog(parent), m_frmList(frmList) {
  setObjectName(QStringLiteral("dlgMasterEmail"));
  setWindowTitle(QStringLiteral("E-mail Master List Contact"));
  setModal(true);
  setSizeGripEnabled(true);

  lblDirType = new QLabel(QStringLiteral("Type:"), this);
  lblDirType->setObjectName(QStringLiteral("lblDirType"));
  cboDirType = new QComboBox(this);
  cboDirType->setObjectName(QStringLiteral("cboDirType"));
  lblMailbox = new QLabel(QStringLiteral("Mailbox"), this);
  lblMailbox->setObjectName(QStringLiteral("lblMailbox"));
  cboTemplateMailbox = new QComboBox(this);
  cboTemplateMailbox->setObjectName(QStringLiteral("cboTemplateMailbox"));
  cboTemplateMailbox->setMinimumWidth(320);
  txtFirstname = NewEditorBox(this, "txtFirstname", 20);
  txtLastname = NewEditorBox(this, "txtLastname", 20);
  txtPriorityNum = NewEditorBox(this, "txtPriorityNum", 2);
  // The filter goes on the priority box alone, so eventFilter acts only on that box.
  txtPriorityNum->installEventFilter(this);
  txtEmailAddress = NewEditorBox(this, "txtEmailAddress", 80);
  ckbEmailPushEnabled = new QCheckBox(QStringLiteral("Push Vmail"), this);
  ckbEmailPushEnabled->setObjectName(QStringLiteral("ckbEmailPushEnabled"));
  txtPhoneNumber = NewEditorBox(this, "txtPhoneNumber", 20);
  auto *fields = new QGridLayout;
  fields->addWidget(lblDirType, 0, 0);
  fields->addWidget(cboDirType, 0, 1);
  fields->addWidget(lblMailbox, 1, 0);
  fields->addWidget(cboTemplateMailbox, 1, 1, 1, 2);
  fields->addWidget(new QLabel(QStringLiteral("First name:"), this), 2, 0);
  fields->addWidget(txtFirstname, 2, 1);
  fields->addWidget(new QLabel(QStringLiteral("Last name:"), this), 3, 0);
  fields->addWidget(txtLastname, 3, 1);
  fields->addWidget(new QLabel(QStringLiteral("Priority:"), this), 4, 0);
  fields->addWidget(txtPriorityNum, 4, 1);
  fields->addWidget(new QLabel(QStringLiteral("Email:"), this), 5, 0);
  fields->addWidget(txtEmailAddress, 5, 1);
  fields->addWidget(ckbEmailPushEnabled, 5, 2);
  fields->addWidget(new QLabel(QStringLiteral("Phone:"), this), 6, 0);
  fields->addWidget(txtPhoneNumber, 6, 1);
  fields->setColumnStretch(1, 1);
  // The shared layout supplies the Done and Cancel buttons and the status bar that the slots below
  // are connected to.
  const EditorButtons buttons = LayOutEditor(this, fields, EditorFrame::Sizable);
  btnDone = buttons.btnDone;
  btnCancel = buttons.btnCancel;
  StatusBar1 = buttons.StatusBar1;

  connect(btnDone, &QPushButton::clicked, this, &dlgMasterEmail::btnDone_Click);
  connect(btnCancel, &QPushButton::clicked, this, &dlgMasterEmail::btnCancel_Click);
}

dlgMasterEmail::~dlgMasterEmail() = default;

// Form_Load runs before every modal showing, so the boxes reflect the fields as the caller set
// them just now; show() alone would skip this.
int dlgMasterEmail::exec() {
  Form_Load();
  return QDialog::exec();
}

void dlgMasterEmail::Form_Load() {
  setWindowIcon(AppIcon());
  LoadTemplateMailboxList();
  PositionThisForm(this, kPositionKey, false);
  setWindowTitle(QStringLiteral("E-mail Master List Contact"));
  cboDirType->clear();
  if (bNewRecord) {
    cboDirType->addItems({QStringLiteral("Private"), QStringLiteral("System")});
    cboDirType->setEnabled(true);
    lblDirType->setEnabled(true);
    // Index 1 is "System", the default type of a new entry.
    cboDirType->setCurrentIndex(1);
    cboTemplateMailbox->setEnabled(true);
    lblMailbox->setEnabled(true);
    // No mailbox is chosen, so AddEmailRecord warns until the user picks one.
    cboTemplateMailbox->setCurrentIndex(-1);
    txtFirstname->clear();
    txtLastname->clear();
    txtEmailAddress->clear();
    txtPhoneNumber->clear();
    txtPriorityNum->setText(QStringLiteral("1"));
    ckbEmailPushEnabled->setVisible(false);
    ckbEmailPushEnabled->setEnabled(false);
    ckbEmailPushEnabled->setChecked(false);
  } else {
    // An existing entry lists all three types so that an "M" entry can still be shown.
    cboDirType->addItems(
        {QStringLiteral("Private"), QStringLiteral("Mailbox"), QStringLiteral("System")});
    // A System entry has no mailbox; any other uses the index LoadTemplateMailboxList found for
    // strMailbox earlier in this method.
    cboTemplateMailbox->setCurrentIndex(strDirType != QLatin1String("S") ? m_intMailboxIndex : -1);
    cboTemplateMailbox->setEnabled(false);
    lblMailbox->setEnabled(false);
    cboDirType->setCurrentIndex(cboDirType->findText(typeName(strDirType)));
    cboDirType->setEnabled(false);
    lblDirType->setEnabled(false);
    LoadEditorBox(txtFirstname, strFirstname);
    LoadEditorBox(txtLastname, strLastname);
    LoadEditorBox(txtEmailAddress, strEmailAddress);
    LoadEditorBox(txtPhoneNumber, strPhoneNumber);
    LoadEditorBox(txtPriorityNum, StoredPriority(strPriorityNum));
    // The Push Vmail box is hidden, disabled and unchecked for any type but "M". btnDone_Click
    // then leaves bEmailPushEnabled as it was read.
    const bool bMailboxEntry = strDirType == QLatin1String("M");
    ckbEmailPushEnabled->setVisible(bMailboxEntry);
    ckbEmailPushEnabled->setEnabled(bMailboxEntry);
    ckbEmailPushEnabled->setChecked(bMailboxEntry && bEmailPushEnabled);
  }
}

void dlgMasterEmail::LoadTemplateMailboxList() {
  // The index reported for strMailbox is kept for Form_Load to select on an edit.
  FillMailboxEntries(cboTemplateMailbox, strMailbox, &m_intMailboxIndex);
}

bool dlgMasterEmail::eventFilter(QObject *watched, QEvent *event) {
  // Only digit keys reach the priority box; every other character key, Backspace included, is
  // dropped (keys that type nothing, such as the arrows, still move the cursor). Tab, Enter and
  // Escape carry text too, but they belong to the window: they move the focus or press a button.
  if (watched == txtPriorityNum && event->type() == QEvent::KeyPress) {
    // The cast holds because the event type was checked as KeyPress. As an example, "7" passes and
    // "a" is consumed, while a lone Shift has empty text and passes.
    const auto *key = static_cast<QKeyEvent *>(event);
    const QString text = key->text();
    const bool navigation = key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab ||
                            key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter ||
                            key->key() == Qt::Key_Escape;
    if (!navigation && !text.isEmpty() &&
        !(text.size() == 1 && text.at(0) >= QLatin1Char('0') && text.at(0) <= QLatin1Char('9')))
      return true;
  }
  // Every other object and event goes on to the base class.
  return QDialog::eventFilter(watched, event);
}

void dlgMasterEmail::done(int r) {
  // Done, Cancel and closing the window all end here, so the position is saved on every close.
  SaveThePositionThisForm(this, kPositionKey);
  QDialog::done(r);
}

void dlgMasterEmail::btnCancel_Click() {
  reject();
}

void dlgMasterEmail::btnDone_Click() {
  m_colEdited =
      ChangedBoxes({txtFirstname, txtLastname, txtPriorityNum, txtEmailAddress, txtPhoneNumber});
  TakeEditorTexts({txtEmailAddress, txtPhoneNumber}, {txtLastname, txtFirstname});
  // If any text cannot be stored, the window stays open with the user's entries and nothing is
  // written.
  if (!EditorTextsStorable({{txtFirstname, "first name"},
                            {txtLastname, "last name"},
                            {txtEmailAddress, "e-mail address"},
                            {txtPhoneNumber, "phone number"}}))
    return;
  // Only a mailbox's own entry shows the flag; another keeps it as read, and so does one whose
  // flag the user left as shown.
  m_bPushChanged =
      ckbEmailPushEnabled->isEnabled() && ckbEmailPushEnabled->isChecked() != bEmailPushEnabled;
  // This runs after m_bPushChanged is computed from the old value. In the other order, the
  // comparison would always be false.
  if (ckbEmailPushEnabled->isEnabled())
    bEmailPushEnabled = ckbEmailPushEnabled->isChecked();
  // The window closes only when the write succeeds; a failed write keeps it open for another try
  // or Cancel.
  if (bNewRecord ? AddEmailRecord() : EditEmailRecord())
    accept();
}

void dlgMasterEmail::MarkListChanged() {
  if (m_frmList)
    m_frmList->bChanged = true;
}

bool dlgMasterEmail::AddEmailRecord() {
  if (!CheckEntryTexts(txtFirstname, txtLastname, txtEmailAddress, txtPhoneNumber, txtPriorityNum))
    return false;
  // The lambda returns false when no mailbox row is found and true once the row is inserted.
  return WriteEditorRow(this, [&](plat::db::Connection &cn) {
    // The entry's mailbox is the row chosen, by its identity: never one found by the shown text.
    const std::optional<qlonglong> row = ChosenMailboxRow(cboTemplateMailbox);
    plat::db::Recordset rs;
    // rs is opened only when a row was chosen. The !row test comes first, so eof() is never asked
    // of an unopened recordset.
    if (row)
      rs =
          cn.openRecordset(QStringLiteral("SELECT MAILBOX FROM tmpMBXEXT WHERE rowid = ?"), {*row});
    if (!row || rs.eof()) {
      EditorWarn(this, QStringLiteral(
                           "Template mailbox not found!  You must select a template, or Cancel."));
      return false;
    }
    const QString strEntryMailbox = NullToSpace(rs.field(0));
    rs.close();
    // A new entry's combo offers only Private and System, so any text other than "Private" is
    // stored as "S".
    strDirType = cboDirType->currentText() == QLatin1String("Private") ? QStringLiteral("P")
                                                                       : QStringLiteral("S");
    // The row goes in with New -1 and Changed and Deleted 0, the cache's -1/0 flag form that
    // EmailPushEnabled also uses. The priority is the trimmed box text as an integer: " 3" gives
    // 3, and pasted text that is not a number gives 0.
    MarkListChanged();
    // A number of its own until the server's is known (see NewEntryNumber).
    cn.execute(QStringLiteral("INSERT INTO tmpEmailDirectory (UniqueID, DirType, Mailbox, "
                              "LastName, FirstName, DirKey, PriorityNum, EmailAddress, "
                              "PhoneNumber, EmailPushEnabled, Changed, New, Deleted) "
                              "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, 0, -1, 0)"),
               {NewEntryNumber(cn), strDirType, strEntryMailbox, txtLastname->text(),
                txtFirstname->text(), MakeDirKey(txtLastname->text()),
                txtPriorityNum->text().trimmed().toInt(), txtEmailAddress->text(),
                txtPhoneNumber->text(), bEmailPushEnabled ? -1 : 0});
    return true;
  });
}

bool dlgMasterEmail::EditEmailRecord() {
  // The phone number may be cleared on an edit; what the user left alone goes back as stored.
  if (!CheckEntryTexts(txtFirstname, txtLastname, txtEmailAddress, nullptr, txtPriorityNum, true))
    return false;
  CacheRowChanges changes = EditedEntryColumns(m_colEdited, txtFirstname, txtLastname,
                                               txtPriorityNum, txtEmailAddress, txtPhoneNumber);
  // Push Vmail is written only when the user switched it, as -1 for on and 0 for off, the same
  // form the insert uses.
  if (m_bPushChanged)
    changes.Set(QStringLiteral("EmailPushEnabled"), bEmailPushEnabled ? -1 : 0);
  return WriteEditorRow(this, [&](plat::db::Connection &cn) {
    MarkListChanged();
    // The update touches only the row whose UniqueID equals strUniqueID. A new entry not yet
    // numbered by the server carries a number below 0 here.
    changes.Write(cn, QStringLiteral("tmpEmailDirectory"), QStringLiteral("UniqueID = ?"),
                  {strUniqueID.toLongLong()});
    return true;
  });
}

} // namespace tlx

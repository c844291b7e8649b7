/*
 * Edits one e-mail contact in the cache table tmpEmailDirectory through a modal window of five
 * labelled boxes. exec loads the boxes from the string fields only once per showing, and done
 * saves the window's position and clears that guard so the next showing reloads. Done collects the
 * changed boxes, checks the texts and then either inserts a new row flagged New or updates only
 * the edited columns of the row keyed by strUniqueID. The window closes with accept only when that
 * write succeeded.
 */
#include "mailbox_editor/email_admin/dlgEmailContact.h"

#include "mailbox_editor/core/modTLXGlobals.h"
#include "mailbox_editor/core/modTLXRecords.h"
#include "mailbox_editor/core/modUtils.h"
#include "mailbox_editor/email_admin/dlgEMailContacts.h"
#include "mailbox_editor/email_admin/modRecordEditor.h"
#include "mailbox_editor/email_admin/modServerNumbers.h"
#include "platform/db/Connection.h"
#include "platform/runtime/Error.h"

#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <exception>

namespace tlx {

namespace {

// The settings key under which Form_Load places the window and done saves its position.
const QString kPositionKey = QStringLiteral("EmailContacts");

} // namespace

dlgEmailContact::dlgEmailContact(QWidget *parent) : QDialog(parent) {
  setObjectName(QStringLiteral("dlgEmailContact"));
  setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                 Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
  setModal(true);
  setWindowTitle(QStringLiteral("Edit Email Contact"));

  // Each box's object name, label and limit for NewEditorBox, in grid-row order; the assignments
  // after the loop depend on this order (index 2 is the priority box).
  const struct {
    const char *name;
    const char *label;
    int limit;
  } fields[] = {{"txtFirstname", "Firstname:", 20},
                {"txtLastname", "Lastname:", 20},
                {"txtPriorityNum", "Priority:", 2},
                {"txtEmailAddress", "E-mail:", 80},
                {"txtPhoneNumber", "Phone:", 20}};
  std::array<QLineEdit *, 5> boxes{};
  auto *grid = new QGridLayout;
  for (std::size_t i = 0; i < boxes.size(); ++i) {
    boxes[i] = NewEditorBox(this, fields[i].name, fields[i].limit);
    lblField[i] = new QLabel(QLatin1String(fields[i].label), this);
    lblField[i]->setObjectName(QStringLiteral("lblField(%1)").arg(i));
    lblField[i]->setBuddy(boxes[i]);
    grid->addWidget(lblField[i], static_cast<int>(i), 0);
    grid->addWidget(boxes[i], static_cast<int>(i), 1);
  }
  txtFirstname = boxes[0];
  txtLastname = boxes[1];
  txtPriorityNum = boxes[2];
  txtEmailAddress = boxes[3];
  txtPhoneNumber = boxes[4];
  // The priority box is at most six '0' widths wide, and the e-mail box at least 36 'x' widths.
  txtPriorityNum->setMaximumWidth(txtPriorityNum->fontMetrics().horizontalAdvance(u'0') * 6);
  txtEmailAddress->setMinimumWidth(txtEmailAddress->fontMetrics().horizontalAdvance(u'x') * 36);

  const EditorButtons buttons = LayOutEditor(this, grid, EditorFrame::Fixed);
  btnDone = buttons.btnDone;
  btnCancel = buttons.btnCancel;
  StatusBar1 = buttons.StatusBar1;

  connect(btnDone, &QPushButton::clicked, this, &dlgEmailContact::btnDone_Click);
  connect(btnCancel, &QPushButton::clicked, this, &dlgEmailContact::btnCancel_Click);
}

dlgEmailContact::~dlgEmailContact() = default;

// Guards Form_Load so a second exec in the same showing does not reload the boxes over the user's
// edits; done resets it.
void dlgEmailContact::Load() {
  if (m_bLoaded)
    return;
  m_bLoaded = true;
  Form_Load();
}

int dlgEmailContact::exec() {
  Load();
  return QDialog::exec();
}

void dlgEmailContact::Form_Load() {
  // Each step on its own: one that fails leaves the others to run.
  const auto step = [](auto &&work) {
    try {
      work();
    } catch (const std::exception &) { // NOLINT(bugprone-empty-catch): loading goes on
    }
  };
  step([this] { PositionThisForm(this, kPositionKey, false); });
  step([this] { setWindowIcon(AppIcon()); });
  step([this] {
    LoadEditorBox(txtLastname, strLastname);
    LoadEditorBox(txtFirstname, strFirstname);
  });
  step([this] { LoadEditorBox(txtPriorityNum, StoredPriority(strPriorityNum)); });
  step([this] {
    LoadEditorBox(txtEmailAddress, strEmailAddress);
    LoadEditorBox(txtPhoneNumber, strPhoneNumber);
  });
}

// Accept and reject both pass through done, so every close saves the position and re-arms Load.
void dlgEmailContact::done(int r) {
  SaveThePositionThisForm(this, kPositionKey);
  m_bLoaded = false;
  QDialog::done(r);
}

void dlgEmailContact::btnCancel_Click() {
  reject();
}

void dlgEmailContact::btnDone_Click() {
  // The changed set is taken before the texts are processed; EditEmailRecord later writes only
  // these columns.
  m_colEdited =
      ChangedBoxes({txtFirstname, txtLastname, txtPriorityNum, txtEmailAddress, txtPhoneNumber});
  TakeEditorTexts({txtEmailAddress, txtPhoneNumber}, {txtFirstname, txtLastname});
  if (!EditorTextsStorable({{txtFirstname, "first name"},
                            {txtLastname, "last name"},
                            {txtEmailAddress, "e-mail address"},
                            {txtPhoneNumber, "phone number"}}))
    return;
  // On a failed check or write the window stays open with the user's text, so nothing typed is
  // lost.
  const bool bStored = bNewRecord ? AddEmailRecord() : EditEmailRecord();
  if (bStored)
    accept();
}

bool dlgEmailContact::AddEmailRecord() {
  if (!CheckEntryTexts(txtFirstname, txtLastname, txtEmailAddress, txtPhoneNumber, txtPriorityNum))
    return false;
  return WriteEditorRow(
      this,
      [&](plat::db::Connection &cn) {
        // Raises the contacts window's shared flag, which is set inside the write before the
        // statement runs.
        dlgEMailContacts::bChanged = true;
        // A number of its own until the server's is known (see NewEntryNumber).
        cn.execute(
            QStringLiteral("INSERT INTO tmpEmailDirectory (UniqueID, DirType, Mailbox, LastName, "
                           "FirstName, DirKey, PriorityNum, EmailAddress, PhoneNumber, "
                           "Changed, New, Deleted) VALUES (?, 'P', ?, ?, ?, ?, ?, ?, ?, 0, -1, 0)"),
            {NewEntryNumber(cn), gstrMailbox, txtLastname->text(), txtFirstname->text(),
             MakeDirKey(txtLastname->text().toUpper()), txtPriorityNum->text().trimmed().toInt(),
             txtEmailAddress->text(), txtPhoneNumber->text()});
        return true;
      },
      false);
}

bool dlgEmailContact::EditEmailRecord() {
  // The phone number may be cleared on an edit; what the user left alone goes back as stored.
  if (!CheckEntryTexts(txtFirstname, txtLastname, txtEmailAddress, nullptr, txtPriorityNum, true))
    return false;
  // Built from m_colEdited, so a box the user left alone is not part of the update.
  const CacheRowChanges changes = EditedEntryColumns(
      m_colEdited, txtFirstname, txtLastname, txtPriorityNum, txtEmailAddress, txtPhoneNumber);
  return WriteEditorRow(
      this,
      [&](plat::db::Connection &cn) {
        dlgEMailContacts::bChanged = true;
        // A key that is no number addresses no row, as Jet would refuse it.
        bool bNumber = false;
        // For example, " 42 " trims to 42, but an empty or non-numeric strUniqueID leaves bNumber
        // false and raises error 3075 instead of running the update.
        const qlonglong lngUniqueID = strUniqueID.trimmed().toLongLong(&bNumber);
        if (!bNumber)
          throw plat::Error(3075, QStringLiteral("Syntax error in query expression 'UniqueID='."));
        // The update touches only the row whose UniqueID matches, with the parsed key bound as the
        // parameter.
        changes.Write(cn, QStringLiteral("tmpEmailDirectory"), QStringLiteral("UniqueID = ?"),
                      {lngUniqueID});
        return true;
      },
      false);
}

} // namespace tlx

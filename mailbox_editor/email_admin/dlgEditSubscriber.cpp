/*
 * Edits one subscriber row of the local tmpMBXEXT cache, either adding a row copied from a chosen
 * template mailbox or changing the row named by lngRowKey. Form_Load, run by exec, reads
 * bNewRecord and the stored str values, so these are set before exec. Done records which boxes the
 * user changed, takes and checks their texts, then AddSubscriberRecord or EditSubscriberRecord
 * writes through WriteEditorRow; only a stored row raises the list window's counter and closes the
 * dialog. TakenByAnother compares the mailbox or extension against the other cache rows, including
 * rows not yet uploaded.
 */
#include "mailbox_editor/email_admin/dlgEditSubscriber.h"

#include "mailbox_editor/core/modTLXGlobals.h"
#include "mailbox_editor/core/modTLXRecords.h"
#include "mailbox_editor/core/modTLXSchema.h"
#include "mailbox_editor/core/modUtils.h"
#include "mailbox_editor/email_admin/dlgEditSubscribers.h"
#include "mailbox_editor/email_admin/modRecordEditor.h"
#include "platform/db/Connection.h"
#include "platform/runtime/Error.h"
#include "platform/ui/StoredValues.h"

#include <QComboBox>
#include <QFrame>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <optional>
#include <utility>

namespace tlx {

namespace {

const QString kPositionKey = QStringLiteral("EditSubscriber");

} // namespace

dlgEditSubscriber::dlgEditSubscriber(dlgEditSubscribers *frmList, QWidget *parent)
    : QDialog(parent), m_frmList(frmList) {
  setObjectName(QStringLiteral("dlgEditSubscriber"));
  setWindowTitle(QStringLiteral("Subscriber"));
  setModal(true);
  setSizeGripEnabled(true);

  txtMailbox = NewEditorBox(this, "txtMailbox", 10);
  txtExtension = NewEditorBox(this, "txtExtension", 10);
  txtPassword = NewEditorBox(this, "txtPassword", 10);
  txtPassword->setEchoMode(QLineEdit::Password);
  txtFirstname = NewEditorBox(this, "txtFirstname", 20);
  txtLastname = NewEditorBox(this, "txtLastname", 20);
  lblCOS = new QLabel(QStringLiteral("COS:"), this);
  lblCOS->setObjectName(QStringLiteral("lblCOS"));
  cboCOS = new QComboBox(this);
  cboCOS->setObjectName(QStringLiteral("cboCOS"));
  lblTemplateMailbox = new QLabel(QStringLiteral("Template Mailbox:"), this);
  lblTemplateMailbox->setObjectName(QStringLiteral("lblTemplateMailbox"));
  cboTemplateMailbox = new QComboBox(this);
  cboTemplateMailbox->setObjectName(QStringLiteral("cboTemplateMailbox"));
  cboTemplateMailbox->setMinimumWidth(320);
  auto *fields = new QGridLayout;
  const std::pair<const char *, QLineEdit *> rows[] = {{"Mailbox", txtMailbox},
                                                       {"Extension:", txtExtension},
                                                       {"Password:", txtPassword},
                                                       {"First name:", txtFirstname},
                                                       {"Last name:", txtLastname}};
  int row = 0;
  for (const auto &[label, edit] : rows) {
    fields->addWidget(new QLabel(QLatin1String(label), this), row, 0);
    fields->addWidget(edit, row, 1);
    ++row;
  }
  fields->addWidget(lblCOS, row, 0);
  // row is read before it is raised, so COS takes the row after the last text box and the rule
  // takes the next.
  fields->addWidget(cboCOS, row++, 1);
  auto *rule = new QFrame(this);
  rule->setFrameShape(QFrame::HLine);
  rule->setFrameShadow(QFrame::Sunken);
  // The rule spans both columns, parting the fields from the template choice.
  fields->addWidget(rule, row++, 0, 1, 2);
  fields->addWidget(lblTemplateMailbox, row, 0);
  fields->addWidget(cboTemplateMailbox, row++, 1);
  // LayOutEditor supplies the Done and Cancel buttons and the status bar.
  const EditorButtons buttons = LayOutEditor(this, fields, EditorFrame::Sizable);
  btnDone = buttons.btnDone;
  btnCancel = buttons.btnCancel;
  StatusBar1 = buttons.StatusBar1;

  connect(btnDone, &QPushButton::clicked, this, &dlgEditSubscriber::btnDone_Click);
  connect(btnCancel, &QPushButton::clicked, this, &dlgEditSubscriber::btnCancel_Click);
}

dlgEditSubscriber::~dlgEditSubscriber() = default;

int dlgEditSubscriber::exec() {
  Form_Load();
  return QDialog::exec();
}

void dlgEditSubscriber::Form_Load() {
  setWindowIcon(AppIcon());
  PositionThisForm(this, kPositionKey, false);
  cboCOS->clear();
  // With no list of class-of-service names the box stays empty.
  if (gcolCOSNames)
    cboCOS->addItems(*gcolCOSNames);
  // A new row gets its mailbox and extension typed fresh, and takes its class of service from the
  // template, so the COS choice is hidden and disabled.
  if (bNewRecord) {
    LoadTemplateMailboxList();
    txtMailbox->setEnabled(true);
    txtExtension->setEnabled(true);
    txtMailbox->clear();
    txtExtension->clear();
    cboTemplateMailbox->setVisible(true);
    cboTemplateMailbox->setEnabled(true);
    lblTemplateMailbox->setVisible(true);
    // No template starts chosen, so Done warns until the user picks one.
    cboTemplateMailbox->setCurrentIndex(-1);
    cboCOS->setVisible(false);
    lblCOS->setVisible(false);
    cboCOS->setEnabled(false);
    txtPassword->clear();
    txtLastname->clear();
    txtFirstname->clear();
  } else {
    txtMailbox->setEnabled(false);
    LoadEditorBox(txtMailbox, strMailbox);
    LoadEditorBox(txtExtension, strExtension);
    // The extension can be changed only when the stored one breaks its column rule or another
    // cache row holds it; for example, an extension two rows share opens the box so it can be
    // mended.
    txtExtension->setEnabled(ExtensionToMend());
    cboTemplateMailbox->setVisible(false);
    cboTemplateMailbox->setEnabled(false);
    lblTemplateMailbox->setVisible(false);
    LoadEditorBox(txtPassword, strPassword);
    LoadEditorBox(txtLastname, strLastname);
    LoadEditorBox(txtFirstname, strFirstname);
    // A class of service the list lacks is named and shows as stored; Done sends it back
    // unchanged unless the user picks another.
    if (plat::ui::showStoredChoice(cboCOS, strCOS) < 0 || plat::ui::isUnlistedChoice(cboCOS))
      EditorWarn(this, QStringLiteral("COS not found - Use default or select other COS"));
    cboCOS->setVisible(true);
    lblCOS->setVisible(true);
    cboCOS->setEnabled(true);
  }
}

void dlgEditSubscriber::LoadTemplateMailboxList() {
  // Lists the cache's mailboxes with none preselected.
  FillMailboxEntries(cboTemplateMailbox, QString(), nullptr);
}

void dlgEditSubscriber::done(int r) {
  SaveThePositionThisForm(this, kPositionKey);
  QDialog::done(r);
}

void dlgEditSubscriber::btnCancel_Click() {
  reject();
}

// Returns the holder's text from SchemaHolderText for the first clash found, or an empty string
// when every value given is free.
QString dlgEditSubscriber::TakenByAnother(plat::db::Connection &cn,
                                          const QVariantMap &values) const {
  // Rows added earlier and not yet uploaded count too; values compare as their readers compare
  // them, so that no reader finds two rows by one value. The row's own number may be its
  // extension.
  plat::db::Recordset rs =
      cn.openRecordset(QStringLiteral("SELECT rowid AS RowKey, * FROM tmpMBXEXT"));
  const SchemaTable &table = SchemaTableOf(QStringLiteral("MBXEXT"));
  const auto unique = SchemaUniqueColumns(table);
  const auto other = [&rs](const char *column) {
    return NullToSpace(rs.field(QLatin1String(column)));
  };
  for (; !rs.eof(); rs.moveNext()) {
    // Only an edit skips its own row, matched by rowid; a new row has none in the cache yet.
    if (!bNewRecord && rs.field(QStringLiteral("RowKey")).toLongLong() == lngRowKey)
      continue;
    for (const SchemaColumn *column : unique) {
      const QString name = QLatin1String(column->name);
      // Only the columns passed are checked: ExtensionToMend and an edit pass EXTENSION alone, a
      // new row passes MAILBOX and EXTENSION.
      if (!values.contains(name))
        continue;
      const QString value = values.value(name).toString();
      if (const SchemaColumn *held = SchemaUniqueHolder(table, *column, value, other))
        return SchemaHolderText(value, *held, other("MAILBOX"));
    }
  }
  return {};
}

bool dlgEditSubscriber::ExtensionToMend() const {
  const SchemaColumn &column =
      SchemaColumnOf(QStringLiteral("MBXEXT"), QStringLiteral("EXTENSION"));
  // A rule refusal is enough to open the box, without reading the cache.
  if (!SchemaRefusal(column, strExtension).isEmpty())
    return true;
  try {
    plat::db::Connection cn;
    OpenCache(cn);
    return !TakenByAnother(cn, {{QStringLiteral("EXTENSION"), strExtension}}).isEmpty();
  } catch (const plat::Error &) {
    return false; // not read: the box stays as the list opens it
  }
}

void dlgEditSubscriber::btnDone_Click() {
  // The changed set is taken before the texts; EditSubscriberRecord later writes and checks only
  // these boxes.
  m_colEdited = ChangedBoxes({txtExtension, txtPassword, txtLastname, txtFirstname});
  TakeEditorTexts({txtMailbox, txtExtension, txtPassword}, {txtLastname, txtFirstname});
  // The number is held to its own rule, which names what it cannot hold (AddSubscriberRecord);
  // an edit never sends it.
  if (!EditorTextsStorable({{txtExtension, "extension"},
                            {txtPassword, "password"},
                            {txtFirstname, "first name"},
                            {txtLastname, "last name"}}))
    return;
  // Stays false on any refusal, so the dialog stays open with the user's texts.
  bool bStored = false;
  if (bNewRecord) {
    bStored = AddSubscriberRecord();
    // The list window may be absent; its counters rise only when a row was written.
    if (bStored && m_frmList)
      ++m_frmList->intNewSubscribers;
  } else {
    bStored = EditSubscriberRecord();
    if (bStored && m_frmList)
      ++m_frmList->intUpdatedSubscribers;
  }
  if (bStored)
    accept();
}

bool dlgEditSubscriber::AddSubscriberRecord() {
  // Read once here so the uniqueness check, the warning and the insert use the same texts.
  const QString strNewMailbox = txtMailbox->text();
  const QString strNewExtension = txtExtension->text();
  // What the log-on refuses would leave a mailbox nobody can log on to.
  if (!EditorBoxesFollowRules(
          QStringLiteral("MBXEXT"),
          {{"MAILBOX", txtMailbox}, {"EXTENSION", txtExtension}, {"PASSWORD", txtPassword}}))
    return false;
  // WriteEditorRow hands the lambda a cache connection; a false return means nothing is stored and
  // Done leaves the dialog open.
  return WriteEditorRow(this, [&](plat::db::Connection &cn) {
    // Mailbox and extension are checked in one call, so one warning names both values.
    const QString strTaken = TakenByAnother(cn, {{QStringLiteral("MAILBOX"), strNewMailbox},
                                                 {QStringLiteral("EXTENSION"), strNewExtension}});
    if (!strTaken.isEmpty()) {
      EditorWarn(this, QStringLiteral("Mailbox=") + strNewMailbox +
                           QStringLiteral(" or Extension=") + strNewExtension +
                           QStringLiteral(" already defined! ") + strTaken);
      return false;
    }
    const QString kNoTemplate =
        QStringLiteral("Template mailbox not found!  You must select a template, or Cancel.");
    // The template is the row chosen, by its identity: never a row found by the entry's text.
    const std::optional<qlonglong> templ = ChosenMailboxRow(cboTemplateMailbox);
    if (!templ) {
      EditorWarn(this, kNoTemplate);
      return false;
    }
    // The template is found again by its rowid; a row gone from the cache gets the same warning as
    // no choice.
    plat::db::Recordset rs =
        cn.openRecordset(QStringLiteral("SELECT * FROM tmpMBXEXT WHERE rowid = ?"), {*templ});
    if (rs.eof()) {
      EditorWarn(this, kNoTemplate);
      return false;
    }
    auto t = [&rs](const char *column) { return NullToSpace(rs.field(QLatin1String(column))); };
    // The boxes supply mailbox, extension, password and names; COS, group and the other settings
    // come from the template, except that MBXDATA1 takes the new mailbox and NTYNUMBER and
    // EXTDATA1 to EXTDATA3 take the new extension. New is set to -1 and Changed to 0.
    cn.execute(
        QStringLiteral(
            "INSERT INTO tmpMBXEXT (MAILBOX, EXTENSION, PASSWORD, LASTNAME, FIRSTNAME, COS, "
            "\"GROUP\", STATISTICS, MBXTIME, MBXONLINE, MBXCASCADE, MBXOPERATO, MBXACTION1, "
            "MBXDATA1, MBXNOTIFY, NTYTIME, NTYNUMBER, EXTTIME, EXTACTION1, EXTDATA1, EXTACTION2, "
            "EXTDATA2, EXTACTION3, EXTDATA3, New, Changed) VALUES "
            "(?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, -1, 0)"),
        {strNewMailbox,        strNewExtension, txtPassword->text(), txtLastname->text(),
         txtFirstname->text(), t("COS"),        t("GROUP"),          t("STATISTICS"),
         t("MBXTIME"),         t("MBXONLINE"),  t("MBXCASCADE"),     t("MBXOPERATO"),
         t("MBXACTION1"),      strNewMailbox,   t("MBXNOTIFY"),      t("NTYTIME"),
         strNewExtension,      t("EXTTIME"),    t("EXTACTION1"),     strNewExtension,
         t("EXTACTION2"),      strNewExtension, t("EXTACTION3"),     strNewExtension});
    return true;
  });
}

bool dlgEditSubscriber::EditSubscriberRecord() {
  // Both boxes are filled from the stored row, so this catches a row stored with either one blank.
  if (txtMailbox->text().isEmpty() || txtExtension->text().isEmpty()) {
    EditorWarn(this, QStringLiteral("Mailbox and Extension cannot be blank!"));
    return false;
  }
  // A new password or extension its readers would refuse locks the mailbox out; a stored one left
  // alone goes back as it is.
  for (const auto &[column, box] :
       {std::pair{"EXTENSION", txtExtension}, std::pair{"PASSWORD", txtPassword}})
    if (m_colEdited.contains(box) &&
        !EditorBoxesFollowRules(QStringLiteral("MBXEXT"), {{column, box}}))
      return false;
  // Only what the user changed is written: a value left alone stays in the cache as read, a
  // Null as a Null, and the upload sends it back so.
  CacheRowChanges changes;
  for (const auto &[column, box] :
       {std::pair{"EXTENSION", txtExtension}, std::pair{"PASSWORD", txtPassword},
        std::pair{"LASTNAME", txtLastname}, std::pair{"FIRSTNAME", txtFirstname}})
    if (m_colEdited.contains(box))
      changes.Set(QLatin1String(column), box->text());
  // Compares the choice with the stored value, so a selection left alone, even an unlisted stored
  // one, sends no COS.
  if (plat::ui::choiceValue(cboCOS) != strCOS)
    changes.Set(QStringLiteral("COS"), plat::ui::choiceValue(cboCOS));
  if (!WriteEditorRow(this, [&](plat::db::Connection &cn) {
        // The extension is checked against other rows only when the user changed it, so a stored
        // extension left alone is not refused here.
        const QString strTaken =
            m_colEdited.contains(txtExtension)
                ? TakenByAnother(cn, {{QStringLiteral("EXTENSION"), txtExtension->text()}})
                : QString();
        if (!strTaken.isEmpty()) {
          EditorWarn(txtExtension, QStringLiteral("Extension=") + txtExtension->text() +
                                       QStringLiteral(" already defined! ") + strTaken);
          txtExtension->setFocus();
          return false;
        }
        // Writes only the collected columns, to this one row by its rowid.
        changes.Write(cn, QStringLiteral("tmpMBXEXT"), QStringLiteral("rowid = ?"), {lngRowKey});
        return true;
      }))
    return false;
  // When the row is the mailbox in gstrMailbox, the global names and the window caption take the
  // new names.
  if (txtMailbox->text() == gstrMailbox) {
    gstrFirstName = txtFirstname->text();
    gstrLastName = txtLastname->text();
    BuildMailboxCaption();
  }
  return true;
}

} // namespace tlx

#include "mailbox_editor/email_admin/dlgEditSubscriber.h"

#include "mailbox_editor/core/modTLXGlobals.h"
#include "mailbox_editor/core/modTLXRecords.h"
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
  fields->addWidget(cboCOS, row++, 1);
  auto *rule = new QFrame(this);
  rule->setFrameShape(QFrame::HLine);
  rule->setFrameShadow(QFrame::Sunken);
  fields->addWidget(rule, row++, 0, 1, 2);
  fields->addWidget(lblTemplateMailbox, row, 0);
  fields->addWidget(cboTemplateMailbox, row++, 1);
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
  if (gcolCOSNames)
    cboCOS->addItems(*gcolCOSNames);
  if (bNewRecord) {
    LoadTemplateMailboxList();
    txtMailbox->setEnabled(true);
    txtExtension->setEnabled(true);
    txtMailbox->clear();
    txtExtension->clear();
    cboTemplateMailbox->setVisible(true);
    cboTemplateMailbox->setEnabled(true);
    lblTemplateMailbox->setVisible(true);
    cboTemplateMailbox->setCurrentIndex(-1);
    cboCOS->setVisible(false);
    lblCOS->setVisible(false);
    cboCOS->setEnabled(false);
    txtPassword->clear();
    txtLastname->clear();
    txtFirstname->clear();
  } else {
    txtMailbox->setEnabled(false);
    txtExtension->setEnabled(false);
    LoadEditorBox(txtMailbox, strMailbox);
    LoadEditorBox(txtExtension, strExtension);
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
  FillMailboxEntries(cboTemplateMailbox, QString(), nullptr);
}

void dlgEditSubscriber::done(int r) {
  SaveThePositionThisForm(this, kPositionKey);
  QDialog::done(r);
}

void dlgEditSubscriber::btnCancel_Click() {
  reject();
}

void dlgEditSubscriber::btnDone_Click() {
  m_colEdited = ChangedBoxes({txtPassword, txtLastname, txtFirstname});
  TakeEditorTexts({txtMailbox, txtExtension, txtPassword}, {txtLastname, txtFirstname});
  if (!EditorTextsStorable({{txtMailbox, "mailbox"},
                            {txtExtension, "extension"},
                            {txtPassword, "password"},
                            {txtFirstname, "first name"},
                            {txtLastname, "last name"}}))
    return;
  bool bStored = false;
  if (bNewRecord) {
    bStored = AddSubscriberRecord();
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
  const QString strNewMailbox = txtMailbox->text();
  const QString strNewExtension = txtExtension->text();
  // What the log-on refuses would leave a mailbox nobody can log on to.
  if (!EditorBoxesFollowRules(
          QStringLiteral("MBXEXT"),
          {{"MAILBOX", txtMailbox}, {"EXTENSION", txtExtension}, {"PASSWORD", txtPassword}}))
    return false;
  return WriteEditorRow(this, [&](plat::db::Connection &cn) {
    // Rows added earlier and not yet uploaded count too; texts compare as the cache's SQL does.
    plat::db::Recordset taken = cn.openRecordset(
        QStringLiteral("SELECT MAILBOX FROM tmpMBXEXT WHERE MAILBOX = ? COLLATE NOCASE OR "
                       "EXTENSION = ? COLLATE NOCASE"),
        {strNewMailbox, strNewExtension});
    if (!taken.eof()) {
      EditorWarn(this, QStringLiteral("Mailbox=") + strNewMailbox +
                           QStringLiteral(" or Extension=") + strNewExtension +
                           QStringLiteral(" already defined!"));
      return false;
    }
    const QString strTemplate = EntryMailbox(cboTemplateMailbox->currentText());
    const QString kNoTemplate =
        QStringLiteral("Template mailbox not found!  You must select a template, or Cancel.");
    if (strTemplate.isNull()) {
      EditorWarn(this, kNoTemplate);
      return false;
    }
    plat::db::Recordset rs = cn.openRecordset(
        QStringLiteral("SELECT * FROM tmpMBXEXT WHERE MAILBOX = ? COLLATE NOCASE"), {strTemplate});
    if (rs.eof()) {
      EditorWarn(this, kNoTemplate);
      return false;
    }
    auto t = [&rs](const char *column) { return NullToSpace(rs.field(QLatin1String(column))); };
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
  if (txtMailbox->text().isEmpty() || txtExtension->text().isEmpty()) {
    EditorWarn(this, QStringLiteral("Mailbox and Extension cannot be blank!"));
    return false;
  }
  // A new password the log-on would refuse locks the mailbox out; a stored one left alone goes
  // back as it is.
  if (m_colEdited.contains(txtPassword) &&
      !EditorBoxesFollowRules(QStringLiteral("MBXEXT"), {{"PASSWORD", txtPassword}}))
    return false;
  // Only what the user changed is written: a value left alone stays in the cache as read, a
  // Null as a Null, and the upload sends it back so.
  CacheRowChanges changes;
  for (const auto &[column, box] :
       {std::pair{"PASSWORD", txtPassword}, {"LASTNAME", txtLastname}, {"FIRSTNAME", txtFirstname}})
    if (m_colEdited.contains(box))
      changes.Set(QLatin1String(column), box->text());
  if (plat::ui::choiceValue(cboCOS) != strCOS)
    changes.Set(QStringLiteral("COS"), plat::ui::choiceValue(cboCOS));
  if (!WriteEditorRow(this, [&](plat::db::Connection &cn) {
        changes.Write(cn, QStringLiteral("tmpMBXEXT"), QStringLiteral("MAILBOX = ? COLLATE NOCASE"),
                      {txtMailbox->text()});
        return true;
      }))
    return false;
  if (txtMailbox->text() == gstrMailbox) {
    gstrFirstName = txtFirstname->text();
    gstrLastName = txtLastname->text();
    BuildMailboxCaption();
  }
  return true;
}

} // namespace tlx

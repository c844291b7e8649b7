#include "mailbox_editor/settings_dialogs/dlgEditLocatorNumber.h"

#include "mailbox_editor/core/modStrings.h"
#include "mailbox_editor/core/modTLXGlobals.h"
#include "mailbox_editor/core/modTLXRecords.h"
#include "mailbox_editor/core/modUtils.h"
#include "mailbox_editor/settings_dialogs/dlgLocatorNumbers.h"
#include "mailbox_editor/settings_dialogs/modRuleDialogs.h"
#include "platform/ui/StoredValues.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace tlx {

namespace {

const QString kPositionKey = QStringLiteral("EditLocatorNumber");

} // namespace

dlgEditLocatorNumber::dlgEditLocatorNumber(QWidget *parent) : QDialog(parent) {
  setObjectName(QStringLiteral("dlgEditLocatorNumber"));
  // No control box: Done and Cancel (Enter and Esc) are the ways out.
  setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::CustomizeWindowHint |
                 Qt::WindowTitleHint);
  setModal(true);
  setWindowTitle(QStringLiteral("Edit Locator Number"));

  lblDescription = new QLabel(QStringLiteral("Description:"), this);
  txtDescription = new QLineEdit(this);
  txtDescription->setObjectName(QStringLiteral("txtDescription"));
  txtDescription->setMaxLength(80);
  lblPhoneNumber = new QLabel(QStringLiteral("Phone Number:"), this);
  txtPhoneNumber = new QLineEdit(this);
  txtPhoneNumber->setObjectName(QStringLiteral("txtPhoneNumber"));
  txtPhoneNumber->setMaxLength(20);
  NewDoneCancel(this, btnDone, btnCancel);

  auto *fields = new QGridLayout;
  fields->addWidget(lblDescription, 0, 0);
  fields->addWidget(txtDescription, 0, 1);
  fields->addWidget(lblPhoneNumber, 1, 0);
  fields->addWidget(txtPhoneNumber, 1, 1);
  auto *layout = new QVBoxLayout(this);
  layout->addLayout(fields);
  layout->addLayout(DoneCancelRow(btnDone, btnCancel));
  layout->setSizeConstraint(QLayout::SetFixedSize);
  txtDescription->setMinimumWidth(320);

  connect(btnCancel, &QPushButton::clicked, this, &dlgEditLocatorNumber::btnCancel_Click);
  connect(btnDone, &QPushButton::clicked, this, &dlgEditLocatorNumber::btnDone_Click);
  connect(txtDescription, &QLineEdit::textChanged, this, &dlgEditLocatorNumber::MarkChanged);
  connect(txtPhoneNumber, &QLineEdit::textChanged, this, &dlgEditLocatorNumber::MarkChanged);
  plat::ui::limitTypingOnly(this);
}

dlgEditLocatorNumber::~dlgEditLocatorNumber() = default;

int dlgEditLocatorNumber::exec() {
  Form_Load();
  return QDialog::exec();
}

void dlgEditLocatorNumber::Form_Load() {
  setWindowTitle(QStringLiteral("Locator Number -") + gstrMailboxCaption);
  setWindowIcon(AppIcon());
  PositionThisForm(this, kPositionKey, false);
  const LocatorEntry &e = gLocatorEntries[intRuleNumber];
  txtDescription->setText(e.Description);
  txtPhoneNumber->setText(e.PhoneNumber);
}

void dlgEditLocatorNumber::done(int r) {
  SaveThePositionThisForm(this, kPositionKey);
  QDialog::done(r);
}

void dlgEditLocatorNumber::btnCancel_Click() {
  reject();
}

void dlgEditLocatorNumber::btnDone_Click() {
  if (!plat::ui::typedTextsSendable({{txtDescription, QStringLiteral("description")},
                                     {txtPhoneNumber, QStringLiteral("phone number")}}))
    return;
  TakeTypedText(txtPhoneNumber);
  TakeTypedText(txtDescription);
  if (bChanged) {
    LocatorEntry &e = gLocatorEntries[intRuleNumber];
    e.Description = txtDescription->text();
    e.PhoneNumber = txtPhoneNumber->text();
    e.Changed = true;
    dlgLocatorNumbers::bChanged = true;
  }
  accept();
}

} // namespace tlx

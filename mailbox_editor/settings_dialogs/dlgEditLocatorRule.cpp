#include "mailbox_editor/settings_dialogs/dlgEditLocatorRule.h"

#include "mailbox_editor/core/modStrings.h"
#include "mailbox_editor/core/modTLXGlobals.h"
#include "mailbox_editor/core/modTLXRecords.h"
#include "mailbox_editor/core/modUtils.h"
#include "mailbox_editor/settings_dialogs/dlgLocatorNumbers.h"
#include "platform/ui/MsgBox.h"
#include "platform/ui/StoredValues.h"

#include <QCheckBox>
#include <QDateEdit>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTimeEdit>
#include <QVBoxLayout>

#include <exception>

namespace tlx {

namespace {

const QString kPositionKey = QStringLiteral("EditLocatorRule");

} // namespace

dlgEditLocatorRule::dlgEditLocatorRule(QWidget *parent) : QDialog(parent) {
  setObjectName(QStringLiteral("dlgEditLocatorRule"));
  // No control box: Done and Cancel (Enter and Esc) are the ways out.
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
  setModal(true);
  setWindowTitle(QStringLiteral("Edit Advanced Locator Rule"));

  NewDoneCancel(this, btnDone, btnCancel);
  ckbRuleEnabled = new QCheckBox(QStringLiteral("&Rule Enabled"), this);
  ckbRuleEnabled->setObjectName(QStringLiteral("ckbRuleEnabled"));
  ckbRuleEnabled->setLayoutDirection(Qt::RightToLeft);
  lblDescription = new QLabel(QStringLiteral("D&escription:"), this);
  tbDescription = new QLineEdit(QStringLiteral("Text1"), this);
  tbDescription->setObjectName(QStringLiteral("tbDescription"));
  tbDescription->setMaxLength(80);
  lblDescription->setBuddy(tbDescription);

  BuildSchedulePane(this, [] { MarkChanged(); });
  // Tab goes through the four pickers before the two All buttons.
  QWidget::setTabOrder(dtpTimeStop, btnAllDates);

  fraDevice = new QGroupBox(QStringLiteral(" Locator Device Settings"), this);
  fraDevice->setObjectName(QStringLiteral("fraDevice"));
  auto *lblCallType = new QLabel(QStringLiteral(" Call Type:"), fraDevice);
  optLocatorMethod[0] = new QRadioButton(QStringLiteral("&Supervised"), fraDevice);
  optLocatorMethod[1] = new QRadioButton(QStringLiteral("&Blind"), fraDevice);
  for (std::size_t i = 0; i < optLocatorMethod.size(); ++i)
    optLocatorMethod[i]->setObjectName(QStringLiteral("optLocatorMethod(%1)").arg(i));
  lblPhoneNumber = new QLabel(QStringLiteral("Phone &Number:"), fraDevice);
  txtPhoneNumber = new QLineEdit(fraDevice);
  txtPhoneNumber->setObjectName(QStringLiteral("txtPhoneNumber"));
  txtPhoneNumber->setMaxLength(20);
  lblPhoneNumber->setBuddy(txtPhoneNumber);
  auto *deviceGrid = new QGridLayout(fraDevice);
  deviceGrid->addWidget(lblCallType, 0, 0);
  deviceGrid->addWidget(optLocatorMethod[0], 0, 1);
  deviceGrid->addWidget(optLocatorMethod[1], 0, 2);
  deviceGrid->addWidget(lblPhoneNumber, 1, 0);
  deviceGrid->addWidget(txtPhoneNumber, 1, 1, 1, 2);

  auto *top = new QGridLayout;
  top->addWidget(ckbRuleEnabled, 0, 0, 1, 2, Qt::AlignLeft);
  top->addWidget(lblDescription, 1, 0);
  top->addWidget(tbDescription, 1, 1);
  auto *layout = new QVBoxLayout(this);
  layout->addLayout(top);
  layout->addWidget(fraWhen);
  layout->addWidget(fraDevice);
  layout->addStretch();
  layout->addLayout(DoneCancelRow(btnDone, btnCancel));

  connect(btnCancel, &QPushButton::clicked, this, &dlgEditLocatorRule::btnCancel_Click);
  connect(btnDone, &QPushButton::clicked, this, &dlgEditLocatorRule::btnDone_Click);
  connect(ckbRuleEnabled, &QCheckBox::toggled, this, [this] {
    MarkChanged();
    ToggleRuleEnabled();
  });
  for (std::size_t i = 0; i < optLocatorMethod.size(); ++i) {
    const int index = static_cast<int>(i);
    connect(optLocatorMethod[i], &QRadioButton::toggled, this, [this, index](bool bOn) {
      if (bOn)
        optLocatorMethod_Click(index);
    });
  }
  connect(tbDescription, &QLineEdit::textChanged, this, &dlgEditLocatorRule::MarkChanged);
  connect(txtPhoneNumber, &QLineEdit::textChanged, this, &dlgEditLocatorRule::MarkChanged);
  plat::ui::limitTypingOnly(this);
}

dlgEditLocatorRule::~dlgEditLocatorRule() = default;

int dlgEditLocatorRule::exec() {
  Form_Load();
  return QDialog::exec();
}

void dlgEditLocatorRule::Form_Load() {
  setWindowTitle(QStringLiteral("Advanced Locator Rule -") + gstrMailboxCaption);
  setWindowIcon(AppIcon());
  PositionThisForm(this, kPositionKey, false);

  const LocatorEntry &e = gLocatorEntries[intRuleNumber];
  tbDescription->setText(e.Description);
  ShowSchedulePane(e);
  txtPhoneNumber->setText(e.PhoneNumber);
  const int intMethod = e.Method.toUpper().contains(QLatin1String("BL")) ? 1 : 0;
  optLocatorMethod[static_cast<std::size_t>(intMethod)]->setChecked(true);
  ckbRuleEnabled->setChecked(e.Active);
  ToggleRuleEnabled();
}

void dlgEditLocatorRule::done(int r) {
  SaveThePositionThisForm(this, kPositionKey);
  QDialog::done(r);
}

QString dlgEditLocatorRule::strLocatorMethod(int intMethod) {
  return intMethod == 1 ? QStringLiteral("Bl") : QStringLiteral("Ca");
}

void dlgEditLocatorRule::ToggleRuleEnabled() {
  const bool e = ckbRuleEnabled->isChecked();
  EnableSchedulePane(e);
  tbDescription->setEnabled(e);
  txtPhoneNumber->setEnabled(e);
  for (QRadioButton *option : optLocatorMethod)
    option->setEnabled(e);
}

void dlgEditLocatorRule::optLocatorMethod_Click(int Index) {
  MarkChanged();
  m_intMethod = Index;
}

void dlgEditLocatorRule::btnCancel_Click() {
  reject();
}

void dlgEditLocatorRule::btnDone_Click() {
  if (!bChanged) {
    accept();
    return;
  }
  if (!plat::ui::typedTextsSendable({{tbDescription, QStringLiteral("description")},
                                     {txtPhoneNumber, QStringLiteral("phone number")}}))
    return;
  try {
    TakeTypedText(tbDescription);
    TakeTypedText(txtPhoneNumber);
    LocatorEntry &e = gLocatorEntries[intRuleNumber];
    e.Changed = true;
    e.Active = ckbRuleEnabled->isChecked();
    e.Description = tbDescription->text();
    TakeSchedulePane(e);
    // A stored method the options still show as read goes back as stored.
    const int intStored = e.Method.toUpper().contains(QLatin1String("BL")) ? 1 : 0;
    e.Method = StoredOrShown(e.Method, strLocatorMethod(intStored), strLocatorMethod(m_intMethod));
    e.PhoneNumber = txtPhoneNumber->text();
    dlgLocatorNumbers::bChanged = true;
    accept();
  } catch (const std::exception &) {
    plat::ui::msgBox(this, QStringLiteral("Invalid time!"),
                     plat::ui::Exclamation | plat::ui::OKOnly);
  }
}

} // namespace tlx

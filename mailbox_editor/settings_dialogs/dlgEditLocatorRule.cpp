#include "mailbox_editor/settings_dialogs/dlgEditLocatorRule.h"

#include "mailbox_editor/core/modTLXGlobals.h"
#include "mailbox_editor/core/modTLXRecords.h"
#include "mailbox_editor/core/modUtils.h"
#include "mailbox_editor/settings_dialogs/dlgLocatorNumbers.h"
#include "platform/ui/MsgBox.h"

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

  btnDone = new QPushButton(QStringLiteral("&Done"), this);
  btnDone->setObjectName(QStringLiteral("btnDone"));
  btnDone->setDefault(true);
  btnCancel = new QPushButton(QStringLiteral("&Cancel"), this);
  btnCancel->setObjectName(QStringLiteral("btnCancel"));
  btnCancel->setAutoDefault(false);
  ckbRuleEnabled = new QCheckBox(QStringLiteral("&Rule Enabled"), this);
  ckbRuleEnabled->setObjectName(QStringLiteral("ckbRuleEnabled"));
  ckbRuleEnabled->setLayoutDirection(Qt::RightToLeft);
  lblDescription = new QLabel(QStringLiteral("D&escription:"), this);
  tbDescription = new QLineEdit(QStringLiteral("Text1"), this);
  tbDescription->setObjectName(QStringLiteral("tbDescription"));
  tbDescription->setMaxLength(80);
  lblDescription->setBuddy(tbDescription);

  fraWhen = new QGroupBox(QStringLiteral(" When To Execute "), this);
  fraWhen->setObjectName(QStringLiteral("fraWhen"));
  ckbDays = NewDayBoxes(fraWhen);
  lblDate = new QLabel(QStringLiteral("Date:"), fraWhen);
  lblDateTo = new QLabel(QStringLiteral("to"), fraWhen);
  dtpDateStart = NewDatePicker(fraWhen, QStringLiteral("dtpDateStart"), QStringLiteral("MM/dd"));
  dtpDateStop = NewDatePicker(fraWhen, QStringLiteral("dtpDateStop"), QStringLiteral("MM/dd/yyyy"));
  lblTime = new QLabel(QStringLiteral("Time:"), fraWhen);
  lblTimeTo = new QLabel(QStringLiteral("to"), fraWhen);
  dtpTimeStart = NewTimePicker(fraWhen, QStringLiteral("dtpTimeStart"));
  dtpTimeStop = NewTimePicker(fraWhen, QStringLiteral("dtpTimeStop"));
  btnAllDates = new QPushButton(QStringLiteral("All D&ates"), fraWhen);
  btnAllDates->setObjectName(QStringLiteral("btnAllDates"));
  btnAllTimes = new QPushButton(QStringLiteral("All T&imes"), fraWhen);
  btnAllTimes->setObjectName(QStringLiteral("btnAllTimes"));
  for (QPushButton *button : {btnAllDates, btnAllTimes})
    button->setAutoDefault(false);
  LayOutSchedule(fraWhen, ckbDays, {lblDate, dtpDateStart, lblDateTo, dtpDateStop, btnAllDates},
                 {lblTime, dtpTimeStart, lblTimeTo, dtpTimeStop, btnAllTimes});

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
  auto *buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(btnDone);
  buttons->addWidget(btnCancel);
  auto *layout = new QVBoxLayout(this);
  layout->addLayout(top);
  layout->addWidget(fraWhen);
  layout->addWidget(fraDevice);
  layout->addStretch();
  layout->addLayout(buttons);

  connect(btnAllDates, &QPushButton::clicked, this, &dlgEditLocatorRule::btnAllDates_Click);
  connect(btnAllTimes, &QPushButton::clicked, this, &dlgEditLocatorRule::btnAllTimes_Click);
  connect(btnCancel, &QPushButton::clicked, this, &dlgEditLocatorRule::btnCancel_Click);
  connect(btnDone, &QPushButton::clicked, this, &dlgEditLocatorRule::btnDone_Click);
  connect(ckbRuleEnabled, &QCheckBox::toggled, this, [this] {
    MarkChanged();
    ToggleRuleEnabled();
  });
  WatchSchedule(this, ckbDays, dtpDateStart, dtpDateStop, dtpTimeStart, dtpTimeStop,
                [this] { MarkChanged(); });
  for (std::size_t i = 0; i < optLocatorMethod.size(); ++i) {
    const int index = static_cast<int>(i);
    connect(optLocatorMethod[i], &QRadioButton::toggled, this, [this, index](bool bOn) {
      if (bOn)
        optLocatorMethod_Click(index);
    });
  }
  connect(tbDescription, &QLineEdit::textChanged, this, &dlgEditLocatorRule::MarkChanged);
  connect(txtPhoneNumber, &QLineEdit::textChanged, this, &dlgEditLocatorRule::MarkChanged);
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
  ShowSchedule(e, ckbDays, dtpDateStart, dtpDateStop, dtpTimeStart, dtpTimeStop);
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

QString dlgEditLocatorRule::strDaysChecked() const {
  return DaysChecked(ckbDays);
}

QString dlgEditLocatorRule::strLocatorMethod(int intMethod) {
  return intMethod == 1 ? QStringLiteral("Bl") : QStringLiteral("Ca");
}

void dlgEditLocatorRule::ToggleRuleEnabled() {
  const bool e = ckbRuleEnabled->isChecked();
  for (QWidget *control :
       {static_cast<QWidget *>(fraWhen), static_cast<QWidget *>(lblDate),
        static_cast<QWidget *>(lblDateTo), static_cast<QWidget *>(lblTime),
        static_cast<QWidget *>(lblTimeTo), static_cast<QWidget *>(dtpDateStart),
        static_cast<QWidget *>(dtpDateStop), static_cast<QWidget *>(dtpTimeStart),
        static_cast<QWidget *>(dtpTimeStop), static_cast<QWidget *>(btnAllTimes),
        static_cast<QWidget *>(btnAllDates), static_cast<QWidget *>(tbDescription),
        static_cast<QWidget *>(txtPhoneNumber)})
    control->setEnabled(e);
  for (QCheckBox *box : ckbDays)
    box->setEnabled(e);
  for (QRadioButton *option : optLocatorMethod)
    option->setEnabled(e);
}

void dlgEditLocatorRule::optLocatorMethod_Click(int Index) {
  MarkChanged();
  m_intMethod = Index;
}

void dlgEditLocatorRule::btnAllDates_Click() {
  SetAllDates(dtpDateStart, dtpDateStop);
  MarkChanged();
}

void dlgEditLocatorRule::btnAllTimes_Click() {
  SetAllTimes(dtpTimeStart, dtpTimeStop);
  MarkChanged();
}

void dlgEditLocatorRule::btnCancel_Click() {
  reject();
}

void dlgEditLocatorRule::btnDone_Click() {
  if (!bChanged) {
    accept();
    return;
  }
  try {
    tbDescription->setText(StripDoubleQuotes(tbDescription->text()));
    txtPhoneNumber->setText(StripDoubleQuotes(txtPhoneNumber->text()));
    LocatorEntry &e = gLocatorEntries[intRuleNumber];
    e.Changed = true;
    e.Active = ckbRuleEnabled->isChecked();
    e.Description = tbDescription->text();
    TakeSchedule(e, ckbDays, dtpDateStart, dtpDateStop, dtpTimeStart, dtpTimeStop);
    e.Method = strLocatorMethod(m_intMethod);
    e.PhoneNumber = txtPhoneNumber->text();
    dlgLocatorNumbers::bChanged = true;
    accept();
  } catch (const std::exception &) {
    plat::ui::msgBox(QStringLiteral("Invalid time!"), plat::ui::Exclamation | plat::ui::OKOnly);
  }
}

} // namespace tlx

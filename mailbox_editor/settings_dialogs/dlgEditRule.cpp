#include "mailbox_editor/settings_dialogs/dlgEditRule.h"

#include "mailbox_editor/core/modStrings.h"
#include "mailbox_editor/core/modTLXGlobals.h"
#include "mailbox_editor/core/modTLXRecords.h"
#include "mailbox_editor/core/modUtils.h"
#include "mailbox_editor/settings_dialogs/modRuleDialogs.h"
#include "platform/runtime/OleDate.h"
#include "platform/ui/MsgBox.h"
#include "platform/ui/StoredValues.h"

#include <QCheckBox>
#include <QDateEdit>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStatusBar>
#include <QTimeEdit>
#include <QVBoxLayout>

namespace tlx {

namespace {

constexpr int kDescriptionLength = 80;

} // namespace

dlgEditRule::dlgEditRule(QWidget *parent) : QDialog(parent) {
  setObjectName(QStringLiteral("dlgEditRule"));
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
  setWindowTitle(QStringLiteral("Advanced Greeting Rule"));

  ckbRuleEnabled = new QCheckBox(QStringLiteral("&Rule Enabled"), this);
  ckbRuleEnabled->setObjectName(QStringLiteral("ckbRuleEnabled"));
  ckbRuleEnabled->setLayoutDirection(Qt::RightToLeft);
  lblDescription = new QLabel(QStringLiteral("D&escription:"), this);
  lblDescription->setObjectName(QStringLiteral("lblDescription"));
  tbDescription = new QLineEdit(this);
  tbDescription->setObjectName(QStringLiteral("tbDescription"));
  tbDescription->setMaxLength(kDescriptionLength);
  lblDescription->setBuddy(tbDescription);

  Frame1 = new QGroupBox(QStringLiteral(" When To Execute "), this);
  Frame1->setObjectName(QStringLiteral("Frame1"));
  ckbDays = NewDayBoxes(Frame1);
  lblDateStart = new QLabel(QStringLiteral("Date:"), Frame1);
  lblDateStart->setObjectName(QStringLiteral("lblDateStart"));
  dtpDateStart = NewDatePicker(Frame1, QStringLiteral("dtpDateStart"), QStringLiteral("MM/dd"));
  lblDateStop = new QLabel(QStringLiteral("to"), Frame1);
  lblDateStop->setObjectName(QStringLiteral("lblDateStop"));
  dtpDateStop = NewDatePicker(Frame1, QStringLiteral("dtpDateStop"), QStringLiteral("MM/dd"));
  btnAllDates = new QPushButton(QStringLiteral("All D&ates"), Frame1);
  btnAllDates->setObjectName(QStringLiteral("btnAllDates"));
  lblTimeStart = new QLabel(QStringLiteral("Time:"), Frame1);
  lblTimeStart->setObjectName(QStringLiteral("lblTimeStart"));
  dtpTimeStart = NewTimePicker(Frame1, QStringLiteral("dtpTimeStart"));
  lblTimeStop = new QLabel(QStringLiteral("to"), Frame1);
  lblTimeStop->setObjectName(QStringLiteral("lblTimeStop"));
  dtpTimeStop = NewTimePicker(Frame1, QStringLiteral("dtpTimeStop"));
  btnAllTimes = new QPushButton(QStringLiteral("All T&imes"), Frame1);
  btnAllTimes->setObjectName(QStringLiteral("btnAllTimes"));

  LayOutSchedule(Frame1, ckbDays,
                 {lblDateStart, dtpDateStart, lblDateStop, dtpDateStop, btnAllDates},
                 {lblTimeStart, dtpTimeStart, lblTimeStop, dtpTimeStop, btnAllTimes});

  btnDone = new QPushButton(QStringLiteral("&Done"), this);
  btnDone->setObjectName(QStringLiteral("btnDone"));
  btnDone->setDefault(true);
  btnCancel = new QPushButton(QStringLiteral("&Cancel"), this);
  btnCancel->setObjectName(QStringLiteral("btnCancel"));
  StatusBar1 = new QStatusBar(this);
  StatusBar1->setObjectName(QStringLiteral("StatusBar1"));
  StatusBar1->setSizeGripEnabled(false);

  auto *top = new QHBoxLayout;
  top->addWidget(lblDescription);
  top->addWidget(tbDescription, 1);
  top->addWidget(ckbRuleEnabled);
  auto *buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(btnDone);
  buttons->addWidget(btnCancel);
  auto *layout = new QVBoxLayout(this);
  layout->addLayout(top);
  layout->addWidget(Frame1);
  layout->addLayout(buttons);
  layout->addWidget(StatusBar1);

  connect(btnAllDates, &QPushButton::clicked, this, [this] { btnAllDates_Click(); });
  connect(btnAllTimes, &QPushButton::clicked, this, [this] { btnAllTimes_Click(); });
  connect(btnDone, &QPushButton::clicked, this, [this] { btnDone_Click(); });
  connect(btnCancel, &QPushButton::clicked, this, [this] { reject(); });
  connect(ckbRuleEnabled, &QCheckBox::toggled, this, [this] { ckbRuleEnabled_Click(); });
  plat::ui::limitTypingOnly(this);
}

QString dlgEditRule::strDaysChecked() const {
  return DaysChecked(ckbDays);
}

void dlgEditRule::ToggleRuleEnabled() {
  const bool on = ckbRuleEnabled->isChecked();
  for (QWidget *w : std::initializer_list<QWidget *>{
           Frame1, lblDateStart, lblDateStop, lblTimeStart, lblTimeStop, dtpDateStart, dtpDateStop,
           dtpTimeStart, dtpTimeStop, btnAllDates, btnAllTimes, tbDescription})
    w->setEnabled(on);
  for (QCheckBox *day : ckbDays)
    day->setEnabled(on);
}

void dlgEditRule::showEvent(QShowEvent *event) {
  if (!m_bLoaded) {
    m_bLoaded = true;
    Form_Load();
  }
  QDialog::showEvent(event);
}

void dlgEditRule::Form_Load() {
  setWindowTitle(QStringLiteral("Advanced Greeting Rule -") + gstrMailboxCaption);
  setWindowIcon(AppIcon());
  PositionThisForm(this, QStringLiteral("EditRule"), false);
  if (parentWidget() != nullptr)
    SaveThePositionThisForm(parentWidget()->window(), QStringLiteral("EditGreetingsAdv"));

  const GreetingRule &rule = gRecFiles[enumGreeting].Rule;
  m_bLoading = true;
  tbDescription->setText(rule.Description);
  ShowSchedule(rule, ckbDays, dtpDateStart, dtpDateStop, dtpTimeStart, dtpTimeStop);
  m_bLoading = false;
  bLocalChanges = false;
  // Ticking the box for an enabled rule counts as the user's click, as it always has.
  ckbRuleEnabled->setChecked(BooleanToCheckBox(rule.Active) == 1);
  ToggleRuleEnabled();
}

void dlgEditRule::ckbRuleEnabled_Click() {
  if (m_bLoading)
    return;
  bLocalChanges = true;
  ToggleRuleEnabled();
}

void dlgEditRule::btnAllDates_Click() {
  SetAllDates(dtpDateStart, dtpDateStop);
  bLocalChanges = true;
}

void dlgEditRule::btnAllTimes_Click() {
  SetAllTimes(dtpTimeStart, dtpTimeStop);
  bLocalChanges = true;
}

void dlgEditRule::btnDone_Click() {
  if (!bLocalChanges) {
    accept();
    return;
  }
  if (!plat::ui::typedTextsSendable({{tbDescription, QStringLiteral("description")}}))
    return;
  try {
    TakeTypedText(tbDescription);
    GreetingRule &rule = gRecFiles[enumGreeting].Rule;
    rule.Active = ckbRuleEnabled->isChecked();
    TakeSchedule(rule, ckbDays, dtpDateStart, dtpDateStop, dtpTimeStart, dtpTimeStop);
    rule.Changed = true;
    rule.Description = tbDescription->text();
    accept();
  } catch (const std::exception &) {
    plat::ui::msgBox(this, QStringLiteral("Invalid time!"),
                     plat::ui::Exclamation | plat::ui::OKOnly);
  }
}

void dlgEditRule::done(int result) {
  SaveThePositionThisForm(this, QStringLiteral("EditRule"));
  QDialog::done(result);
}

void dlgEditRule::keyPressEvent(QKeyEvent *event) {
  if (event->key() == Qt::Key_Escape) {
    btnCancel->click();
    return;
  }
  QDialog::keyPressEvent(event);
}

} // namespace tlx

#include "mailbox_editor/settings_dialogs/dlgEditRule.h"

#include "mailbox_editor/core/modTLXGlobals.h"
#include "mailbox_editor/core/modTLXRecords.h"
#include "mailbox_editor/core/modUtils.h"
#include "platform/runtime/OleDate.h"

#include <QCheckBox>
#include <QDateEdit>
#include <QGridLayout>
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

constexpr std::array<const char *, 7> kDayCodes = {"Su", "Mo", "Tu", "We", "Th", "Fr", "Sa"};
constexpr std::array<const char *, 7> kDayCaptions = {"Sun", "Mon", "Tue", "Wed",
                                                      "Thu", "Fri", "Sat"};
constexpr int kDescriptionLength = 80;

// The rule keeps dates and times as date values; the pickers show their date or time part.
QDate toDate(const plat::OleDate &dt) {
  return dt.date();
}
QTime toTime(const plat::OleDate &dt) {
  return dt.time();
}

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
  auto *days = new QHBoxLayout;
  for (std::size_t i = 0; i < ckbDays.size(); ++i) {
    ckbDays[i] = new QCheckBox(QString::fromLatin1(kDayCaptions[i]), Frame1);
    ckbDays[i]->setObjectName(QStringLiteral("ckbDays_%1").arg(i));
    days->addWidget(ckbDays[i]);
  }
  lblDateStart = new QLabel(QStringLiteral("Date:"), Frame1);
  lblDateStart->setObjectName(QStringLiteral("lblDateStart"));
  dtpDateStart = new QDateEdit(Frame1);
  dtpDateStart->setObjectName(QStringLiteral("dtpDateStart"));
  dtpDateStart->setDisplayFormat(QStringLiteral("MM/dd"));
  lblDateStop = new QLabel(QStringLiteral("to"), Frame1);
  lblDateStop->setObjectName(QStringLiteral("lblDateStop"));
  dtpDateStop = new QDateEdit(Frame1);
  dtpDateStop->setObjectName(QStringLiteral("dtpDateStop"));
  dtpDateStop->setDisplayFormat(QStringLiteral("MM/dd"));
  btnAllDates = new QPushButton(QStringLiteral("All D&ates"), Frame1);
  btnAllDates->setObjectName(QStringLiteral("btnAllDates"));
  lblTimeStart = new QLabel(QStringLiteral("Time:"), Frame1);
  lblTimeStart->setObjectName(QStringLiteral("lblTimeStart"));
  dtpTimeStart = new QTimeEdit(Frame1);
  dtpTimeStart->setObjectName(QStringLiteral("dtpTimeStart"));
  dtpTimeStart->setDisplayFormat(QStringLiteral("hh:mm AP"));
  lblTimeStop = new QLabel(QStringLiteral("to"), Frame1);
  lblTimeStop->setObjectName(QStringLiteral("lblTimeStop"));
  dtpTimeStop = new QTimeEdit(Frame1);
  dtpTimeStop->setObjectName(QStringLiteral("dtpTimeStop"));
  dtpTimeStop->setDisplayFormat(QStringLiteral("hh:mm AP"));
  btnAllTimes = new QPushButton(QStringLiteral("All T&imes"), Frame1);
  btnAllTimes->setObjectName(QStringLiteral("btnAllTimes"));

  auto *grid = new QGridLayout(Frame1);
  grid->addLayout(days, 0, 0, 1, 5);
  grid->addWidget(lblDateStart, 1, 0);
  grid->addWidget(dtpDateStart, 1, 1);
  grid->addWidget(lblDateStop, 1, 2);
  grid->addWidget(dtpDateStop, 1, 3);
  grid->addWidget(btnAllDates, 1, 4);
  grid->addWidget(lblTimeStart, 2, 0);
  grid->addWidget(dtpTimeStart, 2, 1);
  grid->addWidget(lblTimeStop, 2, 2);
  grid->addWidget(dtpTimeStop, 2, 3);
  grid->addWidget(btnAllTimes, 2, 4);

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
}

QString dlgEditRule::strDaysChecked() const {
  QString days;
  for (std::size_t i = 0; i < ckbDays.size(); ++i)
    if (ckbDays[i]->isChecked())
      days += QString::fromLatin1(kDayCodes[i]);
  return days;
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
  dtpDateStart->setDate(toDate(rule.DateStart));
  dtpDateStop->setDate(toDate(rule.DateStop));
  dtpTimeStart->setTime(toTime(rule.TimeStart));
  dtpTimeStop->setTime(toTime(rule.TimeStop));
  for (std::size_t i = 0; i < ckbDays.size(); ++i)
    ckbDays[i]->setChecked(rule.DaysOfWeek.contains(QString::fromLatin1(kDayCodes[i])));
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
  const int year = QDate::currentDate().year();
  dtpDateStart->setDate(QDate(year, 1, 1));
  dtpDateStop->setDate(QDate(year, 12, 31));
  bLocalChanges = true;
}

void dlgEditRule::btnAllTimes_Click() {
  dtpTimeStart->setTime(QTime(0, 0));
  dtpTimeStop->setTime(QTime(23, 59));
  bLocalChanges = true;
}

void dlgEditRule::btnDone_Click() {
  if (bLocalChanges) {
    tbDescription->setText(StripDoubleQuotes(tbDescription->text()));
    GreetingRule &rule = gRecFiles[enumGreeting].Rule;
    rule.Active = ckbRuleEnabled->isChecked();
    rule.TimeStart = plat::OleDate::fromTime(dtpTimeStart->time());
    rule.TimeStop = plat::OleDate::fromTime(dtpTimeStop->time());
    rule.Changed = true;
    rule.Description = tbDescription->text();
    rule.DateStart = plat::OleDate::fromDate(dtpDateStart->date());
    rule.DateStop = plat::OleDate::fromDate(dtpDateStop->date());
    rule.DaysOfWeek = strDaysChecked();
  }
  accept();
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

#include "mailbox_editor/settings_dialogs/dlgNotify.h"

#include "mailbox_editor/core/clsDataServer.h"
#include "mailbox_editor/core/modStoreRun.h"
#include "mailbox_editor/core/modStrings.h"
#include "mailbox_editor/core/modTLXGlobals.h"
#include "mailbox_editor/core/modTLXRecords.h"
#include "mailbox_editor/core/modUtils.h"
#include "mailbox_editor/settings_dialogs/dlgAdvNotify.h"
#include "mailbox_editor/settings_dialogs/modChangeSender.h"
#include "mailbox_editor/settings_dialogs/modRuleDialogs.h"
#include "mailbox_editor/settings_dialogs/modStoreFailures.h"
#include "platform/runtime/Format.h"
#include "platform/ui/MsgBox.h"
#include "platform/ui/StoredValues.h"

#include <QCheckBox>
#include <QEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QStatusBar>
#include <QTimeEdit>
#include <QVBoxLayout>

#include <exception>
#include <memory>

namespace tlx {

namespace {

const QString kPositionKey = QStringLiteral("EditNotify");

SqlTerms ruleColumns(const NotifyRule &rule) {
  SqlTerms columns = ScheduleColumns(rule);
  columns.insert(columns.end(),
                 {{QStringLiteral("PhoneNumber"), QuoteSQL(rule.PhoneNumber)},
                  {QStringLiteral("NotifyFile"), QuoteSQL(rule.NotifyFile)},
                  {QStringLiteral("NotifyType"), QuoteSQL(rule.NotifyType)},
                  {QStringLiteral("Pager"), SqlFlag(rule.Pager)},
                  {QStringLiteral("MessageType"), QuoteSQL(rule.MessageType)},
                  {QStringLiteral("FromMailbox"), QuoteSQL(rule.FromMailbox)},
                  {QStringLiteral("FromCallerID"), QuoteSQL(rule.FromCallerID)},
                  {QStringLiteral("FromEmailAddress"), QuoteSQL(rule.FromEmailAddress)},
                  {QStringLiteral("Urgent"), SqlFlag(rule.Urgent)},
                  {QStringLiteral("MaxAttempts"), QString::number(rule.MaxAttempts)}});
  return columns;
}

// Rule n as the user wants it: its UPDATE and its INSERT (no blanks after the commas of its
// column list from Pager on, a blank before the closing parentheses).
RowStore ruleRow(const NotifyRule &rule, int n) {
  RowForm layout;
  layout.InsertColumns =
      QStringLiteral("(Mailbox, RuleNumber, Active, Description, DateStart, DateStop, "
                     "TimeStart, TimeStop, DaysOfWeek, PhoneNumber, NotifyFile, NotifyType, "
                     "Pager,MessageType,FromMailbox,FromCallerID,FromEmailAddress,Urgent,"
                     "MaxAttempts ) ");
  layout.Close = QStringLiteral(" )");
  return RuleRow(QStringLiteral("NotifyRules"), QStringLiteral("RuleNumber"), n,
                 QStringLiteral("WHERE"), ruleColumns(rule), QuoteSQL(gstrMailbox), layout);
}

// The mailbox row's notification columns as the user wants them.
RowStore mailboxRow(const SqlTerms &wanted) {
  RowStore row;
  row.Form.Table = QStringLiteral("MBXEXT");
  row.Form.Key = {{QStringLiteral("MAILBOX"), QuoteSQL(gstrMailbox)}};
  row.Form.Where =
      QStringLiteral("WHERE ( (MBXEXT.MAILBOX)=") + QuoteSQL(gstrMailbox) + QStringLiteral(") ");
  row.Wanted = wanted;
  return row;
}

} // namespace

dlgNotify::dlgNotify(QWidget *parent) : QDialog(parent) {
  setObjectName(QStringLiteral("dlgNotify"));
  setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                 Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
  setModal(true);
  setWindowTitle(QStringLiteral("Notification Settings"));

  fraNotifyMode = new QGroupBox(QStringLiteral(" Notify Mode "), this);
  fraNotifyMode->setObjectName(QStringLiteral("fraNotifyMode"));
  const char *modes[] = {"&Off", "&Immediate", "&Timed at", "&Urgent Messages Only"};
  for (std::size_t i = 0; i < optMode.size(); ++i) {
    optMode[i] = new QRadioButton(QString::fromLatin1(modes[i]), fraNotifyMode);
    optMode[i]->setObjectName(QStringLiteral("optMode(%1)").arg(i));
  }
  dtpNtyTime = NewTimePicker(fraNotifyMode, QStringLiteral("dtpNtyTime"));
  ckbAdvanced = new QCheckBox(QStringLiteral("&Advanced"), fraNotifyMode);
  ckbAdvanced->setObjectName(QStringLiteral("ckbAdvanced"));
  btnAdvanced = new QPushButton(QStringLiteral("Advanced &Settings"), fraNotifyMode);
  btnAdvanced->setObjectName(QStringLiteral("btnAdvanced"));
  btnAdvanced->setAutoDefault(false);
  auto *modeGrid = new QGridLayout(fraNotifyMode);
  modeGrid->addWidget(optMode[0], 0, 0);
  modeGrid->addWidget(optMode[1], 1, 0);
  modeGrid->addWidget(optMode[2], 2, 0);
  modeGrid->addWidget(dtpNtyTime, 2, 1);
  modeGrid->addWidget(optMode[3], 3, 0, 1, 2);
  modeGrid->addWidget(ckbAdvanced, 4, 0);
  modeGrid->addWidget(btnAdvanced, 4, 1);

  fraNotifyDevice = new QGroupBox(QStringLiteral(" Notify Device Settings "), this);
  fraNotifyDevice->setObjectName(QStringLiteral("fraNotifyDevice"));
  lblNtyNumber = new QLabel(QStringLiteral("Number:"), fraNotifyDevice);
  txtNtyNumber = new QLineEdit(fraNotifyDevice);
  txtNtyNumber->setObjectName(QStringLiteral("txtNtyNumber"));
  txtNtyNumber->setMaxLength(20);
  Label1 = new QLabel(QStringLiteral("&Pager:"), fraNotifyDevice);
  Label1->setObjectName(QStringLiteral("Label1"));
  ckbPager = new QCheckBox(fraNotifyDevice);
  ckbPager->setObjectName(QStringLiteral("ckbPager"));
  Label1->setBuddy(ckbPager);
  Label1->installEventFilter(this);
  lblCOSNotifyFile = new QLabel(QStringLiteral("COS Notify File:"), fraNotifyDevice);
  lblCOSNotifyFile->setEnabled(false);
  txtCOSNotifyFile = new QLineEdit(fraNotifyDevice);
  txtCOSNotifyFile->setObjectName(QStringLiteral("txtCOSNotifyFile"));
  txtCOSNotifyFile->setEnabled(false);
  txtCOSNotifyFile->setFrame(false);
  auto *deviceGrid = new QGridLayout(fraNotifyDevice);
  deviceGrid->addWidget(lblNtyNumber, 0, 0);
  deviceGrid->addWidget(txtNtyNumber, 0, 1);
  deviceGrid->addWidget(Label1, 1, 0);
  deviceGrid->addWidget(ckbPager, 1, 1);
  deviceGrid->addWidget(lblCOSNotifyFile, 2, 0);
  deviceGrid->addWidget(txtCOSNotifyFile, 2, 1);

  NewDoneCancel(this, btnDone, btnCancel);
  ProgressBar1 = new QProgressBar(this);
  ProgressBar1->setObjectName(QStringLiteral("ProgressBar1"));
  StatusBar1 = new QStatusBar(this);
  StatusBar1->setObjectName(QStringLiteral("StatusBar1"));
  StatusBar1->setSizeGripEnabled(false);

  auto *layout = new QVBoxLayout(this);
  layout->addWidget(fraNotifyMode);
  layout->addWidget(fraNotifyDevice);
  layout->addLayout(DoneCancelRow(btnDone, btnCancel));
  layout->addWidget(ProgressBar1);
  layout->addWidget(StatusBar1);
  layout->setSizeConstraint(QLayout::SetFixedSize);

  for (std::size_t i = 0; i < optMode.size(); ++i) {
    const int index = static_cast<int>(i);
    connect(optMode[i], &QRadioButton::toggled, this, [this, index](bool bOn) {
      if (bOn)
        optMode_Click(index);
    });
  }
  connect(ckbAdvanced, &QCheckBox::toggled, this, &dlgNotify::ckbAdvanced_Click);
  connect(btnAdvanced, &QPushButton::clicked, this, &dlgNotify::btnAdvanced_Click);
  connect(dtpNtyTime, &QTimeEdit::timeChanged, this, &dlgNotify::dtpNtyTime_Change);
  connect(txtNtyNumber, &QLineEdit::textChanged, this, &dlgNotify::txtNtyNumber_Change);
  connect(btnDone, &QPushButton::clicked, this, &dlgNotify::btnDone_Click);
  connect(btnCancel, &QPushButton::clicked, this, &dlgNotify::btnCancel_Click);
  plat::ui::limitTypingOnly(this);
}

dlgNotify::~dlgNotify() = default;

int dlgNotify::exec() {
  Form_Load();
  return QDialog::exec();
}

QString dlgNotify::ModeCode(int intMode) {
  switch (intMode) {
  case 1:
    return QStringLiteral("Im");
  case 2:
    return QStringLiteral("Ti");
  case 3:
    return QStringLiteral("Ur");
  default:
    return QStringLiteral("Of");
  }
}

void dlgNotify::Form_Load() {
  try {
    setWindowIcon(AppIcon());
    PositionThisForm(this, kPositionKey, false);
    ProgressBar1->setVisible(false);
    ProgressBar1->setMaximum(100);
    bChanged = false;
    setWindowTitle(QStringLiteral("Notification Settings -") + gstrMailboxCaption);

    const UserNotifySettings &s = gNotifySettings;
    txtNtyNumber->setText(s.NtyNumber);
    const QTime time = s.NtyTime.time();
    dtpNtyTime->setTime(QTime(time.hour(), time.minute()));
    txtCOSNotifyFile->setText(s.CosNotifyFile);

    int intMode = 0;
    if (s.MbxNotify.contains(QLatin1String("Im")))
      intMode = 1;
    else if (s.MbxNotify.contains(QLatin1String("Ti")))
      intMode = 2;
    else if (s.MbxNotify.contains(QLatin1String("Ur")))
      intMode = 3;
    optMode[static_cast<std::size_t>(intMode)]->setChecked(true);

    ckbPager->setChecked(s.MbxNotify.contains(QLatin1String("Pg")));
    m_strStoredMode =
        ModeCode(intMode) + (ckbPager->isChecked() ? QStringLiteral(" Pg") : QString());
    m_strStoredTime = plat::formatDate(PickerTime(dtpNtyTime), QStringLiteral("Hh:Mm"));
    m_strStoredNumber = txtNtyNumber->text();
    ckbAdvanced->setChecked(gAdvSettings.NotifyAdvanced);
    SetButtonEnable(true);
  } catch (const std::exception &) { // NOLINT(bugprone-empty-catch): shows what was filled
  }
}

void dlgNotify::reject() {
  if (btnCancel->isEnabled())
    btnCancel_Click();
}

void dlgNotify::done(int r) {
  SaveThePositionThisForm(this, kPositionKey);
  QDialog::done(r);
}

bool dlgNotify::eventFilter(QObject *watched, QEvent *event) {
  if (watched == Label1 && event->type() == QEvent::MouseButtonRelease)
    Label1_Click();
  return QDialog::eventFilter(watched, event);
}

void dlgNotify::SetButtonEnable(bool bEnabled) {
  btnDone->setEnabled(bEnabled);
  btnCancel->setEnabled(bEnabled);
  if (bEnabled && gAdvSettings.NotifyAdvanced)
    btnAdvanced->setEnabled(true);
}

void dlgNotify::ToggleAdvanced() {
  const bool bAdvanced = gAdvSettings.NotifyAdvanced;
  btnAdvanced->setEnabled(bAdvanced);
  txtNtyNumber->setEnabled(!bAdvanced);
  ckbPager->setEnabled(!bAdvanced);
  for (QRadioButton *option : optMode)
    option->setEnabled(!bAdvanced);
  dtpNtyTime->setEnabled(!bAdvanced && m_intMode == 2);
}

void dlgNotify::optMode_Click(int Index) {
  bChanged = true;
  dtpNtyTime->setEnabled(Index == 2);
  txtNtyNumber->setEnabled(true);
  ckbPager->setEnabled(true);
  btnAdvanced->setEnabled(false);
  m_intMode = Index;
}

void dlgNotify::ckbAdvanced_Click() {
  bChanged = true;
  gAdvSettings.NotifyAdvanced = ckbAdvanced->isChecked();
  ToggleAdvanced();
}

void dlgNotify::Label1_Click() {
  bChanged = true;
}

void dlgNotify::dtpNtyTime_Change() {
  bChanged = true;
}

void dlgNotify::txtNtyNumber_Change() {
  bChanged = true;
}

void dlgNotify::btnAdvanced_Click() {
  dlgAdvNotify advanced(this);
  advanced.exec();
}

void dlgNotify::btnDone_Click() {
  if (bChanged && !plat::ui::typedTextsSendable({{txtNtyNumber, QStringLiteral("number")}}))
    return;
  if (UpdateHostNotify())
    accept();
}

void dlgNotify::btnCancel_Click() {
  QDialog::reject();
}

bool dlgNotify::FailStore(const QString &strMessage, int intFlags) {
  SetNormalPointer();
  StatusBar1->clearMessage();
  if (!strMessage.isEmpty())
    plat::ui::msgBox(this, strMessage, intFlags | plat::ui::OKOnly);
  SetButtonEnable(true);
  ProgressBar1->setVisible(false);
  return false;
}

bool dlgNotify::UpdateHostNotify() {
  // A change of the window's rows whose outcome is unknown goes to the server too: what the
  // user now wants is compared with what it holds.
  if (!bChanged && !HasUnknownChanges("dlgNotify"))
    return true;
  ProgressBar1->setValue(0);
  ProgressBar1->setVisible(true);
  SetButtonEnable(false);

  std::unique_ptr<clsDataServer> ds;
  try {
    UserNotifySettings &s = gNotifySettings;
    s.NtyTime = PickerTime(dtpNtyTime);
    TakeTypedText(txtNtyNumber);
    s.NtyNumber = txtNtyNumber->text();
    s.MbxNotify = ModeCode(m_intMode) + (ckbPager->isChecked() ? QStringLiteral(" Pg") : QString());

    SetHourglass();
    StatusBar1->showMessage(QStringLiteral("Connecting to server."));
    ProgressBar1->setValue(0);

    ds = StoreRun::LogOn(this);
    if (!ds) {
      return FailStore(QStringLiteral("Unable to store changes back to server."),
                       plat::ui::Critical);
    }

    ds->SetQuietErrors(true);
    ProgressBar1->setValue(10);
    StoreFailures failures;
    ChangeSender sender(this, ds, failures);
    const QString strTime = plat::formatDate(s.NtyTime, QStringLiteral("Hh:Mm"));
    const RowStore mailbox = mailboxRow({{QStringLiteral("MBXNOTIFY"), QuoteSQL(s.MbxNotify)},
                                         {QStringLiteral("NTYTIME"), QuoteSQL(strTime)},
                                         {QStringLiteral("NTYNUMBER"), QuoteSQL(s.NtyNumber)}});
    const SqlTerms loadedMailbox = {{QStringLiteral("MBXNOTIFY"), QuoteSQL(m_strStoredMode)},
                                    {QStringLiteral("NTYTIME"), QuoteSQL(m_strStoredTime)},
                                    {QStringLiteral("NTYNUMBER"), QuoteSQL(m_strStoredNumber)}};
    if (!ChangedTerms(mailbox.Wanted, loadedMailbox).empty() || ChangeSender::Unsettled(mailbox)) {
      const auto undo = [this, mode = m_strStoredMode, time = m_strStoredTime,
                         number = m_strStoredNumber] {
        m_strStoredMode = mode;
        m_strStoredTime = time;
        m_strStoredNumber = number;
        bChanged = true;
      };
      if (sender.Store(nullptr, "dlgNotify.MailboxRow", mailbox, loadedMailbox, true,
                       QStringLiteral("Error updating mailbox record for ") + gstrMailbox,
                       undo) == ChangeSender::Result::Stored) {
        m_strStoredMode = s.MbxNotify;
        m_strStoredTime = strTime;
        m_strStoredNumber = s.NtyNumber;
      }
    }

    ProgressBar1->setValue(20);
    const RowStore advanced = AdvancedFlagRow(QStringLiteral("NotifyAdvanced"),
                                              gAdvSettings.NotifyAdvanced, QuoteSQL(gstrMailbox));
    if (gAdvSettings.NotifyAdvanced != gAdvSettings.NotifyAdvancedLoaded ||
        ChangeSender::Unsettled(advanced)) {
      const AdvancedSettings before = gAdvSettings;
      const ChangeSender::Result result = sender.Store(
          "dlgNotify.AdvancedInsert", "dlgNotify.AdvancedUpdate", advanced,
          {{QStringLiteral("NotifyAdvanced"), SqlFlag(gAdvSettings.NotifyAdvancedLoaded)}},
          gAdvSettings.InDatabase,
          QStringLiteral("Error updating advanced settings for ") + gstrMailbox, [before] {
            gAdvSettings.NotifyAdvancedLoaded = before.NotifyAdvancedLoaded;
            gAdvSettings.InDatabase = before.InDatabase;
          });
      if (result == ChangeSender::Result::Stored)
        gAdvSettings.NotifyAdvancedLoaded = gAdvSettings.NotifyAdvanced;
      if (result == ChangeSender::Result::Stored || result == ChangeSender::Result::RowExists)
        gAdvSettings.InDatabase = true;
    }

    int intProgress = 30;
    ProgressBar1->setValue(intProgress);
    for (int n = 1; n <= kRuleSlots; ++n) {
      intProgress += 6;
      ProgressBar1->setValue(intProgress);
      NotifyRule &rule = s.Rules[n];
      // A rule set back to what the window loaded still goes while an earlier change of it is
      // unknown: the server may hold that change.
      if (!rule.Changed && !ChangeSender::Unsettled(ruleRow(rule, n)))
        continue;
      const bool bUpdate = rule.InDatabase;
      if (bUpdate) {
        if (rule.Description.isEmpty())
          rule.Description = QStringLiteral("Adv. Notify Rule# ") + QString::number(n);
        if (rule.DaysOfWeek.isEmpty())
          rule.DaysOfWeek = QLatin1String(kAllDays);
      }
      // What the server took is what it holds from now on.
      NotifyRule &stored = gNotifySettingsLoaded.Rules[n];
      const ChangeSender::Result result =
          sender.Store("dlgNotify.RuleInsert", "dlgNotify.RuleUpdate", ruleRow(rule, n),
                       ruleColumns(stored), bUpdate,
                       (bUpdate ? QStringLiteral("Error updating NotifyRules #")
                                : QStringLiteral("Error inserting NotifyRules #")) +
                           QString::number(n) + QStringLiteral(" for ") + gstrMailbox,
                       [n, before = stored] {
                         gNotifySettings.Rules[n].Changed = true;
                         gNotifySettings.Rules[n].InDatabase = before.InDatabase;
                         gNotifySettingsLoaded.Rules[n] = before;
                       });
      if (result == ChangeSender::Result::Stored) {
        rule.Changed = false;
        rule.InDatabase = true;
        stored = rule;
      } else if (result == ChangeSender::Result::RowExists) {
        rule.InDatabase = true; // the next Done updates the row the server has
      }
    }

    sender.Finish();
    if (!failures.IsEmpty()) {
      // Everything stays as edited; a second Done sends only what failed.
      ds.reset();
      FailStore(QString(), 0);
      return failures.Report(this);
    }

    ds.reset();
    ProgressBar1->setValue(100);
    SetNormalPointer();
    StatusBar1->clearMessage();
    SetButtonEnable(true);
    ProgressBar1->setVisible(false);
    return true;
  } catch (const std::exception &) {
    ds.reset();
    plat::ui::msgBox(this, QStringLiteral("Invalid date; Use HH:MM and AM or PM."),
                     plat::ui::Exclamation | plat::ui::OKOnly);
    dtpNtyTime->setFocus();
    return FailStore(QString(), 0);
  }
}

} // namespace tlx

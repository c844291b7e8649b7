/*
 * Edits one advanced notification rule, the entry of gNotifySettings.Rules at intRuleNumber. The
 * constructor builds the boxes and connects each edit to MarkChanged. exec runs Form_Load first,
 * so the boxes show the rule's current values each time the dialog opens. Done checks the sender
 * mailbox, the typed texts and the attempt count, then writes every box back into the rule, marks
 * the rule Changed and sets dlgNotify::bChanged. Where an option still shows exactly what was
 * read, StoredOrShown keeps the stored code instead of its rewritten form.
 */
#include "mailbox_editor/settings_dialogs/dlgEditNotifyRule.h"

#include "mailbox_editor/core/modStrings.h"
#include "mailbox_editor/core/modTLXGlobals.h"
#include "mailbox_editor/core/modTLXRecords.h"
#include "mailbox_editor/core/modTLXSchema.h"
#include "mailbox_editor/core/modUtils.h"
#include "mailbox_editor/settings_dialogs/dlgNotify.h"
#include "platform/ui/MsgBox.h"
#include "platform/ui/StoredValues.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStatusBar>
#include <QTimeEdit>
#include <QVBoxLayout>

#include <exception>

namespace tlx {

namespace {

// Each letter belongs to the ckbMessageType box at the same index (Voice, Fax, Pager, Email), so
// reading and writing the boxes both walk this one array.
constexpr std::array<const char *, 4> kMessageKinds = {"V", "F", "P", "E"};

// The option a stored notification type shows: supervised, confirmed, blind or file.
int NotifyTypeIndex(const QString &strType) {
  // The tests match substrings, not whole codes, and run in order. "Dt" gives 1, "xbl" gives 2,
  // and a code holding both "DT" and "BL" gives 1. Anything unmatched, such as "Ca" or an empty
  // string, falls to 0, the Supervised option.
  const QString type = strType.toUpper();
  if (type.contains(QLatin1String("DT")))
    return 1;
  if (type.contains(QLatin1String("BL")))
    return 2;
  if (type.contains(QLatin1String("CF")))
    return 3;
  return 0;
}

// The message kinds a stored list shows in the boxes, in the boxes' order.
QString MessageKindsShown(const QString &strKinds) {
  // Matching ignores case, but the result uses the array's letters and order, and unknown or
  // repeated letters drop out. For example, "ep" gives "PE" and "vvz" gives "V".
  QString kinds;
  for (const char *kind : kMessageKinds)
    if (strKinds.contains(QLatin1String(kind), Qt::CaseInsensitive))
      kinds += QLatin1String(kind);
  return kinds;
}

} // namespace

// Widget order in the option and box arrays fixes the indices that NotifyTypeIndex, strNotifyType
// and kMessageKinds rely on.
dlgEditNotifyRule::dlgEditNotifyRule(QWidget *parent) : QDialog(parent) {
  setObjectName(QStringLiteral("dlgEditNotifyRule"));
  setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                 Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
  setModal(true);
  setWindowTitle(QStringLiteral("Advanced Notification Rule"));

  ckbRuleEnabled = new QCheckBox(QStringLiteral("Rule &Enabled"), this);
  ckbRuleEnabled->setObjectName(QStringLiteral("ckbRuleEnabled"));
  // Right-to-left direction puts the check box after its caption instead of before it.
  ckbRuleEnabled->setLayoutDirection(Qt::RightToLeft);
  lblDescription = new QLabel(QStringLiteral("D&escription:"), this);
  tbDescription = new QLineEdit(this);
  tbDescription->setObjectName(QStringLiteral("tbDescription"));
  tbDescription->setMaxLength(80);
  lblDescription->setBuddy(tbDescription);
  lblMaxAttempts = new QLabel(QStringLiteral("Maximum Attempts:"), this);
  txtMaxAttempts = new QLineEdit(QStringLiteral("Text1"), this);
  txtMaxAttempts->setObjectName(QStringLiteral("txtMaxAttempts"));
  // A single character holds the one digit that Done's 1..9 check accepts; the placeholder text is
  // replaced by Form_Load.
  txtMaxAttempts->setMaxLength(1);
  txtMaxAttempts->setMaximumWidth(40);

  // The callback makes edits in the schedule pane count as changes, just like the boxes connected
  // below.
  BuildSchedulePane(this, [this] { MarkChanged(); });

  fraDevice = new QGroupBox(QStringLiteral(" Notification Device Settings "), this);
  fraDevice->setObjectName(QStringLiteral("fraDevice"));
  auto *lblNotifyType = new QLabel(QStringLiteral("Notify Type:"), fraDevice);
  // Index 0 is Supervised, 1 Blind with Confirmation, 2 Blind and 3 Notify File, matching the
  // codes Ca, Dt, Bl and Cf.
  const char *types[] = {"&Supervised", "Blind with &Confirmation", "&Blind", "Notify &File:"};
  for (std::size_t i = 0; i < optNotifyType.size(); ++i) {
    optNotifyType[i] = new QRadioButton(QString::fromLatin1(types[i]), fraDevice);
    optNotifyType[i]->setObjectName(QStringLiteral("optNotifyType(%1)").arg(i));
  }
  cboNotifyFile = new QComboBox(fraDevice);
  cboNotifyFile->setObjectName(QStringLiteral("cboNotifyFile"));
  cboNotifyFile->setEditable(false);
  lblPhoneNumber = new QLabel(QStringLiteral("Phone &Number:"), fraDevice);
  txtPhoneNumber = new QLineEdit(fraDevice);
  txtPhoneNumber->setObjectName(QStringLiteral("txtPhoneNumber"));
  txtPhoneNumber->setMaxLength(20);
  lblPhoneNumber->setBuddy(txtPhoneNumber);
  ckbPager = new QCheckBox(QStringLiteral("&Pager:"), fraDevice);
  ckbPager->setObjectName(QStringLiteral("ckbPager"));
  ckbPager->setLayoutDirection(Qt::RightToLeft);
  auto *deviceGrid = new QGridLayout(fraDevice);
  deviceGrid->addWidget(lblNotifyType, 0, 0);
  deviceGrid->addWidget(optNotifyType[0], 0, 1);
  deviceGrid->addWidget(optNotifyType[1], 1, 1);
  deviceGrid->addWidget(optNotifyType[2], 2, 1);
  deviceGrid->addWidget(optNotifyType[3], 3, 1);
  deviceGrid->addWidget(cboNotifyFile, 3, 2);
  deviceGrid->addWidget(lblPhoneNumber, 4, 0);
  deviceGrid->addWidget(txtPhoneNumber, 4, 1);
  deviceGrid->addWidget(ckbPager, 4, 2);

  fraMessages = new QGroupBox(QStringLiteral(" Message Settings "), this);
  fraMessages->setObjectName(QStringLiteral("fraMessages"));
  ckbUrgent = new QCheckBox(QStringLiteral("Urgent Messages Only"), fraMessages);
  ckbUrgent->setObjectName(QStringLiteral("ckbUrgent"));
  const char *kinds[] = {"Voice", "Fax", "Pager", "Email"};
  auto *kindRow = new QHBoxLayout;
  for (std::size_t i = 0; i < ckbMessageType.size(); ++i) {
    ckbMessageType[i] = new QCheckBox(QString::fromLatin1(kinds[i]), fraMessages);
    ckbMessageType[i]->setObjectName(QStringLiteral("ckbMessageType(%1)").arg(i));
    kindRow->addWidget(ckbMessageType[i]);
  }
  txtFromMailbox = new QLineEdit(fraMessages);
  txtFromMailbox->setObjectName(QStringLiteral("txtFromMailbox"));
  txtFromMailbox->setMaxLength(10);
  txtFromCallerID = new QLineEdit(fraMessages);
  txtFromCallerID->setObjectName(QStringLiteral("txtFromCallerID"));
  txtFromCallerID->setMaxLength(20);
  txtFromEmailAddress = new QLineEdit(fraMessages);
  txtFromEmailAddress->setObjectName(QStringLiteral("txtFromEmailAddress"));
  txtFromEmailAddress->setMaxLength(80);
  auto *messageGrid = new QGridLayout(fraMessages);
  messageGrid->addWidget(ckbUrgent, 0, 0, 1, 2);
  messageGrid->addLayout(kindRow, 1, 0, 1, 2);
  messageGrid->addWidget(new QLabel(QStringLiteral("Mailbox:"), fraMessages), 2, 0);
  messageGrid->addWidget(txtFromMailbox, 2, 1);
  messageGrid->addWidget(new QLabel(QStringLiteral("CallerID:"), fraMessages), 3, 0);
  messageGrid->addWidget(txtFromCallerID, 3, 1);
  messageGrid->addWidget(new QLabel(QStringLiteral("From:"), fraMessages), 4, 0);
  messageGrid->addWidget(txtFromEmailAddress, 4, 1);

  NewDoneCancel(this, btnDone, btnCancel);
  StatusBar1 = new QStatusBar(this);
  StatusBar1->setObjectName(QStringLiteral("StatusBar1"));
  StatusBar1->setSizeGripEnabled(false);

  auto *top = new QGridLayout;
  top->addWidget(ckbRuleEnabled, 0, 0, 1, 2, Qt::AlignLeft);
  top->addWidget(lblDescription, 1, 0);
  top->addWidget(tbDescription, 1, 1);
  top->addWidget(lblMaxAttempts, 2, 0);
  top->addWidget(txtMaxAttempts, 2, 1, Qt::AlignLeft);
  auto *layout = new QVBoxLayout(this);
  layout->addLayout(top);
  layout->addWidget(fraWhen);
  layout->addWidget(fraDevice);
  layout->addWidget(fraMessages);
  layout->addLayout(DoneCancelRow(btnDone, btnCancel));
  layout->addWidget(StatusBar1);
  // The fixed size constraint sizes the window to its layout, and the user cannot resize it.
  layout->setSizeConstraint(QLayout::SetFixedSize);

  connect(btnCancel, &QPushButton::clicked, this, &dlgEditNotifyRule::btnCancel_Click);
  connect(btnDone, &QPushButton::clicked, this, &dlgEditNotifyRule::btnDone_Click);
  connect(cboNotifyFile, &QComboBox::currentIndexChanged, this, &dlgEditNotifyRule::MarkChanged);
  for (QCheckBox *box : ckbMessageType)
    connect(box, &QCheckBox::toggled, this, &dlgEditNotifyRule::MarkChanged);
  connect(ckbPager, &QCheckBox::toggled, this, &dlgEditNotifyRule::MarkChanged);
  connect(ckbUrgent, &QCheckBox::toggled, this, &dlgEditNotifyRule::MarkChanged);
  // Besides marking a change, turning the rule on or off enables or disables every other control.
  connect(ckbRuleEnabled, &QCheckBox::toggled, this, [this] {
    MarkChanged();
    ToggleRuleEnabled();
  });
  for (std::size_t i = 0; i < optNotifyType.size(); ++i) {
    const int index = static_cast<int>(i);
    // toggled fires for the option turned off as well as the one turned on; reacting only to bOn
    // handles each choice once.
    connect(optNotifyType[i], &QRadioButton::toggled, this, [this, index](bool bOn) {
      if (bOn)
        optNotifyType_Click(index);
    });
  }
  for (QLineEdit *box : {tbDescription, txtFromCallerID, txtFromEmailAddress, txtFromMailbox,
                         txtMaxAttempts, txtPhoneNumber})
    connect(box, &QLineEdit::textChanged, this, &dlgEditNotifyRule::MarkChanged);
  plat::ui::limitTypingOnly(this);
}

dlgEditNotifyRule::~dlgEditNotifyRule() = default;

int dlgEditNotifyRule::exec() {
  // Loading the rule here, not in the constructor, refreshes the boxes each time the dialog is
  // shown.
  Form_Load();
  return QDialog::exec();
}

// Index 0 and any unknown index give "Ca". Each index maps back to the code that NotifyTypeIndex
// turns into that same index.
QString dlgEditNotifyRule::strNotifyType(int intNtyType) {
  switch (intNtyType) {
  case 1:
    return QStringLiteral("Dt");
  case 2:
    return QStringLiteral("Bl");
  case 3:
    return QStringLiteral("Cf");
  default:
    return QStringLiteral("Ca");
  }
}

void dlgEditNotifyRule::Form_Load() {
  setWindowIcon(AppIcon());
  setWindowTitle(QStringLiteral("Advanced Notification Rule -") + gstrMailboxCaption);
  // intRuleNumber must name an existing rule before exec; the dialog reads this entry now and
  // writes the same entry in Done.
  const NotifyRule &rule = gNotifySettings.Rules[intRuleNumber];

  tbDescription->setText(rule.Description);
  ShowSchedulePane(rule);
  txtPhoneNumber->setText(rule.PhoneNumber);
  ckbPager->setChecked(rule.Pager);

  // When no command file list exists, the combo stays empty and only the stored choice can show.
  if (gcolCFFiles)
    cboNotifyFile->addItems(*gcolCFFiles);
  // A command file the server no longer lists is named and shows as stored; Done sends it back
  // unchanged unless the user picks another.
  const int intSelect = plat::ui::showStoredChoice(cboNotifyFile, rule.NotifyFile);
  if (intSelect < 0 || plat::ui::isUnlistedChoice(cboNotifyFile)) {
    plat::ui::msgBox(this,
                     QStringLiteral("Command file <") + rule.NotifyFile +
                         QStringLiteral("> not found!  You must select another file."),
                     plat::ui::Exclamation | plat::ui::OKOnly);
    // Counting the unlisted file as a change stops Done from closing without writing the rule
    // back.
    MarkChanged();
  }

  cboNotifyFile->setEnabled(false);
  const int intType = NotifyTypeIndex(rule.NotifyType);
  if (intType == 3)
    cboNotifyFile->setEnabled(true);
  // Checking the option emits toggled, and optNotifyType_Click then records the index in
  // m_intNotifyType, which Done and ToggleRuleEnabled read.
  optNotifyType[static_cast<std::size_t>(intType)]->setChecked(true);

  const QString kinds = MessageKindsShown(rule.MessageType);
  for (std::size_t i = 0; i < ckbMessageType.size(); ++i)
    ckbMessageType[i]->setChecked(kinds.contains(QLatin1String(kMessageKinds[i])));
  txtFromMailbox->setText(rule.FromMailbox);
  txtFromCallerID->setText(rule.FromCallerID);
  txtFromEmailAddress->setText(rule.FromEmailAddress);
  ckbUrgent->setChecked(rule.Urgent);
  txtMaxAttempts->setText(QString::number(rule.MaxAttempts));

  ckbRuleEnabled->setChecked(rule.Active);
  // Called directly because setChecked emits toggled only when the state actually changes, so an
  // unchanged state would otherwise leave the enabling untouched.
  ToggleRuleEnabled();
}

void dlgEditNotifyRule::optNotifyType_Click(int Index) {
  MarkChanged();
  m_intNotifyType = Index;
  // The command file list applies only to the Notify File option, index 3.
  cboNotifyFile->setEnabled(Index == 3);
}

void dlgEditNotifyRule::ToggleRuleEnabled() {
  const bool e = ckbRuleEnabled->isChecked();
  EnableSchedulePane(e);
  const QList<QWidget *> controls = {tbDescription,       txtPhoneNumber, ckbPager,
                                     ckbUrgent,           txtFromMailbox, txtFromCallerID,
                                     txtFromEmailAddress, lblMaxAttempts, txtMaxAttempts};
  for (QWidget *control : controls)
    control->setEnabled(e);
  for (QRadioButton *option : optNotifyType)
    option->setEnabled(e);
  for (QCheckBox *box : ckbMessageType)
    box->setEnabled(e);
  // The combo needs both an enabled rule and the file option; enabling the rule with another type
  // selected leaves it disabled.
  cboNotifyFile->setEnabled(e && m_intNotifyType == 3);
}

void dlgEditNotifyRule::btnCancel_Click() {
  reject();
}

void dlgEditNotifyRule::btnDone_Click() {
  // With nothing changed, the rule is left untouched and dlgNotify::bChanged is not set.
  if (!m_bChanged) {
    accept();
    return;
  }
  // The sender mailbox names a mailbox as every reader of a mailbox number takes one, typed or
  // pasted; one left as read goes back as stored.
  const QString strFromMailbox = TakeTypedText(txtFromMailbox);
  // Only a sender mailbox that differs from the stored one is checked against the schema column. A
  // refusal reports the problem, selects the box and keeps the dialog open.
  if (strFromMailbox != gNotifySettings.Rules[intRuleNumber].FromMailbox) {
    const QString strRefusal =
        SchemaRefusal(SchemaColumnOf(QStringLiteral("NotifyRules"), QStringLiteral("FromMailbox")),
                      strFromMailbox);
    if (!strRefusal.isEmpty()) {
      plat::ui::msgBox(this, strRefusal, plat::ui::Exclamation | plat::ui::OKOnly);
      txtFromMailbox->setFocus();
      txtFromMailbox->selectAll();
      return;
    }
  }
  if (!plat::ui::typedTextsSendable({{tbDescription, QStringLiteral("description")},
                                     {txtPhoneNumber, QStringLiteral("phone number")},
                                     {txtFromMailbox, QStringLiteral("Message Settings mailbox")},
                                     {txtFromCallerID, QStringLiteral("caller ID")},
                                     {txtFromEmailAddress, QStringLiteral("e-mail address")}}))
    return;
  // KeepStored continues like an in-range value. Declined returns without a message, and Refused
  // explains the 1..9 range; both keep the dialog open.
  switch (plat::ui::checkNumber(txtMaxAttempts, 1, 9, QStringLiteral("Maximum Attempts"))) {
  case plat::ui::NumberCheck::InRange:
  case plat::ui::NumberCheck::KeepStored:
    break;
  case plat::ui::NumberCheck::Declined:
    return;
  case plat::ui::NumberCheck::Refused:
    plat::ui::msgBox(this, QStringLiteral("Max Attempts must be a number 1..9"), plat::ui::OKOnly);
    return;
  }

  // Any std::exception while writing is reported as an invalid time and the dialog stays open.
  // Fields already assigned to the rule before the throw, such as Changed, Active and Description,
  // stay assigned.
  try {
    // Each box's text passes through TakeTypedText before the fields below read it.
    for (QLineEdit *box :
         {tbDescription, txtPhoneNumber, txtFromMailbox, txtFromCallerID, txtFromEmailAddress})
      TakeTypedText(box);

    NotifyRule &rule = gNotifySettings.Rules[intRuleNumber];
    rule.Changed = true;
    rule.Active = ckbRuleEnabled->isChecked();
    rule.Description = tbDescription->text();
    TakeSchedulePane(rule);
    // Codes the options and boxes still show as read go back as stored.
    rule.NotifyType =
        StoredOrShown(rule.NotifyType, strNotifyType(NotifyTypeIndex(rule.NotifyType)),
                      strNotifyType(m_intNotifyType));
    rule.Pager = ckbPager->isChecked();
    rule.NotifyFile =
        cboNotifyFile->currentIndex() >= 0 ? plat::ui::choiceValue(cboNotifyFile) : QString();
    rule.PhoneNumber = txtPhoneNumber->text();
    QString kinds;
    for (std::size_t i = 0; i < ckbMessageType.size(); ++i) {
      if (ckbMessageType[i]->isChecked())
        kinds += QLatin1String(kMessageKinds[i]);
    }
    // Example: stored "ev" shows as "VE"; if the boxes still give "VE", "ev" is kept, while
    // unticking Email writes "V".
    rule.MessageType = StoredOrShown(rule.MessageType, MessageKindsShown(rule.MessageType), kinds);
    rule.FromMailbox = txtFromMailbox->text();
    rule.FromCallerID = txtFromCallerID->text();
    rule.FromEmailAddress = txtFromEmailAddress->text();
    rule.Urgent = ckbUrgent->isChecked();
    // The text has already passed the 1..9 check or kept its stored value, so it fits in a 16-bit
    // field.
    rule.MaxAttempts = static_cast<std::int16_t>(txtMaxAttempts->text().toInt());

    // Marks for dlgNotify that a rule was rewritten.
    dlgNotify::bChanged = true;
    accept();
  } catch (const std::exception &) {
    plat::ui::msgBox(this, QStringLiteral("Invalid time!"),
                     plat::ui::Exclamation | plat::ui::OKOnly);
  }
}

} // namespace tlx

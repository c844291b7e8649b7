/*
 * Shows the working copy of the notification rules, gNotifySettings.Rules, as a tree and edits it
 * in place. exec runs Form_Load, which builds one top node and six child lines for each slot from
 * 1 to kRuleSlots before the modal loop starts. Edit, Clear and double-click all ask
 * DecideRuleIndex which rule, and which line of it, is selected. They change that rule, then
 * rewrite its node texts by key through UpdateRuleNode. Done and Cancel only close the dialog, and
 * done saves the window position.
 */
#include "mailbox_editor/settings_dialogs/dlgAdvNotify.h"

#include "mailbox_editor/core/modTLXGlobals.h"
#include "mailbox_editor/core/modTLXRecords.h"
#include "mailbox_editor/core/modUtils.h"
#include "mailbox_editor/settings_dialogs/dlgEditNotifyRule.h"
#include "mailbox_editor/settings_dialogs/dlgNotify.h"
#include "mailbox_editor/settings_dialogs/modRuleDialogs.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <exception>

namespace tlx {

namespace {

const QString kPositionKey = QStringLiteral("EditNotifyAdv");
// Child lines per rule: the entries of NodeTexts after the first, so texts[1] to texts[6].
constexpr int kLines = 6;

} // namespace

dlgAdvNotify::dlgAdvNotify(QWidget *parent) : QDialog(parent) {
  setObjectName(QStringLiteral("dlgAdvNotify"));
  setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                 Qt::WindowCloseButtonHint);
  setModal(true);
  setWindowTitle(QStringLiteral("Advanced Notification Rules"));

  QVBoxLayout *buttons = BuildRuleTreePane(this, QStringLiteral("&Clear Entry"));
  buttons->addStretch();
  auto *layout = new QHBoxLayout(this);
  layout->addWidget(TreeView1, 1);
  layout->addLayout(buttons);
  resize(620, 380);

  connect(btnDone, &QPushButton::clicked, this, &dlgAdvNotify::btnDone_Click);
  connect(btnCancel, &QPushButton::clicked, this, &dlgAdvNotify::btnCancel_Click);
  connect(btnEdit, &QPushButton::clicked, this, &dlgAdvNotify::btnEdit_Click);
  connect(btnClear, &QPushButton::clicked, this, &dlgAdvNotify::btnClear_Click);
  connect(btnExpandAll, &QPushButton::clicked, this, &dlgAdvNotify::btnExpandAll_Click);
  connect(TreeView1, &QTreeWidget::itemDoubleClicked, this, &dlgAdvNotify::TreeView1_DblClick);
}

dlgAdvNotify::~dlgAdvNotify() = default;

int dlgAdvNotify::exec() {
  Form_Load();
  return QDialog::exec();
}

void dlgAdvNotify::Form_Load() {
  setWindowTitle(QStringLiteral("Advanced Notification Rules -") + gstrMailboxCaption);
  setWindowIcon(AppIcon());
  m_bExpand = true;
  PositionThisForm(this, kPositionKey, false);
  StyleRuleTree(TreeView1);
  for (int n = 1; n <= kRuleSlots; ++n)
    AddNode(n);
  TreeView1->setCurrentItem(TreeView1->topLevelItem(0));
  SelectRuleNode(1);
}

// Every way of closing passes here, Escape and the close button included, so the position is
// always saved.
void dlgAdvNotify::done(int r) {
  SaveThePositionThisForm(this, kPositionKey);
  QDialog::done(r);
}

// Checks run in order and the first match wins, on the upper-cased text: "cadt" becomes "CADT",
// which holds "CA" and gives "Supervised". An empty or unmatched setting gives "unk".
QString dlgAdvNotify::strNotifyMethod(const QString &strSetting) {
  const QString setting = strSetting.toUpper();
  if (setting.contains(QLatin1String("CA")))
    return QStringLiteral("Supervised");
  if (setting.contains(QLatin1String("DT")))
    return QStringLiteral("Blind w/ Confirmation");
  if (setting.contains(QLatin1String("BL")))
    return QStringLiteral("Blind");
  if (setting.contains(QLatin1String("CF")))
    return QStringLiteral("Command File");
  return QStringLiteral("unk");
}

// An active rule reads, for example, "Enabled; <schedule summary>; Attempts:3"; an inactive one
// shows only "Disabled", whatever its schedule.
QString dlgAdvNotify::strRule(int intRuleIndex) const {
  const NotifyRule &rule = gNotifySettings.Rules[intRuleIndex];
  if (!rule.Active)
    return QStringLiteral("Disabled");
  return QStringLiteral("Enabled; ") + ScheduleSummary(rule) + QStringLiteral("; Attempts:") +
         QString::number(rule.MaxAttempts);
}

QStringList dlgAdvNotify::NodeTexts(int intRuleIndex) const {
  const NotifyRule &rule = gNotifySettings.Rules[intRuleIndex];
  // The flags go to the text helpers as -1 for true and 0 for false. The line order here fixes the
  // field numbers the double-click switch uses.
  return {
      QString::number(intRuleIndex) + QStringLiteral(". ") + rule.Description,
      QStringLiteral("State: ") + ActiveInactiveText(rule.Active ? -1 : 0),
      QStringLiteral("Rule: ") + strRule(intRuleIndex),
      QStringLiteral("Method: ") + strNotifyMethod(rule.NotifyType),
      QStringLiteral("Phone: ") + rule.PhoneNumber,
      QStringLiteral("Pager: ") + YesNoText(rule.Pager ? -1 : 0),
      QStringLiteral("Notify File: ") + rule.NotifyFile,
  };
}

void dlgAdvNotify::AddNode(int intRuleIndex) {
  try {
    const QStringList texts = NodeTexts(intRuleIndex);
    // The rule's node has an empty parent key, so it is top level; its lines hang under
    // RuleNodeKey and carry RuleLineKey keys, which UpdateRuleNode later looks up.
    AddTreeNode(TreeView1, QString(), RuleNodeKey(intRuleIndex), texts[0]);
    for (int line = 1; line <= kLines; ++line)
      AddTreeNode(TreeView1, RuleNodeKey(intRuleIndex), RuleLineKey(intRuleIndex, line),
                  texts[line]);
  } catch (const std::exception &) { // NOLINT(bugprone-empty-catch): the rest of the rule is left
  }
}

// Only sets texts on nodes found by key, so AddNode must have built this rule first.
void dlgAdvNotify::UpdateRuleNode(int intRuleIndex) {
  const QStringList texts = NodeTexts(intRuleIndex);
  SetNodeText(TreeView1, RuleNodeKey(intRuleIndex), texts[0]);
  for (int line = 1; line <= kLines; ++line)
    SetNodeText(TreeView1, RuleLineKey(intRuleIndex, line), texts[line]);
}

int dlgAdvNotify::DecideRuleIndex(int &intField) const {
  return tlx::DecideRuleIndex(TreeView1, intField);
}

void dlgAdvNotify::SelectRuleNode(int intRuleIndex) {
  tlx::SelectRuleNode(TreeView1, intRuleIndex);
}

void dlgAdvNotify::OpenEditor(int intRuleIndex) {
  dlgEditNotifyRule editor(this);
  editor.intRuleNumber = intRuleIndex;
  editor.exec();
}

void dlgAdvNotify::btnEdit_Click() {
  int intField = 0;
  // The selected line comes back in intField and is not needed here; IsRuleSlot stops on a
  // selection that is not a rule.
  const int n = DecideRuleIndex(intField);
  if (!IsRuleSlot(n))
    return;
  OpenEditor(n);
  UpdateRuleNode(n);
}

void dlgAdvNotify::btnClear_Click() {
  int intField = 0;
  const int n = DecideRuleIndex(intField);
  if (!IsRuleSlot(n))
    return;
  NotifyRule &rule = gNotifySettings.Rules[n];
  // ResetNotifyRule would overwrite InDatabase, so it is read first and put back after the reset.
  // Changed is then set on the cleared rule.
  const bool bInDatabase = rule.InDatabase;
  ResetNotifyRule(rule, n);
  rule.InDatabase = bInDatabase;
  rule.Changed = true;
  UpdateRuleNode(n);
}

void dlgAdvNotify::TreeView1_DblClick() {
  int intField = 0;
  const int n = DecideRuleIndex(intField);
  if (!IsRuleSlot(n))
    return;
  NotifyRule &rule = gNotifySettings.Rules[n];
  // Field numbers follow the NodeTexts lines: 1 State and 5 Pager switch in place, while 2 Rule, 3
  // Method, 4 Phone and 6 Notify File open the editor. 0, the rule's own node, does nothing.
  switch (intField) {
  case 1:
  case 5:
    if (intField == 1)
      rule.Active = !rule.Active;
    else
      rule.Pager = !rule.Pager;
    UpdateRuleNode(n);
    SelectRuleNode(n);
    rule.Changed = true;
    // Only the in-place switches set the notification dialog's flag; the editor path leaves it to
    // the editor.
    dlgNotify::bChanged = true;
    break;
  case 2:
  case 3:
  case 4:
  case 6:
    OpenEditor(n);
    UpdateRuleNode(n);
    SelectRuleNode(n);
    break;
  default:
    break;
  }
}

void dlgAdvNotify::btnExpandAll_Click() {
  ToggleExpandAll(TreeView1, btnExpandAll, m_bExpand);
}

void dlgAdvNotify::btnDone_Click() {
  accept();
}

void dlgAdvNotify::btnCancel_Click() {
  reject();
}

} // namespace tlx

#include "mailbox_editor/settings_dialogs/dlgLocatorNumbers.h"

#include "mailbox_editor/core/clsDataServer.h"
#include "mailbox_editor/core/modStoreRun.h"
#include "mailbox_editor/core/modTLXGlobals.h"
#include "mailbox_editor/core/modTLXRecords.h"
#include "mailbox_editor/core/modUtils.h"
#include "mailbox_editor/settings_dialogs/dlgEditLocatorNumber.h"
#include "mailbox_editor/settings_dialogs/dlgEditLocatorRule.h"
#include "mailbox_editor/settings_dialogs/modChangeSender.h"
#include "mailbox_editor/settings_dialogs/modRuleDialogs.h"
#include "mailbox_editor/settings_dialogs/modStoreFailures.h"
#include "platform/runtime/Format.h"
#include "platform/ui/MsgBox.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QProgressBar>
#include <QPushButton>
#include <QStatusBar>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <exception>
#include <memory>

namespace tlx {

namespace {

const QString kPositionKey = QStringLiteral("EditLocatorAdv");
constexpr int kChildren = 4;

bool rulesMode() {
  return gAdvSettings.LocatorAdvanced;
}

QString doubleQuoted(const QString &strText) {
  return QLatin1Char('"') + strText + QLatin1Char('"');
}

SqlTerms entryColumns(const LocatorEntry &e) {
  SqlTerms columns = ScheduleColumns(e);
  columns.insert(columns.end(), {{QStringLiteral("PhoneNumber"), QuoteSQL(e.PhoneNumber)},
                                 {QStringLiteral("Method"), QuoteSQL(e.Method)}});
  return columns;
}

// Entry n as the user wants it: its UPDATE, and its INSERT (the mailbox in double quotes, a
// blank before the comma after the description and before the closing parenthesis).
RowStore entryRow(const LocatorEntry &e, int n) {
  RowForm layout;
  layout.InsertColumns =
      QStringLiteral("(Mailbox, LocatorNumber, Active, Description, DateStart, DateStop, "
                     "TimeStart, TimeStop, DaysOfWeek, PhoneNumber, Method ) ");
  layout.SeparatorAfter = {{3, QStringLiteral(" , ")}};
  layout.Close = QStringLiteral(" )");
  return RuleRow(QStringLiteral("LocatorNumbers"), QStringLiteral("LocatorNumber"), n,
                 QStringLiteral(" WHERE"), entryColumns(e), doubleQuoted(gstrMailbox), layout);
}

} // namespace

dlgLocatorNumbers::dlgLocatorNumbers(QWidget *parent) : QDialog(parent) {
  setObjectName(QStringLiteral("dlgLocatorNumbers"));
  // No control box: Done and Cancel (Enter and Esc) are the ways out.
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
  setModal(true);
  setWindowTitle(QStringLiteral("Locator Numbers"));

  QVBoxLayout *buttons = BuildRuleTreePane(this, QStringLiteral("&C&lear Entry"));
  ckbUseRules = new QCheckBox(QStringLiteral("&Use Rules"), this);
  ckbUseRules->setObjectName(QStringLiteral("ckbUseRules"));
  StatusBar1 = new QStatusBar(this);
  StatusBar1->setObjectName(QStringLiteral("StatusBar1"));
  ProgressBar1 = new QProgressBar(this);
  ProgressBar1->setObjectName(QStringLiteral("ProgressBar1"));
  StatusBar1->addPermanentWidget(ProgressBar1);

  buttons->addSpacing(12);
  buttons->addWidget(ckbUseRules);
  buttons->addStretch();
  auto *body = new QHBoxLayout;
  body->addWidget(TreeView1, 1);
  body->addLayout(buttons);
  auto *layout = new QVBoxLayout(this);
  layout->addLayout(body, 1);
  layout->addWidget(StatusBar1);
  resize(620, 400);

  connect(btnDone, &QPushButton::clicked, this, &dlgLocatorNumbers::btnDone_Click);
  connect(btnCancel, &QPushButton::clicked, this, &dlgLocatorNumbers::btnCancel_Click);
  connect(btnEdit, &QPushButton::clicked, this, &dlgLocatorNumbers::btnEdit_Click);
  connect(btnClear, &QPushButton::clicked, this, &dlgLocatorNumbers::btnClear_Click);
  connect(btnExpandAll, &QPushButton::clicked, this, &dlgLocatorNumbers::btnExpandAll_Click);
  connect(ckbUseRules, &QCheckBox::toggled, this, &dlgLocatorNumbers::ckbUseRules_Click);
  connect(TreeView1, &QTreeWidget::itemDoubleClicked, this, &dlgLocatorNumbers::TreeView1_DblClick);
}

dlgLocatorNumbers::~dlgLocatorNumbers() = default;

int dlgLocatorNumbers::exec() {
  Form_Load();
  return QDialog::exec();
}

void dlgLocatorNumbers::Form_Load() {
  m_bExpand = true;
  setWindowIcon(AppIcon());
  ProgressBar1->setVisible(false);
  ProgressBar1->setMaximum(100);
  PositionThisForm(this, kPositionKey, false);
  setWindowTitle(QStringLiteral("Locator Numbers -") + gstrMailboxCaption);
  StyleRuleTree(TreeView1);
  for (int n = 1; n <= kRuleSlots; ++n)
    AddTreeNode(TreeView1, QString(), RuleNodeKey(n), RootText(n));
  SetButtonEnable(true);
  if (rulesMode()) {
    ckbUseRules->setChecked(true);
    btnExpandAll->setEnabled(true);
  } else {
    btnExpandAll->setEnabled(false);
  }
  TreeView1->setCurrentItem(TreeView1->topLevelItem(0));
  SelectRuleNode(1);
}

void dlgLocatorNumbers::reject() {
  if (btnCancel->isEnabled())
    btnCancel_Click();
}

void dlgLocatorNumbers::done(int r) {
  SaveThePositionThisForm(this, kPositionKey);
  QDialog::done(r);
}

void dlgLocatorNumbers::SetButtonEnable(bool bEnabled) {
  for (QWidget *control : {static_cast<QWidget *>(btnDone), static_cast<QWidget *>(btnCancel),
                           static_cast<QWidget *>(TreeView1), static_cast<QWidget *>(btnExpandAll),
                           static_cast<QWidget *>(btnEdit), static_cast<QWidget *>(ckbUseRules)})
    control->setEnabled(bEnabled);
}

int dlgLocatorNumbers::DecideRuleIndex(int &intField) const {
  return tlx::DecideRuleIndex(TreeView1, intField);
}

QString dlgLocatorNumbers::strLocatorRule(int intRuleIndex) {
  try {
    return ScheduleSummary(gLocatorEntries[intRuleIndex]);
  } catch (const std::exception &) {
    return {};
  }
}

QString dlgLocatorNumbers::strLocatorMethod(const QString &strMethod) {
  const QString method = strMethod.toUpper();
  if (method.contains(QLatin1String("CA")))
    return QStringLiteral("Supervised");
  if (method.contains(QLatin1String("BL")))
    return QStringLiteral("Blind");
  return QStringLiteral("unk");
}

QString dlgLocatorNumbers::RootText(int intRuleIndex) const {
  const LocatorEntry &e = gLocatorEntries[intRuleIndex];
  QString text = QString::number(intRuleIndex) + QStringLiteral(". ") + e.Description +
                 QStringLiteral(" - ") + e.PhoneNumber;
  if (rulesMode())
    text += QStringLiteral(" - ") + ActiveInactiveText(e.Active ? -1 : 0);
  return text;
}

QString dlgLocatorNumbers::ChildText(int intRuleIndex, int intChild) {
  const LocatorEntry &e = gLocatorEntries[intRuleIndex];
  switch (intChild) {
  case 1:
    return QStringLiteral("State: ") + ActiveInactiveText(e.Active ? -1 : 0);
  case 2:
    return QStringLiteral("Number: ") + e.PhoneNumber;
  case 3:
    return QStringLiteral("Rule: ") + strLocatorRule(intRuleIndex);
  default:
    return QStringLiteral("Method: ") + strLocatorMethod(e.Method);
  }
}

void dlgLocatorNumbers::UpdateRuleNode(int intRuleIndex) {
  SetNodeText(TreeView1, RuleNodeKey(intRuleIndex), RootText(intRuleIndex));
  if (!rulesMode())
    return;
  for (int c = 1; c <= kChildren; ++c)
    SetNodeText(TreeView1, RuleLineKey(intRuleIndex, c), ChildText(intRuleIndex, c));
}

void dlgLocatorNumbers::SelectRuleNode(int intRuleIndex) {
  tlx::SelectRuleNode(TreeView1, intRuleIndex);
}

void dlgLocatorNumbers::ToggleRules() {
  const bool bRules = rulesMode();
  btnExpandAll->setEnabled(bRules);
  for (int n = 1; n <= kRuleSlots; ++n) {
    SetNodeText(TreeView1, RuleNodeKey(n), RootText(n));
    for (int c = 1; c <= kChildren; ++c) {
      // A child that is already there, or already gone, is simply passed over.
      if (bRules)
        AddTreeNode(TreeView1, RuleNodeKey(n), RuleLineKey(n, c), ChildText(n, c));
      else
        RemoveNode(TreeView1, RuleLineKey(n, c));
    }
  }
}

void dlgLocatorNumbers::ckbUseRules_Click() {
  bChanged = true;
  gAdvSettings.LocatorAdvanced = ckbUseRules->isChecked();
  ToggleRules();
}

void dlgLocatorNumbers::OpenEditor(int intRuleIndex) {
  if (rulesMode()) {
    dlgEditLocatorRule editor(this);
    editor.intRuleNumber = intRuleIndex;
    editor.exec();
  } else {
    dlgEditLocatorNumber editor(this);
    editor.intRuleNumber = intRuleIndex;
    editor.exec();
  }
}

void dlgLocatorNumbers::TreeView1_DblClick() {
  int intChild = 0;
  const int n = DecideRuleIndex(intChild);
  if (!IsRuleSlot(n)) {
    plat::ui::msgBox(this,
                     QStringLiteral("Yikes! Invalid rule number ") + QString::number(n) +
                         QStringLiteral(" clicked!"),
                     plat::ui::Exclamation | plat::ui::OKOnly);
    return;
  }
  if (rulesMode()) {
    if (intChild == 1) {
      LocatorEntry &e = gLocatorEntries[n];
      e.Active = !e.Active;
      e.Changed = true;
      bChanged = true;
    } else if (intChild >= 2 && intChild <= kChildren) {
      OpenEditor(n);
    }
  } else {
    OpenEditor(n);
  }
  UpdateRuleNode(n);
}

void dlgLocatorNumbers::btnEdit_Click() {
  int intChild = 0;
  const int n = DecideRuleIndex(intChild);
  if (!IsRuleSlot(n))
    return;
  OpenEditor(n);
  UpdateRuleNode(n);
}

void dlgLocatorNumbers::btnClear_Click() {
  int intChild = 0;
  const int n = DecideRuleIndex(intChild);
  if (!IsRuleSlot(n))
    return;
  bChanged = true;
  LocatorEntry &e = gLocatorEntries[n];
  e.Changed = true;
  e.Active = false;
  e.Description = QStringLiteral("Locator Number #") + QString::number(n);
  e.PhoneNumber.clear();
  UpdateRuleNode(n);
}

void dlgLocatorNumbers::btnExpandAll_Click() {
  ToggleExpandAll(TreeView1, btnExpandAll, m_bExpand);
}

void dlgLocatorNumbers::btnDone_Click() {
  // What could not be stored stays in the dialog for a second Done.
  if (UpdateHostLocator())
    accept();
}

void dlgLocatorNumbers::btnCancel_Click() {
  QDialog::reject();
}

bool dlgLocatorNumbers::UpdateHostLocator() {
  // A change of the window's rows whose outcome is unknown goes to the server too: what the
  // user now wants is compared with what it holds.
  if (!bChanged && !HasUnknownChanges("dlgLocatorNumbers"))
    return true;

  std::unique_ptr<clsDataServer> ds;
  const auto finish = [this, &ds] {
    ds.reset();
    SetNormalPointer();
    StatusBar1->clearMessage();
    SetButtonEnable(true);
    ProgressBar1->setVisible(false);
  };

  try {
    SetHourglass();
    StatusBar1->showMessage(QStringLiteral("Connecting to server."));
    SetButtonEnable(false);
    ProgressBar1->setValue(0);
    ProgressBar1->setVisible(true);

    ds = StoreRun::LogOn(this);
    if (!ds) {
      SetNormalPointer();
      StatusBar1->clearMessage();
      plat::ui::msgBox(this, QStringLiteral("Unable to store changes back to server."),
                       plat::ui::Critical | plat::ui::OKOnly);
      SetButtonEnable(true);
      ProgressBar1->setVisible(false);
      return false;
    }

    // Every statement is sent whatever became of the one before; the refused ones keep their
    // marks and are named together, and one whose answer does not come is read back.
    ds->SetQuietErrors(true);
    StoreFailures failures;
    ChangeSender sender(this, ds, failures);
    ProgressBar1->setValue(10);
    const RowStore advanced = AdvancedFlagRow(
        QStringLiteral("LocatorAdvanced"), gAdvSettings.LocatorAdvanced, doubleQuoted(gstrMailbox));
    if (gAdvSettings.LocatorAdvanced != gAdvSettings.LocatorAdvancedLoaded ||
        ChangeSender::Unsettled(advanced)) {
      const AdvancedSettings before = gAdvSettings;
      const ChangeSender::Result result = sender.Store(
          "dlgLocatorNumbers.AdvancedInsert", "dlgLocatorNumbers.AdvancedUpdate", advanced,
          {{QStringLiteral("LocatorAdvanced"), SqlFlag(gAdvSettings.LocatorAdvancedLoaded)}},
          gAdvSettings.InDatabase,
          QStringLiteral("Error updating advanced settings for ") + gstrMailbox, [before] {
            gAdvSettings.LocatorAdvancedLoaded = before.LocatorAdvancedLoaded;
            gAdvSettings.InDatabase = before.InDatabase;
          });
      if (result == ChangeSender::Result::Stored)
        gAdvSettings.LocatorAdvancedLoaded = gAdvSettings.LocatorAdvanced;
      if (result == ChangeSender::Result::Stored || result == ChangeSender::Result::RowExists)
        gAdvSettings.InDatabase = true;
    }

    int intProgress = 20;
    ProgressBar1->setValue(intProgress);
    for (int n = 1; n <= kRuleSlots; ++n) {
      intProgress += 8;
      ProgressBar1->setValue(intProgress);
      LocatorEntry &e = gLocatorEntries[n];
      // An entry set back to what the window loaded still goes while an earlier change of it is
      // unknown: the server may hold that change.
      if (!e.Changed && !ChangeSender::Unsettled(entryRow(e, n)))
        continue;
      if (e.InDatabase) {
        if (e.Description.isEmpty())
          e.Description = QStringLiteral("Locator # ") + QString::number(n);
        if (e.DaysOfWeek.isEmpty())
          e.DaysOfWeek = QLatin1String(kAllDays);
      }
      const RowStore row = entryRow(e, n);
      // What the server held before: a change counted stored and then found unsettled goes back.
      const auto undo = [n, before = gLocatorEntriesLoaded[n]] {
        gLocatorEntries[n].Changed = true;
        gLocatorEntries[n].InDatabase = before.InDatabase;
        gLocatorEntriesLoaded[n] = before;
      };
      const ChangeSender::Result result =
          sender.Store("dlgLocatorNumbers.EntryInsert", "dlgLocatorNumbers.EntryUpdate", row,
                       entryColumns(gLocatorEntriesLoaded[n]), e.InDatabase,
                       (e.InDatabase ? QStringLiteral("Error updating LocatorNumbers #%1 for ")
                                     : QStringLiteral("Error inserting LocatorNumbers #%1 for "))
                               .arg(n) +
                           gstrMailbox,
                       undo);
      if (result == ChangeSender::Result::Stored) {
        e.Changed = false;
        e.InDatabase = true;
        gLocatorEntriesLoaded[n] = e; // what the server holds from now on
      } else if (result == ChangeSender::Result::RowExists) {
        e.InDatabase = true; // the next Done updates the row the server has
      }
    }

    sender.Finish();
    ProgressBar1->setValue(100);
    finish();
    return failures.Report(this);
  } catch (const std::exception &) {
    finish();
    plat::ui::msgBox(this, QStringLiteral("Unable to store changes back to server."),
                     plat::ui::Critical | plat::ui::OKOnly);
    return false;
  }
}

} // namespace tlx

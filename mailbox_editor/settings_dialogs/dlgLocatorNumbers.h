#pragma once

// The mailbox's nine locator numbers as a tree, plain or governed by rules ("Use Rules"). The
// editors change the working copy; Done sends what changed over a connection of its own.

#include "mailbox_editor/settings_dialogs/modRuleDialogs.h"

#include <QDialog>

class QCheckBox;
class QProgressBar;
class QStatusBar;

namespace tlx {

class dlgLocatorNumbers : public QDialog, public RuleTreePane {
  Q_OBJECT
public:
  explicit dlgLocatorNumbers(QWidget *parent = nullptr);
  ~dlgLocatorNumbers() override;

  // Builds the tree from the working copy, then shows the dialog modally.
  int exec() override;

  // Done uploads. Set by this dialog's edits, by Use Rules and by the two editors; it belongs
  // to the dialog for the whole run, so it carries over from one opening to the next.
  static inline bool bChanged = false;

  void SetButtonEnable(bool bEnabled);
  int DecideRuleIndex(int &intField) const;
  static QString strLocatorRule(int intRuleIndex);
  static QString strLocatorMethod(const QString &strMethod);
  bool UpdateHostLocator();
  void ToggleRules();
  void SelectRuleNode(int intRuleIndex);
  void UpdateRuleNode(int intRuleIndex);

  QCheckBox *ckbUseRules;
  QStatusBar *StatusBar1;
  QProgressBar *ProgressBar1;

public slots:
  void reject() override;
  void done(int r) override;

private:
  void btnCancel_Click();
  void btnClear_Click();
  void btnDone_Click();
  void btnEdit_Click();
  void btnExpandAll_Click();
  void ckbUseRules_Click();
  void Form_Load();
  void TreeView1_DblClick();
  void OpenEditor(int intRuleIndex);
  QString RootText(int intRuleIndex) const;
  static QString ChildText(int intRuleIndex, int intChild);

  bool m_bExpand = true;
};

} // namespace tlx

#pragma once

// The nine notification rules as a tree: a double-click switches a rule's state or pager, Clear
// Entry resets a rule, Edit Entry opens the rule editor. Changes go into the working copy; the
// notification dialog's Done stores them.

#include "mailbox_editor/settings_dialogs/modRuleDialogs.h"

#include <QDialog>

namespace tlx {

class dlgAdvNotify : public QDialog, public RuleTreePane {
  Q_OBJECT
public:
  explicit dlgAdvNotify(QWidget *parent = nullptr);
  ~dlgAdvNotify() override;

  // Builds the tree from the working copy, then shows the dialog modally.
  int exec() override;

  int DecideRuleIndex(int &intField) const;
  QString strRule(int intRuleIndex) const;
  static QString strNotifyMethod(const QString &strSetting);
  void AddNode(int intRuleIndex);
  void UpdateRuleNode(int intRuleIndex);

public slots:
  void done(int r) override;

private:
  void btnCancel_Click();
  void btnClear_Click();
  void btnDone_Click();
  void btnEdit_Click();
  void btnExpandAll_Click();
  void Form_Load();
  void SelectRuleNode(int intRuleIndex);
  void TreeView1_DblClick();
  void OpenEditor(int intRuleIndex);
  // The seven texts of a rule: its own node, then lines 1 to 6.
  QStringList NodeTexts(int intRuleIndex) const;

  bool m_bExpand = true;
};

} // namespace tlx

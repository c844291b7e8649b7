#pragma once

// The editor of one locator entry when the mailbox uses rules: state, schedule, description,
// number and call type. Done writes into the working copy and marks the locator numbers dialog
// changed.

#include "mailbox_editor/settings_dialogs/modRuleDialogs.h"

#include <QDialog>

#include <array>

class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

namespace tlx {

class dlgEditLocatorRule : public QDialog, public SchedulePane {
  Q_OBJECT
public:
  explicit dlgEditLocatorRule(QWidget *parent = nullptr);
  ~dlgEditLocatorRule() override;

  // Fills the controls from entry intRuleNumber, then shows the editor modally.
  int exec() override;

  int intRuleNumber = 1;
  // Done stores. The editor belongs to the program for the whole run and nothing clears the
  // mark, so once set it stays set.
  static inline bool bChanged = false;

  static QString strLocatorMethod(int intMethod);
  void ToggleRuleEnabled();

  QPushButton *btnDone;
  QPushButton *btnCancel;
  QCheckBox *ckbRuleEnabled;
  QLabel *lblDescription;
  QLineEdit *tbDescription;
  QGroupBox *fraDevice;
  std::array<QRadioButton *, 2> optLocatorMethod{};
  QLabel *lblPhoneNumber;
  QLineEdit *txtPhoneNumber;

public slots:
  void done(int r) override;

private:
  void btnCancel_Click();
  void btnDone_Click();
  void Form_Load();
  void optLocatorMethod_Click(int Index);
  static void MarkChanged() { bChanged = true; }

  int m_intMethod = 0;
};

} // namespace tlx

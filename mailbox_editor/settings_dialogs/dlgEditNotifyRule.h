#pragma once

// The editor of one notification rule: state, schedule, how the call is placed, the number and
// which messages it concerns. Done writes the whole rule into the working copy and marks the
// notification dialog changed.

#include "mailbox_editor/settings_dialogs/modRuleDialogs.h"

#include <QDialog>

#include <array>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QStatusBar;

namespace tlx {

class dlgEditNotifyRule : public QDialog, public SchedulePane {
  Q_OBJECT
public:
  explicit dlgEditNotifyRule(QWidget *parent = nullptr);
  ~dlgEditNotifyRule() override;

  // Fills the controls from rule intRuleNumber, then shows the editor modally.
  int exec() override;

  int intRuleNumber = 1;
  static QString strNotifyType(int intNtyType);
  void ToggleRuleEnabled();

  QCheckBox *ckbRuleEnabled;
  QLabel *lblDescription;
  QLineEdit *tbDescription;
  QLabel *lblMaxAttempts;
  QLineEdit *txtMaxAttempts;
  QGroupBox *fraDevice;
  std::array<QRadioButton *, 4> optNotifyType{};
  QComboBox *cboNotifyFile;
  QLabel *lblPhoneNumber;
  QLineEdit *txtPhoneNumber;
  QCheckBox *ckbPager;
  QGroupBox *fraMessages;
  QCheckBox *ckbUrgent;
  std::array<QCheckBox *, 4> ckbMessageType{};
  QLineEdit *txtFromMailbox;
  QLineEdit *txtFromCallerID;
  QLineEdit *txtFromEmailAddress;
  QPushButton *btnDone;
  QPushButton *btnCancel;
  QStatusBar *StatusBar1;

private:
  void btnCancel_Click();
  void btnDone_Click();
  void Form_Load();
  void optNotifyType_Click(int Index);
  void MarkChanged() { m_bChanged = true; }

  int m_intNotifyType = 0;
  bool m_bChanged = false;
};

} // namespace tlx

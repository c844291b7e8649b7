#pragma once

// The schedule of one timed greeting: enabled, dates, days, times and a description. Writes
// into the working recording slot only; the greetings dialog's Done stores it.

#include <QDialog>

#include <array>

class QCheckBox;
class QDateEdit;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QStatusBar;
class QTimeEdit;

namespace tlx {

class dlgEditRule : public QDialog {
  Q_OBJECT
public:
  explicit dlgEditRule(QWidget *parent = nullptr);

  bool bLocalChanges = false;
  int enumGreeting = 1; // 1 to 9, set by the caller before showing

  static int BooleanToCheckBox(bool bValue) { return bValue ? 1 : 0; }
  QString strDaysChecked() const;
  void ToggleRuleEnabled();

  QCheckBox *ckbRuleEnabled;
  QLabel *lblDescription;
  QLineEdit *tbDescription;
  QGroupBox *Frame1;
  std::array<QCheckBox *, 7> ckbDays{};
  QLabel *lblDateStart;
  QDateEdit *dtpDateStart;
  QLabel *lblDateStop;
  QDateEdit *dtpDateStop;
  QPushButton *btnAllDates;
  QLabel *lblTimeStart;
  QTimeEdit *dtpTimeStart;
  QLabel *lblTimeStop;
  QTimeEdit *dtpTimeStop;
  QPushButton *btnAllTimes;
  QPushButton *btnDone;
  QPushButton *btnCancel;
  QStatusBar *StatusBar1;

protected:
  void showEvent(QShowEvent *event) override;
  void done(int result) override;
  void keyPressEvent(QKeyEvent *event) override;

private:
  void Form_Load();
  void btnAllDates_Click();
  void btnAllTimes_Click();
  void btnDone_Click();
  void ckbRuleEnabled_Click();

  bool m_bLoaded = false;
  bool m_bLoading = false;
};

} // namespace tlx

#pragma once

// The editor of one locator entry's description and number when the mailbox does not use
// rules. Done writes into the working copy and marks the locator numbers dialog changed.

#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;

namespace tlx {

class dlgEditLocatorNumber : public QDialog {
  Q_OBJECT
public:
  explicit dlgEditLocatorNumber(QWidget *parent = nullptr);
  ~dlgEditLocatorNumber() override;

  // Fills the boxes from entry intRuleNumber, then shows the editor modally.
  int exec() override;

  int intRuleNumber = 1;
  // Done stores. Kept for the whole run like the editor itself; nothing clears it.
  static inline bool bChanged = false;

  QLabel *lblDescription;
  QLineEdit *txtDescription;
  QLabel *lblPhoneNumber;
  QLineEdit *txtPhoneNumber;
  QPushButton *btnDone;
  QPushButton *btnCancel;

public slots:
  void done(int r) override;

private:
  void btnCancel_Click();
  void btnDone_Click();
  void Form_Load();
  static void MarkChanged() { bChanged = true; }
};

} // namespace tlx

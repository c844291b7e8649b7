#pragma once

// How the server tells the owner of new messages: the notification mode, the time of timed
// notification, the number to call and whether it is a pager, and whether the advanced rules
// are in force. Done stores the mailbox row, the advanced flag and every changed rule.

#include <QDialog>

#include <array>

class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QRadioButton;
class QStatusBar;
class QTimeEdit;

namespace tlx {

class dlgNotify : public QDialog {
  Q_OBJECT
public:
  explicit dlgNotify(QWidget *parent = nullptr);
  ~dlgNotify() override;

  // Fills the controls from the working copy, then shows the dialog modally.
  int exec() override;

  // Done must store. Set by this dialog's edits and by the advanced rules window and the rule
  // editor under it.
  static inline bool bChanged = false;

  void SetButtonEnable(bool bEnabled);
  // True when everything was stored or there was nothing to store; False keeps the dialog open.
  bool UpdateHostNotify();
  void ToggleAdvanced();

  QGroupBox *fraNotifyMode;
  std::array<QRadioButton *, 4> optMode{};
  QTimeEdit *dtpNtyTime;
  QCheckBox *ckbAdvanced;
  QPushButton *btnAdvanced;
  QGroupBox *fraNotifyDevice;
  QLabel *lblNtyNumber;
  QLineEdit *txtNtyNumber;
  QLabel *Label1;
  QCheckBox *ckbPager;
  QLabel *lblCOSNotifyFile;
  QLineEdit *txtCOSNotifyFile;
  QPushButton *btnDone;
  QPushButton *btnCancel;
  QProgressBar *ProgressBar1;
  QStatusBar *StatusBar1;

  // The mode codes of MBXNOTIFY by option index.
  static QString ModeCode(int intMode);

public slots:
  void reject() override;
  void done(int r) override;

protected:
  bool eventFilter(QObject *watched, QEvent *event) override;

private:
  void btnAdvanced_Click();
  void btnDone_Click();
  void btnCancel_Click();
  void ckbAdvanced_Click();
  void Form_Load();
  void Label1_Click();
  void dtpNtyTime_Change();
  void optMode_Click(int Index);
  void txtNtyNumber_Change();
  // The store's ending after a failure: pointer, status, buttons, progress bar.
  bool FailStore(const QString &strMessage, int intFlags);

  int m_intMode = 0;
  // The mailbox row's fields as the server holds them (as shown, or as this dialog last stored
  // them): a Done sends only those that differ, so a stored value left alone stays as stored.
  QString m_strStoredMode;
  QString m_strStoredTime;
  QString m_strStoredNumber;
};

} // namespace tlx

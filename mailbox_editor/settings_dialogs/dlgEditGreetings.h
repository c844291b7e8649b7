#pragma once

// "Signatures and Greetings": plays, records and erases the mailbox signature and the standard
// greeting, opens the advanced greetings, and on Done stores every changed recording, schedule
// and the Use Rules flag on the server.

#include <QDialog>
#include <QString>

#include <array>

class QLabel;
class QProgressBar;
class QPushButton;
class QRadioButton;
class QStatusBar;

namespace tlx {

class clsDataServer;

class dlgEditGreetings : public QDialog {
  Q_OBJECT
public:
  explicit dlgEditGreetings(QWidget *parent = nullptr);

  void SetButtonEnable(bool bEnabled);
  bool GetRecFile(int intFileIndex);

  // The statements Done sends for a changed schedule and for the Use Rules flag.
  static QString GreetingRuleStatement(int intSlot);
  static QString GreetingsAdvancedStatement();

  std::array<QRadioButton *, 2> optSigOrStandard{};
  std::array<QLabel *, 2> lblSigOrStandardInfo{};
  QPushButton *btnPlay;
  QPushButton *btnRecord;
  QPushButton *btnErase;
  QPushButton *btnDone;
  QPushButton *btnCancel;
  QPushButton *btnAdvanced;
  QStatusBar *StatusBar1;
  QProgressBar *ProgressBar1;

protected:
  void showEvent(QShowEvent *event) override;
  void done(int result) override;
  void keyPressEvent(QKeyEvent *event) override;

private:
  void Form_Load();
  void ShowSigOrStandardInfo(int intChoice);
  void SelectSigOrStandard(int intChoice);
  int CurrentSlot() const;
  void btnPlay_Click();
  void btnRecord_Click();
  void btnErase_Click();
  void btnAdvanced_Click();
  void btnCancel_Click();
  void btnDone_Click();
  // Stores slot i's recording and schedule; each failure is added to failures.
  void StoreSlot(clsDataServer &ds, int i, QStringList &failures);

  bool m_bLoaded = false;
  int m_intChoice = 0;
};

} // namespace tlx

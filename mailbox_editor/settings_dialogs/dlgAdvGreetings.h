#pragma once

// "Advanced Signatures & Greetings": the temporary, busy and internal greetings and the nine
// timed greetings with their schedules, in a tree. Changes the working slots only; the
// greetings dialog's Done stores them.

#include <QDialog>
#include <QString>

class QCheckBox;
class QGroupBox;
class QPushButton;
class QStatusBar;
class QTreeWidget;
class QTreeWidgetItem;

namespace tlx {

class dlgAdvGreetings : public QDialog {
  Q_OBJECT
public:
  explicit dlgAdvGreetings(QWidget *parent = nullptr);

  QString strRecActive(int n) const;
  bool bRecExists(int n) const;
  QString strRecExists(int n) const;
  QString strRecDuration(int n) const;
  static QString strRecRule(int n);
  void AddNode(int n);
  void UpdateGreetingNode(int n);
  bool GetRecFile(int n);
  void ToggleRules();
  bool RecordingExists(int n) const;
  int DecideGreetingIndex(int &intField) const;

  // The node of that key ("N3", "N3C4"); nullptr when there is none.
  QTreeWidgetItem *Node(const QString &strKey) const;

  QTreeWidget *TreeView1;
  QGroupBox *Frame1;
  QPushButton *btnPlay;
  QPushButton *btnRecord;
  QPushButton *btnErase;
  QPushButton *btnToggleActive;
  QPushButton *btnDone;
  QPushButton *btnEdit;
  QPushButton *btnClear;
  QCheckBox *ckbUseRules;
  QPushButton *btnExpandAll;
  QStatusBar *StatusBar1;

protected:
  void showEvent(QShowEvent *event) override;
  void done(int result) override;
  void keyPressEvent(QKeyEvent *event) override;

private:
  void Form_Load();
  void btnClear_Click();
  void btnEdit_Click();
  void btnErase_Click();
  void btnExpandAll_Click();
  void btnPlay_Click();
  void btnRecord_Click();
  void btnToggleActive_Click();
  void ckbUseRules_Click();
  void SelectGreetingNode(int n);
  // The buttons for recording n: Play, Erase, Record and the state button's caption.
  void ShowGreetingButtons(int n);
  void TreeView1_Click(QTreeWidgetItem *item);
  void TreeView1_DblClick(QTreeWidgetItem *item);
  void AddChild(int n, int k, const QString &strText);
  QString ChildText(int n, int k) const;

  bool m_bLoaded = false;
  bool m_bExpand = true;
};

} // namespace tlx

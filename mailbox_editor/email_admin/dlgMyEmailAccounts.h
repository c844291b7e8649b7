#pragma once

// The mail accounts from which the server's e-mail reader fetches the mailbox's mail, as the
// local cache holds them (tmpAccounts); Edit changes the login password of one of them.

#include <QDialog>
#include <QString>
#include <QStringList>

class QProgressBar;
class QPushButton;
class QStatusBar;

namespace tlx {

class CacheGrid;

class dlgMyEmailAccounts : public QDialog {
  Q_OBJECT
public:
  explicit dlgMyEmailAccounts(QWidget *parent = nullptr);
  ~dlgMyEmailAccounts() override;

  int exec() override;

  CacheGrid *DataGrid1;
  QPushButton *btnDone;
  QPushButton *btnEdit;
  QProgressBar *ProgressBar1;
  QStatusBar *StatusBar1;

public slots:
  void done(int r) override;

private:
  void Form_Load();
  void btnEdit_Click();
  void btnDone_Click();

  // Accounts whose odd values were named in this opening of the list.
  QStringList m_colNoted;
};

} // namespace tlx

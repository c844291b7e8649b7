#pragma once

#include <QDialog>

class QLabel;
class QPushButton;

namespace zrk {

// The player's About box: title and build number.
class frmAbout : public QDialog {
  Q_OBJECT
public:
  explicit frmAbout(QWidget *parent = nullptr);

  QLabel *picIcon;
  QLabel *lblTitle;
  QLabel *lblVersion;
  QLabel *lblDisclaimer;
  QPushButton *cmdOK;
};

// The program's icon, and its build number.
QIcon ProgramIcon();
QString BuildNumber();

} // namespace zrk

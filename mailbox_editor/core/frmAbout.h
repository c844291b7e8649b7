#pragma once

// TLX's About box.

#include <QDialog>

class QLabel;
class QPushButton;

namespace tlx {

class frmAbout : public QDialog {
  Q_OBJECT
public:
  explicit frmAbout(QWidget *parent = nullptr);

  QLabel *picIcon;
  QLabel *lblTitle;
  QLabel *lblVersion;
  QLabel *lblDescription;
  QLabel *lblDisclaimer;
  QPushButton *cmdOK;
  QPushButton *cmdSysInfo;

  void StartSysInfo();
};

} // namespace tlx

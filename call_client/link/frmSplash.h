#pragma once

// The splash window the start-up shows while it works: the logo, the program's title and
// its build.

#include <QDialog>

class QLabel;

namespace hox {

class frmSplash : public QDialog {
  Q_OBJECT
public:
  explicit frmSplash(QWidget *parent = nullptr);
  QLabel *imgLogo;
  QLabel *lblProductName;
  QLabel *lblVersion;
  QLabel *lblCopyright;
};

} // namespace hox

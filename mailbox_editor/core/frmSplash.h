#pragma once

// The start-up picture: shown while the settings are read, for a little over three seconds.

#include <QDialog>

class QLabel;

namespace tlx {

class frmSplash : public QDialog {
  Q_OBJECT
public:
  explicit frmSplash(QWidget *parent = nullptr);

  QLabel *imgLogo;
  QLabel *lblProductName;
  QLabel *lblVersion;
};

} // namespace tlx

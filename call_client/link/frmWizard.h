#pragma once

// The first-run wizard ("HOX Setup Wizard"), shown by the login window when no extension is
// stored yet. Next closes it (accepted); Cancel rejects it and the caller ends the program.

#include <QDialog>

class QLabel;
class QPushButton;

namespace hox {

class frmWizard : public QDialog {
  Q_OBJECT
public:
  explicit frmWizard(QWidget *parent = nullptr);
  QLabel *lblStep[4];
  QPushButton *cmdCancel;
  QPushButton *cmdNext;
};

} // namespace hox

#pragma once

// First-run help: explains the login fields. Next closes it, Cancel ends TLX.

#include <QDialog>

#include <array>

class QLabel;
class QPushButton;

namespace tlx {

class frmWizard : public QDialog {
  Q_OBJECT
public:
  explicit frmWizard(QWidget *parent = nullptr);

  // The four text lines, lblStep(0) to lblStep(3).
  std::array<QLabel *, 4> lblStep{};
  QPushButton *cmdCancel;
  QPushButton *cmdNext;

  void reject() override;

protected:
  void closeEvent(QCloseEvent *event) override;
};

} // namespace tlx

#pragma once

// The About box: title, build and description; it closes on OK, Esc or when it stops being the
// active window, and keeps its place in the position store.

#include <QDialog>

class QLabel;
class QPushButton;

namespace hox {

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

protected:
  void changeEvent(QEvent *event) override;
  void done(int result) override;

private:
  void StartSysInfo();
  bool m_saved = false;
};

} // namespace hox

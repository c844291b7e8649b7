#pragma once

#include <QDialog>

class QLabel;
class QProgressBar;
class QPushButton;

namespace zrk {

// The progress of a mail transfer, or a plain notice while a message is marked on the server.
// Its callers drive it; Cancel (or Escape while Cancel shows) raises ProgressCancel and the
// window stays until its owner closes it.
class frmProgress : public QDialog {
  Q_OBJECT
public:
  explicit frmProgress(QWidget *parent = nullptr);

  void SetFileSize(std::int32_t FileSize);
  void SetCaption(const QString &Caption);
  void ShowCancel();
  void HideCancel();
  void SetProgress(std::int32_t BytesTransferred);

  QLabel *lblCaption;
  QProgressBar *ProgressBar;
  QPushButton *cmdCancel;

signals:
  void ProgressCancel();

protected:
  void reject() override;
  void closeEvent(QCloseEvent *event) override;
};

} // namespace zrk

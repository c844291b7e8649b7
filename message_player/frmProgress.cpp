#include "message_player/frmProgress.h"

#include "message_player/General.h"

#include <QCloseEvent>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

namespace zrk {

frmProgress::frmProgress(QWidget *parent) : QDialog(parent) {
  setObjectName(QStringLiteral("frmProgress"));
  // No control box: the window is closed by its owner only.
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
  lblCaption = new QLabel(this);
  lblCaption->setObjectName(QStringLiteral("lblCaption"));
  lblCaption->setAlignment(Qt::AlignCenter);
  QFont bold = lblCaption->font();
  bold.setBold(true);
  lblCaption->setFont(bold);
  ProgressBar = new QProgressBar(this);
  ProgressBar->setObjectName(QStringLiteral("ProgressBar"));
  ProgressBar->setRange(0, 100);
  ProgressBar->setValue(0);
  ProgressBar->setTextVisible(false);
  cmdCancel = new QPushButton(QStringLiteral("Cancel"), this);
  cmdCancel->setObjectName(QStringLiteral("cmdCancel"));
  cmdCancel->setVisible(false);
  cmdCancel->setAutoDefault(false);
  auto *layout = new QVBoxLayout(this);
  layout->addWidget(lblCaption);
  layout->addWidget(ProgressBar);
  layout->addWidget(cmdCancel, 0, Qt::AlignHCenter);
  setFixedWidth(320);
  connect(cmdCancel, &QPushButton::clicked, this, &frmProgress::ProgressCancel);
}

void frmProgress::SetFileSize(std::int32_t FileSize) {
  ProgressBar->setMaximum(std::max(FileSize, ProgressBar->minimum()));
}

void frmProgress::SetCaption(const QString &Caption) {
  lblCaption->setText(Caption);
}

void frmProgress::ShowCancel() {
  cmdCancel->setVisible(true);
}

void frmProgress::HideCancel() {
  cmdCancel->setVisible(false);
}

void frmProgress::SetProgress(std::int32_t BytesTransferred) {
  std::int32_t value = std::min(BytesTransferred, std::int32_t(ProgressBar->maximum()));
  value = std::max(value, std::int32_t(ProgressBar->minimum()));
  ProgressBar->setValue(value);
}

void frmProgress::reject() {
  // Escape is the Cancel button's, and only while it shows.
  if (cmdCancel->isVisible())
    emit ProgressCancel();
}

void frmProgress::closeEvent(QCloseEvent *event) {
  if (!event->spontaneous()) {
    QDialog::closeEvent(event);
    return;
  }
  event->ignore();
}

} // namespace zrk

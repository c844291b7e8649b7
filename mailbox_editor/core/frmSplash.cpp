#include "mailbox_editor/core/frmSplash.h"

#include "mailbox_editor/core/modTLXGlobals.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace tlx {

frmSplash::frmSplash(QWidget *parent)
    : QDialog(parent, Qt::SplashScreen | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint) {
  setObjectName(QStringLiteral("frmSplash"));
  setWindowIcon(AppIcon());

  auto *frame = new QFrame(this);
  frame->setObjectName(QStringLiteral("Frame1"));
  frame->setFrameShape(QFrame::Box);
  frame->setLineWidth(2);

  imgLogo = new QLabel(frame);
  imgLogo->setObjectName(QStringLiteral("imgLogo"));
  imgLogo->setPixmap(TLXLogo());

  lblProductName = new QLabel(frame);
  lblProductName->setObjectName(QStringLiteral("lblProductName"));
  QFont titleFont = lblProductName->font();
  titleFont.setPointSize(28);
  titleFont.setBold(true);
  lblProductName->setFont(titleFont);
  lblProductName->setText(QString::fromLatin1(kAppTitle));

  lblVersion = new QLabel(frame);
  lblVersion->setObjectName(QStringLiteral("lblVersion"));
  lblVersion->setText(QStringLiteral("Build: ") + BuildNumber());

  auto *texts = new QVBoxLayout;
  texts->addStretch();
  texts->addWidget(lblProductName);
  texts->addWidget(lblVersion);
  texts->addStretch();
  auto *inner = new QHBoxLayout(frame);
  inner->setContentsMargins(24, 24, 24, 24);
  inner->setSpacing(24);
  inner->addWidget(imgLogo);
  inner->addLayout(texts);
  auto *outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->addWidget(frame);
  adjustSize();
}

} // namespace tlx

#include "call_client/link/frmSplash.h"

#include "call_client/link/HoxIcons.h"
#include "call_client/link/modMain.h"
#include "platform/ui/Twips.h"

#include <QDate>
#include <QFrame>
#include <QGridLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace hox {

frmSplash::frmSplash(QWidget *parent) : QDialog(parent) {
  setObjectName(QStringLiteral("frmSplash"));
  // SplashScreen with FramelessWindowHint gives the window no title bar or border of its own, so
  // the QFrame's box is the only visible edge.
  setWindowFlags(Qt::SplashScreen | Qt::FramelessWindowHint);
  auto *outer = new QVBoxLayout(this);
  auto *frame = new QFrame(this);
  frame->setObjectName(QStringLiteral("Frame1"));
  frame->setFrameShape(QFrame::Box);
  outer->addWidget(frame);
  auto *grid = new QGridLayout(frame);
  imgLogo = new QLabel(frame);
  imgLogo->setObjectName(QStringLiteral("imgLogo"));
  imgLogo->setPixmap(HoxLogo());
  lblProductName = new QLabel(AppTitle(), frame);
  lblProductName->setObjectName(QStringLiteral("lblProductName"));
  lblProductName->setFont(QFont(QStringLiteral("Arial"), 32, QFont::Bold));
  lblVersion = new QLabel(QStringLiteral("Build: %1").arg(BuildNumber()), frame);
  lblVersion->setObjectName(QStringLiteral("lblVersion"));
  lblVersion->setFont(QFont(QStringLiteral("Arial"), 12));
  lblVersion->setAlignment(Qt::AlignRight);
  // The year comes from the current date at each construction, so the notice follows the machine's
  // clock.
  lblCopyright = new QLabel(
      QStringLiteral("Copyright %1 Selvane Systems").arg(QDate::currentDate().year()), frame);
  lblCopyright->setObjectName(QStringLiteral("lblCopyright"));
  lblCopyright->setFont(QFont(QStringLiteral("Arial"), 8));
  lblCopyright->setAlignment(Qt::AlignRight);
  grid->addWidget(imgLogo, 0, 0, 1, 2, Qt::AlignLeft | Qt::AlignTop);
  grid->setRowStretch(1, 1);
  grid->addWidget(lblProductName, 2, 0, 2, 1, Qt::AlignLeft | Qt::AlignBottom);
  grid->addWidget(lblVersion, 2, 1);
  grid->addWidget(lblCopyright, 3, 1);
  resize(plat::ui::twipsToPixelsX(7830), plat::ui::twipsToPixelsY(6015));
}

} // namespace hox

/*
 * Builds the About box and supplies the program's icon and build number, which other windows can
 * use too. The icon comes from the compiled-in zrkplayer resource, registered on the first
 * ProgramIcon call; the build number is the ZRK_BUILD text fixed at compile time. The dialog
 * stacks icon, bold title, build line, a sunken rule, the wrapped notice and OK in one fixed-width
 * column, and centres on its parent's window when it has one.
 */
#include "message_player/frmAbout.h"

#include "message_player/General.h"

#include <QFrame>
#include <QIcon>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

// Q_INIT_RESOURCE is a macro kept outside any namespace, so it is called from this free function.
static void initPlayerResources() {
  Q_INIT_RESOURCE(zrkplayer);
}

namespace zrk {

QIcon ProgramIcon() {
  // The static's initializer runs only on the first call, so the resource is registered once,
  // before any icon is looked up.
  static const bool loaded = (initPlayerResources(), true);
  Q_UNUSED(loaded);
  return QIcon(QStringLiteral(":/zrkplayer/zrkplayer.svg"));
}

QString BuildNumber() {
  return QStringLiteral(ZRK_BUILD);
}

frmAbout::frmAbout(QWidget *parent) : QDialog(parent) {
  setObjectName(QStringLiteral("frmAbout"));
  setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                 Qt::WindowCloseButtonHint);
  setWindowTitle(QStringLiteral("About ZRKPlayer"));
  picIcon = new QLabel(this);
  picIcon->setObjectName(QStringLiteral("picIcon"));
  picIcon->setPixmap(ProgramIcon().pixmap(48, 48));
  lblTitle = new QLabel(QStringLiteral("Tamrik Voice Message Player"), this);
  lblTitle->setObjectName(QStringLiteral("lblTitle"));
  QFont title = lblTitle->font();
  title.setBold(true);
  title.setPointSizeF(9.75);
  lblTitle->setFont(title);
  lblTitle->setAlignment(Qt::AlignCenter);
  lblVersion = new QLabel(QStringLiteral("Build ") + BuildNumber(), this);
  lblVersion->setObjectName(QStringLiteral("lblVersion"));
  QFont version = lblVersion->font();
  version.setBold(true);
  version.setPointSizeF(8.25);
  lblVersion->setFont(version);
  lblVersion->setAlignment(Qt::AlignCenter);
  auto *line = new QFrame(this);
  line->setObjectName(QStringLiteral("Line1"));
  line->setFrameShape(QFrame::HLine);
  line->setFrameShadow(QFrame::Sunken);
  lblDisclaimer = new QLabel(
      QStringLiteral("Plays, marks and sends the voice messages of your Selvane voice mailbox. "
                     "Copyright Tamrik. All rights reserved."),
      this);
  lblDisclaimer->setObjectName(QStringLiteral("lblDisclaimer"));
  lblDisclaimer->setWordWrap(true);
  cmdOK = new QPushButton(QStringLiteral("OK"), this);
  cmdOK->setObjectName(QStringLiteral("cmdOK"));
  cmdOK->setDefault(true);
  connect(cmdOK, &QPushButton::clicked, this, &QDialog::accept);

  auto *layout = new QVBoxLayout(this);
  layout->addWidget(picIcon, 0, Qt::AlignHCenter);
  layout->addWidget(lblTitle);
  layout->addWidget(lblVersion);
  layout->addWidget(line);
  layout->addWidget(lblDisclaimer);
  layout->addWidget(cmdOK, 0, Qt::AlignRight);
  // The fixed 360 width makes the notice wrap; adjustSize then fits the height before centring
  // uses the final size.
  setFixedWidth(360);
  adjustSize();
  if (parent)
    CenterForm(this, parent->window());
}

} // namespace zrk

/*
 * Builds the About dialog in a grid: icon, title, build number and description above a sunken
 * rule, then a bold italic line and the OK and System Info buttons. Its size comes from twips, and
 * it opens where the position store last kept it. OK accepts the dialog; System Info only shows a
 * message box. The dialog closes itself when it stops being the active window, unless one of its
 * own message boxes took the focus. done stores its position the first time it runs.
 */
#include "call_client/console/frmAbout.h"

#include "call_client/link/HoxIcons.h"
#include "call_client/link/modMain.h"
#include "call_client/link/modMisc.h"
#include "platform/ui/MsgBox.h"
#include "platform/ui/Twips.h"

#include <QEvent>
#include <QFrame>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>

namespace hox {

frmAbout::frmAbout(QWidget *parent) : QDialog(parent) {
  setObjectName(QStringLiteral("frmAbout"));
  setWindowTitle(QStringLiteral("About ") + AppTitle());
  setWindowIcon(HoxIcon(QStringLiteral("PHONE")));
  // Only a title and a close button; the fixed-size hint asks the window system not to allow
  // resizing.
  setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                 Qt::WindowCloseButtonHint);
  auto *grid = new QGridLayout(this);
  picIcon = new QLabel(this);
  picIcon->setObjectName(QStringLiteral("picIcon"));
  picIcon->setPixmap(HoxIcon(QStringLiteral("PHONE")).pixmap(32, 32));
  lblTitle = new QLabel(AppTitle(), this);
  lblTitle->setObjectName(QStringLiteral("lblTitle"));
  lblTitle->setFont(QFont(QStringLiteral("Arial"), 12, QFont::Bold));
  lblVersion = new QLabel(QStringLiteral("Build: %1").arg(BuildNumber()), this);
  lblVersion->setObjectName(QStringLiteral("lblVersion"));
  lblDescription =
      new QLabel(QStringLiteral("This application is used to control telephone calls."), this);
  lblDescription->setObjectName(QStringLiteral("lblDescription"));
  auto *line = new QFrame(this);
  line->setFrameShape(QFrame::HLine);
  line->setFrameShadow(QFrame::Sunken);
  lblDisclaimer = new QLabel(QStringLiteral("Selvane Systems"), this);
  lblDisclaimer->setObjectName(QStringLiteral("lblDisclaimer"));
  QFont disclaimer(QStringLiteral("Arial"), 12, QFont::Bold);
  disclaimer.setItalic(true);
  lblDisclaimer->setFont(disclaimer);
  cmdOK = new QPushButton(QStringLiteral("OK"), this);
  cmdOK->setObjectName(QStringLiteral("cmdOK"));
  cmdOK->setDefault(true);
  cmdSysInfo = new QPushButton(QStringLiteral("&System Info..."), this);
  cmdSysInfo->setObjectName(QStringLiteral("cmdSysInfo"));
  // Without auto-default, pressing Enter while System Info has the focus still triggers OK, the
  // default button.
  cmdSysInfo->setAutoDefault(false);
  grid->addWidget(picIcon, 0, 0, 2, 1, Qt::AlignTop);
  grid->addWidget(lblTitle, 0, 1, 1, 2);
  grid->addWidget(lblVersion, 1, 1, 1, 2);
  grid->addWidget(lblDescription, 2, 1, 1, 2);
  grid->addWidget(line, 3, 0, 1, 3);
  // The bold italic line spans rows 4 and 5, beside the two stacked buttons in column 2.
  grid->addWidget(lblDisclaimer, 4, 0, 2, 2, Qt::AlignBottom);
  grid->addWidget(cmdOK, 4, 2);
  grid->addWidget(cmdSysInfo, 5, 2);
  connect(cmdOK, &QPushButton::clicked, this, &QDialog::accept);
  connect(cmdSysInfo, &QPushButton::clicked, this, &frmAbout::StartSysInfo);
  // 5730 by 3555 twips, converted separately for each axis.
  resize(plat::ui::twipsToPixelsX(5730), plat::ui::twipsToPixelsY(3555));
  // It closes itself, so no message box may belong to it.
  plat::ui::markClosesItself(this);
  // The stored place is restored after the resize, so it applies to the final size.
  RestoreFormPosition(this, QStringLiteral("frmAbout"));
}

void frmAbout::StartSysInfo() {
  // The System Information tool has no form here.
  plat::ui::msgBox(this, QStringLiteral("System Information Is Unavailable At This Time"),
                   plat::ui::OKOnly, AppTitle());
}

// The base handler runs first, so isActiveWindow already reflects the change when it is read here.
void frmAbout::changeEvent(QEvent *event) {
  QDialog::changeEvent(event);
  // A box it raised takes the focus without closing it (it would go with the box's caller).
  if (event->type() == QEvent::ActivationChange && !isActiveWindow() && isVisible() &&
      !plat::ui::hasOpenBox(this))
    close();
}

void frmAbout::done(int result) {
  // The flag limits the position save to the first call of done.
  if (!m_saved) {
    m_saved = true;
    SaveFormPosition(this, QStringLiteral("frmAbout"));
  }
  QDialog::done(result);
}

} // namespace hox

/*
 * Builds a modal, fixed-size dialog showing the application's icon, title, build number and
 * description, two etched rules, and a disclaimer beside an OK button and a System Info button.
 * All widgets are created in the constructor as children of the dialog, which therefore owns and
 * deletes them; nested box layouts then place them. OK accepts the dialog, and System Info only
 * shows a message box.
 */
#include "mailbox_editor/core/frmAbout.h"

#include "mailbox_editor/core/modTLXGlobals.h"
#include "platform/ui/MsgBox.h"

#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace tlx {

namespace {

// Returns a sunken horizontal rule owned by parent; its name lets each of the two rules be found
// by objectName.
QFrame *etchedLine(QWidget *parent, const QString &name) {
  auto *line = new QFrame(parent);
  line->setObjectName(name);
  line->setFrameShape(QFrame::HLine);
  line->setFrameShadow(QFrame::Sunken);
  return line;
}

} // namespace

frmAbout::frmAbout(QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::CustomizeWindowHint |
                          Qt::WindowTitleHint | Qt::WindowCloseButtonHint) {
  setObjectName(QStringLiteral("frmAbout"));
  setWindowTitle(QStringLiteral("About ") + QString::fromLatin1(kAppTitle) +
                 QStringLiteral(" - Torlix Editor"));
  setWindowIcon(AppIcon());
  setModal(true);

  picIcon = new QLabel(this);
  picIcon->setObjectName(QStringLiteral("picIcon"));
  picIcon->setPixmap(AppIcon().pixmap(QSize(48, 48)));
  picIcon->setAlignment(Qt::AlignTop);

  lblTitle = new QLabel(QStringLiteral("Torlix Editor : TLX"), this);
  lblTitle->setObjectName(QStringLiteral("lblTitle"));
  QFont titleFont = lblTitle->font();
  // The title is four points larger than the label's default font, and bold.
  titleFont.setPointSize(titleFont.pointSize() + 4);
  titleFont.setBold(true);
  lblTitle->setFont(titleFont);

  lblVersion = new QLabel(QStringLiteral("Build ") + BuildNumber(), this);
  lblVersion->setObjectName(QStringLiteral("lblVersion"));

  lblDescription = new QLabel(
      QStringLiteral("Torlix Editor, of TLX, is a tool you can use to change common Selvane "
                     "mailbox settings from your client workstation."),
      this);
  lblDescription->setObjectName(QStringLiteral("lblDescription"));
  lblDescription->setWordWrap(true);

  lblDisclaimer = new QLabel(
      QStringLiteral("Changes made here take effect on the Selvane server as soon as each "
                     "settings window is closed with Done."),
      this);
  lblDisclaimer->setObjectName(QStringLiteral("lblDisclaimer"));
  lblDisclaimer->setWordWrap(true);

  cmdOK = new QPushButton(QStringLiteral("OK"), this);
  cmdOK->setObjectName(QStringLiteral("cmdOK"));
  // Being the default button, OK is pressed by Enter anywhere in the dialog.
  cmdOK->setDefault(true);
  cmdSysInfo = new QPushButton(QStringLiteral("&System Info..."), this);
  cmdSysInfo->setObjectName(QStringLiteral("cmdSysInfo"));

  auto *texts = new QVBoxLayout;
  texts->addWidget(lblTitle);
  texts->addWidget(lblVersion);
  texts->addWidget(lblDescription);
  auto *top = new QHBoxLayout;
  top->addWidget(picIcon);
  // The stretch factor of 1 gives the text column all spare width beside the icon.
  top->addLayout(texts, 1);
  auto *buttons = new QVBoxLayout;
  buttons->addWidget(cmdOK);
  buttons->addWidget(cmdSysInfo);
  auto *bottom = new QHBoxLayout;
  // The disclaimer takes the spare width, while the buttons keep their size hint.
  bottom->addWidget(lblDisclaimer, 1);
  bottom->addLayout(buttons);
  auto *layout = new QVBoxLayout(this);
  layout->addLayout(top);
  layout->addWidget(etchedLine(this, QStringLiteral("Line1")));
  layout->addWidget(etchedLine(this, QStringLiteral("Line2")));
  layout->addLayout(bottom);

  // OK is both the Enter and the Esc button.
  connect(cmdOK, &QPushButton::clicked, this, &QDialog::accept);
  connect(cmdSysInfo, &QPushButton::clicked, this, &frmAbout::StartSysInfo);

  // With SetFixedSize, the dialog's size is fixed to the layout's size hint, so this minimum makes
  // the wrapped description at least 340 pixels wide and the user cannot resize the dialog.
  lblDescription->setMinimumWidth(340);
  layout->setSizeConstraint(QLayout::SetFixedSize);
}

// Shows only an OK message box owned by this dialog; nothing is launched.
void frmAbout::StartSysInfo() {
  // There is no system information tool to start on this platform.
  plat::ui::msgBox(this, QStringLiteral("System Information Is Unavailable At This Time"),
                   plat::ui::OKOnly);
}

} // namespace tlx

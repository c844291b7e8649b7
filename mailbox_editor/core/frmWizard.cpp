#include "mailbox_editor/core/frmWizard.h"

#include "mailbox_editor/core/modTLXGlobals.h"
#include "mailbox_editor/core/modUtils.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace tlx {

frmWizard::frmWizard(QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::CustomizeWindowHint |
                          Qt::WindowTitleHint) {
  setObjectName(QStringLiteral("frmWizard"));
  setWindowTitle(QStringLiteral("Setup Wizard"));
  setWindowIcon(AppIcon());
  setModal(true);

  const QString texts[4] = {
      QStringLiteral("Welcome to Torlix Editor for Selvane, ") + QString::fromLatin1(kAppTitle) +
          QStringLiteral("."),
      QStringLiteral(
          "1. You must first login to Selvane server using your MAILBOX number and PASSWORD."),
      QStringLiteral("2. You also need the MACHINE NAME or IP ADDRESS for the Selvane server.") +
          QStringLiteral(
              " TLX can auto-detect Selvane Server's IP ADDRESS if the Switchboard is running.") +
          QStringLiteral(" Just leave the IP Address field blank.") +
          QStringLiteral(
              " Or you can enter the MACHINE NAME or IP ADDRESS for the Selvane server manually.") +
          QStringLiteral(" Ask your IT department for this information if you do not know it."),
      QStringLiteral("3. Select 'Next' below to continue."),
  };

  auto *layout = new QVBoxLayout(this);
  for (std::size_t i = 0; i < lblStep.size(); ++i) {
    lblStep[i] = new QLabel(texts[i], this);
    lblStep[i]->setObjectName(QStringLiteral("lblStep(%1)").arg(i));
    lblStep[i]->setWordWrap(true);
    lblStep[i]->setFixedWidth(440);
    layout->addWidget(lblStep[i]);
  }
  QFont welcome = lblStep[0]->font();
  welcome.setBold(true);
  lblStep[0]->setFont(welcome);

  cmdCancel = new QPushButton(QStringLiteral("Cancel"), this);
  cmdCancel->setObjectName(QStringLiteral("cmdCancel"));
  cmdNext = new QPushButton(QStringLiteral("Next"), this);
  cmdNext->setObjectName(QStringLiteral("cmdNext"));
  cmdNext->setDefault(true);
  auto *buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(cmdCancel);
  buttons->addWidget(cmdNext);
  layout->addSpacing(12);
  layout->addLayout(buttons);

  connect(cmdNext, &QPushButton::clicked, this, &QDialog::accept);
  connect(cmdCancel, &QPushButton::clicked, this, &frmWizard::reject);

  layout->setSizeConstraint(QLayout::SetFixedSize);
  SetNormalPointer();
}

// Cancel and Esc end TLX wherever the wizard was opened from.
void frmWizard::reject() {
  QDialog::reject();
  EndProgram();
}

void frmWizard::closeEvent(QCloseEvent *event) {
  // The window has no close box; a close all the same (Alt+F4, the window manager's) is Cancel.
  event->ignore();
  reject();
}

} // namespace tlx

/*
 * Builds the modal first-run wizard dialog: four word-wrapped instruction labels stacked above a
 * Cancel/Next button row. Next accepts and Cancel rejects, so the caller learns the choice from
 * the dialog's result. The window has a fixed-size hint, a title and a close button.
 */
#include "call_client/link/frmWizard.h"

#include "call_client/link/HoxIcons.h"
#include "call_client/link/modMain.h"
#include "platform/ui/Twips.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace hox {

frmWizard::frmWizard(QWidget *parent) : QDialog(parent) {
  setObjectName(QStringLiteral("frmWizard"));
  setWindowTitle(QStringLiteral("HOX Setup Wizard"));
  setWindowIcon(HoxIcon(QStringLiteral("APPICON")));
  // These flags replace the default set, so the window gets only a title and a close button, with
  // no minimise or maximise.
  setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                 Qt::WindowCloseButtonHint);
  setModal(true);
  auto *layout = new QVBoxLayout(this);
  // The first text embeds AppTitle() at run time. The other three describe, in order, the login
  // window's extension, password and address fields, including the blank-address auto-locate.
  const QString texts[4] = {
      QStringLiteral("Welcome to the Selvane Client Software Application ") + AppTitle() +
          QStringLiteral(". The first thing you will need to do is log into the Selvane server. "
                         "Following the three steps listed below will get you up and running in "
                         "no time."),
      QStringLiteral("1. The first field on the login screen is where you enter your Selvane "
                     "extension number."),
      QStringLiteral("2. The next field is for your Selvane mailbox password."),
      QStringLiteral("3. Finally, you will need to enter the IP Address of the Selvane server. "
                     "Leaving the IP Address field blank while attempting to login will cause "
                     "the login screen to attempt to auto-locate the Selvane server. Note: "
                     "auto-locate will not function in situations where more than one Selvane "
                     "server is running."),
  };
  // The bound 4 must match both the texts array and the lblStep array; the labels are named Label0
  // to Label3.
  for (int i = 0; i < 4; ++i) {
    lblStep[i] = new QLabel(texts[i], this);
    lblStep[i]->setObjectName(QStringLiteral("Label%1").arg(i));
    lblStep[i]->setWordWrap(true);
    layout->addWidget(lblStep[i]);
  }
  // The stretch keeps the button row at the bottom when the dialog is taller than the text.
  layout->addStretch();
  auto *buttons = new QHBoxLayout;
  cmdCancel = new QPushButton(QStringLiteral("Cancel"), this);
  cmdCancel->setObjectName(QStringLiteral("cmdCancel"));
  cmdNext = new QPushButton(QStringLiteral("Next"), this);
  cmdNext->setObjectName(QStringLiteral("cmdNext"));
  // As the default button, Next is pressed by Enter, so Enter accepts the wizard.
  cmdNext->setDefault(true);
  buttons->addWidget(cmdCancel);
  // The stretch between the buttons puts Cancel at the left edge and Next at the right.
  buttons->addStretch();
  buttons->addWidget(cmdNext);
  layout->addLayout(buttons);
  connect(cmdNext, &QPushButton::clicked, this, &QDialog::accept);
  // QDialog also rejects on its close button, so closing the window counts as Cancel.
  connect(cmdCancel, &QPushButton::clicked, this, &QDialog::reject);
  resize(plat::ui::twipsToPixelsX(6030), plat::ui::twipsToPixelsY(4275));
}

} // namespace hox

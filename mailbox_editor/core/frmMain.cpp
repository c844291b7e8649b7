#include "mailbox_editor/core/frmMain.h"

#include "mailbox_editor/core/frmAbout.h"
#include "mailbox_editor/core/modAdminLoaders.h"
#include "mailbox_editor/core/modEmailLoader.h"
#include "mailbox_editor/core/modGreetingLoader.h"
#include "mailbox_editor/core/modLoaderFamily.h"
#include "mailbox_editor/core/modLocatorLoader.h"
#include "mailbox_editor/core/modMainEntries.h"
#include "mailbox_editor/core/modNotifyLoader.h"
#include "mailbox_editor/core/modTLXGlobals.h"
#include "mailbox_editor/core/modTLXRecords.h"
#include "mailbox_editor/core/modUtils.h"
#include "platform/runtime/Error.h"
#include "platform/ui/Events.h"
#include "platform/ui/MsgBox.h"
#include "platform/ui/ProgramEnd.h"
#include "platform/ui/WaitGuard.h"

#include <QAction>
#include <QCloseEvent>
#include <QFile>
#include <QGridLayout>
#include <QGroupBox>
#include <QKeyEvent>
#include <QMenuBar>
#include <QMouseEvent>
#include <QProgressBar>
#include <QPushButton>
#include <QStatusBar>
#include <QStyle>
#include <QTimer>
#include <QVBoxLayout>

#include <exception>
#include <utility>

namespace tlx {

// Each settings entry runs its loader; the program adds the dialogs.
std::array<frmMain::MainCommand, frmMain::kUserCommands> frmMain::UserCommands = {{
    {},
    {&frmMain::DSGetGreetings, {}},
    {&frmMain::DSGetUserNotifySettings, {}},
    {&frmMain::DSGetLocatorSettings, {}},
    {&frmMain::DSGetEMailSettings, {}},
}};
std::array<frmMain::MainCommand, frmMain::kAdminCommands> frmMain::AdminCommands = {{
    {&frmMain::DSGetEMailMasterList, {}},
    {&frmMain::DSGetSubscribers, {}},
}};

namespace {

const QString kCaption = QStringLiteral("Torlix Editor");

struct ButtonText {
  const char *caption;
  const char *toolTip;
  QStyle::StandardPixmap picture;
};

const std::array<ButtonText, 6> kButtons = {{
    {"Name && &Password", "Edit Name and Password", QStyle::SP_FileDialogInfoView},
    {"Signatures && &Greetings", "Record Greetings and Signature", QStyle::SP_MediaVolume},
    {"&Notification Settings", "Edit Notification Rules", QStyle::SP_MessageBoxInformation},
    {"&Locator Numbers", "Edit Locator Numbers", QStyle::SP_FileDialogDetailedView},
    {"&E-mail Reader Settings", "E-mail contacts, Responses, and My E-mail Accounts",
     QStyle::SP_DirHomeIcon},
    {"E&xit", "", QStyle::SP_DialogCloseButton},
}};

} // namespace

frmMain::frmMain(QWidget *parent) : QMainWindow(parent) {
  setObjectName(QStringLiteral("frmMain"));
  setWindowIcon(AppIcon());

  Frame3 = new QGroupBox(this);
  Frame3->setObjectName(QStringLiteral("Frame3"));
  Frame3->setMouseTracking(true);
  Frame3->installEventFilter(this);
  auto *grid = new QGridLayout(Frame3);
  grid->setSpacing(12);
  for (std::size_t i = 0; i < Command2.size(); ++i) {
    auto *button = new QPushButton(QString::fromLatin1(kButtons[i].caption), Frame3);
    button->setObjectName(QStringLiteral("Command2(%1)").arg(i));
    button->setToolTip(QString::fromLatin1(kButtons[i].toolTip));
    button->setIcon(style()->standardIcon(kButtons[i].picture));
    button->setIconSize(QSize(32, 32));
    button->setMinimumSize(220, 56);
    button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    button->setMouseTracking(true);
    button->installEventFilter(this);
    const int index = static_cast<int>(i);
    connect(button, &QPushButton::clicked, this, [this, index] { Command2_Click(index); });
    grid->addWidget(button, index % 3, index / 3);
    Command2[i] = button;
  }

  auto *central = new QWidget(this);
  auto *layout = new QVBoxLayout(central);
  layout->addWidget(Frame3);
  setCentralWidget(central);

  StatusBar1 = new QStatusBar(this);
  StatusBar1->setObjectName(QStringLiteral("StatusBar1"));
  ProgressBar1 = new QProgressBar(StatusBar1);
  ProgressBar1->setObjectName(QStringLiteral("ProgressBar1"));
  StatusBar1->addPermanentWidget(ProgressBar1);
  setStatusBar(StatusBar1);

  mnuFileMenu = menuBar()->addMenu(QStringLiteral("&File"));
  mnuFileMenu->setObjectName(QStringLiteral("mnuFileMenu"));
  mnuExit = mnuFileMenu->addAction(QStringLiteral("E&xit"));
  mnuExit->setObjectName(QStringLiteral("mnuExit"));
  connect(mnuExit, &QAction::triggered, this, &frmMain::Exit);

  mnuUserMenu = menuBar()->addMenu(QStringLiteral("&User"));
  mnuUserMenu->setObjectName(QStringLiteral("mnuUserMenu"));
  for (std::size_t i = 0; i < mnuUser.size(); ++i) {
    mnuUser[i] = mnuUserMenu->addAction(QString::fromLatin1(kButtons[i].caption));
    mnuUser[i]->setObjectName(QStringLiteral("mnuUser(%1)").arg(i));
    const int index = static_cast<int>(i);
    connect(mnuUser[i], &QAction::triggered, this, [this, index] { mnuUser_Click(index); });
  }

  mnuAdministratorMenu = menuBar()->addMenu(QStringLiteral("&Administrator"));
  mnuAdministratorMenu->setObjectName(QStringLiteral("mnuAdministratorMenu"));
  const char *adminCaptions[] = {"&Email Master List", "&Subscriber List"};
  for (std::size_t i = 0; i < mnuAdmin.size(); ++i) {
    mnuAdmin[i] = mnuAdministratorMenu->addAction(QString::fromLatin1(adminCaptions[i]));
    mnuAdmin[i]->setObjectName(QStringLiteral("mnuAdmin(%1)").arg(i));
    const int index = static_cast<int>(i);
    connect(mnuAdmin[i], &QAction::triggered, this, [this, index] { mnuAdmin_Click(index); });
  }

  // There is no help viewer on this platform: the Help menu offers the About box alone.
  mnuHelpMenu = menuBar()->addMenu(QStringLiteral("&Help"));
  mnuHelpMenu->setObjectName(QStringLiteral("mnuHelpMenu"));
  mnuAbout = mnuHelpMenu->addAction(QStringLiteral("&About"));
  mnuAbout->setObjectName(QStringLiteral("mnuAbout"));
  connect(mnuAbout, &QAction::triggered, this, &frmMain::mnuAbout_Click);

  resize(560, 330);
  Form_Load();
}

frmMain::~frmMain() = default;

void frmMain::Form_Load() {
  m_intHovered = -1;
  m_bBusy = false;
  setWindowTitle(kCaption);
  PositionThisForm(this, QStringLiteral("Main"), false);
  BuildMailboxCaption();
  Frame3->setTitle(gstrMailboxCaption);
  ProgressBar1->setVisible(false);
  ProgressBar1->setMaximum(100);
  Command2[4]->setEnabled(gbEmailReader);
  Command2[4]->setVisible(gbEmailReader);
  mnuUser[4]->setEnabled(gbEmailReader);
  mnuUser[4]->setVisible(gbEmailReader);
  SaveAndDisableMainMenu();
  {
    // The window paints while its load goes on: a close meanwhile waits for the load.
    const plat::ui::WaitGuard painting(this);
    plat::ui::doEvents(this);
    RestoreMainMenu();
    plat::ui::doEvents(this);
  }
}

void frmMain::SetMenuEnabled(bool bEnabled) {
  setWindowTitle(kCaption);
  BuildMailboxCaption();
  Frame3->setTitle(gstrMailboxCaption);
  mnuFileMenu->menuAction()->setEnabled(bEnabled);
  mnuExit->setEnabled(bEnabled);
  mnuUserMenu->menuAction()->setEnabled(bEnabled);
  for (std::size_t i = 0; i < 4; ++i)
    mnuUser[i]->setEnabled(bEnabled);
  for (QAction *item : mnuAdmin)
    item->setEnabled(bEnabled);
  mnuHelpMenu->menuAction()->setEnabled(bEnabled);
  mnuAbout->setEnabled(bEnabled);
  mnuUser[4]->setEnabled(gbEmailReader);
  mnuUser[4]->setVisible(gbEmailReader);
  mnuAdministratorMenu->menuAction()->setVisible(gbAdministrator);
  mnuAdministratorMenu->menuAction()->setEnabled(bEnabled && gbAdministrator);
}

void frmMain::SaveAndDisableMainMenu() {
  for (std::size_t i = 0; i < Command2.size(); ++i) {
    m_bSavedButtonStates[i] = Command2[i]->isEnabled();
    Command2[i]->setEnabled(false);
  }
  SetMenuEnabled(false);
  m_bBusy = true;
}

void frmMain::RestoreMainMenu() {
  for (std::size_t i = 0; i < Command2.size(); ++i)
    Command2[i]->setEnabled(m_bSavedButtonStates[i]);
  SetMenuEnabled(true);
  m_bBusy = false;
  SetNormalPointer();
  StatusBar1->clearMessage();
  if (std::exchange(m_bCloseAsked, false))
    QTimer::singleShot(0, this, [this] { close(); });
}

bool frmMain::RunCommand(int Entry) {
  const auto entry = static_cast<MainEntry>(Entry);
  const auto index = static_cast<std::size_t>(Entry);
  const MainCommand &command = index < UserCommands.size()
                                   ? UserCommands[index]
                                   : AdminCommands[index - UserCommands.size()];
  // Without its window the entry would fetch the area and then do nothing at all.
  if (!command.dialog) {
    plat::ui::msgBox(this, MainEntryMissingMessage(entry),
                     plat::ui::Information | plat::ui::OKOnly);
    return false;
  }
  if (command.loader && !command.loader(*this))
    return false;
  if (command.dialog)
    command.dialog(*this);
  return true;
}

void frmMain::RunMainCommand(int Index, bool bFromMenu) {
  SaveAndDisableMainMenu();
  try {
    if (Index >= 0 && Index < kUserCommands) {
      if (RunCommand(Index) && Index == 0)
        Frame3->setTitle(gstrMailboxCaption);
    } else if (Index == 5 && !bFromMenu) {
      RestoreMainMenu();
      Exit();
      return;
    } else {
      plat::ui::msgBox(this,
                       bFromMenu ? QStringLiteral("Invalid menu selection.")
                                 : QStringLiteral("Invalid button click."),
                       plat::ui::Exclamation | plat::ui::OKOnly);
    }
    RestoreMainMenu();
  } catch (const std::exception &) {
    // A command that fails has told the user already; the window just goes back to idle.
    SetNormalPointer();
    RestoreMainMenu();
  }
}

void frmMain::Command2_Click(int Index) {
  if (Index == 5) {
    Exit();
    return;
  }
  RunMainCommand(Index, false);
}

void frmMain::Exit() {
  m_bExitFromCode = true;
  close();
  m_bExitFromCode = false;
}

void frmMain::mnuUser_Click(int Index) {
  RunMainCommand(Index, true);
}

void frmMain::mnuAdmin_Click(int Index) {
  SaveAndDisableMainMenu();
  try {
    if (Index >= 0 && Index < kAdminCommands) {
      if (RunCommand(kUserCommands + Index))
        Frame3->setTitle(gstrMailboxCaption);
    } else {
      plat::ui::msgBox(this, QStringLiteral("Invalid menu selection."),
                       plat::ui::Exclamation | plat::ui::OKOnly);
    }
    RestoreMainMenu();
  } catch (const std::exception &) {
    SetNormalPointer();
    RestoreMainMenu();
  }
}

bool frmMain::DSGetGreetings() {
  return tlx::DSGetGreetings(LoaderView{StatusBar1, ProgressBar1, this});
}

bool frmMain::DSGetUserNotifySettings() {
  return tlx::DSGetUserNotifySettings(LoaderView{StatusBar1, ProgressBar1, this});
}

bool frmMain::DSGetLocatorSettings() {
  return tlx::DSGetLocatorSettings(LoaderView{StatusBar1, ProgressBar1, this});
}

bool frmMain::DSGetEMailSettings() {
  return tlx::DSGetEMailSettings(LoaderView{StatusBar1, ProgressBar1, this});
}

bool frmMain::DSGetEMailMasterList() {
  return tlx::DSGetEMailMasterList(LoaderView{StatusBar1, ProgressBar1, this});
}

bool frmMain::DSGetSubscribers() {
  return tlx::DSGetSubscribers(LoaderView{StatusBar1, ProgressBar1, this});
}

void frmMain::mnuAbout_Click() {
  frmAbout about(this);
  about.exec();
}

void frmMain::setHoverLook(int Index, bool bOn) {
  if (Index < 0 || Index >= static_cast<int>(Command2.size()))
    return;
  QPushButton *button = Command2[static_cast<std::size_t>(Index)];
  QFont font = button->font();
  font.setBold(bOn);
  font.setUnderline(bOn);
  button->setFont(font);
}

void frmMain::Command2_MouseMove(int Index) {
  if (Index == m_intHovered || !Command2[static_cast<std::size_t>(Index)]->isEnabled())
    return;
  setHoverLook(m_intHovered, false);
  m_intHovered = Index;
  setHoverLook(Index, true);
}

void frmMain::Frame3_MouseMove() {
  setHoverLook(m_intHovered, false);
  m_intHovered = -1;
}

bool frmMain::eventFilter(QObject *watched, QEvent *event) {
  if (event->type() != QEvent::MouseMove)
    return QMainWindow::eventFilter(watched, event);
  if (watched == Frame3) {
    Frame3_MouseMove();
    return QMainWindow::eventFilter(watched, event);
  }
  for (std::size_t i = 0; i < Command2.size(); ++i) {
    if (watched != Command2[i])
      continue;
    Command2_MouseMove(static_cast<int>(i));
    // A move over a button belongs to the button alone; handed on, it would reach the frame
    // and take the look away again. A drag with a mouse button down stays the button's own.
    return static_cast<QMouseEvent *>(event)->buttons() == Qt::NoButton;
  }
  return QMainWindow::eventFilter(watched, event);
}

void frmMain::keyPressEvent(QKeyEvent *event) {
  // Enter is the greetings button's unless another button has the focus; Esc is Exit's.
  if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
    auto *focused = qobject_cast<QPushButton *>(focusWidget());
    QPushButton *target = focused != nullptr ? focused : Command2[1];
    if (target->isEnabled() && target->isVisible())
      target->click();
    return;
  }
  if (event->key() == Qt::Key_Escape) {
    if (Command2[5]->isEnabled())
      Command2[5]->click();
    return;
  }
  QMainWindow::keyPressEvent(event);
}

void frmMain::closeEvent(QCloseEvent *event) {
  // While a command runs the window is not closed from outside (its close box, the window
  // manager) under it: a close during one of its waits is held by the wait, one between them is
  // carried out once the command is over, never dropped. The program's own Exit and its end go
  // ahead.
  if (m_bBusy && !m_bExitFromCode && !plat::ui::ProgramEnd::pending()) {
    m_bCloseAsked = true;
    event->ignore();
    return;
  }
  Form_Unload();
  event->accept();
}

void frmMain::Form_Unload() {
  if (m_bUnloaded)
    return;
  m_bUnloaded = true;
  SaveThePositionThisForm(this, QStringLiteral("Main"));
  gobjAudioTools.reset();
  gcolCFFiles.reset();
  gcolCOSNames.reset();
  if (!gstrMailbox.isEmpty())
    DeleteLocalGreetingFiles();
  RemoveCacheFiles(gstrAppPath);
}

} // namespace tlx

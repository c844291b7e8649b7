#include "mailbox_editor/core/frmLogin.h"

#include "mailbox_editor/core/frmMain.h"
#include "mailbox_editor/core/frmSplash.h"
#include "mailbox_editor/core/frmWizard.h"
#include "mailbox_editor/core/modLoaderFamily.h"
#include "mailbox_editor/core/modLogging.h"
#include "mailbox_editor/core/modTLXGlobals.h"
#include "mailbox_editor/core/modTLXRecords.h"
#include "mailbox_editor/core/modTLXSchema.h"
#include "mailbox_editor/core/modUtils.h"
#include "platform/db/Connection.h"
#include "platform/fs/Folders.h"
#include "platform/net/Discovery.h"
#include "platform/net/FtpControl.h"
#include "platform/net/NetErrors.h"
#include "platform/net/UdpPort.h"
#include "platform/runtime/Error.h"
#include "platform/ui/Events.h"
#include "platform/ui/MsgBox.h"
#include "platform/ui/SingleInstance.h"
#include "platform/ui/StoredValues.h"
#include "platform/ui/WaitGuard.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScopeGuard>
#include <QStatusBar>
#include <QTimer>
#include <QVBoxLayout>

#include <exception>

namespace tlx {

int frmLogin::SplashMilliseconds = 3000;

namespace {

// How long a wait that Timer1 ends may outlast the timer's interval.
constexpr int kTimerSlackMs = 1000;

const QString kUnableToLogin =
    QStringLiteral("Unable to login.  Check your information or Selvane server.");
// The administrator's token in the class of service.
const QString kAdministratorToken = QStringLiteral("Kp47");

bool EmailReaderAllowed(const QString &strVMail1) {
  return CosOption(strVMail1, QStringLiteral(" Mt"), Qt::CaseInsensitive)
      .contains(QStringLiteral("Em"), Qt::CaseInsensitive);
}

QLineEdit *makeField(QWidget *parent, const QString &name, int maxLength) {
  auto *field = new QLineEdit(parent);
  field->setObjectName(name);
  // A stored value longer than the limit shows whole: the limit restrains typing only.
  plat::ui::limitTypingOnly(field, maxLength);
  return field;
}

} // namespace

frmLogin::frmLogin(QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::CustomizeWindowHint |
                          Qt::WindowTitleHint) {
  setObjectName(QStringLiteral("frmLogin"));
  setWindowTitle(QStringLiteral("Torlix Editor - Login"));

  // The schema's rules for a mailbox and its password hold every editor to these lengths.
  txtMailbox = makeField(this, QStringLiteral("txtMailbox"), kLogOnLength);
  txtPassword = makeField(this, QStringLiteral("txtPassword"), kLogOnLength);
  txtPassword->setEchoMode(QLineEdit::Password);
  txtIPAddress = makeField(this, QStringLiteral("txtIPAddress"), 80);
  lblMailbox = new QLabel(QStringLiteral("Selvane &Mailbox:"), this);
  lblMailbox->setObjectName(QStringLiteral("lblMailbox"));
  lblMailbox->setBuddy(txtMailbox);
  lblPassword = new QLabel(QStringLiteral("Mailbox &Password:"), this);
  lblPassword->setObjectName(QStringLiteral("lblPassword"));
  lblPassword->setBuddy(txtPassword);
  lblIPAddress = new QLabel(QStringLiteral("&Server IP Address:"), this);
  lblIPAddress->setObjectName(QStringLiteral("lblIPAddress"));
  lblIPAddress->setBuddy(txtIPAddress);
  ckbSavePassword = new QCheckBox(QStringLiteral("Sa&ve Password"), this);
  ckbSavePassword->setObjectName(QStringLiteral("ckbSavePassword"));

  cmdLogin = new QPushButton(QStringLiteral("&Login"), this);
  cmdLogin->setObjectName(QStringLiteral("cmdLogin"));
  cmdLogin->setDefault(true);
  cmdCancel = new QPushButton(QStringLiteral("&Cancel"), this);
  cmdCancel->setObjectName(QStringLiteral("cmdCancel"));

  StatusBar1 = new QStatusBar(this);
  StatusBar1->setObjectName(QStringLiteral("StatusBar1"));
  StatusBar1->setSizeGripEnabled(false);
  ProgressBar1 = new QProgressBar(this);
  ProgressBar1->setObjectName(QStringLiteral("ProgressBar1"));
  ProgressBar1->setRange(0, 100);
  ProgressBar1->setVisible(false);
  StatusBar1->addPermanentWidget(ProgressBar1);

  Timer1 = new QTimer(this);
  Timer1->setObjectName(QStringLiteral("Timer1"));
  Timer1->setInterval(10000);
  Timer1->setSingleShot(false);

  FTP1 = new plat::net::FtpControl(this);
  FTP1->setObjectName(QStringLiteral("FTP1"));

  auto *fields = new QFormLayout;
  fields->addRow(lblMailbox, txtMailbox);
  fields->addRow(lblPassword, txtPassword);
  fields->addRow(QString(), ckbSavePassword);
  fields->addRow(lblIPAddress, txtIPAddress);
  auto *buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(cmdLogin);
  buttons->addWidget(cmdCancel);
  auto *layout = new QVBoxLayout(this);
  layout->addLayout(fields);
  layout->addLayout(buttons);
  layout->addWidget(StatusBar1);
  txtIPAddress->setMinimumWidth(220);

  for (QLineEdit *field : {txtMailbox, txtPassword, txtIPAddress})
    field->installEventFilter(this);
  connect(txtMailbox, &QLineEdit::textChanged, this, &frmLogin::txtMailbox_Change);
  connect(txtPassword, &QLineEdit::textChanged, this, &frmLogin::txtPassword_Change);
  connect(txtIPAddress, &QLineEdit::textChanged, this, &frmLogin::txtIPAddress_Change);
  // A change of the box's state from the program counts as a click, as it does for the user.
  connect(ckbSavePassword, &QCheckBox::toggled, this, &frmLogin::ckbSavePassword_Click);
  connect(cmdLogin, &QPushButton::clicked, this, &frmLogin::cmdLogin_Click);
  connect(cmdCancel, &QPushButton::clicked, this, &frmLogin::cmdCancel_Click);
  connect(Timer1, &QTimer::timeout, this, &frmLogin::Timer1_Timer);
  adjustSize();
  setFixedSize(sizeHint());
}

frmLogin::~frmLogin() = default;

void frmLogin::Form_Load() {
  m_instance = std::make_unique<plat::ui::SingleInstance>(QString::fromLatin1(kAppTitle));
  if (!m_instance->tryLock()) {
    plat::ui::msgBox(this, QStringLiteral("TLX Already Running.\r\nProgram Terminating...."),
                     plat::ui::OKOnly | plat::ui::Critical,
                     QStringLiteral("Application Already Running"));
    EndProgram(1);
    return;
  }
  // No other TLX of the user runs: a cache still there is a killed run's, with the mailbox's
  // secrets in it. It goes before anything else.
  RemoveCacheFiles(plat::fs::tlxProgramFolder() + QLatin1Char('/'));
  setWindowIcon(AppIcon());

  m_splash = std::make_unique<frmSplash>();
  m_splash->show();
  SetHourglass();
  {
    // The splash shows for a moment while the window loads: a close meanwhile waits for it.
    const plat::ui::WaitGuard splash(this);
    plat::ui::doEvents(this);
    plat::ui::pause(this, 100);
    plat::ui::doEvents(this);
    plat::ui::pause(this, SplashMilliseconds);
  }

  // The splash stays on top of every window: it goes before the sound check can show its box.
  InitializeGlobals([this] { m_splash.reset(); });

  m_splash.reset();

  const Qt::WindowStates state = windowState();
  setWindowState(Qt::WindowNoState);
  PositionThisForm(this, QStringLiteral("Login"), false);
  setWindowState(state);

  gbLoginOK = false;
  txtMailbox->setText(gstrMailbox);
  if (gbSavePassword) {
    ckbSavePassword->setChecked(true);
    txtPassword->setText(gstrPassword);
  } else {
    ckbSavePassword->setChecked(false);
    txtPassword->setText(QString());
  }
  txtIPAddress->setText(m_strServerForThisRun.isEmpty() ? gstrServerIPAddress
                                                        : m_strServerForThisRun);

  StatusBar1->showMessage(QStringLiteral("Waiting for Login Command"));

  if (txtMailbox->text().trimmed().isEmpty()) {
    ShowWizard();
    if (ProgramEnding())
      return;
  }

  SetNormalPointer();
  ProgressBar1->setVisible(false);
  ProgressBar1->setMaximum(100);
  show();

  if (txtMailbox->text().isEmpty())
    txtMailbox->setFocus();
  else if (txtPassword->text().isEmpty())
    txtPassword->setFocus();
  else if (txtIPAddress->text().isEmpty())
    txtIPAddress->setFocus();
  else
    cmdLogin->setFocus();
}

void frmLogin::ShowWizard() {
  // The user closed the window, or left the login's wait with Escape: no wizard.
  if (plat::ui::WaitGuard::closePending(this) || plat::ui::WaitGuard::cutShort(this))
    return;
  frmWizard wizard(isVisible() ? this : nullptr);
  wizard.exec();
}

// ---- fields -----------------------------------------------------------------------------------

// The fields set the session's values as they change; the settings take them at Login (one
// change of the file), so that typing never waits for another program's lock.
void frmLogin::txtMailbox_Change() {
  gstrMailbox = txtMailbox->text();
}

void frmLogin::txtPassword_Change() {
  gstrPassword = txtPassword->text();
}

void frmLogin::txtIPAddress_Change() {
  gstrServerIPAddress = txtIPAddress->text();
  if (!m_strServerForThisRun.isEmpty() && gstrServerIPAddress == m_strServerForThisRun)
    return;
  m_strServerForThisRun.clear();
}

void frmLogin::ckbSavePassword_Click() {
  gbSavePassword = ckbSavePassword->isChecked();
}

bool frmLogin::StoreFields() {
  // Only what differs from the settings goes: a Login with the fields as stored writes nothing.
  QList<QPair<QString, QString>> changed;
  const auto add = [&changed](const QString &strName, const QString &strValue) {
    if (GetAppSetting(strName) != strValue)
      changed.append({strName, strValue});
  };
  add(QStringLiteral("Mailbox"), gstrMailbox);
  add(QStringLiteral("SavePassword"), YesNoText(gbSavePassword ? 1 : 0));
  add(QStringLiteral("Password"), gbSavePassword ? gstrPassword : QString());
  // A server named on the command line is this run's only, unless the user edited the field.
  if (m_strServerForThisRun.isEmpty())
    add(QStringLiteral("ServerIPAddress"), gstrServerIPAddress);
  // A Login that closes the window stores its place with the fields: one change, one wait.
  m_bPlaceStored = gbLoginOK && !ProgramEnding();
  if (m_bPlaceStored)
    changed += PositionValues(this, QStringLiteral("Login"));
  return (changed.isEmpty() && UnstoredSettings().isEmpty()) || SaveAppSettings(changed);
}

void frmLogin::TellUnstoredSettings() {
  const QString text = UnstoredSettingsText();
  if (text.isEmpty())
    return;
  plat::ui::msgBox(this, text, plat::ui::OKOnly | plat::ui::Exclamation, QStringLiteral("Login"));
}

bool frmLogin::eventFilter(QObject *watched, QEvent *event) {
  if (event->type() == QEvent::FocusIn) {
    if (auto *field = qobject_cast<QLineEdit *>(watched))
      // After the focus change has settled, or a mouse click would undo the selection.
      QTimer::singleShot(0, field, &QLineEdit::selectAll);
  }
  return QDialog::eventFilter(watched, event);
}

void frmLogin::keyPressEvent(QKeyEvent *event) {
  // Esc is the Cancel button's, and only while it can be pressed.
  if (event->key() == Qt::Key_Escape) {
    if (cmdCancel->isEnabled())
      cmdCancel->click();
    return;
  }
  QDialog::keyPressEvent(event);
}

// ---- login ------------------------------------------------------------------------------------

void frmLogin::SetControlsEnabled(bool bEnabled) {
  for (QWidget *control : std::initializer_list<QWidget *>{txtMailbox, txtPassword, txtIPAddress,
                                                           ckbSavePassword, cmdLogin, cmdCancel})
    control->setEnabled(bEnabled);
}

void frmLogin::ResetFTP() {
  try {
    FTP1->setAction(plat::net::FtpControl::ActIdle);
  } catch (const std::exception &) { // NOLINT(bugprone-empty-catch): only resetting
  }
  FTP1->setWinsockLoaded(false);
  FTP1->setWinsockLoaded(true);
}

void frmLogin::cmdLogin_Click() {
  // The switchboard and the data service are asked with events flowing: Login again does
  // nothing, and a close waits for the login (cutting its exchange short).
  plat::ui::WaitGuard wait(this, QStringLiteral("Login"));
  if (!wait)
    return;
  m_loginWait = &wait;
  const auto over = qScopeGuard([this] { m_loginWait = nullptr; });
  StatusBar1->showMessage(QStringLiteral("Processing Login Command"));
  SetHourglass();
  txtMailbox->setText(StripDoubleQuotes(txtMailbox->text()));
  txtPassword->setText(StripDoubleQuotes(txtPassword->text()));
  SetControlsEnabled(false);

  const bool noMailbox = txtMailbox->text().trimmed().isEmpty();
  const bool noPassword = txtPassword->text().trimmed().isEmpty();
  if (noMailbox && noPassword) {
    ShowWizard();
    FinishLogin();
    return;
  }
  if (noMailbox) {
    StatusBar1->showMessage(QStringLiteral("Mailbox Must be Entered!"));
    ShowWizard();
    FinishLogin();
    txtMailbox->setFocus();
    return;
  }
  if (noPassword) {
    StatusBar1->showMessage(QStringLiteral("Voice Mailbox Password Must be Entered!"));
    ShowWizard();
    FinishLogin();
    txtPassword->setFocus();
    return;
  }

  m_bBadServerField = false;
  m_bSearchCut = false;
  if (!LocateSwitchboard()) {
    if (ProgramEnding() || m_bSearchCut) {
      // Left by the program's end, the window's close or Escape: nothing to tell.
      FinishLogin();
      StatusBar1->showMessage(QStringLiteral("Waiting for Login Command"));
      return;
    }
    if (!m_bBadServerField) {
      const QString text = QStringLiteral("Selvane/Switchboard Could Not be Found, Try Again!");
      StatusBar1->showMessage(text);
      plat::ui::msgBox(this, text, plat::ui::OKOnly | plat::ui::Question,
                       QStringLiteral("Missing Login Data"));
      ShowWizard();
    }
    FinishLogin();
    txtIPAddress->setFocus();
    return;
  }

  ProgressBar1->setValue(10);
  ProgressBar1->setVisible(true);
  plat::ui::doEvents(this);
  ResetFTP();
  FTP1->setRemoteHost(gstrServerHost);
  try {
    FTP1->setRemotePort(glngServerPort);
  } catch (const std::exception &) { // NOLINT(bugprone-empty-catch): the log-on reports it
  }
  ProgressBar1->setVisible(false);

  bool ok = false;
  try {
    ok = DSGetUserInfo();
  } catch (const std::exception &) {
    ResetFTP();
    ok = false;
  }
  if (ok) {
    gbLoginOK = true;
    FinishLogin();
    return;
  }
  if (plat::ui::WaitGuard::cutShort(this)) {
    // Left by the window's close, Escape or the program's end: the check only read, so there is
    // nothing to tell.
    FinishLogin();
    StatusBar1->showMessage(QStringLiteral("Waiting for Login Command"));
    return;
  }
  SetNormalPointer();
  SetControlsEnabled(true);
  plat::ui::msgBox(this, kUnableToLogin, plat::ui::OKOnly | plat::ui::Critical);
  ShowWizard();
  FinishLogin();
  txtIPAddress->setFocus();
}

void frmLogin::FinishLogin() {
  // Every Login ends here: the fields go to the settings once (with the server the search found
  // and the password the log-on took), and the user hears of any the settings could not take
  // before the window closes; the session goes on with them.
  if (!StoreFields() && !ProgramEnding() && !plat::ui::WaitGuard::closePending(this))
    TellUnstoredSettings();
  StatusBar1->clearMessage();
  SetNormalPointer();
  plat::ui::doEvents(this);
  SetControlsEnabled(true);
  ProgressBar1->setVisible(false);
  ProgressBar1->setValue(0);
  try {
    FTP1->setAction(plat::net::FtpControl::ActIdle);
  } catch (const std::exception &) { // NOLINT(bugprone-empty-catch): only resetting
  }
  FTP1->setWinsockLoaded(true);
  // An end asked for meanwhile (the wizard's Cancel, a stop signal) closes the window: no main
  // window opens, and nothing is left disabled in a window the end must close.
  if (gbLoginOK && !ProgramEnding()) {
    if (m_loginWait != nullptr)
      m_loginWait->end();
    // The main window comes up first, so that TLX never stands without a window.
    auto *main = new frmMain;
    main->setAttribute(Qt::WA_DeleteOnClose);
    main->show();
    close();
  }
}

void frmLogin::cmdCancel_Click() {
  close();
  EndProgram();
}

void frmLogin::closeEvent(QCloseEvent *event) {
  // A close during the login's waits is held by them and comes here once they have ended; any
  // close that comes is carried out, the program's end's included.
  if (!m_bPlaceStored)
    SaveThePositionThisForm(this, QStringLiteral("Login"));
  if (gbLoginOK) {
    StatusBar1->showMessage(QStringLiteral("Unloading Login Client....GoodBye"));
    gstrPassword = txtPassword->text();
  }
  m_splash.reset();
  event->accept();
  // The user's close before a login is Cancel: the program's one end.
  if (!gbLoginOK && !ProgramEnding())
    EndProgram();
}

bool frmLogin::ExecuteDCMD(const QString &strCmdString, QString &strResponseStr) {
  m_bNoAnswer = false;
  try {
    FTP1->setCommand(QStringLiteral("DCMD ") + strCmdString);
    plat::ui::doEvents(this);
    strResponseStr = FTP1->LastReply();
    return true;
  } catch (const plat::Error &err) {
    strResponseStr = FTP1->LastReply();
    // A server that did not answer is told in words by the log-on check's own message.
    m_bNoAnswer = err.number() == plat::net::ErrReplyTimeout;
    if (m_bNoAnswer)
      return false;
    plat::ui::msgBox(this,
                     QStringLiteral("ExecuteDCMD: Err=") + QString::number(err.number()) +
                         QStringLiteral(" Desc=") + err.description(),
                     plat::ui::OKOnly);
    strResponseStr = FTP1->LastReply();
    return false;
  }
}

bool frmLogin::DSGetUserInfo() {
  SetHourglass();
  StatusBar1->showMessage(QStringLiteral("Connecting to server..."));
  const auto fail = [this] {
    SetNormalPointer();
    StatusBar1->clearMessage();
    return false;
  };

  try {
    FTP1->setRemoteHost(gstrServerHost);
    FTP1->setRemotePort(glngServerPort);
    FTP1->setUser(gstrMailbox);
    FTP1->setPassword(gstrPassword);
    FTP1->setAction(plat::net::FtpControl::ActLogon);
  } catch (const std::exception &) {
    ResetFTP();
    return fail();
  }

  const auto logOff = [this] {
    try {
      FTP1->setAction(plat::net::FtpControl::ActLogoff);
    } catch (const std::exception &) { // NOLINT(bugprone-empty-catch): leaving anyway
    }
  };
  const QString statements[] = {
      ExtractMBXEXT(gstrMailbox, MailboxForm::DoubleQuoted),
      ExtractMBXEXTCOS(gstrMailbox, MailboxForm::DoubleQuoted),
  };
  try {
    for (const QString &statement : statements) {
      QString response;
      if (!ExecuteDCMD(statement, response)) {
        plat::ui::msgBox(
            this,
            QStringLiteral("Error logging into mailbox=") + gstrMailbox + QStringLiteral(".") +
                (m_bNoAnswer ? QStringLiteral("\r\n") + NoAnswerText(FTP1->Timeout()) : QString()),
            plat::ui::OKOnly | plat::ui::Exclamation);
        logOff();
        return fail();
      }
    }
    // A download that breaks off leaves the cache as it was; the failure ends the login.
    const bool bCached = ReplaceCache([this](const QString &strPart) {
      FTP1->setRemoteFile(QStringLiteral("$p\\selvane.mdb"));
      FTP1->setLocalFile(strPart);
      FTP1->setAction(plat::net::FtpControl::ActDownload);
      return true;
    });
    FTP1->setAction(plat::net::FtpControl::ActLogoff);
    if (!bCached)
      return fail();
  } catch (const std::exception &) {
    logOff();
    return fail();
  }

  try {
    plat::db::Connection cache;
    OpenCache(cache);
    plat::db::Recordset rows =
        cache.openRecordset(QStringLiteral("SELECT tmpMBXEXTCOS.* FROM tmpMBXEXTCOS"));
    rows.moveFirst();
    if (rows.eof())
      return fail();
    // A mailbox without a class of service cannot log in.
    if (IsNullValue(rows.field(QStringLiteral("COS"))))
      return fail();
    CacheRow row(rows, {QStringLiteral("MBXEXT"), QStringLiteral("COS")});
    QString firstName, lastName, password, general, vmail1;
    row.Text("FIRSTNAME", firstName);
    row.Text("LASTNAME", lastName);
    row.Text("PASSWORD", password);
    row.Text("GENERAL", general);
    row.Text("VMAIL1", vmail1);
    if (!row.Unread().isEmpty())
      LogError(QStringLiteral("Warning: login: ") + row.Unread().join(QStringLiteral(", ")) +
               QStringLiteral(" Null or unreadable, taken as blank"));
    const bool administrator = general.contains(kAdministratorToken, Qt::CaseInsensitive);
    const bool emailReader = EmailReaderAllowed(vmail1);
    rows.close();
    cache.close();
    gstrFirstName = firstName;
    gstrLastName = lastName;
    gstrPassword = password;
    gbAdministrator = administrator;
    gbEmailReader = emailReader;
  } catch (const std::exception &) {
    return fail();
  }
  SetNormalPointer();
  StatusBar1->clearMessage();
  return true;
}

// ---- discovery --------------------------------------------------------------------------------

bool frmLogin::LocateSwitchboard() {
  // The search lets events run and changes nothing: a close or Escape meanwhile ends it at once.
  const plat::ui::WaitGuard searching(this, {}, [this] {
    m_bSearchCut = true;
    Timer1_Timer();
  });
  try {
    txtIPAddress->setText(txtIPAddress->text().trimmed());
    const QString server = txtIPAddress->text();
    if (!server.isEmpty()) {
      QString host;
      std::int32_t port = 21;
      bool bPortNamed = false;
      try {
        bPortNamed = SplitServer(server, host, port);
      } catch (const plat::Error &err) {
        // A text that is no server address is a typing error: say which forms the field takes
        // and let the user correct it.
        StatusBar1->showMessage(QStringLiteral("Server IP Address Not Valid"));
        plat::ui::msgBox(this, err.description(), plat::ui::OKOnly | plat::ui::Exclamation,
                         QStringLiteral("Invalid Login Data"));
        m_bBadServerField = true;
        return false;
      }
      glngServerPort = port;
      if (bPortNamed)
        StatusBar1->showMessage(QStringLiteral("Setting TCP Port: ") + QString::number(port));
      gstrServerHost = host;
      return true;
    }

    StatusBar1->showMessage(QStringLiteral("Auto-Detecting Switchboard"));
    m_UDPPort1 = std::make_unique<plat::net::UdpPort>();
    connect(m_UDPPort1.get(), &plat::net::UdpPort::DataIn, this, &frmLogin::m_UDPPort1_DataIn);
    m_UDPPort1->setRemoteHost(plat::net::discoveryBroadcastAddress());
    m_UDPPort1->setRemotePort(glngServerUDPPort);
    m_UDPPort1->setWinsockLoaded(true);
    m_UDPPort1->setDontRoute(true);
    m_UDPPort1->setActive(true);
    m_bFound = false;
    Timer1->start();
    m_UDPPort1->setDataToSend(plat::net::discoveryRequest());
    // Timer1 ends the search; its interval bounds it should the timer not come.
    if (!plat::ui::waitFor(
            this, [this] { return m_bFound; }, Timer1->interval() + kTimerSlackMs))
      Timer1_Timer();
    Timer1->stop();
    const bool found = !txtIPAddress->text().isEmpty();
    m_UDPPort1->setActive(false);
    gstrServerHost = txtIPAddress->text();
    glngServerPort = 21;
    return found;
  } catch (const plat::Error &err) {
    Timer1->stop();
    WriteLog(1, QStringLiteral("Error: LocateSwitchboard ") + QString::number(err.number()) +
                    QStringLiteral(" - ") + err.description());
    plat::ui::msgBox(this,
                     QStringLiteral("Application Error Locating Switchboard\r\nError: ") +
                         QString::number(err.number()) + QStringLiteral(", Description: ") +
                         err.description() +
                         QStringLiteral("\r\nSee Log File For Details, Program Terminating!"),
                     plat::ui::OKOnly | plat::ui::Critical, QStringLiteral("Application Error"));
    EndProgram(1);
    return false;
  }
}

void frmLogin::m_UDPPort1_DataIn(const QByteArray & /*Datagram*/, const QString &SourceAddress,
                                 int /*SourcePort*/) {
  m_bFound = true;
  txtIPAddress->setText(SourceAddress);
  StatusBar1->showMessage(QStringLiteral("Selvane/Switchboard Located"));
}

void frmLogin::Timer1_Timer() {
  m_bFound = true;
}

} // namespace tlx

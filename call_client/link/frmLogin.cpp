#include "call_client/link/frmLogin.h"
#include "call_client/link/HoxConfigSchema.h"

#include "call_client/link/HoxIcons.h"
#include "call_client/link/HoxLogWriter.h"
#include "call_client/link/HoxMessages.h"
#include "call_client/link/clsDaemon.h"
#include "call_client/link/clsFTPPort.h"
#include "call_client/link/frmWizard.h"
#include "call_client/link/modConfigDatabase.h"
#include "call_client/link/modFileAccess.h"
#include "call_client/link/modMain.h"
#include "call_client/link/modMisc.h"
#include "platform/fs/FileLock.h"
#include "platform/net/AnsiText.h"
#include "platform/net/Discovery.h"
#include "platform/net/IpPort.h"
#include "platform/net/MailboxNumber.h"
#include "platform/net/NetErrors.h"
#include "platform/net/ServerAddress.h"
#include "platform/net/UdpPort.h"
#include "platform/runtime/Error.h"
#include "platform/settings/Protection.h"
#include "platform/ui/Events.h"
#include "platform/ui/MsgBox.h"
#include "platform/ui/Twips.h"
#include "platform/ui/WaitGuard.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QDir>
#include <QFocusEvent>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScopeGuard>
#include <QStatusBar>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace hox {

namespace {

// How long a wait that Timer1 ends may outlast the timer's interval.
constexpr int kTimerSlackMs = 1000;

const QString kNotResponding = QStringLiteral("Switchboard is Not Responding, Try Again!");
const QString kNetworkError = QStringLiteral("Network Error");

// Whether the switchboard can receive the text as typed: every character has its byte in the
// Windows-1252 code page, and none is the field separator, which would split the field.
bool sendable(const QString &text) {
  for (const QChar c : text) {
    if (c == MessageSeparator || c.isNull() || plat::net::ansiByte(c) < 0)
      return false;
  }
  return true;
}

} // namespace

void frmLogin::setConfigVariant(ConfigVariant variant) {
  m_config = std::make_unique<ConfigVariant>(std::move(variant));
}

void frmLogin::log(int source, int category, const QString &text, const QString &procedure,
                   int level, const QString &body) const {
  if (m_config && m_config->log)
    m_config->log(source, category, text, QStringLiteral("frmLogin.") + procedure, body);
  else
    LogEvent(source, category, 0, text, QStringLiteral("frmLogin.") + procedure, body, level);
}

frmLogin::frmLogin(QWidget *parent) : QDialog(parent) {
  setObjectName(QStringLiteral("frmLogin"));
  setWindowTitle(QStringLiteral("HOX Switchboard Login"));
  setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                 Qt::WindowCloseButtonHint);
  setModal(true);
  auto *outer = new QVBoxLayout(this);
  auto *grid = new QGridLayout;
  outer->addLayout(grid);
  auto label = [this](const QString &text) {
    auto *l = new QLabel(text, this);
    l->setWordWrap(true);
    return l;
  };
  txtExtension = new QLineEdit(this);
  txtExtension->setObjectName(QStringLiteral("txtExtension"));
  txtPassword = new QLineEdit(this);
  txtPassword->setObjectName(QStringLiteral("txtPassword"));
  txtPassword->setEchoMode(QLineEdit::Password);
  chkSavePass = new QCheckBox(QStringLiteral("Save Password"), this);
  chkSavePass->setObjectName(QStringLiteral("chkSavePass"));
  txtIPAddress = new QLineEdit(this);
  txtIPAddress->setObjectName(QStringLiteral("txtIPAddress"));
  cmdLogin = new QPushButton(QStringLiteral("Login"), this);
  cmdLogin->setObjectName(QStringLiteral("cmdLogin"));
  cmdLogin->setDefault(true);
  cmdLogin->setAutoDefault(true);
  cmdCancel = new QPushButton(QStringLiteral("Cancel"), this);
  cmdCancel->setObjectName(QStringLiteral("cmdCancel"));
  cmdCancel->setAutoDefault(false);
  grid->addWidget(label(QStringLiteral("Selvane Extension")), 0, 0);
  grid->addWidget(txtExtension, 0, 1);
  grid->addWidget(label(QStringLiteral("Mailbox Password")), 1, 0);
  grid->addWidget(txtPassword, 1, 1);
  grid->addWidget(chkSavePass, 2, 1);
  grid->addWidget(label(QStringLiteral(
                      "Leave the Switchboard IP Address field blank to Auto-Detect Switchboard.")),
                  3, 0, 1, 2);
  grid->addWidget(label(QStringLiteral("Switchboard IP Address")), 4, 0);
  grid->addWidget(txtIPAddress, 4, 1);
  auto *buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(cmdLogin);
  buttons->addWidget(cmdCancel);
  outer->addLayout(buttons);
  StatusBar1 = new QStatusBar(this);
  StatusBar1->setObjectName(QStringLiteral("StatusBar1"));
  StatusBar1->setSizeGripEnabled(false);
  // The window is fixed at the size it shows with, so the line has room for two lines from the
  // start: the longest statuses ("Unable to Logon to DataServer, Try Again!") are not cut.
  lblStatus = new QLabel(StatusBar1);
  lblStatus->setObjectName(QStringLiteral("lblStatus"));
  lblStatus->setWordWrap(true);
  lblStatus->setMinimumHeight(2 * lblStatus->fontMetrics().lineSpacing());
  StatusBar1->addWidget(lblStatus, 1);
  outer->addWidget(StatusBar1);
  setTabOrder(txtExtension, txtPassword);
  setTabOrder(txtPassword, chkSavePass);
  setTabOrder(chkSavePass, txtIPAddress);
  setTabOrder(txtIPAddress, cmdLogin);
  setTabOrder(cmdLogin, cmdCancel);
  for (QLineEdit *box : {txtExtension, txtPassword, txtIPAddress})
    box->installEventFilter(this);

  LogonTimer = new QTimer(this);
  LogonTimer->setObjectName(QStringLiteral("LogonTimer"));
  LogonTimer->setInterval(500);
  Timer1 = new QTimer(this);
  Timer1->setObjectName(QStringLiteral("Timer1"));
  Timer1->setInterval(10000);
  connect(LogonTimer, &QTimer::timeout, this, [this] {
    LogonTimer->stop();
    cmdLogin_Click();
  });
  connect(Timer1, &QTimer::timeout, this, &frmLogin::onTimer1);
  connect(cmdLogin, &QPushButton::clicked, this, &frmLogin::cmdLogin_Click);
  connect(cmdCancel, &QPushButton::clicked, this, &frmLogin::cmdCancel_Click);
  // The wrapped hint needs two lines; a larger font than the form was drawn for must not clip it.
  const int width = plat::ui::twipsToPixelsX(4230);
  resize(width, std::max(plat::ui::twipsToPixelsY(3075), outer->totalHeightForWidth(width)));
}

frmLogin::~frmLogin() = default;

QString frmLogin::StatusText() const {
  return lblStatus->text();
}

void frmLogin::setStatus(const QString &text) {
  lblStatus->setText(text);
}

bool frmLogin::eventFilter(QObject *watched, QEvent *event) {
  if (event->type() == QEvent::FocusIn) {
    if (auto *box = qobject_cast<QLineEdit *>(watched))
      QTimer::singleShot(0, box, &QLineEdit::selectAll);
  }
  return QDialog::eventFilter(watched, event);
}

void frmLogin::fatal(const QString &firstLine, const QString &logText, const QString &procedure,
                     int number, const QString &description) {
  g_lngErrNumber = number;
  g_strErrDescription = description;
  // Logged first: the box's "See Log File" holds even when the box is never answered.
  log(SrcClient, CatErro,
      logText + QStringLiteral("%1, Description: %2").arg(number).arg(description), procedure,
      LevelStandard);
  plat::ui::msgBox(
      this,
      firstLine +
          QStringLiteral("\r\nError: %1, Description: %2\r\n").arg(number).arg(description) +
          QStringLiteral("See Log File For Details, Program Terminating!"),
      plat::ui::Critical, QStringLiteral("Application Error"));
  m_fatal = true;
  m_bLoginBusy = false;
  g_bLoggedIn = false;
  releaseControls();
  m_closing = true;
  done(QDialog::Rejected);
}

bool frmLogin::Form_Load() {
  const QString procedure = QStringLiteral("Form_Load");
  try {
    setWindowIcon(HoxIcon(QStringLiteral("KEYBOARD")));
    g_bLoggedIn = false;
    m_configIdentity = FileIdentity(g_strConfigDB);
    m_cnOptions.open(g_strConfigDB);
    const config::Table &schema = *config::TableNamed(QStringLiteral("Options"));
    QStringList faults;
    m_rsOptions =
        m_cnOptions.openRecordset(QStringLiteral("Options"), {}, plat::db::LockType::Optimistic);
    // An empty Options table is read as a new configuration's row, which opens the wizard; the
    // row is stored only by a successful login (a Cancel leaves the table as it was).
    const config::Lack lack = config::Lacking(schema, m_rsOptions.recordCount(),
                                              [](int, const QString &) { return QVariant(); });
    for (const QVariantList &row : lack.rows)
      config::AddNewRow(m_rsOptions, schema, row);
    if (!lack.notes.empty())
      faults << config::NotesList(lack.notes);
    for (const config::Note &note : lack.notes)
      log(SrcClient, CatErro,
          note.text() + QStringLiteral(", Using the Row of a New Configuration"), procedure,
          LevelStandard);
    if (m_rsOptions.eof())
      throw plat::Error(3021, QStringLiteral("Either BOF or EOF is True, or the current record "
                                             "has been deleted."));
    // Each value through the schema: a Null or odd value starts from a new configuration's,
    // logged and named once; what the user does not change is kept as stored.
    auto text = [this, &schema, &faults, &procedure](const char *column) {
      const config::Reading reading =
          config::Read(*config::ColumnNamed(schema, QLatin1String(column)),
                       m_rsOptions.field(QLatin1String(column)));
      if (reading.fellBack()) {
        faults << QLatin1String(column);
        log(SrcClient, CatErro,
            QStringLiteral("Options Column ") + QLatin1String(column) +
                config::FaultText(reading.fault) +
                QStringLiteral(", Using the Value of a New Configuration"),
            procedure, LevelStandard);
      }
      return reading.value.toString();
    };
    auto number = [&text](const char *column) { return text(column).toInt(); };
    auto nameFaults = [this, &faults] {
      // HoxConfig's editor names every Options value it shows itself.
      if (faults.isEmpty() || m_config)
        return;
      plat::ui::msgBox(this,
                       QStringLiteral("These settings of the configuration hold no value and "
                                      "take those of a new configuration:\r\n") +
                           faults.join(QStringLiteral(", ")),
                       plat::ui::Exclamation, QStringLiteral("Configuration Values"));
      faults.clear();
    };
    txtExtension->setText(text("Extension"));
    if (!txtExtension->text().trimmed().isEmpty()) {
      // The password box takes the focus when the window opens.
      setTabOrder(cmdCancel, txtExtension);
      txtPassword->setFocus();
    }
    txtIPAddress->setText(text("SBIPAddress"));
    m_lngPort = number("SBPort");
    if (m_lngPort != 207 && m_lngPort != 0)
      txtIPAddress->setText(plat::net::serverAddressText(txtIPAddress->text(), m_lngPort));
    if (!m_config)
      SetLoggingDetail(number("LoggingDetail"));
    setStatus(QStringLiteral("Waiting for Login Command"));
    log(SrcClient, CatInfo, QStringLiteral("Login Form Loaded."), procedure, LevelDetailed);
    if (txtExtension->text().trimmed().isEmpty()) {
      nameFaults();
      frmWizard wizard(this);
      if (wizard.exec() != QDialog::Accepted)
        return false; // Cancel in the wizard ends the program at once
      return true;
    }
    chkSavePass->setChecked(number("SavePass") != 0);
    const QString stored = text("Password");
    nameFaults();
    if (!chkSavePass->isChecked())
      return true;
    // A stored value that does not unprotect counts as no saved password.
    if (const auto password = plat::settings::unprotectText(stored)) {
      txtPassword->setText(*password);
      LogonTimer->start();
    }
    return true;
  } catch (const plat::Error &e) {
    fatal(QStringLiteral("Application Error Loading frmLogin Form"),
          QStringLiteral("Error Loading frmLogin Form, Error: "), procedure, e.number(),
          e.description());
    return false;
  }
}

void frmLogin::enableFields(bool enabled) {
  for (QWidget *w : std::initializer_list<QWidget *>{txtExtension, txtPassword, txtIPAddress,
                                                     chkSavePass, cmdLogin, cmdCancel})
    w->setEnabled(enabled);
}

void frmLogin::failField(QLineEdit *box, const QString &text, const QString &title, int icon,
                         const QString &status) {
  setStatus(status.isEmpty() ? text : status);
  plat::ui::msgBox(this, text, icon, title);
  box->setEnabled(true);
  box->setFocus();
}

bool frmLogin::LocateSwitchboard() {
  const QString procedure = QStringLiteral("LocateSwitchboard");
  txtIPAddress->setText(txtIPAddress->text().trimmed());
  const QString address = txtIPAddress->text();
  m_lngPort = 207;
  if (!address.isEmpty()) {
    // 0, as a stored port, means the switchboard's standard one; ":port" alone searches there.
    const auto server = plat::net::readServerAddress(address, 207, plat::net::HostPart::MayBeEmpty);
    if (!server) {
      // A text that is no address keeps the window open instead of ending the program.
      log(SrcClient, CatErro,
          QStringLiteral("Error Locating Switchboard, the Switchboard IP Address is Not an "
                         "Address: %1")
              .arg(address),
          procedure, LevelStandard);
      throw plat::Error(
          plat::net::ErrInvalidArgument,
          plat::net::serverAddressRefusal(QStringLiteral("Switchboard IP Address"), address),
          QStringLiteral("frmLogin.LocateSwitchboard"));
    }
    m_lngPort = server->port;
    if (server->portNamed)
      setStatus(QStringLiteral("Setting TCP & UDP Ports: %1").arg(m_lngPort));
    // The field holds the host connected to, without brackets or port, as the configuration
    // stores it.
    txtIPAddress->setText(server->host);
  }
  log(SrcClient, CatInfo, QStringLiteral("Using Comm Port: %1").arg(m_lngPort), procedure,
      LevelDetailed);
  if (!txtIPAddress->text().isEmpty())
    return true;
  setStatus(QStringLiteral("Auto-Detecting Switchboard"));
  log(SrcClient, CatSyst, QStringLiteral("Broadcasting for Switchboard."), procedure,
      LevelStandard);
  m_UDPPort1 = std::make_unique<plat::net::UdpPort>();
  connect(m_UDPPort1.get(), &plat::net::UdpPort::DataIn, this, &frmLogin::onDatagram);
  log(SrcClient, CatSyst, QStringLiteral("Initializing UDP Port"), procedure, LevelDetailed);
  m_UDPPort1->setRemoteHost(plat::net::discoveryBroadcastAddress());
  m_UDPPort1->setRemotePort(m_lngPort);
  m_UDPPort1->setWinsockLoaded(true);
  m_UDPPort1->setDontRoute(true);
  m_UDPPort1->setActive(true);
  m_bWaitOver = false;
  Timer1->start();
  m_UDPPort1->setDataToSend(plat::net::discoveryRequest());
  QPointer<frmLogin> alive(this);
  // The search changes nothing: a close or Escape meanwhile ends it at once.
  const plat::ui::WaitGuard searching(this, {}, [this] {
    m_bSearchCut = true;
    m_bWaitOver = true;
  });
  // Timer1 ends the wait; its interval bounds it should the timer not come.
  if (!plat::ui::waitFor(
          this, [&] { return !alive || m_bWaitOver; }, Timer1->interval() + kTimerSlackMs))
    onTimer1();
  if (!alive)
    return false;
  Timer1->stop();
  const bool found = !txtIPAddress->text().isEmpty();
  if (found)
    setStatus(QStringLiteral("Switchboard Located"));
  else
    log(SrcClient, CatSyst, QStringLiteral("Switchboard is Not Rsponding to Broadcast."), procedure,
        LevelStandard);
  if (m_UDPPort1)
    m_UDPPort1->setActive(false);
  return found;
}

void frmLogin::onDatagram(const QByteArray &, const QString &SourceAddress, int) {
  if (m_bWaitOver)
    return;
  m_bWaitOver = true;
  txtIPAddress->setText(SourceAddress);
  log(SrcClient, CatMesg,
      QStringLiteral("Switchboard Responded to Broadcast, IP Address: %1").arg(SourceAddress),
      QStringLiteral("m_UDPPort1_DataIn"), LevelDetailed);
}

void frmLogin::onTimer1() {
  m_bWaitOver = true;
  log(SrcClient, CatSyst, QStringLiteral("Timed Out Waiting for Switchboard Response"),
      QStringLiteral("Timer1_Timer"), LevelDetailed);
}

void frmLogin::onConnected(int StatusCode, const QString &Description) {
  if (StatusCode != 0) {
    if (m_IPPort1)
      m_IPPort1->setConnected(false);
    m_connectError = 9000;
    m_connectDescription = Description;
    m_bWaitOver = true;
    return;
  }
  setStatus(QStringLiteral("Connected to Switchboard"));
  log(SrcClient, CatConn, QStringLiteral("Connected to Switchboard."),
      QStringLiteral("m_IPPort1_Connected"), LevelDetailed);
  m_bWaitOver = true;
}

void frmLogin::onDataIn(const QString &Text) {
  const QString procedure = QStringLiteral("m_IPPort1_DataIn");
  m_bWaitOver = true;
  m_bReplied = true;
  const QString reply = Text.trimmed();
  auto received = [&](const char *name) {
    log(SrcSwitchboard, CatMesg,
        QStringLiteral("Received Message from Switchboard, MessageId: ") + QLatin1String(name),
        procedure, LevelDetailed, Text);
  };
  if (reply == QLatin1String("3010")) {
    received("msgSCInvalidPassword");
    setStatus(QStringLiteral("Invalid Password"));
    plat::ui::msgBox(this, QStringLiteral("Invalid Password!"), plat::ui::Question,
                     QStringLiteral("Invalid Login"));
    txtPassword->setEnabled(true);
    txtPassword->setFocus();
  } else if (reply == QLatin1String("3020")) {
    received("msgSCUnAuthorized");
    setStatus(QStringLiteral("User Not Authorized to Use HOX"));
    plat::ui::msgBox(this, QStringLiteral("User Not Authorized to Use HOX!"), plat::ui::Question,
                     QStringLiteral("Invalid Login"));
    txtExtension->setEnabled(true);
    txtExtension->setFocus();
  } else if (reply == QLatin1String("3060")) {
    received("msgSCUserAuthorized");
    setStatus(QStringLiteral("Login Successful"));
    g_bLoggedIn = true;
  } else {
    // Anything else is no answer, so the user is told the switchboard is not responding.
    m_bReplied = false;
    log(SrcSwitchboard, CatErro, QStringLiteral("Unknown Message from Switchboard"), procedure,
        LevelStandard, Text);
  }
}

void frmLogin::cmdLogin_Click() {
  const QString procedure = QStringLiteral("cmdLogin_Click");
  if (m_bLoginBusy)
    return;
  // The switchboard and the data service are asked with events flowing: Login again does
  // nothing, Escape is dropped and a close waits (cutting the data service's check short), so
  // the login is never stored with no window left to try again in.
  plat::ui::WaitGuard wait(this, QStringLiteral("Login"));
  if (!wait)
    return;
  QPointer<frmLogin> alive(this);
  enableFields(false);
  m_bLoginBusy = true;
  setStatus(QStringLiteral("Processing Login Command"));
  QApplication::setOverrideCursor(Qt::WaitCursor);
  auto restoreCursor = qScopeGuard([] { QApplication::restoreOverrideCursor(); });
  // Whether the search took the port off the address box.
  bool portTaken = false;
  try {
    [&] {
      if (txtExtension->text().trimmed().isEmpty()) {
        failField(txtExtension, QStringLiteral("Extension Must be Entered!"),
                  QStringLiteral("Missing Login Data"), plat::ui::Question);
        return;
      }
      if (txtPassword->text().trimmed().isEmpty()) {
        failField(txtPassword, QStringLiteral("Voice Mailbox Password Must be Entered!"),
                  QStringLiteral("Missing Login Data"), plat::ui::Question);
        return;
      }
      // Refused here rather than at the send, which would end the program. The log does not
      // name the character: it may be one of the password's.
      for (QLineEdit *box : {txtExtension, txtPassword}) {
        if (sendable(box->text()))
          continue;
        const QString what = box == txtExtension ? QStringLiteral("Extension")
                                                 : QStringLiteral("Voice Mailbox Password");
        log(SrcClient, CatErro,
            QStringLiteral("Login Refused, the %1 Holds a Character That Cannot be Sent to the "
                           "Switchboard")
                .arg(what),
            procedure, LevelStandard);
        failField(box, what + QStringLiteral(" Holds a Character That Cannot be Sent!"),
                  QStringLiteral("Invalid Login Data"), plat::ui::Question);
        return;
      }
      // The call window reads the extension as a whole number and registers, logs on to the
      // data service and names its prompts' folder by that number: a text that is another
      // number's ("0101", "1e2") or none ("9876543210") is refused here, naming it.
      const QString extensionRefused = plat::net::extensionRefusal(txtExtension->text().trimmed());
      if (!extensionRefused.isEmpty()) {
        log(SrcClient, CatErro, QStringLiteral("Login Refused, ") + extensionRefused, procedure,
            LevelStandard);
        failField(txtExtension, extensionRefused, QStringLiteral("Invalid Login Data"),
                  plat::ui::Question);
        return;
      }
      bool located = false;
      try {
        portTaken = true;
        m_bSearchCut = false;
        located = LocateSwitchboard();
      } catch (const plat::Error &e) {
        if (e.number() == plat::net::ErrInvalidArgument) {
          // A text that is no address is reported with the forms the field takes; the window
          // stays for the correction.
          failField(txtIPAddress, e.description(), QStringLiteral("Invalid Login Data"),
                    plat::ui::Exclamation, QStringLiteral("Switchboard IP Address Not Valid"));
          return;
        }
        fatal(QStringLiteral("Application Error Locating Switchboard"),
              QStringLiteral("Error Locating Switchboard, Error: "),
              QStringLiteral("LocateSwitchboard"), e.number(), e.description());
        return;
      }
      if (!alive)
        return;
      // Left by a close or Escape: nothing to tell.
      if (!located && m_bSearchCut) {
        setStatus(QStringLiteral("Waiting for Login Command"));
        return;
      }
      if (!located) {
        failField(txtIPAddress, kNotResponding, kNetworkError, plat::ui::Question,
                  m_config ? QStringLiteral("Switchboard Could Not be Found, Try Again!")
                           : QString());
        return;
      }
      m_IPPort1 = std::make_unique<plat::net::IpPort>();
      connect(m_IPPort1.get(), &plat::net::IpPort::Connected, this, &frmLogin::onConnected);
      connect(m_IPPort1.get(), &plat::net::IpPort::DataIn, this, &frmLogin::onDataIn);
      try {
        m_IPPort1->setRemotePort(m_lngPort);
        m_IPPort1->setRemoteHost(txtIPAddress->text());
      } catch (const plat::Error &) {
        failField(txtIPAddress, kNotResponding, kNetworkError, plat::ui::Question);
        return;
      }
      setStatus(QStringLiteral("Connecting to Switchboard"));
      m_bWaitOver = false;
      m_connectError = 0;
      Timer1->start();
      int pendingNumber = 0;
      QString pendingDescription;
      try {
        m_IPPort1->setConnected(true);
      } catch (const plat::Error &e) {
        pendingNumber = e.number();
        pendingDescription = e.description();
      }
      if (!plat::ui::waitFor(
              this, [&] { return !alive || m_bWaitOver || pendingNumber != 0; },
              Timer1->interval() + kTimerSlackMs) &&
          !leftByUser())
        onTimer1();
      if (!alive)
        return;
      if (leftByUser()) {
        Timer1->stop();
        return;
      }
      if (m_connectError == 9000) {
        Timer1->stop();
        setStatus(QStringLiteral("Failed to Connect to Switchboard"));
        plat::ui::msgBox(this, QStringLiteral("Failed to Connect to Switchboard!"),
                         plat::ui::Critical, kNetworkError);
        log(SrcClient, CatErro,
            QStringLiteral("Failed to Connect to Switchboard, IP Address: %1, Port: %2, "
                           "Description: %3")
                .arg(txtIPAddress->text())
                .arg(m_lngPort)
                .arg(m_connectDescription),
            procedure, LevelStandard);
        return;
      }
      if (pendingNumber != 0) {
        Timer1->stop();
        setStatus(QStringLiteral("Error Starting TCP Services"));
        log(SrcClient, CatErro,
            QStringLiteral("Network Error Connecting to the Switchboard, IP Address: %1, Port: %2")
                .arg(txtIPAddress->text())
                .arg(m_lngPort),
            procedure, LevelStandard);
        throw plat::Error(pendingNumber, pendingDescription,
                          QStringLiteral("frmLogin.cmdLogin_Click"));
      }
      Timer1->stop();
      if (!m_IPPort1->IsConnected()) {
        failField(txtIPAddress, kNotResponding, kNetworkError, plat::ui::Question);
        return;
      }
      m_bReplied = false;
      m_bWaitOver = false;
      Timer1->start();
      const QString message =
          BuildMessage(msgCSValidateUser, {txtExtension->text(), txtPassword->text()});
      m_IPPort1->SendText(message);
      log(SrcClient, CatMesg,
          QStringLiteral("Sent Message to Switchboard, MessageId: msgCSValidateUser"), procedure,
          LevelDetailed, message);
      if (!plat::ui::waitFor(
              this, [&] { return !alive || m_bWaitOver; }, Timer1->interval() + kTimerSlackMs) &&
          !leftByUser())
        onTimer1();
      if (!alive)
        return;
      Timer1->stop();
      if (leftByUser()) {
        g_bLoggedIn = false;
        return;
      }
      if (!m_bReplied)
        failField(txtIPAddress, kNotResponding, kNetworkError, plat::ui::Question);
    }();
  } catch (const plat::Error &e) {
    if (alive)
      fatal(QStringLiteral("Application Error Logging Into Switchboard"),
            QStringLiteral("Error Logging Into Switchboard, Error: "), procedure, e.number(),
            e.description());
    return;
  }
  if (!alive || m_fatal)
    return;
  // Closing step.
  m_bLoginBusy = false;
  if (m_IPPort1)
    m_IPPort1->setConnected(false);
  if (g_bLoggedIn) {
    bool located = false;
    if (m_config && m_config->locateDataServer) {
      log(SrcClient, CatSyst, QStringLiteral("m_objFTP Object Initialized."), procedure,
          LevelDetailed);
      located = m_config->locateDataServer(txtExtension->text(), txtPassword->text(),
                                           txtIPAddress->text());
    } else {
      auto ftp = std::make_unique<clsFTPPort>();
      ftp->setWindow(this);
      log(SrcClient, CatSyst, QStringLiteral("m_objFTP Object Initialized."), procedure,
          LevelDetailed);
      located =
          ftp->LocateDataServer(txtExtension->text(), txtPassword->text(), txtIPAddress->text());
    }
    if (!alive)
      return;
    if (located) {
      log(SrcClient, CatSyst, QStringLiteral("m_objFTP Object Destroyed."), procedure,
          LevelDetailed);
      if (listenerPortFree() && takeConfigLock()) {
        wait.end(); // its own close is not held
        close();
        return;
      }
      if (!alive)
        return;
    }
    g_bLoggedIn = false;
    if (!located && !leftByUser()) {
      setStatus(QStringLiteral("Unable to Logon to DataServer, Try Again!"));
      log(SrcClient, CatSyst, QStringLiteral("m_objFTP Object Destroyed."), procedure,
          LevelDetailed);
      plat::ui::msgBox(this, QStringLiteral("DataServer is Not Responding, Try Again!"),
                       plat::ui::Question, kNetworkError);
      if (!alive)
        return;
    }
  }
  if (leftByUser()) {
    // The attempt and the checks only read: left by a close, Escape or the program's end, the
    // window waits for the next Login (or closes) with nothing to tell.
    log(SrcClient, CatSyst, QStringLiteral("Login Left by the User."), procedure, LevelDetailed);
    setStatus(QStringLiteral("Waiting for Login Command"));
  }
  // The field shows the port again, as the window's load does, so the next try goes there too;
  // after a broadcast that found nothing it reads ":<port>" again.
  if (portTaken && m_lngPort != 207 && m_lngPort != 0) {
    const QString host = txtIPAddress->text();
    const auto shown = plat::net::readServerAddress(host, 207);
    if (host.isEmpty() || (shown && !shown->portNamed))
      txtIPAddress->setText(plat::net::serverAddressText(host, m_lngPort));
  }
  enableFields(true);
}

bool frmLogin::leftByUser() const {
  return plat::ui::WaitGuard::cutShort(this);
}

void frmLogin::cmdCancel_Click() {
  log(SrcClient, CatSyst, QStringLiteral("User Cancelled Login Process, Program Terminating"),
      QStringLiteral("cmdCancel_Click"), LevelStandard);
  close();
}

bool frmLogin::listenerPortFree() {
  // HoxConfig's login registers no desk and takes no call.
  if (m_config)
    return true;
  const QString taken = clsDaemon::PortTakenText(txtIPAddress->text(), m_lngPort + 1);
  if (taken.isEmpty())
    return true;
  // Refused before anything is registered: the window stays, and the next Login tries again once
  // the other program has let the port go.
  log(SrcClient, CatErro, QStringLiteral("Login Refused, ") + taken,
      QStringLiteral("cmdLogin_Click"), LevelStandard);
  setStatus(QStringLiteral("Port %1 in Use by Another Program, Try Again!").arg(m_lngPort + 1));
  plat::ui::msgBox(this, taken + QStringLiteral("\r\nClose that program, then press Login again."),
                   plat::ui::Exclamation, QStringLiteral("Port in Use"));
  return false;
}

bool frmLogin::takeConfigLock() {
  setStatus(QStringLiteral("Storing Login..."));
  m_configLock = TakeConfigDatabaseLock(this, g_strConfigDB);
  if (m_configLock || leftByUser())
    return m_configLock != nullptr;
  // Nothing is lost: the switchboard and the data service only checked the login, the window
  // keeps what the user typed, and the next Login stores it.
  const QString held = plat::fs::FileLock::heldText(QDir::toNativeSeparators(g_strConfigDB),
                                                    plat::fs::FileLock::beside(g_strConfigDB));
  log(SrcClient, CatErro, QStringLiteral("Login Not Stored: ") + held,
      QStringLiteral("cmdLogin_Click"), LevelStandard);
  setStatus(QStringLiteral("Login Not Stored, the Configuration is in Use, Try Again!"));
  plat::ui::msgBox(this,
                   held + QStringLiteral("\r\nYour login was not stored, and the window keeps "
                                         "what you typed: press Login to try again."),
                   plat::ui::Exclamation, QStringLiteral("Configuration in Use"));
  return false;
}

void frmLogin::releaseControls() {
  m_rsOptions.close();
  m_cnOptions.close();
  m_UDPPort1.reset();
  m_IPPort1.reset();
}

bool frmLogin::storeLogin() {
  const QString procedure = QStringLiteral("Form_Unload");
  try {
    setStatus(QStringLiteral("Loading Configuration...Please Wait"));
    g_strPassword = txtPassword->text();
    // What the login read at its load.
    QVariantMap read;
    for (const QString &column : m_rsOptions.fieldNames())
      read.insert(column, m_rsOptions.field(column));
    // HoxConfig may have put its working copy in the file's place while the login was open: the
    // login's changes then go onto the file as it now stands, read again under the lock.
    const ConfigDatabaseLock lock(g_strConfigDB);
    if (FileIdentity(g_strConfigDB) != m_configIdentity) {
      m_rsOptions.close();
      m_cnOptions.close();
      m_configIdentity = FileIdentity(g_strConfigDB);
      m_cnOptions.open(g_strConfigDB);
      m_rsOptions =
          m_cnOptions.openRecordset(QStringLiteral("Options"), {}, plat::db::LockType::Optimistic);
      if (m_rsOptions.eof())
        throw plat::Error(3021, QStringLiteral("Either BOF or EOF is True, or the current record "
                                               "has been deleted."));
    }
    // A column is written only when the login changed what it read there: a value the user
    // kept goes back as stored (a Null stays Null).
    auto store = [this, &read](const char *column, const QVariant &value) {
      const config::Reading reading =
          config::Read(QStringLiteral("Options"), QLatin1String(column), read.value(column));
      if (reading.value.toString().trimmed() != value.toString().trimmed())
        m_rsOptions.setField(QLatin1String(column), value);
    };
    store("Extension", txtExtension->text().trimmed());
    store("SBIPAddress", txtIPAddress->text().trimmed());
    store("SBPort", m_lngPort);
    const bool savedBefore = config::Read(QStringLiteral("Options"), QStringLiteral("SavePass"),
                                          read.value(QStringLiteral("SavePass")))
                                 .value.toInt() != 0;
    store("SavePass", chkSavePass->isChecked() ? 1 : 0);
    QString stored = QStringLiteral(" ");
    const QString before = config::Read(QStringLiteral("Options"), QStringLiteral("Password"),
                                        read.value(QStringLiteral("Password")))
                               .value.toString();
    if (chkSavePass->isChecked()) {
      // A stored password that gives the typed one stays as it was stored.
      const auto kept = plat::settings::unprotectText(before);
      if (kept && *kept == txtPassword->text())
        stored = before;
      // Never in clear: without the protection key nothing is saved.
      else if (const auto protectedText = plat::settings::protectText(txtPassword->text()))
        stored = *protectedText;
      store("Password", stored);
    } else if (savedBefore) {
      // Turning the saved password off forgets it; with it off already the column is left as
      // it was.
      store("Password", stored);
    }
    if (m_rsOptions.editMode() != plat::db::EditMode::None)
      m_rsOptions.update();
    m_configLock.reset();
    releaseControls();
    log(SrcClient, CatSyst, QStringLiteral("User Login Successful."), procedure, LevelDetailed);
    return true;
  } catch (const plat::Error &e) {
    m_configLock.reset();
    fatal(QStringLiteral("Application Error Unloading frmLogin Form"),
          QStringLiteral("Error Unloading frmLogin Form, Error: "), procedure, e.number(),
          e.description());
    return false;
  }
}

void frmLogin::closeEvent(QCloseEvent *event) {
  if (m_closing) {
    event->accept();
    return;
  }
  if (m_bLoginBusy) {
    event->ignore();
    return;
  }
  if (!g_bLoggedIn)
    releaseControls();
  else if (!storeLogin())
    return;
  m_closing = true;
  event->accept();
  QDialog::done(g_bLoggedIn ? QDialog::Accepted : QDialog::Rejected);
}

void frmLogin::reject() {
  // Esc and the close box go through the close handling.
  close();
}

} // namespace hox

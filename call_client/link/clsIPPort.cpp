/*
 * Runs the switchboard link by turning every port callback, timer tick and user command into a
 * LinkEvent for handle. handle asks LinkTransition for the next state and an action mask, then
 * carries the actions out in a fixed order. connectLink makes a fresh IpPort for each attempt,
 * releasePort lets it go with deleteLater, and the port's signals feed onConnected,
 * onDisconnected, onDataIn and onPortError. Sends, the connection wait and the "Extension In Use"
 * question all pump the event loop, so after each one the code checks through a QPointer that the
 * object still lives and that the state is still the one it acted for. Results reach the call
 * window through its panels and reconnect timer, and others through SBStatusChange.
 */
#include "call_client/link/clsIPPort.h"

#include "call_client/link/HoxLogWriter.h"
#include "call_client/link/HoxMessages.h"
#include "call_client/link/modFileAccess.h"
#include "call_client/link/modMain.h"
#include "platform/net/IpPort.h"
#include "platform/net/NetErrors.h"
#include "platform/runtime/Error.h"
#include "platform/ui/Events.h"
#include "platform/ui/MsgBox.h"
#include "platform/ui/WaitGuard.h"

#include <QPointer>
#include <QTimer>

#include <utility>

namespace hox {

clsIPPort::clsIPPort(SwitchboardWindow *window, QObject *parent)
    : QObject(parent), m_window(window) {}

clsIPPort::~clsIPPort() {
  // The link ends now, whenever the control goes: the switchboard sends no call to a program
  // that is ending (its box may wait a long time).
  if (m_uctlIPPort != nullptr) {
    // Disconnecting first keeps any Disconnected signal raised by closing the port from reaching
    // onDisconnected and becoming a Drop on an object being destroyed.
    m_uctlIPPort->disconnect(this);
    m_uctlIPPort->setConnected(false);
  }
  releasePort();
  log(SrcClient, CatSyst, QStringLiteral("Switchboard Circuit Services Shutdown"),
      QStringLiteral("Class_Terminate"), {}, LevelDetailed);
}

// The body carries the raw message sent or received, or is empty.
void clsIPPort::log(int source, int category, const QString &text, const QString &procedure,
                    const QString &body, int level) {
  LogEvent(source, category, 0, text, QStringLiteral("clsIPPort.") + procedure, body, level);
}

// Clearing the member before anything else makes any re-entrant code see no port, and
// disconnecting keeps late signals from the doomed control out of the handlers.
void clsIPPort::releasePort() {
  if (m_uctlIPPort == nullptr)
    return;
  plat::net::IpPort *port = m_uctlIPPort;
  m_uctlIPPort = nullptr;
  port->disconnect(this);
  // The control may be inside one of its own handlers.
  port->deleteLater();
}

// With no window or no timer nothing happens; any ms of 0 or below stops the timer.
void clsIPPort::armReconnect(int ms) {
  if (QTimer *timer = m_window != nullptr ? m_window->ReconnectTimer() : nullptr) {
    if (ms > 0)
      timer->start(ms);
    else
      timer->stop();
  }
}

bool clsIPPort::LinkStands() const {
  return m_uctlIPPort != nullptr && m_uctlIPPort->IsConnected();
}

// Example: routing index 2 with both g_bCIDAlways and g_bRecordAlways set gives 2 + 10 + 20 = 32.
// A negative index, meaning no selection, counts as 0.
int clsIPPort::ModeCode() const {
  int code = m_window != nullptr ? m_window->RoutingMode() : 0;
  if (code < 0)
    code = 0;
  if (g_bCIDAlways)
    code += 10;
  if (g_bRecordAlways)
    code += 20;
  return code;
}

// The message is built before the send so that a failure log can include it; if BuildMessage
// itself throws, the body is empty. Returns false instead of raising, so each caller decides
// whether the failure loses the link.
bool clsIPPort::sendLogged(int id, const QStringList &fields, const QString &procedure,
                           const QString &failText, const QString &sentText, int sentCategory) {
  QString message;
  try {
    message = BuildMessage(id, fields);
    if (m_uctlIPPort == nullptr)
      throw plat::Error(91, QStringLiteral("Object variable or With block variable not set"));
    m_uctlIPPort->SendText(message);
  } catch (const plat::Error &e) {
    log(SrcClient, CatErro, failText.arg(e.number()).arg(e.description()), procedure, message,
        LevelStandard);
    return false;
  }
  log(SrcClient, sentCategory, sentText, procedure, message, LevelDetailed);
  return true;
}

void clsIPPort::handle(LinkEvent event) {
  // Taken before the transition so that the -3 signal below goes out only on a change into the
  // network-error status.
  const int before = PortStatus();
  const LinkStep step = LinkTransition(m_state, event);
  m_state = step.next;
  const unsigned a = step.actions;
  // Sends and waits pump the event loop: an event handled meanwhile may have moved the link on
  // (or the window may have deleted this object), and then the rest of this step is not done.
  QPointer<clsIPPort> alive(this);
  auto current = [&] { return alive && m_state == step.next; };
  // The actions run in this order. Once ReportEnded, Connect, Register, Ask or Override has run,
  // the step ends, and any later flags in the mask are not acted on.
  if (a & LinkRelease)
    releasePort();
  if (a & LinkReportLost)
    reportLost();
  // Arms the timer only when it is idle, so repeated losses do not keep pushing the next attempt
  // back.
  if (a & LinkRetry) {
    // The usual reconnect timer; one already running keeps its pace.
    QTimer *timer = m_window != nullptr ? m_window->ReconnectTimer() : nullptr;
    if (timer != nullptr && !timer->isActive())
      armReconnect(ReconnectIntervalMs);
    if (before != -3)
      emit SBStatusChange(-3);
    if (!current())
      return;
  }
  if (a & LinkReportEnded) {
    reportEnded();
    return;
  }
  // connectLink waits and may call handle again itself, so nothing may follow it here.
  if (a & LinkConnect) {
    connectLink();
    return;
  }
  if (a & LinkShowConnected) {
    // Stops the reconnect timer, since the attempt succeeded.
    armReconnect(0);
    if (m_window != nullptr) {
      m_window->SetStatusPicture(true);
      m_window->SetPanelText(1, QStringLiteral("Status: Connected"));
    }
    log(SrcClient, CatConn,
        QStringLiteral("Connected to Switchboard, IP Address: %1")
            .arg(m_uctlIPPort != nullptr ? m_uctlIPPort->RemoteHost() : QString()),
        QStringLiteral("m_uctlIPPort_Connected"), {}, LevelStandard);
    emit SBStatusChange(1);
    if (!current())
      return;
  }
  if (a & LinkRegister) {
    // Inside the attempt's wait the registration waits for the wait's end, as the caller of
    // RegisterExtension expects: the switchboard's answer then comes from the event loop.
    if (m_connectWaiting)
      m_registerDue = true;
    else
      sendRegister();
    return;
  }
  if (a & LinkAsk) {
    askInUse();
    return;
  }
  // Reopens the reception that askInUse held.
  if (a & LinkResume) {
    if (m_uctlIPPort != nullptr)
      m_uctlIPPort->setAcceptData(true);
  }
  if (a & LinkOverride) {
    if (!sendLogged(
            msgCSRegistrationOverride,
            {QString::number(g_lngExtension), g_strPassword, QString::number(ModeCode())},
            QStringLiteral("m_uctlIPPort_DataIn"),
            QStringLiteral("Network Error Sending Message to Switchboard, MessageId: "
                           "msgCSRegistrationOverride; KQ Error: %1, Description: %2"),
            QStringLiteral("Sent Message to Switchboard, MessageId: msgCSRegistrationOverride"),
            CatMesg)) {
      // A failed override loses the link only if the send's event pumping left the state where
      // this step put it.
      if (current())
        handle(LinkEvent::Loss);
    }
    return;
  }
  if (a & LinkShowRegistered)
    showRegistered();
}

// The QPointer is taken before the send because sending pumps events that may delete this object.
void clsIPPort::sendRegister() {
  QPointer<clsIPPort> alive(this);
  if (!sendLogged(msgCSRegisterExtension,
                  {QString::number(g_lngExtension), g_strPassword, QString::number(ModeCode())},
                  QStringLiteral("RegisterExtension"),
                  QStringLiteral("Network Error Sending Message to Switchboard, MessageId: "
                                 "msgCSRegisterExtension; KQ Error: %1, Description: %2"),
                  QStringLiteral("Sent Message to Switchboard, MessageId: msgCSRegisterExtension"),
                  CatMesg)) {
    // A failure counts as a loss only while the state is still Registering; if it has moved on,
    // the failure is not the current attempt's.
    if (alive && m_state == LinkState::Registering)
      handle(LinkEvent::Loss);
  }
}

// Emits no status here: the retry action that accompanies a loss emits -3.
void clsIPPort::reportLost() {
  log(SrcClient, CatDisc, QStringLiteral("Network Error, Switchboard Not Available"),
      QStringLiteral("m_uctlIPPort_Disconnected"), {}, LevelStandard);
  if (m_window != nullptr) {
    m_window->SetStatusPicture(false);
    m_window->SetPanelText(1, QStringLiteral("Status: Disconnected"));
  }
}

// m_state has already been updated, so the status emitted is the new one, for example -1 after a
// shutdown or -2 after a usurp.
void clsIPPort::reportEnded() {
  armReconnect(0);
  log(SrcClient, CatDisc, QStringLiteral("Switchboard Connection Terminated"),
      QStringLiteral("m_uctlIPPort_Disconnected"), {}, LevelDetailed);
  if (m_window != nullptr) {
    m_window->SetStatusPicture(false);
    m_window->SetPanelText(1, QStringLiteral("Status: Disconnected"));
  }
  emit SBStatusChange(PortStatus());
}

// The counts come from the last status update that onDataIn stored. The alert sounds only with new
// messages, alerts enabled and a sound device present.
void clsIPPort::showRegistered() {
  if (m_window != nullptr) {
    m_window->SetPanelText(1, QStringLiteral("Status: Registered"));
    m_window->SetPanelText(2, QStringLiteral("%1 Calls Today").arg(ClientLog().CallsToday()));
    m_window->SetPanelText(
        3, QStringLiteral("%1 New; %2 Saved Msgs").arg(m_newCount).arg(m_savedCount));
    if (g_bMessageAlert && m_newCount > 0 && g_bSoundDevice)
      m_window->PlayWav(g_strMessageAlertWav);
  }
  emit SBStatusChange(2);
}

// Enters the machine as a Timer event, so what it does depends on the current state as
// LinkTransition decides.
void clsIPPort::RegisterExtension() {
  handle(LinkEvent::Timer);
}

void clsIPPort::connectLink() {
  const QString procedure = QStringLiteral("RegisterExtension");
  // Stops any pending retry and drops the previous port before a new one is made.
  armReconnect(0);
  releasePort();
  int errorNumber = 0;
  QString errorDescription;
  m_uctlIPPort = new plat::net::IpPort(this);
  plat::net::IpPort *port = m_uctlIPPort;
  // The signals are connected before setConnected, so a result reported immediately is not missed.
  connect(port, &plat::net::IpPort::Connected, this, &clsIPPort::onConnected);
  connect(port, &plat::net::IpPort::Error, this, &clsIPPort::onPortError);
  connect(port, &plat::net::IpPort::Disconnected, this, &clsIPPort::onDisconnected);
  connect(port, &plat::net::IpPort::DataIn, this, &clsIPPort::onDataIn);
  // A setup failure is kept rather than raised; the wait is then skipped, and the failure is
  // logged and handled as a loss below.
  try {
    port->setRemoteHost(g_strSBIPAddress);
    port->setRemotePort(g_lngSBPort);
    port->setConnected(true);
  } catch (const plat::Error &e) {
    errorNumber = e.number();
    errorDescription = e.description();
  }
  QPointer<clsIPPort> alive(this);
  if (errorNumber == 0) {
    // The connection is awaited with events flowing. The link runs in the background (the
    // first registration, then every reconnect): its attempt takes no window, so the user goes
    // on meanwhile. Whatever is done meanwhile may end the link or free it: the steps after
    // the wait check first.
    const plat::ui::WaitGuard connecting(plat::ui::WaitGuard::NoWindow{});
    m_connectWaiting = true;
    m_registerDue = false;
    plat::ui::waitFor(
        this, [&] { return !alive || m_state != LinkState::Connecting; }, ConnectDeadlineMs);
    if (!alive)
      return;
    m_connectWaiting = false;
  }
  // A registration held back during the wait is sent now, but only while the state is still
  // Registering.
  if (std::exchange(m_registerDue, false) && m_state == LinkState::Registering) {
    sendRegister();
    return;
  }
  // Any other state means the attempt was already settled during the wait, so there is nothing
  // left to report.
  if (m_state != LinkState::Connecting)
    return;
  if (errorNumber == 0) {
    // No result arrived before the deadline. The timeout is reported with the same 15001 offset
    // that onConnected adds to a status code.
    errorNumber = 10060 + 15001;
    errorDescription = QStringLiteral("Connection timed out");
  }
  log(SrcClient, CatErro,
      QStringLiteral("Network Error, KQ Error: %1, Description: %2")
          .arg(errorNumber)
          .arg(errorDescription),
      procedure, {}, LevelStandard);
  handle(LinkEvent::Loss);
}

// A non-zero status is logged twice, once as a connection error with both numbers (status 100 is
// logged with KQ 15101) and once under RegisterExtension in the same form as a setup failure, and
// then it counts as a loss.
void clsIPPort::onConnected(int StatusCode, const QString &Description) {
  if (StatusCode != 0) {
    log(SrcClient, CatErro,
        QStringLiteral("Connection Error, WinSock Error: %1, KQ Error: %2, Description: %3")
            .arg(StatusCode)
            .arg(StatusCode + 15001)
            .arg(Description),
        QStringLiteral("m_uctlIPPort_Connected"), {}, LevelStandard);
    log(SrcClient, CatErro,
        QStringLiteral("Network Error, KQ Error: %1, Description: %2")
            .arg(StatusCode + 15001)
            .arg(Description),
        QStringLiteral("RegisterExtension"), {}, LevelStandard);
    handle(LinkEvent::Loss);
    return;
  }
  handle(LinkEvent::Connected);
}

// The code and description are ignored; every close is a Drop.
void clsIPPort::onDisconnected(int, const QString &) {
  handle(LinkEvent::Drop);
}

void clsIPPort::askInUse() {
  const QString procedure = QStringLiteral("m_uctlIPPort_DataIn");
  QPointer<clsIPPort> alive(this);
  // Reception is held while the user decides; a flood meanwhile drops the link (onPortError).
  if (m_uctlIPPort != nullptr)
    m_uctlIPPort->setAcceptData(false);
  // The message box pumps events while it is open, so the connection, the state or the object
  // itself may change before the answer is read.
  const int answer = plat::ui::msgBox(
      plat::ui::NoWindow{},
      QStringLiteral("This Extension is already Registered at another workstation, \r\n"
                     "Do you wish to terminate that connection and Register the Extension "
                     "here?"),
      plat::ui::YesNo | plat::ui::Question, QStringLiteral("Extension In Use"));
  if (!alive)
    return;
  // The program's end closed the question: its answer is no one's.
  if (m_window != nullptr && m_window->EndPending())
    return;
  // Only an answer given while the machine is still asking has any effect.
  if (m_state != LinkState::Asking && m_state != LinkState::AskingLost)
    return;
  // A close the switchboard made while reception was held has not been told yet: it is now.
  if (m_state == LinkState::Asking && !LinkStands()) {
    handle(LinkEvent::Drop);
    // The Drop moves the machine to AskingLost, where the answer is still applied; any other
    // result means the answer no longer applies.
    if (!alive || m_state != LinkState::AskingLost)
      return;
  }
  if (answer != plat::ui::Yes) {
    log(SrcClient, CatInfo, QStringLiteral("User Declined to Usurp the Registration "), procedure,
        {}, LevelDetailed);
    log(SrcClient, CatSyst, QStringLiteral("User Initiated Shutdown"),
        QStringLiteral("DisconnectExtension"), {}, LevelStandard);
    // The refusal is also logged as a user shutdown, since the No event ends the link.
    handle(LinkEvent::No);
    return;
  }
  log(SrcClient, CatInfo, QStringLiteral("User Agreed to Usurp the Registration "), procedure, {},
      LevelDetailed);
  handle(LinkEvent::Yes);
}

void clsIPPort::onDataIn(const QString &Text) {
  const QString procedure = QStringLiteral("m_uctlIPPort_DataIn");
  // Every received message is logged with the untrimmed text as its body; an unreadable message id
  // counts as a type mismatch and loses the link.
  QString work = Text.trimmed();
  const auto id = ReadMessageId(work);
  auto received = [&](int source, int category, const QString &text, int level) {
    log(source, category, text, procedure, Text, level);
  };
  auto failRead = [&](int number, const QString &description) {
    received(SrcClient, CatErro,
             QStringLiteral("Error: %1, Description: %2").arg(number).arg(description),
             LevelStandard);
    handle(LinkEvent::Loss);
  };
  if (!id) {
    failRead(13, QStringLiteral("Type mismatch"));
    return;
  }
  switch (*id) {
  case msgSCStatusUpdate: {
    received(SrcSwitchboard, CatMesg,
             QStringLiteral("Received Message from Switchboard, MessageId: msgSCStatusUpdate"),
             LevelDetailed);
    // Both counts must parse as 16-bit integers; if either fails, the stored counts stay unchanged
    // and the link is lost.
    const QStringList fields = ReadFields(work, 2);
    const auto newCount = FieldToInt16(fields.at(0));
    const auto savedCount = FieldToInt16(fields.at(1));
    if (!newCount || !savedCount) {
      failRead(13, QStringLiteral("Type mismatch"));
      return;
    }
    // The counts are stored before the event so that showRegistered displays them.
    m_newCount = *newCount;
    m_savedCount = *savedCount;
    handle(LinkEvent::StatusUpdate);
    break;
  }
  case msgSCInvalidPassword:
  case msgSCUnAuthorized:
    received(SrcSwitchboard, CatErro,
             QStringLiteral("Received Invalid Security Credentials Message fromSwitchboard"),
             LevelStandard);
    handle(LinkEvent::Refusal);
    break;
  case msgSCExtensionRegistered:
    received(SrcSwitchboard, CatMesg,
             QStringLiteral("Received Message from Switchboard, MessageId: "
                            "msgSCExtensionRegistered"),
             LevelDetailed);
    handle(LinkEvent::InUse);
    break;
  case msgSCRegistrationUsurped:
    received(SrcSwitchboard, CatMesg,
             QStringLiteral("Received Message from Switchboard, MessageId: "
                            "msgSCRegistrationUsurped"),
             LevelStandard);
    handle(LinkEvent::Usurp);
    break;
  default:
    received(SrcSwitchboard, CatErro, QStringLiteral("Received Unknown Message from Switchboard"),
             LevelStandard);
    // An unknown message id is treated like an unreadable one and loses the link.
    handle(LinkEvent::Loss);
    break;
  }
}

// Only protocol errors are acted on here, because send errors are already logged by sendLogged.
void clsIPPort::onPortError(int ErrorCode, const QString &Description) {
  // Send failures are logged by the sender; a flood while reception is held is logged here,
  // once, like any message that cannot be read, and loses the link.
  if (ErrorCode != plat::net::ErrProtocol)
    return;
  log(SrcClient, CatErro,
      QStringLiteral("Error: %1, Description: %2").arg(ErrorCode).arg(Description),
      QStringLiteral("m_uctlIPPort_DataIn"), {}, LevelStandard);
  handle(LinkEvent::Loss);
}

void clsIPPort::DisconnectExtension() {
  // Does nothing once the link has ended, so a second request writes no second shutdown line.
  if (m_state == LinkState::ShutDown || m_state == LinkState::Usurped)
    return;
  log(SrcClient, CatSyst, QStringLiteral("User Initiated Shutdown"),
      QStringLiteral("DisconnectExtension"), {}, LevelStandard);
  handle(LinkEvent::Shutdown);
}

void clsIPPort::UpdateMessages() {
  // Requests are sent only while registered. A failed send loses the link only if the state is
  // still Registered after the send has pumped events.
  if (m_state != LinkState::Registered)
    return;
  if (!sendLogged(
          msgCSRequestUpdate, {QString::number(g_lngExtension)}, QStringLiteral("UpdateMessages"),
          QStringLiteral("Error Sending Message to Switchboard, MessageId: "
                         "msgCSRequestUpdate;  Error: %1, Description: %2"),
          QStringLiteral("Message Sent to Switchboard, MessageId: msgCSRequestUpdate"), CatInfo)) {
    if (m_state == LinkState::Registered)
      handle(LinkEvent::Loss);
  }
}

void clsIPPort::UpdateRoutingStatus() {
  if (m_state != LinkState::Registered)
    return;
  // A failure here is logged by sendLogged and leaves the link as it is.
  sendLogged(msgCSUpdateRoutingMode,
             {QString::number(g_lngExtension), g_strPassword, QString::number(ModeCode())},
             QStringLiteral("UpdateRoutingStatus"),
             QStringLiteral("Network Error Sending Message to Switchboard, MessageId: "
                            "msgCSUpdateRoutingMode; KQ Error: %1, Description: %2"),
             QStringLiteral("Sent Message to Switchboard, MessageId: msgCSUpdateRoutingMode"),
             CatMesg);
}

void clsIPPort::setDataInPause(bool bPause) {
  // The "Extension In Use" question holds reception itself until it is answered.
  if (m_state == LinkState::Asking && m_uctlIPPort != nullptr)
    return;
  try {
    // With no port the request fails with error 91, which is logged and handled as a loss.
    if (m_uctlIPPort == nullptr)
      throw plat::Error(91, QStringLiteral("Object variable or With block variable not set"));
    m_uctlIPPort->setAcceptData(!bPause);
  } catch (const plat::Error &e) {
    log(SrcClient, CatErro,
        QStringLiteral("Error Pausing Data Flow In IPPort Control, Error: %1, Description: %2")
            .arg(e.number())
            .arg(e.description()),
        QStringLiteral("DataInPause"), {}, LevelStandard);
    handle(LinkEvent::Loss);
  }
}

} // namespace hox

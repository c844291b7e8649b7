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
#include <QWidget>

namespace hox {

clsIPPort::clsIPPort(SwitchboardWindow *window, QObject *parent)
    : QObject(parent), m_window(window) {}

clsIPPort::~clsIPPort() {
  releasePort();
  log(SrcClient, CatSyst, QStringLiteral("Switchboard Circuit Services Shutdown"),
      QStringLiteral("Class_Terminate"), {}, LevelDetailed);
}

void clsIPPort::log(int source, int category, const QString &text, const QString &procedure,
                    const QString &body, int level) {
  LogEvent(source, category, 0, text, QStringLiteral("clsIPPort.") + procedure, body, level);
}

void clsIPPort::releasePort() {
  if (m_uctlIPPort == nullptr)
    return;
  plat::net::IpPort *port = m_uctlIPPort;
  m_uctlIPPort = nullptr;
  port->disconnect(this);
  // The control may be inside one of its own handlers.
  port->deleteLater();
}

void clsIPPort::armReconnect(int ms) {
  if (QTimer *timer = m_window != nullptr ? m_window->ReconnectTimer() : nullptr) {
    if (ms > 0)
      timer->start(ms);
    else
      timer->stop();
  }
}

void clsIPPort::closeConnection() {
  if (m_uctlIPPort != nullptr)
    m_uctlIPPort->setConnected(false);
}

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

void clsIPPort::RegisterExtension() {
  const QString procedure = QStringLiteral("RegisterExtension");
  if (m_portStatus == 2 || m_portStatus == -1 || m_portStatus == -2)
    return;
  if (m_portStatus == 0 || m_portStatus == -3) {
    armReconnect(0);
    m_portStatus = 0;
    releasePort();
    int errorNumber = 0;
    QString errorDescription;
    m_heldOverflow = false;
    m_uctlIPPort = new plat::net::IpPort(this);
    connect(m_uctlIPPort, &plat::net::IpPort::Connected, this, &clsIPPort::onConnected);
    connect(m_uctlIPPort, &plat::net::IpPort::Error, this, &clsIPPort::onPortError);
    connect(m_uctlIPPort, &plat::net::IpPort::Disconnected, this, &clsIPPort::onDisconnected);
    connect(m_uctlIPPort, &plat::net::IpPort::DataIn, this, &clsIPPort::onDataIn);
    try {
      m_uctlIPPort->setRemoteHost(g_strSBIPAddress);
      m_uctlIPPort->setRemotePort(g_lngSBPort);
      m_uctlIPPort->setConnected(true);
    } catch (const plat::Error &e) {
      errorNumber = e.number();
      errorDescription = e.description();
    }
    QPointer<clsIPPort> alive(this);
    // The connection is awaited with events flowing: a close of the window it serves waits.
    const plat::ui::WaitGuard connecting(dynamic_cast<QWidget *>(m_window));
    if (errorNumber == 0)
      plat::ui::waitFor(
          this, [&] { return !alive || m_portStatus == 1; }, ConnectDeadlineMs);
    if (!alive)
      return;
    if (m_portStatus != 1) {
      if (errorNumber == 0) {
        errorNumber = 10060 + 15001;
        errorDescription = QStringLiteral("Connection timed out");
      }
      log(SrcClient, CatErro,
          QStringLiteral("Network Error, KQ Error: %1, Description: %2")
              .arg(errorNumber)
              .arg(errorDescription),
          procedure, {}, LevelStandard);
      releasePort();
      m_portStatus = -3;
      armReconnect(ReconnectIntervalMs);
      emit SBStatusChange(-3);
      return;
    }
  }
  // Connected: register.
  if (!sendLogged(msgCSRegisterExtension,
                  {QString::number(g_lngExtension), g_strPassword, QString::number(ModeCode())},
                  procedure,
                  QStringLiteral("Network Error Sending Message to Switchboard, MessageId: "
                                 "msgCSRegisterExtension; KQ Error: %1, Description: %2"),
                  QStringLiteral("Sent Message to Switchboard, MessageId: msgCSRegisterExtension"),
                  CatMesg)) {
    m_portStatus = -3;
    closeConnection();
  }
}

void clsIPPort::onConnected(int StatusCode, const QString &Description) {
  if (StatusCode != 0) {
    log(SrcClient, CatErro,
        QStringLiteral("Connection Error, WinSock Error: %1, KQ Error: %2, Description: %3")
            .arg(StatusCode)
            .arg(StatusCode + 15001)
            .arg(Description),
        QStringLiteral("m_uctlIPPort_Connected"), {}, LevelStandard);
    m_portStatus = -3;
    if (m_uctlIPPort != nullptr)
      m_uctlIPPort->setConnected(false);
    return;
  }
  armReconnect(0);
  if (m_window != nullptr) {
    m_window->SetStatusPicture(true);
    m_window->SetPanelText(1, QStringLiteral("Status: Connected"));
  }
  m_portStatus = 1;
  log(SrcClient, CatConn,
      QStringLiteral("Connected to Switchboard, IP Address: %1")
          .arg(m_uctlIPPort != nullptr ? m_uctlIPPort->RemoteHost() : QString()),
      QStringLiteral("m_uctlIPPort_Connected"), {}, LevelStandard);
  emit SBStatusChange(1);
}

void clsIPPort::onDisconnected(int, const QString &) {
  const QString procedure = QStringLiteral("m_uctlIPPort_Disconnected");
  if (m_portStatus == -1 || m_portStatus == -2) {
    armReconnect(0);
    log(SrcClient, CatDisc, QStringLiteral("Switchboard Connection Terminated"), procedure, {},
        LevelDetailed);
  } else {
    m_portStatus = -3;
    log(SrcClient, CatDisc, QStringLiteral("Network Error, Switchboard Not Available"), procedure,
        {}, LevelStandard);
    armReconnect(ReconnectIntervalMs);
  }
  releasePort();
  if (m_window != nullptr) {
    m_window->SetStatusPicture(false);
    m_window->SetPanelText(1, QStringLiteral("Status: Disconnected"));
  }
  emit SBStatusChange(m_portStatus);
}

void clsIPPort::onDataIn(const QString &Text) {
  const QString procedure = QStringLiteral("m_uctlIPPort_DataIn");
  QString work = Text.trimmed();
  const auto id = ReadMessageId(work);
  auto received = [&](int source, int category, const QString &text, int level) {
    log(source, category, text, procedure, Text, level);
  };
  auto failRead = [&](int number, const QString &description) {
    received(SrcClient, CatErro,
             QStringLiteral("Error: %1, Description: %2").arg(number).arg(description),
             LevelStandard);
    m_portStatus = -3;
    closeConnection();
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
    const QStringList fields = ReadFields(work, 2);
    const auto newCount = FieldToInt16(fields.at(0));
    const auto savedCount = FieldToInt16(fields.at(1));
    if (!newCount || !savedCount) {
      failRead(13, QStringLiteral("Type mismatch"));
      return;
    }
    if (m_window != nullptr) {
      m_window->SetPanelText(1, QStringLiteral("Status: Registered"));
      m_window->SetPanelText(2, QStringLiteral("%1 Calls Today").arg(ClientLog().CallsToday()));
      m_window->SetPanelText(
          3, QStringLiteral("%1 New; %2 Saved Msgs").arg(*newCount).arg(*savedCount));
      if (g_bMessageAlert && *newCount > 0 && g_bSoundDevice)
        m_window->PlayWav(g_strMessageAlertWav);
    }
    m_portStatus = 2;
    emit SBStatusChange(2);
    break;
  }
  case msgSCInvalidPassword:
  case msgSCUnAuthorized:
    received(SrcSwitchboard, CatErro,
             QStringLiteral("Received Invalid Security Credentials Message fromSwitchboard"),
             LevelStandard);
    m_portStatus = -3;
    closeConnection();
    break;
  case msgSCExtensionRegistered: {
    received(SrcSwitchboard, CatMesg,
             QStringLiteral("Received Message from Switchboard, MessageId: "
                            "msgSCExtensionRegistered"),
             LevelDetailed);
    QPointer<clsIPPort> alive(this);
    setDataInPause(true);
    const int answer = plat::ui::msgBox(
        QStringLiteral("This Extension is already Registered at another workstation, \r\n"
                       "Do you wish to terminate that connection and Register the Extension "
                       "here?"),
        plat::ui::YesNo | plat::ui::Question, QStringLiteral("Extension In Use"));
    if (!alive)
      return;
    // A link that dropped while the question was open is gone with its control already.
    if (m_uctlIPPort != nullptr)
      setDataInPause(false);
    if (answer != plat::ui::Yes) {
      // No ends the program whatever became of the link meanwhile.
      log(SrcClient, CatInfo, QStringLiteral("User Declined to Usurp the Registration "), procedure,
          {}, LevelDetailed);
      DisconnectExtension();
      break;
    }
    if (m_heldOverflow) {
      // The connection went while the question was open; its end, reported next, retries.
      break;
    }
    log(SrcClient, CatInfo, QStringLiteral("User Agreed to Usurp the Registration "), procedure, {},
        LevelDetailed);
    if (!sendLogged(
            msgCSRegistrationOverride,
            {QString::number(g_lngExtension), g_strPassword, QString::number(ModeCode())},
            procedure,
            QStringLiteral("Network Error Sending Message to Switchboard, MessageId: "
                           "msgCSRegistrationOverride; KQ Error: %1, Description: %2"),
            QStringLiteral("Sent Message to Switchboard, MessageId: msgCSRegistrationOverride"),
            CatMesg)) {
      m_portStatus = -3;
      closeConnection();
    }
    break;
  }
  case msgSCRegistrationUsurped:
    received(SrcSwitchboard, CatMesg,
             QStringLiteral("Received Message from Switchboard, MessageId: "
                            "msgSCRegistrationUsurped"),
             LevelStandard);
    m_portStatus = -2;
    closeConnection();
    break;
  default:
    received(SrcSwitchboard, CatErro, QStringLiteral("Received Unknown Message from Switchboard"),
             LevelStandard);
    m_portStatus = -3;
    closeConnection();
    break;
  }
}

void clsIPPort::onPortError(int ErrorCode, const QString &Description) {
  // Send failures are logged by the sender; a flood while reception is held is logged here,
  // once, like any message that cannot be read.
  if (ErrorCode != plat::net::ErrProtocol)
    return;
  m_heldOverflow = true;
  m_portStatus = -3;
  log(SrcClient, CatErro,
      QStringLiteral("Error: %1, Description: %2").arg(ErrorCode).arg(Description),
      QStringLiteral("m_uctlIPPort_DataIn"), {}, LevelStandard);
}

void clsIPPort::DisconnectExtension() {
  log(SrcClient, CatSyst, QStringLiteral("User Initiated Shutdown"),
      QStringLiteral("DisconnectExtension"), {}, LevelStandard);
  m_portStatus = -1;
  armReconnect(0);
  if (m_uctlIPPort != nullptr && m_uctlIPPort->IsConnected()) {
    // Its Disconnected event ends the program.
    closeConnection();
    return;
  }
  // The link is gone already, or never stood: no Disconnected event will come, so its end is
  // told here.
  closeConnection();
  releasePort();
  onDisconnected(0, {});
}

void clsIPPort::UpdateMessages() {
  if (m_portStatus != 2)
    return;
  if (!sendLogged(
          msgCSRequestUpdate, {QString::number(g_lngExtension)}, QStringLiteral("UpdateMessages"),
          QStringLiteral("Error Sending Message to Switchboard, MessageId: "
                         "msgCSRequestUpdate;  Error: %1, Description: %2"),
          QStringLiteral("Message Sent to Switchboard, MessageId: msgCSRequestUpdate"), CatInfo)) {
    m_portStatus = -3;
    closeConnection();
  }
}

void clsIPPort::UpdateRoutingStatus() {
  if (m_portStatus != 2)
    return;
  sendLogged(msgCSUpdateRoutingMode,
             {QString::number(g_lngExtension), g_strPassword, QString::number(ModeCode())},
             QStringLiteral("UpdateRoutingStatus"),
             QStringLiteral("Network Error Sending Message to Switchboard, MessageId: "
                            "msgCSUpdateRoutingMode; KQ Error: %1, Description: %2"),
             QStringLiteral("Sent Message to Switchboard, MessageId: msgCSUpdateRoutingMode"),
             CatMesg);
}

void clsIPPort::setDataInPause(bool bPause) {
  try {
    if (m_uctlIPPort == nullptr)
      throw plat::Error(91, QStringLiteral("Object variable or With block variable not set"));
    m_uctlIPPort->setAcceptData(!bPause);
  } catch (const plat::Error &e) {
    log(SrcClient, CatErro,
        QStringLiteral("Error Pausing Data Flow In IPPort Control, Error: %1, Description: %2")
            .arg(e.number())
            .arg(e.description()),
        QStringLiteral("DataInPause"), {}, LevelStandard);
    m_portStatus = -3;
    armReconnect(ReconnectIntervalMs);
    emit SBStatusChange(-3);
  }
}

} // namespace hox

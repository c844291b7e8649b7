// The call window's call handling: the tree's node click, the three call buttons, the fifteen
// action buttons, the hold and no-answer supervision, the alert repeat with the tray flashing,
// the transfer picker and the View menu's two lists.
//
// Handlers that send can run inside one another (a send, a message box and the picker pump
// the event loop), so each finds its call again by node key after such a point rather than
// keeping a node across it.

#include "call_client/console/frmInteractive.h"
#include "call_client/console/frmMain.h"

#include "call_client/link/HoxConfigRules.h"
#include "call_client/link/HoxConfigSchema.h"
#include "call_client/link/HoxIcons.h"
#include "call_client/link/HoxMessages.h"
#include "call_client/link/PromptName.h"
#include "call_client/link/clsDaemon.h"
#include "call_client/link/modCallRecords.h"
#include "call_client/link/modFileAccess.h"
#include "call_client/link/modMain.h"
#include "call_client/link/modMisc.h"
#include "platform/media/WaveDevice.h"
#include "platform/runtime/Error.h"
#include "platform/ui/HeldKeys.h"
#include "platform/ui/MsgBox.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPushButton>
#include <QStyle>
#include <QSystemTrayIcon>
#include <QTime>
#include <QTimer>
#include <QTreeWidget>

namespace hox {

namespace {

QString errorLine(const plat::Error &e) {
  return QStringLiteral("Error: %1, Description: %2").arg(e.number()).arg(e.description());
}

// What an action button does with its call, decided from the button's row and the actions.
struct ActionPlan {
  enum Kind { Send, Hold, Interactive, Unsendable } kind = Send;
  QString function;    // the deciding Function ("Send To Voice Mail" for the fall-back)
  int id = 0;          // message id to send, or the picker's kind
  QString messageName; // as SendMsg logs it
  QString message;     // the message to send (Send, Hold)
  QString prompt;      // the button's Prompt
  QString refused;     // a phone number beyond the restriction: the message it would have been
  QString data;        // Unsendable: the stored Data, blank or one no message can carry
  QString why;         // Unsendable: why nothing is sent, as the log says it
};

// A stored Data that no message field can carry (a hand-edited or imported configuration).
bool Unsendable(const QString &data) {
  return !plat::ui::refusedCharacter(data, MessageFieldRule()).isNull();
}

ActionPlan PlanAction(const QString &buttonAction, const QString &buttonPrompt,
                      plat::db::Recordset &actions, int dialRestriction) {
  ActionPlan plan;
  plan.prompt = buttonPrompt;
  if (actions.recordCount() > 0) {
    actions.moveFirst();
    while (!actions.eof()) {
      const QString name = actions.field(QStringLiteral("Name")).toString();
      const QString function = actions.field(QStringLiteral("Function")).toString();
      const int id = name == buttonAction ? config::ActionFunctionMessage(function) : 0;
      if (id != 0) {
        const QString data = actions.field(QStringLiteral("Data")).toString();
        plan.function = function;
        if (id == msgCAHoldCall) {
          plan.kind = ActionPlan::Hold;
        } else if (data == QLatin1String("Prompt")) {
          plan.kind = ActionPlan::Interactive;
          plan.id = id;
          plan.messageName = MessageName(id);
          return plan;
        } else if (data.trimmed().isEmpty() || Unsendable(data) ||
                   (id == msgCASendCallToNumber && !config::HoldsSomethingToDial(data))) {
          // A Null or blank Data names no target, nor a number of pauses alone: nothing is sent
          // for this press.
          plan.kind = ActionPlan::Unsendable;
          plan.data = data;
          plan.why = data.trimmed().isEmpty() ? QStringLiteral("names no target")
                     : Unsendable(data) ? QStringLiteral("holds a character no message can carry")
                                        : QStringLiteral("holds nothing to dial");
          return plan;
        } else {
          plan.id = id;
          plan.messageName = MessageName(id);
          plan.message = BuildMessage(id, {data, buttonPrompt});
          // Every character counts, digit or not; only phone numbers are restricted.
          if (id == msgCASendCallToNumber && data.size() > dialRestriction) {
            plan.refused = plan.message;
            plan.kind = ActionPlan::Hold;
          }
        }
        if (plan.kind == ActionPlan::Hold) {
          plan.id = msgCAHoldCall;
          plan.messageName = QStringLiteral("msgCAHoldCall");
          plan.message = BuildMessage(msgCAHoldCall, {buttonPrompt});
        }
        return plan;
      }
      actions.moveNext();
    }
  }
  // No action decides: the user's own voice mail, the mailbox being the first action's Data.
  actions.moveFirst();
  plan.function = QStringLiteral("Send To Voice Mail");
  plan.id = msgCASendCallVmail;
  plan.messageName = QStringLiteral("msgCASendCallVmail");
  const QString mailbox = actions.field(QStringLiteral("Data")).toString();
  if (Unsendable(mailbox)) {
    plan.kind = ActionPlan::Unsendable;
    plan.data = mailbox;
    plan.why = QStringLiteral("holds a character no message can carry");
    return plan;
  }
  plan.message = BuildMessage(msgCASendCallVmail, {mailbox, buttonPrompt});
  return plan;
}

} // namespace

// ------------------------------------------------------------------------------------------
// Wiring
// ------------------------------------------------------------------------------------------

void frmMain::initCallHandling() {
  connect(tviewCalls, &QTreeWidget::itemClicked, this,
          [this](QTreeWidgetItem *item) { tviewCalls_NodeClick(item); });
  // The arrow keys (and the tree's other keys) select as a click does; a selection the program
  // makes, or a node leaving the tree, is not the user's.
  connect(tviewCalls, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem *current) {
    if (!m_bKeySelecting || current == nullptr)
      return;
    m_bKeySelecting = false;
    tviewCalls_NodeClick(current);
  });
  connect(cmdAccept, &QPushButton::clicked, this, &frmMain::cmdAccept_Click);
  connect(cmdName, &QPushButton::clicked, this, &frmMain::cmdName_Click);
  connect(cmdID, &QPushButton::clicked, this, &frmMain::cmdID_Click);
  for (int i = 1; i <= 15; ++i)
    connect(cmdAction[i], &QPushButton::clicked, this, [this, i] { cmdAction_Click(i); });
  connect(tmrHoldingCalls, &QTimer::timeout, this, &frmMain::tmrHoldingCalls_Timer);
  connect(tmrSignaling, &QTimer::timeout, this, &frmMain::tmrSignaling_Timer);
  connect(mnuContacts, &QAction::triggered, this, &frmMain::mnuContacts_Click);
  connect(mnuPhoneBook, &QAction::triggered, this, &frmMain::mnuPhoneBook_Click);
  // The tray icon flashes by alternating the mode's icon with the call icon.
  m_tmrFlash = new QTimer(this);
  m_tmrFlash->setObjectName(QStringLiteral("tmrFlash"));
  m_tmrFlash->setInterval(500);
  connect(m_tmrFlash, &QTimer::timeout, this, [this] {
    m_bFlashOn = !m_bFlashOn;
    uctlTray->setIcon(HoxIcon(m_bFlashOn ? QStringLiteral("CALL") : TrayIconName()));
  });
}

void frmMain::callLog(int category, int connId, const QString &text, const QString &procedure,
                      const QString &body, int level) {
  LogEvent(SrcClient, category, connId, text, QStringLiteral("frmMain.") + procedure, body, level);
}

void frmMain::sendOnCall(int connId, const QString &message, const QString &messageName) {
  if (m_objDaemon)
    m_objDaemon->SendMsg(connId, message, messageName);
}

// ------------------------------------------------------------------------------------------
// Selection, accept and caller requests
// ------------------------------------------------------------------------------------------

QTreeWidgetItem *frmMain::selectedNode() const {
  return tviewCalls->currentItem();
}

QString frmMain::markSelectedCallAttended() {
  QTreeWidgetItem *node = selectedNode();
  QTreeWidgetItem *call = CallNodeOf(node);
  if (call == nullptr || !CallIdOfKey(NodeKey(call)))
    return {};
  // The buttons act only on a call the user may act on; a button left enabled by mistake must
  // not send a second instruction for it.
  if ((NodeBits(call) & CallActionable) == 0) {
    SetButtonMode(NodeBits(call));
    return {};
  }
  const QString key = NodeKey(call);
  SetNodeBits(call, (NodeBits(call) | CallAttended) & CallKeepMask);
  SetButtonMode(NodeBits(call));
  SetNodeImage(call, QStringLiteral("Active"));
  tviewCalls->scrollToItem(node);
  return key;
}

namespace {
// The moment a call node became actionable, on the window's key clock.
constexpr int AppearedRole = NodeImageRole + 1;
} // namespace

void frmMain::noteAppearedCalls() {
  for (int i = 0; i < tviewCalls->topLevelItemCount(); ++i) {
    QTreeWidgetItem *call = tviewCalls->topLevelItem(i);
    if ((NodeBits(call) & CallActionable) != 0 && !call->data(0, AppearedRole).isValid())
      call->setData(0, AppearedRole, m_keyClock.elapsed());
  }
}

bool frmMain::pressIsForSelectedCall(const QKeyEvent *press) const {
  const QTreeWidgetItem *call = CallNodeOf(selectedNode());
  if (call == nullptr)
    return true; // no call to act on: the buttons are off
  const QVariant appeared = call->data(0, AppearedRole);
  // A repeat belongs to the press that started it, which this program may not have seen (the key
  // went down in the login, say, or in another program): then it went down before any call.
  const qint64 down =
      !plat::ui::isKeyRepeat(press) ? m_keyClock.elapsed() : m_keysDown.value(press->key(), -1);
  return !appeared.isValid() || down >= appeared.toLongLong();
}

void frmMain::KeySelectingCall() {
  // The tree handles the key right after this; what it selects then is the user's choice.
  m_bKeySelecting = true;
  QTimer::singleShot(0, this, [this] { m_bKeySelecting = false; });
}

void frmMain::callButton(const char *button, int level, int id, const char *name) {
  const QString key = markSelectedCallAttended();
  if (key.isEmpty())
    return;
  const int connId = *CallIdOfKey(key);
  const QString message = QString::number(id);
  callLog(CatSyst, connId, QStringLiteral("Processing %1.").arg(QLatin1String(button)),
          QStringLiteral("%1_Click").arg(QLatin1String(button)), message, level);
  sendOnCall(connId, message, QLatin1String(name));
}

void frmMain::cmdAccept_Click() {
  callButton("cmdAccept", LevelDebug, msgCAAcceptCall, "msgCAAcceptCall");
}

void frmMain::cmdName_Click() {
  callButton("cmdName", LevelDetailed, msgCAGetCallerName, "msgCAGetCallerName");
}

void frmMain::cmdID_Click() {
  callButton("cmdID", LevelDetailed, msgCAGetCallerId, "msgCAGetCallerId");
}

void frmMain::tviewCalls_NodeClick(QTreeWidgetItem *Node) {
  const bool byCode = g_bNodeClickByCode;
  g_bNodeClickByCode = false;
  if (Node == nullptr) {
    if (tviewCalls->topLevelItemCount() == 0) {
      SetButtonMode(30);
      return;
    }
    Node = tviewCalls->topLevelItem(0);
    tviewCalls->setCurrentItem(Node);
  }
  if (Node->parent() == nullptr) {
    SetButtonMode(NodeBits(Node));
    return;
  }
  QTreeWidgetItem *call = Node->parent();
  SetButtonMode(NodeBits(call));
  if (Node->text(0) != kRecordedNameLine || byCode)
    return;
  // The user listens to the caller: the call counts as attended and its alerts end.
  SetNodeBits(call, NodeBits(call) | CallAttended);
  if (mmcSoundFX->Mode() != plat::media::WaveDevice::ModeNotOpen) {
    mmcSoundFX->setCommand(QStringLiteral("Stop"));
    mmcSoundFX->setCommand(QStringLiteral("Close"));
  }
  if (g_bSoundDevice)
    PlayName(NodeTag(Node).toString());
}

// ------------------------------------------------------------------------------------------
// Action buttons
// ------------------------------------------------------------------------------------------

void frmMain::cmdAction_Click(int Index) {
  const QString procedure = QStringLiteral("cmdAction_Click");
  // With no call selected there is nothing to act on.
  const QString key = markSelectedCallAttended();
  if (key.isEmpty())
    return;
  const int connId = *CallIdOfKey(key);
  try {
    g_rsButtons.setAbsolutePosition(Index);
    const QString buttonAction = g_rsButtons.field(QStringLiteral("Action")).toString();
    const QString buttonPrompt =
        SendablePrompt(g_rsButtons.field(QStringLiteral("Prompt")).toString());
    const ActionPlan plan =
        PlanAction(buttonAction, buttonPrompt, g_rsActions, g_lngDialRestriction);
    switch (plan.kind) {
    case ActionPlan::Interactive: {
      frmInteractive *picker = Interactive();
      // The picker is its call's until that call's choice is made: this call waits its turn.
      if (picker->HoldsCall()) {
        pickerInUse(key, connId, plan.function);
        break;
      }
      picker->TransferCall([this](int id, const QString &message,
                                  const QString &name) { sendOnCall(id, message, name); },
                           key, plan.id, plan.messageName, plan.prompt);
      callLog(CatSyst, connId,
              QStringLiteral("Processing cmdAction Interactively, Action: ") + plan.function +
                  QLatin1Char('.'),
              procedure, QString(), LevelDetailed);
      // A preparation that failed has closed the picker and given the call back.
      if (picker->Prepared()) {
        picker->show();
        picker->raise();
        picker->activateWindow();
      }
      break;
    }
    case ActionPlan::Hold: {
      if (!plan.refused.isEmpty())
        callLog(CatErro, connId,
                QStringLiteral("Error processing cmdAction, Action: Transfer to Phone Number, "
                               "User has exceeded their outbound dialing restriction of %1 "
                               "digits.")
                    .arg(g_lngDialRestriction),
                procedure, plan.refused, LevelStandard);
      callLog(CatSyst, connId,
              QStringLiteral("Processing cmdAction, Action: Placing Call On Hold."), procedure,
              plan.message, LevelDetailed);
      sendOnCall(connId, plan.message, plan.messageName);
      // A failed send has removed the call.
      if (QTreeWidgetItem *call = FindCallNode(tviewCalls, key)) {
        SetNodeBits(call, NodeBits(call) | CallActionable);
        SetButtonMode(NodeBits(call));
        SetNodeImage(call, QStringLiteral("Holding"));
      }
      break;
    }
    case ActionPlan::Unsendable:
      // Refused for this press only: the call stays as it was, the program goes on.
      callLog(CatErro, connId,
              QStringLiteral("Error processing cmdAction, Action: ") + plan.function +
                  QStringLiteral(", the action's Data ") + plan.why +
                  QStringLiteral("; nothing was sent."),
              procedure, plan.data, LevelStandard);
      if (QTreeWidgetItem *call = FindCallNode(tviewCalls, key)) {
        SetNodeBits(call, NodeBits(call) | CallActionable);
        SetButtonMode(NodeBits(call));
      }
      break;
    case ActionPlan::Send:
      callLog(CatSyst, connId,
              QStringLiteral("Processing cmdAction, Action: ") + plan.function + QLatin1Char('.'),
              procedure, plan.message, LevelDetailed);
      sendOnCall(connId, plan.message, plan.messageName);
      break;
    }
  } catch (const plat::Error &e) {
    reportCallError(QStringLiteral("Error Processing cmdAction Button, ") + errorLine(e),
                    e.number(), e.description(), procedure, false);
  }
}

void frmMain::reportCallError(const QString &text, int number, const QString &description,
                              const QString &procedure, bool tick) {
  g_lngErrNumber = number;
  g_strErrDescription = description;
  // A timer's failure comes again each tick: it is told once until a tick goes through.
  if (tick && m_failingTicks.contains(procedure))
    return;
  if (tick)
    m_failingTicks << procedure;
  callLog(CatErro, 0, text, procedure, QString(), LevelStandard);
  // Ending here would drop the calls in hand: the step is told as not done and the window stays.
  plat::ui::msgBox(this,
                   QStringLiteral("Application Error!\r\n") +
                       errorLine(plat::Error(number, description)) +
                       QStringLiteral("\r\nThis was not done; HoxClient goes on.\r\nSee Log "
                                      "File For Details."),
                   plat::ui::Critical, QStringLiteral("Application Error"));
}

// ------------------------------------------------------------------------------------------
// Hold and no-answer supervision, call alerts
// ------------------------------------------------------------------------------------------

QStringList frmMain::supervisedCallKeys() const {
  QStringList keys;
  for (int i = 0; i < tviewCalls->topLevelItemCount(); ++i) {
    QTreeWidgetItem *call = tviewCalls->topLevelItem(i);
    if (HoldTimeLine(call) != nullptr)
      keys << NodeKey(call);
  }
  return keys;
}

void frmMain::tmrHoldingCalls_Timer() {
  // A send pumps the event loop; a tick due meanwhile waits for the next one.
  if (m_bInHoldingTick)
    return;
  m_bInHoldingTick = true;
  const QString procedure = QStringLiteral("tmrHoldingCalls_Timer");
  try {
    // A send may end a call and change the tree, so the calls are taken by key first.
    for (const QString &key : supervisedCallKeys()) {
      QTreeWidgetItem *call = FindCallNode(tviewCalls, key);
      if (call == nullptr)
        continue;
      QTreeWidgetItem *line = HoldTimeLine(call);
      if (line == nullptr)
        continue;
      UpdateHoldTime(line);
      // Whole seconds since the arrival, as the line shows them.
      const int elapsed = HoldSeconds(line);
      const int bits = NodeBits(call);
      QString text;
      if ((bits & 16) == 0 && elapsed > g_lngNoAnswerTimeOut)
        text = QStringLiteral("No Answer TimeOut, Sending Call to VoiceMail.");
      else if ((bits & 16) != 0 && elapsed > g_lngHoldTimeOut)
        text = QStringLiteral("Hold TimeOut, Sending Call to VoiceMail.");
      if (text.isEmpty())
        continue;
      SetNodeBits(call, bits & CallKeepMask);
      SetButtonMode(bits & CallKeepMask);
      g_rsActions.moveFirst();
      const QString message = BuildMessage(
          msgCASendCallVmail, {g_rsActions.field(QStringLiteral("Data")).toString(), QString()});
      const int connId = *CallIdOfKey(key);
      callLog(CatSyst, connId, text, procedure, message, LevelDetailed);
      sendOnCall(connId, message, QStringLiteral("msgCASendCallVmail"));
    }
    if (tviewCalls->topLevelItemCount() == 0) {
      tmrHoldingCalls->stop();
      // A window already in the tray (hidden) or minimised stays where it is.
      if (g_bAutoMin && isVisible() && !isMinimized())
        showMinimized();
    }
  } catch (const plat::Error &e) {
    m_bInHoldingTick = false;
    reportCallError(QStringLiteral("Error In Call Holding Timer Control, ") + errorLine(e),
                    e.number(), e.description(), procedure, true);
    return;
  }
  m_failingTicks.removeAll(procedure);
  m_bInHoldingTick = false;
}

void frmMain::tmrSignaling_Timer() {
  try {
    bool flashing = false;
    for (int i = 0; i < tviewCalls->topLevelItemCount(); ++i) {
      QTreeWidgetItem *call = tviewCalls->topLevelItem(i);
      const int bits = NodeBits(call);
      if (HoldTimeLine(call) == nullptr || (bits & CallPresented) == 0 ||
          (bits & CallAttended) != 0)
        continue;
      flashing = true;
      if (g_lngAlertMode > 3)
        break;
      if (g_bSoundDevice) {
        PlayWav(g_strInboundAlertWav);
        break;
      }
    }
    SetTrayFlashing(flashing);
    m_failingTicks.removeAll(QStringLiteral("tmrSignaling_Timer"));
  } catch (const plat::Error &e) {
    reportCallError(QStringLiteral("Error In Call Signaling Timer Control, ") + errorLine(e),
                    e.number(), e.description(), QStringLiteral("tmrSignaling_Timer"), true);
  }
}

void frmMain::SetTrayFlashing(bool flashing) {
  m_bTrayFlashing = flashing;
  if (!uctlTray->isVisible()) {
    // No notification area: the window asks for attention until the next tick renews it.
    if (flashing)
      QApplication::alert(this, tmrSignaling->interval() + 500);
    return;
  }
  if (flashing) {
    if (!m_tmrFlash->isActive())
      m_tmrFlash->start();
    return;
  }
  if (m_tmrFlash->isActive()) {
    m_tmrFlash->stop();
    m_bFlashOn = false;
    uctlTray->setIcon(HoxIcon(TrayIconName()));
  }
}

// ------------------------------------------------------------------------------------------
// Transfer picker and the View menu's lists
// ------------------------------------------------------------------------------------------

frmInteractive *frmMain::Interactive() {
  if (m_frmInteractive == nullptr)
    m_frmInteractive = new frmInteractive(
        tviewCalls, [this](int bits) { SetButtonMode(bits); }, this);
  return m_frmInteractive;
}

frmInteractive *frmMain::View() {
  if (m_frmView == nullptr)
    m_frmView = new frmInteractive(
        tviewCalls, [this](int bits) { SetButtonMode(bits); }, this, frmInteractive::Use::Views);
  return m_frmView;
}

void frmMain::pickerInUse(const QString &key, int connId, const QString &function) {
  // The press is not carried out: the call stays as it was, to be acted on once the picker is
  // free.
  if (QTreeWidgetItem *call = FindCallNode(tviewCalls, key)) {
    SetNodeBits(call, NodeBits(call) | CallActionable);
    SetButtonMode(NodeBits(call));
  }
  callLog(CatSyst, connId,
          QStringLiteral("cmdAction Not Processed, Action: ") + function +
              QStringLiteral(", the Transfer Picker is Open for Another Call."),
          QStringLiteral("cmdAction_Click"), QString(), LevelStandard);
  plat::ui::msgBox(this,
                   QStringLiteral("The transfer picker is open for another call.\r\nChoose where "
                                  "that call goes, or cancel it, then press the button again "
                                  "for this call."),
                   plat::ui::Exclamation, QStringLiteral("Transfer Picker In Use"));
  // The call it holds may have ended while the box was open.
  if (m_frmInteractive != nullptr && m_frmInteractive->HoldsCall()) {
    m_frmInteractive->raise();
    m_frmInteractive->activateWindow();
  }
}

void frmMain::UnloadPicker() {
  for (frmInteractive **picker : {&m_frmInteractive, &m_frmView}) {
    if (*picker == nullptr)
      continue;
    (*picker)->Form_Unload();
    // Later: the unload can come while one of the picker's own handlers runs.
    (*picker)->hide();
    (*picker)->deleteLater();
    *picker = nullptr;
  }
}

void frmMain::CallTerminated(int intConnId) {
  if (m_frmInteractive != nullptr)
    m_frmInteractive->CallTerminated(intConnId);
}

void frmMain::showView(bool contacts) {
  // A view has a window of its own: a transfer the picker holds stays as it is. One view may
  // take the other's place; a view loses nothing.
  frmInteractive *view = View();
  view->cmdOK->setText(QStringLiteral("Done"));
  view->cmdOK->setEnabled(true);
  view->cmdCancel->hide();
  if (contacts)
    view->DisplayContacts();
  else
    view->DisplayExtensions();
  if (!view->Prepared())
    return;
  // Both open where the picker is kept: a view is not laid exactly over an open transfer.
  if (!view->isVisible() && m_frmInteractive != nullptr && m_frmInteractive->isVisible() &&
      view->pos() == m_frmInteractive->pos()) {
    const int step = style()->pixelMetric(QStyle::PM_TitleBarHeight);
    view->move(view->pos() + QPoint(step, step));
  }
  view->show();
  view->raise();
  view->activateWindow();
}

void frmMain::mnuContacts_Click() {
  showView(true);
}

void frmMain::mnuPhoneBook_Click() {
  showView(false);
}

} // namespace hox

// Call handling of the call window: selection, Accept and the caller requests.
// A first form, enough for a presented call to be accepted; the action buttons,
// supervision, alerts and the transfer picker join it here.

#include "call_client/console/frmMain.h"

#include "call_client/link/HoxLogWriter.h"
#include "call_client/link/HoxMessages.h"
#include "call_client/link/modCallRecords.h"
#include "call_client/link/modFileAccess.h"
#include "call_client/link/modMain.h"

#include <QPushButton>
#include <QTimer>
#include <QTreeWidget>

namespace hox {

void frmMain::initCallHandling() {
  connect(cmdAccept, &QPushButton::clicked, this, &frmMain::cmdAccept_Click);
  connect(cmdName, &QPushButton::clicked, this, &frmMain::cmdName_Click);
  connect(cmdID, &QPushButton::clicked, this, &frmMain::cmdID_Click);
  for (int i = 1; i <= 15; ++i)
    connect(cmdAction[i], &QPushButton::clicked, this,
            [this, i] { cmdAction_Click(i); });
  connect(tviewCalls, &QTreeWidget::itemClicked, this,
          [this](QTreeWidgetItem *item) { tviewCalls_NodeClick(item); });
  connect(tmrSignaling, &QTimer::timeout, this, &frmMain::tmrSignaling_Timer);
  connect(tmrHoldingCalls, &QTimer::timeout, this,
          &frmMain::tmrHoldingCalls_Timer);
}

void frmMain::tviewCalls_NodeClick(QTreeWidgetItem *Node) {
  g_bNodeClickByCode = false;
  if (Node == nullptr) {
    if (tviewCalls->topLevelItemCount() == 0) {
      SetButtonMode(CallKeepMask);
      return;
    }
    Node = tviewCalls->topLevelItem(0);
    tviewCalls->setCurrentItem(Node);
  }
  SetButtonMode(NodeBits(CallNodeOf(Node)));
}

void frmMain::CallTerminated(int) {}

void frmMain::UnloadPicker() {}

namespace {

// The selected call marked as attended; its id, or -1 when nothing is selected.
int markSelectedCall(frmMain *window) {
  QTreeWidgetItem *selected = window->tviewCalls->currentItem();
  QTreeWidgetItem *call = CallNodeOf(selected);
  const auto id = CallIdOf(call);
  if (call == nullptr || !id)
    return -1;
  SetNodeBits(call, (NodeBits(call) | CallAttended) & CallKeepMask);
  window->SetButtonMode(NodeBits(call));
  SetNodeImage(call, QStringLiteral("Active"));
  window->tviewCalls->scrollToItem(selected);
  return *id;
}

} // namespace

void frmMain::cmdAccept_Click() {
  const int id = markSelectedCall(this);
  LogEvent(SrcClient, CatSyst, id < 0 ? 0 : id,
           QStringLiteral("Processing cmdAccept."),
           QStringLiteral("frmMain.cmdAccept_Click"), QStringLiteral("4500"),
           LevelDebug);
  if (id >= 0 && m_objDaemon)
    m_objDaemon->SendMsg(id, BuildMessage(msgCAAcceptCall),
                         QStringLiteral("msgCAAcceptCall"));
}

void frmMain::cmdName_Click() {
  const int id = markSelectedCall(this);
  if (id >= 0 && m_objDaemon)
    m_objDaemon->SendMsg(id, BuildMessage(msgCAGetCallerName),
                         QStringLiteral("msgCAGetCallerName"));
}

void frmMain::cmdID_Click() {
  const int id = markSelectedCall(this);
  if (id >= 0 && m_objDaemon)
    m_objDaemon->SendMsg(id, BuildMessage(msgCAGetCallerId),
                         QStringLiteral("msgCAGetCallerId"));
}

void frmMain::cmdAction_Click(int) {}

void frmMain::tmrSignaling_Timer() {}

void frmMain::tmrHoldingCalls_Timer() {}

} // namespace hox

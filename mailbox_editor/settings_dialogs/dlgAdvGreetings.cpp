/*
 * Shows one tree node per greeting slot of gRecFiles, each with child lines for the recording, its
 * state and its length, plus rule and description lines when rules are on. The buttons act on the
 * slot of the current node. Node keys "N<n>" and "N<n>C<k>" carry the slot and line, and
 * DecideGreetingIndex parses them back, falling back to the temporary slot. The first show builds
 * the tree. Each action changes gRecFiles and then calls UpdateGreetingNode and SelectGreetingNode
 * to refresh the texts and buttons.
 */
#include "mailbox_editor/settings_dialogs/dlgAdvGreetings.h"

#include "audio_media/SoundDevice.h"
#include "mailbox_editor/core/modFiles.h"
#include "mailbox_editor/core/modTLXGlobals.h"
#include "mailbox_editor/core/modTLXRecords.h"
#include "mailbox_editor/core/modUtils.h"
#include "mailbox_editor/settings_dialogs/dlgEditRule.h"
#include "mailbox_editor/settings_dialogs/dlgPlayRecord.h"
#include "mailbox_editor/settings_dialogs/modGreetingFiles.h"
#include "mailbox_editor/settings_dialogs/modRuleDialogs.h"
#include "platform/runtime/Format.h"
#include "platform/ui/MsgBox.h"
#include "platform/ui/WaitGuard.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPushButton>
#include <QStatusBar>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace tlx {

namespace {

// Item data role holding each node's key string.
constexpr int kKeyRole = Qt::UserRole;
// Slot used whenever there is no current node or its key does not parse.
constexpr int kTemporary = 11;
// Root nodes from top to bottom; the first is kTemporary, the slot Form_Load selects.
constexpr std::array<int, 12> kShownOrder = {11, 12, 13, 1, 2, 3, 4, 5, 6, 7, 8, 9};

// rootKey(3) is "N3" and childKey(3, 2) is "N3C2"; DecideGreetingIndex reads both forms.
QString rootKey(int n) {
  return QStringLiteral("N%1").arg(n);
}
QString childKey(int n, int k) {
  return QStringLiteral("N%1C%2").arg(n).arg(k);
}

} // namespace

dlgAdvGreetings::dlgAdvGreetings(QWidget *parent) : QDialog(parent) {
  setObjectName(QStringLiteral("dlgAdvGreetings"));
  // Only a title hint is requested, so the window gets no other title-bar buttons; with Escape
  // refused in keyPressEvent, Done closes it.
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
  setWindowTitle(QStringLiteral("Advanced Signatures & Greetings"));
  setSizeGripEnabled(true);

  TreeView1 = new QTreeWidget(this);
  TreeView1->setObjectName(QStringLiteral("TreeView1"));
  TreeView1->setHeaderHidden(true);
  TreeView1->setRootIsDecorated(true);
  const auto button = [](const char *caption, const char *name, QWidget *owner) {
    auto *b = new QPushButton(QString::fromLatin1(caption), owner);
    b->setObjectName(QString::fromLatin1(name));
    // Not auto-default, so Enter does not press whichever button has focus.
    b->setAutoDefault(false);
    return b;
  };
  Frame1 = new QGroupBox(QStringLiteral(" Recording "), this);
  Frame1->setObjectName(QStringLiteral("Frame1"));
  btnPlay = button("&Play", "btnPlay", Frame1);
  btnRecord = button("&Record", "btnRecord", Frame1);
  btnErase = button("&Erase", "btnErase", Frame1);
  btnToggleActive = button("&Mark Active", "btnToggleActive", Frame1);
  auto *frame = new QVBoxLayout(Frame1);
  for (QPushButton *b : {btnPlay, btnRecord, btnErase, btnToggleActive})
    frame->addWidget(b);
  btnDone = button("&Done", "btnDone", this);
  btnEdit = button("Edit Rule", "btnEdit", this);
  btnClear = button("&Clear Entry", "btnClear", this);
  ckbUseRules = new QCheckBox(QStringLiteral("&Use Rules"), this);
  ckbUseRules->setObjectName(QStringLiteral("ckbUseRules"));
  btnExpandAll = button("E&xpand All", "btnExpandAll", this);
  StatusBar1 = new QStatusBar(this);
  StatusBar1->setObjectName(QStringLiteral("StatusBar1"));

  auto *side = new QVBoxLayout;
  side->addWidget(Frame1);
  side->addWidget(ckbUseRules);
  for (QPushButton *b : {btnEdit, btnClear, btnExpandAll})
    side->addWidget(b);
  side->addStretch(1);
  side->addWidget(btnDone);
  auto *body = new QHBoxLayout;
  body->addWidget(TreeView1, 1);
  body->addLayout(side);
  auto *layout = new QVBoxLayout(this);
  layout->addLayout(body);
  layout->addWidget(StatusBar1);

  connect(btnPlay, &QPushButton::clicked, this, [this] { btnPlay_Click(); });
  connect(btnRecord, &QPushButton::clicked, this, [this] { btnRecord_Click(); });
  connect(btnErase, &QPushButton::clicked, this, [this] { btnErase_Click(); });
  connect(btnToggleActive, &QPushButton::clicked, this, [this] { btnToggleActive_Click(); });
  connect(btnDone, &QPushButton::clicked, this, [this] { accept(); });
  connect(btnEdit, &QPushButton::clicked, this, [this] { btnEdit_Click(); });
  connect(btnClear, &QPushButton::clicked, this, [this] { btnClear_Click(); });
  connect(btnExpandAll, &QPushButton::clicked, this, [this] { btnExpandAll_Click(); });
  // toggled also fires on a setChecked from code, which is why Form_Load blocks it and calls the
  // handler itself.
  connect(ckbUseRules, &QCheckBox::toggled, this, [this] { ckbUseRules_Click(); });
  connect(TreeView1, &QTreeWidget::itemClicked, this,
          [this](QTreeWidgetItem *item) { TreeView1_Click(item); });
  // Arrow keys move the current node too: the buttons follow it as they follow a click, but the
  // node stays where the keys put it, or they could never step into a recording's lines.
  connect(TreeView1, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem *item) {
    if (item == nullptr)
      return;
    // Only the slot matters here; the line number is discarded.
    int field = 0;
    ShowGreetingButtons(DecideGreetingIndex(field));
  });
  connect(TreeView1, &QTreeWidget::itemDoubleClicked, this,
          [this](QTreeWidgetItem *item) { TreeView1_DblClick(item); });
  // Laid out before it exists on the screen: a window never sized is created at the window
  // system's size (640x480) and only then resized to its layout, and the window manager can
  // hand that first size back after the window has shown. Showing lays it out again.
  adjustSize();
  setAttribute(Qt::WA_Resized, false);
}

// ---- texts and tests --------------------------------------------------------------------------

QString dlgAdvGreetings::strRecActive(int n) const {
  // ActiveInactiveText takes -1 for active and 0 for inactive.
  return ActiveInactiveText(gRecFiles[n].Active ? -1 : 0);
}

bool dlgAdvGreetings::bRecExists(int n) const {
  const RecFileInfo &rec = gRecFiles[n];
  return rec.NewRecording || (rec.OnServer && !rec.Deleted);
}

bool dlgAdvGreetings::RecordingExists(int n) const {
  const RecFileInfo &rec = gRecFiles[n];
  return rec.NewRecording || rec.RenamePending || (rec.OnServer && !rec.Deleted);
}

QString dlgAdvGreetings::strRecExists(int n) const {
  if (!bRecExists(n))
    return QStringLiteral("Not Recorded");
  return QStringLiteral("Recorded ") +
         plat::formatDate(gRecFiles[n].FileDate, QStringLiteral("mm/dd/yy hh:mm AMPM"));
}

QString dlgAdvGreetings::strRecDuration(int n) const {
  const std::int32_t size = gRecFiles[n].FileSize;
  // A size of zero or below gives "0 seconds" without dividing.
  if (size < 1)
    return QStringLiteral("0 seconds");
  // For example, 4500 bytes gives 1.5, shown as "1.5 seconds".
  const float seconds = static_cast<float>(size) / 3000.0F;
  return plat::formatNumber(seconds, QStringLiteral("#0.0")) + QStringLiteral(" seconds");
}

QString dlgAdvGreetings::strRecRule(int n) {
  const GreetingRule &r = gRecFiles[n].Rule;
  return r.Active ? QStringLiteral("Enabled; ") + ScheduleSummary(r) : QStringLiteral("Disabled");
}

// ---- tree -------------------------------------------------------------------------------------

QTreeWidgetItem *dlgAdvGreetings::Node(const QString &strKey) const {
  // Searches only the top level and its direct children, which is as deep as AddNode and AddChild
  // build.
  for (int i = 0; i < TreeView1->topLevelItemCount(); ++i) {
    QTreeWidgetItem *root = TreeView1->topLevelItem(i);
    if (root->data(0, kKeyRole).toString() == strKey)
      return root;
    for (int c = 0; c < root->childCount(); ++c)
      if (root->child(c)->data(0, kKeyRole).toString() == strKey)
        return root->child(c);
  }
  return nullptr;
}

QString dlgAdvGreetings::ChildText(int n, int k) const {
  switch (k) {
  case 1:
    return strRecExists(n);
  case 2:
    return QStringLiteral("State: ") + strRecActive(n);
  case 3:
    return QStringLiteral("Length: ") + strRecDuration(n);
  case 4:
    return QStringLiteral("Rule: ") + strRecRule(n);
  default:
    return QStringLiteral("Description: ") + gRecFiles[n].Rule.Description;
  }
}

void dlgAdvGreetings::AddChild(int n, int k, const QString &strText) {
  QTreeWidgetItem *root = Node(rootKey(n));
  // No-op when the slot has no root, and a line that already exists is not added twice.
  if (root == nullptr || Node(childKey(n, k)) != nullptr)
    return;
  auto *child = new QTreeWidgetItem(root, {strText});
  child->setData(0, kKeyRole, childKey(n, k));
}

void dlgAdvGreetings::AddNode(int n) {
  auto *root = new QTreeWidgetItem(TreeView1, {GetGreetingName(n)});
  root->setData(0, kKeyRole, rootKey(n));
  for (int k = 1; k <= 3; ++k)
    AddChild(n, k, ChildText(n, k));
}

void dlgAdvGreetings::UpdateGreetingNode(int n) {
  // Rule lines exist only for slots up to kRuleSlots while rules are on, so only those slots
  // refresh five lines.
  const int last = (n <= kRuleSlots && gAdvSettings.GreetingsAdvanced) ? 5 : 3;
  for (int k = 1; k <= last; ++k)
    if (QTreeWidgetItem *child = Node(childKey(n, k)))
      child->setText(0, ChildText(n, k));
}

void dlgAdvGreetings::ToggleRules() {
  for (int n = 1; n <= kRuleSlots; ++n) {
    for (int k = 4; k <= 5; ++k) {
      // Adding goes through AddChild, which skips existing lines; deleting a missing line deletes
      // nullptr, which does nothing.
      if (gAdvSettings.GreetingsAdvanced)
        AddChild(n, k, ChildText(n, k));
      else
        delete Node(childKey(n, k));
    }
  }
}

int dlgAdvGreetings::DecideGreetingIndex(int &intField) const {
  QTreeWidgetItem *item = TreeView1->currentItem();
  if (item == nullptr)
    return kTemporary;
  const QString key = item->data(0, kKeyRole).toString();
  const QString rest = key.mid(1);
  const int at = rest.indexOf(QLatin1Char('C'), 0, Qt::CaseInsensitive);
  bool ok = false;
  const int n = (at < 0 ? rest : rest.left(at)).toInt(&ok);
  // A slot outside 1..kRecFileSlots falls back to kTemporary.
  if (!ok || n < 1 || n > kRecFileSlots)
    return kTemporary;
  int field = 0;
  if (at >= 0) {
    field = rest.mid(at + 1).toInt(&ok);
    if (!ok)
      return kTemporary;
  }
  // intField is written only on success, so callers set it to 0 first.
  intField = field;
  return n;
}

void dlgAdvGreetings::SelectGreetingNode(int n) {
  QTreeWidgetItem *root = Node(rootKey(n));
  if (root != nullptr)
    TreeView1->setCurrentItem(root);
  // The buttons follow the slot even when it has no node.
  ShowGreetingButtons(n);
  if (root != nullptr)
    TreeView1->scrollToItem(root);
}

void dlgAdvGreetings::ShowGreetingButtons(int n) {
  // Play needs both a recording and a sound device; Erase needs only the recording.
  btnPlay->setEnabled(RecordingExists(n) && gbSoundDevice);
  btnErase->setEnabled(RecordingExists(n));
  btnRecord->setEnabled(gbSoundDevice);
  btnToggleActive->setText(gRecFiles[n].Active ? QStringLiteral("&Mark Inactive")
                                               : QStringLiteral("&Mark Active"));
  // Mark Active follows the file size, not RecordingExists.
  btnToggleActive->setEnabled(gRecFiles[n].FileSize != 0);
}

void dlgAdvGreetings::TreeView1_Click(QTreeWidgetItem *item) {
  TreeView1->setCurrentItem(item);
  int field = 0;
  // SelectGreetingNode moves the current node to the slot's root, so clicking a line selects its
  // greeting.
  SelectGreetingNode(DecideGreetingIndex(field));
}

void dlgAdvGreetings::TreeView1_DblClick(QTreeWidgetItem *item) {
  TreeView1->setCurrentItem(item);
  int field = 0;
  const int n = DecideGreetingIndex(field);
  bool acted = false;
  if (field == 1) {
    (bRecExists(n) ? btnPlay : btnRecord)->click();
    acted = true;
  } else if (field == 2 && RecordingExists(n)) {
    btnToggleActive->click();
    acted = true;
  } else if ((field == 4 || field == 5) && gAdvSettings.GreetingsAdvanced) {
    btnEdit->click();
    acted = true;
  }
  if (acted) {
    UpdateGreetingNode(n);
    SelectGreetingNode(n);
  }
}

// ---- opening and closing ----------------------------------------------------------------------

void dlgAdvGreetings::showEvent(QShowEvent *event) {
  // Built on the first show only, so later shows keep the tree as it is.
  if (!m_bLoaded) {
    m_bLoaded = true;
    Form_Load();
  }
  QDialog::showEvent(event);
}

void dlgAdvGreetings::Form_Load() {
  setWindowIcon(AppIcon());
  setWindowTitle(QStringLiteral("Advanced Signatures & Greetings -") + gstrMailboxCaption);
  m_bExpand = true;
  PositionThisForm(this, QStringLiteral("EditGreetingsAdv"), false);
  for (const int n : kShownOrder)
    AddNode(n);
  {
    // Signals are blocked while the box is set; the handler then runs once itself so the rule
    // lines match the setting.
    const QSignalBlocker block(ckbUseRules);
    ckbUseRules->setChecked(gAdvSettings.GreetingsAdvanced);
  }
  ckbUseRules_Click();
  TreeView1->setCurrentItem(TreeView1->topLevelItem(0));
  // Makes the temporary greeting's root current and sets the buttons for it.
  SelectGreetingNode(kTemporary);
}

void dlgAdvGreetings::done(int result) {
  // Every close goes through done, so the position is saved however the dialog ends.
  SaveThePositionThisForm(this, QStringLiteral("EditGreetingsAdv"));
  QDialog::done(result);
}

void dlgAdvGreetings::keyPressEvent(QKeyEvent *event) {
  // Done is the only way out.
  if (event->key() == Qt::Key_Escape)
    return;
  QDialog::keyPressEvent(event);
}

// ---- actions ----------------------------------------------------------------------------------

bool dlgAdvGreetings::GetRecFile(int n) {
  // The download runs with events flowing: the window's commands, which change or use the
  // slots' files, are refused meanwhile, a second download too.
  plat::ui::WaitGuard wait(this, QStringLiteral("greeting file"));
  // A false guard means another wait is running: nothing is downloaded and the caller gets false.
  if (!wait)
    return false;
  wait.disable({TreeView1, btnPlay, btnRecord, btnErase, btnToggleActive, btnDone, btnEdit,
                btnClear, btnExpandAll, ckbUseRules});
  return GetGreetingRecFile(n, StatusBar1);
}

void dlgAdvGreetings::btnPlay_Click() {
  if (!gbSoundDevice) {
    TellMissingSoundDevice(this);
    return;
  }
  int field = 0;
  const int n = DecideGreetingIndex(field);
  // A slot not on the server must already have its local file; one on the server is downloaded
  // first.
  if (!gRecFiles[n].OnServer) {
    if (!FileExists(RecLocalPath(n))) {
      plat::ui::msgBox(
          this, QStringLiteral("Error - Play should be disabled because file does not exist!"));
      SelectGreetingNode(n);
      return;
    }
  } else if (!GetRecFile(n)) {
    return;
  }
  dlgPlayRecord dlg(this);
  // Playback only: the play dialog is not allowed to record.
  dlg.bAllowRecord = false;
  dlg.strVoxFileName = RecLocalPath(n);
  dlg.strWaveFileName = RecWavePath(n);
  dlg.exec();
}

void dlgAdvGreetings::btnRecord_Click() {
  if (!gbSoundDevice) {
    TellMissingSoundDevice(this);
    return;
  }
  int field = 0;
  const int n = DecideGreetingIndex(field);
  // The node texts are refreshed only when RecordGreeting reports a recording, but the buttons
  // always are.
  if (RecordGreeting(n, this))
    UpdateGreetingNode(n);
  SelectGreetingNode(n);
}

void dlgAdvGreetings::btnErase_Click() {
  int field = 0;
  const int n = DecideGreetingIndex(field);
  RecFileInfo &rec = gRecFiles[n];
  // The slot is marked deleted and changed rather than dropped, and only the local copy is removed
  // now.
  rec.Changed = true;
  rec.Deleted = true;
  rec.NewRecording = false;
  rec.RenamePending = false;
  rec.FileSize = 0;
  rec.Active = false;
  QFile::remove(RecLocalPath(n));
  UpdateGreetingNode(n);
  SelectGreetingNode(n);
}

void dlgAdvGreetings::btnClear_Click() {
  // The rule back to its defaults, still marked as on the server or not; the recording as Erase.
  int field = 0;
  // The current node does not move, so the btnErase_Click below picks the same slot.
  GreetingRule &rule = gRecFiles[DecideGreetingIndex(field)].Rule;
  const bool bInDatabase = rule.InDatabase;
  ResetRuleSchedule(rule, QString());
  // ResetRuleSchedule may reset InDatabase, so its value from before the reset is restored.
  rule.InDatabase = bInDatabase;
  rule.Changed = true;
  btnErase_Click();
}

void dlgAdvGreetings::btnToggleActive_Click() {
  int field = 0;
  const int n = DecideGreetingIndex(field);
  RecFileInfo &rec = gRecFiles[n];
  // Without a recording, the button is disabled and nothing changes.
  if (!RecordingExists(n)) {
    btnToggleActive->setEnabled(false);
    return;
  }
  const QString cantGet =
      QStringLiteral("ToggleActive:  Can't get copy of host file to change status!");
  QString strLocal = RecLocalPath(n);
  // A failed download has told the user why.
  if (!QFileInfo::exists(strLocal) && rec.OnServer && !rec.Deleted && !GetRecFile(n))
    return;
  // Also reached after a download that returned without leaving the file.
  if (!QFileInfo::exists(strLocal)) {
    plat::ui::msgBox(this, cantGet, plat::ui::OKOnly | plat::ui::Exclamation);
    return;
  }
  const QFileInfo info(strLocal);
  const QString oldExtension = info.suffix();
  // A file with no extension is left as it is.
  if (oldExtension.isEmpty())
    return;
  // The prefix follows the current state and keeps the old extension's last character: an active
  // slot's "GR1" becomes "GD1", and an inactive slot's "GD1" becomes "GR1".
  const QString newExtension =
      (rec.Active ? QStringLiteral("GD") : QStringLiteral("GR")) + oldExtension.right(1);
  const QString newName = info.completeBaseName() + QLatin1Char('.') + newExtension;
  const QString newPath = info.dir().filePath(newName);
  // QFile::rename fails when the target exists, so any file already at the new name is removed
  // first.
  QFile::remove(newPath);
  if (!QFile::rename(strLocal, newPath))
    return;
  // The renamed file gets the recording's date back.
  StampFile(newPath, rec.FileDate);
  rec.FileName = newName;
  // RenamePending keeps RecordingExists true for the renamed file.
  rec.RenamePending = true;
  rec.Active = !rec.Active;
  rec.Changed = true;
  UpdateGreetingNode(n);
  SelectGreetingNode(n);
}

void dlgAdvGreetings::btnEdit_Click() {
  int field = 0;
  const int n = DecideGreetingIndex(field);
  if (!gAdvSettings.GreetingsAdvanced) {
    plat::ui::msgBox(this, QStringLiteral("Can't edit rules when 'Use Rules' is not checked!"));
    return;
  }
  // Slots above kRuleSlots (temporary, busy, internal) have no rule.
  if (n < 1 || n > kRuleSlots) {
    plat::ui::msgBox(
        this, QStringLiteral("Temporary, Busy, and Internal Greetings have no rules to edit!"));
    return;
  }
  dlgEditRule dlg(this);
  dlg.enumGreeting = n;
  dlg.exec();
  UpdateGreetingNode(n);
  SelectGreetingNode(n);
}

void dlgAdvGreetings::btnExpandAll_Click() {
  // m_bExpand is passed by reference, so ToggleExpandAll keeps track of the next direction.
  ToggleExpandAll(TreeView1, btnExpandAll, m_bExpand);
}

void dlgAdvGreetings::ckbUseRules_Click() {
  // The global setting changes as soon as the box is ticked, not at Done.
  gAdvSettings.GreetingsAdvanced = ckbUseRules->isChecked();
  btnEdit->setEnabled(ckbUseRules->isChecked());
  ToggleRules();
}

} // namespace tlx

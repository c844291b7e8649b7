#include "call_config/frmConfig.h"

#include "call_client/link/HoxConfigSchema.h"

#include "audio_media/MediaPanelControls.h"
#include "audio_media/SoundDevice.h"
#include "audio_media/clsAudioTools.h"
#include "audio_media/clsMMControl.h"
#include "call_client/link/HoxIcons.h"
#include "call_client/link/modMain.h"
#include "call_config/clsFTP.h"
#include "call_config/frmRecord.h"
#include "call_config/modConfigCopy.h"
#include "call_config/modKeptRecordings.h"
#include "call_config/modMain.h"
#include "call_config/modPromptRecord.h"
#include "platform/db/RecordsetModel.h"
#include "platform/fs/FileLock.h"
#include "platform/media/WaveDeviceCount.h"
#include "platform/runtime/Error.h"
#include "platform/ui/Events.h"
#include "platform/ui/MsgBox.h"
#include "platform/ui/ProgramEnd.h"
#include "platform/ui/StoredValues.h"
#include "platform/ui/Twips.h"
#include "platform/ui/WaitGuard.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QIdentityProxyModel>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScopeGuard>
#include <QScrollBar>
#include <QTabBar>
#include <QTabWidget>
#include <QTableView>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace hoxcfg {

using hox::CatErro;
using hox::CatSyst;
using hox::SrcClient;

namespace {

// Every entry of this window is logged under SrcClient with the procedure prefixed, so its source
// reads like "frmConfig.InitConfig".
void log(int category, const QString &text, const QString &procedure) {
  LogEvent(SrcClient, category, text, QStringLiteral("frmConfig.") + procedure);
}

// Builds the one-line error text that both the log and the message boxes use, so they read alike:
// ("Error Saving", 75, "Held") gives "Error Saving, Error: 75, Description: Held".
QString errorLine(const QString &what, int number, const QString &description) {
  return QStringLiteral("%1, Error: %2, Description: %3").arg(what).arg(number).arg(description);
}

// Names a new widget and hands the same pointer back, so creating, naming and storing a control
// fit in one expression; indexed names such as "cboAlertWav_2" follow the array slot the widget
// fills.
template <typename T> T *named(T *widget, const QString &name) {
  widget->setObjectName(name);
  return widget;
}

// The grids show a flag as "True" or "False".
class FlagColumns : public QIdentityProxyModel {
public:
  using QIdentityProxyModel::QIdentityProxyModel;
  // Only the displayed text of the Interactive and Priority columns changes; edit and other roles,
  // and any other column, pass through, so the model's stored numbers are what the code reads
  // back.
  QVariant data(const QModelIndex &index, int role) const override {
    const QVariant value = QIdentityProxyModel::data(index, role);
    // An invalid value (a Null in the recordset) passes through as a blank cell rather than
    // showing "False".
    if (role != Qt::DisplayRole || !value.isValid())
      return value;
    // The column is told by its header text, compared without regard to case; an identity proxy
    // keeps the source model's headers, so the recordset's field names decide it.
    const QString column = headerData(index.column(), Qt::Horizontal, Qt::DisplayRole).toString();
    if (column.compare(QLatin1String("Interactive"), Qt::CaseInsensitive) != 0 &&
        column.compare(QLatin1String("Priority"), Qt::CaseInsensitive) != 0)
      return value;
    // Any nonzero number shows "True" (1 or -1 alike); 0, and text that does not convert to a
    // number, show "False".
    return value.toInt() != 0 ? QStringLiteral("True") : QStringLiteral("False");
  }
};

// Captions wrap, so a long one breaks inside its layout cell instead of widening the window, whose
// size is fixed at the end of the constructor.
QLabel *caption(const QString &text, QWidget *parent) {
  auto *label = new QLabel(text, parent);
  label->setWordWrap(true);
  return label;
}

} // namespace

// The order is needed: every tab's controls exist before buildTabOrder lists them (the media
// panel's toolbar included), and the signals are connected only after all widgets are built.
frmConfig::frmConfig(QWidget *parent) : QDialog(parent) {
  setObjectName(QStringLiteral("frmConfig"));
  setWindowTitle(QStringLiteral("HOX Configuration Utility"));
  // A fixed-size dialog with only a title and a close box: there is no minimize or maximize
  // button, and the size is fixed at the end of the constructor.
  setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                 Qt::WindowCloseButtonHint);
  setWindowIcon(hox::HoxIcon(QStringLiteral("CONFIG")));
  auto *outer = new QVBoxLayout(this);
  SSTab1 = named(new QTabWidget(this), QStringLiteral("SSTab1"));
  outer->addWidget(SSTab1);
  const QStringList tabs{QStringLiteral("General"),      QStringLiteral("Alerts"),
                         QStringLiteral("Prompts"),      QStringLiteral("Actions"),
                         QStringLiteral("ACH Contacts"), QStringLiteral("Buttons")};
  // The page at index i carries the i-th title of tabs; SSTab1_Click and FirstControlOfTab read
  // the tab by this index.
  std::array<QWidget *, 6> pages{};
  for (int i = 0; i < 6; ++i) {
    pages[size_t(i)] = new QWidget(SSTab1);
    pages[size_t(i)]->setObjectName(QStringLiteral("SSTab1_%1").arg(i));
    SSTab1->addTab(pages[size_t(i)], tabs[i]);
  }
  buildGeneralTab(pages[0]);
  buildAlertsTab(pages[1]);
  buildPromptsTab(pages[2]);
  buildActionsTab(pages[3]);
  buildContactsTab(pages[4]);
  buildButtonsTab(pages[5]);

  auto *buttons = new QHBoxLayout;
  cmdOk =
      named(new QPushButton(QStringLiteral("Done (Save Changes)"), this), QStringLiteral("cmdOk"));
  cmdCancel = named(new QPushButton(QStringLiteral("Cancel (Lose Changes)"), this),
                    QStringLiteral("cmdCancel"));
  cmdApply = named(new QPushButton(QStringLiteral("Apply"), this), QStringLiteral("cmdApply"));
  // autoDefault is off so that Enter in a box does not press Done, Cancel or Apply; each button is
  // at least 1815 by 375 twips, turned to pixels for the screen.
  for (QPushButton *b : {cmdOk, cmdCancel, cmdApply}) {
    b->setAutoDefault(false);
    b->setMinimumSize(plat::ui::twipsToPixelsX(1815), plat::ui::twipsToPixelsY(375));
    buttons->addWidget(b);
  }
  buttons->addStretch();
  outer->addLayout(buttons);
  buildTabOrder();
  wireContactsTab();
  wirePromptsTab();

  connect(cmdOk, &QPushButton::clicked, this, &frmConfig::cmdOk_Click);
  connect(cmdCancel, &QPushButton::clicked, this, &frmConfig::cmdCancel_Click);
  connect(cmdApply, &QPushButton::clicked, this, &frmConfig::cmdApply_Click);
  // SSTab1_Click reads the current index itself, so the -1 it is given is not used.
  connect(SSTab1, &QTabWidget::currentChanged, this, [this](int) { SSTab1_Click(-1); });
  // A box that refuses its entry keeps the user on its tab, as it keeps the focus.
  SSTab1->tabBar()->installEventFilter(this);
  SSTab1->installEventFilter(this);
  // focusChanged is application-wide; onFocusChanged drops every move that is not inside this
  // window, and the destructor disconnects it before the window goes.
  connect(qApp, &QApplication::focusChanged, this, &frmConfig::onFocusChanged);

  // Stored values show whole; the boxes' limits restrain typing only.
  plat::ui::limitTypingOnly(this);
  // The window starts at 8565 by 6465 twips, is grown to the layout's size hint where the controls
  // need more, and is then fixed at that size.
  resize(plat::ui::twipsToPixelsX(8565), plat::ui::twipsToPixelsY(6465));
  setFixedSize(size().expandedTo(sizeHint()));
}

// The application-wide connection is dropped first, so no focus change reaches a window being
// destroyed; the global is cleared only while it still points to this window, leaving a newer
// window's pointer alone.
frmConfig::~frmConfig() {
  disconnect(qApp, &QApplication::focusChanged, this, &frmConfig::onFocusChanged);
  if (g_frmConfig == this)
    g_frmConfig = nullptr;
}

// ---------------------------------------------------------------------------------------------
// Building the tabs.

void frmConfig::buildGeneralTab(QWidget *page) {
  // General tab: the caller-ID checks, three disabled boxes showing the network settings, and the
  // program options.
  auto *layout = new QVBoxLayout(page);
  auto *cid = new QGroupBox(QStringLiteral(" Caller ID Options "), page);
  auto *cidLayout = new QVBoxLayout(cid);
  chkCIDAlways = named(
      new QCheckBox(
          QStringLiteral("Ask for caller ID on all calls. Caller will enter phone number."), cid),
      QStringLiteral("chkCIDAlways"));
  chkRecordAlways =
      named(new QCheckBox(
                QStringLiteral("Require all callers to record their name before transfer."), cid),
            QStringLiteral("chkRecordAlways"));
  cidLayout->addWidget(chkCIDAlways);
  cidLayout->addWidget(chkRecordAlways);
  layout->addWidget(cid);

  auto *net = new QGroupBox(QStringLiteral(" HOX Network Settings "), page);
  auto *netLayout = new QGridLayout(net);
  txtExtension = named(new QLineEdit(net), QStringLiteral("txtExtension"));
  txtExtension->setToolTip(QStringLiteral("Extension that was used during Login"));
  txtIPAddress = named(new QLineEdit(net), QStringLiteral("txtIPAddress"));
  txtIPAddress->setToolTip(QStringLiteral("IP address of the Selvane server"));
  txtIPPort = named(new QLineEdit(net), QStringLiteral("txtIPPort"));
  txtIPPort->setToolTip(QStringLiteral("TCP & UDP port used to talk to Selvane server"));
  netLayout->addWidget(caption(QStringLiteral("HOX client extension"), net), 0, 0);
  netLayout->addWidget(txtExtension, 1, 0);
  netLayout->addWidget(caption(QStringLiteral("Switchboard IP address"), net), 0, 1);
  netLayout->addWidget(txtIPAddress, 1, 1);
  netLayout->addWidget(caption(QStringLiteral("Switchboard IP port"), net), 0, 2);
  netLayout->addWidget(txtIPPort, 1, 2);
  // The network boxes show values but take no typing; InitConfig copies the extension and address
  // into g_strExtension and g_strSBIPAddress, which clsFTP logs on with.
  for (QLineEdit *box : {txtExtension, txtIPAddress, txtIPPort})
    box->setEnabled(false);
  layout->addWidget(net);

  auto *program = new QGroupBox(QStringLiteral(" Program Options "), page);
  auto *programLayout = new QGridLayout(program);
  auto *routing = new QGroupBox(QStringLiteral("Default Call Routing Mode"), program);
  auto *routingLayout = new QVBoxLayout(routing);
  const QStringList modes{QStringLiteral("NORM; send all calls to desktop."),
                          QStringLiteral("ACH; dispatch calls using ACH rules."),
                          QStringLiteral("PRI; only send priority callers to desktop."),
                          QStringLiteral("DND; send all calls to voicemail.")};
  // optRouting[i] is the i-th mode of the list above, from NORM at 0 to DND at 3.
  for (int i = 0; i < 4; ++i) {
    optRouting[size_t(i)] =
        named(new QRadioButton(modes[i], routing), QStringLiteral("optRouting_%1").arg(i));
    routingLayout->addWidget(optRouting[size_t(i)]);
  }
  programLayout->addWidget(routing, 0, 0, 4, 1);
  txtNoAnswer = named(new QLineEdit(QStringLiteral("0"), program), QStringLiteral("txtNoAnswer"));
  // Nine characters cap what can be typed; the value's range is checked by TimeOutCheck on Apply
  // and Done and by checkNumber on Done.
  txtNoAnswer->setMaxLength(9);
  txtNoAnswer->setToolTip(
      QStringLiteral("If a ringing call is not answered in the time it is sent to voicemail."));
  txtHold = named(new QLineEdit(QStringLiteral("0"), program), QStringLiteral("txtHold"));
  txtHold->setMaxLength(9);
  txtHold->setToolTip(
      QStringLiteral("If a call is on hold longer than this time then it is sent to voicemail."));
  programLayout->addWidget(caption(QStringLiteral("No answer timeout (seconds)"), program), 0, 1);
  programLayout->addWidget(txtNoAnswer, 0, 2);
  programLayout->addWidget(caption(QStringLiteral("Hold timeout (seconds)"), program), 1, 1);
  programLayout->addWidget(txtHold, 1, 2);
  chkSavePass = named(new QCheckBox(QStringLiteral("Save password (auto-login)."), program),
                      QStringLiteral("chkSavePass"));
  // The password check starts disabled; ApplyOptions disables it again whenever it is applied
  // unchecked.
  chkSavePass->setEnabled(false);
  chkExpandDetails =
      named(new QCheckBox(QStringLiteral("Expand call detail automatically."), program),
            QStringLiteral("chkExpandDetails"));
  chkAutoMin = named(
      new QCheckBox(QStringLiteral("Minimize HOX client when last call in queue is dispatched."),
                    program),
      QStringLiteral("chkAutoMin"));
  programLayout->addWidget(chkSavePass, 4, 0, 1, 3);
  programLayout->addWidget(chkExpandDetails, 5, 0, 1, 3);
  programLayout->addWidget(chkAutoMin, 6, 0, 1, 3);
  layout->addWidget(program);
  layout->addStretch();

  connect(chkCIDAlways, &QCheckBox::toggled, this, [this] { chkCIDAlways_Click(); });
  connect(chkRecordAlways, &QCheckBox::toggled, this, [this] { chkRecordAlways_Click(); });
  txtNoAnswer->installEventFilter(this);
  txtHold->installEventFilter(this);
}

// Alerts tab: four sound combos, each with its play button: slot 0 under the alert mode, 1 missed
// calls, 2 DND mode, 3 new voicemail.
void frmConfig::buildAlertsTab(QWidget *page) {
  auto *layout = new QVBoxLayout(page);
  auto *mode = new QGroupBox(QStringLiteral(" Inbound Call Alert Mode "), page);
  auto *modeLayout = new QGridLayout(mode);
  optAlertPopWav = named(
      new QRadioButton(QStringLiteral("Play inbound call alert and \"pop\" control screen"), mode),
      QStringLiteral("optAlertPopWav"));
  optAlertWav = named(new QRadioButton(QStringLiteral("Play inbound call alert only"), mode),
                      QStringLiteral("optAlertWav"));
  optAlertPop = named(new QRadioButton(QStringLiteral("\"Pop\" control screen only"), mode),
                      QStringLiteral("optAlertPop"));
  optAlertPopWav->setChecked(true);
  modeLayout->addWidget(optAlertPopWav, 0, 0, 1, 2);
  modeLayout->addWidget(optAlertWav, 1, 0, 1, 2);
  modeLayout->addWidget(optAlertPop, 2, 0, 1, 2);
  for (int i = 0; i < 4; ++i) {
    cboAlertWav[size_t(i)] = named(new QComboBox(page), QStringLiteral("cboAlertWav_%1").arg(i));
    cmdPlayAlert[size_t(i)] = named(new QPushButton(QStringLiteral("Play Alert"), page),
                                    QStringLiteral("cmdPlayAlert_%1").arg(i));
    // The play buttons start disabled; InitConfig enables them only once the wave sound device has
    // initialized.
    cmdPlayAlert[size_t(i)]->setEnabled(false);
    cmdPlayAlert[size_t(i)]->setAutoDefault(false);
    // The index is captured by value, so each button passes its own slot to cmdPlayAlert_Click.
    connect(cmdPlayAlert[size_t(i)], &QPushButton::clicked, this,
            [this, i] { cmdPlayAlert_Click(i); });
  }
  modeLayout->addWidget(caption(QStringLiteral("Inbound call alert file (*.wav)"), mode), 3, 0, 1,
                        2);
  modeLayout->addWidget(cboAlertWav[0], 4, 0);
  modeLayout->addWidget(cmdPlayAlert[0], 4, 1);
  layout->addWidget(mode);

  auto *extra = new QGroupBox(QStringLiteral(" Additional Alerts "), page);
  auto *extraLayout = new QGridLayout(extra);
  chkAlertPlayMissed = named(
      new QCheckBox(QStringLiteral("Play missed call alert in DND mode sound (*.wav)"), extra),
      QStringLiteral("chkAlertPlayMissed"));
  chkAlertPlayDND = named(new QCheckBox(QStringLiteral("Play DND mode alert sound (*.wav)"), extra),
                          QStringLiteral("chkAlertPlayDND"));
  chkAlertPlayMessage =
      named(new QCheckBox(QStringLiteral("Play new voicemail message alert sound (*.wav)"), extra),
            QStringLiteral("chkAlertPlayMessage"));
  txtAlertDNDTimeout =
      named(new QLineEdit(QStringLiteral("300"), extra), QStringLiteral("txtAlertDNDTimeout"));
  // Three characters let at most 999 be typed, the maximum the tooltip names.
  txtAlertDNDTimeout->setMaxLength(3);
  txtAlertDNDTimeout->setToolTip(QStringLiteral("DND Alert Mode Timer, Max Value is 999 Minutes."));
  for (QCheckBox *box : {chkAlertPlayMissed, chkAlertPlayDND, chkAlertPlayMessage})
    box->setChecked(true);
  extraLayout->addWidget(chkAlertPlayMissed, 0, 0, 1, 2);
  extraLayout->addWidget(cboAlertWav[1], 1, 0);
  extraLayout->addWidget(cmdPlayAlert[1], 1, 1);
  extraLayout->addWidget(chkAlertPlayDND, 2, 0, 1, 2);
  extraLayout->addWidget(cboAlertWav[2], 3, 0);
  extraLayout->addWidget(cmdPlayAlert[2], 3, 1);
  auto *timer = new QHBoxLayout;
  timer->addWidget(new QLabel(QStringLiteral("Play alert every"), extra));
  timer->addWidget(txtAlertDNDTimeout);
  timer->addWidget(new QLabel(QStringLiteral("minutes when DND mode is active."), extra));
  timer->addStretch();
  extraLayout->addLayout(timer, 4, 0, 1, 2);
  extraLayout->addWidget(chkAlertPlayMessage, 5, 0, 1, 2);
  extraLayout->addWidget(cboAlertWav[3], 6, 0);
  extraLayout->addWidget(cmdPlayAlert[3], 6, 1);
  layout->addWidget(extra);
  layout->addStretch();

  // An option chosen from code runs the handler when it changes; a click runs it every time,
  // the chosen option's too.
  for (QRadioButton *option : {optAlertPopWav, optAlertWav, optAlertPop}) {
    // toggled fires for the option turned off as well as the one turned on; only the one turned on
    // runs the handler, so a change runs it once.
    connect(option, &QRadioButton::toggled, this, [this](bool on) {
      if (on)
        optAlert_Click();
    });
    connect(option, &QRadioButton::clicked, this, [this] { optAlert_Click(); });
  }
  // Each check passes the slot of the combo it governs, 1 to 3, matching the layout above.
  connect(chkAlertPlayMissed, &QCheckBox::toggled, this, [this] { chkAlertPlay_Click(1); });
  connect(chkAlertPlayDND, &QCheckBox::toggled, this, [this] { chkAlertPlay_Click(2); });
  connect(chkAlertPlayMessage, &QCheckBox::toggled, this, [this] { chkAlertPlay_Click(3); });
  txtAlertDNDTimeout->installEventFilter(this);
}

// Prompts tab: the list of local wave prompts, the chosen prompt's read-only name and date, the
// media panel and three buttons that start disabled (InitConfig enables New Prompt once sound
// works).
void frmConfig::buildPromptsTab(QWidget *page) {
  auto *layout = new QGridLayout(page);
  flstPrompts = named(new QListWidget(page), QStringLiteral("flstPrompts"));
  txtPromptName = named(new QLineEdit(page), QStringLiteral("txtPromptName"));
  txtPromptName->setReadOnly(true);
  txtPromptDate = named(new QLineEdit(page), QStringLiteral("txtPromptDate"));
  txtPromptDate->setReadOnly(true);
  fmeMediaControl = named(new QGroupBox(page), QStringLiteral("fmeMediaControl"));
  media_panel::buildControls(fmeMediaControl);
  cmdNewPrompt =
      named(new QPushButton(QStringLiteral("New Prompt"), page), QStringLiteral("cmdNewPrompt"));
  cmdChangePrompt = named(new QPushButton(QStringLiteral("Change Prompt"), page),
                          QStringLiteral("cmdChangePrompt"));
  cmdDeletePrompt = named(new QPushButton(QStringLiteral("Delete Prompt"), page),
                          QStringLiteral("cmdDeletePrompt"));
  for (QPushButton *b : {cmdNewPrompt, cmdChangePrompt, cmdDeletePrompt}) {
    b->setEnabled(false);
    b->setAutoDefault(false);
  }
  layout->addWidget(caption(QStringLiteral("Prompt List"), page), 0, 0);
  layout->addWidget(flstPrompts, 1, 0, 6, 1);
  layout->addWidget(caption(QStringLiteral("Prompt Filename"), page), 0, 1);
  layout->addWidget(txtPromptName, 1, 1);
  layout->addWidget(caption(QStringLiteral("Date Recorded"), page), 2, 1);
  layout->addWidget(txtPromptDate, 3, 1);
  layout->addWidget(fmeMediaControl, 4, 1);
  auto *buttons = new QHBoxLayout;
  buttons->addWidget(cmdNewPrompt);
  buttons->addWidget(cmdChangePrompt);
  buttons->addWidget(cmdDeletePrompt);
  layout->addLayout(buttons, 7, 0, 1, 2);
  // The media panel builds its own controls, so its toolbar is found by name; it stays disabled
  // until InitConfig has a working sound device.
  if (auto *toolbar = fmeMediaControl->findChild<QToolBar *>(QStringLiteral("tlbMediaControl")))
    toolbar->setEnabled(false);
  // A prompt chosen with the arrow keys is selected as a click selects it. A click that moves
  // the selection runs the handler through that move; one on the selected prompt runs it itself.
  connect(flstPrompts, &QListWidget::currentRowChanged, this, [this](int row) {
    // A row of -1 (no current prompt, as when the list empties) runs nothing.
    if (row >= 0)
      flstPrompts_Click();
  });
  // The viewport's mouse presses are watched so eventFilter can note the row selected before the
  // press.
  flstPrompts->viewport()->installEventFilter(this);
  connect(flstPrompts, &QListWidget::itemClicked, this, [this](QListWidgetItem *item) {
    // A click on the prompt already selected moves no row, so currentRowChanged stays silent and
    // the handler runs here: with row 2 selected, a click on row 2 matches hoxRowAtPress and runs
    // it; a click on row 4 ran it through the row change, and 4 differs from the 2 noted at the
    // press.
    if (flstPrompts->row(item) == flstPrompts->property("hoxRowAtPress").toInt())
      flstPrompts_Click();
  });
}

// Creates a read-only grid showing a new recordset model through FlagColumns; the model is
// returned through the reference and owned by the grid, and callers move the grid onto their page.
// Whole rows are selected, one at a time, with rows 255 twips high and no row header.
QTableView *frmConfig::makeGrid(const QString &name, plat::db::RecordsetModel *&model) {
  auto *grid = new QTableView(this);
  grid->setObjectName(name);
  model = new plat::db::RecordsetModel(grid);
  auto *shown = new FlagColumns(grid);
  shown->setSourceModel(model);
  grid->setModel(shown);
  grid->setSelectionBehavior(QAbstractItemView::SelectRows);
  grid->setSelectionMode(QAbstractItemView::SingleSelection);
  grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
  // Tab and Ctrl+Tab are the window's (the next control, the next tab), not the grid's cells.
  grid->setTabKeyNavigation(false);
  grid->verticalHeader()->setDefaultSectionSize(plat::ui::twipsToPixelsY(255));
  grid->verticalHeader()->setVisible(false);
  return grid;
}

// Actions tab: the actions grid, the detail boxes for the chosen action and its three buttons.
void frmConfig::buildActionsTab(QWidget *page) {
  auto *layout = new QVBoxLayout(page);
  layout->addWidget(caption(QStringLiteral("Defined Actions"), page));
  gridActions = makeGrid(QStringLiteral("gridActions"), m_modelActions);
  gridActions->setParent(page);
  layout->addWidget(gridActions, 1);
  auto *detail = new QGroupBox(QStringLiteral(" Action Detail "), page);
  auto *grid = new QGridLayout(detail);
  txtActionName = named(new QLineEdit(detail), QStringLiteral("txtActionName"));
  cboActionFunction = named(new QComboBox(detail), QStringLiteral("cboActionFunction"));
  lblActionData =
      named(caption(QStringLiteral("Function Data"), detail), QStringLiteral("lblActionData"));
  cboActionData = named(new QComboBox(detail), QStringLiteral("cboActionData"));
  txtActionNumber = named(new QLineEdit(detail), QStringLiteral("txtActionNumber"));
  // The number box sits in the same layout cell as the data combo and starts hidden; the sort
  // check below starts hidden as well.
  txtActionNumber->hide();
  chkActionSortByNumber =
      named(new QCheckBox(QStringLiteral("Sort function data combo box by number"), detail),
            QStringLiteral("chkActionSortByNumber"));
  chkActionSortByNumber->hide();
  grid->addWidget(caption(QStringLiteral("Name of Action"), detail), 0, 0);
  grid->addWidget(txtActionName, 1, 0);
  grid->addWidget(caption(QStringLiteral("Function Performed"), detail), 0, 1);
  grid->addWidget(cboActionFunction, 1, 1);
  grid->addWidget(lblActionData, 0, 2);
  grid->addWidget(cboActionData, 1, 2);
  grid->addWidget(txtActionNumber, 1, 2);
  grid->addWidget(chkActionSortByNumber, 2, 2);
  layout->addWidget(detail);
  auto *buttons = new QHBoxLayout;
  cmdNewAction =
      named(new QPushButton(QStringLiteral("New Action"), page), QStringLiteral("cmdNewAction"));
  cmdSaveAction =
      named(new QPushButton(QStringLiteral("Save Changes"), page), QStringLiteral("cmdSaveAction"));
  cmdDeleteAction = named(new QPushButton(QStringLiteral("Delete Action"), page),
                          QStringLiteral("cmdDeleteAction"));
  for (QPushButton *b : {cmdNewAction, cmdSaveAction, cmdDeleteAction}) {
    b->setAutoDefault(false);
    buttons->addWidget(b);
  }
  layout->addLayout(buttons);

  connect(cmdNewAction, &QPushButton::clicked, this, &frmConfig::cmdNewAction_Click);
  // The focused box's validator runs before the save, so a save started while a box still holds
  // the focus checks that box's entry first; a refusal saves nothing.
  connect(cmdSaveAction, &QPushButton::clicked, this, [this] {
    if (ValidateFocus())
      cmdSaveAction_Click();
  });
  connect(cmdDeleteAction, &QPushButton::clicked, this, &frmConfig::cmdDeleteAction_Click);
  // Each pair ties two columns of the action (FIndex with Function, Interactive with Data) to the
  // widgets that edit them and the words used for the change; chosen starts false and is set by
  // the user's acts below.
  m_actionPairs[FunctionPair] = {QStringLiteral("FIndex"),
                                 QStringLiteral("Function"),
                                 {cboActionFunction},
                                 QStringLiteral("choose a function"),
                                 {},
                                 false};
  m_actionPairs[DataPair] = {QStringLiteral("Interactive"),
                             QStringLiteral("Data"),
                             {cboActionData, txtActionNumber},
                             QStringLiteral("change the data"),
                             {},
                             false};
  // currentIndexChanged fires for changes from code as well; while m_bLoading is set (InitConfig
  // clearing and filling the combo) the handler does not run.
  connect(cboActionFunction, &QComboBox::currentIndexChanged, this, [this] {
    if (m_bLoading)
      return;
    // Another function starts the data afresh.
    m_actionPairs[DataPair].chosen = true;
    cboActionFunction_Click();
  });
  // activated fires only when the user picks an item, never for setCurrentIndex from code, so
  // chosen records the user's picks alone.
  connect(cboActionFunction, &QComboBox::activated, this,
          [this] { m_actionPairs[FunctionPair].chosen = true; });
  connect(cboActionData, &QComboBox::activated, this,
          [this] { m_actionPairs[DataPair].chosen = true; });
  // textEdited, unlike textChanged, is not sent for setText from code, so loading a row's number
  // does not mark the data as chosen.
  connect(txtActionNumber, &QLineEdit::textEdited, this,
          [this] { m_actionPairs[DataPair].chosen = true; });
  connect(chkActionSortByNumber, &QCheckBox::clicked, this,
          &frmConfig::chkActionSortByNumber_Click);
  txtActionNumber->installEventFilter(this);
}

// ACH Contacts tab: the contacts grid, the detail boxes for the chosen contact and its three
// buttons.
void frmConfig::buildContactsTab(QWidget *page) {
  auto *layout = new QVBoxLayout(page);
  layout->addWidget(caption(QStringLiteral("ACH Contact Data"), page));
  gridContacts = makeGrid(QStringLiteral("gridContacts"), m_modelContacts);
  gridContacts->setParent(page);
  layout->addWidget(gridContacts, 1);
  auto *detail = new QGroupBox(QStringLiteral(" ACH Contact Detail "), page);
  auto *grid = new QGridLayout(detail);
  txtContactName = named(new QLineEdit(detail), QStringLiteral("txtContactName"));
  // Typing stops at 39 characters for the name and 30 for the number; a stored longer value still
  // shows whole (limitTypingOnly in the constructor).
  txtContactName->setMaxLength(39);
  txtContactNumber = named(new QLineEdit(detail), QStringLiteral("txtContactNumber"));
  txtContactNumber->setMaxLength(30);
  chkContactPriority = named(new QCheckBox(QStringLiteral("Priority caller"), detail),
                             QStringLiteral("chkContactPriority"));
  // Right to left puts the check box after its text, in line with the boxes beside it.
  chkContactPriority->setLayoutDirection(Qt::RightToLeft);
  cboContactPrompt = named(new QComboBox(detail), QStringLiteral("cboContactPrompt"));
  cboContactAction = named(new QComboBox(detail), QStringLiteral("cboContactAction"));
  grid->addWidget(caption(QStringLiteral("Name"), detail), 0, 0);
  grid->addWidget(txtContactName, 1, 0);
  grid->addWidget(caption(QStringLiteral("Phone Number"), detail), 0, 1);
  grid->addWidget(txtContactNumber, 1, 1);
  grid->addWidget(chkContactPriority, 1, 2);
  grid->addWidget(caption(QStringLiteral("Prompt"), detail), 2, 0);
  grid->addWidget(cboContactPrompt, 3, 0);
  grid->addWidget(caption(QStringLiteral("Action"), detail), 2, 1);
  grid->addWidget(cboContactAction, 3, 1, 1, 2);
  layout->addWidget(detail);
  auto *buttons = new QHBoxLayout;
  cmdNewContact = named(new QPushButton(QStringLiteral("New ACH Contact"), page),
                        QStringLiteral("cmdNewContact"));
  cmdSaveContact = named(new QPushButton(QStringLiteral("Save Changes"), page),
                         QStringLiteral("cmdSaveContact"));
  cmdDeleteContact = named(new QPushButton(QStringLiteral("Delete ACH Contact"), page),
                           QStringLiteral("cmdDeleteContact"));
  for (QPushButton *b : {cmdNewContact, cmdSaveContact, cmdDeleteContact}) {
    b->setAutoDefault(false);
    buttons->addWidget(b);
  }
  layout->addLayout(buttons);
}

// Buttons tab: the buttons grid, the read-only number, the label editor with a test button that
// only shows the label, and the prompt and action combos.
void frmConfig::buildButtonsTab(QWidget *page) {
  auto *layout = new QVBoxLayout(page);
  layout->addWidget(caption(QStringLiteral("Button Configuration"), page));
  gridButtons = makeGrid(QStringLiteral("gridButtons"), m_modelButtons);
  gridButtons->setParent(page);
  layout->addWidget(gridButtons, 1);
  auto *detail = new QGroupBox(QStringLiteral(" Button Detail "), page);
  auto *grid = new QGridLayout(detail);
  txtButtonNumber = named(new QLineEdit(detail), QStringLiteral("txtButtonNumber"));
  txtButtonNumber->setReadOnly(true);
  txtButtonLabel = named(new QPlainTextEdit(detail), QStringLiteral("txtButtonLabel"));
  // Tab moves the focus on instead of typing a tab character, so the label box keeps its place in
  // the tab order.
  txtButtonLabel->setTabChangesFocus(true);
  txtButtonLabel->setMaximumHeight(plat::ui::twipsToPixelsY(615));
  cmdButtonTest = named(new QPushButton(detail), QStringLiteral("cmdButtonTest"));
  cmdButtonTest->setToolTip(QStringLiteral("This button only shows how the label looks"));
  cmdButtonTest->setAutoDefault(false);
  cmdButtonTest->setMinimumHeight(plat::ui::twipsToPixelsY(615));
  cboButtonPrompt = named(new QComboBox(detail), QStringLiteral("cboButtonPrompt"));
  cboButtonAction = named(new QComboBox(detail), QStringLiteral("cboButtonAction"));
  grid->addWidget(caption(QStringLiteral("Number"), detail), 0, 0);
  grid->addWidget(txtButtonNumber, 1, 0);
  grid->addWidget(caption(QStringLiteral("Label"), detail), 0, 1);
  grid->addWidget(txtButtonLabel, 1, 1);
  grid->addWidget(cmdButtonTest, 1, 2);
  grid->addWidget(caption(QStringLiteral("Click button to see new label."), detail), 0, 2);
  grid->addWidget(caption(QStringLiteral("Prompt"), detail), 2, 0);
  grid->addWidget(cboButtonPrompt, 3, 0);
  grid->addWidget(caption(QStringLiteral("Action"), detail), 2, 1);
  grid->addWidget(cboButtonAction, 3, 1, 1, 2);
  layout->addWidget(detail);
  auto *buttons = new QHBoxLayout;
  cmdSaveButton = named(new QPushButton(QStringLiteral("Save Changes to Button"), page),
                        QStringLiteral("cmdSaveButton"));
  cmdDeleteButton = named(new QPushButton(QStringLiteral("Delete Button Configuration"), page),
                          QStringLiteral("cmdDeleteButton"));
  for (QPushButton *b : {cmdSaveButton, cmdDeleteButton}) {
    b->setAutoDefault(false);
    buttons->addWidget(b);
  }
  layout->addLayout(buttons);
  connect(cmdSaveButton, &QPushButton::clicked, this, &frmConfig::cmdSaveButton_Click);
  connect(cmdDeleteButton, &QPushButton::clicked, this, &frmConfig::cmdDeleteButton_Click);
  connect(cmdButtonTest, &QPushButton::clicked, this, &frmConfig::cmdButtonTest_Click);
  // A label of at most 30 characters, a line break counting as two; a longer stored label keeps
  // its own length as the limit.
  connect(txtButtonLabel, &QPlainTextEdit::textChanged, this, [this] {
    const QString text = txtButtonLabel->toPlainText();
    const qsizetype limit =
        std::max<qsizetype>(30, txtButtonLabel->property("storedLength").toLongLong());
    if (text.size() + text.count(QLatin1Char('\n')) <= limit)
      return;
    QString cut;
    qsizetype used = 0;
    for (const QChar c : text) {
      const int cost = c == QLatin1Char('\n') ? 2 : 1;
      if (used + cost > limit)
        break;
      used += cost;
      cut += c;
    }
    // Signals are blocked so the shortened text does not run this check again; setPlainText puts
    // the cursor at the start, so it is moved back to the end, where the user was typing.
    const QSignalBlocker block(txtButtonLabel);
    txtButtonLabel->setPlainText(cut);
    txtButtonLabel->moveCursor(QTextCursor::End);
  });
}

// The list sets the Tab order and, through TabIndexOf, the positions onFocusChanged compares; its
// order of tabs is not the tab widget's: Buttons comes before ACH Contacts and Prompts last,
// before the remaining controls.
void frmConfig::buildTabOrder() {
  m_tabOrder = {
      cmdOk, cmdCancel, cmdApply,
      // General
      chkCIDAlways, chkRecordAlways, optRouting[0], optRouting[1], optRouting[2], optRouting[3],
      txtNoAnswer, txtHold, chkSavePass, chkExpandDetails, chkAutoMin,
      // Alerts
      optAlertPopWav, optAlertWav, optAlertPop, cboAlertWav[0], cmdPlayAlert[0], chkAlertPlayMissed,
      cboAlertWav[1], cmdPlayAlert[1], chkAlertPlayDND, cboAlertWav[2], cmdPlayAlert[2],
      txtAlertDNDTimeout, chkAlertPlayMessage, cboAlertWav[3], cmdPlayAlert[3],
      // Actions
      gridActions, txtActionName, cboActionFunction, cboActionData, txtActionNumber,
      chkActionSortByNumber, cmdNewAction, cmdSaveAction, cmdDeleteAction,
      // Buttons
      gridButtons, txtButtonNumber, txtButtonLabel, cmdButtonTest, cboButtonPrompt, cboButtonAction,
      cmdSaveButton, cmdDeleteButton,
      // ACH Contacts
      gridContacts, txtContactName, txtContactNumber, chkContactPriority, cboContactPrompt,
      cboContactAction, cmdNewContact, cmdSaveContact, cmdDeleteContact,
      // Prompts (the chosen prompt's name and date after the list, so that Tab
      // reaches them before the tab's last button sends it on to Done)
      flstPrompts, txtPromptName, txtPromptDate, cmdNewPrompt, cmdChangePrompt, cmdDeletePrompt,
      // the rest
      SSTab1, txtExtension, txtIPAddress, txtIPPort};
  // The prompt player's keys follow the chosen prompt's boxes.
  if (auto *toolbar = fmeMediaControl->findChild<QToolBar *>(QStringLiteral("tlbMediaControl"))) {
    // The toolbar's own buttons, in their child order, go right after the date box and before New
    // Prompt; at++ keeps each after the one inserted before it.
    qsizetype at = m_tabOrder.indexOf(txtPromptDate) + 1;
    for (QToolButton *key : toolbar->findChildren<QToolButton *>(Qt::FindDirectChildrenOnly))
      m_tabOrder.insert(at++, key);
  }
  // Each control is chained to the one after it, so the whole list becomes the window's Tab
  // sequence.
  for (int i = 1; i < m_tabOrder.size(); ++i)
    setTabOrder(m_tabOrder[i - 1], m_tabOrder[i]);
}

// ---------------------------------------------------------------------------------------------
// Grids.

int frmConfig::GridRow(QTableView *grid) const {
  // Rows are counted from 1, and 0 means no current row: a current index on model row 2 gives 3.
  const QModelIndex current = grid->currentIndex();
  return current.isValid() ? current.row() + 1 : 0;
}

// The row is clamped to the grid: asking for row 7 of 5 rows selects row 5; row 0, or an empty
// grid, clears the selection. The selection model's signals are blocked, so this move does not run
// the grid's click handler; callers run it themselves.
void frmConfig::SetGridRow(QTableView *grid, int row) {
  const QSignalBlocker block(grid->selectionModel());
  if (row < 1 || grid->model()->rowCount() == 0) {
    grid->clearSelection();
    return;
  }
  row = std::min(row, grid->model()->rowCount());
  // The current column is kept, moved right past hidden columns so the current cell is a visible
  // one (the Actions grid hides its first column); the last column is taken even when hidden.
  int column = grid->currentIndex().isValid() ? grid->currentIndex().column() : 0;
  while (column < grid->model()->columnCount() - 1 && grid->isColumnHidden(column))
    ++column;
  grid->setCurrentIndex(grid->model()->index(row - 1, column));
  grid->selectRow(row - 1);
}

// Reloads the contacts from their recordset and puts the selection back on the same row number,
// clamped if rows went.
void frmConfig::RefreshContactsGrid() {
  const int row = GridRow(gridContacts);
  m_modelContacts->refresh();
  SetGridRow(gridContacts, row);
}

// The row is read before rebinding and is at least 1, so a grid bound for the first time selects
// its first row.
void frmConfig::bindGrid(QTableView *grid, plat::db::RecordsetModel *model, plat::db::Recordset *rs,
                         const QList<int> &percent) {
  const int row = std::max(1, GridRow(grid));
  {
    const QSignalBlocker block(grid->selectionModel());
    // Signals are blocked while the model takes the recordset, so the reset does not run the row
    // handler before the widths and row are set.
    model->setRecordset(rs);
    model->refresh();
  }
  // A page shown for the first time is laid out later: its width follows the tab control's.
  const int width =
      std::max(100, SSTab1->width() - 40 - grid->verticalScrollBar()->sizeHint().width());
  for (int i = 0; i < percent.size() && i < model->columnCount(); ++i) {
    // A share of 0 hides its column; columns past the share list, or shares past the model's
    // columns, are left as they are.
    grid->setColumnHidden(i, percent[i] == 0);
    if (percent[i] != 0)
      grid->setColumnWidth(i, int(std::lround(width * percent[i] / 100.0)));
  }
  SetGridRow(grid, row);
  // RowColChange and Click run the same handler; a click that changes the row runs it once.
  if (!grid->property("hoxWired").toBool()) {
    grid->setProperty("hoxWired", true);
    auto run = [this, grid] {
      if (grid == gridActions)
        gridActions_Click();
      else if (grid == gridButtons)
        gridButtons_Click();
      else if (grid == gridContacts)
        gridContacts_Click();
    };
    // A row change from a click, a key or code sets hoxChanged and runs the handler; the clicked
    // signal that follows a click's row change finds hoxChanged, clears it and skips, so such a
    // click runs the handler once.
    connect(grid->selectionModel(), &QItemSelectionModel::currentRowChanged, this, [grid, run] {
      grid->setProperty("hoxChanged", true);
      run();
    });
    // A click on the current row changes no row, so hoxChanged is false and the click itself runs
    // the handler.
    connect(grid, &QTableView::clicked, this, [grid, run] {
      if (grid->property("hoxChanged").toBool()) {
        grid->setProperty("hoxChanged", false);
        return;
      }
      run();
    });
  }
}

// ---------------------------------------------------------------------------------------------
// Load.

bool frmConfig::Form_Load() {
  // The global is set before InitConfig so other code can reach the window during the load;
  // m_bSave false means an unload before any Apply stores nothing.
  g_frmConfig = this;
  log(CatSyst, QStringLiteral("frmConfig Form Initialized"), QStringLiteral("Form_Load"));
  m_bSave = false;
  const bool loaded = InitConfig();
  RestoreFormPosition(this, QStringLiteral("frmConfig"));
  // A start that failed called KillApp, and Form_Unload sets m_ended, so such a window is not
  // shown; the splash screen closes either way.
  if (!KillAppPending() && !m_ended) {
    show();
    m_shown = true;
  }
  if (m_splash != nullptr) {
    m_splash->close();
    m_splash = nullptr;
  }
  return loaded;
}

bool frmConfig::InitConfig() {
  const QString procedure = QStringLiteral("InitConfig");
  // m_bLoading stays set through the whole load; the scope guard clears it on every way out, a
  // thrown error included.
  m_bLoading = true;
  auto loading = qScopeGuard([this] { m_bLoading = false; });
  try {
    // The local prompts are listed before the download and again after GetPrompts, and the General
    // tab is chosen with its signal blocked, then its handler is run once.
    PromptChangeState.clear();
    RefreshPromptList();
    {
      const QSignalBlocker block(SSTab1);
      SSTab1->setCurrentIndex(TabGeneral);
    }
    SSTab1_Click(-1);
    cboActionFunction->clear();
    cboActionFunction->addItems(hox::config::ActionFunctions());
    // The function combo is filled and left with nothing chosen.
    cboActionFunction->setCurrentIndex(-1);
    // A user who cancels while another program holds the configuration ends the start here;
    // KillApp has already run.
    if (!CopyWhileAnotherProgramMayHold())
      return false;
    // The copy's stamp is the database's as it was copied: a save tells a change made under
    // the editor by it.
    m_loadedConfig = {};
    // The stamp is read right after the copy; m_loadedConfig is emptied first so an earlier load's
    // baseline is not kept if the copy below fails.
    const QByteArray loadedStamp = ConfigStamp(g_strConfigCopyDB);
    log(CatSyst, QStringLiteral("Created Copy of Configuration Database"), procedure);
    m_cnConfig.open(g_strConfigCopyDB);
    log(CatSyst, QStringLiteral("Configuration Database Copy Opened"), procedure);
    // What a table lacks of a new configuration's rows (an empty table, a missing button, the
    // system action) is added to the copy, which only Apply or Done stores; other tables' odd
    // values are named with the Options' at the load.
    m_loadNotes.clear();
    // Each table goes through EnsureRows, whose additions are logged and gathered in m_loadNotes;
    // tables of one row skip ReadRows, whose notes name values read from the others.
    for (const hox::config::Table &table : hox::config::Tables()) {
      std::vector<hox::config::Note> lacking;
      if (hox::config::EnsureRows(m_cnConfig, table, &lacking)) {
        for (const hox::config::Note &note : lacking)
          log(CatErro, note.text() + QStringLiteral(", Using the Rows of a New Configuration"),
              procedure);
        m_loadNotes << hox::config::NotesList(lacking);
      }
      if (table.rows == hox::config::Table::Rows::One)
        continue;
      std::vector<hox::config::Note> notes;
      plat::db::Recordset rows = m_cnConfig.openRecordset(QLatin1String(table.name));
      hox::config::ReadRows(table, rows, &notes);
      for (const hox::config::Note &note : notes)
        log(CatErro, note.text() + QStringLiteral(", Shown as the Value of a New Configuration"),
            procedure);
      if (!notes.empty())
        m_loadNotes << hox::config::NotesList(notes);
    }
    // The Options table must hold a row: an empty one raises 3021, which the catch below turns
    // into a failed start.
    m_rsOptions =
        m_cnConfig.openRecordset(QStringLiteral("Options"), {}, plat::db::LockType::Optimistic);
    if (m_rsOptions.eof())
      throw plat::Error(3021, QStringLiteral("Either BOF or EOF is True, or the current record has "
                                             "been deleted."));
    // LoadOptions runs with m_bLoading cleared, so the handlers that test it act during it; the
    // flag is set again for the rest of the load.
    m_bLoading = false;
    LoadOptions();
    m_bLoading = true;
    m_rsActions =
        m_cnConfig.openRecordset(QStringLiteral("Actions"), {}, plat::db::LockType::Optimistic);
    m_rsButtons =
        m_cnConfig.openRecordset(QStringLiteral("Buttons"), {}, plat::db::LockType::Optimistic);
    // The grid lists the buttons by number, whatever order they are stored in.
    m_rsButtons.setSort(QStringLiteral("Number"));
    m_rsContacts =
        m_cnConfig.openRecordset(QStringLiteral("Contacts"), {}, plat::db::LockType::Optimistic);
    g_rsPositions =
        m_cnConfig.openRecordset(QStringLiteral("Positions"), {}, plat::db::LockType::Optimistic);
    // A missing column in Actions or Buttons raises 3265 before anything is downloaded, ending the
    // start.
    for (const char *column : {"Name", "Function", "Data", "Interactive", "FIndex"})
      if (m_rsActions.fieldIndex(QLatin1String(column)) < 0)
        throw plat::Error(3265, QStringLiteral("Item cannot be found in the collection "
                                               "corresponding to the requested name or ordinal."));
    for (const char *column : {"Number", "Label", "Prompt", "Action"})
      if (m_rsButtons.fieldIndex(QLatin1String(column)) < 0)
        throw plat::Error(3265, QStringLiteral("Item cannot be found in the collection "
                                               "corresponding to the requested name or ordinal."));

    // A close meanwhile would free the connection under the downloads: it waits for them.
    const plat::ui::WaitGuard wait(this);
    // A new data-service client is made for this load and given this window; per clsFTP, Logon,
    // the operations and Logoff follow in that order.
    m_objFTP = std::make_unique<clsFTP>();
    m_objFTP->setWindow(this);
    log(CatSyst, QStringLiteral("m_objFTP Object Initialized."), QStringLiteral("Initconfig"));
    m_rsCommandFiles = plat::db::Recordset::createDetached({QStringLiteral("Name")});
    // The client logs on with these globals by default, so they are taken from the boxes before
    // Logon.
    g_strExtension = txtExtension->text();
    g_strSBIPAddress = txtIPAddress->text();
    m_objFTP->Logon();
    m_objFTP->GetSLSysData();
    m_objFTP->GetCommandFiles(m_rsCommandFiles);
    m_objFTP->GetPrompts();
    m_objFTP->Logoff();
    // The list is refreshed so it shows the prompts GetPrompts just left in the Prompts folder;
    // prompts that could not be fetched are offered for deletion.
    RefreshPromptList();
    if (!m_objFTP->MissingPromptsWhy().empty())
      OfferToDeleteMissingPrompts(m_objFTP->MissingPromptsWhy());
    log(CatSyst, QStringLiteral("Retrieved All System Data from DataServer."), procedure);

    m_cnSysData.open(g_strCfgSysDataDB);
    log(CatSyst, QStringLiteral("System Database Opened"), procedure);
    m_rsTimeControls = m_cnSysData.openRecordset(
        QStringLiteral("SELECT Name, Desc FROM tmpTIMECTRL ORDER BY Name"));
    m_rsMenus =
        m_cnSysData.openRecordset(QStringLiteral("SELECT Name, Desc FROM tmpMENUS ORDER BY Name"));
    m_rsMailboxes = m_cnSysData.openRecordset(QStringLiteral(
        "SELECT Lastname, Firstname, Extension, Mailbox, Cos FROM tmpMBXEXT ORDER BY Lastname"));
    m_rsMailboxes.setSort(QStringLiteral("Extension"));
    m_lngMailbox = 0;
    m_strCOS.clear();
    // moveFirst runs only when the mailboxes hold records; the scan stops at the first row whose
    // trimmed extension equals the trimmed extension box.
    for (m_rsMailboxes.recordCount() > 0 ? m_rsMailboxes.moveFirst() : void(); !m_rsMailboxes.eof();
         m_rsMailboxes.moveNext()) {
      if (m_rsMailboxes.field(QStringLiteral("Extension")).toString().trimmed() ==
          txtExtension->text().trimmed()) {
        bool ok = false;
        // A mailbox that is not a number counts as 0, and so does no matching row; either way the
        // check below ends the start with 9999.
        m_lngMailbox =
            m_rsMailboxes.field(QStringLiteral("Mailbox")).toString().trimmed().toInt(&ok);
        if (!ok)
          m_lngMailbox = 0;
        m_strCOS = m_rsMailboxes.field(QStringLiteral("Cos")).toString().trimmed();
        break;
      }
    }
    if (m_lngMailbox == 0)
      throw plat::Error(9999,
                        QStringLiteral("User Configuration is Missing a MailBox Assignment."));
    // The first Actions row in the recordset's order takes the mailbox number as its Data, written
    // into the working copy.
    m_rsActions.moveFirst();
    m_rsActions.setField(QStringLiteral("Data"), QString::number(m_lngMailbox));
    m_rsActions.update();
    // The rows as the load leaves them: what the user changes is told from them.
    {
      // The baseline copy is taken after EnsureRows and the mailbox write, so these load-time
      // changes do not count as the user's; when the copy fails, base stays empty and
      // StoreAccepted reads the stored database instead.
      const QString base = g_strConfigCopyDB + QStringLiteral(".loaded");
      QFile::remove(base);
      if (QFile::copy(g_strConfigCopyDB, base)) {
        QFile::setPermissions(base, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        m_loadedConfig = {loadedStamp, base, PromptFiles()};
      }
    }

    // 99 holds when the user has no class of service or its General text has no "Ro".
    m_lngDialRestriction = 99;
    if (!m_strCOS.isEmpty()) {
      // The name goes in as a parameter, never into the statement's text.
      m_rsCOS = m_cnSysData.openRecordset(
          QStringLiteral("SELECT Name, General FROM tmpCOS WHERE Name = ?"), {m_strCOS});
      if (m_rsCOS.eof())
        throw plat::Error(3021,
                          QStringLiteral("Either BOF or EOF is True, or the current record has "
                                         "been deleted."));
      const QString general = m_rsCOS.field(QStringLiteral("General")).toString();
      const int at = general.indexOf(QLatin1String("Ro"));
      if (at >= 0) {
        bool ok = false;
        // The two characters after "Ro" are read: "Ro 5" gives " 5", trimmed to 5; "Ro12" gives
        // 12; "Ro" at the end, or "Rox", gives no number and so 99.
        const int restriction = general.mid(at + 2, 2).trimmed().toInt(&ok);
        // Characters after "Ro" that are no number give the default, as HoxClient does.
        m_lngDialRestriction = ok ? restriction : 99;
      }
    }

    // Without a wave output device the start still succeeds: the prompt buttons, toolbar and play
    // buttons stay disabled.
    if (plat::media::waveOutDeviceCount() < 1) {
      g_bSoundDevice = false;
      TellMissingSoundDevice(this);
      log(CatSyst, QStringLiteral("System could not find a WAV Sound Device"), procedure);
      if (!KeptRecordings().empty())
        log(CatSyst, QStringLiteral("Recordings Kept, Offered Again Once There is a Sound Device"),
            procedure);
      return true;
    }
    g_bSoundDevice = true;
    m_objMMControl = std::make_unique<clsMMControl>();
    // A device that fails to initialize is dropped and the user told; the start still succeeds,
    // without sound.
    if (!m_objMMControl->Initialize(this)) {
      g_bSoundDevice = false;
      m_objMMControl.reset();
      log(CatErro, QStringLiteral("Unable to initialize WAV sound device"), procedure);
      plat::ui::msgBox(this, QStringLiteral("Unable to initialize WAV sound device."),
                       plat::ui::Critical, QStringLiteral("Sound Device Error"));
      return true;
    }
    log(CatSyst, QStringLiteral("Sound Board Initialized"), procedure);
    // Only with a working device are New Prompt, the player's toolbar and the four play buttons
    // enabled.
    cmdNewPrompt->setEnabled(true);
    if (auto *toolbar = fmeMediaControl->findChild<QToolBar *>(QStringLiteral("tlbMediaControl")))
      toolbar->setEnabled(true);
    for (QPushButton *play : cmdPlayAlert)
      play->setEnabled(true);
    // Recordings a failed save kept, in this start or an earlier one (one the server may hold
    // already, or a damaged one, named so): New Prompt offers each again.
    if (const std::vector<KeptRecording> kept = KeptRecordings(); !kept.empty()) {
      QStringList names;
      for (const KeptRecording &k : kept)
        names << KeptRecordingLabel(k);
      log(CatSyst, QStringLiteral("Recordings Kept: ") + names.join(QStringLiteral(", ")),
          procedure);
      plat::ui::msgBox(this,
                       QStringLiteral("These recordings could not be stored on the DataServer "
                                      "before and are kept:\r\n") +
                           MessageList(names, QStringLiteral("Recordings Kept")) +
                           QStringLiteral("\r\nNew Prompt offers each again: Save stores it, "
                                          "Cancel asks whether to let it go."),
                       plat::ui::Information, QStringLiteral("Recordings Kept"));
    }
    return true;
  } catch (const plat::Error &e) {
    // Any error of the load is kept in the globals, told and logged; m_bSave false and exit code 1
    // make the unload store nothing and end the program as failed.
    hox::g_lngErrNumber = e.number();
    hox::g_strErrDescription = e.description();
    plat::ui::msgBox(
        this,
        QStringLiteral("Error Initializing Configuration, Program Terminating!\r\nSee Log "
                       "File for Details."),
        plat::ui::Critical, QStringLiteral("Application Error"));
    log(CatErro,
        errorLine(QStringLiteral("Error Initializing Configuration"), e.number(), e.description()),
        procedure);
    m_bSave = false;
    m_exitCode = 1; // a start that failed is no success to whoever started the program
    KillApp();
    return false;
  }
}

// True once the copy is made; false when the user cancels while the database is held, after which
// the start is ended with exit code 1.
bool frmConfig::CopyWhileAnotherProgramMayHold() {
  // Another program storing the configuration (HoxClient's exit, an import) past the wait: the
  // user waits for it or ends the start, told why; nothing has been read or written.
  if (RetryWhileHeld([] { MakeConfigCopy(hox::g_strConfigDB, g_strConfigCopyDB); },
                     QStringLiteral("Configuration Not Opened Yet"),
                     QStringLiteral("The configuration cannot be opened until it has finished. "
                                    "Retry opens it; Cancel ends HoxConfig."),
                     QStringLiteral("InitConfig")))
    return true;
  log(CatSyst, QStringLiteral("Configuration Held by Another Program, Start Cancelled"),
      QStringLiteral("InitConfig"));
  m_exitCode = 1; // nothing was done: no success to whoever started the program
  KillApp();
  return false;
}

void frmConfig::RefreshPromptList() {
  // The chosen prompt is remembered by its text and chosen again only if a file of exactly that
  // name is still listed; the list is refilled with signals blocked, so no click handler runs.
  const QString selected =
      flstPrompts->currentItem() != nullptr ? flstPrompts->currentItem()->text() : QString();
  const QSignalBlocker block(flstPrompts);
  flstPrompts->clear();
  QDir dir(hox::g_strPromptPath);
  QStringList prompts =
      dir.entryList({QStringLiteral("*.wav")}, QDir::Files, QDir::Name | QDir::IgnoreCase);
  // Sorted by name without regard to case, and without the recorder's work files.
  prompts.removeIf(&frmRecord::IsWorkFile);
  flstPrompts->addItems(prompts);
  const auto found = flstPrompts->findItems(selected, Qt::MatchExactly);
  if (!found.isEmpty())
    flstPrompts->setCurrentItem(found.first());
  MarkUnconfirmedPrompts(flstPrompts);
}

// The prompt names in the list's order, used for the rule context and the prompt combos.
QStringList frmConfig::PromptFiles() const {
  QStringList names;
  for (int i = 0; i < flstPrompts->count(); ++i)
    names << flstPrompts->item(i)->text();
  return names;
}

// ---------------------------------------------------------------------------------------------
// Apply, Done, Cancel, close.

void frmConfig::cmdApply_Click() {
  // The checks run in order and stop at the first refusal: the focused box, the three time-out
  // boxes, the rules of every row; only then is the Options row written.
  if (ValidateFocus() && OptionsBoxesAccepted() && StoreAccepted())
    ApplyOptions();
}

// Only the first refusal is shown; the focus goes to the box the boxes list pairs with its column,
// and a column with no box moves no focus.
bool frmConfig::RowAccepted(const QString &table, const hox::config::RowValues *stored,
                            const hox::config::RowValues &values,
                            const QList<std::pair<QString, QWidget *>> &boxes) {
  const std::vector<hox::config::Refusal> refused = hox::config::ChangeRefusals(
      *hox::config::TableNamed(table), stored, values, RuleContextNow());
  if (refused.empty())
    return true;
  plat::ui::msgBox(this, refused.front().text, plat::ui::Question,
                   QStringLiteral("Error Updating Configuration"));
  for (const auto &[column, box] : boxes)
    if (column == refused.front().column)
      box->setFocus();
  return false;
}

// Takes the column names from like and the values from rs's current record; at BOF or EOF every
// value is Null.
hox::config::RowValues frmConfig::CurrentRow(const plat::db::Recordset &rs,
                                             const hox::config::RowValues &like) {
  hox::config::RowValues row;
  for (auto it = like.cbegin(); it != like.cend(); ++it)
    row.insert(it.key(), rs.eof() || rs.bof() ? QVariant() : rs.field(it.key()));
  return row;
}

hox::config::RuleContext frmConfig::RuleContextNow() const {
  return {m_lngDialRestriction, PromptFiles()};
}

bool frmConfig::StoreAccepted() {
  const QString procedure = QStringLiteral("StoreAccepted");
  // Every prompt a row names is read on the server first, in one read: one another program
  // deleted there meanwhile, or one whose change is not confirmed, may be gone.
  QStringList gone;
  // A read of the server that fails stops Apply or Done here; prompts found gone are logged and
  // named in the refusal message below.
  if (!SettlePromptsNamed(*this, false, &gone))
    return false;
  if (!gone.isEmpty())
    log(CatErro,
        QStringLiteral("Prompts Named by Rows No Longer on the DataServer: ") +
            gone.join(QStringLiteral("; ")),
        procedure);
  try {
    // What the session changed, against the rows as loaded (or the file, when they were not
    // kept): a value the load found refused and the user left alone stays as stored.
    plat::db::Connection loaded;
    // The baseline is judged with the prompts listed at the load, the working copy with those
    // listed now, so only refusals the session brought in hold the store.
    loaded.open(m_loadedConfig.base.isEmpty() ? hox::g_strConfigDB : m_loadedConfig.base);
    hox::config::RuleContext atLoad = RuleContextNow();
    atLoad.prompts = m_loadedConfig.prompts;
    const std::vector<hox::config::Refusal> refused =
        hox::config::WriteRefusals(hox::config::ReadStore(loaded), atLoad,
                                   hox::config::ReadStore(m_cnConfig), RuleContextNow());
    if (refused.empty())
      return true;
    // The refusal lines go to the log on one line, their line breaks replaced by ", ".
    log(CatErro,
        QStringLiteral("Configuration Not Stored, Values Refused: ") +
            hox::config::RefusalLines(refused).replace(QStringLiteral("\r\n"),
                                                       QStringLiteral(", ")),
        procedure);
    // Why a prompt shown a moment ago does not exist: the server no longer holds it.
    const QString why =
        gone.isEmpty()
            ? QString()
            : QStringLiteral("These prompts are no longer on the DataServer (deleted there while "
                             "this window was open), and their copies here were removed:\r\n") +
                  MessageList(gone, QStringLiteral("Prompts No Longer on the DataServer")) +
                  QStringLiteral("\r\n\r\n");
    plat::ui::msgBox(this,
                     why +
                         QStringLiteral("These values cannot be stored; change them, then try "
                                        "again:\r\n") +
                         hox::config::RefusalLines(refused),
                     plat::ui::Exclamation, QStringLiteral("Error Updating Configuration"));
    return false;
  } catch (const plat::Error &e) {
    ReportError(procedure, QStringLiteral("Error Checking Configuration"), e.number(),
                e.description());
    return false;
  }
}

bool frmConfig::OptionsBoxesAccepted() {
  // Apply stores every box of the General and Alerts tabs, not only the one that has the focus:
  // a refused entry anywhere holds it (one refusal, the focus back in that box).
  for (QLineEdit *box : {txtNoAnswer, txtHold, txtAlertDNDTimeout})
    if (!TimeOutCheck(box, box == txtHold))
      return false;
  return true;
}

// Compares each box value with m_optionsShown and writes only those that differ: a no-answer
// time-out shown as 30 and now 45 is written, an untouched hold time-out is not, keeping a Null
// stored as Null.
bool frmConfig::ApplyOptions() {
  const QString procedure = QStringLiteral("cmdApply_Click");
  QApplication::setOverrideCursor(Qt::WaitCursor);
  auto restore = qScopeGuard([] { QApplication::restoreOverrideCursor(); });
  try {
    // Only what the user changed since the load or the last Apply is written: a value read and
    // not edited goes back as it was stored (a Null stays Null).
    const QVariantMap now = OptionsFromBoxes();
    for (auto it = now.cbegin(); it != now.cend(); ++it)
      if (it.value() != m_optionsShown.value(it.key()))
        m_rsOptions.setField(it.key(), it.value());
    // Unchecking a saved password that was on at the last Apply writes " " as the password.
    if (!chkSavePass->isChecked()) {
      if (m_optionsShown.value(QStringLiteral("SavePass")).toInt() != 0)
        m_rsOptions.setField(QStringLiteral("Password"), QStringLiteral(" "));
      chkSavePass->setEnabled(false);
    }
    // update runs only when a field was set; m_optionsShown then takes the applied values, so the
    // next Apply compares against them.
    if (m_rsOptions.editMode() != plat::db::EditMode::None)
      m_rsOptions.update();
    m_optionsShown = now;
    // From here the unload stores the working copy.
    m_bSave = true;
    log(CatSyst, QStringLiteral("Database Flagged to be Saved."), procedure);
  } catch (const plat::Error &e) {
    // On a failure the wait cursor is restored before the message box, so the box does not show
    // under it, and the half-made edit is dropped.
    restore.dismiss();
    QApplication::restoreOverrideCursor();
    m_rsOptions.discardEdit();
    ReportError(procedure, QStringLiteral("Error Updating Configuration"), e.number(),
                e.description());
    return false;
  }
  return true;
}

void frmConfig::cmdOk_Click() {
  if (!ValidateFocus() || !OptionsBoxesAccepted())
    return;
  // A stored time-out outside the range its column takes when typed is put to the user, never
  // replaced.
  const hox::config::Table &options = *hox::config::TableNamed(QStringLiteral("Options"));
  // Each time-out box is checked against its column's entry range, read from the Options table's
  // rules; a range the user declines stops Done.
  const std::tuple<QLineEdit *, const char *, const char *> numbers[] = {
      {txtNoAnswer, "NoAnswerTimeOut", "No answer timeout"},
      {txtHold, "HoldTimeOut", "Hold timeout"},
      {txtAlertDNDTimeout, "DNDAlertTimer", "DND alert timer"}};
  for (const auto &[box, column, name] : numbers) {
    const hox::config::Column &range = *hox::config::ColumnNamed(options, QLatin1String(column));
    if (plat::ui::checkNumber(box, int(range.entryLow), int(range.entryHigh),
                              QLatin1String(name)) == plat::ui::NumberCheck::Declined)
      return;
  }
  if (!StoreAccepted())
    return;
  // A failed Apply keeps the window and the edits for another try.
  if (!ApplyOptions() || m_unloaded)
    return;
  // The store needs the configuration's lock: while another program holds it the window waits,
  // and when it cannot be had the window stays with the session's work.
  if (!TakeStoreLock()) {
    if (plat::ui::WaitGuard::closePending(this) || m_unloaded)
      return; // the user closed the window meanwhile: the close asks
    log(CatErro,
        QStringLiteral("Configuration Not Stored, Held by Another Program: ") +
            QDir::toNativeSeparators(hox::g_strConfigDB),
        QStringLiteral("cmdOk_Click"));
    plat::ui::msgBox(this,
                     QStringLiteral("Another program is using the configuration (%1) and did not "
                                    "let it go, so your changes could not be stored. Nothing was "
                                    "stored: the window stays open with your changes; press Done "
                                    "to try again once the other program is done.")
                         .arg(QDir::toNativeSeparators(hox::g_strConfigDB)),
                     plat::ui::Exclamation, QStringLiteral("Configuration Update"));
    return;
  }
  // close runs closeEvent, which finds the lock already held and goes straight to the unload.
  close();
}

// The lock, once held, is kept in m_storeLock until reset, so a second call returns at once; a
// timeout of 0 tries the lock once without waiting.
bool frmConfig::TakeStoreLock() {
  if (m_storeLock)
    return true;
  const QString path = plat::fs::FileLock::beside(hox::g_strConfigDB);
  const auto take = [this, &path] {
    auto lock = std::make_unique<plat::fs::FileLock>(path, 0);
    if (lock->locked())
      m_storeLock = std::move(lock);
    return m_storeLock != nullptr;
  };
  if (take())
    return true;
  // Another program holds it: the window waits as long as a writer may hold it, its close (or
  // Escape) cutting the wait short.
  bool cut = false;
  plat::ui::WaitGuard wait(this, {}, [&cut] { cut = true; });
  // While the wait runs, Done, Apply and Cancel are disabled; waitFor tries the lock again until
  // it is had, the wait is cut or StoreLockWaitMs passes.
  wait.disable({cmdOk, cmdApply, cmdCancel});
  plat::ui::waitFor(
      this, [&] { return cut || take(); }, StoreLockWaitMs());
  return m_storeLock != nullptr;
}

bool frmConfig::RetryWhileHeld(const std::function<void()> &work, const QString &notYet,
                               const QString &text, const QString &procedure) {
  // held is the text a lock failure carries for this database; only error 75 whose description
  // contains it counts as another program holding the file.
  const QString shown = QDir::toNativeSeparators(hox::g_strConfigDB);
  const QString held =
      plat::fs::FileLock::heldText(shown, plat::fs::FileLock::beside(hox::g_strConfigDB));
  for (;;) {
    try {
      work();
      return true;
    } catch (const plat::Error &e) {
      // Any other error, or a program end in progress, goes to the caller; after Retry the work
      // runs again from its start.
      if (e.number() != 75 || !e.description().contains(held) || plat::ui::ProgramEnd::pending())
        throw;
      log(CatErro, notYet + QStringLiteral(", Held by Another Program: ") + shown, procedure);
      if (plat::ui::msgBox(this, held + QStringLiteral("\r\n") + text,
                           plat::ui::RetryCancel | plat::ui::Exclamation,
                           QStringLiteral("Configuration in Use")) != plat::ui::Retry)
        return false;
    }
  }
}

std::optional<SaveOutcome> frmConfig::SaveWhileAnotherProgramMayHold(const SaveRules &rules) {
  // Another program took the configuration while a question was open: the user is told and
  // tries again (nothing is lost meanwhile: the working copy stays), or lets the changes go.
  SaveOutcome saved;
  // saved holds the outcome of the attempt that succeeded; an attempt that throws lets go of the
  // lock first, so the Retry question does not hold the file.
  const bool stored = RetryWhileHeld(
      [&] {
        try {
          saved = SaveConfigCopy(g_strConfigCopyDB, hox::g_strConfigDB, m_bSavePassAtLoad,
                                 m_loadedConfig, rules);
        } catch (...) {
          m_storeLock.reset();
          throw;
        }
      },
      QStringLiteral("Configuration Not Stored Yet"),
      QStringLiteral("Your changes to the configuration (%1) are not stored yet. Retry stores "
                     "them; Cancel closes without storing them.")
          .arg(QDir::toNativeSeparators(hox::g_strConfigDB)),
      QStringLiteral("Form_Unload"));
  // nullopt means the user chose Cancel and nothing was stored.
  if (stored)
    return saved;
  log(CatErro,
      QStringLiteral("Configuration Not Stored, Held by Another Program, Closed Without Storing"),
      QStringLiteral("Form_Unload"));
  return std::nullopt;
}

void frmConfig::SettleBeforeStore() {
  // A prompt a row names whose change is not confirmed is read on the server first, as Done and
  // Apply do; before the configuration's lock is taken, which no read of the server holds.
  if (!m_bSave || m_settledForStore)
    return;
  // The flag makes the read happen once per close, though closeEvent and Form_Unload both call
  // this; a failed read is only logged and the store goes on.
  m_settledForStore = true;
  try {
    SettlePromptsNamed(*this, true);
  } catch (const plat::Error &e) {
    log(CatErro,
        errorLine(QStringLiteral("Error Reading Prompts Not Confirmed"), e.number(),
                  e.description()),
        QStringLiteral("Form_Unload"));
  }
}

void frmConfig::cmdCancel_Click() {
  // Cancel loses the edits by design: a box holding refused text never keeps the user in.
  close();
}

void frmConfig::ReportError(const QString &procedure, const QString &what, int number,
                            const QString &description) {
  hox::g_lngErrNumber = number;
  hox::g_strErrDescription = description;
  log(CatErro, errorLine(what, number, description), procedure);
  // Ending here would drop what the session applied: the user is told what was not done and
  // goes on; only a failed start ends the program.
  plat::ui::msgBox(this,
                   errorLine(what, number, description) +
                       QStringLiteral("\r\nThis was not done; the window stays open and your "
                                      "other changes are kept.\r\nSee Log File for Details."),
                   plat::ui::Critical, QStringLiteral("Application Error"));
}

// QDialog::reject would close the window on Escape; this one does nothing.
void frmConfig::reject() {
  // Escape: the window has no cancel button; it closes only through Done, Cancel or its close box.
}

void frmConfig::closeEvent(QCloseEvent *event) {
  if (!m_unloaded) {
    SettleBeforeStore();
    // The user's close (the close box, Cancel, Done) waits for the configuration's lock with the
    // window; the program's end takes it in the unload, as long as a writer may hold it.
    if (!plat::ui::ProgramEnd::pending() && !TakeStoreLock()) {
      m_configHeld = true;
      if (m_bSave && !plat::ui::ProgramEnd::pending()) {
        const int answer = plat::ui::msgBox(
            this,
            QStringLiteral("Another program is using the configuration (%1), so the changes you "
                           "applied cannot be stored now.\r\nClose without storing them? No "
                           "keeps the window open with your changes.")
                .arg(QDir::toNativeSeparators(hox::g_strConfigDB)),
            plat::ui::YesNo | plat::ui::DefaultButton2 | plat::ui::Exclamation,
            QStringLiteral("Configuration Update"));
        // No keeps the window and clears m_configHeld so a later close tries the lock again; Yes
        // lets the applied changes go.
        if (answer != plat::ui::Yes && !plat::ui::ProgramEnd::pending()) {
          m_configHeld = false;
          event->ignore();
          return;
        }
        log(CatErro,
            QStringLiteral("Configuration Not Stored, Held by Another Program, Closed Without "
                           "Storing"),
            QStringLiteral("Form_Unload"));
        if (!plat::ui::ProgramEnd::pending())
          m_bSave = false;
      }
    }
    Form_Unload();
  }
  // The event is accepted and the dialog finished as Rejected whichever road closed it.
  event->accept();
  QDialog::done(QDialog::Rejected);
}

void frmConfig::Form_Unload() {
  const QString procedure = QStringLiteral("Form_Unload");
  // Set first so that the focus handler and Done stop acting on a window being unloaded.
  m_unloaded = true;
  // Whichever road closes the window (its close box, Cancel, Done, the program's end, a stop
  // signal), the working copy is stored here alone: a prompt a row names whose change is not
  // confirmed is read on the server first, as Done and Apply do. A prompt gone there goes here
  // and the store gives the row "None"; a row naming one that cannot be read is not stored.
  SettleBeforeStore();
  // Every write below holds the configuration's lock: at the program's end it is taken here.
  if (!m_storeLock && !m_configHeld) {
    // At the program's end the lock is taken here, waiting up to StoreLockWaitMs; failing that,
    // nothing below writes the file.
    auto lock = std::make_unique<plat::fs::FileLock>(plat::fs::FileLock::beside(hox::g_strConfigDB),
                                                     StoreLockWaitMs());
    if (lock->locked())
      m_storeLock = std::move(lock);
    else
      m_configHeld = true;
  }
  // The rules' context as the window stands, before its lists go.
  const hox::config::RuleContext saveContext = RuleContextNow();
  // Each step runs even when an earlier one failed; the first failure's number and description are
  // kept and decide below that the copy is not stored.
  int failNumber = 0;
  QString failDescription;
  auto step = [&](const std::function<void()> &work) {
    try {
      work();
    } catch (const plat::Error &e) {
      if (failNumber == 0) {
        failNumber = e.number();
        failDescription = e.description();
      }
    }
  };
  // The recorder goes first, its place with it (an end closes it before, a close cannot come
  // while it is open).
  step([this] { UnloadRecorder(); });
  // A window never shown (a load that failed) has no place of its own.
  QVariantMap places;
  // The window's place is recorded only if it was shown and the positions are open;
  // FormPositionsPlaced gathers the places for the case where the copy is not stored.
  step([this, &places] {
    if (g_rsPositions.isOpen() && m_shown)
      SaveFormPosition(this, QStringLiteral("frmConfig"));
    places = FormPositionsPlaced();
  });
  step([this] {
    // The grids' models let go of their recordsets before those close, so no view reads a closed
    // recordset.
    for (plat::db::RecordsetModel *model : {m_modelActions, m_modelButtons, m_modelContacts})
      model->setRecordset(nullptr);
    for (plat::db::Recordset *rs : {&m_rsCOS, &m_rsMailboxes, &m_rsMenus, &m_rsTimeControls})
      if (rs->isOpen())
        rs->close();
    m_cnSysData.close();
    for (plat::db::Recordset *rs : {&m_rsCommandFiles, &m_rsOptions, &m_rsActions, &m_rsButtons,
                                    &m_rsContacts, &g_rsPositions})
      if (rs->isOpen())
        rs->close();
    m_cnConfig.close();
  });
  step([this] {
    if (m_objMMControl)
      m_objMMControl->CloseWaveFile();
  });
  step([this] {
    m_objMMControl.reset();
    m_objFTP.reset();
    g_objAudioTools.reset();
  });
  // The program ends while another program holds the configuration: nothing can be stored.
  const auto notStoredAtEnd = [&] {
    log(CatErro,
        QStringLiteral("Configuration Not Stored, Held by Another Program at the End: ") +
            QDir::toNativeSeparators(hox::g_strConfigDB),
        procedure);
    plat::ui::msgBox(this,
                     QStringLiteral("Another program was using the configuration (%1), so your "
                                    "changes could not be stored before the program ended.")
                         .arg(QDir::toNativeSeparators(hox::g_strConfigDB)),
                     plat::ui::Critical, QStringLiteral("Application Error"));
    m_saveFailed = true;
    m_exitCode = 1;
  };
  // Three outcomes: changes applied but the file held, nothing stored and told; a failed step,
  // nothing stored; otherwise the copy is stored.
  if (m_bSave && m_configHeld) {
    notStoredAtEnd();
  } else if (m_bSave) {
    if (failNumber != 0) {
      log(CatErro,
          errorLine(QStringLiteral("Error Saving Configuration Database"), failNumber,
                    failDescription),
          procedure);
      plat::ui::msgBox(
          this,
          QStringLiteral("System Database Error Has Occured, Changes Will Not Be Saved.\r\nSee "
                         "Log File For Details"),
          plat::ui::Critical, QStringLiteral("Application Error"));
      m_saveFailed = true;
      m_exitCode = 1;
    } else {
      try {
        // Columns HoxClient wrote since the copy was made stay as HoxClient left them; a
        // database changed under the editor gets only the user's changes.
        SaveRules rules{saveContext, {}};
        // Where another program's changes and the user's cannot both be kept, the user chooses;
        // a box the program's end closes keeps the user's. No lock is held while the question
        // waits: the other program goes on, and the save reads the file again before it writes.
        rules.ask = [this](const QString &question) {
          // The lock is let go before the question, so the other program can go on while the user
          // decides; an answer other than No keeps the user's value.
          m_storeLock.reset();
          return plat::ui::msgBox(this, question,
                                  plat::ui::YesNo | plat::ui::Question | plat::ui::DefaultButton1,
                                  QStringLiteral("Configuration Update")) != plat::ui::No;
        };
        const std::optional<SaveOutcome> stored = SaveWhileAnotherProgramMayHold(rules);
        if (!stored) {
          // The user let the changes go rather than wait for the other program (told in its box);
          // or the program's end closed that box, the user choosing nothing: no success.
          m_configHeld = true;
          m_saveFailed = true;
          if (plat::ui::ProgramEnd::pending() || KillAppPending())
            notStoredAtEnd();
        } else {
          const SaveOutcome &saved = *stored;
          // Stored: the boxes below hold no other program back.
          m_storeLock.reset();
          log(CatSyst, QStringLiteral("Configuration Database Saved"), procedure);
          // What was stored otherwise than the working copy held: logged and told in one box.
          const std::tuple<const QStringList *, const char *, const char *> lists[] = {
              {&saved.notWritten, "Configuration Changed by Another Program Meanwhile, Not Stored",
               "The configuration was changed by another program while this window was open. Your "
               "changes were stored on it, except these, which it had changed as well and which "
               "keep its values:"},
              {&saved.refused, "Configuration Values Refused, Not Stored",
               "These changes break the rules of their values and were not stored; the rows keep "
               "their stored values:"},
              {&saved.madeWhole, "Configuration Stored with References Mended",
               "So that every button and contact names an action and a prompt that exist, and no "
               "name is used twice, these were stored as well:"},
              {&saved.unconfirmed, "Configuration Rows Naming Prompts Not Confirmed, Not Stored",
               "These buttons and contacts name prompts that may have been deleted on the "
               "DataServer, which could not be read to check them; they were not stored and keep "
               "their stored values:"}};
          QStringList told;
          // Each list that is not empty is logged under its heading, and all of them are told
          // together in one box, parted by blank lines.
          for (const auto &[list, logged, text] : lists) {
            if (list->isEmpty())
              continue;
            log(CatErro,
                QLatin1String(logged) + QStringLiteral(": ") + list->join(QStringLiteral(", ")),
                procedure);
            told << QLatin1String(text) + QStringLiteral("\r\n") +
                        MessageList(*list, QLatin1String(logged));
          }
          if (!told.isEmpty())
            plat::ui::msgBox(this, told.join(QStringLiteral("\r\n\r\n")), plat::ui::Exclamation,
                             QStringLiteral("Configuration Update"));
          plat::ui::msgBox(
              this,
              QStringLiteral("Changes to the configuration will not take effect until the HOX "
                             "Client is Restarted"),
              plat::ui::OKOnly, QStringLiteral("Configuration Update"));
        }
      } catch (const plat::Error &e) {
        m_saveFailed = true;
        m_exitCode = 1;
        log(CatErro,
            errorLine(QStringLiteral("Error Saving Configuration Database"), e.number(),
                      e.description()),
            procedure);
        plat::ui::msgBox(
            this,
            QStringLiteral("System Database Error Has Occured, Changes Will Not Be Saved.\r\nSee "
                           "Log File For Details"),
            plat::ui::Critical, QStringLiteral("Application Error"));
      }
    }
  }
  m_storeLock.reset();
  // Every window opens where it closed: when the working copy that holds their places is not
  // stored, the places alone go in. Nothing goes in while another program holds the file.
  if ((!m_bSave || m_saveFailed) && !m_configHeld)
    StoreFormPositions(places);
  if (!m_bSave && m_loadedConfig.known() && !m_configHeld) {
    // Nothing is stored, but the session's prompt deletions stay: a row another program stored
    // meanwhile naming one of them is given "None".
    try {
      // Even without a store, rows another program saved meanwhile that name a prompt deleted in
      // this session are mended to name "None".
      const SaveOutcome mended = KeepReferencesWhole(g_strConfigCopyDB, hox::g_strConfigDB,
                                                     m_loadedConfig, {saveContext, {}});
      if (!mended.madeWhole.isEmpty()) {
        log(CatErro,
            QStringLiteral("Configuration References Mended: ") +
                mended.madeWhole.join(QStringLiteral(", ")),
            procedure);
        plat::ui::msgBox(
            this,
            QStringLiteral("Another program stored rows naming prompts deleted "
                           "while this window was open; these were stored so that "
                           "they name a prompt that exists:\r\n") +
                MessageList(mended.madeWhole, QStringLiteral("Configuration References Mended")),
            plat::ui::Exclamation, QStringLiteral("Configuration Update"));
      }
    } catch (const plat::Error &e) {
      log(CatErro,
          errorLine(QStringLiteral("Error Mending Configuration References"), e.number(),
                    e.description()),
          procedure);
    }
  }
  // The baseline copy taken at the load is removed.
  if (!m_loadedConfig.base.isEmpty())
    QFile::remove(m_loadedConfig.base);
  log(CatSyst, QStringLiteral("frmConfig Form Unloaded"), procedure);
  m_ended = true;
  if (g_frmConfig == this)
    g_frmConfig = nullptr;
  // m_exitCode, set to 1 by a failure above, is what the program ends with.
  EndProgram(m_exitCode);
}

// ---------------------------------------------------------------------------------------------
// Tabs and focus.

void frmConfig::SSTab1_Click(int) {
  // The tab is read from the tab widget, not from the argument; an index outside 0 to 5 does
  // nothing.
  const QString procedure = QStringLiteral("SSTab1_Click");
  static const char *const names[] = {"General", "Alerts",   "Prompts",
                                      "Actions", "Contacts", "Buttons"};
  const int tab = SSTab1->currentIndex();
  if (tab < 0 || tab > 5)
    return;
  try {
    log(CatSyst, QLatin1String(names[tab]) + QStringLiteral(" Tab Clicked."), procedure);
    switch (tab) {
    case TabGeneral:
      if (isVisible())
        chkCIDAlways->setFocus();
      break;
    // The focus goes to whichever alert mode is checked, the last option when neither of the first
    // two is.
    case TabAlerts:
      (optAlertPopWav->isChecked() ? optAlertPopWav
       : optAlertWav->isChecked()  ? optAlertWav
                                   : optAlertPop)
          ->setFocus();
      break;
    // The list is refreshed and its first prompt chosen with signals blocked, then the handler is
    // run once directly.
    case TabPrompts:
      RefreshPromptList();
      if (flstPrompts->count() > 0) {
        {
          const QSignalBlocker block(flstPrompts);
          flstPrompts->setCurrentRow(0);
        }
        flstPrompts_Click();
      }
      break;
    case TabActions:
      gridActions->setFocus();
      // Each visit rebinds the grid, fills its combos and runs its row handler; the Actions grid
      // hides its first and last columns, the Contacts grid its first.
      bindGrid(gridActions, m_modelActions, &m_rsActions, {0, 30, 30, 25, 15, 0});
      gridActions_Click();
      break;
    case TabContacts:
      gridContacts->setFocus();
      bindGrid(gridContacts, m_modelContacts, &m_rsContacts, {0, 25, 20, 10, 20, 25});
      FillContactLists();
      gridContacts_Click();
      break;
    case TabButtons:
      gridButtons->setFocus();
      bindGrid(gridButtons, m_modelButtons, &m_rsButtons, {15, 30, 25, 30});
      FillButtonLists();
      gridButtons_Click();
      break;
    default:
      break;
    }
  } catch (const plat::Error &e) {
    ReportError(procedure, QStringLiteral("Error in Tab Control Object"), e.number(),
                e.description());
  }
}

// Contacts choose from "None" and the listed prompts, and from actions whose Interactive value
// reads as 0 only.
void frmConfig::FillContactLists() {
  cboContactPrompt->clear();
  cboContactPrompt->addItem(QStringLiteral("None"));
  cboContactPrompt->addItems(PromptFiles());
  MarkUnconfirmedPrompts(cboContactPrompt);
  cboContactAction->clear();
  if (m_rsActions.isOpen() && m_rsActions.recordCount() > 0)
    for (int row = 0; row < m_rsActions.recordCount(); ++row) {
      const QVariant interactive = hox::config::Field(QStringLiteral("Actions"), m_rsActions,
                                                      QStringLiteral("Interactive"), row);
      if (interactive.toInt() == 0)
        cboContactAction->addItem(
            m_rsActions.valueAt(row, m_rsActions.fieldIndex(QStringLiteral("Name"))).toString());
    }
}

// Buttons choose from "None" and the listed prompts, and from every action by name.
void frmConfig::FillButtonLists() {
  cboButtonPrompt->clear();
  cboButtonPrompt->addItem(QStringLiteral("None"));
  cboButtonPrompt->addItems(PromptFiles());
  MarkUnconfirmedPrompts(cboButtonPrompt);
  cboButtonAction->clear();
  if (m_rsActions.isOpen())
    for (int row = 0; row < m_rsActions.recordCount(); ++row)
      cboButtonAction->addItem(
          m_rsActions.valueAt(row, m_rsActions.fieldIndex(QStringLiteral("Name"))).toString());
}

// Walks from the widget up its parents, so a part of a listed control (a grid's viewport, a
// combo's line edit) takes that control's position; -1 when none is listed.
int frmConfig::TabIndexOf(QWidget *w) const {
  for (QWidget *p = w; p != nullptr && p != this; p = p->parentWidget()) {
    const int at = int(m_tabOrder.indexOf(p));
    if (at >= 0)
      return at;
  }
  return -1;
}

// The control the focus lands on when it enters a tab; the General tab gives nullptr, and then
// onFocusChanged moves nothing.
QWidget *frmConfig::FirstControlOfTab(int tab) const {
  switch (tab) {
  case TabAlerts:
    return optAlertPopWav->isChecked() ? optAlertPopWav
           : optAlertWav->isChecked()  ? optAlertWav
                                       : optAlertPop;
  case TabPrompts:
    return flstPrompts;
  case TabActions:
    return gridActions;
  case TabContacts:
    return gridContacts;
  case TabButtons:
    return gridButtons;
  default:
    return nullptr;
  }
}

// Returns the validator of the five boxes checked on leaving; any other widget gives nullptr and
// is not checked.
bool (frmConfig::*frmConfig::validatorOf(QWidget *w))() {
  if (w == txtNoAnswer)
    return &frmConfig::txtNoAnswer_Validate;
  if (w == txtHold)
    return &frmConfig::txtHold_Validate;
  if (w == txtAlertDNDTimeout)
    return &frmConfig::txtAlertDNDTimeout_Validate;
  if (w == txtActionNumber)
    return &frmConfig::txtActionNumber_Validate;
  if (w == txtContactNumber)
    return &frmConfig::txtContactNumber_Validate;
  return nullptr;
}

bool frmConfig::ValidateFocus() {
  // A call made while a validation is open refuses, so a second check cannot start from inside the
  // first one's message box.
  if (m_inValidate)
    return false;
  QWidget *focus = QApplication::focusWidget();
  // With the focus outside this window, or in a box with no validator, nothing is checked and the
  // action goes ahead.
  if (focus == nullptr || focus->window() != this)
    return true;
  auto validator = validatorOf(focus);
  if (validator == nullptr)
    return true;
  m_inValidate = true;
  const bool accepted = (this->*validator)();
  m_inValidate = false;
  return accepted;
}

// A tab change is a press on another tab of the bar, any wheel turn over the bar, or Ctrl+Tab or
// Ctrl+Shift+Tab on the tab widget; a press on the current tab changes nothing and is not held.
bool frmConfig::IsTabChange(QObject *watched, QEvent *event) const {
  QTabBar *bar = SSTab1->tabBar();
  if (watched == bar && event->type() == QEvent::MouseButtonPress) {
    const int tab = bar->tabAt(static_cast<QMouseEvent *>(event)->position().toPoint());
    return tab >= 0 && tab != SSTab1->currentIndex();
  }
  if (watched == bar && event->type() == QEvent::Wheel)
    return true;
  if (watched == SSTab1 && event->type() == QEvent::KeyPress) {
    const auto *key = static_cast<QKeyEvent *>(event);
    const int code = key->key();
    return (key->modifiers() & Qt::ControlModifier) &&
           (code == Qt::Key_Tab || code == Qt::Key_Backtab);
  }
  return false;
}

bool frmConfig::eventFilter(QObject *watched, QEvent *event) {
  // A box that refuses its entry holds every change of tab, whatever starts it: a press on the
  // tab bar, its wheel, or Ctrl+Tab handed up to the tab widget.
  if (IsTabChange(watched, event) && !ValidateFocus())
    return true;
  // The prompt list's row before a press tells a click on the selected prompt from a move.
  if (event->type() == QEvent::MouseButtonPress)
    if (auto *list = qobject_cast<QListWidget *>(watched->parent());
        list != nullptr && list->viewport() == watched)
      list->setProperty("hoxRowAtPress", list->currentRow());
  return QDialog::eventFilter(watched, event);
}

void frmConfig::onFocusChanged(QWidget *old, QWidget *now) {
  // Moves from or to another window, the first focus, moves set off during a validation and moves
  // after the unload are left alone.
  if (m_inValidate || now == nullptr || now->window() != this || old == nullptr ||
      old->window() != this || m_unloaded)
    return;
  // Cancel checks nothing: the focus it takes leaves the box being left as it stands.
  if (now == cmdCancel)
    return;
  // The box being left validates first; a refusal keeps the focus in it.
  if (auto validator = validatorOf(old)) {
    m_inValidate = true;
    const bool accepted = (this->*validator)();
    m_inValidate = false;
    if (!accepted) {
      // The click that asked for the focus then does not act: a click during whose press a box
      // came up and that did not get the focus is dropped (plat::ui::WaitGuard).
      old->setFocus();
      return;
    }
  }
  // Positions come from m_tabOrder; a move between controls not in it is left alone.
  const int from = TabIndexOf(old);
  const int to = TabIndexOf(now);
  if (from < 0 || to < 0)
    return;
  // Forward from Apply, the last of the three buttons, the focus goes to the current tab's first
  // control when it would land on one listed before it: on the Prompts tab a move to chkCIDAlways,
  // listed ahead of flstPrompts, is turned to flstPrompts.
  if (old == cmdApply) {
    if (to < from)
      return;
    QWidget *first = FirstControlOfTab(SSTab1->currentIndex());
    if (first != nullptr && to < TabIndexOf(first))
      first->setFocus();
    return;
  }
  // The last control of each tab sends the focus on to Done.
  const bool last = old == chkAutoMin || old == cmdDeleteAction || old == cmdDeleteButton ||
                    old == cmdDeleteContact || old == cmdDeletePrompt;
  const bool play = std::find(cmdPlayAlert.begin(), cmdPlayAlert.end(), old) != cmdPlayAlert.end();
  if ((last && to > from) || (play && to > TabIndexOf(cmdPlayAlert[3])))
    cmdOk->setFocus();
}

} // namespace hoxcfg

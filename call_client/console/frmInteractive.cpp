/*
 * A non-modal picker the call window uses to transfer one call. TransferCall stores the call's
 * key, connection id, sending function, message kind and prompt. It then fills the list from the
 * program's shared record sets, or prepares a phone-number field. OK builds the transfer message,
 * sends it through the stored function and resets the picker. In its Views use the picker only
 * lists contacts or extensions. Form_Deactivate is the single reset: it marks the call actionable
 * again, clears all state and hides the window. Cancel, Esc, the title bar close, hiding, errors
 * and call termination all reach it.
 */
#include "call_client/console/frmInteractive.h"

#include "call_client/link/HoxConfigRules.h"
#include "call_client/link/HoxIcons.h"
#include "call_client/link/HoxMessages.h"
#include "call_client/link/modCallRecords.h"
#include "call_client/link/modFileAccess.h"
#include "call_client/link/modMain.h"
#include "call_client/link/modMisc.h"
#include "call_client/link/modPhoneNumbers.h"
#include "platform/runtime/Error.h"
#include "platform/ui/MsgBox.h"
#include "platform/ui/Twips.h"

#include <QCloseEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QTreeWidget>

namespace hox {

namespace {

// The three blanks separate a row's key column from the rest; DispatchCall keeps only the text
// before the first blank as the value.
const QString kThreeBlanks = QStringLiteral("   ");

// Converts a layout rectangle in twips to pixels, axis by axis, for the designed geometry below.
QRect twipsRect(int left, int top, int width, int height) {
  return {plat::ui::twipsToPixelsX(left), plat::ui::twipsToPixelsY(top),
          plat::ui::twipsToPixelsX(width), plat::ui::twipsToPixelsY(height)};
}

QString errorLine(const plat::Error &e) {
  return QStringLiteral("Error: %1, Description: %2").arg(e.number()).arg(e.description());
}

// Reads one named column of the current record as text.
QString text(const plat::db::Recordset &rs, const char *column) {
  return rs.field(QLatin1String(column)).toString();
}

// One row per record, in the order given (a null order: the record set's current one). The
// record sets are the program's: the routing walks the contacts in table order and the other
// list window reads the same sets, so the fill leaves each set's order and row as it found them.
template <typename Row>
void addRows(QListWidget *list, plat::db::Recordset &rs, const QString &order, Row row) {
  // Keep puts back the sort and position on scope exit. This includes the case where row() or the
  // record set throws, because the destructor runs during unwinding and swallows its own errors.
  // The sort is put back only if it was changed. The position is put back only when it was above
  // 0.
  struct Keep {
    plat::db::Recordset &rs;
    QString sort;
    int at;
    bool sorted = false;
    ~Keep() {
      try {
        if (sorted)
          rs.setSort(sort);
        if (at > 0)
          rs.setAbsolutePosition(at);
      } catch (const plat::Error &) {
        // The fill's own failure is the one reported.
      }
    }
  } keep{rs, rs.sort(), rs.absolutePosition()};
  if (!order.isNull()) {
    keep.sorted = true;
    rs.setSort(order);
  }
  // An empty set adds no rows and skips moveFirst; Keep still restores the order.
  if (rs.recordCount() == 0)
    return;
  rs.moveFirst();
  while (!rs.eof()) {
    list->addItem(row(rs));
    rs.moveNext();
  }
}

// For example, Mailbox 205, Lastname Smith, Firstname Ann gives "205   Smith, Ann".
QString mailboxRow(const plat::db::Recordset &rs) {
  return text(rs, "Mailbox") + kThreeBlanks + text(rs, "Lastname") + QStringLiteral(", ") +
         text(rs, "Firstname");
}

QString extensionRow(const plat::db::Recordset &rs) {
  return text(rs, "Extension") + kThreeBlanks + text(rs, "Lastname") + QStringLiteral(", ") +
         text(rs, "Firstname");
}

QString nameDescRow(const plat::db::Recordset &rs) {
  return text(rs, "Name") + kThreeBlanks + text(rs, "Desc");
}

// Contacts show name then phone, so a contact row's value before the first blank is its name.
QString contactRow(const plat::db::Recordset &rs) {
  return text(rs, "Name") + kThreeBlanks + text(rs, "Phone");
}

} // namespace

// m_setButtonMode may be empty; every call site checks it before calling.
frmInteractive::frmInteractive(QTreeWidget *callTree, std::function<void(int)> setButtonMode,
                               QWidget *owner, Use use)
    : QDialog(owner), m_callTree(callTree), m_setButtonMode(std::move(setButtonMode)), m_use(use) {
  // The Views use has its own object name. Only the Transfers use saves its position, though both
  // uses restore from the same key.
  setObjectName(use == Use::Views ? QStringLiteral("frmInteractiveView")
                                  : QStringLiteral("frmInteractive"));
  setWindowTitle(QStringLiteral("Select Extension to Transfer to"));
  setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                 Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
  setModal(false);
  setFixedSize(plat::ui::twipsToPixelsX(5685), plat::ui::twipsToPixelsY(2835));

  lstSelection = new QListWidget(this);
  lstSelection->setObjectName(QStringLiteral("lstSelection"));
  lstSelection->setGeometry(twipsRect(240, 240, 3495, 2400));
  QFont listFont(QStringLiteral("MS Sans Serif"));
  listFont.setPointSizeF(8.25);
  lstSelection->setFont(listFont);
  // The horizontal scroll bar is always on, so long rows in the fixed-width list can be scrolled
  // into view.
  lstSelection->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  lstSelection->setSelectionMode(QAbstractItemView::SingleSelection);
  txtNumber = new QLineEdit(this);
  txtNumber->setObjectName(QStringLiteral("txtNumber"));
  txtNumber->setGeometry(twipsRect(1680, 720, 2175, 375));
  // The number field and its label stay hidden until Form_Activate finds "Enter" in the title.
  txtNumber->hide();
  lblNumber = new QLabel(QStringLiteral("Phone Number"), this);
  lblNumber->setObjectName(QStringLiteral("lblNumber"));
  lblNumber->setGeometry(twipsRect(120, 720, 1575, 495));
  lblNumber->hide();
  auto button = [this](const char *name, const QString &caption, const QRect &place) {
    auto *b = new QPushButton(caption, this);
    b->setObjectName(QLatin1String(name));
    b->setGeometry(place);
    b->setAutoDefault(false);
    return b;
  };
  cmdOK = button("cmdOK", QStringLiteral("OK"), twipsRect(4080, 240, 1335, 375));
  // OK starts disabled. A row click, or a transfer to a number, enables it.
  cmdOK->setEnabled(false);
  cmdOK->setDefault(true);
  cmdCancel = button("cmdCancel", QStringLiteral("Cancel"), twipsRect(4080, 720, 1335, 375));
  cmdSort = button("cmdSort", QStringLiteral("Sort by Name"), twipsRect(4080, 1680, 1335, 375));

  connect(cmdOK, &QPushButton::clicked, this, &frmInteractive::cmdOK_Click);
  connect(cmdCancel, &QPushButton::clicked, this, &frmInteractive::cmdCancel_Click);
  connect(cmdSort, &QPushButton::clicked, this, &frmInteractive::cmdSort_Click);
  connect(lstSelection, &QListWidget::itemClicked, this, &frmInteractive::lstSelection_Click);
  connect(lstSelection, &QListWidget::itemDoubleClicked, this,
          &frmInteractive::lstSelection_DblClick);
  // A row chosen with the keyboard counts as a click (filling or emptying the list selects
  // nothing).
  connect(lstSelection, &QListWidget::itemSelectionChanged, this, [this] {
    // The guard matters because clear() also emits a selection change, with nothing selected.
    if (!lstSelection->selectedItems().isEmpty())
      lstSelection_Click();
  });

  // Form_Load
  setWindowIcon(HoxIcon(QStringLiteral("PHONE")));
  log(CatInfo, QStringLiteral("Interactive Call Processing Form Loaded."),
      QStringLiteral("Form_Load"), QString(), LevelDetailed);
  RestoreFormPosition(this, QStringLiteral("frmInteractive"));
}

// m_unloaded stops the position from being saved twice, once by Form_Unload and again here.
frmInteractive::~frmInteractive() {
  // The call window unloads the picker before it goes; this only keeps the position.
  if (!m_unloaded) {
    m_unloaded = true;
    if (m_bShown && m_use == Use::Transfers)
      SaveFormPosition(this, QStringLiteral("frmInteractive"));
  }
}

// Repeat calls return at once.
void frmInteractive::Form_Unload() {
  if (m_unloaded)
    return;
  // A call the picker still holds becomes actionable again in the call window.
  if (Prepared())
    Form_Deactivate();
  m_unloaded = true;
  // A picker never shown (a preparation that failed) has no place of its own to keep; the views
  // open where the picker is kept.
  if (m_bShown && m_use == Use::Transfers)
    SaveFormPosition(this, QStringLiteral("frmInteractive"));
}

// Each log line carries the held call's connection id, and the procedure name prefixed with the
// class name.
void frmInteractive::log(int category, const QString &text, const QString &procedure,
                         const QString &body, int level) {
  LogEvent(SrcClient, category, m_intConnId, text, QStringLiteral("frmInteractive.") + procedure,
           body, level);
}

// ------------------------------------------------------------------------------------------
// Public members
// ------------------------------------------------------------------------------------------

void frmInteractive::CallTerminated(int intConnId) {
  // The picker closes only for the call it holds; any other terminated call, or a picker holding
  // none, is ignored.
  if (m_strKey.isEmpty() || intConnId != m_intConnId)
    return;
  log(CatSyst, QStringLiteral("Interactive Call Terminated By Disconnection."),
      QStringLiteral("CallTerminated"), QString(), LevelDetailed);
  ClosePicker();
}

void frmInteractive::DisplayContacts() {
  if (m_use != Use::Views)
    return;
  try {
    // View-only mode stops list clicks from enabling OK.
    m_bViewOnly = true;
    setWindowTitle(QStringLiteral("ACH Contacts"));
    lstSelection->clear();
    // Contacts are listed by name; the shared record set gets its own order and row back
    // afterwards.
    addRows(lstSelection, g_rsContacts, QStringLiteral("Name"), contactRow);
  } catch (const plat::Error &e) {
    log(CatErro, QStringLiteral("Error Displaying Contacts, ") + errorLine(e),
        QStringLiteral("DisplayContacts"), QString(), LevelStandard);
    ClosePicker();
  }
}

void frmInteractive::DisplayExtensions() {
  if (m_use != Use::Views)
    return;
  try {
    m_bViewOnly = true;
    setWindowTitle(QStringLiteral("Selvane Extensions"));
    lstSelection->clear();
    addRows(lstSelection, g_rsExtensions, QStringLiteral("Extension"), extensionRow);
  } catch (const plat::Error &e) {
    log(CatErro, QStringLiteral("Error Displaying Extensions, ") + errorLine(e),
        QStringLiteral("DisplayExtensions"), QString(), LevelStandard);
    ClosePicker();
  }
}

// The stored sending function is used later, by DispatchCall or for a hold.
void frmInteractive::TransferCall(SendMsgFunction objDaemon, const QString &strKey, int msgMessage,
                                  const QString &strMessageId, const QString &strPrompt) {
  // A call's choice never goes to another: the one it holds keeps the picker.
  if (HoldsCall() || m_use != Use::Transfers)
    return;
  try {
    m_bViewOnly = false;
    m_objDaemon = std::move(objDaemon);
    m_lngKind = msgMessage;
    m_strMessageId = strMessageId;
    m_strPrompt = strPrompt;
    // If the key yields no id, or the call is no longer in the tree, error 35601 is thrown. It is
    // logged and the picker resets, so the call becomes actionable again.
    const std::optional<int> id = CallIdOfKey(strKey);
    if (!id || FindCallNode(m_callTree, strKey) == nullptr)
      throw plat::Error(35601, QStringLiteral("Element not found"));
    // The key and id are set only after both checks pass; before that, the reset finds an empty
    // key and changes no node.
    m_strKey = strKey;
    m_intConnId = *id;
    lstSelection->clear();
    // For a phone-number transfer nothing is listed, and OK is enabled at once. An unknown kind
    // leaves the list empty and the title unchanged.
    switch (msgMessage) {
    case msgCASendCallVmail:
      setWindowTitle(QStringLiteral("Select Voice Mailbox to Transfer Call to"));
      addRows(lstSelection, g_rsExtensions, QStringLiteral("Mailbox"), mailboxRow);
      break;
    case msgCASendCallToNumber:
      setWindowTitle(QStringLiteral("Enter Phone Number to Transfer Call to"));
      cmdOK->setEnabled(true);
      break;
    case msgCASendCallToExtension:
      setWindowTitle(QStringLiteral("Select Extension to Transfer Call to"));
      addRows(lstSelection, g_rsExtensions, QStringLiteral("Extension"), extensionRow);
      break;
    case msgCASendCallToMenu:
      setWindowTitle(QStringLiteral("Select Menu to Transfer Call to"));
      // A null order keeps the table's own order for menus, time controls and command files.
      addRows(lstSelection, g_rsMenus, QString(), nameDescRow);
      break;
    case msgCASendCallToTimeControl:
      setWindowTitle(QStringLiteral("Select Time Control to Transfer Call to"));
      addRows(lstSelection, g_rsTimeControls, QString(), nameDescRow);
      break;
    case msgCASendCallToCommandFile:
      setWindowTitle(QStringLiteral("Select Command File to Transfer Call to"));
      addRows(lstSelection, g_rsCommandFiles, QString(),
              [](const plat::db::Recordset &rs) { return text(rs, "Name"); });
      break;
    default:
      break;
    }
  } catch (const plat::Error &e) {
    log(CatErro, QStringLiteral("Error on Call Transfer from Main Form, ") + errorLine(e),
        QStringLiteral("TransferCall"), QString(), LevelStandard);
    ClosePicker();
  }
}

void frmInteractive::DispatchCall() {
  const QString procedure = QStringLiteral("DispatchCall");
  QString message;
  try {
    QString value;
    if (m_lngKind == msgCASendCallToNumber) {
      const QString cleaned = CleanDialString(txtNumber->text().trimmed());
      // The number is cleaned before both the dial check and the length check, so characters that
      // cleaning removes do not count toward the limit.
      if (!config::HoldsSomethingToDial(cleaned)) {
        // Nothing to dial: refused for this press, the picker stays open with the call.
        log(CatErro, QStringLiteral("Error Dispatching Call, the number holds nothing to dial."),
            procedure, QStringLiteral("Data Entered: ") + txtNumber->text(), LevelStandard);
        plat::ui::msgBox(this, config::NothingToDialText(), plat::ui::Exclamation,
                         QStringLiteral("Invalid Entry"));
        txtNumber->setFocus();
        txtNumber->selectAll();
        return;
      }
      // An over-long number puts the call on hold instead of transferring it. The node shows
      // Holding, becomes actionable, and a hold message goes out. For example, with a restriction
      // of 4, a cleaned "5551234" has 7 characters and is held.
      if (cleaned.size() > g_lngDialRestriction) {
        log(CatErro,
            QStringLiteral("Error Dispatching Call, User has exceeded their outbound dialing "
                           "restriction of %1 digits.")
                .arg(g_lngDialRestriction),
            procedure, QStringLiteral("Data Entered: ") + cleaned, LevelStandard);
        QTreeWidgetItem *node = FindCallNode(m_callTree, m_strKey);
        if (node == nullptr)
          throw plat::Error(91, QStringLiteral("Object variable or With block variable not set"));
        SetNodeImage(node, QStringLiteral("Holding"));
        message = BuildMessage(msgCAHoldCall, {QStringLiteral("None")});
        SetNodeBits(node, NodeBits(node) | CallActionable);
        if (m_setButtonMode)
          m_setButtonMode(NodeBits(node));
        log(CatSyst, QStringLiteral("Placing Call On Hold."), procedure, message, LevelDetailed);
        // As with the transfer below, the sending function and id are copied first, and the picker
        // closes only if it still exists after the send.
        const SendMsgFunction send = m_objDaemon;
        const int connId = m_intConnId;
        const QPointer<frmInteractive> self(this);
        if (send)
          send(connId, message, QStringLiteral("msgCAHoldCall"));
        if (self)
          ClosePicker();
        return;
      }
      value = cleaned;
    } else {
      QListWidgetItem *item = lstSelection->currentItem();
      // Error 381 is thrown when no row is current; it is caught below and resets the picker.
      if (item == nullptr)
        throw plat::Error(381, QStringLiteral("Invalid property array index"));
      value = item->text().trimmed();
      // For example, "205   Smith, Ann" becomes "205".
      const int blank = value.indexOf(QLatin1Char(' '));
      if (blank >= 0)
        value.truncate(blank);
    }
    message =
        QString::number(m_lngKind) + MessageSeparator + value + MessageSeparator + m_strPrompt;
    // Refuses a separator inside a field, which would send a different message.
    message = BuildMessage(m_lngKind, {value, m_strPrompt});
    // The send may pump the event loop; the picker's state is read before it.
    const SendMsgFunction send = m_objDaemon;
    const int connId = m_intConnId;
    const QString name = m_strMessageId;
    // The call window may unload the picker while the send runs.
    const QPointer<frmInteractive> self(this);
    if (send)
      send(connId, message, name);
    if (self)
      ClosePicker();
  } catch (const plat::Error &e) {
    log(CatErro, QStringLiteral("Error Dispatching Call, ") + errorLine(e), procedure, message,
        LevelStandard);
    ClosePicker();
  }
}

// ------------------------------------------------------------------------------------------
// Activation, reset and closing
// ------------------------------------------------------------------------------------------

void frmInteractive::Form_Activate() {
  // The layout comes from the window title. For example, "Enter Phone Number to Transfer Call to"
  // shows the number field. "ACH Contacts" shows the list with the sort button. "Select Menu to
  // Transfer Call to" shows the list without it.
  const QString caption = windowTitle();
  auto has = [&caption](const char *word) {
    return caption.contains(QLatin1String(word), Qt::CaseInsensitive);
  };
  cmdSort->setVisible(has("Extension") || has("Mailbox") || has("Contact"));
  if (has("Enter")) {
    txtNumber->show();
    lblNumber->show();
    lstSelection->hide();
    txtNumber->setFocus();
  } else {
    txtNumber->hide();
    lblNumber->hide();
    lstSelection->show();
    lstSelection->setFocus();
  }
}

void frmInteractive::Form_Deactivate() {
  // m_inReset blocks re-entry: the hide() below triggers hideEvent, which calls this method again.
  if (m_inReset)
    return;
  m_inReset = true;
  const QString procedure = QStringLiteral("Form_Deactivate");
  // A failing step is logged and skipped, so the fields below are always cleared and the window
  // always hides.
  auto step = [&](const std::function<void()> &run) {
    try {
      run();
    } catch (const plat::Error &e) {
      log(CatErro, QStringLiteral("Error Deactivating frmInteractive Form, ") + errorLine(e),
          procedure, QString(), LevelStandard);
    }
  };
  step([this] {
    if (m_strKey.isEmpty())
      return;
    // The call may have left the tree meanwhile; then there is nothing to make actionable.
    QTreeWidgetItem *node = FindCallNode(m_callTree, m_strKey);
    if (node == nullptr)
      return;
    SetNodeBits(node, NodeBits(node) | CallActionable);
    if (m_setButtonMode)
      m_setButtonMode(NodeBits(node));
  });
  // The sending function is dropped, so a late OK can send nothing for a call that was already
  // reset.
  m_objDaemon = nullptr;
  m_strKey.clear();
  log(CatInfo, QStringLiteral("Reseting Interactive Call Processing Form."), procedure, QString(),
      LevelDetailed);
  m_lngKind = 0;
  m_intConnId = 0;
  m_strMessageId.clear();
  m_strPrompt.clear();
  m_bSort = false;
  m_bViewOnly = false;
  lstSelection->clear();
  txtNumber->clear();
  // A view left by another window's activation would otherwise leave "Done" on the next call.
  cmdOK->setText(QStringLiteral("OK"));
  cmdOK->setEnabled(false);
  cmdCancel->setVisible(true);
  cmdSort->setText(QStringLiteral("Sort by Name"));
  // The window hides last, after all state is cleared.
  hide();
  m_inReset = false;
}

void frmInteractive::ClosePicker() {
  // Closing always resets, also when the picker had not been shown yet (a preparation that
  // failed), so that the call does not stay unactionable.
  Form_Deactivate();
}

void frmInteractive::changeEvent(QEvent *event) {
  QDialog::changeEvent(event);
  // Activation changes while the picker is hidden are ignored.
  if (event->type() != QEvent::ActivationChange || !isVisible())
    return;
  // Losing the focus closes nothing: the call window stays usable for the other calls while the
  // picker waits for its own call's choice.
  if (isActiveWindow())
    Form_Activate();
}

void frmInteractive::showEvent(QShowEvent *event) {
  // m_bShown tells Form_Unload and the destructor that the picker has a place worth saving.
  m_bShown = true;
  QDialog::showEvent(event);
  Form_Activate();
}

void frmInteractive::hideEvent(QHideEvent *event) {
  QDialog::hideEvent(event);
  Form_Deactivate();
}

void frmInteractive::closeEvent(QCloseEvent *event) {
  // The title bar's close leaves the window loaded, as Cancel does.
  event->ignore();
  cmdCancel_Click();
}

// Esc calls reject; it resets like Cancel instead of closing the dialog.
void frmInteractive::reject() {
  cmdCancel_Click();
}

// ------------------------------------------------------------------------------------------
// Controls
// ------------------------------------------------------------------------------------------

void frmInteractive::cmdOK_Click() {
  // Any caption other than OK, such as the "Done" a view leaves, only restores the designed
  // buttons and closes; nothing is sent.
  if (cmdOK->text() != QLatin1String("OK")) {
    cmdOK->setText(QStringLiteral("OK"));
    cmdOK->setEnabled(false);
    cmdCancel->setVisible(true);
    ClosePicker();
    return;
  }
  if (m_lngKind == msgCASendCallToNumber) {
    // A number shorter than 3 characters ignores the press silently. A list needs a current row
    // that is also selected.
    if (txtNumber->text().size() < 3)
      return;
  } else if (lstSelection->currentRow() < 0 || lstSelection->currentItem() == nullptr ||
             !lstSelection->currentItem()->isSelected()) {
    return;
  }
  log(CatSyst, QStringLiteral("Dispatching Interactive Call."), QStringLiteral("cmdOk_Click"),
      QString(), LevelDetailed);
  DispatchCall();
}

void frmInteractive::cmdCancel_Click() {
  // A view leaves the buttons as the View menu set them; the next use starts from the design.
  cmdOK->setText(QStringLiteral("OK"));
  cmdOK->setEnabled(false);
  cmdCancel->setVisible(true);
  ClosePicker();
}

void frmInteractive::cmdSort_Click() {
  try {
    // Each press toggles the order. The first press sorts by last name (by name for contacts) and
    // relabels the button "Sort by Number". The second press goes back to mailbox, extension or
    // phone order.
    m_bSort = !m_bSort;
    lstSelection->clear();
    cmdSort->setText(m_bSort ? QStringLiteral("Sort by Number") : QStringLiteral("Sort by Name"));
    // Contacts are recognized by the title, since a view has no message kind.
    if (windowTitle().contains(QLatin1String("Contact"), Qt::CaseInsensitive)) {
      addRows(lstSelection, g_rsContacts,
              m_bSort ? QStringLiteral("Name") : QStringLiteral("Phone"), contactRow);
      return;
    }
    // Mailbox transfers keep the mailbox row format under either order; extension lists and views
    // use the extension format.
    const bool mailboxes = m_lngKind == msgCASendCallVmail;
    addRows(lstSelection, g_rsExtensions,
            m_bSort     ? QStringLiteral("Lastname")
            : mailboxes ? QStringLiteral("Mailbox")
                        : QStringLiteral("Extension"),
            mailboxes ? mailboxRow : extensionRow);
  } catch (const plat::Error &e) {
    log(CatErro, QStringLiteral("Error Sorting the Listbox Contents, ") + errorLine(e),
        QStringLiteral("cmdSort_Click"), QString(), LevelStandard);
    ClosePicker();
  }
}

void frmInteractive::lstSelection_Click() {
  // In a view, a click selects but never enables OK.
  if (!m_bViewOnly)
    cmdOK->setEnabled(true);
}

void frmInteractive::lstSelection_DblClick() {
  // In a view a double click does nothing, as a click does.
  if (m_bViewOnly)
    return;
  cmdOK->setEnabled(true);
  // A double click acts as selecting the row and pressing OK.
  cmdOK_Click();
}

} // namespace hox

/*
 * Fills the address book from the owner window's mailbox list, with one checkable row per mailbox,
 * and ticks the rows that match what the To box already holds. Entries the list lacks get rows
 * added for them. Refresh List downloads the list again under a wait guard that Cancel can
 * interrupt, then refills, re-ticks and re-applies any sort chosen by a header click. OK joins the
 * tags of the ticked rows into the To box and records each row's chosen mailbox with the list.
 */
#include "message_player/frmMailboxList.h"

#include "message_player/General.h"
#include "message_player/MailboxList.h"
#include "message_player/frmMain.h"
#include "platform/ui/WaitGuard.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace zrk {

namespace {

// The recipient text OK writes for the row, read back through Tag().
constexpr int kTagRole = Qt::UserRole;
// The mailbox a row names, for rows that name one (a list entry, a networked mailbox the server
// confirmed); OK keeps it as the recipient the user chose.
constexpr int kChosenRole = Qt::UserRole + 1;

// Case-insensitive, so "mailbox (12)" matches the "MAILBOX" prefix as well.
bool startsWithNoCase(const QString &text, const char *prefix) {
  return text.startsWith(QLatin1String(prefix), Qt::CaseInsensitive);
}

} // namespace

frmMailboxList::frmMailboxList(frmMain &owner) : QDialog(&owner), m_owner(owner) {
  setObjectName(QStringLiteral("frmMailboxList"));
  setWindowTitle(QStringLiteral("Mailbox List"));
  setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                 Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);

  List1 = new QTreeWidget(this);
  List1->setObjectName(QStringLiteral("List1"));
  List1->setRootIsDecorated(false);
  List1->setUniformRowHeights(true);
  List1->setAllColumnsShowFocus(true);
  // Each ticked row is also selected, so the selection has to be able to hold several rows at
  // once.
  List1->setSelectionMode(QAbstractItemView::MultiSelection);
  List1->setHeaderLabels({QStringLiteral("MBox"), QStringLiteral("First"), QStringLiteral("Last")});
  List1->header()->setSectionsClickable(true);
  List1->header()->setSortIndicatorShown(false);
  List1->setColumnWidth(0, 80);
  List1->setColumnWidth(1, 120);

  auto *line = new QFrame(this);
  line->setFrameShape(QFrame::HLine);
  line->setFrameShadow(QFrame::Sunken);

  cmdResync = new QPushButton(QStringLiteral("Refresh List"), this);
  cmdResync->setObjectName(QStringLiteral("cmdResync"));
  cmdResync->setToolTip(QStringLiteral("Downloads the current Mailbox List"));
  cmdResync->setAutoDefault(false);
  cmdOK = new QPushButton(QStringLiteral("OK"), this);
  cmdOK->setObjectName(QStringLiteral("cmdOK"));
  cmdOK->setDefault(true);
  cmdCancel = new QPushButton(QStringLiteral("Cancel"), this);
  cmdCancel->setObjectName(QStringLiteral("cmdCancel"));
  cmdCancel->setAutoDefault(false);

  auto *buttons = new QHBoxLayout;
  buttons->addWidget(cmdResync);
  buttons->addStretch(1);
  buttons->addWidget(cmdOK);
  buttons->addWidget(cmdCancel);
  auto *layout = new QVBoxLayout(this);
  layout->addWidget(List1, 1);
  layout->addWidget(line);
  layout->addLayout(buttons);
  setFixedSize(380, 320);

  connect(cmdResync, &QPushButton::clicked, this, &frmMailboxList::cmdResync_Click);
  connect(cmdOK, &QPushButton::clicked, this, &frmMailboxList::cmdOK_Click);
  connect(cmdCancel, &QPushButton::clicked, this, &frmMailboxList::cmdCancel_Click);
  // Sorting happens only through List1_ColumnClick, so rows keep the list's order until a header
  // is clicked.
  connect(List1->header(), &QHeaderView::sectionClicked, this, &frmMailboxList::List1_ColumnClick);
  connect(List1, &QTreeWidget::itemDoubleClicked, this, &frmMailboxList::List1_DblClick);

  Form_Load();
  CenterForm(this, &owner);
}

QString frmMailboxList::Tag(const QTreeWidgetItem *row) {
  return row ? row->data(0, kTagRole).toString() : QString();
}

// A list that is already loaded is reused; otherwise it is built once with false, while Refresh
// List passes true.
void frmMailboxList::Form_Load() {
  if (!m_owner.objMailboxList->Loaded())
    m_owner.objMailboxList->BuildList(false);
  FillMailboxView();
  CheckCurrentRecipients();
}

void frmMailboxList::cmdResync_Click() {
  // The download changes nothing on the server: its Cancel (the button, Escape, the window's
  // close) cuts it short within a second, whatever the server does.
  plat::ui::WaitGuard wait(this, QStringLiteral("Resync"), [this] { cmdCancel_Click(); });
  // If the guard does not start, nothing is downloaded.
  if (!wait.started())
    return;
  wait.cancelWidget(cmdCancel);
  m_cancelled = false;
  m_owner.objMailboxList->BuildList(true);
  // cmdCancel_Click sets the flag while BuildList runs. A cancelled download ends the wait and
  // closes the dialog instead of refilling the view.
  if (m_cancelled) {
    wait.end();
    reject();
    return;
  }
  // Refilling clears every tick, so the To box's recipients are ticked again straight after.
  FillMailboxView();
  CheckCurrentRecipients();
  // A list once sorted stays sorted.
  if (m_sorted)
    List1->sortItems(m_sortColumn, m_sortOrder);
}

void frmMailboxList::cmdOK_Click() {
  QStringList tags;
  for (int i = 0; i < List1->topLevelItemCount(); ++i) {
    const QTreeWidgetItem *row = List1->topLevelItem(i);
    // Only a tick counts; a row that is selected but not ticked is left out. The tags follow the
    // view's current order.
    if (row->checkState(0) != Qt::Checked)
      continue;
    tags << Tag(row);
    // kChosenRole is empty for a number the server did not confirm, and that empty value is what
    // gets passed on.
    m_owner.objMailboxList->ChooseRecipient(Tag(row), row->data(0, kChosenRole).toString());
  }
  m_owner.txtOriginatorTo->setText(tags.join(QStringLiteral("; ")));
  accept();
}

void frmMailboxList::cmdCancel_Click() {
  // During Refresh List the click only flags the download and interrupts it. cmdResync_Click then
  // rejects the dialog once BuildList has returned.
  if (plat::ui::WaitGuard::busy(this, QStringLiteral("Resync"))) {
    m_cancelled = true;
    plat::ui::WaitGuard::interruptWaits(this);
    return;
  }
  reject();
}

void frmMailboxList::List1_ColumnClick(int column) {
  // Clicking the same column again reverses the order, while a new column keeps the current order.
  // The start is column 0 ascending, so a first click on MBox sorts descending.
  if (column == m_sortColumn)
    m_sortOrder = m_sortOrder == Qt::AscendingOrder ? Qt::DescendingOrder : Qt::AscendingOrder;
  m_sortColumn = column;
  m_sorted = true;
  List1->header()->setSortIndicatorShown(true);
  List1->header()->setSortIndicator(column, m_sortOrder);
  List1->sortItems(column, m_sortOrder);
}

void frmMailboxList::List1_DblClick(QTreeWidgetItem *row) {
  if (!row)
    return;
  // A double click toggles the row's tick.
  row->setCheckState(0, row->checkState(0) == Qt::Checked ? Qt::Unchecked : Qt::Checked);
}

QTreeWidgetItem *frmMailboxList::AddRow(const QString &mailbox, const QString &tag,
                                        const QString &first, const QString &last) {
  auto *row = new QTreeWidgetItem(List1, {mailbox, first, last});
  row->setData(0, kTagRole, tag);
  // By default a row names its own MBox text; rows for unconfirmed numbers clear this value later.
  row->setData(0, kChosenRole, mailbox);
  row->setFlags(row->flags() | Qt::ItemIsUserCheckable);
  row->setCheckState(0, Qt::Unchecked);
  return row;
}

void frmMailboxList::FillMailboxView() {
  List1->clear();
  const MailboxList &list = *m_owner.objMailboxList;
  for (std::int32_t i = 0; i < list.Count(); ++i)
    AddRow(list.Mailbox(i), list.Display(i), list.FirstName(i), list.LastName(i));
}

void frmMailboxList::CheckCurrentRecipients() {
  const MailboxList &list = *m_owner.objMailboxList;
  // entry is a copy so that it can be narrowed below to the text inside its parentheses.
  for (QString entry : list.SplitToList(m_owner.txtOriginatorTo->text())) {
    // A chosen recipient ticks the row of its own mailbox; its text is never looked up again.
    const QString chosen = list.ChosenMailbox(entry);
    if (!chosen.isEmpty()) {
      QTreeWidgetItem *own = nullptr;
      for (int i = 0; i < List1->topLevelItemCount() && !own; ++i)
        if (List1->topLevelItem(i)->data(0, kChosenRole).toString() == chosen)
          own = List1->topLevelItem(i);
      if (!own)
        own = AddRow(chosen, entry.trimmed(), entry.trimmed(), QString());
      own->setCheckState(0, Qt::Checked);
      own->setSelected(true);
      continue;
    }
    // An entry the list resolves ticks every row whose tag equals that mailbox's display text, so
    // duplicates are all ticked.
    const std::int32_t index = list.FindMailboxIndex(entry);
    if (index >= 0) {
      const QString display = list.Display(index);
      for (int i = 0; i < List1->topLevelItemCount(); ++i) {
        QTreeWidgetItem *row = List1->topLevelItem(i);
        if (Tag(row) == display) {
          row->setCheckState(0, Qt::Checked);
          row->setSelected(true);
        }
      }
      continue;
    }
    // "Mailbox (12)" becomes "12". When ')' does not come after '(' the entry is skipped; without
    // either bracket both positions are -1, so it is skipped too.
    if (startsWithNoCase(entry, "MAILBOX") || startsWithNoCase(entry, "VPIM-")) {
      const qsizetype open = entry.indexOf(u'(');
      const qsizetype close = entry.indexOf(u')');
      if (close <= open)
        continue;
      entry = entry.mid(open + 1, close - open - 1).trimmed();
    }
    // A result of -1 counts as not a number, so such entries and empty ones add no row.
    const std::int32_t number = SafeCLng(entry);
    if (entry.isEmpty() || number == -1)
      continue;
    QString address;
    QTreeWidgetItem *row = nullptr;
    // func_bCheckVPIM asks the server with XVPIMCHECK and fills address from a "+Ok" reply.
    if (m_owner.func_bCheckVPIM(entry, address)) {
      // "VPIM-<site>-<name> (<number>)": the site in the first name column, the name in the last.
      QString first = address;
      QString last;
      // Searching from index 5 skips the dash in "VPIM-". Example: "VPIM-east-Jo Lee (42)" has its
      // dash at 9, so first becomes "VPIM-east" and last becomes "Jo Lee".
      const qsizetype dash = address.indexOf(u'-', 5);
      if (dash >= 0) {
        const qsizetype open = address.indexOf(u'(', dash + 1);
        first = address.left(dash);
        last =
            (open >= 0 ? address.mid(dash + 1, open - dash - 1) : address.mid(dash + 1)).trimmed();
      }
      // The row's tag is the full address the server returned.
      row = AddRow(QString::number(number), address, first, last);
    } else {
      // An unconfirmed number still gets a ticked row, tagged "Mailbox (n)".
      row = AddRow(QString::number(number), QStringLiteral("Mailbox (%1)").arg(number),
                   QStringLiteral("Mailbox"), QString());
      // A number the server does not know names no recipient: Send asks again.
      row->setData(0, kChosenRole, QString());
    }
    row->setCheckState(0, Qt::Checked);
    row->setSelected(true);
  }
}

} // namespace zrk

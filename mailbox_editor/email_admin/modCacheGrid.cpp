/*
 * Provides CacheGrid, a table view over a recordset read whole from the local cache file.
 * CacheGridModel maps the configured columns to recordset fields and shows them as plain, masked
 * or Yes/No text. The grid stores no edits itself: each typed value goes through CellRefusal, and
 * a refused value is held and shown once its editor has closed. Command buttons wired with
 * OnCommand first commit any open cell edit and run their handler only when nothing was refused.
 * Detach/Attach park the data source while a child dialog runs, and Reread refreshes afterwards.
 * The rest are list-window, server-store and EmailDirectory row-change helpers.
 */
#include "mailbox_editor/email_admin/modCacheGrid.h"

#include "mailbox_editor/core/clsDataServer.h"
#include "mailbox_editor/core/modReadBack.h"
#include "mailbox_editor/core/modServerNow.h"
#include "mailbox_editor/core/modStoreRun.h"
#include "mailbox_editor/core/modTLXGlobals.h"
#include "mailbox_editor/core/modTLXRecords.h"
#include "mailbox_editor/core/modUtils.h"
#include "mailbox_editor/email_admin/modRowsBefore.h"
#include "platform/db/Connection.h"
#include "platform/runtime/Error.h"
#include "platform/ui/MsgBox.h"
#include "platform/ui/WaitGuard.h"

#include <QAbstractTableModel>
#include <QDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QProgressBar>
#include <QPushButton>
#include <QShortcutEvent>
#include <QStatusBar>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <optional>
#include <vector>

namespace tlx {

// Reads cells straight from the grid's recordset. The rows count and the field map are captured at
// reset and stay fixed until the next reset.
class CacheGridModel : public QAbstractTableModel {
public:
  using QAbstractTableModel::QAbstractTableModel;

  QVector<CacheGrid::Column> columns;
  QVector<int> fields; // field index of each column in the recordset, -1 when absent
  // Not owned: it points at the grid's m_rs, or is null after Clear.
  const plat::db::Recordset *rs = nullptr;
  CacheGrid *grid = nullptr;
  // Every access is bounds-checked against this count rather than against the recordset.
  int rows = 0;

  // Must follow any change of recordset or columns. Fields are looked up by name, so a column
  // missing from the query maps to -1 and shows empty.
  void reset(const plat::db::Recordset *recordset) {
    beginResetModel();
    rs = recordset;
    rows = rs && rs->isOpen() ? rs->recordCount() : 0;
    fields.clear();
    for (const CacheGrid::Column &c : columns)
      fields.append(rs && rs->isOpen() ? rs->fieldIndex(c.strField) : -1);
    endResetModel();
  }

  QVariant value(int row, int column) const {
    if (!rs || row < 0 || row >= rows || column < 0 || column >= fields.size() ||
        fields.at(column) < 0)
      return {};
    return rs->valueAt(row, fields.at(column));
  }

  // Masked gives one asterisk per stored character ("secret" becomes "******") and Null gives
  // empty text. For Yes/No, a value CacheFlag cannot read (it throws) shows its raw text.
  QString text(int row, int column) const {
    const QVariant v = value(row, column);
    switch (columns.at(column).show) {
    case CacheGrid::Show::Masked:
      return IsNullValue(v) ? QString() : QString(v.toString().size(), QLatin1Char('*'));
    case CacheGrid::Show::YesNo:
      // A flag never set is not set.
      if (IsNullValue(v) || v.toString().isEmpty())
        return QStringLiteral("No");
      try {
        return CacheFlag(v) ? QStringLiteral("Yes") : QStringLiteral("No");
      } catch (const std::exception &) {
        return v.toString();
      }
    case CacheGrid::Show::Plain:
      break;
    }
    return IsNullValue(v) ? QString() : v.toString();
  }

  int rowCount(const QModelIndex &parent) const override { return parent.isValid() ? 0 : rows; }
  int columnCount(const QModelIndex &parent) const override {
    return parent.isValid() ? 0 : static_cast<int>(columns.size());
  }
  Qt::ItemFlags flags(const QModelIndex &index) const override {
    Qt::ItemFlags f = QAbstractTableModel::flags(index);
    if (index.isValid() && columns.at(index.column()).bEditable)
      f |= Qt::ItemIsEditable;
    return f;
  }
  // On accept the model stores nothing; the row, field and text go out through CellEdited for the
  // owner to write.
  bool setData(const QModelIndex &index, const QVariant &value, int role) override {
    if (role != Qt::EditRole || !index.isValid() || !columns.at(index.column()).bEditable)
      return false;
    if (!grid)
      return true;
    const QString strField = columns.at(index.column()).strField;
    const QString strWarning =
        grid->CellRefusal ? grid->CellRefusal(index.row(), strField, value.toString()) : QString();
    if (!strWarning.isEmpty()) {
      grid->HoldRefusal(index.row(), index.column(), value.toString(), strWarning);
      return false;
    }
    // Clearing the last told refusal means that typing the same refused text again later is warned
    // about again.
    grid->m_told.reset();
    emit grid->CellEdited(index.row(), strField, value.toString());
    return true;
  }
  QVariant data(const QModelIndex &index, int role) const override {
    if (!index.isValid())
      return {};
    // An editor opens with the text the cell shows.
    if (role == Qt::DisplayRole || (role == Qt::EditRole && columns.at(index.column()).bEditable))
      return text(index.row(), index.column());
    return {};
  }
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override {
    if (role != Qt::DisplayRole)
      return {};
    if (orientation == Qt::Horizontal)
      return section >= 0 && section < columns.size() ? columns.at(section).strCaption : QString();
    // Vertical headers get no text, so rows are not numbered.
    return {};
  }
};

QString OrderTerms(const QString &strTable, const QString &strColumns,
                   const QStringList &numericColumns) {
  QStringList terms;
  for (const QString &column : strColumns.split(QStringLiteral(", "))) {
    QString term = strTable + QLatin1Char('.') + column;
    if (!numericColumns.contains(column, Qt::CaseInsensitive))
      term += QStringLiteral(" COLLATE NOCASE");
    terms.append(term);
  }
  return terms.join(QStringLiteral(", "));
}

// Whole-row, single selection. Editing stays off until SetColumns finds an editable column, and
// header clicks go to HeaderClicked instead of the view's own sorting.
CacheGrid::CacheGrid(QWidget *parent) : QTableView(parent), m_model(new CacheGridModel(this)) {
  m_model->grid = this;
  setModel(m_model);
  setSelectionBehavior(QAbstractItemView::SelectRows);
  setSelectionMode(QAbstractItemView::SingleSelection);
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  // Tab leaves the grid for the window's next control, as in every other control; the arrows
  // move between cells.
  setTabKeyNavigation(false);
  setSortingEnabled(false);
  setAlternatingRowColors(true);
  // Fixed row height: the font height plus 6 pixels.
  verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 6);
  verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  horizontalHeader()->setSectionsClickable(true);
  horizontalHeader()->setHighlightSections(false);
  connect(horizontalHeader(), &QHeaderView::sectionClicked, this, &CacheGrid::HeaderClicked);
  connect(this, &QAbstractItemView::doubleClicked, this, [this] { emit RowDoubleClicked(); });
}

CacheGrid::~CacheGrid() = default;

void CacheGrid::SetColumns(const QVector<Column> &columns) {
  m_model->columns = columns;
  // Remaps the fields against whatever recordset is loaded now, so columns can be set before or
  // after a read.
  m_model->reset(&m_rs);
  bool bEditable = false;
  for (int i = 0; i < columns.size(); ++i) {
    setColumnHidden(i, !columns.at(i).bVisible);
    bEditable = bEditable || columns.at(i).bEditable;
  }
  // A double-click stays the window's own (it edits the row); typing starts a cell edit.
  setEditTriggers(bEditable ? QAbstractItemView::EditKeyPressed | QAbstractItemView::AnyKeyPressed |
                                  QAbstractItemView::SelectedClicked
                            : QAbstractItemView::NoEditTriggers);
}

// If the connection or source is empty (as while detached), the grid is left empty. If opening or
// reading throws, the grid also stays empty, because Clear ran first.
void CacheGrid::Refresh() {
  const int intRow = CurrentRow();
  Clear();
  if (ConnectionString.isEmpty() || RecordSource.isEmpty())
    return;
  plat::db::Connection cn;
  cn.open(ConnectionString);
  // The rows stay with the recordset once the file is closed again.
  plat::db::Recordset rs = cn.openRecordset(RecordSource);
  cn.close();
  m_rs = std::move(rs);
  m_model->reset(&m_rs);
  // Keeps the previous row where possible: row 7 with 5 rows now becomes row 4, and no current row
  // (-1) becomes row 0.
  if (m_model->rows > 0)
    SetCurrentRow(std::min(std::max(intRow, 0), m_model->rows - 1));
}

void CacheGrid::Clear() {
  // The model drops its pointer and its rows before the recordset it points at is replaced.
  m_model->reset(nullptr);
  m_rs = plat::db::Recordset();
}

// Disables the grid on every call. Only the first call saves the strings, so nested detaches still
// restore the original source.
void CacheGrid::Detach() {
  setEnabled(false);
  // Detached already: what is set aside is what to restore.
  if (m_bDetached)
    return;
  m_bDetached = true;
  m_strKeptConnection = ConnectionString;
  m_strKeptSource = RecordSource;
  ConnectionString.clear();
  RecordSource.clear();
}

// Restores the strings only after a real detach, and enables the grid in either case.
void CacheGrid::Attach() {
  if (m_bDetached) {
    m_bDetached = false;
    ConnectionString = m_strKeptConnection;
    RecordSource = m_strKeptSource;
  }
  setEnabled(true);
}

// Does not reread; the caller decides when. An exception from work reattaches the grid and then
// rethrows.
void CacheGrid::WhileDetached(const std::function<void()> &work) {
  Detach();
  try {
    work();
  } catch (...) {
    Attach();
    throw;
  }
  Attach();
}

// Returns false, and shows nothing new, when the same row, column and text is already waiting or
// was just told. For example, a refused "abc" in row 2 is committed again when Enter closes the
// editor, and that second commit matches the held one.
bool CacheGrid::HoldRefusal(int intRow, int intColumn, const QString &strText,
                            const QString &strWarning) {
  // A commit of the same text again (the editor closing after Enter) is the same refusal.
  for (const std::optional<HeldRefusal> &same : {m_held, m_told}) {
    if (same && same->row == intRow && same->column == intColumn && same->strText == strText)
      return false;
  }
  m_held = HeldRefusal{intRow, intColumn, strText, strWarning};
  // Told once the cell's editor has closed, unless a command tells it first.
  QTimer::singleShot(0, this, [this] { ShowHeldRefusal(); });
  return true;
}

// Moving the refusal from held to told means the pending timer finds nothing left to show when
// TakeCellEdits has already shown it.
bool CacheGrid::ShowHeldRefusal() {
  if (!m_held)
    return false;
  const HeldRefusal held = *m_held;
  plat::ui::msgBox(this, held.strWarning, plat::ui::Exclamation | plat::ui::OKOnly);
  m_told = held;
  m_held.reset();
  // The cell keeps its stored value and takes the focus, for the user to type again.
  if (held.row < m_model->rows && isEnabled() && isVisible())
    setCurrentIndex(m_model->index(held.row, held.column));
  return true;
}

// Commits and closes a visible open editor now, so setData runs before the command. Returns false
// when a refusal, new or still waiting, was shown; the command is then dropped.
bool CacheGrid::TakeCellEdits() {
  if (state() == QAbstractItemView::EditingState) {
    // The open editor is the viewport's own child.
    for (QWidget *editor : viewport()->findChildren<QWidget *>(Qt::FindDirectChildrenOnly)) {
      if (editor->isVisible()) {
        commitData(editor);
        closeEditor(editor, QAbstractItemDelegate::NoHint);
        break;
      }
    }
  }
  return !ShowHeldRefusal();
}

// A plat::Error goes to OnReadError when one is set; any other std::exception is dropped. Either
// way the grid is left cleared by Refresh.
void CacheGrid::Reread() {
  try {
    Refresh();
  } catch (const plat::Error &err) {
    if (OnReadError)
      OnReadError(err);
  } catch (const std::exception &) { // NOLINT(bugprone-empty-catch): the grid stays empty
  }
}

// The grid is disabled while the new order is read.
void CacheGrid::Resort(const QString &strRecordSource) {
  setEnabled(false);
  RecordSource = strRecordSource;
  Reread();
  setEnabled(true);
}

// afterwards runs while the grid is still detached. If the dialog or afterwards throws, the grid
// is reattached and the exception passes on, and Reread does not run.
void CacheGrid::ShowDetached(QDialog &dialog, const std::function<void()> &afterwards) {
  WhileDetached([&] {
    dialog.exec();
    if (afterwards)
      afterwards();
  });
  Reread();
}

int CacheGrid::RecordCount() const {
  return m_model->rows;
}

int CacheGrid::CurrentRow() const {
  const QModelIndex index = currentIndex();
  return index.isValid() ? index.row() : -1;
}

// Out-of-range rows are ignored. The current cell goes to the first visible column, so it never
// lands on a hidden one.
void CacheGrid::SetCurrentRow(int intRow) {
  if (intRow < 0 || intRow >= m_model->rows)
    return;
  int column = 0;
  while (column < m_model->columns.size() && isColumnHidden(column))
    ++column;
  setCurrentIndex(m_model->index(intRow, column));
  selectRow(intRow);
  scrollTo(m_model->index(intRow, column));
}

// Looks the field up in the recordset itself, so it also reads fields that are not grid columns.
QVariant CacheGrid::ValueAt(int intRow, const QString &strField) const {
  if (!m_rs.isOpen() || intRow < 0 || intRow >= m_model->rows)
    return {};
  const int field = m_rs.fieldIndex(strField);
  return field < 0 ? QVariant() : m_rs.valueAt(intRow, field);
}

QVariant CacheGrid::Value(const QString &strField) const {
  return ValueAt(CurrentRow(), strField);
}

// The first grid column with this field (the name compared case-insensitively) gives the displayed
// form, masked or Yes/No. Any other field gives its raw text, with Null as empty.
QString CacheGrid::Text(const QString &strField) const {
  for (int i = 0; i < m_model->columns.size(); ++i) {
    if (m_model->columns.at(i).strField.compare(strField, Qt::CaseInsensitive) == 0)
      return m_model->text(CurrentRow(), i);
  }
  const QVariant v = Value(strField);
  return IsNullValue(v) ? QString() : v.toString();
}

QPushButton *NewListButton(QWidget *window, const char *name, const char *caption) {
  auto *button = new QPushButton(QString::fromLatin1(caption), window);
  button->setObjectName(QLatin1String(name));
  // Only the button later made default takes Enter.
  button->setAutoDefault(false);
  return button;
}

// Must run before OnCommand or LayOutListParts, which use the grid and buttons created here.
void ListWindowParts::NewListParts(QWidget *window, const char *cancelCaption) {
  DataGrid1 = new CacheGrid(window);
  DataGrid1->setObjectName(QStringLiteral("DataGrid1"));
  btnDone = NewListButton(window, "btnDone", "&Done");
  btnDone->setDefault(true);
  btnCancel = NewListButton(window, "btnCancel", cancelCaption);
  btnAdd = NewListButton(window, "btnAdd", "&Add");
  btnEdit = NewListButton(window, "btnEdit", "&Edit");
  btnRemove = NewListButton(window, "btnRemove", "&Remove");
}

namespace {

// A command's key (its mnemonic) clicks it at once, as a mouse click does, not a moment later:
// the cell the key ended is judged by this command, and no click arrives after the key's window
// has gone on to something else (a wait, another command).
class CommandKeyFilter : public QObject {
public:
  using QObject::QObject;

protected:
  // Ambiguous shortcuts and disabled buttons are left to Qt's normal handling. Any other shortcut
  // clicks the button right away.
  bool eventFilter(QObject *watched, QEvent *event) override {
    if (event->type() != QEvent::Shortcut || static_cast<QShortcutEvent *>(event)->isAmbiguous())
      return false;
    auto *button = qobject_cast<QAbstractButton *>(watched);
    if (button == nullptr || !button->isEnabled())
      return false;
    event->accept();
    button->click();
    return true;
  }
};

} // namespace

void ListWindowParts::OnCommand(QPushButton *button, const std::function<void()> &handler) const {
  CacheGrid *grid = DataGrid1;
  // The grid pointer is taken when the connection is made, so NewListParts must already have run.
  QObject::connect(button, &QPushButton::clicked, button, [button, grid, handler] {
    // A click that reaches a waiting window by any way starts nothing.
    if (plat::ui::WaitGuard::refusesInput(button))
      return;
    // The handler runs only once the open cell edit has been committed without refusal.
    if (grid->TakeCellEdits())
      handler();
  });
  button->installEventFilter(new CommandKeyFilter(button));
}

void ListWindowParts::LayOutListParts(QWidget *window, std::initializer_list<QPushButton *> more) {
  // Buttons are stacked in this order, with any extra buttons after them.
  QList<QPushButton *> buttons{btnDone, btnCancel, btnAdd, btnEdit, btnRemove};
  buttons.append(QList<QPushButton *>(more));
  const ListWindowBars bars = LayOutListWindow(window, DataGrid1, buttons);
  ProgressBar1 = bars.ProgressBar1;
  StatusBar1 = bars.StatusBar1;
}

ListWindowBars LayOutListWindow(QWidget *window, CacheGrid *grid,
                                const QList<QPushButton *> &buttons) {
  ListWindowBars bars{new QProgressBar(window), new QStatusBar(window)};
  bars.ProgressBar1->setObjectName(QStringLiteral("ProgressBar1"));
  bars.StatusBar1->setObjectName(QStringLiteral("StatusBar1"));
  auto *column = new QVBoxLayout;
  // The trailing stretch keeps the buttons at the top, and the grid takes all spare width.
  for (QPushButton *button : buttons)
    column->addWidget(button);
  column->addStretch();
  auto *top = new QHBoxLayout;
  top->addWidget(grid, 1);
  top->addLayout(column);
  auto *layout = new QVBoxLayout(window);
  layout->addLayout(top, 1);
  layout->addWidget(bars.ProgressBar1);
  layout->addWidget(bars.StatusBar1);
  return bars;
}

void ShowListStatus(QStatusBar *bar, const QString &strText) {
  if (strText.isEmpty())
    bar->clearMessage();
  else
    bar->showMessage(strText);
}

// Buttons that act on a row need both bEnabled and at least one row. With 0 rows, Edit and Remove
// go off while Done stays on.
void EnableListButtons(bool bEnabled, CacheGrid *grid, std::initializer_list<QPushButton *> always,
                       std::initializer_list<QPushButton *> withRows) {
  for (QPushButton *button : always)
    button->setEnabled(bEnabled);
  const bool bRows = bEnabled && grid->RecordCount() > 0;
  for (QPushButton *button : withRows)
    button->setEnabled(bRows);
  grid->setEnabled(bEnabled);
}

void EditOnDoubleClick(CacheGrid *grid, QPushButton *btnEdit) {
  QObject::connect(grid, &CacheGrid::RowDoubleClicked, btnEdit, [btnEdit] {
    // The double-click goes through click, so OnCommand's checks still apply, and only while Edit
    // is enabled.
    if (btnEdit->isEnabled())
      btnEdit->click();
  });
}

bool RemoveDirectoryEntry(CacheGrid *grid, QList<qlonglong> &colRemoved,
                          const std::function<bool(qlonglong lngUniqueID)> &mayBeOnServer) {
  // Nothing happens when there is no current row or the answer is not Yes.
  if (grid->CurrentRow() < 0 ||
      plat::ui::msgBox(grid,
                       QStringLiteral("Are you sure you want to delete email contact <") +
                           grid->Text(QStringLiteral("LastName")) + QLatin1Char(':') +
                           grid->Text(QStringLiteral("FirstName")) + QLatin1Char(':') +
                           grid->Text(QStringLiteral("EmailAddress")) + QStringLiteral("> ?"),
                       plat::ui::YesNo) != plat::ui::Yes)
    return false;
  const QVariant id = grid->Value(QStringLiteral("UniqueID"));
  bool bNew = false;
  try {
    // If the New flag cannot be read, the entry counts as not new, so it is queued for removal on
    // the server.
    bNew = CacheFlag(grid->Value(QStringLiteral("New")));
  } catch (const std::exception &) { // NOLINT(bugprone-empty-catch): a Null flag is False
  }
  bool bRemoved = false;
  grid->WhileDetached([&] {
    plat::db::Connection cn;
    try {
      // An unreadable UniqueID throws here, before the cache is opened, so nothing is deleted and
      // the function returns false.
      const qlonglong lngUniqueID = CacheLong(id);
      OpenCache(cn);
      cn.execute(QStringLiteral("DELETE FROM tmpEmailDirectory WHERE UniqueID = ?"), {id});
      cn.close();
      // Only an entry the server has, or may have, is deleted there.
      if ((!bNew || (mayBeOnServer && mayBeOnServer(lngUniqueID))) &&
          !colRemoved.contains(lngUniqueID))
        colRemoved.append(lngUniqueID);
      bRemoved = true;
    } catch (const std::exception &) {
      // Whatever was done stays done; the grid shows the cache as it is.
      cn.close();
    }
  });
  // The grid is read again whether or not the delete worked.
  grid->Reread();
  return bRemoved;
}

// On success the hourglass and the "Connecting" status are left for the caller to clear.
std::unique_ptr<clsDataServer> LogOnToStore(QStatusBar *bar) {
  SetHourglass();
  ShowListStatus(bar, QStringLiteral("Connecting to server."));
  // A change of the session's own password whose outcome is unknown is settled by the log-on
  // itself: the session goes on with the password the server takes.
  std::unique_ptr<clsDataServer> ds = StoreRun::LogOn(bar != nullptr ? bar->window() : nullptr);
  if (ds)
    return ds;
  SetNormalPointer();
  ShowListStatus(bar, {});
  plat::ui::msgBox(bar, QStringLiteral("Unable to store changes back to server."),
                   plat::ui::Critical | plat::ui::OKOnly);
  return nullptr;
}

std::unique_ptr<clsDataServer> LogOnQuietly(QWidget *window, const QString &strPassword) {
  auto ds = std::make_unique<clsDataServer>(window);
  // Quiet errors let a failed log-on return null without showing a message.
  ds->SetQuietErrors(true);
  if (ds->Logon(gstrServerIPAddress, gstrMailbox, strPassword))
    return ds;
  return nullptr;
}

plat::net::ChangeOutcome SendChange(StoreRun &run, const char *entry, const RowChange &change) {
  // Once the run is lost, nothing more is sent and every change counts as refused.
  if (run.Lost())
    return plat::net::ChangeOutcome::Refused;
  run.Execute(entry, change);
  return run.LastOutcome();
}

void ReportLossReadBack(const QObject *owner, StoreRun &run, clsDataServer *again,
                        QStringList confirmed, QStringList unsure) {
  // Items the run could not read join unsure, without duplicates. Both lists are copies, so the
  // caller's lists stay as they were.
  for (const QString &item : run.NotRead())
    if (!unsure.contains(item))
      unsure << item;
  run.ReadBackUnknown(again, confirmed, unsure);
  // The item itself, or its parts the run listed ("mailbox <105> removed (mailbox row)").
  const auto isOf = [](const QString &item, const QStringList &names) {
    return std::any_of(names.begin(), names.end(), [&item](const QString &name) {
      return item == name || item.startsWith(name + QStringLiteral(" ("));
    });
  };
  QStringList stored;
  for (const QString &item : run.Stored()) {
    // A stored part of a confirmed item is dropped, because the whole item is listed instead. For
    // example, with confirmed ["A"], the stored list ["A (x)", "B"] becomes ["B", "A"] after the
    // loop below.
    if (!isOf(item, confirmed) || confirmed.contains(item))
      stored.append(item);
  }
  QStringList notStored;
  for (const QString &item : run.NotStored()) {
    if (isOf(item, confirmed))
      continue;
    if (unsure.contains(item))
      notStored.append(item + QStringLiteral(" (may have been stored: Done checks first)"));
    else
      notStored.append(item);
  }
  // What was read back: the items confirmed whole, and what beside the walk's items (a password
  // a log-on confirmed).
  for (const QString &item : confirmed) {
    if (!stored.contains(item))
      stored.append(item);
  }
  for (const QString &item : run.Unsure()) {
    if (!notStored.contains(item + QStringLiteral(" (may have been stored: Done checks first)")))
      notStored.append(item + QStringLiteral(" (may have been stored: Done checks first)"));
  }
  // Lost takes precedence over out-of-step, which takes precedence over not-read.
  const StoreRun::Account account = run.Lost()        ? StoreRun::Account::Lost
                                    : run.OutOfStep() ? StoreRun::Account::OutOfStep
                                                      : StoreRun::Account::NotRead;
  // A window whose close waited for this Done keeps none of what it did not store.
  const bool bClosed = plat::ui::WaitGuard::closePending(plat::ui::WaitGuard::windowOf(owner));
  plat::ui::msgBox(owner, StoreRun::LossMessage(stored, notStored, account, bClosed),
                   plat::ui::Exclamation | plat::ui::OKOnly);
}

// Returns false if the run is already lost, without finishing it. Otherwise it returns true when
// an out-of-step finish left items unstored or unsure, or when anything was unsure or not read.
bool FinishWalk(StoreRun &run, const QStringList &unsure) {
  if (run.Lost())
    return false;
  const bool bOutOfStep = run.Finish();
  return (bOutOfStep && (!run.NotStored().isEmpty() || !run.Unsure().isEmpty())) ||
         !unsure.isEmpty() || !run.NotRead().isEmpty();
}

// Runs a statement with one bound key against the cache. A failure leaves the row as it was and is
// not reported.
void MarkCacheRow(const QString &strSQL, const QVariant &vKey) {
  try {
    plat::db::Connection cn;
    OpenCache(cn);
    cn.execute(strSQL, {vKey});
    cn.close();
  } catch (const std::exception &) { // NOLINT(bugprone-empty-catch): the row keeps its marks
  }
}

// Rows with UniqueID >= 0 come first, in rowid order, then negative IDs by size: -1, -2, -3. For
// example, 12 (rowid 3), -2, 5 (rowid 1), -1 gives 5, 12, -1, -2.
QString DirectoryWalkOrder() {
  return QStringLiteral(
      " ORDER BY UniqueID < 0, CASE WHEN UniqueID < 0 THEN -UniqueID ELSE rowid END");
}

// Null becomes the SQL literal NULL; any other value is quoted.
QString StoredSQL(const QVariant &vValue) {
  return IsNullValue(vValue) ? QStringLiteral("NULL") : QuoteSQL(NullToSpace(vValue));
}

QString StoredSQLNumber(const QVariant &vValue) {
  // CacheLong throws on a value it cannot read as a number.
  return IsNullValue(vValue) ? QStringLiteral("NULL") : QString::number(CacheLong(vValue));
}

RowChange DirectoryEntryUpdate(const std::function<QVariant(const char *column)> &field,
                               qlonglong lngUniqueID, bool bPush, const RowsBefore *before) {
  const auto terms = [bPush](const std::function<QVariant(const char *column)> &f) {
    // DirKey is derived from LastName rather than read from a field.
    SqlTerms sets{{QStringLiteral("Mailbox"), StoredSQL(f("Mailbox"))},
                  {QStringLiteral("PriorityNum"), StoredSQLNumber(f("PriorityNum"))},
                  {QStringLiteral("Lastname"), StoredSQL(f("LastName"))},
                  {QStringLiteral("Firstname"), StoredSQL(f("FirstName"))},
                  {QStringLiteral("DirKey"), QuoteSQL(MakeDirKey(NullToSpace(f("LastName"))))},
                  {QStringLiteral("DirType"), StoredSQL(f("DirType"))},
                  {QStringLiteral("EmailAddress"), StoredSQL(f("EmailAddress"))},
                  {QStringLiteral("PhoneNumber"), StoredSQL(f("PhoneNumber"))}};
    if (bPush) {
      const QVariant vPush = f("EmailPushEnabled");
      // A Null push flag stays NULL; any other value is written as SqlFlag of its shown flag.
      sets.push_back({QStringLiteral("EmailPushEnabled"),
                      IsNullValue(vPush) ? QStringLiteral("NULL") : SqlFlag(ShownFlag(vPush))});
    }
    return sets;
  };
  const QVariantMap *kept = before != nullptr ? before->Find(lngUniqueID) : nullptr;
  // With no earlier row kept for this ID, every term is sent. Otherwise ChangedRowUpdate also gets
  // the earlier terms and what was already sent.
  if (kept == nullptr)
    return UpdateRow(DirectoryEntryForm(lngUniqueID), terms(field));
  const SqlTerms was = terms(RowsBefore::Reader(*kept));
  return ChangedRowUpdate(DirectoryEntryForm(lngUniqueID), terms(field), &was,
                          before->SentOf(lngUniqueID));
}

RowForm DirectoryEntryForm(qlonglong lngUniqueID) {
  RowForm form;
  form.Table = QStringLiteral("EmailDirectory");
  form.Key = {{QStringLiteral("UniqueID"), QString::number(lngUniqueID)}};
  form.Where = QStringLiteral("WHERE (((EmailDirectory.UniqueID) = ") +
               QString::number(lngUniqueID) + QStringLiteral("))");
  return form;
}

RowChange DirectoryEntryDelete(qlonglong lngUniqueID) {
  return DeleteRows(QStringLiteral("EmailDirectory"),
                    {{QStringLiteral("UniqueID"), QString::number(lngUniqueID)}},
                    QStringLiteral("*"),
                    QStringLiteral("EmailDirectory.UniqueID = ") + QString::number(lngUniqueID));
}

// Calls send for each row of the select, with total taken before the loop. Taken rows add their
// key to storedKeys, and any Refused row makes the result false. Passed rows do neither.
bool SendMarkedRows(
    const QString &strSelect, const QString &strKeyField, QVariantList &storedKeys,
    const std::function<RowSent(const plat::db::Recordset &rs, int i, int total)> &send) {
  plat::db::Connection cn;
  OpenCache(cn);
  plat::db::Recordset rs = cn.openRecordset(strSelect);
  const int total = rs.recordCount();
  bool bAll = true;
  for (int i = 0; !rs.eof(); rs.moveNext(), ++i) {
    switch (send(rs, i, total)) {
    case RowSent::Taken:
      storedKeys.append(rs.field(strKeyField));
      break;
    case RowSent::Refused:
      bAll = false;
      break;
    case RowSent::Passed:
      break;
    }
  }
  rs.close();
  cn.close();
  return bAll;
}

// Copies, from all unknown changes, only the updates whose entry is one of those named.
std::vector<UnknownChange> KeptRowChanges(std::initializer_list<const char *> entries) {
  std::vector<UnknownChange> kept;
  for (const UnknownChange &entry : UnknownChanges().Entries())
    if (entry.Change.Op == RowChange::Kind::Update &&
        std::any_of(entries.begin(), entries.end(),
                    [&entry](const char *e) { return entry.Entry == QLatin1String(e); }))
      kept.push_back(entry);
  return kept;
}

void SettleKeptRows(StoreRun &run, QWidget *window, const std::vector<UnknownChange> &kept) {
  // One read per table for all of them.
  ServerNow server;
  for (const UnknownChange &entry : kept) {
    // Reads only: a close waits for none of them.
    if (run.Lost() || plat::ui::WaitGuard::closePending(window))
      return;
    // The walk wrote the row (settled, or kept afresh with what it sent): its answer stands.
    const UnknownChange *now = UnknownChanges().Find(entry.Mark(), entry.Window());
    // The entry has gone, or has been rewritten with another entry or other values, so it is left
    // alone.
    if (now == nullptr || now->Entry != entry.Entry || now->Change.Values != entry.Change.Values)
      continue;
    // Recorded only when the server reading gives a definite answer.
    if (const std::optional<bool> held = server.HeldReading(run.Server(), entry.Change))
      UnknownChanges().ReadBack(entry.Change, *held);
  }
}

} // namespace tlx

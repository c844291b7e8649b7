/*
 * Shows the mail accounts held in the local cache's tmpAccounts table in a grid, and opens the
 * account edit dialog on the current row. exec runs Form_Load each time before the modal loop: it
 * restores the window position, points the grid at the cache file and query, reads the rows, and
 * enables Edit only when there are rows. btnEdit_Click fills the edit dialog from the current row,
 * runs it with the grid detached, then reads the rows again. done saves the position and empties
 * the grid, and each of those steps catches its own errors so the close still goes through.
 */
#include "mailbox_editor/email_admin/dlgMyEmailAccounts.h"

#include "mailbox_editor/core/modLogging.h"
#include "mailbox_editor/core/modTLXGlobals.h"
#include "mailbox_editor/core/modTLXRecords.h"
#include "mailbox_editor/core/modTLXSchema.h"
#include "mailbox_editor/core/modUtils.h"
#include "mailbox_editor/email_admin/dlgMyEmailAccountEdit.h"
#include "mailbox_editor/email_admin/modCacheGrid.h"
#include "platform/runtime/Error.h"
#include "platform/ui/MsgBox.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QStatusBar>
#include <QVBoxLayout>

#include <exception>

namespace tlx {

namespace {

// Key under which PositionThisForm restores the window's place and SaveThePositionThisForm stores
// it again when the dialog closes.
const QString kPositionKey = QStringLiteral("EditEmailAccounts");
// Refresh reads every row of this query in one go; the order (server, then login name) is the
// order the grid shows.
const QString kRecordSource =
    QStringLiteral("SELECT tmpAccounts.* FROM tmpAccounts ORDER BY tmpAccounts.MailServer, "
                   "tmpAccounts.LoginName");

// What the account dialog shows of a column of the current row: the stored value, or for one
// that is Null or does not read as its kind, the value a new account holds, the column then
// named in unread.
QString ShownAccountValue(const CacheGrid *grid, const char *column, QStringList &unread) {
  // The Accounts schema entry decides whether the stored value counts as readable and what a fresh
  // value looks like.
  const SchemaColumn &c = SchemaColumnOf(QStringLiteral("Accounts"), QLatin1String(column));
  // A readable value goes through the grid's Text, so Enabled comes back as Yes/No and any masked
  // column comes back masked.
  if (SchemaValueReads(c, grid->Value(QLatin1String(column))))
    return grid->Text(QLatin1String(column));
  unread << QLatin1String(column);
  const QString fresh = SchemaNewValue(c, 0);
  // A flag's fresh value is numeric text, shown in the grid's Yes/No form: "1" gives Yes, "0" or
  // any non-numeric text gives No.
  if (c.kind == ColumnKind::Flag)
    return fresh.toInt() != 0 ? QStringLiteral("Yes") : QStringLiteral("No");
  return fresh;
}

} // namespace

// Builds the widgets only; no data is read until exec calls Form_Load.
dlgMyEmailAccounts::dlgMyEmailAccounts(QWidget *parent) : QDialog(parent) {
  setObjectName(QStringLiteral("dlgMyEmailAccounts"));
  setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                 Qt::WindowCloseButtonHint);
  setModal(true);
  setWindowTitle(QStringLiteral("Edit My Email Accounts"));
  setSizeGripEnabled(true);

  DataGrid1 = new CacheGrid(this);
  DataGrid1->setObjectName(QStringLiteral("DataGrid1"));
  QVector<CacheGrid::Column> columns;
  // Each caption is the same as its field name.
  for (const char *name :
       {"RecordId", "Description", "Mailbox", "MailServer", "MailType", "MailPort", "LoginName",
        "LoginPassword", "Enabled", "PollInterval", "Priority", "NextPollTime", "MaxMessageCount",
        "MaxMessageSize", "MaxMessageAge", "OnlyGetNewMsgs", "ErrorAttempts", "Comment",
        "Changed"}) {
    CacheGrid::Column c;
    c.strCaption = QLatin1String(name);
    c.strField = QLatin1String(name);
    // The password never shows in clear, whatever form it is stored in.
    if (c.strField == QLatin1String("LoginPassword"))
      c.show = CacheGrid::Show::Masked;
    if (c.strField == QLatin1String("Enabled"))
      c.show = CacheGrid::Show::YesNo;
    columns.append(c);
  }
  DataGrid1->SetColumns(columns);

  btnDone = new QPushButton(QStringLiteral("&Done"), this);
  btnDone->setObjectName(QStringLiteral("btnDone"));
  // Enter closes the dialog through Done; because Edit is not auto-default, it never takes Enter
  // when it has the focus.
  btnDone->setDefault(true);
  btnEdit = new QPushButton(QStringLiteral("&Edit"), this);
  btnEdit->setObjectName(QStringLiteral("btnEdit"));
  btnEdit->setAutoDefault(false);
  ProgressBar1 = new QProgressBar(this);
  ProgressBar1->setObjectName(QStringLiteral("ProgressBar1"));
  ProgressBar1->setVisible(false);
  StatusBar1 = new QStatusBar(this);
  StatusBar1->setObjectName(QStringLiteral("StatusBar1"));
  StatusBar1->setSizeGripEnabled(false);

  auto *buttons = new QVBoxLayout;
  buttons->addWidget(btnDone);
  buttons->addWidget(btnEdit);
  buttons->addStretch();
  auto *body = new QHBoxLayout;
  body->addWidget(DataGrid1, 1);
  body->addLayout(buttons);
  auto *layout = new QVBoxLayout(this);
  layout->addLayout(body, 1);
  layout->addWidget(ProgressBar1);
  layout->addWidget(StatusBar1);
  resize(620, 260);

  connect(btnDone, &QPushButton::clicked, this, &dlgMyEmailAccounts::btnDone_Click);
  connect(btnEdit, &QPushButton::clicked, this, &dlgMyEmailAccounts::btnEdit_Click);
}

dlgMyEmailAccounts::~dlgMyEmailAccounts() = default;

// Form_Load runs before the event loop, so every call to exec reads the cache afresh.
int dlgMyEmailAccounts::exec() {
  Form_Load();
  return QDialog::exec();
}

void dlgMyEmailAccounts::Form_Load() {
  try {
    PositionThisForm(this, kPositionKey, false);
    setWindowIcon(AppIcon());
    ProgressBar1->setVisible(false);
    setWindowTitle(QStringLiteral("E-mail Accounts -") + gstrMailboxCaption);
    // The grid is disabled while it reads. If a step throws, the steps after it are skipped.
    DataGrid1->setEnabled(false);
    DataGrid1->ConnectionString = CacheFilePath();
    DataGrid1->RecordSource = kRecordSource;
    DataGrid1->Refresh();
    DataGrid1->setEnabled(true);
    // With no rows there is nothing to edit, so Edit stays off and the user is told why.
    if (DataGrid1->RecordCount() == 0) {
      btnEdit->setEnabled(false);
      plat::ui::msgBox(this,
                       QStringLiteral("No E-mail accounts setup for E-mail reading.  "
                                      "See your administrator."),
                       plat::ui::Information | plat::ui::OKOnly);
    } else {
      btnEdit->setEnabled(true);
    }
  } catch (const std::exception &) { // NOLINT(bugprone-empty-catch): shows what was set up
  }
}

void dlgMyEmailAccounts::btnEdit_Click() {
  try {
    dlgMyEmailAccountEdit edit(this);
    QStringList unread;
    // Each call appends the column name to unread when the stored value was replaced by the
    // new-account value.
    edit.txtMailServer->setText(ShownAccountValue(DataGrid1, "MailServer", unread));
    edit.txtMailAccount->setText(ShownAccountValue(DataGrid1, "LoginName", unread));
    edit.txtPollInterval->setText(ShownAccountValue(DataGrid1, "PollInterval", unread));
    edit.txtMailServerActive->setText(ShownAccountValue(DataGrid1, "Enabled", unread));
    edit.bChanged = false;
    edit.strRecordId = DataGrid1->Text(QStringLiteral("RecordId"));
    // Named once an opening of the list for each account; the dialog goes on.
    const QString strAccount = DataGrid1->Text(QStringLiteral("RecordId"));
    // The warning is logged and shown at most once per account for this dialog object, because
    // m_colNoted lives as long as the dialog.
    if (!unread.isEmpty() && !m_colNoted.contains(strAccount)) {
      m_colNoted << strAccount;
      LogError(QStringLiteral("Warning: Accounts: ") + unread.join(QStringLiteral(", ")) +
               QStringLiteral(" of account ") + strAccount +
               QStringLiteral(" Null or unreadable, shown as for a new account"));
      plat::ui::msgBox(this,
                       QStringLiteral("Some stored values of this account could not be read; "
                                      "they show as for a new account and are kept as stored: ") +
                           unread.join(QStringLiteral(", ")),
                       plat::ui::Exclamation | plat::ui::OKOnly);
    }
    // While the edit dialog runs, the grid has no connection or source and is disabled.
    // WhileDetached reattaches it even if exec throws.
    DataGrid1->WhileDetached([&edit] { edit.exec(); });
  } catch (const std::exception &) { // NOLINT(bugprone-empty-catch): the grid is attached again
  }
  // This is a separate try, so the reread happens even when the edit step threw. It picks up what
  // the edit dialog wrote to the cache and keeps the current row where it was, clamped to the new
  // row count.
  try {
    DataGrid1->Refresh();
  } catch (const std::exception &) { // NOLINT(bugprone-empty-catch): the grid stays empty
  }
}

void dlgMyEmailAccounts::btnDone_Click() {
  accept();
}

void dlgMyEmailAccounts::done(int r) {
  // Runs one closing step. A plat::Error is shown with its number and description; any other
  // std::exception is dropped, so the next step still runs.
  const auto step = [this](auto &&work) {
    try {
      work();
    } catch (const plat::Error &err) {
      plat::ui::msgBox(this, QString::number(err.number()) + QLatin1Char(' ') + err.description(),
                       plat::ui::Exclamation | plat::ui::OKOnly);
    } catch (const std::exception &) { // NOLINT(bugprone-empty-catch): closing goes on
    }
  };
  step([this] { SaveThePositionThisForm(this, kPositionKey); });
  step([this] { DataGrid1->Clear(); });
  step([this] { DataGrid1->setEnabled(false); });
  // Reached after all three steps, whatever they did. Both accept (from Done) and a window close
  // end up here.
  QDialog::done(r);
}

} // namespace tlx

#include "mailbox_editor/email_admin/dlgEditSubscribers.h"

#include "mailbox_editor/core/clsDataServer.h"
#include "mailbox_editor/core/modReadBack.h"
#include "mailbox_editor/core/modServerNow.h"
#include "mailbox_editor/core/modStoreRun.h"
#include "mailbox_editor/core/modTLXGlobals.h"
#include "mailbox_editor/core/modTLXRecords.h"
#include "mailbox_editor/core/modTLXSchema.h"
#include "mailbox_editor/core/modUtils.h"
#include "mailbox_editor/email_admin/dlgEditSubscriber.h"
#include "mailbox_editor/email_admin/modCacheGrid.h"
#include "mailbox_editor/email_admin/modRowsBefore.h"
#include "mailbox_editor/email_admin/modServerNumbers.h"
#include "platform/db/Connection.h"
#include "platform/runtime/Error.h"
#include "platform/ui/MsgBox.h"

#include <QProgressBar>
#include <QPushButton>
#include <QSet>
#include <QStatusBar>

#include <algorithm>
#include <functional>
#include <optional>
#include <tuple>
#include <utility>
#include <vector>

namespace tlx {

namespace {

const QString kPositionKey = QStringLiteral("EditSubscribers");
const QString kBaseQuery = QStringLiteral(
    "SELECT tmpMBXEXT.MAILBOX, tmpMBXEXT.EXTENSION, tmpMBXEXT.PASSWORD, tmpMBXEXT.FIRSTNAME, "
    "tmpMBXEXT.LASTNAME, tmpMBXEXT.COS, tmpMBXEXT.New, tmpMBXEXT.Changed, tmpMBXEXT.rowid AS "
    "RowKey FROM tmpMBXEXT "
    "ORDER BY ");
// Texts sort without regard to case, as the server's database sorts them.
const QString kDefaultOrder =
    OrderTerms(QStringLiteral("tmpMBXEXT"), QStringLiteral("LASTNAME, FIRSTNAME"));

void warn(const QObject *owner, const QString &strText) {
  plat::ui::msgBox(owner, strText, plat::ui::Exclamation | plat::ui::OKOnly);
}

// The columns a changed mailbox's UPDATE writes, besides the directory key its last name gives.
constexpr const char *kWrittenColumns[] = {"EXTENSION", "PASSWORD", "LASTNAME", "FIRSTNAME", "COS"};

// A changed mailbox's row and its directory entry's names as field holds them, in the order the
// statements write them.
SqlTerms MailboxRowTerms(const std::function<QVariant(const char *)> &field) {
  return {{QStringLiteral("EXTENSION"), StoredSQL(field("EXTENSION"))},
          {QStringLiteral("PASSWORD"), StoredSQL(field("PASSWORD"))},
          {QStringLiteral("LASTNAME"), StoredSQL(field("LASTNAME"))},
          {QStringLiteral("FIRSTNAME"), StoredSQL(field("FIRSTNAME"))},
          {QStringLiteral("COS"), StoredSQL(field("COS"))},
          {QStringLiteral("DIRKEY"), QuoteSQL(MakeDirKey(NullToSpace(field("LASTNAME"))))}};
}
SqlTerms DirectoryNamesTerms(const std::function<QVariant(const char *)> &field) {
  return {{QStringLiteral("Lastname"), StoredSQL(field("LASTNAME"))},
          {QStringLiteral("Firstname"), StoredSQL(field("FIRSTNAME"))},
          {QStringLiteral("Dirkey"), QuoteSQL(MakeDirKey(NullToSpace(field("LASTNAME"))))}};
}

// Whether change sets the column.
bool Sets(const RowChange &change, const char *column) {
  return std::any_of(change.Values.begin(), change.Values.end(), [column](const SqlTerm &t) {
    return BareColumn(t.Column).compare(QLatin1String(column), Qt::CaseInsensitive) == 0;
  });
}

// A cache value as a statement to the server writes it.
QString Q(const QVariant &vValue) {
  return QuoteSQL(NullToSpace(vValue));
}

// The name of a server file built from a mailbox number: digits only, so that no wildcard,
// separator or dot can widen a deletion or rename.
// The server holds the logged-in mailbox's new password: every later log-on needs it, as after
// the name and password dialog.
void TakeOwnPassword(const QString &strPassword) {
  if (strPassword == gstrPassword)
    return;
  gstrPassword = strPassword;
  SaveAppSetting(QStringLiteral("Password"), gbSavePassword ? strPassword : QString());
}

// A mailbox's row as the list's statements write it (strMailbox quoted), its directory row, and
// a new mailbox's INSERT (values: every column, in the statement's order).
RowForm MailboxRowForm(const QString &strMailbox) {
  RowForm form;
  form.Table = QStringLiteral("MBXEXT");
  form.Key = {{QStringLiteral("MAILBOX"), strMailbox}};
  form.Where = QStringLiteral("WHERE ((MBXEXT.MAILBOX)=") + strMailbox + QStringLiteral(")");
  return form;
}

RowForm DirectoryNamesForm(const QString &strMailbox) {
  RowForm form;
  form.Table = QStringLiteral("EmailDirectory");
  form.Key = {{QStringLiteral("Mailbox"), strMailbox},
              {QStringLiteral("DirType"), QStringLiteral("'M'")}};
  form.Where = QStringLiteral("WHERE (((EmailDirectory.Mailbox) = ") + strMailbox +
               QStringLiteral(") AND ((EmailDirectory.DirType) = 'M'))");
  return form;
}

// A new mailbox as the user wants it (field: its cache row's columns): its INSERT, and every
// value of it for the UPDATE of a row the server may hold already.
RowStore NewMailboxRow(const std::function<QVariant(const char *)> &field,
                       const QString &strDirKey) {
  SqlTerms values;
  for (const char *column : {"MAILBOX",   "EXTENSION",  "[PASSWORD]", "LASTNAME",   "FIRSTNAME",
                             "COS",       "DIRKEY",     "[GROUP]",    "STATISTICS", "MBXTIME",
                             "MBXONLINE", "MBXCASCADE", "MBXOPERATO", "MBXACTION1", "MBXDATA1",
                             "MBXNOTIFY", "NTYTIME",    "NTYNUMBER",  "EXTTIME",    "EXTACTION1",
                             "EXTDATA1",  "EXTACTION2", "EXTDATA2",   "EXTACTION3", "EXTDATA3"}) {
    const QString name = BareColumn(QLatin1String(column));
    values.push_back({QLatin1String(column), name == QLatin1String("DIRKEY")
                                                 ? QuoteSQL(strDirKey)
                                                 : StoredSQL(field(name.toLatin1().constData()))});
  }
  RowStore row;
  row.Form = MailboxRowForm(values.front().Literal);
  RowForm form = row.Form;
  form.Close = QStringLiteral(" );");
  row.Insert = InsertRow(form, values);
  row.Wanted = row.Insert.Values;
  return row;
}

// Whether the server holds a mailbox row under the number; nothing when it could not be read.
std::optional<bool> MailboxOnServer(clsDataServer &ds, const QString &strMailbox) {
  return ServerHoldsRow(ds,
                        QStringLiteral("SQL SELECT MBXEXT.MAILBOX INTO tmpMBXEXT FROM MBXEXT WHERE "
                                       "((MBXEXT.MAILBOX)=") +
                            QuoteSQL(strMailbox) + QStringLiteral(")"),
                        QStringLiteral("tmpMBXEXT"));
}

// The session's record keeps a removal cut short by the mailbox it removes.
UnknownChange KeptRemoval(const QString &strMailbox, const QString &strWhat) {
  UnknownChange removal;
  removal.Entry = QStringLiteral("dlgEditSubscribers.RemovalRow");
  removal.What = strWhat;
  removal.Removal = strMailbox;
  return removal;
}

bool FileSafeMailbox(const QString &strMailbox) {
  if (strMailbox.size() < 2)
    return false;
  return std::all_of(strMailbox.begin(), strMailbox.end(),
                     [](QChar c) { return c >= QLatin1Char('0') && c <= QLatin1Char('9'); });
}

} // namespace

dlgEditSubscribers::dlgEditSubscribers(QWidget *parent)
    : QDialog(parent), m_frmEditor(std::make_unique<dlgEditSubscriber>(this, this)) {
  setObjectName(QStringLiteral("dlgEditSubscribers"));
  setWindowTitle(QStringLiteral("Subscribers"));
  // No control box: Done and Cancel are the ways out.
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
  setModal(true);
  setSizeGripEnabled(true);

  NewListParts(this, "&Cancel");
  DataGrid1->SetColumns({
      {QStringLiteral("MAILBOX"), QStringLiteral("MAILBOX")},
      {QStringLiteral("EXT"), QStringLiteral("EXTENSION")},
      {QStringLiteral("PASSWORD"), QStringLiteral("PASSWORD"), true, CacheGrid::Show::Masked},
      {QStringLiteral("FIRSTNAME"), QStringLiteral("FIRSTNAME")},
      {QStringLiteral("LASTNAME"), QStringLiteral("LASTNAME")},
      {QStringLiteral("COS"), QStringLiteral("COS")},
      {QStringLiteral("New"), QStringLiteral("New"), false},
      {QStringLiteral("Changed"), QStringLiteral("Changed"), false},
  });
  DataGrid1->setMinimumSize(560, 300);

  LayOutListParts(this);
  ProgressBar1->setRange(0, 100);

  OnCommand(btnAdd, [this] { btnAdd_Click(); });
  OnCommand(btnEdit, [this] { btnEdit_Click(); });
  connect(btnCancel, &QPushButton::clicked, this, &dlgEditSubscribers::btnCancel_Click);
  OnCommand(btnDone, [this] { btnDone_Click(); });
  OnCommand(btnRemove, [this] { btnRemove_Click(); });
  connect(DataGrid1, &CacheGrid::HeaderClicked, this, &dlgEditSubscribers::DataGrid1_HeadClick);
  EditOnDoubleClick(DataGrid1, btnEdit);
  DataGrid1->OnReadError = [this](const plat::Error &err) {
    warn(this, QString::number(err.number()) + QLatin1Char(' ') + err.description());
  };
}

dlgEditSubscribers::~dlgEditSubscribers() = default;

int dlgEditSubscribers::exec() {
  Form_Load();
  return QDialog::exec();
}

void dlgEditSubscribers::ShowCaption() {
  setWindowTitle(QStringLiteral("Subscribers -") + gstrMailboxCaption);
}

void dlgEditSubscribers::SetStatus(const QString &strText) {
  ShowListStatus(StatusBar1, strText);
}

void dlgEditSubscribers::Form_Load() {
  ShowCaption();
  setWindowIcon(AppIcon());
  PositionThisForm(this, kPositionKey, false);
  ProgressBar1->setVisible(false);
  ProgressBar1->setMaximum(100);
  DataGrid1->setEnabled(false);
  DataGrid1->ConnectionString = CacheFilePath();
  DataGrid1->RecordSource = kBaseQuery + kDefaultOrder;
  RefreshGrid();
  DataGrid1->setEnabled(true);
  m_colMailboxesToDelete.clear();
  m_removedValues.clear();
  intNewSubscribers = 0;
  intUpdatedSubscribers = 0;
  m_strHeldFirst = gstrFirstName;
  m_strHeldLast = gstrLastName;
  ReadRuledValues();
  m_sent.Clear();
  SetButtonEnable(true);
}

void dlgEditSubscribers::ReadRuledValues(const QVariantList *rows) {
  if (rows == nullptr)
    m_asRead.clear();
  QStringList columns;
  for (const SchemaColumn *column : SchemaRuledColumns(SchemaTableOf(QStringLiteral("MBXEXT"))))
    columns << QLatin1String(column->name);
  for (const char *written : kWrittenColumns)
    if (!columns.contains(QLatin1String(written), Qt::CaseInsensitive))
      columns << QLatin1String(written);
  const QString strSelect = QStringLiteral("SELECT rowid AS RowKey, ") +
                            columns.join(QStringLiteral(", ")) + QStringLiteral(" FROM tmpMBXEXT");
  try {
    plat::db::Connection cn;
    OpenCache(cn);
    const auto read = [&](plat::db::Recordset rs) {
      for (; !rs.eof(); rs.moveNext()) {
        QVariantMap &row = m_asRead[rs.field(QStringLiteral("RowKey")).toLongLong()];
        for (const QString &column : columns)
          row.insert(column, rs.field(column));
      }
    };
    if (rows == nullptr)
      read(cn.openRecordset(strSelect));
    else
      for (const QVariant &key : *rows)
        read(cn.openRecordset(strSelect + QStringLiteral(" WHERE rowid = ?"), {key}));
  } catch (const plat::Error &) {
    // Unread rows are held to the rules whole at Done, and sent whole, as new ones are.
    if (rows == nullptr)
      m_asRead.clear();
    else
      for (const QVariant &key : *rows)
        m_asRead.erase(key.toLongLong());
  }
}

void dlgEditSubscribers::RefreshGrid() {
  DataGrid1->Reread();
}

void dlgEditSubscribers::SetButtonEnable(bool bEnabled) {
  EnableListButtons(bEnabled, DataGrid1, {btnDone, btnCancel, btnAdd}, {btnEdit, btnRemove});
}

void dlgEditSubscribers::DataGrid1_HeadClick(int ColIndex) {
  static const char *const kOrders[] = {
      "MAILBOX",  "EXTENSION",
      "PASSWORD", "FIRSTNAME, LASTNAME",
      nullptr,    "COS, LASTNAME, FIRSTNAME",
  };
  const char *order = ColIndex >= 0 && ColIndex < 6 ? kOrders[ColIndex] : nullptr;
  DataGrid1->Resort(
      kBaseQuery +
      (order ? OrderTerms(QStringLiteral("tmpMBXEXT"), QLatin1String(order)) : kDefaultOrder));
}

void dlgEditSubscribers::btnAdd_Click() {
  m_frmEditor->bNewRecord = true;
  DataGrid1->ShowDetached(*m_frmEditor);
  SetButtonEnable(true);
}

void dlgEditSubscribers::btnEdit_Click() {
  if (DataGrid1->CurrentRow() < 0)
    return;
  dlgEditSubscriber &editor = *m_frmEditor;
  editor.bNewRecord = false;
  editor.strMailbox = NullToSpace(DataGrid1->Value(QStringLiteral("MAILBOX")));
  editor.strExtension = NullToSpace(DataGrid1->Value(QStringLiteral("EXTENSION")));
  editor.strPassword = DataGrid1->Value(QStringLiteral("PASSWORD")).toString();
  editor.strLastname = DataGrid1->Value(QStringLiteral("LASTNAME")).toString();
  editor.strFirstname = DataGrid1->Value(QStringLiteral("FIRSTNAME")).toString();
  editor.strCOS = DataGrid1->Value(QStringLiteral("COS")).toString();
  editor.lngRowKey = DataGrid1->Value(QStringLiteral("RowKey")).toLongLong();
  DataGrid1->ShowDetached(editor, [this] { ShowCaption(); });
}

void dlgEditSubscribers::btnRemove_Click() {
  if (DataGrid1->CurrentRow() >= 0) {
    const QString strMailbox = DataGrid1->Value(QStringLiteral("MAILBOX")).toString();
    if (strMailbox == gstrMailbox) {
      warn(this, QStringLiteral("You can't delete your own mailbox <") + gstrMailbox +
                     QLatin1Char(':') + strMailbox + QStringLiteral(">."));
    } else if (plat::ui::msgBox(this,
                                QStringLiteral("Are you sure you want to delete subscriber "
                                               "mailbox <") +
                                    strMailbox + QStringLiteral("> ?"),
                                plat::ui::YesNo) == plat::ui::Yes) {
      // The row chosen, by its identity; its unique values are held for the new rows that take
      // them, until its removal has gone through.
      const QVariant vRow = DataGrid1->Value(QStringLiteral("RowKey"));
      QVariantMap unique;
      for (const SchemaColumn *column :
           SchemaUniqueColumns(SchemaTableOf(QStringLiteral("MBXEXT"))))
        unique.insert(QLatin1String(column->name),
                      NullToSpace(DataGrid1->Value(QLatin1String(column->name))));
      DataGrid1->WhileDetached([this, &strMailbox, &vRow, &unique] {
        try {
          plat::db::Connection cn;
          OpenCache(cn);
          cn.execute(QStringLiteral("DELETE FROM tmpMBXEXT WHERE rowid = ?"), {vRow});
          cn.close();
          if (!m_colMailboxesToDelete.contains(strMailbox))
            m_colMailboxesToDelete.append(strMailbox);
          m_removedValues[strMailbox] = unique;
        } catch (const plat::Error &) {
          // Whatever was done stays done; the grid shows the cache as it is.
        }
      });
      RefreshGrid();
    }
  }
  SetButtonEnable(true);
}

void dlgEditSubscribers::btnCancel_Click() {
  reject();
}

void dlgEditSubscribers::reject() {
  if (!btnCancel->isEnabled())
    return;
  QDialog::reject();
}

void dlgEditSubscribers::btnDone_Click() {
  bool bRan = false;
  DataGrid1->WhileDetached([this, &bRan] { bRan = UpdateHostSubscribers(); });
  if (bRan && m_bAllStored) {
    accept();
    return;
  }
  // The window stays with what the server did not take: the grid shows the marks left.
  RefreshGrid();
  SetButtonEnable(true);
}

void dlgEditSubscribers::done(int r) {
  Form_Unload();
  QDialog::done(r);
}

void dlgEditSubscribers::Form_Unload() {
  SaveThePositionThisForm(this, kPositionKey);
  DataGrid1->setEnabled(false);
  DataGrid1->Clear();
  m_colMailboxesToDelete.clear();
  m_removedValues.clear();
  m_asRead.clear();
  m_sent.Clear();
  // An edit of one's own names that the server did not take leaves the session as it was.
  if (gstrFirstName != m_strHeldFirst || gstrLastName != m_strHeldLast) {
    gstrFirstName = m_strHeldFirst;
    gstrLastName = m_strHeldLast;
    BuildMailboxCaption();
  }
}

bool dlgEditSubscribers::UpdateHostSubscribers() {
  bool bResult = false;
  m_bAllStored = true;
  std::unique_ptr<clsDataServer> ds;
  QVariantList storedKeys;
  try {
    SetButtonEnable(false);
    ProgressBar1->setValue(0);
    ds = LogOnToStore(StatusBar1);
    if (!ds) {
      SetButtonEnable(true);
      ProgressBar1->setVisible(false);
      return false;
    }
    ProgressBar1->setValue(10);
    // The rows marked, each once however often it was edited.
    RecountChanges();
    const int n =
        static_cast<int>(m_colMailboxesToDelete.size()) + intNewSubscribers + intUpdatedSubscribers;
    if (n > 0) {
      SetNormalPointer();
      const QString crlf = QStringLiteral("\r\n");
      const QString strPrompt =
          QStringLiteral("You are about to update/delete ") + QString::number(n) +
          QStringLiteral(" subscriber(s).") + crlf + crlf +
          QStringLiteral("This will take approximately ") + QString::number(n * 2) +
          QStringLiteral(" seconds, depending on the") + crlf +
          QStringLiteral("speed of your Selvane Client, Server, and your network.") + crlf + crlf +
          QStringLiteral("Proceed?");
      if (plat::ui::msgBox(this, strPrompt, plat::ui::OKCancel,
                           QStringLiteral("Edit/Delete Subscribers")) != plat::ui::OK) {
        // Nothing is sent: the window looks as before Done.
        ds.reset();
        SetStatus({});
        SetButtonEnable(true);
        ProgressBar1->setVisible(false);
        return false;
      }
    }
    // The progress row only once the upload goes ahead: a Cancel above leaves the window as it
    // was before Done.
    ProgressBar1->setVisible(true);
    SetHourglass();
    StoreRun run(*ds);
    m_run = &run;
    const std::vector<UnknownChange> kept =
        KeptRowChanges({"dlgEditSubscribers.MailboxRow", "dlgEditSubscribers.OwnMailboxRow",
                        "dlgEditSubscribers.DirectoryNames"});
    // The own mailbox's row stored (its item, its password), and changes whose answer was lost,
    // and changes that may be on the server.
    std::pair<QString, QString> ownPassword;
    std::pair<QString, QString> ownNames;
    QStringList lost;
    QStringList unsure;

    // What the server holds now of the mailboxes, read once before the first write: each row
    // to be written is compared with it (another user's mailbox under a new number or extension,
    // a mailbox removed or changed meanwhile), whatever the number of rows.
    ServerNow now;
    if (intNewSubscribers + intUpdatedSubscribers > 0) {
      // Of a few rows written, only the rows holding their numbers and extensions (a number and
      // an extension share their values).
      QSet<QString> written;
      {
        plat::db::Connection cn;
        OpenCache(cn);
        plat::db::Recordset rs = cn.openRecordset(QStringLiteral(
            "SELECT MAILBOX, EXTENSION FROM tmpMBXEXT WHERE New <> 0 OR Changed <> 0"));
        for (; !rs.eof(); rs.moveNext())
          for (int i = 0; i < 2; ++i)
            if (!IsNullValue(rs.field(i)))
              written.insert(rs.field(i).toString().trimmed());
      }
      const QStringList numbers = {QStringLiteral("MAILBOX"), QStringLiteral("EXTENSION")};
      now.Read(*ds, QStringLiteral("MBXEXT"),
               numbers + QStringList{QStringLiteral("PASSWORD"), QStringLiteral("LASTNAME"),
                                     QStringLiteral("FIRSTNAME"), QStringLiteral("COS"),
                                     QStringLiteral("DIRKEY")},
               ServerNow::RowsHolding(numbers, written).value_or(QString()));
    }
    m_now = &now;
    const QStringList removing = m_colMailboxesToDelete;
    // Rows that hold no value of their own: a removal's mark, and mailboxes this Done removed
    // before it writes.
    const auto removedHere = [this, &removing](const QVariantMap &row) {
      const QString m = ColumnOf(row, QStringLiteral("MAILBOX")).value_or(QString()).trimmed();
      return m == QLatin1String(kRemovalMark) ||
             (removing.contains(m, Qt::CaseInsensitive) &&
              !m_colMailboxesToDelete.contains(m, Qt::CaseInsensitive));
    };
    // Rows another user removed meanwhile: gone from the list once the walk is over.
    QVariantList goneKeys;

    // Removals an earlier Done of the session began and did not finish, then the removed
    // mailboxes; one that the server took whole leaves the list.
    FinishKeptRemovals(run);
    if (!SendRemovals(m_colMailboxesToDelete, [this, &run](const QString &strMailbox, qsizetype i,
                                                           qsizetype n) {
          ProgressBar1->setValue(static_cast<int>(i * 100 / n));
          const bool bLostBefore = run.Lost();
          const QString strWhat =
              QStringLiteral("mailbox <") + strMailbox + QStringLiteral("> removed");
          m_bRemovalBegun = false;
          const bool bTaken = run.Item(strWhat, [&] { return DeleteHostSubscriber(strMailbox); });
          if (!bTaken && !bLostBefore && run.Lost())
            m_strRemovalCut = strMailbox;
          // Begun and not finished: the session keeps it, whatever becomes of the window, and
          // finishes it once the server shows the mailbox gone.
          if (bTaken)
            UnknownChanges().Settle(KeptRemoval(strMailbox, strWhat).Mark());
          else if (m_bRemovalBegun)
            UnknownChanges().Note(KeptRemoval(strMailbox, strWhat));
          return bTaken;
        }))
      m_bAllStored = false;

    // Only marked rows have anything to send; a long list is not walked row by row.
    const auto sendRow = [&](const plat::db::Recordset &rs, int i, int total) {
      ProgressBar1->setValue(i * 100 / total);
      auto f = [&rs](const char *column) { return rs.field(QLatin1String(column)); };
      const QVariant vMailbox = f("MAILBOX");
      SetStatus(QStringLiteral("Updating mailbox <") + NullToSpace(vMailbox) +
                QStringLiteral(">..."));
      const QString strDirKey = MakeDirKey(NullToSpace(f("LASTNAME")));
      const bool bNew = CacheFlag(f("New"));
      const bool bChanged = CacheFlag(f("Changed"));
      if (!bNew && !bChanged)
        return RowSent::Passed;
      const QString strWhat = QStringLiteral("mailbox <") + NullToSpace(vMailbox) +
                              (bNew ? QStringLiteral("> added") : QStringLiteral("> changed"));
      // A unique value (the number, the extension) taken from a mailbox whose removal has not
      // gone through waits for it: until then the server would hold it twice, and the kept
      // removal addresses the old row and its files only while no new one stands under the
      // number.
      const auto read = m_asRead.find(f("RowKey").toLongLong());
      const QString strHeldBack =
          HeldBackBy(f, bNew || read == m_asRead.end() ? nullptr : &read->second);
      if (!strHeldBack.isEmpty()) {
        run.Item(strWhat, [&] {
          run.Warn(strHeldBack);
          return false;
        });
        return RowSent::Refused;
      }
      // A value the log-on would refuse is never sent; one left as read goes back as stored.
      const QString strRefusal =
          SchemaRowRefusal(SchemaTableOf(QStringLiteral("MBXEXT")), f,
                           bNew || read == m_asRead.end() ? nullptr : &read->second);
      if (!strRefusal.isEmpty()) {
        run.Item(strWhat, [&] {
          run.Warn((bNew ? QStringLiteral("Error adding mailbox ")
                         : QStringLiteral("Error updating mailbox ")) +
                   NullToSpace(vMailbox) + QStringLiteral(": ") + strRefusal);
          return false;
        });
        return RowSent::Refused;
      }
      const QString strMailbox = NullToSpace(vMailbox).trimmed();
      // Against what the server held before the first write: a number or an extension another
      // user took, a mailbox another user removed or changed in a column this Done writes.
      const QString strConflict = [&] {
        const QString strRow = QStringLiteral("Mailbox <") + strMailbox + QLatin1Char('>');
        if (bNew) {
          const RowChange insert = NewMailboxRow(f, strDirKey).Insert;
          // An earlier INSERT of its own, of unknown outcome, may be the row under its number.
          const bool bOwnEarlier =
              m_colUnsureMailboxes.contains(strMailbox) || UnknownChanges().contains(insert.Mark());
          if (!bOwnEarlier)
            return now.Conflict(insert, nullptr, strRow, removedHere);
          const QString strTaken = now.TakenBy(insert, removedHere);
          return strTaken.isEmpty() ? QString() : ServerNow::TakenWords(strRow, strTaken);
        }
        if (read == m_asRead.end())
          return QString();
        // The columns an earlier Done sent without their being stored may hold this window's
        // own values: those are not another user's.
        QVariantMap asRead = read->second;
        for (const QString &sent : m_sent.Of(f("RowKey").toLongLong()))
          for (const QString &key : asRead.keys())
            if (BareColumn(key).compare(sent, Qt::CaseInsensitive) == 0)
              asRead.remove(key);
        const SqlTerms wasRow = MailboxRowTerms(RowsBefore::Reader(read->second));
        RowChange update =
            ChangedRowUpdate(MailboxRowForm(Q(vMailbox)), MailboxRowTerms(f), &wasRow, {});
        if (update.IsNone())
          update = UpdateRow(MailboxRowForm(Q(vMailbox)), {});
        if (update.IsNone()) {
          // Only its directory entry's names change: the mailbox itself must still be there.
          update.Op = RowChange::Kind::Update;
          update.Table = QStringLiteral("MBXEXT");
          update.Key = {{QStringLiteral("MAILBOX"), Q(vMailbox)}};
        }
        if (UnknownChanges().contains(update.Mark()))
          return QString();
        return now.Conflict(update, &asRead, strRow, removedHere);
      }();
      if (!strConflict.isEmpty()) {
        run.Item(strWhat, [&] {
          run.Warn(strConflict);
          return false;
        });
        const qlonglong lngRow = f("RowKey").toLongLong();
        if (!bNew &&
            now.RowsOf(QStringLiteral("MBXEXT"), {{QStringLiteral("MAILBOX"), Q(vMailbox)}})
                .isEmpty()) {
          goneKeys << lngRow;
        } else if (!bNew && read != m_asRead.end()) {
          // Told: the next Done stores this user's values over the other user's.
          for (const QVariantMap &held :
               now.RowsOf(QStringLiteral("MBXEXT"), {{QStringLiteral("MAILBOX"), Q(vMailbox)}}))
            for (auto it = read->second.begin(); it != read->second.end(); ++it)
              if (const auto value = ColumnOf(held, it.key()))
                it.value() = *value;
        }
        return RowSent::Refused;
      }
      return run.Item(
                 strWhat,
                 [&] {
                   bool bStored = false;
                   // A number given again starts empty, however an earlier removal of it ended.
                   // An earlier INSERT of unknown outcome cleared it before it left.
                   if (bNew && !m_colUnsureMailboxes.contains(strMailbox) &&
                       !ClearNumberForNew(strMailbox))
                     return false;
                   if (bNew) {
                     // While an earlier INSERT of the mailbox is of unknown outcome, the server
                     // is read first: a row it holds gets what it lacks of what the user now
                     // wants (an edit since included), never a second INSERT.
                     const RowStore row = NewMailboxRow(f, strDirKey);
                     bStored = run.ExecuteRow("dlgEditSubscribers.MailboxInsert",
                                              "dlgEditSubscribers.MailboxRow", row, false);
                     const plat::net::ChangeOutcome outcome = run.LastOutcome();
                     if (outcome == plat::net::ChangeOutcome::Unknown) {
                       if (!m_colUnsureMailboxes.contains(strMailbox))
                         m_colUnsureMailboxes.append(strMailbox);
                       lost << strWhat;
                     } else if (!bStored) {
                       run.Warn(QStringLiteral("Error adding mailbox ") + NullToSpace(vMailbox) +
                                QLatin1Char('.'));
                     } else {
                       m_colUnsureMailboxes.removeAll(strMailbox);
                     }
                   } else {
                     // As the editor left them (typed names in capitals, stored ones as stored),
                     // and only what differs from the row as the window read it: a column its user
                     // left alone (an extension not mended, a name) is not written back.
                     const auto was = read == m_asRead.end()
                                          ? std::optional<std::function<QVariant(const char *)>>()
                                          : RowsBefore::Reader(read->second);
                     const SqlTerms wasRow = was ? MailboxRowTerms(*was) : SqlTerms{};
                     const SqlTerms wasNames = was ? DirectoryNamesTerms(*was) : SqlTerms{};
                     const qint64 lngRow = f("RowKey").toLongLong();
                     const RowChange mailboxRow =
                         ChangedRowUpdate(MailboxRowForm(Q(vMailbox)), MailboxRowTerms(f),
                                          was ? &wasRow : nullptr, m_sent.Of(lngRow));
                     const RowChange directoryNames =
                         ChangedRowUpdate(DirectoryNamesForm(Q(vMailbox)), DirectoryNamesTerms(f),
                                          was ? &wasNames : nullptr, m_sent.Of(lngRow));
                     m_sent.Sent(lngRow, mailboxRow);
                     m_sent.Sent(lngRow, directoryNames);
                     const bool bOwn = NullToSpace(vMailbox) == gstrMailbox;
                     const plat::net::ChangeOutcome outcome =
                         mailboxRow.IsNone() ? plat::net::ChangeOutcome::Done
                                             : SendChange(run,
                                                          bOwn ? "dlgEditSubscribers.OwnMailboxRow"
                                                               : "dlgEditSubscribers.MailboxRow",
                                                          mailboxRow);
                     const bool bMailboxStored = outcome == plat::net::ChangeOutcome::Done;
                     // The session takes its new password once the log-off has found the answers
                     // in step (Finish); one whose answer did not come stays in the session's
                     // record, which the next log-on reads back. Names and a password not sent
                     // stay as the session holds them.
                     if (bMailboxStored && bOwn && !mailboxRow.IsNone()) {
                       ownPassword = {strWhat, Sets(mailboxRow, "PASSWORD")
                                                   ? NullToSpace(f("PASSWORD"))
                                                   : gstrPassword};
                       ownNames = {Sets(mailboxRow, "FIRSTNAME") ? NullToSpace(f("FIRSTNAME"))
                                                                 : m_strHeldFirst,
                                   Sets(mailboxRow, "LASTNAME") ? NullToSpace(f("LASTNAME"))
                                                                : m_strHeldLast};
                     } else if (outcome == plat::net::ChangeOutcome::Refused)
                       run.Warn(QStringLiteral("Error updating mailbox ") + NullToSpace(vMailbox) +
                                QLatin1Char('.'));
                     const bool bDirectoryStored =
                         directoryNames.IsNone() ||
                         run.Execute("dlgEditSubscribers.DirectoryNames", directoryNames);
                     if (!bDirectoryStored)
                       run.Warn(QStringLiteral("Error updating mailbox ") + NullToSpace(vMailbox) +
                                QStringLiteral(" Email Directory record."));
                     bStored = bMailboxStored && bDirectoryStored;
                   }
                   // Counted stored on an answer that the log-off finds out of step and the server
                   // then lacks: the row keeps its marks for the next Done.
                   if (bStored)
                     run.OnUnsettled([&storedKeys, lngRow = f("RowKey").toLongLong()] {
                       storedKeys.removeIf(
                           [lngRow](const QVariant &v) { return v.toLongLong() == lngRow; });
                     });
                   return bStored;
                 })
                 ? RowSent::Taken
                 : RowSent::Refused;
    };
    if (!SendMarkedRows(QStringLiteral("SELECT rowid AS RowKey, tmpMBXEXT.* FROM tmpMBXEXT "
                                       "WHERE New <> 0 OR Changed <> 0 ORDER BY rowid"),
                        QStringLiteral("RowKey"), storedKeys, sendRow))
      m_bAllStored = false;
    // Mailboxes whose earlier change is of unknown outcome and that this Done left alone.
    SettleKeptRows(run, this, kept);
    m_run = nullptr;
    m_now = nullptr;
    // A mailbox another user removed leaves the list: the user was told, and nothing of it is
    // sent again.
    if (!goneKeys.isEmpty()) {
      ClearCacheMarks(QStringLiteral("DELETE FROM tmpMBXEXT WHERE rowid = ?"), goneKeys);
      for (const QVariant &key : goneKeys)
        m_asRead.erase(key.toLongLong());
      m_sent.Forget(goneKeys);
      RefreshGrid();
    }
    // The log-off tells whether the answers came in step; what was counted stored on an answer
    // out of step is read back (a password too: the log-on for it tries both).
    if (FinishWalk(run, unsure)) {
      m_bAllStored = false;
      ReportLossReadBack(this, run, nullptr, {}, unsure);
    }
    if (run.Stored().contains(ownPassword.first)) {
      TakeOwnPassword(ownPassword.second);
      // The names the server now holds are the session's, whatever the window's end.
      std::tie(m_strHeldFirst, m_strHeldLast) = ownNames;
    }
    if (run.Lost())
      ReadBackAfterLoss(run, lost, unsure);
    SetNormalPointer();
    SetStatus({});
    bResult = true;
  } catch (const std::exception &) {
    m_run = nullptr;
    m_now = nullptr;
    warn(this, QStringLiteral("Error updating server."));
    SetNormalPointer();
    SetStatus({});
    ds.reset();
    bResult = false;
    m_bAllStored = false;
  }
  ds.reset();
  ClearCacheMarks(QStringLiteral("UPDATE tmpMBXEXT SET New = 0, Changed = 0 WHERE rowid = ?"),
                  storedKeys);
  // What the server took is what a later edit is compared with.
  m_sent.Forget(storedKeys);
  if (!storedKeys.isEmpty() && !m_bAllStored)
    ReadRuledValues(&storedKeys);
  if (!m_bAllStored)
    RecountChanges();
  SetButtonEnable(true);
  ProgressBar1->setVisible(false);
  return bResult;
}

void dlgEditSubscribers::ReadBackAfterLoss(StoreRun &run, const QStringList &lost,
                                           QStringList unsure) {
  QStringList confirmed;
  std::unique_ptr<clsDataServer> again;
  // A password whose change got no answer is in the session's record: the log-on tells whether
  // the server holds it, and the session then logs on with what the server holds.
  const QString strPasswordBefore = gstrPassword;
  if (UnknownChanges().PasswordOf(gstrMailbox) != nullptr || !m_colUnsureMailboxes.isEmpty() ||
      !m_strRemovalCut.isEmpty() || run.HasUnknown())
    again = LogOnQuietly(this, gstrPassword);
  if (gstrPassword != strPasswordBefore)
    confirmed << QStringLiteral("password of mailbox <") + gstrMailbox + QLatin1Char('>');
  FinishCutRemoval(again.get(), confirmed);
  for (const QString &strMailbox : QStringList(m_colUnsureMailboxes)) {
    const QString strWhat = QStringLiteral("mailbox <") + strMailbox + QStringLiteral("> added");
    if (!lost.contains(strWhat))
      continue;
    const std::optional<bool> held = again ? MailboxOnServer(*again, strMailbox) : std::nullopt;
    if (!held.has_value()) {
      unsure << strWhat;
      continue;
    }
    m_colUnsureMailboxes.removeAll(strMailbox);
    if (*held) {
      confirmed << strWhat;
      // Stored: the next Done leaves it alone.
      try {
        plat::db::Connection cn;
        OpenCache(cn);
        cn.execute(QStringLiteral("UPDATE tmpMBXEXT SET New = 0, Changed = 0 WHERE MAILBOX = ?"),
                   {strMailbox});
      } catch (const plat::Error &) { // NOLINT(bugprone-empty-catch): Done reads it back again
        m_colUnsureMailboxes.append(strMailbox);
      }
    }
  }
  ReportLossReadBack(this, run, again.get(), confirmed, unsure);
}

void dlgEditSubscribers::FinishCutRemoval(clsDataServer *again, QStringList &confirmed) {
  const QString m = std::exchange(m_strRemovalCut, {});
  if (m.isEmpty() || again == nullptr)
    return;
  // The row still under its number: the removal never reached the server, and the next Done
  // sends it whole. Not read: the next Done sends it whole too, its steps harmless twice.
  const std::optional<bool> held = MailboxOnServer(*again, m);
  if (!held.has_value() || *held)
    return;
  const QString strWhat = QStringLiteral("mailbox <") + m + QStringLiteral("> removed");
  StoreRun run(*again);
  // Finished even while the window's close is held: it is the change under way. A step whose
  // answer did not come is not sent again now: the next Done does.
  run.SetCarryingOn(true);
  m_run = &run;
  const bool bTaken = run.Item(strWhat, [&] { return DeleteHostSubscriber(m, true); });
  m_run = nullptr;
  run.Finish();
  if (bTaken) {
    m_colMailboxesToDelete.removeAll(m);
    UnknownChanges().Settle(KeptRemoval(m, strWhat).Mark());
    confirmed << strWhat;
  }
}

void dlgEditSubscribers::FinishKeptRemovals(StoreRun &run) {
  QStringList kept;
  for (const UnknownChange &entry : UnknownChanges().Entries())
    if (!entry.Removal.isEmpty() && !m_colMailboxesToDelete.contains(entry.Removal))
      kept << entry.Removal;
  for (const QString &m : kept) {
    if (run.Lost())
      return;
    const UnknownChange removal =
        KeptRemoval(m, QStringLiteral("mailbox <") + m + QStringLiteral("> removed"));
    const std::optional<bool> held = MailboxOnServer(run.Server(), m);
    if (!held.has_value())
      continue; // not read: the next Done tries again
    if (*held) {
      // The number stands (the removal never went past its first step, or the number was given
      // again since): nothing of the old removal may touch it.
      UnknownChanges().Settle(removal.Mark());
      continue;
    }
    m_run = &run;
    m_bRemovalBegun = false;
    if (run.Item(removal.What, [&] { return DeleteHostSubscriber(m, true); }))
      UnknownChanges().Settle(removal.Mark());
    m_run = nullptr;
  }
}

bool dlgEditSubscribers::ClearNumberForNew(const QString &strMailbox) {
  StoreRun &run = *m_run;
  // The Done's read of the mailboxes answers it; a Done that could not read them reads it here.
  const std::optional<bool> held =
      m_now != nullptr && m_now->IsRead(QStringLiteral("MBXEXT"))
          ? std::optional<bool>(!m_now
                                     ->RowsOf(QStringLiteral("MBXEXT"),
                                              {{QStringLiteral("MAILBOX"), QuoteSQL(strMailbox)}})
                                     .isEmpty())
          : MailboxOnServer(run.Server(), strMailbox);
  if (!held.has_value()) {
    run.Warn(QStringLiteral("Error adding mailbox ") + strMailbox +
             QStringLiteral(": the server could not be read for the number."));
    return false;
  }
  // A row under the number already: an earlier INSERT of this one (whose Done cleared the
  // number first; another's mailbox under it was refused by the Done's read).
  if (*held)
    return true;
  return ClearNumber(strMailbox, false);
}

QString dlgEditSubscribers::HeldBackBy(const std::function<QVariant(const char *)> &field,
                                       const QVariantMap *asRead) const {
  const QString strMailbox = NullToSpace(field("MAILBOX")).trimmed();
  const SchemaTable &table = SchemaTableOf(QStringLiteral("MBXEXT"));
  for (const SchemaColumn *column : SchemaUniqueColumns(table)) {
    const QString name = QLatin1String(column->name);
    const QString value = NullToSpace(field(column->name));
    // A value left as read was the row's own before any removal.
    if (asRead && NullToSpace(asRead->value(name)) == value)
      continue;
    for (const QString &strRemoved : m_colMailboxesToDelete) {
      // The removed row's values in every column that shares this one's.
      const auto removed = m_removedValues.find(strRemoved);
      const SchemaColumn *held =
          SchemaUniqueHolder(table, *column, value, [&](const char *rival) -> QString {
            if (removed != m_removedValues.end())
              return removed->value(QLatin1String(rival)).toString();
            return QLatin1String(rival) == QLatin1String("MAILBOX") ? strRemoved : QString();
          });
      if (held == nullptr)
        continue;
      if (held == column && name == QLatin1String("MAILBOX"))
        return QStringLiteral("Mailbox <") + strMailbox +
               QStringLiteral("> was not added again: the removal of the mailbox that had the "
                              "number has not gone through. Done sends both.");
      return QStringLiteral("Mailbox <") + strMailbox + QStringLiteral("> was not stored: the ") +
             SchemaHeldAs(*column) + QLatin1Char(' ') + value.trimmed() +
             QStringLiteral(" is mailbox <") + strRemoved + QStringLiteral(">'s") +
             (held == column ? QString() : QLatin1Char(' ') + SchemaHeldAs(*held)) +
             QStringLiteral(", whose removal has not gone through. Done sends both.");
    }
  }
  return {};
}

void dlgEditSubscribers::RecountChanges() {
  try {
    plat::db::Connection cn;
    OpenCache(cn);
    plat::db::Recordset rs = cn.openRecordset(QStringLiteral(
        "SELECT SUM(CASE WHEN New <> 0 THEN 1 ELSE 0 END) AS NewRows, "
        "SUM(CASE WHEN New = 0 AND Changed <> 0 THEN 1 ELSE 0 END) AS ChangedRows FROM tmpMBXEXT"));
    intNewSubscribers = static_cast<std::int16_t>(rs.field(0).toInt());
    intUpdatedSubscribers = static_cast<std::int16_t>(rs.field(1).toInt());
  } catch (const std::exception &) {
    // The counters stay as they were; they only size the question.
  }
}

bool dlgEditSubscribers::SendStep(const char *change, const RowChange &row,
                                  const QString &strFailure) {
  if (m_run->Execute(change, row))
    return true;
  m_run->Warn(strFailure);
  return false;
}

bool dlgEditSubscribers::DeleteHostSubscriber(const QString &strMailboxToDelete, bool bMarked) {
  StoreRun &run = *m_run;
  const QString &m = strMailboxToDelete;
  // Each part is named to the run, so a removal the server took in part is reported as such.
  SetStatus(QStringLiteral("Deleting mailbox <") + m + QStringLiteral(">..."));
  // The server's mark of a row in removal; the rules of MAILBOX and EXTENSION refuse it as a
  // value, so the rows it deletes are only rows being removed. The mark takes the password with
  // it: a marked row whose deletion the server then refuses logs no one on.
  const QString strMark = QuoteSQL(QLatin1String(kRemovalMark));
  bMarked =
      bMarked || SendStep("dlgEditSubscribers.RemovalMark",
                          UpdateRow(MailboxRowForm(QuoteSQL(m)),
                                    {{QStringLiteral("EXTENSION"), strMark},
                                     {QStringLiteral("MAILBOX"), strMark},
                                     {QStringLiteral("DIRKEY"), strMark},
                                     {QStringLiteral("PASSWORD"), QStringLiteral("Null")}}),
                          QStringLiteral("Error processing deletion for subscriber mailbox ") + m +
                              QLatin1Char('.'));
  // A mark the server refused (or that never left) leaves the mailbox standing: none of its
  // rows, files or the rules watching it may go, and the removal stays for the next Done.
  if (!bMarked && run.LastOutcome() != plat::net::ChangeOutcome::Unknown)
    return false;
  // From the mark on (or a mark whose answer did not come), the mailbox may be gone from its
  // number: a removal not finished is kept by the session.
  m_bRemovalBegun = bMarked || run.LastOutcome() == plat::net::ChangeOutcome::Unknown;
  const bool bRow =
      SendStep("dlgEditSubscribers.RemovalRow",
               DeleteRows(QStringLiteral("MBXEXT"), {{QStringLiteral("MAILBOX"), strMark}},
                          QStringLiteral("MBXEXT.*"),
                          QStringLiteral("((MBXEXT.MAILBOX)=") + strMark + QLatin1Char(')')),
               QStringLiteral("Error deleting subscriber mailbox ") + m + QLatin1Char('.')) &&
      bMarked;
  run.Part(QStringLiteral("mailbox row"), bRow);
  return ClearNumber(m, true) && bRow;
}

bool dlgEditSubscribers::ClearNumber(const QString &strMailbox, bool bParts) {
  StoreRun &run = *m_run;
  const QString &m = strMailbox;
  const auto part = [&](const QString &strPart, bool bTaken) {
    if (bParts)
      run.Part(strPart, bTaken);
  };
  const bool bContacts = SendStep(
      "dlgEditSubscribers.RemovalContacts",
      DeleteRows(QStringLiteral("EmailDirectory"), {{QStringLiteral("Mailbox"), QuoteSQL(m)}},
                 QStringLiteral("EmailDirectory.*"),
                 QStringLiteral("((EmailDirectory.Mailbox)=") + QuoteSQL(m) + QStringLiteral(")")),
      QStringLiteral("Error deleting subscriber mailbox ") + m +
          QStringLiteral(" e-mail contacts."));
  part(QStringLiteral("e-mail contacts"), bContacts);
  bool bAll = bContacts;
  // Every other row the mailbox owns, in every table keyed by a mailbox, so that the number
  // given again starts empty.
  for (const SchemaTable *table : MailboxOwnedTables()) {
    const QString t = QLatin1String(table->name);
    if (t == QLatin1String("MBXEXT") || t == QLatin1String("EmailDirectory"))
      continue; // the steps above
    const QString strWhat = QLatin1String(table->ownedRows);
    const QString owner = QLatin1String(table->owner);
    const bool bOwned =
        SendStep("dlgEditSubscribers.RemovalOwnedRows",
                 DeleteRows(t, {{owner, QuoteSQL(m)}}, QStringLiteral("*"),
                            QStringLiteral("((") + t + QLatin1Char('.') + owner +
                                QStringLiteral(")=") + QuoteSQL(m) + QLatin1Char(')')),
                 QStringLiteral("Error deleting subscriber mailbox ") + m + QLatin1Char(' ') +
                     strWhat + QLatin1Char('.'));
    part(strWhat, bOwned);
    bAll = bAll && bOwned;
  }
  // What other mailboxes' rows say of the number (a rule watching it) would name its next owner.
  for (const SchemaReference &reference : MailboxReferences()) {
    const QString t = QLatin1String(reference.table);
    const QString c = QLatin1String(reference.column);
    RowForm form;
    form.Table = t;
    form.Key = {{c, QuoteSQL(m)}};
    form.Where = QStringLiteral("WHERE ((") + t + QLatin1Char('.') + c + QStringLiteral(")=") +
                 QuoteSQL(m) + QLatin1Char(')');
    SqlTerms sets;
    for (const auto &[column, literal] : reference.sets)
      sets.push_back({QLatin1String(column), QLatin1String(literal)});
    const bool bCleared =
        SendStep("dlgEditSubscribers.RemovalReferences", UpdateRow(form, sets),
                 QStringLiteral("Error clearing subscriber mailbox ") + m +
                     QStringLiteral(" from ") + QLatin1String(reference.rows) + QLatin1Char('.'));
    part(QLatin1String(reference.rows), bCleared);
    bAll = bAll && bCleared;
  }
  const QString f = GetMailboxMessagePath(m);
  if (!FileSafeMailbox(m))
    return bAll;
  const QString strOwnFiles = f + m + QStringLiteral(".*");
  bool bOwnFiles = false;
  if (!run.Lost()) {
    bOwnFiles = run.DeleteFile("dlgEditSubscribers.RemovalFiles", strOwnFiles);
    if (!bOwnFiles)
      run.Warn(QStringLiteral("Unable to delete server file ") + strOwnFiles + QLatin1Char('.'));
  }
  part(QStringLiteral("own files"), bOwnFiles);
  bAll = bAll && bOwnFiles;
  for (const char *k : {"U", "N", "S"}) {
    if (!RenameHostSubscriberMessageFiles(m, f, QLatin1String(k), bParts))
      bAll = false;
  }
  return bAll && !run.Lost();
}

bool dlgEditSubscribers::RenameHostSubscriberMessageFiles(const QString &strMailboxToDelete,
                                                          const QString &strMailboxPath,
                                                          const QString &strMessageType,
                                                          bool bParts) {
  StoreRun &run = *m_run;
  const auto part = [&](const QString &strPart, bool bTaken) {
    if (bParts)
      run.Part(strPart, bTaken);
  };
  clsDataServer &ds = run.Server();
  const QString p =
      QStringLiteral("?") + strMessageType + strMailboxToDelete + QStringLiteral(".*");
  const QString strKind = strMessageType == QLatin1String("U")   ? QStringLiteral("unheard")
                          : strMessageType == QLatin1String("N") ? QStringLiteral("new")
                                                                 : QStringLiteral("saved");
  if (run.Lost()) {
    part(strKind + QStringLiteral(" messages not marked deleted"), false);
    return false;
  }
  if (!ds.GetFileList(strMailboxPath, p)) {
    // A mailbox that never received a message has no folder: nothing to rename.
    if (ds.ListingFoundNothing())
      return true;
    run.Warn(QStringLiteral("Unable to get list of ") + p +
             QStringLiteral(" files for mailbox delete."));
    part(strKind + QStringLiteral(" messages not marked deleted"), false);
    return false;
  }
  int renamed = 0;
  int left = 0;
  const std::int16_t n = ds.GetFileCount();
  for (std::int16_t i = 1; i <= n; ++i) {
    QString strName;
    plat::OleDate dtDate;
    std::int32_t lngSize = 0;
    if (!ds.GetFileInfo(i, strName, dtDate, lngSize) || strName.size() < 2)
      continue;
    const QString strNewName = strName.left(1) + QLatin1Char('D') + strName.mid(2);
    if (!run.Lost() && run.RenameFile("dlgEditSubscribers.RemovalMessages",
                                      strMailboxPath + strName, strMailboxPath + strNewName)) {
      ++renamed;
      continue;
    }
    if (left++ == 0)
      run.Warn(QStringLiteral("Unable to rename (delete) mailbox message file ") + p +
               QStringLiteral(" on server."));
  }
  const auto count = [&strKind](int k) {
    return QString::number(k) + QLatin1Char(' ') + strKind +
           (k == 1 ? QStringLiteral(" message") : QStringLiteral(" messages"));
  };
  if (renamed > 0)
    part(count(renamed) + QStringLiteral(" marked deleted"), true);
  if (left > 0)
    part(count(left) + QStringLiteral(" not marked deleted"), false);
  return left == 0;
}

} // namespace tlx

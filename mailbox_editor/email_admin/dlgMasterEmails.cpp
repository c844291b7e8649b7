#include "mailbox_editor/email_admin/dlgMasterEmails.h"

#include "mailbox_editor/core/clsDataServer.h"
#include "mailbox_editor/core/modReadBack.h"
#include "mailbox_editor/core/modServerNow.h"
#include "mailbox_editor/core/modStoreRun.h"
#include "mailbox_editor/core/modTLXGlobals.h"
#include "mailbox_editor/core/modTLXRecords.h"
#include "mailbox_editor/core/modUtils.h"
#include "mailbox_editor/email_admin/dlgMasterEmail.h"
#include "mailbox_editor/email_admin/modCacheGrid.h"
#include "mailbox_editor/email_admin/modRowsBefore.h"
#include "mailbox_editor/email_admin/modServerNumbers.h"
#include "platform/db/Connection.h"
#include "platform/runtime/Error.h"
#include "platform/ui/MsgBox.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QKeyEvent>
#include <QProgressBar>
#include <QPushButton>
#include <QSet>
#include <QStatusBar>

#include <functional>
#include <memory>
#include <vector>

namespace tlx {

namespace {

const QString kPositionKey = QStringLiteral("EditEmailMaster");
const QString kBaseQuery =
    QStringLiteral("SELECT tmpEmailDirectory.* From tmpEmailDirectory ORDER BY ");
// Texts sort without regard to case, as the server's database sorts them.
const QString kDefaultOrder =
    OrderTerms(QStringLiteral("tmpEmailDirectory"), QStringLiteral("LastName, FirstName"));

void warn(const QObject *owner, const QString &strText) {
  plat::ui::msgBox(owner, strText, plat::ui::Exclamation | plat::ui::OKOnly);
}

QString withoutNuls(QString strText) {
  return strText.remove(QChar(0));
}

// The names of a mailbox entry that its user changed, for the entry's mailbox row (user: the
// entries as their user first saw them in the editor; none kept, nothing): a name left alone is
// the mailbox's own, never written back from the entry.
RowChange MailboxNamesChange(const std::function<QVariant(const char *)> &field,
                             qlonglong lngUniqueID, const RowsBefore &user) {
  const QVariantMap *before = user.Find(lngUniqueID);
  if (before == nullptr)
    return {};
  const QString strMailbox = QuoteSQL(NullToSpace(field("Mailbox")));
  RowForm form;
  form.Table = QStringLiteral("MBXEXT");
  form.Key = {{QStringLiteral("MAILBOX"), strMailbox}};
  form.Where = QStringLiteral("WHERE ((MBXEXT.MAILBOX)=") + strMailbox + QStringLiteral(")");
  const auto terms = [](const std::function<QVariant(const char *)> &f) {
    return SqlTerms{{QStringLiteral("LASTNAME"), StoredSQL(f("LastName"))},
                    {QStringLiteral("FIRSTNAME"), StoredSQL(f("FirstName"))},
                    {QStringLiteral("DIRKEY"), QuoteSQL(MakeDirKey(NullToSpace(f("LastName"))))}};
  };
  const SqlTerms was = terms(RowsBefore::Reader(*before));
  return ChangedRowUpdate(form, terms(field), &was, user.SentOf(lngUniqueID));
}

} // namespace

dlgMasterEmails::dlgMasterEmails(QWidget *parent)
    : QDialog(parent), m_frmEditor(std::make_unique<dlgMasterEmail>(this, this)) {
  setObjectName(QStringLiteral("dlgMasterEmails"));
  setWindowTitle(QStringLiteral("E-mail Master List"));
  setModal(true);
  setSizeGripEnabled(true);

  NewListParts(this, "Cancel");
  const auto plain = [](const char *field, bool bVisible) {
    return CacheGrid::Column{QLatin1String(field), QLatin1String(field), bVisible};
  };
  DataGrid1->SetColumns({
      plain("UniqueID", false),
      plain("DirType", true),
      plain("MailBox", true),
      plain("LastName", true),
      plain("FirstName", true),
      plain("DirKey", false),
      plain("PriorityNum", true),
      plain("EmailAddress", true),
      plain("PhoneNumber", true),
      {QStringLiteral("Push Vmail"), QStringLiteral("EmailPushEnabled"), true,
       CacheGrid::Show::YesNo},
      plain("EmailPushLastDate", false),
      plain("Changed", false),
      plain("New", false),
      plain("Deleted", false),
  });
  // 11775 by 5490 twips.
  DataGrid1->setMinimumSize(640, 300);

  LayOutListParts(this);

  OnCommand(btnAdd, [this] { btnAdd_Click(); });
  OnCommand(btnEdit, [this] { btnEdit_Click(); });
  OnCommand(btnRemove, [this] { btnRemove_Click(); });
  OnCommand(btnDone, [this] { btnDone_Click(); });
  connect(btnCancel, &QPushButton::clicked, this, &dlgMasterEmails::btnCancel_Click);
  connect(DataGrid1, &CacheGrid::HeaderClicked, this, &dlgMasterEmails::DataGrid1_HeadClick);
  EditOnDoubleClick(DataGrid1, btnEdit);
}

dlgMasterEmails::~dlgMasterEmails() = default;

int dlgMasterEmails::exec() {
  Form_Load();
  return QDialog::exec();
}

void dlgMasterEmails::SetStatus(const QString &strText) {
  ShowListStatus(StatusBar1, strText);
}

void dlgMasterEmails::Form_Load() {
  setWindowIcon(AppIcon());
  bChanged = false;
  m_beforeWindow.Clear();
  m_beforeUser.Clear();
  ProgressBar1->setVisible(false);
  ProgressBar1->setMaximum(100);
  if (!ImportMailboxes())
    warn(this, QStringLiteral("Error importing mailboxes into Email Master List."));
  PositionThisForm(this, kPositionKey, false);
  setWindowTitle(QStringLiteral("E-mail Master List -") + gstrMailboxCaption);
  DataGrid1->setEnabled(false);
  DataGrid1->ConnectionString = CacheFilePath();
  DataGrid1->RecordSource = kBaseQuery + kDefaultOrder;
  RefreshGrid();
  DataGrid1->setEnabled(true);
  m_colRemoved.clear();
  SetButtonEnable(true);
}

void dlgMasterEmails::RefreshGrid() {
  // A failure leaves the grid empty; the buttons say what can still be done.
  DataGrid1->Reread();
}

bool dlgMasterEmails::ImportMailboxes() {
  plat::db::Connection cn;
  plat::db::Recordset rs;
  try {
    OpenCache(cn);
    // The name alignment joins each entry to its mailbox; without this a large system compares
    // every entry with every mailbox. The entries' table takes no index: it is the one written.
    cn.execute(QStringLiteral("CREATE INDEX IF NOT EXISTS idxtmpMBXEXTMailbox ON tmpMBXEXT "
                              "(MAILBOX COLLATE NOCASE)"));
    // The mailboxes that have no entry of type M yet (a mailbox without a number has none), only
    // the columns the entries take. The entries' mailboxes are gathered once, not looked up per
    // mailbox.
    rs = cn.openRecordset(QStringLiteral(
        "SELECT tmpMBXEXT.MAILBOX, tmpMBXEXT.LASTNAME, tmpMBXEXT.FIRSTNAME FROM tmpMBXEXT WHERE "
        "tmpMBXEXT.MAILBOX IS NULL OR tmpMBXEXT.MAILBOX COLLATE NOCASE NOT IN (SELECT "
        "tmpEmailDirectory.MailBox FROM tmpEmailDirectory WHERE tmpEmailDirectory.DirType = 'M' "
        "COLLATE NOCASE AND tmpEmailDirectory.MailBox IS NOT NULL) ORDER BY tmpMBXEXT.rowid"));
  } catch (const plat::Error &) {
    return false;
  }
  // One transaction for the new entries and the names: on a large system one write of the cache,
  // not one committed write per mailbox.
  bool bInTransaction = false;
  try {
    cn.beginTrans();
    bInTransaction = true;
  } catch (const plat::Error &) { // NOLINT(bugprone-empty-catch): each row is its own write then
  }
  // Each new entry's values: its number, mailbox, names and key.
  QList<QVariantList> entries;
  try {
    NewEntryNumbers numbers(cn);
    for (; !rs.eof(); rs.moveNext()) {
      const QVariant vLast = rs.field(1);
      const QVariant vFirst = rs.field(2);
      if (IsNullValue(vLast) && IsNullValue(vFirst))
        continue;
      entries.append({numbers.Next(), withoutNuls(NullToSpace(rs.field(0))),
                      withoutNuls(NullToSpace(vLast)), withoutNuls(NullToSpace(vFirst)),
                      MakeDirKey(NullToSpace(IsNullValue(vLast) ? vFirst : vLast))});
    }
  } catch (const plat::Error &) {
    // The cache could not be read for numbers: the mailboxes read so far are added.
  }
  rs.close();
  if (!entries.isEmpty())
    bChanged = true;
  const QString strInsert = QStringLiteral(
      "INSERT INTO tmpEmailDirectory (UniqueID, DirType, Mailbox, LastName, FirstName, DirKey, "
      "PriorityNum, EmailAddress, PhoneNumber, EmailPushEnabled, New, Changed) ");
  // The numbers count down: written from the last entry to the first, each goes in after the
  // one before in the cache's key order.
  QJsonArray rows;
  for (auto it = entries.crbegin(); it != entries.crend(); ++it)
    rows.append(QJsonArray::fromVariantList(*it));
  try {
    // All in one statement with one value: on a large system a statement (and its values) per
    // mailbox costs more than the row it writes.
    cn.execute(strInsert + QStringLiteral("SELECT value ->> 0, 'M', value ->> 1, value ->> 2, "
                                          "value ->> 3, value ->> 4, 1, ' ', ' ', 0, -1, 0 FROM "
                                          "json_each(?)"),
               {QString::fromUtf8(QJsonDocument(rows).toJson(QJsonDocument::Compact))});
  } catch (const plat::Error &) {
    // Row by row: a mailbox the cache refuses stays out; the others go on.
    for (auto it = entries.crbegin(); it != entries.crend(); ++it) {
      try {
        cn.execute(strInsert + QStringLiteral("VALUES (?, 'M', ?, ?, ?, ?, 1, ' ', ' ', 0, -1, 0)"),
                   *it);
      } catch (const plat::Error &) { // NOLINT(bugprone-empty-catch): that mailbox stays out
      }
    }
  }
  try {
    // Every M entry takes its mailbox's names and key when any of the three differs; texts
    // compare without regard to case and a Null never counts as a difference. The entries it
    // changes are kept as the server has them: Done sends what the alignment changed.
    const QString strAligned =
        QStringLiteral("tmpEmailDirectory.MailBox = m.MAILBOX COLLATE NOCASE AND "
                       "tmpEmailDirectory.DirType = 'M' COLLATE NOCASE AND ("
                       "tmpEmailDirectory.FirstName <> m.FIRSTNAME COLLATE NOCASE OR "
                       "tmpEmailDirectory.LastName <> m.LASTNAME COLLATE NOCASE OR "
                       "tmpEmailDirectory.DirKey <> m.DIRKEY COLLATE NOCASE)");
    // The one pass over every entry finds them; the alignment goes only when there are any.
    if (m_beforeWindow.Keep(cn, QStringLiteral("EXISTS (SELECT 1 FROM tmpMBXEXT AS m WHERE ") +
                                    strAligned + QLatin1Char(')')) > 0)
      cn.execute(QStringLiteral("UPDATE tmpEmailDirectory SET FirstName = m.FIRSTNAME, LastName = "
                                "m.LASTNAME, DirKey = m.DIRKEY, Changed = -1 FROM tmpMBXEXT AS m "
                                "WHERE ") +
                 strAligned);
  } catch (const plat::Error &) {
    // The names stay as they were.
  }
  if (bInTransaction) {
    try {
      cn.commitTrans();
    } catch (const plat::Error &) {
      // Nothing was imported: the cache is as it was read.
      try {
        cn.rollbackTrans();
      } catch (const plat::Error &) { // NOLINT(bugprone-empty-catch): the file is closed below
      }
      bChanged = false;
      return false;
    }
  }
  return true;
}

void dlgMasterEmails::SetButtonEnable(bool bEnabled) {
  EnableListButtons(bEnabled, DataGrid1, {btnDone, btnCancel, btnAdd}, {btnEdit, btnRemove});
}

void dlgMasterEmails::DataGrid1_HeadClick(int ColIndex) {
  static const char *const kOrders[] = {
      nullptr,
      "DirType, LastName, FirstName",
      "Mailbox, Lastname, FirstName",
      "LastName, FirstName",
      "FirstName, LastName",
      nullptr,
      "PriorityNum, FirstName, LastName",
      "EmailAddress, FirstName, LastName",
      "PhoneNumber, LastName, FirstName",
  };
  // Another column keeps the order in force.
  DataGrid1->Resort(ColIndex >= 0 && ColIndex < 9 && kOrders[ColIndex]
                        ? kBaseQuery + OrderTerms(QStringLiteral("tmpEmailDirectory"),
                                                  QLatin1String(kOrders[ColIndex]),
                                                  {QStringLiteral("PriorityNum")})
                        : DataGrid1->RecordSource);
}

void dlgMasterEmails::btnAdd_Click() {
  m_frmEditor->bNewRecord = true;
  DataGrid1->ShowDetached(*m_frmEditor);
  SetButtonEnable(true);
}

void dlgMasterEmails::btnEdit_Click() {
  if (DataGrid1->CurrentRow() < 0)
    return;
  dlgMasterEmail &editor = *m_frmEditor;
  editor.bNewRecord = false;
  editor.strDirType = DataGrid1->Text(QStringLiteral("DirType"));
  editor.strMailbox = DataGrid1->Text(QStringLiteral("MailBox"));
  editor.strLastname = DataGrid1->Text(QStringLiteral("LastName"));
  editor.strFirstname = DataGrid1->Text(QStringLiteral("FirstName"));
  editor.strPriorityNum = DataGrid1->Text(QStringLiteral("PriorityNum"));
  editor.strEmailAddress = DataGrid1->Text(QStringLiteral("EmailAddress"));
  editor.strPhoneNumber = DataGrid1->Text(QStringLiteral("PhoneNumber"));
  editor.strUniqueID = DataGrid1->Text(QStringLiteral("UniqueID"));
  // The entry as it stands before its user changes it: Done sends only what differs.
  const qlonglong lngUniqueID = editor.strUniqueID.toLongLong();
  m_beforeWindow.Keep(lngUniqueID);
  m_beforeUser.Keep(lngUniqueID);
  try {
    editor.bEmailPushEnabled = CacheFlag(DataGrid1->Value(QStringLiteral("EmailPushEnabled")));
  } catch (const plat::Error &) {
    editor.bEmailPushEnabled = false;
  }
  DataGrid1->ShowDetached(editor);
}

void dlgMasterEmails::btnRemove_Click() {
  SetButtonEnable(false);
  // A new entry whose INSERT got no answer may be on the server: Done reads it back and deletes
  // it there.
  if (RemoveDirectoryEntry(DataGrid1, m_colRemoved,
                           [this](qlonglong id) { return m_numbering.Unnumbered(id); }))
    bChanged = true;
  SetButtonEnable(true);
}

void dlgMasterEmails::btnDone_Click() {
  DataGrid1->viewport()->update();
  // A change of the window's rows whose outcome is unknown is read back by this Done too.
  if (bChanged || HasUnknownChanges("dlgMasterEmails")) {
    const bool bRan = UpdateEmailDirectory();
    if (!bRan)
      warn(this, QStringLiteral("Unable to update Email Directory on Server!"));
    if (!bRan || !m_bAllStored) {
      // The window stays with what the server did not take; the grid shows the marks left.
      RefreshGrid();
      SetButtonEnable(true);
      return;
    }
  }
  DataGrid1->setEnabled(false);
  accept();
}

namespace {

// Cancel's alignment of every mailbox entry's names with its mailbox's, and the rows it has still
// to change (held once there are none).
RowChange CancelNamesChange() {
  const QString strWhere =
      QStringLiteral("(((EmailDirectory.DirType)='M') AND "
                     "((EmailDirectory.FirstName)<>[MBXEXT].[FIRSTNAME])) OR ") +
      QStringLiteral("(((EmailDirectory.DirType)='M') AND "
                     "((EmailDirectory.LastName)<>[MBXEXT].[LASTNAME])) OR ") +
      QStringLiteral("(((EmailDirectory.DirType)='M') AND "
                     "((EmailDirectory.DirKey)<>[MBXEXT].[DIRKEY]))");
  const QString strJoin =
      QStringLiteral("EmailDirectory LEFT JOIN MBXEXT ON EmailDirectory.MailBox = MBXEXT.MAILBOX");
  return AlignRows(QStringLiteral("EmailDirectory"),
                   QStringLiteral("SQL UPDATE ") + strJoin + QStringLiteral(" SET ") +
                       QStringLiteral("EmailDirectory.FirstName = [MBXEXT].[FIRSTNAME], ") +
                       QStringLiteral("EmailDirectory.LastName = [MBXEXT].[LASTNAME], ") +
                       QStringLiteral("EmailDirectory.DirKey = [MBXEXT].[DIRKEY] ") +
                       QStringLiteral("WHERE ") + strWhere,
                   QStringLiteral("SELECT EmailDirectory.UniqueID FROM ") + strJoin +
                       QStringLiteral(" WHERE ") + strWhere);
}

} // namespace

void dlgMasterEmails::btnCancel_Click() {
  SetHourglass();
  SetStatus(QStringLiteral("Connecting to server."));
  SetButtonEnable(false);
  bool bLoggedOn = false;
  try {
    clsDataServer ds(this);
    bLoggedOn = ds.Logon(gstrServerIPAddress, gstrMailbox, gstrPassword);
    if (bLoggedOn) {
      // Through the one runner, as every change: an answer that does not come is read back on a
      // log-on of its own, and the alignment told as done when the server holds it.
      const QString strFailure =
          QStringLiteral("Error synchronizing EmailDirectory with MBXEXT on server.");
      StoreRun run(ds);
      const QString strWhat = QStringLiteral("names of the mailbox entries aligned");
      run.Item(strWhat, [&] {
        if (run.Execute("dlgMasterEmails.CancelNames", CancelNamesChange()))
          return true;
        run.Warn(strFailure);
        return false;
      });
      if (run.Lost()) {
        const std::unique_ptr<clsDataServer> again = LogOnQuietly(this, gstrPassword);
        QStringList confirmed;
        QStringList unsure;
        run.ReadBackUnknown(again.get(), confirmed, unsure);
        if (!confirmed.contains(strWhat))
          warn(this, strFailure + (unsure.contains(strWhat)
                                       ? QStringLiteral("\nThe server did not answer; the names "
                                                        "may have been aligned. The next Cancel "
                                                        "aligns them again.")
                                       : QString()));
      } else if (run.Finish() && !run.Stored().contains(strWhat)) {
        warn(this, strFailure);
      }
    }
  } catch (const std::exception &) {
    SetNormalPointer();
    SetStatus({});
    SetButtonEnable(true);
    return;
  }
  SetNormalPointer();
  SetStatus({});
  if (!bLoggedOn)
    plat::ui::msgBox(
        this,
        QStringLiteral("Unable to connect to server to synchronize EmailDirectory with MBXEXT."),
        plat::ui::Critical | plat::ui::OKOnly);
  SetButtonEnable(true);
  if (bLoggedOn)
    QDialog::reject();
}

void dlgMasterEmails::reject() {
  if (!btnCancel->isEnabled())
    return;
  QDialog::reject();
}

void dlgMasterEmails::keyPressEvent(QKeyEvent *event) {
  // The window has no cancel button: Esc does nothing (Cancel talks to the server).
  if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
    event->accept();
    return;
  }
  QDialog::keyPressEvent(event);
}

void dlgMasterEmails::done(int r) {
  Form_Unload();
  QDialog::done(r);
}

void dlgMasterEmails::Form_Unload() {
  SaveThePositionThisForm(this, kPositionKey);
  DataGrid1->setEnabled(false);
  DataGrid1->RecordSource = kBaseQuery + kDefaultOrder;
  DataGrid1->Clear();
  m_colRemoved.clear();
  m_numbering.Clear();
  m_beforeWindow.Clear();
  m_beforeUser.Clear();
}

bool dlgMasterEmails::UpdateEmailDirectory() {
  m_bAllStored = true;
  SetButtonEnable(false);
  std::unique_ptr<clsDataServer> ds = LogOnToStore(StatusBar1);
  if (!ds) {
    SetButtonEnable(true);
    m_bAllStored = false;
    return false;
  }
  bool bResult = false;
  QVariantList storedKeys;
  // Mailbox entries the server holds already (another user's Done stored them meanwhile): not
  // added twice; they leave the list, which shows the server's once opened again.
  QVariantList dropKeys;
  // Entries whose INSERT got no answer of its own, and entries that may be on the server.
  QList<std::pair<qlonglong, QString>> lost;
  QStringList unsure;
  StoreRun run(*ds);
  const std::vector<UnknownChange> kept =
      KeptRowChanges({"dlgMasterEmails.EntryUpdate", "dlgMasterEmails.MailboxNames"});
  try {
    // What an earlier Done inserted takes the server's numbers before anything names it.
    m_numbering.Learn(*ds, ExtractAllEmailDirectory(), m_colRemoved);
    // What the server holds now, read once before the first write whatever the number of rows:
    // the mailboxes the entries name (the owner check answers from it), and the entries (a
    // mailbox entry another user added meanwhile, an entry removed or changed meanwhile).
    ServerNow now;
    {
      plat::db::Connection cn;
      OpenCache(cn);
      plat::db::Recordset rs = cn.openRecordset(
          QStringLiteral("SELECT COUNT(*) FROM tmpEmailDirectory WHERE New <> 0 OR Changed <> 0"));
      const bool bWrites = !rs.eof() && rs.field(0).toLongLong() > 0;
      rs.close();
      // Of a few entries written, only their own rows and the rows of the mailboxes they name.
      QSet<QString> ids;
      QSet<QString> mailboxes;
      if (bWrites) {
        plat::db::Recordset written = cn.openRecordset(
            QStringLiteral("SELECT UniqueID, Mailbox FROM tmpEmailDirectory WHERE New <> 0 OR "
                           "Changed <> 0"));
        for (; !written.eof(); written.moveNext()) {
          // A new entry's own number is below 0 until the server numbers it.
          if (!IsNullValue(written.field(0)) && CacheLong(written.field(0)) > 0)
            ids.insert(QString::number(CacheLong(written.field(0))));
          if (!IsNullValue(written.field(1)))
            mailboxes.insert(written.field(1).toString().trimmed());
        }
      }
      cn.close();
      if (bWrites) {
        // No mailbox named: nothing to read of them; too many: all of them.
        const std::optional<QString> named =
            ServerNow::RowsHolding({QStringLiteral("MAILBOX")}, mailboxes);
        if (!named || !named->isEmpty()) {
          if (now.Read(*ds, QStringLiteral("MBXEXT"), {QStringLiteral("MAILBOX")},
                       named.value_or(QString()))) {
            if (named) {
              QSet<QString> asked;
              for (const QString &mailbox : std::as_const(mailboxes))
                asked.insert(mailbox.toLower());
              ds->KnowSomeMailboxes(asked, *now.Mailboxes());
            } else {
              ds->KnowMailboxes(*now.Mailboxes());
            }
          }
        }
        const std::optional<QString> own =
            ServerNow::RowsHolding({QStringLiteral("UniqueID")}, ids);
        const std::optional<QString> ofNamed =
            ServerNow::RowsHolding({QStringLiteral("Mailbox")}, mailboxes);
        QStringList where;
        if (own && ofNamed) {
          for (const QString &part : {*own, *ofNamed})
            if (!part.isEmpty())
              where << part;
        }
        // Nothing named to compare: the whole table, as for too many.
        now.Read(*ds, QStringLiteral("EmailDirectory"), {}, where.join(QStringLiteral(" OR ")));
      }
    }
    // Deletions first; one the server took leaves the list.
    const auto removeEntry = [&](qlonglong lngUniqueID, qsizetype, qsizetype) {
      // A new entry whose INSERT the server was read back not to hold: nothing to delete.
      if (lngUniqueID < 0 && !m_numbering.Unnumbered(lngUniqueID))
        return true;
      const QString strID = QString::number(lngUniqueID);
      return run.Item(QStringLiteral("entry <") + strID + QStringLiteral("> removed"), [&] {
        // Its number on the server is not known here; any number sent would name another entry.
        if (!m_numbering.Unnumbered(lngUniqueID) &&
            run.Execute("dlgMasterEmails.EntryDelete", DirectoryEntryDelete(lngUniqueID))) {
          run.OnUnsettled([this, lngUniqueID] {
            if (!m_colRemoved.contains(lngUniqueID))
              m_colRemoved.append(lngUniqueID);
          });
          return true;
        }
        run.Warn(QStringLiteral("Error deleting EmailDirectory record <") + strID +
                 QStringLiteral(">"));
        return false;
      });
    };
    if (!SendRemovals(m_colRemoved, removeEntry))
      m_bAllStored = false;

    const auto sendRow = [&](const plat::db::Recordset &rs, int, int) {
      auto f = [&rs](const char *column) { return rs.field(QLatin1String(column)); };
      const QVariant vPriority = f("PriorityNum");
      const QString strPriority =
          IsNullValue(vPriority) ? QStringLiteral("1") : QString::number(CacheLong(vPriority));
      const QString strMailbox = NullToSpace(f("Mailbox"));
      const QString strLast = NullToSpace(f("LastName"));
      const QString strFirst = NullToSpace(f("FirstName"));
      const QString strDirType = NullToSpace(f("DirType"));
      const QString strKey = QuoteSQL(MakeDirKey(strLast));
      const QString strAddress = QuoteSQL(NullToSpace(f("EmailAddress")).trimmed());
      const QString strPhone = QuoteSQL(NullToSpace(f("PhoneNumber")));
      // A new entry's Null flag goes as the list shows it: No.
      const QString strPush = SqlFlag(ShownFlag(f("EmailPushEnabled")));
      const qlonglong lngUniqueID = CacheLong(f("UniqueID"));
      const QString strUniqueID = QString::number(lngUniqueID);
      const bool bNew = CacheFlag(f("New"));
      if (!bNew && !CacheFlag(f("Changed")))
        return RowSent::Passed;
      const QString strWhat = QStringLiteral("entry <") + strLast + QLatin1Char(':') + strFirst +
                              (bNew ? QStringLiteral("> added") : QStringLiteral("> changed"));
      // A mailbox has one mailbox entry: one the server holds already is not added again.
      if (bNew && strDirType == QLatin1String("M") && !m_numbering.Unnumbered(lngUniqueID) &&
          !now.RowsOf(QStringLiteral("EmailDirectory"),
                      {{QStringLiteral("Mailbox"), QuoteSQL(strMailbox)},
                       {QStringLiteral("DirType"), QStringLiteral("'M'")}})
               .isEmpty()) {
        dropKeys << lngUniqueID;
        return RowSent::Passed;
      }
      // Against what the server held before the first write: an entry removed, or changed in a
      // column this Done writes, by another user meanwhile.
      if (!bNew && !m_numbering.Unnumbered(lngUniqueID)) {
        const QString strRow =
            QStringLiteral("Entry <") + strLast + QLatin1Char(':') + strFirst + QLatin1Char('>');
        RowChange entry = DirectoryEntryUpdate(f, lngUniqueID, true, &m_beforeWindow);
        if (entry.IsNone()) {
          entry.Op = RowChange::Kind::Update;
          entry.Table = QStringLiteral("EmailDirectory");
          entry.Key = {{QStringLiteral("UniqueID"), strUniqueID}};
        }
        QVariantMap before;
        if (const QVariantMap *kept = m_beforeWindow.Find(lngUniqueID))
          before = *kept;
        // Columns an earlier Done sent without their being stored may hold this window's own.
        for (const QString &sent : m_beforeWindow.SentOf(lngUniqueID))
          for (const QString &key : before.keys())
            if (BareColumn(key).compare(sent, Qt::CaseInsensitive) == 0)
              before.remove(key);
        const QString strConflict =
            UnknownChanges().contains(entry.Mark())
                ? QString()
                : now.Conflict(entry, before.isEmpty() ? nullptr : &before, strRow);
        if (!strConflict.isEmpty()) {
          run.Item(strWhat, [&] {
            run.Warn(strConflict);
            return false;
          });
          return RowSent::Refused;
        }
      }
      return run.Item(
                 strWhat,
                 [&] {
                   bool bStored = false;
                   if (bNew && m_numbering.Unnumbered(lngUniqueID)) {
                     // An earlier INSERT of it got no answer and the server could not be read
                     // since: it may be there, so it is not sent again before the server is read.
                     unsure << strWhat;
                   } else if (bNew) {
                     RowForm form;
                     form.Table = QStringLiteral("EmailDirectory");
                     form.Close = QStringLiteral(") ");
                     const RowChange insert =
                         InsertRow(form, {{QStringLiteral("Mailbox"), QuoteSQL(strMailbox)},
                                          {QStringLiteral("PriorityNum"), strPriority},
                                          {QStringLiteral("LastName"), QuoteSQL(strLast)},
                                          {QStringLiteral("FirstName"), QuoteSQL(strFirst)},
                                          {QStringLiteral("DirKey"), strKey},
                                          {QStringLiteral("DirType"), QuoteSQL(strDirType)},
                                          {QStringLiteral("EmailAddress"), strAddress},
                                          {QStringLiteral("PhoneNumber"), strPhone},
                                          {QStringLiteral("EmailPushEnabled"), strPush}});
                     const QMap<QString, QString> sent{
                         {QStringLiteral("Mailbox"), strMailbox},
                         {QStringLiteral("PriorityNum"), strPriority},
                         {QStringLiteral("LastName"), strLast},
                         {QStringLiteral("FirstName"), strFirst},
                         {QStringLiteral("DirType"), strDirType},
                         {QStringLiteral("EmailAddress"), NullToSpace(f("EmailAddress")).trimmed()},
                         {QStringLiteral("PhoneNumber"), NullToSpace(f("PhoneNumber"))}};
                     const plat::net::ChangeOutcome outcome =
                         SendChange(run, "dlgMasterEmails.EntryInsert", insert);
                     bStored = outcome == plat::net::ChangeOutcome::Done;
                     if (bStored) {
                       m_numbering.Inserted(lngUniqueID, sent);
                       run.OnUnsettled([this, lngUniqueID, &storedKeys] {
                         m_numbering.Forget(lngUniqueID);
                         storedKeys.removeIf([lngUniqueID](const QVariant &v) {
                           return CacheLong(v) == lngUniqueID;
                         });
                       });
                     } else if (outcome == plat::net::ChangeOutcome::Unknown) {
                       m_numbering.Unsure(lngUniqueID, sent);
                       lost.append({lngUniqueID, strWhat});
                     } else {
                       run.Warn(QStringLiteral("Error adding EmailDirectory record for mailbox <") +
                                strMailbox + QStringLiteral(">"));
                     }
                   } else if (m_numbering.Unnumbered(lngUniqueID)) {
                     // Its number on the server is not known here; any number sent would name
                     // another entry.
                     run.Warn(QStringLiteral("Error updating EmailDirectory record for mailbox <") +
                              strMailbox + QStringLiteral(">"));
                   } else {
                     // Only what the window changed: the user's edits and the opening's
                     // alignment of the names.
                     const RowChange entry =
                         DirectoryEntryUpdate(f, lngUniqueID, true, &m_beforeWindow);
                     m_beforeWindow.Sent(lngUniqueID, entry);
                     bStored = entry.IsNone() || run.Execute("dlgMasterEmails.EntryUpdate", entry);
                     if (!bStored)
                       run.Warn(
                           QStringLiteral("Error updating EmailDirectory record for mailbox <") +
                           strMailbox + QStringLiteral(">"));
                     // A mailbox entry's names its user changed go to the mailbox too; the others
                     // are the mailbox's own.
                     const RowChange names = strDirType == QLatin1String("M")
                                                 ? MailboxNamesChange(f, lngUniqueID, m_beforeUser)
                                                 : RowChange{};
                     m_beforeUser.Sent(lngUniqueID, names);
                     if (!names.IsNone()) {
                       if (run.Execute("dlgMasterEmails.MailboxNames", names)) {
                         if (strMailbox == gstrMailbox) {
                           gstrFirstName = strFirst;
                           gstrLastName = strLast.toUpper();
                           BuildMailboxCaption();
                         }
                       } else {
                         run.Warn(QStringLiteral("Error updating MBXEXT record for mailbox <") +
                                  strMailbox + QStringLiteral("> with EmailDirectory name."));
                         bStored = false;
                       }
                     }
                   }
                   if (bStored && !bNew)
                     run.OnUnsettled([&storedKeys, lngUniqueID] {
                       storedKeys.removeIf([lngUniqueID](const QVariant &v) {
                         return CacheLong(v) == lngUniqueID;
                       });
                     });
                   return bStored;
                 })
                 ? RowSent::Taken
                 : RowSent::Refused;
    };
    if (!SendMarkedRows(
            QStringLiteral("SELECT tmpEmailDirectory.* FROM tmpEmailDirectory WHERE New <> 0 OR "
                           "Changed <> 0") +
                DirectoryWalkOrder(),
            QStringLiteral("UniqueID"), storedKeys, sendRow))
      m_bAllStored = false;
    // Entries whose earlier change is of unknown outcome and that this Done left alone.
    SettleKeptRows(run, this, kept);
    bResult = true;
  } catch (const std::exception &) {
    m_bAllStored = false;
  }
  // The log-off tells whether the answers came in step; what was counted stored on an answer
  // out of step is read back (its marks kept when the server lacks it). That, and entries left
  // unsent because the server could not be read for them, are told in the one message.
  bool bTell = false;
  if (FinishWalk(run, unsure)) {
    bTell = true;
    m_bAllStored = false;
  }
  ClearCacheMarks(
      QStringLiteral("UPDATE tmpEmailDirectory SET New = 0, Changed = 0 WHERE UniqueID = ?"),
      storedKeys);
  if (!dropKeys.isEmpty()) {
    ClearCacheMarks(QStringLiteral("DELETE FROM tmpEmailDirectory WHERE UniqueID = ?"), dropKeys);
    m_beforeWindow.Forget(dropKeys);
    m_beforeUser.Forget(dropKeys);
    DataGrid1->Refresh();
  }
  m_beforeWindow.Forget(storedKeys);
  m_beforeUser.Forget(storedKeys);
  // The window stays open: what this Done inserted takes the server's numbers first.
  if (!m_bAllStored && !run.Lost()) {
    const std::unique_ptr<clsDataServer> again = LogOnQuietly(this, gstrPassword);
    if (again)
      m_numbering.Learn(*again, ExtractAllEmailDirectory(), m_colRemoved);
  }
  if (bTell)
    ReportLossReadBack(this, run, nullptr, {}, unsure);
  // After a lost connection the one message is told once the entries whose INSERT got no answer
  // are read back on a log-on of their own.
  if (run.Lost()) {
    std::unique_ptr<clsDataServer> again;
    if (!lost.isEmpty() || run.HasUnknown())
      again = LogOnQuietly(this, gstrPassword);
    if (again && !lost.isEmpty())
      m_numbering.Learn(*again, ExtractAllEmailDirectory(), m_colRemoved);
    QStringList confirmed;
    m_numbering.SortReadBack(lost, confirmed, unsure);
    SetNormalPointer();
    SetStatus({});
    ReportLossReadBack(this, run, again.get(), confirmed, unsure);
  } else {
    SetNormalPointer();
    SetStatus({});
  }
  SetButtonEnable(true);
  return bResult;
}

} // namespace tlx

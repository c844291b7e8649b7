#include "mailbox_editor/email_admin/dlgEMailContacts.h"

#include "mailbox_editor/core/clsDataServer.h"
#include "mailbox_editor/core/modReadBack.h"
#include "mailbox_editor/core/modStoreRun.h"
#include "mailbox_editor/core/modTLXGlobals.h"
#include "mailbox_editor/core/modTLXRecords.h"
#include "mailbox_editor/core/modUtils.h"
#include "mailbox_editor/email_admin/dlgEMailResponses.h"
#include "mailbox_editor/email_admin/dlgEmailContact.h"
#include "mailbox_editor/email_admin/dlgMyEmailAccounts.h"
#include "mailbox_editor/email_admin/modCacheGrid.h"
#include "mailbox_editor/email_admin/modRecordEditor.h"
#include "platform/db/Connection.h"
#include "platform/runtime/Error.h"
#include "platform/ui/MsgBox.h"
#include "platform/ui/StoredValues.h"
#include "platform/ui/WaitGuard.h"

#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScopeGuard>
#include <QStatusBar>
#include <QTimer>

#include <exception>
#include <memory>
#include <vector>

namespace tlx {

bool dlgEMailContacts::bChanged = false;

namespace {

const QString kPositionKey = QStringLiteral("EditEmailContacts");
const QString kSortPrefix =
    QStringLiteral("SELECT tmpEmailDirectory.* From tmpEmailDirectory ORDER BY ");
const QString kDefaultSource = kSortPrefix + OrderTerms(QStringLiteral("tmpEmailDirectory"),
                                                        QStringLiteral("LastName, FirstName"));

void warn(const QObject *owner, const QString &strText) {
  plat::ui::msgBox(owner, strText, plat::ui::Exclamation | plat::ui::OKOnly);
}

QString mailboxText() {
  return QStringLiteral(" for mailbox <") + gstrMailbox + QStringLiteral(">.");
}

// ---- the statements the upload sends ----

// Reply n as the user wants it: its UPDATE and its INSERT.
RowStore ReplyRow(int n, const QString &strText) {
  RowStore row;
  row.Form.Table = QStringLiteral("EmailTextReplies");
  row.Form.Key = {{QStringLiteral("MailBox"), QuoteSQL(gstrMailbox)},
                  {QStringLiteral("ReplyNumber"), QString::number(n)}};
  row.Form.Where = QStringLiteral("WHERE (((EmailTextReplies.MailBox)=") + QuoteSQL(gstrMailbox) +
                   QStringLiteral(") AND ((EmailTextReplies.ReplyNumber)=") + QString::number(n) +
                   QStringLiteral("))");
  row.Form.Close = QStringLiteral(" )");
  row.Wanted = {{QStringLiteral("ReplyText"), QuoteSQL(strText)}};
  row.Insert = InsertRow(row.Form, {{QStringLiteral("Mailbox"), QuoteSQL(gstrMailbox)},
                                    {QStringLiteral("ReplyNumber"), QString::number(n)},
                                    {QStringLiteral("ReplyText"), QuoteSQL(strText)}});
  return row;
}

// A new contact row's values as the server is to hold them; a changed row goes back through
// DirectoryEntryUpdate, with what the user left alone as stored.
struct ContactValues {
  QString priority;
  QString last;
  QString first;
  QString dirType;
  QString email;
  QString phone;

  QString key() const { return MakeDirKey(last); }
  // By column, as an inserted entry is found again on the server.
  QMap<QString, QString> columns() const {
    return {{QStringLiteral("Mailbox"), gstrMailbox}, {QStringLiteral("PriorityNum"), priority},
            {QStringLiteral("LastName"), last},       {QStringLiteral("FirstName"), first},
            {QStringLiteral("DirType"), dirType},     {QStringLiteral("EmailAddress"), email},
            {QStringLiteral("PhoneNumber"), phone}};
  }
};

ContactValues ContactOf(const plat::db::Recordset &rs) {
  ContactValues v;
  const QVariant priority = rs.field(QStringLiteral("PriorityNum"));
  v.priority = IsNullValue(priority) ? QStringLiteral("1") : QString::number(CacheLong(priority));
  // Names as the editor or the grid left them: typed ones in capitals, stored ones as stored.
  v.last = NullToSpace(rs.field(QStringLiteral("LastName")));
  v.first = NullToSpace(rs.field(QStringLiteral("FirstName")));
  v.dirType = NullToSpace(rs.field(QStringLiteral("DirType")));
  v.email = NullToSpace(rs.field(QStringLiteral("EmailAddress"))).trimmed();
  v.phone = NullToSpace(rs.field(QStringLiteral("PhoneNumber")));
  return v;
}

RowChange ContactInsert(const ContactValues &v) {
  RowForm form;
  form.Table = QStringLiteral("EmailDirectory");
  form.Close = QStringLiteral(") ");
  return InsertRow(form, {{QStringLiteral("Mailbox"), QuoteSQL(gstrMailbox)},
                          {QStringLiteral("PriorityNum"), v.priority},
                          {QStringLiteral("LastName"), QuoteSQL(v.last)},
                          {QStringLiteral("FirstName"), QuoteSQL(v.first)},
                          {QStringLiteral("DirKey"), QuoteSQL(v.key())},
                          {QStringLiteral("DirType"), QuoteSQL(v.dirType)},
                          {QStringLiteral("EmailAddress"), QuoteSQL(v.email)},
                          {QStringLiteral("PhoneNumber"), QuoteSQL(v.phone)}});
}

// A column of the account's key as the statement compares it: a stored Null matches only a Null.
SqlTerm AccountKeyTerm(const char *column, const QVariant &vValue) {
  return {QLatin1String(column),
          IsNullValue(vValue) ? QStringLiteral("Null") : QuoteSQL(CacheText(vValue))};
}

QString AccountKeyText(const SqlTerm &term) {
  return QStringLiteral("(Accounts.") + term.Column +
         (term.Literal == QLatin1String("Null")
              ? QStringLiteral(" IS NULL)")
              : QStringLiteral(" = ") + term.Literal + QLatin1Char(')'));
}

RowChange AccountUpdate(const QString &strPassword, const QVariant &vServer,
                        const QVariant &vLogin) {
  RowForm form;
  form.Table = QStringLiteral("Accounts");
  form.Key = {{QStringLiteral("Mailbox"), QuoteSQL(gstrMailbox)},
              AccountKeyTerm("MailServer", vServer),
              AccountKeyTerm("LoginName", vLogin)};
  form.Where = QStringLiteral("WHERE (") + AccountKeyText(form.Key[0]) + QStringLiteral(" AND ") +
               AccountKeyText(form.Key[1]) + QStringLiteral(" AND ") + AccountKeyText(form.Key[2]) +
               QStringLiteral(")");
  return UpdateRow(form, {{QStringLiteral("LoginPassword"), QuoteSQL(strPassword)}});
}

} // namespace

dlgEMailContacts::dlgEMailContacts(QWidget *parent)
    : QDialog(parent), m_editor(new dlgEmailContact(this)) {
  setObjectName(QStringLiteral("dlgEMailContacts"));
  // No control box: the window is left through Done or Cancel.
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
  setModal(true);
  setWindowTitle(QStringLiteral("Edit E-Mail Contacts"));
  setSizeGripEnabled(true);

  NewListParts(this, "&Cancel");
  // The shown columns take typing in place, as the bound grid did.
  const auto column = [](const char *name, bool bVisible) {
    CacheGrid::Column c;
    c.strCaption = QLatin1String(name);
    c.strField = QLatin1String(name);
    c.bVisible = bVisible;
    c.bEditable = bVisible;
    return c;
  };
  DataGrid1->SetColumns(
      {column("UniqueID", false), column("DirType", false), column("MailBox", false),
       column("LastName", true), column("FirstName", true), column("DirKey", false),
       column("PriorityNum", true), column("EmailAddress", true), column("PhoneNumber", true),
       column("Changed", false), column("New", false), column("Deleted", false)});

  btnEmailResponses = NewListButton(this, "btnEmailResponses", "Res&ponses");
  btn = NewListButton(this, "btn", "&My Accounts");
  LayOutListParts(this, {btnEmailResponses, btn});
  StatusBar1->setSizeGripEnabled(false);
  ProgressBar1->setMaximum(100);
  ProgressBar1->setVisible(false);

  // 9300 by 4515 twips.
  resize(620, 301);

  // A text a cell refuses holds every command but Cancel.
  OnCommand(btnDone, [this] { btnDone_Click(); });
  connect(btnCancel, &QPushButton::clicked, this, &dlgEMailContacts::btnCancel_Click);
  OnCommand(btnAdd, [this] { btnAdd_Click(); });
  OnCommand(btnEdit, [this] { btnEdit_Click(); });
  OnCommand(btnRemove, [this] { btnRemove_Click(); });
  OnCommand(btnEmailResponses, [this] { btnEmailResponses_Click(); });
  OnCommand(btn, [this] { btn_Click(); });
  DataGrid1->CellRefusal = [this](int intRow, const QString &strField, const QString &strText) {
    return CellRefusal(intRow, strField, strText);
  };
  connect(DataGrid1, &CacheGrid::HeaderClicked, this, &dlgEMailContacts::DataGrid1_HeadClick);
  connect(DataGrid1, &CacheGrid::CellEdited, this, &dlgEMailContacts::DataGrid1_AfterColUpdate);
}

dlgEMailContacts::~dlgEMailContacts() = default;

int dlgEMailContacts::exec() {
  Form_Load();
  return QDialog::exec();
}

bool dlgEMailContacts::IsBlank(const QVariant &varValue) {
  try {
    return IsNullValue(varValue) ||
           (varValue.typeId() == QMetaType::QString && varValue.toString().isEmpty());
  } catch (const std::exception &) {
    return false;
  }
}

void dlgEMailContacts::Form_Load() {
  try {
    PositionThisForm(this, kPositionKey, false);
    ProgressBar1->setVisible(false);
    ProgressBar1->setMaximum(100);
    setWindowTitle(QStringLiteral("E-mail Contacts -") + gstrMailboxCaption);
    setWindowIcon(AppIcon());
    DataGrid1->setEnabled(false);
    DataGrid1->ConnectionString = CacheFilePath();
    DataGrid1->RecordSource = kDefaultSource;
    DataGrid1->Refresh();
    DataGrid1->setEnabled(true);
    m_colRemoved.clear();
    m_numbering.Clear();
    m_before.Clear();
    bChanged = false;
    SetButtonEnable(true);
  } catch (const std::exception &) { // NOLINT(bugprone-empty-catch): shows what was set up
  }
}

void dlgEMailContacts::SetButtonEnable(bool bEnabled) {
  // "&My Accounts" is not among them.
  EnableListButtons(bEnabled, DataGrid1, {btnDone, btnCancel, btnAdd, btnEmailResponses},
                    {btnEdit, btnRemove});
}

void dlgEMailContacts::DataGrid1_HeadClick(int ColIndex) {
  const char *order = nullptr;
  switch (ColIndex) {
  case 3:
    order = "LastName, FirstName";
    break;
  case 4:
    order = "FirstName, LastName";
    break;
  case 6:
    order = "PriorityNum, FirstName, LastName";
    break;
  case 7:
    order = "EmailAddress, FirstName, LastName";
    break;
  case 8:
    order = "PhoneNumber, FirstName, LastName";
    break;
  default:
    break;
  }
  // Another column keeps the order in force.
  DataGrid1->Resort(order != nullptr ? kSortPrefix + OrderTerms(QStringLiteral("tmpEmailDirectory"),
                                                                QLatin1String(order),
                                                                {QStringLiteral("PriorityNum")})
                                     : DataGrid1->RecordSource);
}

void dlgEMailContacts::DataGrid1_AfterColUpdate(int intRow, const QString &strField,
                                                const QString &strText) {
  // The cell takes what the contact editor takes, with the editor's warning for the rest; typed
  // text is written as the editor writes it, the row marked Changed and the window changed.
  try {
    const QVariant id = DataGrid1->ValueAt(intRow, QStringLiteral("UniqueID"));
    if (IsNullValue(id))
      return;
    static const QStringList kEditable = {
        QStringLiteral("LastName"), QStringLiteral("FirstName"), QStringLiteral("PriorityNum"),
        QStringLiteral("EmailAddress"), QStringLiteral("PhoneNumber")};
    QString field;
    for (const QString &f : kEditable) {
      if (f.compare(strField, Qt::CaseInsensitive) == 0)
        field = f;
    }
    if (field.isEmpty())
      return;
    QVariant value = TypedEntryText(field, strText);
    if (field == QLatin1String("PriorityNum"))
      value = strText.trimmed().isEmpty() ? 0 : strText.trimmed().toInt();
    m_before.Keep(CacheLong(id));
    plat::db::Connection cn;
    cn.open(CacheFilePath());
    cn.execute(QStringLiteral("UPDATE tmpEmailDirectory SET \"%1\" = ?, Changed = -1 "
                              "WHERE UniqueID = ?")
                   .arg(field),
               {value, id});
    cn.close();
    // A cell edit is an edit like the editor's: Done has it to send.
    bChanged = true;
  } catch (const std::exception &) { // NOLINT(bugprone-empty-catch): passed over silently
  }
  // The grid reads the row again once its editor has closed.
  QTimer::singleShot(0, this, [this] {
    if (!DataGrid1->ConnectionString.isEmpty())
      RefreshGrid();
  });
}

QString dlgEMailContacts::CellRefusal(int intRow, const QString &strField,
                                      const QString &strText) const {
  // Text the upload could not send is refused where it is typed.
  if (!plat::ui::refusedCharacter(strText).isNull()) {
    QString field = strField;
    for (const char *f : {"LastName", "FirstName", "PriorityNum", "EmailAddress", "PhoneNumber"}) {
      if (strField.compare(QLatin1String(f), Qt::CaseInsensitive) == 0)
        field = QLatin1String(f);
    }
    const QString strContact = NullToSpace(DataGrid1->ValueAt(intRow, QStringLiteral("LastName"))) +
                               QLatin1Char(':') +
                               NullToSpace(DataGrid1->ValueAt(intRow, QStringLiteral("FirstName")));
    return QStringLiteral("The ") + field + QStringLiteral(" of contact <") + strContact +
           QStringLiteral("> holds a character that cannot be stored.");
  }
  // An edit of a row may clear its phone number, as in the editor.
  for (const char *f : {"LastName", "FirstName", "PriorityNum", "EmailAddress", "PhoneNumber"}) {
    if (strField.compare(QLatin1String(f), Qt::CaseInsensitive) == 0)
      return EntryFieldRefusal(QLatin1String(f), strText, false);
  }
  return {};
}

void dlgEMailContacts::RefreshGrid() {
  // A failure leaves the grid empty.
  DataGrid1->Reread();
}

void dlgEMailContacts::btnAdd_Click() {
  SetButtonEnable(false);
  try {
    DataGrid1->WhileDetached([this] {
      m_editor->bNewRecord = true;
      m_editor->Load();
      m_editor->setWindowTitle(QStringLiteral("Add Email Contact"));
      m_editor->txtEmailAddress->clear();
      m_editor->txtFirstname->clear();
      m_editor->txtLastname->clear();
      m_editor->txtPhoneNumber->clear();
      m_editor->txtPriorityNum->setText(QStringLiteral("0"));
      m_editor->exec();
    });
  } catch (const std::exception &) { // NOLINT(bugprone-empty-catch): the grid is attached again
  }
  RefreshGrid();
  SetButtonEnable(true);
}

void dlgEMailContacts::btnEdit_Click() {
  SetButtonEnable(false);
  try {
    m_editor->bNewRecord = false;
    m_editor->strMailbox = DataGrid1->Text(QStringLiteral("MailBox"));
    m_editor->strLastname = DataGrid1->Text(QStringLiteral("LastName"));
    m_editor->strFirstname = DataGrid1->Text(QStringLiteral("FirstName"));
    m_editor->strPriorityNum = DataGrid1->Text(QStringLiteral("PriorityNum"));
    m_editor->strEmailAddress = DataGrid1->Text(QStringLiteral("EmailAddress"));
    m_editor->strPhoneNumber = DataGrid1->Text(QStringLiteral("PhoneNumber"));
    m_editor->strUniqueID = DataGrid1->Text(QStringLiteral("UniqueID"));
    m_before.Keep(m_editor->strUniqueID.toLongLong());
    m_editor->Load();
    m_editor->setWindowTitle(QStringLiteral("Edit Email Contact"));
    DataGrid1->WhileDetached([this] { m_editor->exec(); });
  } catch (const std::exception &) { // NOLINT(bugprone-empty-catch): the grid is attached again
  }
  RefreshGrid();
  SetButtonEnable(true);
}

void dlgEMailContacts::btnRemove_Click() {
  SetButtonEnable(false);
  // A new contact whose INSERT got no answer may be on the server: Done reads it back and
  // deletes it there.
  if (RemoveDirectoryEntry(DataGrid1, m_colRemoved,
                           [this](qlonglong id) { return m_numbering.Unnumbered(id); }))
    bChanged = true;
  SetButtonEnable(true);
}

void dlgEMailContacts::btnDone_Click() {
  // My Accounts changes what Done stores: refused until the server has answered.
  plat::ui::WaitGuard wait(this, QStringLiteral("Done"));
  if (!wait)
    return;
  wait.disable({btn});
  m_bLossTold = false;
  m_doneWait = &wait;
  const auto forget = qScopeGuard([this] { m_doneWait = nullptr; });
  // A change of the window's rows whose outcome is unknown is read back by this Done too.
  if ((bChanged || HasUnknownChanges("dlgEMailContacts")) && !UpdateEmailDirectory()) {
    // Nothing is lost: the window stays open with what could not be stored, for another Done
    // or Cancel. A lost connection has said so in its one message.
    if (!m_bLossTold)
      warn(this, QStringLiteral("Unable to update Email Directory on Server!"));
    return;
  }
  DataGrid1->setEnabled(false);
  wait.end();
  accept();
}

void dlgEMailContacts::btnCancel_Click() {
  QDialog::reject();
}

void dlgEMailContacts::reject() {
  // Esc is Cancel, and waits like Cancel while Done is storing.
  if (btnCancel->isEnabled())
    btnCancel_Click();
}

void dlgEMailContacts::btnEmailResponses_Click() {
  dlgEMailResponses dlg(this);
  dlg.exec();
}

void dlgEMailContacts::btn_Click() {
  dlgMyEmailAccounts dlg(this);
  dlg.exec();
}

void dlgEMailContacts::done(int r) {
  const auto step = [this](auto &&work) {
    try {
      work();
    } catch (const plat::Error &err) {
      warn(this, QString::number(err.number()) + QLatin1Char(' ') + err.description());
    } catch (const std::exception &) { // NOLINT(bugprone-empty-catch): closing goes on
    }
  };
  step([this] { SaveThePositionThisForm(this, kPositionKey); });
  step([this] {
    DataGrid1->RecordSource = kDefaultSource;
    DataGrid1->Clear();
  });
  step([this] { DataGrid1->setEnabled(false); });
  m_colRemoved.clear();
  m_numbering.Clear();
  m_before.Clear();
  QDialog::done(r);
}

bool dlgEMailContacts::UpdateEmailDirectory() {
  ProgressBar1->setValue(0);
  ProgressBar1->setVisible(true);
  ProgressBar1->setValue(10);
  SetButtonEnable(false);

  const auto finish = [this](bool bResult) {
    // What was stored is no longer marked, and rows may carry the server's numbers now.
    RefreshGrid();
    SetNormalPointer();
    StatusBar1->clearMessage();
    SetButtonEnable(true);
    ProgressBar1->setVisible(false);
    return bResult;
  };

  std::unique_ptr<clsDataServer> ds = LogOnToStore(StatusBar1);
  if (!ds)
    return finish(false);

  bool bAllStored = true;
  StoreRun run(*ds);
  const std::vector<UnknownChange> kept = KeptRowChanges({"dlgEMailContacts.ContactUpdate"});
  // One item of the walk: its statement, and its own message when the server refuses it.
  const auto send = [&](const QString &strWhat, const std::function<bool()> &execute,
                        const QString &strFailure) {
    if (run.Item(strWhat, [&] {
          if (execute())
            return true;
          run.Warn(strFailure);
          return false;
        }))
      return true;
    bAllStored = false;
    return false;
  };

  // Contacts whose INSERT got no answer of its own, and contacts that may be on the server.
  QList<std::pair<qlonglong, QString>> lost;
  // Contacts the server took: a later change is compared with them as they now are, once the
  // log-off has found the answers in step.
  QVariantList taken;
  QStringList unsure;
  plat::db::Connection cn;
  try {
    // What an earlier Done inserted takes the server's numbers before anything names it, and
    // an INSERT whose answer was lost is looked for there.
    m_numbering.Learn(*ds, ExtractEmailDirectoryPersonal(gstrMailbox), m_colRemoved);
    // Replies.
    for (int n = 1; n <= kRuleSlots; ++n) {
      ProgressBar1->setValue(ProgressBar1->value() + 5);
      EmailReply &reply = gEmailReplies[n];
      const RowStore row = ReplyRow(n, reply.ReplyText);
      // A reply set back as it was still goes while an earlier change of it is unknown: the
      // server is read, and only what it lacks is sent.
      if (!reply.Changed && !UnknownChanges().contains(row.Mark()))
        continue;
      const QString strWhat = QStringLiteral("reply ") + QString::number(n);
      const bool bStored = send(
          strWhat,
          [&] {
            if (!run.ExecuteRow("dlgEMailContacts.ReplyInsert", "dlgEMailContacts.ReplyUpdate", row,
                                reply.InDatabase))
              return false;
            run.OnUnsettled([n, bInDatabase = reply.InDatabase] {
              gEmailReplies[n].Changed = true;
              gEmailReplies[n].InDatabase = bInDatabase;
            });
            return true;
          },
          (reply.InDatabase ? QStringLiteral("Error updating Email Reply record ")
                            : QStringLiteral("Error adding Email Reply record ")) +
              QString::number(n) + mailboxText());
      if (bStored) {
        reply.InDatabase = true;
        reply.Changed = false;
      }
    }

    // Contacts.
    cn.open(CacheFilePath());
    {
      plat::db::Recordset rs =
          cn.openRecordset(QStringLiteral("SELECT tmpEmailDirectory.* FROM tmpEmailDirectory") +
                           DirectoryWalkOrder());
      const int intRows = rs.recordCount();
      int intRow = 0;
      for (; !rs.eof(); rs.moveNext()) {
        ++intRow;
        ProgressBar1->setValue(intRow * 10 / intRows);
        const QVariant mailbox = rs.field(QStringLiteral("Mailbox"));
        if (IsNullValue(mailbox) || CacheText(mailbox) != gstrMailbox)
          continue;
        const QVariant id = rs.field(QStringLiteral("UniqueID"));
        const qlonglong lngUniqueID = CacheLong(id);
        if (CacheFlag(rs.field(QStringLiteral("New")))) {
          const ContactValues v = ContactOf(rs);
          const QString strWhat = QStringLiteral("contact <") + v.last + QLatin1Char(':') +
                                  v.first + QStringLiteral("> added");
          auto outcome = plat::net::ChangeOutcome::Refused;
          run.Item(strWhat, [&] {
            // An earlier INSERT of it got no answer and the server could not be read since: it
            // may be there, so it is not sent again before the server is read.
            if (m_numbering.Unnumbered(lngUniqueID)) {
              unsure << strWhat;
              return false;
            }
            outcome = SendChange(run, "dlgEMailContacts.ContactInsert", ContactInsert(v));
            if (outcome == plat::net::ChangeOutcome::Refused)
              run.Warn(QStringLiteral("Error Adding EmailDirectory record") + mailboxText() +
                       QLatin1Char(' '));
            if (outcome == plat::net::ChangeOutcome::Done)
              run.OnUnsettled([this, lngUniqueID] {
                m_numbering.Forget(lngUniqueID);
                MarkCacheRow(QStringLiteral("UPDATE tmpEmailDirectory SET New = -1 WHERE "
                                            "UniqueID = ?"),
                             lngUniqueID);
              });
            return outcome == plat::net::ChangeOutcome::Done;
          });
          if (outcome == plat::net::ChangeOutcome::Done) {
            cn.execute(QStringLiteral("UPDATE tmpEmailDirectory SET New = 0, Changed = 0 "
                                      "WHERE UniqueID = ?"),
                       {id});
            taken.append(id);
            m_numbering.Inserted(lngUniqueID, v.columns());
          } else {
            bAllStored = false;
            if (outcome == plat::net::ChangeOutcome::Unknown) {
              m_numbering.Unsure(lngUniqueID, v.columns());
              lost.append({lngUniqueID, strWhat});
            }
          }
        } else if (CacheFlag(rs.field(QStringLiteral("Changed")))) {
          const ContactValues v = ContactOf(rs);
          const QString strWhat = QStringLiteral("contact <") + v.last + QLatin1Char(':') +
                                  v.first + QStringLiteral("> changed");
          if (m_numbering.Unnumbered(lngUniqueID)) {
            // Its number on the server is not known here; any number sent would address
            // another entry.
            run.Item(strWhat, [&] {
              run.Warn(QStringLiteral("Error updating EmailDirectory record") + mailboxText() +
                       QLatin1Char(' '));
              return false;
            });
            bAllStored = false;
            continue;
          }
          // Only what the window changed goes; a contact set back as it was sends nothing.
          const RowChange update = DirectoryEntryUpdate(
              [&rs](const char *column) { return rs.field(QLatin1String(column)); }, lngUniqueID,
              false, &m_before);
          if (update.IsNone()) {
            cn.execute(QStringLiteral("UPDATE tmpEmailDirectory SET Changed = 0 "
                                      "WHERE UniqueID = ?"),
                       {id});
            taken.append(id);
            continue;
          }
          if (send(
                  strWhat,
                  [&] {
                    m_before.Sent(lngUniqueID, update);
                    if (!run.Execute("dlgEMailContacts.ContactUpdate", update))
                      return false;
                    run.OnUnsettled([&taken, lngUniqueID] {
                      MarkCacheRow(QStringLiteral("UPDATE tmpEmailDirectory SET Changed = -1 "
                                                  "WHERE UniqueID = ?"),
                                   lngUniqueID);
                      taken.removeIf(
                          [lngUniqueID](const QVariant &v) { return CacheLong(v) == lngUniqueID; });
                    });
                    return true;
                  },
                  QStringLiteral("Error updating EmailDirectory record") + mailboxText() +
                      QLatin1Char(' '))) {
            cn.execute(QStringLiteral("UPDATE tmpEmailDirectory SET Changed = 0 "
                                      "WHERE UniqueID = ?"),
                       {id});
            taken.append(id);
          }
        }
      }
    }

    // Account passwords.
    {
      plat::db::Recordset rs =
          cn.openRecordset(QStringLiteral("SELECT tmpAccounts.* FROM tmpAccounts"));
      const int intRows = rs.recordCount();
      int intRow = 0;
      for (; !rs.eof(); rs.moveNext()) {
        ++intRow;
        ProgressBar1->setValue(intRow * 10 / intRows);
        const QVariant mailbox = rs.field(QStringLiteral("Mailbox"));
        if (IsNullValue(mailbox) || CacheText(mailbox) != gstrMailbox ||
            !CacheFlag(rs.field(QStringLiteral("Changed"))))
          continue;
        const QVariant vServer = rs.field(QStringLiteral("MailServer"));
        const QVariant vLogin = rs.field(QStringLiteral("LoginName"));
        const RowChange update =
            AccountUpdate(CacheText(rs.field(QStringLiteral("LoginPassword"))), vServer, vLogin);
        if (send(
                QStringLiteral("password of account <") + vLogin.toString() +
                    QStringLiteral("> on ") + vServer.toString(),
                [&] {
                  if (!run.Execute("dlgEMailContacts.AccountPassword", update))
                    return false;
                  run.OnUnsettled([record = rs.field(QStringLiteral("RecordId"))] {
                    MarkCacheRow(
                        QStringLiteral("UPDATE tmpAccounts SET Changed = -1 WHERE RecordId = ?"),
                        record);
                  });
                  return true;
                },
                QStringLiteral("Error updating Accounts record") + mailboxText() +
                    QLatin1Char(' ')))
          cn.execute(QStringLiteral("UPDATE tmpAccounts SET Changed = 0 WHERE RecordId = ?"),
                     {rs.field(QStringLiteral("RecordId"))});
      }
    }
    cn.close();

    // Removals, after every insertion and update.
    ProgressBar1->setValue(60);
    const QList<qlonglong> colRemoved = m_colRemoved;
    for (const qlonglong lngUniqueID : colRemoved) {
      ProgressBar1->setValue(ProgressBar1->value() < 100 ? ProgressBar1->value() + 1 : 0);
      const QString strWhat =
          QStringLiteral("contact <") + QString::number(lngUniqueID) + QStringLiteral("> removed");
      if (lngUniqueID < 0 && !m_numbering.Unnumbered(lngUniqueID)) {
        // A new contact whose INSERT the server was read back not to hold: nothing to delete.
        m_colRemoved.removeAll(lngUniqueID);
        continue;
      }
      if (m_numbering.Unnumbered(lngUniqueID)) {
        run.Item(strWhat, [&] {
          run.Warn(QStringLiteral("Error deleting Email Directory record for unique ID ") +
                   QString::number(lngUniqueID) + QLatin1Char('.'));
          return false;
        });
        bAllStored = false;
        continue;
      }
      if (send(
              strWhat,
              [&] {
                if (!run.Execute("dlgEMailContacts.ContactDelete",
                                 DirectoryEntryDelete(lngUniqueID)))
                  return false;
                run.OnUnsettled([this, lngUniqueID] {
                  if (!m_colRemoved.contains(lngUniqueID))
                    m_colRemoved.append(lngUniqueID);
                });
                return true;
              },
              QStringLiteral("Error deleting Email Directory record for unique ID ") +
                  QString::number(lngUniqueID) + QLatin1Char('.')))
        m_colRemoved.removeAll(lngUniqueID);
    }

    // Contacts whose earlier change is of unknown outcome and that this Done left alone.
    SettleKeptRows(run, this, kept);

    ProgressBar1->setValue(90);
    // The log-off tells whether the answers came in step, before anything more is read on the
    // connection (a late answer would be taken for the read's own); what was counted stored on
    // an answer out of step is read back, and told in the one message, as are rows left unsent
    // because the server could not be read for them.
    const bool bTell = FinishWalk(run, unsure);
    if (bTell)
      bAllStored = false;
    // The window stays open after a failure: rows just inserted must carry the server's
    // numbers before anything else is sent for them. Read on a log-on of its own: the walk's
    // has been logged off.
    if (!bAllStored && !run.Lost()) {
      const std::unique_ptr<clsDataServer> numbers = LogOnQuietly(this, gstrPassword);
      if (numbers)
        m_numbering.Learn(*numbers, ExtractEmailDirectoryPersonal(gstrMailbox), m_colRemoved);
    }
    if (bTell) {
      ReportLossReadBack(this, run, nullptr, {}, unsure);
      m_bLossTold = true;
    }
    // After a lost connection this one message is all the user is told, once the contacts whose
    // INSERT got no answer are read back on a log-on of their own.
    if (run.Lost()) {
      // A window closed meanwhile tells at once what it knows, so its close waits no longer
      // than the reply time-out; it sends nothing again.
      const bool bClosing = m_doneWait != nullptr && m_doneWait->closeHeld();
      std::unique_ptr<clsDataServer> again;
      if ((!lost.isEmpty() || run.HasUnknown()) && !bClosing)
        again = LogOnQuietly(this, gstrPassword);
      if (again && !lost.isEmpty())
        m_numbering.Learn(*again, ExtractEmailDirectoryPersonal(gstrMailbox), m_colRemoved);
      QStringList confirmed;
      m_numbering.SortReadBack(lost, confirmed, unsure);
      ReportLossReadBack(this, run, again.get(), confirmed, unsure);
      m_bLossTold = true;
    }
    m_before.Forget(taken);
    return finish(bAllStored);
  } catch (const std::exception &) {
    cn.close();
    m_before.Forget(taken);
    return finish(false);
  }
}

} // namespace tlx

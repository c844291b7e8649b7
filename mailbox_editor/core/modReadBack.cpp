/*
 * Reads the server back after a change whose answer never came, and keeps the session's record of
 * such changes. Row checks go through ReadRowsBack, which has the server write a SELECT's result
 * as an XML rowset file, fetches that file and parses its rows; ServerHolds, ChangeToSend and
 * OwnerRefusal build on it over the caller's logged-on clsDataServer. UnknownRecord, reached
 * through UnknownChanges, files each unknown change under its mark and its sending window, and
 * Written or ReadBack trims or drops entries as later writes and reads settle them. LogOnTakes
 * asks through a separate FTP log-on, and FileChangeHeld and FileOnServer ask through folder
 * listings.
 */
#include "mailbox_editor/core/modReadBack.h"

#include "mailbox_editor/core/clsDataServer.h"
#include "mailbox_editor/core/modTLXGlobals.h"
#include "mailbox_editor/core/modTLXSchema.h"
#include "mailbox_editor/core/modUtils.h"
#include "platform/net/FtpControl.h"
#include "platform/net/NetErrors.h"
#include "platform/runtime/Error.h"
#include "platform/runtime/Format.h"
#include "platform/ui/ProgramEnd.h"
#include "platform/ui/WaitGuard.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QXmlStreamReader>

#include <algorithm>
#include <cmath>
#include <exception>
#include <stdexcept>

namespace tlx {

namespace {

// The result's name on the server; the reading connection is the caller's own.
const QString kReadBackName = QStringLiteral("TLXReadBack");

} // namespace

// A change with nothing to send is held as it stands, with no read; otherwise a failed read gives
// nullopt, and HeldBy compares the rows found by the change's own key.
std::optional<bool> ServerHolds(clsDataServer &ds, const RowChange &change) {
  if (change.IsNone())
    return true;
  const auto rows = ReadRowsBack(ds, change.ReadBackSelect());
  if (!rows)
    return std::nullopt;
  return change.HeldBy(*rows);
}

QString OwnerRefusal(clsDataServer &ds, const RowChange &change) {
  if (change.Op != RowChange::Kind::Insert && change.Op != RowChange::Kind::Update)
    return {};
  const SchemaTable *table = nullptr;
  // A table the schema does not know makes SchemaTableOf throw out_of_range, and the write is then
  // not checked here.
  try {
    table = &SchemaTableOf(change.Table);
  } catch (const std::out_of_range &) {
    return {};
  }
  const SchemaTable &mailboxes = SchemaTableOf(QStringLiteral("MBXEXT"));
  if (table->owner == nullptr || table == &mailboxes)
    return {};
  std::optional<QString> mailbox;
  // An UPDATE keyed by its mailbox leaves it as it is: the row it finds is still the mailbox's.
  const std::vector<const SqlTerms *> written =
      change.Op == RowChange::Kind::Insert
          ? std::vector<const SqlTerms *>{&change.Key, &change.Values}
          : std::vector<const SqlTerms *>{&change.Values};
  // For an INSERT the owner column may come from the key or from the values, and the last term
  // naming it wins; e.g. an INSERT keyed MAILBOX='205' names mailbox 205.
  for (const SqlTerms *terms : written)
    for (const SqlTerm &term : *terms)
      if (BareColumn(term.Column).compare(QLatin1String(table->owner), Qt::CaseInsensitive) == 0)
        mailbox = LiteralText(term.Literal);
  // A row of no mailbox names none to check; the connection's own mailbox was found by its
  // log-on.
  if (!mailbox || mailbox->trimmed().isEmpty() ||
      mailbox->trimmed().compare(ds.LogonUser().trimmed(), Qt::CaseInsensitive) == 0)
    return {};
  // A server that cannot be read for it is left to answer the write itself: only a mailbox read
  // as gone refuses it.
  if (ds.MailboxHeld(*mailbox).value_or(true))
    return {};
  // An UPDATE that sends the mailbox its rows hold already (a row left as read) moves none: the
  // row goes as stored, and one no longer there is refused by its answer. Read only for a
  // mailbox that is gone, which a Done rarely names.
  if (change.Op == RowChange::Kind::Update) {
    const auto held = ReadRowsBack(ds, change.ReadBackSelect());
    if (!held)
      return {};
    // A row keeps the mailbox when its owner column, trimmed and compared ignoring case, already
    // equals the one sent; a row without that column (a Null owner) counts as moved.
    const auto keeps = [&](const QVariantMap &row) {
      for (auto it = row.begin(); it != row.end(); ++it)
        if (it.key().compare(QLatin1String(table->owner), Qt::CaseInsensitive) == 0)
          return it.value().toString().trimmed().compare(mailbox->trimmed(), Qt::CaseInsensitive) ==
                 0;
      return false;
    };
    // When every row is already the mailbox's, nothing moves and there is no refusal; a read that
    // finds no rows also passes, because all_of over no rows is true.
    if (std::all_of(held->begin(), held->end(), keeps))
      return {};
  }
  return QStringLiteral("mailbox <%1> is no longer on the server; nothing was stored for it")
      .arg(*mailbox);
}

std::optional<RowChange> ChangeToSend(clsDataServer &ds, const RowStore &row) {
  const RowForm &form = row.Form;
  const RowChange &insert = row.Insert;
  const SqlTerms &wanted = row.Wanted;
  // The UPDATE of every wanted column: its select reads the row by key. When even this UPDATE is
  // None, nothing is sent and no read is made.
  RowChange read = UpdateRow(form, wanted);
  if (read.IsNone())
    return read;
  const auto rows = ReadRowsBack(ds, read.ReadBackSelect());
  if (!rows)
    return std::nullopt;
  // No row at the key: the INSERT is sent, or the full UPDATE when the form has no INSERT.
  if (rows->isEmpty())
    return insert.IsNone() ? read : insert;
  SqlTerms differ;
  // Each wanted term is checked against every row read, and the first row that does not hold it
  // adds it once; e.g. wanted {A=1, B=2} against rows {A=1, B=2} and {A=1, B=3} sends only B=2.
  for (const SqlTerm &term : wanted) {
    for (const QVariantMap &row : *rows) {
      std::optional<QString> stored;
      // The last column whose bare name matches, ignoring case, gives the stored value; a Null
      // column is absent from the row, so stored stays empty.
      for (auto it = row.begin(); it != row.end(); ++it)
        if (BareColumn(it.key()).compare(BareColumn(term.Column), Qt::CaseInsensitive) == 0)
          stored = it.value().toString();
      // A value that could not be carried back is set again: the UPDATE's answer settles it.
      if (LiteralHeld(stored, term.Literal) != TermHeld::Yes) {
        differ.push_back(term);
        break;
      }
    }
  }
  // An empty differ, with every column held, gives the None change.
  return UpdateRow(form, differ);
}

UnknownChange UnknownOfRows(const QString &strEntry, const QString &strWhat,
                            const RowChange &change) {
  UnknownChange unknown;
  unknown.Entry = strEntry;
  unknown.What = strWhat;
  unknown.Change = change;
  return unknown;
}

// A removal's mark comes before a file's, and both come before the rows'; the removal and the file
// are lowercased (the removal also trimmed), so the same path or mailbox in another case meets the
// same entry.
QString UnknownChange::Mark() const {
  if (!Removal.isEmpty())
    return QStringLiteral("removal: ") + Removal.trimmed().toLower();
  return File.isEmpty() ? Change.Mark() : QStringLiteral("file: ") + File.toLower();
}

// An Entry with no dot is its own window.
QString UnknownChange::Window() const {
  return Entry.section(QLatin1Char('.'), 0, 0);
}

// The first entry with the same mark and window is replaced where it stands, keeping the record's
// order; otherwise the change is appended, so Note alone keeps one entry per mark and window.
void UnknownRecord::Note(UnknownChange change) {
  const QString strMark = change.Mark();
  const QString strWindow = change.Window();
  for (UnknownChange &entry : m_entries) {
    if (entry.Mark() == strMark && entry.Window() == strWindow) {
      entry = std::move(change);
      return;
    }
  }
  m_entries.push_back(std::move(change));
}

const UnknownChange *UnknownRecord::Find(const QString &strMark) const {
  for (const UnknownChange &entry : m_entries)
    if (entry.Mark() == strMark)
      return &entry;
  return nullptr;
}

const UnknownChange *UnknownRecord::Find(const QString &strMark, const QString &strWindow) const {
  for (const UnknownChange &entry : m_entries)
    if (entry.Mark() == strMark && entry.Window() == strWindow)
      return &entry;
  return nullptr;
}

void UnknownRecord::Settle(const QString &strMark, const QString &strWindow) {
  // Every matching entry goes, not only the first.
  std::erase_if(m_entries, [&](const UnknownChange &entry) {
    return entry.Mark() == strMark && entry.Window() == strWindow;
  });
}

void UnknownRecord::Settle(const QString &strMark) {
  std::erase_if(m_entries,
                [&strMark](const UnknownChange &entry) { return entry.Mark() == strMark; });
}

namespace {

bool setsColumn(const SqlTerms &terms, const QString &strColumn) {
  return std::any_of(terms.begin(), terms.end(), [&strColumn](const SqlTerm &term) {
    return BareColumn(term.Column).compare(BareColumn(strColumn), Qt::CaseInsensitive) == 0;
  });
}

// The same values for the same columns, in any order.
bool sameValues(const SqlTerms &a, const SqlTerms &b) {
  // The sizes must agree, and each term of a must find a term of b with the same bare column,
  // ignoring case, and the same literal text; b is searched afresh for each term.
  return a.size() == b.size() && std::all_of(a.begin(), a.end(), [&b](const SqlTerm &term) {
           return std::any_of(b.begin(), b.end(), [&term](const SqlTerm &other) {
             return BareColumn(other.Column)
                            .compare(BareColumn(term.Column), Qt::CaseInsensitive) == 0 &&
                    LiteralText(other.Literal) == LiteralText(term.Literal);
           });
         });
}

} // namespace

void UnknownRecord::Written(const RowChange &change) {
  const QString strMark = change.Mark();
  if (strMark.isEmpty())
    return;
  // A DELETE, or any other change that is neither an INSERT nor an UPDATE, settles every entry of
  // the mark in every window.
  if (change.Op != RowChange::Kind::Insert && change.Op != RowChange::Kind::Update) {
    Settle(strMark);
    return;
  }
  // An UPDATE that moves its rows elsewhere leaves nothing of them at their key.
  const SqlTerms &sets = change.Values;
  // The rows move when a key column is set to something other than the key's literal; e.g. key
  // MAILBOX='100' with MAILBOX='200' set leaves nothing at 100, so each row entry of the mark goes
  // whole.
  const bool bMoves = std::any_of(change.Key.begin(), change.Key.end(), [&](const SqlTerm &key) {
    const std::optional<QString> set = change.ValueOf(key.Column);
    return set.has_value() && set != LiteralText(key.Literal);
  });
  std::erase_if(m_entries, [&](UnknownChange &entry) {
    if (!entry.File.isEmpty() || !entry.Removal.isEmpty() || entry.Mark() != strMark)
      return false;
    if (bMoves)
      return true;
    // Otherwise each row entry loses the columns this change sets, since they now hold the later
    // value; e.g. an entry that sent A=1, B=2, against a change setting B, keeps A=1, and an entry
    // left with no values goes.
    std::erase_if(entry.Change.Values,
                  [&sets](const SqlTerm &term) { return setsColumn(sets, term.Column); });
    return entry.Change.Values.empty();
  });
}

void UnknownRecord::ReadBack(const RowChange &change, bool bHeld) {
  if (bHeld) {
    Written(change);
    return;
  }
  const QString strMark = change.Mark();
  if (strMark.isEmpty())
    return;
  // Not held: only an entry of the same op that sent exactly these values, in any order, is known
  // not stored; an entry that sent more or other values stays for its own read.
  std::erase_if(m_entries, [&](const UnknownChange &entry) {
    return entry.File.isEmpty() && entry.Removal.isEmpty() && entry.Mark() == strMark &&
           entry.Change.Op == change.Op && sameValues(entry.Change.Values, change.Values);
  });
}

namespace {

// Whether a change sets the password of strMailbox's row.
bool setsPasswordOf(const RowChange &c, const QString &strMailbox) {
  // Only an UPDATE of MBXEXT (the name compared ignoring case) that sets PASSWORD and is keyed by
  // MAILBOX equal to strMailbox (trimmed, ignoring case) counts.
  if (c.Op != RowChange::Kind::Update ||
      c.Table.compare(QLatin1String("MBXEXT"), Qt::CaseInsensitive) != 0 ||
      !c.ValueOf(QStringLiteral("PASSWORD")))
    return false;
  return std::any_of(c.Key.begin(), c.Key.end(), [&strMailbox](const SqlTerm &key) {
    return BareColumn(key.Column).compare(QLatin1String("MAILBOX"), Qt::CaseInsensitive) == 0 &&
           LiteralText(key.Literal)
                   .value_or(QString())
                   .trimmed()
                   .compare(strMailbox.trimmed(), Qt::CaseInsensitive) == 0;
  });
}

} // namespace

const UnknownChange *UnknownRecord::PasswordOf(const QString &strMailbox) const {
  for (const UnknownChange &entry : m_entries)
    if (setsPasswordOf(entry.Change, strMailbox))
      return &entry;
  return nullptr;
}

// Setting the session's password to the one already in gstrPassword does not count.
bool SetsSessionPassword(const RowChange &change) {
  return setsPasswordOf(change, gstrMailbox) &&
         change.ValueOf(QStringLiteral("PASSWORD")) != gstrPassword;
}

UnknownRecord &UnknownChanges() {
  // A function-local static, built on the first call and kept for the program's life, so every
  // window reaches the same record.
  static UnknownRecord record;
  return record;
}

bool HasUnknownChanges(const char *window) {
  // The dot keeps a window's name from matching a longer one: "dlgNotify." does not match an entry
  // of a window named "dlgNotifyX".
  const QString prefix = QLatin1String(window) + QLatin1Char('.');
  const auto &entries = UnknownChanges().Entries();
  return std::any_of(entries.begin(), entries.end(),
                     [&prefix](const UnknownChange &e) { return e.Entry.startsWith(prefix); });
}

std::optional<QList<QVariantMap>> ReadRowsBack(clsDataServer &ds, const QString &strSelect) {
  // No logged-on connection: nullopt, and no request is sent.
  if (!ds.LoggedOn())
    return std::nullopt;
  QString strReply;
  // A read that fails says only that the server could not be read: its caller tells that.
  const bool bQuiet = ds.QuietErrors();
  // Errors are silenced only for this command, and the earlier setting is put back afterwards.
  ds.SetQuietErrors(true);
  const bool bRead = ds.ExecuteDCMD(
      QStringLiteral("XMLS ") + kReadBackName + QLatin1Char(' ') + strSelect, strReply);
  ds.SetQuietErrors(bQuiet);
  if (!bRead)
    return std::nullopt;
  // QTemporaryDir removes its folder, and the fetched file with it, when the function returns;
  // file is declared after it, so it is closed first.
  const QTemporaryDir folder;
  if (!folder.isValid())
    return std::nullopt;
  const QString strLocal = folder.filePath(kReadBackName + QStringLiteral(".xml"));
  if (!ds.GetFile(QStringLiteral("$p\\") + kReadBackName + QStringLiteral(".xml"), strLocal))
    return std::nullopt;
  QFile file(strLocal);
  if (!file.open(QIODevice::ReadOnly))
    return std::nullopt;
  QList<QVariantMap> rows;
  QXmlStreamReader xml(&file);
  bool bData = false;
  while (!xml.atEnd()) {
    if (xml.readNext() != QXmlStreamReader::StartElement)
      continue;
    // Rows count only after rs:data starts, so a row element before it is ignored.
    if (xml.qualifiedName() == QLatin1String("rs:data")) {
      bData = true;
      continue;
    }
    // name() is the local name, so a row element with a prefix still matches; each attribute
    // becomes one column of the row.
    if (!bData || xml.name() != QLatin1String("row"))
      continue;
    QVariantMap row;
    for (const QXmlStreamAttribute &attribute : xml.attributes())
      row.insert(attribute.name().toString(), attribute.value().toString());
    rows.append(row);
  }
  // A file cut short or not a rowset says nothing about the server.
  if (xml.hasError() || !bData)
    return std::nullopt;
  // An rs:data with no rows gives an empty list, which callers read as no row at the key, unlike
  // nullopt.
  return rows;
}

std::optional<bool> LogOnTakes(QWidget *window, const QString &strMailbox,
                               const QString &strPassword) {
  // No new log-on once the program's end is pending: the question stays open.
  if (plat::ui::ProgramEnd::pending())
    return std::nullopt;
  // A connection of its own, not the session's, so the log-on uses the password given.
  plat::net::FtpControl ftp;
  plat::ui::WaitGuard::belongsTo(&ftp, window);
  try {
    QString host;
    std::int32_t port = 21;
    SplitServer(gstrServerIPAddress, host, port);
    ftp.setRemoteHost(host);
    ftp.setRemotePort(port);
    ftp.setUser(strMailbox);
    ftp.setPassword(strPassword);
    // The log-on runs here, and a failure arrives as a thrown error; a 530 reply is the standard
    // FTP refusal of a log-on.
    ftp.setAction(plat::net::FtpControl::ActLogon);
  } catch (const plat::Error &err) {
    // The server's own refusal of the log-on; anything else leaves the question open.
    if (err.number() == plat::net::ErrServerReply &&
        ftp.LastReply().startsWith(QLatin1String("530")))
      return false;
    return std::nullopt;
  } catch (const std::exception &) {
    return std::nullopt;
  }
  try {
    // The log-off's outcome is ignored: the log-on has already answered.
    ftp.setAction(plat::net::FtpControl::ActLogoff);
  } catch (const std::exception &) { // NOLINT(bugprone-empty-catch): the answer is in already
  }
  return true;
}

std::optional<bool> FileChangeHeld(clsDataServer &ds, const UnknownChange &change) {
  const auto split = [](const QString &strPath) {
    const qsizetype at = strPath.lastIndexOf(QLatin1Char('\\'));
    return std::pair{strPath.left(at + 1), strPath.mid(at + 1)};
  };
  const auto [folder, pattern] = split(change.File);
  // A failed listing that found nothing means nothing is left under the path, and any other
  // failure leaves the answer open; a listing that finds files means the deletion, or the rename's
  // source, is not held yet.
  if (!ds.GetFileList(folder, pattern)) {
    if (!ds.ListingFoundNothing())
      return std::nullopt;
  } else if (ds.GetFileCount() > 0) {
    return false;
  }
  // With no rename, an empty listing settles the change as held; a rename also needs its new name
  // listed.
  if (change.RenameTo.isEmpty())
    return true;
  const auto [toFolder, toName] = split(change.RenameTo);
  const std::optional<qint64> size = FileOnServer(ds, toFolder, toName);
  if (!size)
    return std::nullopt;
  return *size >= 0;
}

std::optional<qint64> FileOnServer(clsDataServer &ds, const QString &strFolder,
                                   const QString &strName) {
  // A listing that fails because it found nothing is an answer, -1; any other failure gives
  // nullopt.
  if (!ds.GetFileList(strFolder, strName))
    return ds.ListingFoundNothing() ? std::optional<qint64>(-1) : std::nullopt;
  // Indexes run from 1 to GetFileCount, names are compared ignoring case, and the first match's
  // size is returned, widened to qint64.
  for (std::int16_t i = 1; i <= ds.GetFileCount(); ++i) {
    QString strFile;
    plat::OleDate dt;
    std::int32_t lngSize = 0;
    if (ds.GetFileInfo(i, strFile, dt, lngSize) &&
        strFile.compare(strName, Qt::CaseInsensitive) == 0)
      return lngSize;
  }
  return -1;
}

} // namespace tlx

#include "mailbox_editor/core/clsDataServer.h"

#include "mailbox_editor/core/modReadBack.h"
#include "mailbox_editor/core/modRowChange.h"
#include "mailbox_editor/core/modServerChanges.h"
#include "mailbox_editor/core/modServerNow.h"
#include "mailbox_editor/core/modTLXGlobals.h"
#include "mailbox_editor/core/modUtils.h"
#include "platform/net/ChangeOutcome.h"
#include "platform/net/FtpControl.h"
#include "platform/net/FtpListing.h"
#include "platform/net/NetErrors.h"
#include "platform/runtime/Error.h"
#include "platform/ui/Events.h"
#include "platform/ui/MsgBox.h"
#include "platform/ui/ProgramEnd.h"
#include "platform/ui/WaitGuard.h"

#include <QRegularExpression>
#include <QVariantMap>

#include <algorithm>
#include <exception>
#include <limits>
#include <optional>
#include <utility>

namespace tlx {

using plat::net::FtpControl;

namespace {

// The longest a wait for a reply's trail lasts: the control's reply time-out (none for 0).
int replyBoundMs(int timeoutSeconds) {
  return timeoutSeconds > 0 ? timeoutSeconds * 1000 : -1;
}

constexpr std::int16_t kListingStep = 20;
const QString kFileNotFound = QStringLiteral("500 Server Error: File not found");

} // namespace

clsDataServer::clsDataServer(QWidget *window) : m_Ftp(new FtpControl), m_window(window) {
  connect(m_Ftp.get(), &FtpControl::PITrail, this, &clsDataServer::m_Ftp_PITrail);
  connect(m_Ftp.get(), &FtpControl::DirList, this, &clsDataServer::m_Ftp_DirList);
  // The connection's waits (its replies, its listings) are its window's.
  plat::ui::WaitGuard::belongsTo(this, window);
  plat::ui::WaitGuard::belongsTo(m_Ftp.get(), window);
}

clsDataServer::clsDataServer(plat::ui::WaitGuard::NoWindow)
    : clsDataServer(static_cast<QWidget *>(nullptr)) {
  m_bNoWindow = true;
}

clsDataServer::~clsDataServer() {
  if (m_bLoggedOn && m_bChangeSent && m_Ftp->Connected())
    ReportChangeBreach(QStringLiteral("A connection that changed the server was released without "
                                      "its log-off: the log-off's outcome reached no one (%1).")
                           .arg(m_strChange));
  if (m_bLoggedOn) {
    try {
      m_Ftp->setAction(FtpControl::ActLogoff);
    } catch (const std::exception &) { // NOLINT(bugprone-empty-catch): releasing goes ahead
    }
  }
  m_Ftp.reset();
  m_bLoggedOn = false;
  m_wait.reset();
}

bool clsDataServer::EndStopsExchange() {
  // Once the program's end is pending the server is asked nothing new (no log-on, no read-back,
  // no change): only the exchange under way is waited for, so the end finishes within one reply
  // time-out. What was not asked stays as it was, its outcome unknown where a change is involved.
  if (!plat::ui::ProgramEnd::pending())
    return false;
  m_intLastError = plat::net::ErrNotConnected;
  m_strLastError = EndingRefusal();
  return true;
}

bool clsDataServer::Logon(const QString &strServer, const QString &strUser,
                          const QString &strPassword) {
  const bool bTaken = LogonWith(strServer, strUser, strPassword);
  // A change of the session's own password whose outcome is not known: the log-on tells which
  // password the server holds, and the session goes on with that one.
  const UnknownChange *pending =
      strUser.compare(gstrMailbox, Qt::CaseInsensitive) == 0 && strPassword == gstrPassword
          ? UnknownChanges().PasswordOf(strUser)
          : nullptr;
  if (pending == nullptr)
    return bTaken;
  const QString strSent = pending->Change.ValueOf(QStringLiteral("PASSWORD")).value_or(QString());
  if (strSent == strPassword)
    return bTaken;
  // The log-on reads the entry back by the password it sent: its own window's entry settles,
  // whichever window's log-on this is.
  const QString strWindow = pending->Window();
  if (bTaken) {
    // The server kept the password the session holds: the statement that would have changed it
    // (one statement, carried out whole or not at all) never took.
    UnknownChanges().Settle(pending->Mark(), strWindow);
    return true;
  }
  if (!m_Ftp->LastReply().startsWith(QLatin1String("530")))
    return false;
  const RowChange change = pending->Change;
  if (!LogonWith(strServer, strUser, strSent))
    return false;
  TakeOwnMailboxRow(change);
  UnknownChanges().Settle(change.Mark(), strWindow);
  return true;
}

void clsDataServer::TakeOwnMailboxRow(const RowChange &change) {
  // The server holds the row as the change set it: the session's password and names follow.
  if (const auto first = change.ValueOf(QStringLiteral("FIRSTNAME")))
    gstrFirstName = *first;
  if (const auto last = change.ValueOf(QStringLiteral("LASTNAME")))
    gstrLastName = *last;
  BuildMailboxCaption();
  if (const auto password = change.ValueOf(QStringLiteral("PASSWORD"))) {
    gstrPassword = *password;
    SaveAppSetting(QStringLiteral("Password"), gbSavePassword ? *password : QString());
  }
}

bool clsDataServer::LogonWith(const QString &strServer, const QString &strUser,
                              const QString &strPassword) {
  if (EndStopsExchange())
    return false;
  try {
    QString host;
    std::int32_t port = 21;
    SplitServer(strServer, host, port);
    m_Ftp->setRemoteHost(host);
    m_Ftp->setRemotePort(port);
    m_Ftp->setUser(strUser);
    m_Ftp->setPassword(strPassword);
    m_wait = m_bNoWindow ? std::make_unique<plat::ui::WaitGuard>(plat::ui::WaitGuard::NoWindow{})
                         : std::make_unique<plat::ui::WaitGuard>(m_window.data());
    m_Ftp->setAction(FtpControl::ActLogon);
    m_bLoggedOn = true;
    m_strUser = strUser;
    m_mailboxes = {};
    return true;
  } catch (const std::exception &) {
    m_wait.reset();
    return false;
  }
}

std::unique_ptr<clsDataServer> clsDataServer::Another() const {
  if (m_bNoWindow)
    return std::make_unique<clsDataServer>(plat::ui::WaitGuard::NoWindow{});
  return std::make_unique<clsDataServer>(m_window.data());
}

void clsDataServer::Logoff() {
  m_bLogoffOutOfStep = false;
  m_bChangeSent = false;
  try {
    if (m_bLoggedOn)
      m_Ftp->setAction(FtpControl::ActLogoff);
  } catch (const std::exception &err) {
    // The session ends either way; a line out of step at the goodbye belongs to a command the
    // session counted done, which its caller reads back.
    const auto *error = dynamic_cast<const plat::Error *>(&err);
    m_bLogoffOutOfStep = error != nullptr && error->number() == plat::net::ErrOutOfStep;
  }
  // The server has ended the session either way; nothing more may be sent on it.
  m_bLoggedOn = false;
  m_mailboxes = {};
  m_wait.reset();
}

bool clsDataServer::ExecuteDCMD(const QString &strCmdString, QString &strResponseStr) {
  if (!m_bLoggedOn)
    return false;
  if (EndStopsExchange())
    return false;
  try {
    m_bReplySeen = false;
    BeforeLine(QStringLiteral("DCMD ") + strCmdString);
    m_Ftp->setCommand(QStringLiteral("DCMD ") + strCmdString);
    plat::ui::waitFor(
        this, [this] { return m_bReplySeen || !m_Ftp->Connected(); },
        replyBoundMs(m_Ftp->Timeout()));
    strResponseStr = m_Ftp->LastReply();
  } catch (const plat::Error &err) {
    Refuse(err.number(), err.description());
    strResponseStr = m_Ftp->LastReply();
    return false;
  }
  const QString strRefusal =
      AnswerRefusal(m_strChange, QStringLiteral("DCMD ") + strCmdString, strResponseStr);
  if (strRefusal.isEmpty())
    return true;
  Refuse(plat::net::ErrServerReply, strRefusal);
  return false;
}

bool clsDataServer::ExecuteChange(const RowChange &change, QString &strResponseStr) {
  if (!m_bLoggedOn)
    return false;
  // A refusal of the change is told in words that name its row.
  m_pChange = &change;
  const QString strRefusal = OwnerRefusal(*this, change);
  if (!strRefusal.isEmpty()) {
    Refuse(plat::net::ErrServerReply, strRefusal, true);
    m_pChange = nullptr;
    return false;
  }
  MailboxesKnown mailboxes = m_mailboxes;
  const bool bDone = ExecuteDCMD(change.Text, strResponseStr);
  m_pChange = nullptr;
  m_mailboxes = std::move(mailboxes);
  FollowMailboxes(change, bDone);
  return bDone;
}

std::optional<bool> clsDataServer::MailboxHeld(const QString &strMailbox) {
  const QString name = strMailbox.toLower();
  if (m_mailboxes.Held.contains(name))
    return true;
  if (m_mailboxes.Absent.contains(name.trimmed()))
    return false;
  if (!m_mailboxes.All && !m_mailboxes.Unread) {
    const auto rows = ReadRowsBack(*this, QStringLiteral("SELECT MBXEXT.MAILBOX FROM MBXEXT"));
    if (rows) {
      QSet<QString> all;
      all.reserve(rows->size());
      for (const QVariantMap &row : *rows)
        all.insert(row.value(QStringLiteral("MAILBOX")).toString().toLower());
      m_mailboxes.All = std::move(all);
    } else {
      m_mailboxes.Unread = true;
    }
  }
  if (!m_mailboxes.All)
    return std::nullopt;
  return m_mailboxes.All->contains(name);
}

void clsDataServer::KnowSomeMailboxes(const QSet<QString> &asked, const QSet<QString> &found) {
  QSet<QString> names;
  for (const QString &name : found)
    names.insert(name.trimmed());
  for (const QString &name : asked) {
    if (names.contains(name)) {
      m_mailboxes.Held.insert(name);
      m_mailboxes.Absent.remove(name);
    } else {
      m_mailboxes.Absent.insert(name);
      m_mailboxes.Held.remove(name);
    }
  }
}

void clsDataServer::KnowMailboxes(QSet<QString> mailboxes) {
  m_mailboxes.Forget();
  m_mailboxes.Unread = false;
  m_mailboxes.All = std::move(mailboxes);
}

void clsDataServer::ExpectMailboxes(const QStringList &mailboxes) {
  // More names than one statement reasonably carries are read whole at the first check.
  constexpr qsizetype kCounted = 200;
  if (!m_bLoggedOn || m_mailboxes.All)
    return;
  QSet<QString> names;
  QStringList quoted;
  for (const QString &mailbox : mailboxes) {
    const QString name = mailbox.toLower();
    // The log-on's own mailbox is never checked; a blank names none.
    if (mailbox.trimmed().isEmpty() ||
        mailbox.trimmed().compare(m_strUser.trimmed(), Qt::CaseInsensitive) == 0 ||
        m_mailboxes.Held.contains(name) || names.contains(name))
      continue;
    names.insert(name);
    quoted << QuoteSQL(mailbox);
  }
  if (names.isEmpty() || names.size() > kCounted)
    return;
  // A statement the loaders use for their extracts; its answer counts the rows it found.
  const bool bQuiet = m_bQuietErrors;
  m_bQuietErrors = true;
  QString strReply;
  const bool bRead = ExecuteDCMD(QStringLiteral("SQL SELECT MBXEXT.MAILBOX INTO tmpMailboxesNamed "
                                                "FROM MBXEXT WHERE MBXEXT.MAILBOX IN (") +
                                     quoted.join(QStringLiteral(", ")) + QLatin1Char(')'),
                                 strReply);
  m_bQuietErrors = bQuiet;
  static const QRegularExpression counted(QStringLiteral("^2\\d\\d\\b.*\\b(\\d+) row\\(s\\)"));
  const QRegularExpressionMatch match = counted.match(strReply);
  // Every one found: none of them needs a read. Otherwise the check reads them all.
  if (bRead && match.hasMatch() && match.captured(1).toLongLong() == names.size())
    m_mailboxes.Held.unite(names);
}

void clsDataServer::FollowMailboxes(const RowChange &change, bool bDone) {
  if (change.Table.compare(QLatin1String("MBXEXT"), Qt::CaseInsensitive) != 0)
    return;
  const auto keyed = [&change]() -> std::optional<QString> {
    for (const SqlTerm &term : change.Key)
      if (BareColumn(term.Column).compare(QLatin1String("MAILBOX"), Qt::CaseInsensitive) == 0)
        return LiteralText(term.Literal);
    return std::nullopt;
  }();
  const std::optional<QString> set = change.ValueOf(QStringLiteral("MAILBOX"));
  const bool bKeepsMailboxes = change.Op == RowChange::Kind::Update && !set;
  // A refused change did nothing; one that leaves the numbers alone changes nothing here.
  if (bKeepsMailboxes || (!bDone && LastOutcome() == plat::net::ChangeOutcome::Refused))
    return;
  if (!bDone || !keyed ||
      (change.Op != RowChange::Kind::Insert && change.Op != RowChange::Kind::Delete &&
       change.Op != RowChange::Kind::Update)) {
    // What it did to the mailboxes is not known: they are read again at the next check.
    m_mailboxes.Forget();
    return;
  }
  const auto remove = [this](const QString &name) {
    m_mailboxes.Held.remove(name);
    m_mailboxes.Absent.insert(name);
    if (m_mailboxes.All)
      m_mailboxes.All->remove(name);
  };
  const auto add = [this](const QString &name) {
    m_mailboxes.Held.insert(name);
    m_mailboxes.Absent.remove(name);
    if (m_mailboxes.All)
      m_mailboxes.All->insert(name);
  };
  if (change.Op != RowChange::Kind::Insert)
    remove(keyed->toLower());
  if (change.Op == RowChange::Kind::Insert)
    add(keyed->toLower());
  else if (set)
    add(set->toLower());
}

void clsDataServer::Refuse(int intNumber, const QString &strDescription, bool bInWords) {
  // The server's refusal of a change of rows, in words that name the row (its key taken by
  // another row, the row gone, its owner gone), not as an error number.
  const QString strWords = bInWords ? strDescription
                           : m_pChange != nullptr
                               ? ServerNow::RefusalWords(*m_pChange, strDescription)
                               : QString();
  m_strLastError = strWords.isEmpty() ? strDescription : strWords;
  m_intLastError = intNumber;
  if (m_bQuietErrors || (m_bQuietWhenLost && ConnectionLost()))
    return;
  const QString text = !strWords.isEmpty()
                           ? strWords
                           : QStringLiteral("ExecuteDCMD: Err=") + QString::number(intNumber) +
                                 QStringLiteral(" Desc=") + strDescription;
  // The box is the connection's window's, or no window's for a connection no window opened.
  if (m_bNoWindow)
    plat::ui::msgBox(plat::ui::NoWindow{}, text, plat::ui::OKOnly);
  else
    plat::ui::msgBox(m_window.data(), text, plat::ui::OKOnly);
}

void clsDataServer::NoteError(const std::exception &err) {
  const auto *error = dynamic_cast<const plat::Error *>(&err);
  m_intLastError = error != nullptr ? error->number() : 0;
}

plat::net::ChangeOutcome clsDataServer::LastOutcome() const {
  return m_intLastError == 0 ? plat::net::ChangeOutcome::Unknown
                             : plat::net::changeOutcome(m_intLastError);
}

void clsDataServer::BeforeLine(const QString &strLine) {
  m_intLastError = 0;
  CheckChangeLine(m_strChange, strLine);
  // From the first change on, a close of the window waits for the session's outcome.
  if (ChangesServer(strLine)) {
    static const QRegularExpression mailboxes(QStringLiteral("\\bMBXEXT\\b"),
                                              QRegularExpression::CaseInsensitiveOption);
    // A change of the mailboxes sent as a bare statement: read them again at the next check.
    if (mailboxes.match(strLine).hasMatch())
      m_mailboxes.Forget();
    m_bChangeSent = true;
    if (m_wait)
      m_wait->holdForChange();
  }
}

bool clsDataServer::ConnectionLost() const {
  // A 421 says the server is closing the connection, whether or not its end has arrived yet: the
  // command it answered may have met another command's late answer, and nothing more goes.
  return m_bLoggedOn &&
         (!m_Ftp->Connected() || m_Ftp->LastReply().startsWith(QLatin1String("421")));
}

bool clsDataServer::DeleteFile(const QString &strHostFileSpec) {
  if (!m_bLoggedOn)
    return false;
  if (EndStopsExchange())
    return false;
  try {
    BeforeLine(QStringLiteral("DELE ") + strHostFileSpec);
    m_Ftp->setRemoteFile(strHostFileSpec);
    m_Ftp->setAction(FtpControl::ActDeleteFile);
    return true;
  } catch (const std::exception &err) {
    m_strLastError = QString::fromUtf8(err.what());
    NoteError(err);
    // Only the server's own answer to this DELE says the file is gone; a time-out or a drop has
    // no answer, whatever reply an earlier command left.
    const auto *error = dynamic_cast<const plat::Error *>(&err);
    return error != nullptr && error->number() == plat::net::ErrServerReply &&
           m_Ftp->LastReply() == kFileNotFound;
  }
}

bool clsDataServer::RenameFile(const QString &strHostFileSpec1, const QString &strHostFileSpec2) {
  if (!m_bLoggedOn)
    return false;
  if (EndStopsExchange())
    return false;
  try {
    BeforeLine(QStringLiteral("RNFR ") + strHostFileSpec1);
    m_Ftp->setRemoteFile(strHostFileSpec1);
    m_Ftp->setRenameTo(strHostFileSpec2);
    m_Ftp->setAction(FtpControl::ActRenameFile);
    return true;
  } catch (const std::exception &err) {
    m_strLastError = QString::fromUtf8(err.what());
    NoteError(err);
    return false;
  }
}

bool clsDataServer::GetFile(const QString &strHostFileSpec, const QString &strLocalFileSpec) {
  if (!m_bLoggedOn)
    return false;
  if (EndStopsExchange())
    return false;
  try {
    m_Ftp->setRemoteFile(strHostFileSpec);
    m_Ftp->setLocalFile(strLocalFileSpec);
    m_Ftp->setAction(FtpControl::ActDownload);
    return true;
  } catch (const std::exception &err) {
    m_strLastError = QString::fromUtf8(err.what());
    NoteError(err);
    return false;
  }
}

bool clsDataServer::PutFile(const QString &strHostFileSpec, const QString &strLocalFileSpec) {
  if (!m_bLoggedOn)
    return false;
  if (EndStopsExchange())
    return false;
  try {
    BeforeLine(QStringLiteral("STOR ") + strHostFileSpec);
    m_Ftp->setRemoteFile(strHostFileSpec);
    m_Ftp->setLocalFile(strLocalFileSpec);
    m_Ftp->setAction(FtpControl::ActUpload);
    return true;
  } catch (const std::exception &err) {
    m_strLastError = QString::fromUtf8(err.what());
    NoteError(err);
    return false;
  }
}

bool clsDataServer::GetXML(const QString &strXMLRootname, const QString &strSQL) {
  if (!m_bLoggedOn)
    return false;
  QString response;
  if (!ExecuteDCMD(QStringLiteral("XMLS ") + strXMLRootname + QLatin1Char(' ') + strSQL,
                   response)) {
    Logoff();
    return false;
  }
  return GetFile(QStringLiteral("$p\\") + strXMLRootname + QStringLiteral(".xml"),
                 strXMLRootname + QStringLiteral(".xml"));
}

std::int16_t clsDataServer::GetFileCount() const {
  return m_intCount;
}

bool clsDataServer::GetFileInfo(std::int16_t intIndex, QString &strFilename,
                                plat::OleDate &dtFileDate, std::int32_t &lngFileSize) const {
  if (intIndex > m_intCount) {
    strFilename.clear();
    dtFileDate = plat::OleDate();
    lngFileSize = 0;
    return false;
  }
  if (intIndex < 1)
    return false;
  const FileEntry &entry = m_Entries.at(intIndex);
  strFilename = entry.FileName;
  dtFileDate = entry.FileDate;
  lngFileSize = entry.FileSize;
  return true;
}

bool clsDataServer::GetFileList(const QString &strFilePath, const QString &strFileSpec) {
  QString remembered;
  bool folderChanged = false;
  m_intCount = 0;
  m_bNothingToList = false;
  if (EndStopsExchange())
    return false;
  try {
    remembered = m_Ftp->RemotePath();
    m_Ftp->setRemotePath(strFilePath);
    folderChanged = true;
    m_Ftp->setRemoteFile(strFileSpec);
    m_bReplySeen = false;
    m_Ftp->setAction(FtpControl::ActListDirectoryLong);
    plat::ui::waitFor(
        this, [this] { return m_bReplySeen || !m_Ftp->Connected(); },
        replyBoundMs(m_Ftp->Timeout()));
    m_Ftp->setRemotePath(remembered);
    return true;
  } catch (const std::exception &) {
    m_bNothingToList = m_Ftp->Connected() && m_Ftp->LastReply().startsWith(QLatin1String("550"));
    if (folderChanged) {
      try {
        m_Ftp->setRemotePath(remembered);
      } catch (const std::exception &) { // NOLINT(bugprone-empty-catch): already failing
      }
    }
    return false;
  }
}

void clsDataServer::m_Ftp_PITrail(int Direction, const QString & /*Message*/) {
  if (Direction == FtpControl::TrailServer)
    m_bReplySeen = true;
}

void clsDataServer::m_Ftp_DirList(const QString & /*DirEntry*/, const QString &FileName,
                                  bool /*IsDir*/, qint64 FileSize, const QString &FileTime) {
  if (m_intCount == std::numeric_limits<std::int16_t>::max())
    return;
  if (m_intCount >= m_intCapacity) {
    m_intCapacity = static_cast<std::int16_t>(
        std::min<int>(m_intCapacity + kListingStep, std::numeric_limits<std::int16_t>::max()));
    m_Entries.resize(m_intCapacity + 1);
  }
  FileEntry &entry = m_Entries[m_intCount + 1];
  entry.FileName = FileName;
  // A time the listing shows in a form that cannot be read gives the zero date; the entry
  // is kept all the same.
  const QDateTime time = plat::net::parseListingTime(FileTime);
  entry.FileDate = time.isValid() ? plat::OleDate::fromDateTime(time) : plat::OleDate();
  entry.FileSize = static_cast<std::int32_t>(
      std::clamp<qint64>(FileSize, 0, std::numeric_limits<std::int32_t>::max()));
  ++m_intCount;
}

} // namespace tlx

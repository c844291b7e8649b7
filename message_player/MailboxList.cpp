#include "message_player/MailboxList.h"

#include "message_player/General.h"
#include "message_player/SettingsSchema.h"
#include "platform/mail/MailLink.h"
#include "platform/net/FtpControl.h"
#include "platform/runtime/Error.h"
#include "platform/ui/Events.h"
#include "platform/ui/MsgBox.h"
#include "platform/ui/WaitGuard.h"

#include <QApplication>
#include <QDomDocument>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QTemporaryFile>

#include <algorithm>
#include <cstdio>

namespace zrk {

namespace {

using plat::net::FtpControl;
namespace mb = plat::ui;

const QString kCrLf = QStringLiteral("\r\n");
const QString kDownloadTitle = QStringLiteral("Download Mailbox List");
const QString kListRequest =
    QStringLiteral("DCMD XMLS MBoxList SELECT MBXEXT.MAILBOX, MBXEXT.LASTNAME, "
                   "MBXEXT.FIRSTNAME, MBXEXT.EXTENSION FROM MBXEXT");
constexpr int kRequestWaitSeconds = 5;
constexpr int kRequestSleepMs = 250;

bool startsWithNoCase(const QString &text, const char *prefix) {
  return text.startsWith(QLatin1String(prefix), Qt::CaseInsensitive);
}

// The text between the first "(" and the first ")" of an entry (or before the ")" when there is
// no "("); false when the ")" does not come after the "(".
bool parenthesised(const QString &entry, QString &inside) {
  const qsizetype open = entry.indexOf(u'(');
  const qsizetype close = entry.indexOf(u')');
  if (close <= open)
    return false;
  inside = entry.mid(open + 1, close - open - 1);
  return true;
}

// The hourglass over every window while the download runs.
struct WaitCursor {
  WaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
  ~WaitCursor() { QApplication::restoreOverrideCursor(); }
  WaitCursor(const WaitCursor &) = delete;
  WaitCursor &operator=(const WaitCursor &) = delete;
};

} // namespace

MailboxList::MailboxList(QObject *parent)
    : QObject(parent), m_localCopy(TempPath() + QStringLiteral("ZRKMBLST.xml")) {}

MailboxList::~MailboxList() = default;

QString MailboxList::DisplayText(const QString &mailbox, const QString &firstName,
                                 const QString &lastName) {
  return (firstName + u' ' + lastName + QStringLiteral(" (") + mailbox + u')').trimmed();
}

const MailboxEntry &MailboxList::entry(std::int32_t index) const {
  if (index < 0 || index >= m_entries.size())
    throw plat::Error(9, QStringLiteral("Subscript out of range"), QStringLiteral("MailboxList"));
  return m_entries[index];
}

// ---- the table -------------------------------------------------------------------------------

void MailboxList::BuildList(bool bResyncRequest) {
  const auto warnBackup = [this](const QString &reason) {
    mb::msgBox(this,
               QStringLiteral("A backup mailbox list will be used because the current mailbox "
                              "list could not be downloaded because:") +
                   kCrLf + reason,
               mb::Exclamation, kDownloadTitle);
  };
  if (CopyIsThisServers() && !bResyncRequest) {
    const QDateTime written = QFileInfo(m_localCopy).lastModified();
    if (written < QDateTime::currentDateTime().addDays(-1)) {
      const Outcome outcome = DownloadMailboxList();
      if (outcome.cancelled)
        return;
      if (!outcome.ok)
        warnBackup(outcome.reason);
    }
  } else {
    const Outcome outcome = DownloadMailboxList();
    if (outcome.cancelled)
      return;
    if (!outcome.ok) {
      // Another server's list is no backup of this one's.
      if (!CopyIsThisServers()) {
        mb::msgBox(this,
                   QStringLiteral("A mailbox list could not be downloaded because:") + kCrLf +
                       outcome.reason,
                   mb::Exclamation, kDownloadTitle);
        return;
      }
      warnBackup(outcome.reason);
    }
  }
  if (!ReadLocalCopy()) {
    m_loaded = false;
    mb::msgBox(this, QStringLiteral("An error occured reading the mailbox list."), mb::Exclamation,
               QStringLiteral("Read Mailbox List"));
  }
}

QString MailboxList::CurrentServer() const {
  return plat::mail::serverHost(SettingValue(QStringLiteral("Server"))).toLower() + u':' +
         QString::number(SettingPort(QStringLiteral("FTPPort"), "SUITE_FTP_PORT"));
}

bool MailboxList::CopyIsThisServers() const {
  if (!QFileInfo::exists(m_localCopy))
    return false;
  QFile record(ServerRecordPath());
  if (!record.exists())
    return true;
  if (!record.open(QIODevice::ReadOnly))
    return false;
  return QString::fromUtf8(record.readAll()).trimmed() == CurrentServer();
}

bool MailboxList::ReadLocalCopy() {
  QFile file(m_localCopy);
  if (!file.open(QIODevice::ReadOnly))
    return false;
  QDomDocument document;
  if (!document.setContent(file.readAll()))
    return false;
  const QDomElement root = document.documentElement();
  if (root.isNull())
    return false;
  // The rowset's rows are the children of the root's second child node.
  const QDomNode data = root.childNodes().at(1);
  if (data.isNull() || !data.isElement())
    return false;
  QList<MailboxEntry> entries;
  const QDomNodeList rows = data.childNodes();
  for (int i = 0; i < rows.size(); ++i) {
    const QDomElement row = rows.at(i).toElement();
    if (row.isNull())
      continue;
    MailboxEntry e;
    e.Mailbox = row.attribute(QStringLiteral("MAILBOX")).trimmed();
    e.LastName = row.attribute(QStringLiteral("LASTNAME")).trimmed();
    e.FirstName = row.attribute(QStringLiteral("FIRSTNAME")).trimmed();
    e.Display = DisplayText(e.Mailbox, e.FirstName, e.LastName);
    e.Extension = row.attribute(QStringLiteral("EXTENSION")).trimmed();
    entries.append(e);
  }
  m_entries = entries;
  m_loaded = true;
  return true;
}

// ---- download --------------------------------------------------------------------------------

MailboxList::Outcome MailboxList::DownloadMailboxList() {
  WaitCursor hourglass;
  ReleaseFtp();
  m_badLogin = false;
  m_interrupted = false;
  oFTP = std::make_unique<FtpControl>();
  // Its waits are the window's that owns the list.
  plat::ui::WaitGuard::belongsTo(oFTP.get(), qobject_cast<QWidget *>(parent()));
  connect(oFTP.get(), &FtpControl::PITrail, this, &MailboxList::oFTP_PITrail);
  connect(oFTP.get(), &FtpControl::Error, this, &MailboxList::oFTP_Error);

  Outcome outcome;
  // The log-on needs the server, the mailbox and its password: one not set is named, with where
  // it is set, instead of a log-on that could only fail.
  const QString missing = MissingSettings({{"Server"}, {"Mailbox"}, {"Password"}});
  if (!missing.isEmpty()) {
    outcome.reason = QStringLiteral("Error: ") + missing;
    ReleaseFtp();
    return outcome;
  }
  if (!FTPLogon()) {
    outcome.reason = m_badLogin ? QStringLiteral("Error: Invalid Mailbox/Password")
                                : QStringLiteral("Error: Could not connect to server");
    outcome.cancelled = m_interrupted;
    ReleaseFtp();
    return outcome;
  }
  QString refusal;
  if (!RequestMailboxList(refusal)) {
    outcome.reason = refusal;
    outcome.cancelled = m_interrupted;
    Logoff();
    ReleaseFtp();
    return outcome;
  }
  // The list comes in beside the copy and takes its place only once the session has ended in
  // step: a line out of step at the log-off says the request's answer may have been another
  // line's, and the list may be one an earlier request left. The file it comes into is this
  // download's own: another player of the user may fetch the list at the same time.
  QTemporaryFile partFile(m_localCopy + QStringLiteral(".XXXXXX.part"));
  if (!partFile.open()) {
    outcome.reason = QStringLiteral("Error: Could not download mailbox list.");
    Logoff();
    ReleaseFtp();
    return outcome;
  }
  partFile.close();
  const QString part = partFile.fileName();
  try {
    if (!oFTP)
      throw plat::Error(plat::net::ErrNotConnected, QStringLiteral("The connection is gone."));
    oFTP->setRemoteFile(QStringLiteral("$p\\MBoxList.xml"));
    oFTP->setLocalFile(part);
    oFTP->setAction(FtpControl::ActDownload);
  } catch (const plat::Error &e) {
    QFile::remove(part);
    outcome.reason = QStringLiteral("Error: Could not download mailbox list.");
    outcome.cancelled = m_interrupted || e.number() == plat::net::ErrInterrupted;
    Logoff();
    ReleaseFtp();
    return outcome;
  }
  try {
    if (oFTP)
      oFTP->setAction(FtpControl::ActLogoff);
  } catch (const plat::Error &e) {
    // The list is here whole; the goodbye changes that only when it found the answers out of
    // step, and then the window is told so.
    if (e.number() == plat::net::ErrOutOfStep) {
      QFile::remove(part);
      outcome.reason = QStringLiteral("Error: ") + e.description();
      ReleaseFtp();
      return outcome;
    }
    qInfo("ZRKPlayer: the mailbox list is here; its log-off ended with %s",
          qPrintable(e.description()));
  }
  ReleaseFtp();
  // The old copy's server record goes first: a copy whose record is not yet written (a player
  // ended between the two steps) is downloaded again rather than taken for another server's.
  const QString server = CurrentServer();
  QFile::remove(ServerRecordPath());
  // Put in place in one step, over the old copy: a player reading the copy meanwhile reads the
  // old list or the new one, whole, and never finds none.
  if (std::rename(QFile::encodeName(part).constData(),
                  QFile::encodeName(m_localCopy).constData()) != 0) {
    QFile::remove(part);
    outcome.reason = QStringLiteral("Error: Could not download mailbox list.");
    return outcome;
  }
  QSaveFile record(ServerRecordPath());
  if (record.open(QIODevice::WriteOnly)) {
    record.write(server.toUtf8());
    record.commit();
  }
  outcome.ok = true;
  outcome.reason = QStringLiteral("Success");
  return outcome;
}

bool MailboxList::FTPLogon() {
  try {
    oFTP->setWinsockLoaded(true);
    // An address literal ("[::1]") is connected to without its brackets, as the mail controls do.
    oFTP->setRemoteHost(plat::mail::serverHost(SettingValue(QStringLiteral("Server"))));
    oFTP->setRemotePort(SettingPort(QStringLiteral("FTPPort"), "SUITE_FTP_PORT"));
    oFTP->setUser(SettingValue(QStringLiteral("Mailbox")));
    oFTP->setPassword(SettingValue(QStringLiteral("Password")));
    oFTP->setAction(FtpControl::ActLogon);
  } catch (const plat::Error &e) {
    m_interrupted = e.number() == plat::net::ErrInterrupted;
    return false;
  }
  return oFTP != nullptr;
}

bool MailboxList::RequestMailboxList(QString &reason) {
  m_replySeen = false;
  const int timeout = oFTP->Timeout();
  try {
    // The answer is awaited as long as the request's own wait below.
    oFTP->setTimeout(kRequestWaitSeconds);
    oFTP->setCommand(kListRequest);
    oFTP->setTimeout(timeout);
  } catch (const plat::Error &e) {
    m_interrupted = e.number() == plat::net::ErrInterrupted;
    if (oFTP)
      oFTP->setTimeout(timeout);
    // A refusal is told with the server's own words; a list left by an earlier request must
    // not pass for the answer to this one.
    if (e.number() == plat::net::ErrServerReply)
      reason = e.description();
    else if (e.number() == plat::net::ErrReplyTimeout)
      reason = QStringLiteral("Error: The server did not answer the mailbox list request.");
    else
      reason = QStringLiteral("Error: Could not download mailbox list.");
    return false;
  }
  // Counted on a monotonic clock: a clock set meanwhile neither cuts the wait short nor draws it
  // out.
  QElapsedTimer asked;
  asked.start();
  while (!m_replySeen) {
    if (asked.hasExpired(kRequestWaitSeconds * 1000))
      break;
    plat::ui::pause(this, kRequestSleepMs);
  }
  if (!m_replySeen) {
    reason = QStringLiteral("Error: The server did not answer the mailbox list request.");
    return false;
  }
  const QString reply = oFTP ? oFTP->LastReply() : QString();
  if (!reply.startsWith(u'2')) {
    reason = reply.isEmpty() ? QStringLiteral("Error: Could not download mailbox list.") : reply;
    return false;
  }
  return true;
}

void MailboxList::oFTP_PITrail(int Direction, const QString &Message) {
  if (Direction != FtpControl::TrailServer)
    return;
  m_lastReply = QDateTime::currentDateTime();
  m_replySeen = true;
  if (Message.size() >= 3 && Message.startsWith(QLatin1String("530")))
    m_badLogin = true;
}

void MailboxList::oFTP_Error(int ErrorCode, const QString &Description) {
  Q_UNUSED(ErrorCode);
  Q_UNUSED(Description);
  // The step that was running fails through its own handling, which releases the connection.
  // Releasing it here, inside the control's own action, would turn the failure into an
  // interruption and drop what it said (an out-of-step log-off among them).
}

void MailboxList::ReleaseFtp() {
  if (oFTP)
    oFTP->disconnect(this);
  oFTP.reset();
}

void MailboxList::Logoff() {
  if (!oFTP)
    return;
  try {
    oFTP->setAction(FtpControl::ActLogoff);
  } catch (const plat::Error &) {
    // Leaving never fails the download twice.
  }
}

// ---- look-ups --------------------------------------------------------------------------------

std::int32_t MailboxList::FindMailboxIndex(const QString &SearchString) const {
  QString search = SearchString.trimmed().toUpper();
  if (search.isEmpty())
    return -1;
  QString inside;
  if (parenthesised(search, inside))
    search = inside.trimmed();
  if (search.isEmpty())
    return -1;
  // The player's own display text, built from stored names that may hold commas or
  // parentheses, names its entry before any reading of its parts.
  const QString whole = SearchString.trimmed();
  for (std::int32_t i = 0; i < m_entries.size(); ++i)
    if (m_entries[i].Display.compare(whole, Qt::CaseInsensitive) == 0)
      return i;
  const auto same = [&search](const QString &text) {
    return text.compare(search, Qt::CaseInsensitive) == 0;
  };
  for (std::int32_t i = 0; i < m_entries.size(); ++i) {
    const MailboxEntry &e = m_entries[i];
    const QString initialAndLast =
        e.FirstName.isEmpty() ? e.LastName : e.FirstName.left(1) + e.LastName;
    if (same(e.Mailbox) || same(initialAndLast) || same(e.FirstName + u' ' + e.LastName) ||
        same(e.FirstName + e.LastName) || same(e.Display) ||
        (!e.Extension.isEmpty() && same(u'S' + e.Extension)))
      return i;
  }
  return -1;
}

QStringList MailboxList::SplitToList(const QString &ToList) const {
  const auto isSeparator = [](QChar c) { return c == u',' || c == u';'; };
  QStringList entries;
  const qsizetype n = ToList.size();
  qsizetype i = 0;
  while (i < n) {
    qsizetype start = i;
    while (start < n && ToList.at(start).isSpace())
      ++start;
    // The longest display text that starts here and runs to a separator or the end.
    qsizetype end = -1;
    qsizetype length = 0;
    const auto whole = [&](const QString &text) {
      const qsizetype size = text.size();
      if (size <= length || size == 0 ||
          QStringView(ToList).mid(start, size).compare(text, Qt::CaseInsensitive) != 0)
        return;
      qsizetype after = start + size;
      while (after < n && ToList.at(after).isSpace())
        ++after;
      if (after == n || isSeparator(ToList.at(after))) {
        end = after;
        length = size;
      }
    };
    for (const Recipient &r : m_chosen)
      whole(r.text);
    for (const MailboxEntry &e : m_entries)
      whole(e.Display);
    if (end >= 0) {
      entries << ToList.mid(start, length);
    } else {
      end = start;
      while (end < n && !isSeparator(ToList.at(end)))
        ++end;
      entries << ToList.mid(start, end - start).trimmed();
    }
    i = end + 1;
  }
  return entries;
}

QStringList MailboxList::ToMailboxes(const QString &ToList) const {
  QStringList mailboxes;
  for (const QString &entry : SplitToList(ToList)) {
    const QString chosen = ChosenMailbox(entry);
    if (!chosen.isEmpty()) {
      mailboxes << chosen;
      continue;
    }
    const auto own = std::find_if(m_entries.cbegin(), m_entries.cend(), [&](const MailboxEntry &e) {
      return e.Display.compare(entry, Qt::CaseInsensitive) == 0;
    });
    if (own != m_entries.cend()) {
      mailboxes << own->Mailbox;
      continue;
    }
    const qsizetype open = entry.lastIndexOf(u'(');
    if (entry.endsWith(u')') && open >= 0)
      mailboxes << entry.mid(open + 1, entry.size() - open - 2);
  }
  return mailboxes;
}

void MailboxList::ChooseRecipient(const QString &text, const QString &mailbox) {
  const QString shown = text.trimmed();
  if (shown.isEmpty() || mailbox.trimmed().isEmpty())
    return;
  m_chosen.removeIf(
      [&](const Recipient &r) { return r.text.compare(shown, Qt::CaseInsensitive) == 0; });
  m_chosen.append({shown, mailbox.trimmed()});
}

QString MailboxList::ChosenMailbox(const QString &text) const {
  const QString shown = text.trimmed();
  for (const Recipient &r : m_chosen)
    if (r.text.compare(shown, Qt::CaseInsensitive) == 0)
      return r.mailbox;
  return {};
}

QString MailboxList::ResolveToList(QString &ToList) {
  // Chosen recipients need no list: only a typed entry is looked up.
  QStringList entries = SplitToList(ToList);
  const bool typed = std::any_of(entries.cbegin(), entries.cend(), [this](const QString &e) {
    return !e.isEmpty() && ChosenMailbox(e).isEmpty();
  });
  if (typed && !m_loaded) {
    BuildList(false);
    if (!m_loaded)
      return QStringLiteral("Unable to Retrieve Valid Mailbox List.");
    entries = SplitToList(ToList);
  }

  QStringList resolved;
  // What the To box keeps when an entry fails: what resolved, then the rest as it was typed.
  const auto failAt = [&](qsizetype index, const QString &result) {
    QString rest = entries.mid(index).join(u';');
    ToList = resolved.join(QStringLiteral("; "));
    if (!resolved.isEmpty())
      ToList += u';';
    ToList += rest;
    return result;
  };
  for (qsizetype i = 0; i < entries.size(); ++i) {
    QString text = entries[i];
    // Two separators in a row name no one.
    if (text.isEmpty())
      continue;
    // What the user chose or replied to is shown as it is and keeps its mailbox.
    if (const auto chosen = std::find_if(m_chosen.cbegin(), m_chosen.cend(),
                                         [&](const Recipient &r) {
                                           return r.text.compare(text.trimmed(),
                                                                 Qt::CaseInsensitive) == 0;
                                         });
        chosen != m_chosen.cend()) {
      resolved << chosen->text;
      continue;
    }
    const std::int32_t index = FindMailboxIndex(text);
    if (index >= 0) {
      resolved << m_entries[index].Display;
      ChooseRecipient(m_entries[index].Display, m_entries[index].Mailbox);
      continue;
    }
    if (startsWithNoCase(text, "MAILBOX") || startsWithNoCase(text, "VPIM-")) {
      QString inside;
      if (!parenthesised(text, inside))
        return failAt(i, entries[i]);
      text = inside.trimmed();
      if (text.isEmpty())
        return failAt(i, entries[i]);
    }
    const std::int32_t number = SafeCLng(text);
    if (number != -1) {
      QString address;
      if (m_vpimCheck && m_vpimCheck(text, address)) {
        resolved << address;
        ChooseRecipient(address, QString::number(number));
        continue;
      }
      text = QStringLiteral("Mailbox (%1)").arg(number);
    }
    return failAt(i, text);
  }
  ToList = resolved.join(QStringLiteral("; "));
  return {};
}

} // namespace zrk

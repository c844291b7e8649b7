#pragma once

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>

namespace plat::net {
class FtpControl;
}

namespace zrk {

// One mailbox of the server's directory, its texts trimmed.
struct MailboxEntry {
  QString Mailbox;
  QString FirstName;
  QString LastName;
  QString Display; // "First Last (mailbox)", trimmed
  QString Extension;
};

// The player's copy of the server's mailbox directory: downloaded through the data service as
// an XML rowset, kept as ZRKMBLST.xml in the player's temporary folder for a day, read into a
// table, and used to resolve what the user typed in the To box. One object per run, owned by
// the main window.
class MailboxList : public QObject {
  Q_OBJECT
public:
  // The networked-mailbox check of the main window: true with the address the server gave.
  using VpimCheck = std::function<bool(const QString &sMailbox, QString &sVPIMAddress)>;

  explicit MailboxList(QObject *parent = nullptr);
  ~MailboxList() override;

  bool Loaded() const { return m_loaded; }
  std::int32_t Count() const { return std::int32_t(m_entries.size()); }
  // Index from 0 to Count() - 1; anything else raises plat::Error (9, subscript out of range).
  QString Mailbox(std::int32_t Index) const { return entry(Index).Mailbox; }
  QString FirstName(std::int32_t Index) const { return entry(Index).FirstName; }
  QString LastName(std::int32_t Index) const { return entry(Index).LastName; }
  QString Display(std::int32_t Index) const { return entry(Index).Display; }

  // Makes the table current: the local copy while it is less than a day old, unless a resync
  // is asked for; failures are reported in message boxes and leave Loaded() telling the outcome.
  // A download cut short by the user (the wait's Cancel, a close) reports nothing and leaves the
  // table as it was.
  void BuildList(bool bResyncRequest);
  // The first entry the text designates, or -1. An entry's own display text designates that
  // entry whatever its names hold.
  std::int32_t FindMailboxIndex(const QString &SearchString) const;
  // The To box's entries: split at each "," and ";" as SplitAddressList does, except that an
  // entry's display text is taken whole, separators, parentheses and all, wherever it stands.
  QStringList SplitToList(const QString &ToList) const;
  // The mailboxes a resolved To list sends to: a chosen recipient's own mailbox, else the
  // mailbox of an entry's display text, else the text of its trailing "(...)".
  QStringList ToMailboxes(const QString &ToList) const;
  // Rewrites ToList in display form; empty when every entry resolved, else the entry that did
  // not (or a reason). A chosen recipient's text stays as it is, never resolved again; what
  // resolves becomes a chosen recipient.
  QString ResolveToList(QString &ToList);

  // The recipients of the message being composed: each text the player put in the To box (a
  // reply's sender, a row ticked in the To window, an entry a check resolved) with the mailbox
  // it names. The mailbox stays the one chosen whatever the list's names become meanwhile.
  void ChooseRecipient(const QString &text, const QString &mailbox);
  // The chosen mailbox of a To entry, or empty when the entry was typed.
  QString ChosenMailbox(const QString &text) const;
  void ForgetRecipients() { m_chosen.clear(); }

  void setVpimCheck(VpimCheck check) { m_vpimCheck = std::move(check); }
  // The local copy's path: TempPath() + "ZRKMBLST.xml".
  QString LocalCopyPath() const { return m_localCopy; }

  // The display text of an entry with these texts.
  static QString DisplayText(const QString &mailbox, const QString &firstName,
                             const QString &lastName);

private:
  struct Outcome {
    bool ok = false;
    bool cancelled = false; // cut short by the user (Cancel, a close): nothing to report
    QString reason;
  };

  const MailboxEntry &entry(std::int32_t index) const;
  bool ReadLocalCopy();
  // The server the local copy came from ("host:port" as the download connects), written beside
  // it: the copy is shared by the user's players, and one set to another server must not take
  // its names. A copy without it (written before the record existed) counts as this server's.
  QString ServerRecordPath() const { return m_localCopy + QStringLiteral(".server"); }
  QString CurrentServer() const;
  bool CopyIsThisServers() const;
  Outcome DownloadMailboxList();
  bool FTPLogon();
  bool RequestMailboxList(QString &reason);
  void oFTP_PITrail(int Direction, const QString &Message);
  void oFTP_Error(int ErrorCode, const QString &Description);
  void ReleaseFtp();
  void Logoff();

  struct Recipient {
    QString text;
    QString mailbox;
  };
  QList<Recipient> m_chosen;
  QList<MailboxEntry> m_entries;
  bool m_loaded = false;
  QString m_localCopy;
  std::unique_ptr<plat::net::FtpControl> oFTP;
  bool m_badLogin = false;
  bool m_interrupted = false;
  bool m_replySeen = false;
  QDateTime m_lastReply;
  VpimCheck m_vpimCheck;
};

} // namespace zrk

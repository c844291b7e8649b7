#pragma once

// TLX's connection to the server's data service: one object per task (one load, one save, one
// file fetch), logged on, used, logged off and released by its caller.

#include "platform/net/ChangeOutcome.h"
#include "platform/runtime/OleDate.h"
#include "platform/ui/WaitGuard.h"

#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QVector>

#include <cstddef>
#include <cstdint>
#include <exception>
#include <memory>
#include <optional>

namespace plat::net {
class FtpControl;
}

namespace tlx {

class RowChange;

class clsDataServer : public QObject {
  Q_OBJECT
public:
  // window: the window whose command opens the connection; from log-on to log-off its close
  // waits for the connection's commands, and their waits are that window's. Named by the caller,
  // never taken from the window that happens to be active. A connection that changed the server
  // is logged off by its caller, who takes the log-off's outcome (LogoffOutOfStep) into its own;
  // one released still logged on is reported as a breach (see SetUnnamedChangeHandler), since its
  // log-off's outcome would reach no one.
  explicit clsDataServer(QWidget *window);
  // A connection no window opens (a tool with no window).
  explicit clsDataServer(plat::ui::WaitGuard::NoWindow);
  clsDataServer(std::nullptr_t) = delete;
  ~clsDataServer() override;

  // strServer: host or address, optionally ":" and a port (21 without). False, silently, on any
  // failure, a port that is not a number included. The session's own log-on while a change of its
  // password has an unknown outcome (the session's record) settles it: the password the server
  // takes becomes the session's.
  bool Logon(const QString &strServer, const QString &strUser, const QString &strPassword);
  void Logoff();
  // True when the last Logoff found a line out of step (a late answer of an earlier command): a
  // change the session counted done may not be, and is read back by the caller.
  bool LogoffOutOfStep() const { return m_bLogoffOutOfStep; }
  // Sends "DCMD " + strCmdString; strResponseStr receives the server's reply line. A refused
  // command is shown in a message box and returns False. The line travels in the server's code
  // page, one byte per character, so a value enciphered by clsCrypto arrives as its bytes; a
  // character outside that code page fails the command before anything is sent.
  // A "200" that counts no row for an UPDATE or an INSERT that must find its row is a refusal
  // (AnswerRefusal): False, told as any refusal, with the reason in LastError.
  bool ExecuteDCMD(const QString &strCmdString, QString &strResponseStr);
  // One change of rows, sent as ExecuteDCMD sends its statement. A row a mailbox owns (a table
  // of MailboxOwnedTables, the mailbox's own row aside) written with its mailbox is written only
  // while the server holds that mailbox (MailboxHeld): otherwise nothing is sent and the change
  // is refused (the reason in LastError), so no row outlives its mailbox's removal by another
  // user to be inherited by the next owner of the number.
  bool ExecuteChange(const RowChange &change, QString &strResponseStr);
  // Whether the server holds the mailbox strMailbox (its number as written, case aside), for the
  // owner check of the rows this connection writes. The server's mailboxes are read once per
  // log-on and then kept in step with the mailboxes this connection adds, renumbers and removes;
  // any other change of MBXEXT, or one whose outcome is not known, has them read again at the
  // next check. So a Done's checks cost one round trip, not one per row written. nullopt when
  // they could not be read (not tried again on this log-on: each write's own answer decides).
  std::optional<bool> MailboxHeld(const QString &strMailbox);
  // The mailboxes the rows a Done is about to write name (its caller knows them from its cache).
  // When they are few, one statement counts those the server holds, and all of them held spares
  // the read of every mailbox; otherwise, or when one is missing, MailboxHeld reads them all.
  void ExpectMailboxes(const QStringList &mailboxes);
  // The server's mailboxes as a Done's one read before its first write found them (in lower
  // case): the owner check answers from these, and reads nothing more.
  void KnowMailboxes(QSet<QString> mailboxes);
  // The same for a read of only the mailboxes asked (in lower case): those found are held, the
  // others are not; a check of any other mailbox reads them all.
  void KnowSomeMailboxes(const QSet<QString> &asked, const QSet<QString> &found);
  // A file the server does not have counts as deleted.
  bool DeleteFile(const QString &strHostFileSpec);
  bool RenameFile(const QString &strHostFileSpec1, const QString &strHostFileSpec2);
  bool GetFile(const QString &strHostFileSpec, const QString &strLocalFileSpec);
  bool PutFile(const QString &strHostFileSpec, const QString &strLocalFileSpec);
  // Has the server write the statement's rows as "$p\<name>.xml" and fetches it as "<name>.xml"
  // in the current folder.
  bool GetXML(const QString &strXMLRootname, const QString &strSQL);
  std::int16_t GetFileCount() const;
  bool GetFileInfo(std::int16_t intIndex, QString &strFilename, plat::OleDate &dtFileDate,
                   std::int32_t &lngFileSize) const;
  // Lists strFileSpec in the server folder strFilePath; the current folder is kept.
  bool GetFileList(const QString &strFilePath, const QString &strFileSpec);
  // After a GetFileList that failed: True when the server only said the folder or the files are
  // not there (a 550 reply) and the connection still stands, so there was nothing to list.
  bool ListingFoundNothing() const { return m_bNothingToList; }

  // Quiet: a refused command shows no box of its own; the caller names it in its one message.
  void SetQuietErrors(bool bQuiet) { m_bQuietErrors = bQuiet; }
  bool QuietErrors() const { return m_bQuietErrors; }
  // Quiet when lost: a command that fails with the connection gone shows no box of its own; the
  // caller's walk tells the loss once.
  void SetQuietWhenLost(bool bQuiet) { m_bQuietWhenLost = bQuiet; }
  // True when the connection logged on is gone (dropped, closed after a reply that never came, or
  // answered 421: the server is closing it).
  bool ConnectionLost() const;
  // What the last failed command or transfer got: the server's reply, or the error's text.
  QString LastError() const { return m_strLastError; }
  // How the last change that failed ended: Refused (the server's own answer, or nothing left)
  // or Unknown (it may have been carried out; read the server back before telling or resending).
  plat::net::ChangeOutcome LastOutcome() const;
  int LastErrorNumber() const { return m_intLastError; }

  // Names the change (an entry of the server changes) the commands that follow carry out.
  void NameChange(const QString &strKey) { m_strChange = strKey; }
  const QString &ChangeName() const { return m_strChange; }

  bool LoggedOn() const { return m_bLoggedOn; }
  // The mailbox the connection logged on as: the server found it at the log-on.
  const QString &LogonUser() const { return m_strUser; }
  // A connection of the same window (or of none), not logged on: for a read-back beside this one.
  std::unique_ptr<clsDataServer> Another() const;
  std::int16_t ListingCapacity() const { return m_intCapacity; }
  // The control itself, for its time-out and for the tests.
  plat::net::FtpControl &Ftp() { return *m_Ftp; }

private:
  struct FileEntry {
    QString FileName;
    plat::OleDate FileDate;
    std::int32_t FileSize = 0;
  };

  bool LogonWith(const QString &strServer, const QString &strUser, const QString &strPassword);
  // True, with the refusal noted and no box, once the program's end is pending: nothing new is
  // asked of the server then.
  bool EndStopsExchange();
  static void TakeOwnMailboxRow(const RowChange &change);
  // After change went out through ExecuteChange (bDone: the server took it): the mailboxes read
  // for MailboxHeld follow what it did to MBXEXT, or are read again where that is not known.
  void FollowMailboxes(const RowChange &change, bool bDone);
  // Every line that may change the server: checked against its named change, and from then on
  // the session's close waits for its outcome.
  void BeforeLine(const QString &strLine);
  void NoteError(const std::exception &err);
  // A command refused (by the server, or before it was sent): noted, and told in the command's
  // box unless quiet; bInWords: the description is the refusal's words, told as they are.
  void Refuse(int intNumber, const QString &strDescription, bool bInWords = false);
  void m_Ftp_PITrail(int Direction, const QString &Message);
  void m_Ftp_DirList(const QString &DirEntry, const QString &FileName, bool IsDir, qint64 FileSize,
                     const QString &FileTime);

  std::unique_ptr<plat::net::FtpControl> m_Ftp;
  QPointer<QWidget> m_window;
  bool m_bNoWindow = false;
  QString m_strChange;
  // The change of rows ExecuteChange is sending, whose refusal is told in words.
  const RowChange *m_pChange = nullptr;
  QString m_strUser;
  int m_intLastError = 0;
  bool m_bLogoffOutOfStep = false;
  // A line that changes the server went out since the log-on: the log-off's outcome is its.
  bool m_bChangeSent = false;
  // From log-on to log-off, a close of the window the user started it from waits for it.
  std::unique_ptr<plat::ui::WaitGuard> m_wait;
  bool m_bLoggedOn = false;
  bool m_bReplySeen = false;
  bool m_bQuietErrors = false;
  bool m_bQuietWhenLost = false;
  bool m_bNothingToList = false;
  QString m_strLastError;
  // What this log-on knows of the server's mailboxes, in lower case, for MailboxHeld.
  struct MailboxesKnown {
    std::optional<QSet<QString>> All; // every mailbox, read whole
    QSet<QString> Held;               // mailboxes counted held (ExpectMailboxes)
    QSet<QString> Absent;             // mailboxes a Done's read named and did not find
    bool Unread = false;              // the whole read failed: not tried again
    void Forget() {
      All.reset();
      Held.clear();
      Absent.clear();
    }
  };
  MailboxesKnown m_mailboxes;
  // 1-based as the callers count; slot 0 unused.
  QVector<FileEntry> m_Entries;
  std::int16_t m_intCount = 0;
  std::int16_t m_intCapacity = 0;
};

} // namespace tlx

#pragma once

#include "platform/net/FtpListing.h"
#include "platform/net/NetErrors.h"
#include "platform/net/ProtocolControl.h"
#include "platform/net/ReplyRules.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>

#include <memory>

class QEventLoop;
class QFile;
class QSocketNotifier;
class QTemporaryFile;
class QTcpSocket;
class QDeadlineTimer;

namespace plat::net {

// An FTP client driven the way the programs drive their FTP control: set the members, then
// write an action code or a raw command line. Every action completes inside the call while the
// event loop keeps running (the events below arrive during the call); a failure raises
// plat::Error out of the call after the Error event has been emitted.
//
// Re-entrancy: while an action runs, starting another action or command raises ErrBusy;
// Action 0 (Idle) or WinsockLoaded false interrupts it (ErrInterrupted). The control may be
// deleted from any of its event handlers; the running action then ends with ErrInterrupted
// without touching the deleted object.
//
// Every final reply is judged by its command's rule (ReplyRules: CommandSet::Ftp): a reply in
// the command's success class completes it (DELE, RNTO, MKD and a transfer's end: 2xx; RNFR's
// go-ahead: 3xx); any other fails it with ErrServerReply, the reply as the description, and a
// reply the command never takes at that step (a 350 to DELE, a 226 before a transfer's 150, a
// second 1xx) also drops the connection. A line that is no reply fails with ErrProtocol.
//
// A reply belongs to its command: a line the server sent unasked fails the next command, unsent,
// with ErrOutOfStep, and so does a log-off whose QUIT is answered with anything but a 2xx or a 421
// with the connection closed behind it (a late answer to an earlier command read in its place):
// the reply taken for the last command may not have been its own. A change (any command not
// known to change nothing: CommandSet::Ftp) whose final reply already has a line behind it fails
// with ErrOutOfStep (for an upload: a line behind it by the end of the transfer); otherwise that
// reply is its own and settles it. An unasked "421" is then the server closing the connection
// (an idle or busy server may at any time): the next command fails, unsent, with
// ErrConnectionReset and the server's text, and log-off just closes. Log-off never changes an
// outcome already settled:
// a server that does not say goodbye, answers QUIT with 421 and closes, or drops the connection
// is left, shown in the trail.
// LastReply is cleared when a command is sent, so a command left unanswered has none.
//
// Data connections are passive: EPSV is asked first (PASV's answer cannot name an IPv6 address),
// and PASV on a connection where the server refused EPSV (a 5xx answer). Data goes only to the
// host of the control connection, whatever address PASV's answer names.
//
// Timeout bounds the connecting and each reply, counted from the command; each further line of a
// multi-line reply must come within Timeout of the one before, at TransferPace's pace over the
// reply. A transfer keeps the pace of TransferPace, counted from what the server took (for an
// upload, what it acknowledged) or what arrived (a download or listing: at most Timeout after
// its last byte), and its final reply must come within Timeout of the server having all the data
// (the data connection's close handshake complete).
//
// An upload given up (a time-out, a dropped connection, Action 0) before the server's system has
// taken its whole file (the last byte not yet out of the program, or not yet acknowledged) resets
// the data connection, so the server never has the whole file and its end: the failure is raised
// as it came. Given up after that, while the server's side of the data connection still stands, it
// fails with ErrStoreUnknown (an Unknown outcome): the server's system holds the whole file and
// its end, which its program may still read and store after the failure was told; a read-back can
// then confirm the file but not refute it. Once the server has ended the data connection (a close
// or a reset), it has read all it will, and the failure is raised as it came (an Unknown outcome
// that a read-back settles). The server's own refusal (ErrServerReply) and an answer out of step
// (ErrOutOfStep) stay as they are.
//
// What a server sends is bounded, and a transfer past its bound fails (ErrProtocol) keeping
// nothing of it: a download stops at the size its 150 line announced ("(N bytes)"; in ASCII mode
// twice that, as each line end may travel as two bytes) and never goes past kMaxDownloadBytes,
// whatever is announced (an announced size past it fails at once); a listing holds at most
// kMaxListingEntries lines (each line is at most one entry) and kMaxListingBytes, and gives no
// entry unless it is whole and within both.
class FtpControl : public ProtocolControl {
  Q_OBJECT

public:
  // More than any file the data service keeps: a database stops at 2 GB, a wave file at 4 GiB.
  static constexpr qint64 kMaxDownloadBytes = qint64(4) << 30;
  // Far more than the largest folder a program lists (a mailbox's messages, the prompts, the
  // configuration files), and what the programs can hold as entries.
  static constexpr qint64 kMaxListingEntries = 100000;
  // The longest a log-off waits for the server's goodbye (a log-off that commits nothing).
  static constexpr int kLogoffWaitSeconds = 5;
  // A hundred thousand full lines of about 100 bytes, with room for long names.
  static constexpr qint64 kMaxListingBytes = qint64(16) << 20;

  enum Actions : int {
    ActIdle = 0,
    ActLogon = 2,
    ActLogoff = 3,
    ActDownload = 4,          // RemoteFile -> LocalFile
    ActUpload = 5,            // LocalFile -> RemoteFile
    ActDeleteFile = 6,        // RemoteFile
    ActRenameFile = 7,        // RemoteFile -> RenameTo
    ActListDirectory = 8,     // name listing of the pattern in RemoteFile
    ActListDirectoryLong = 9, // full listing of the pattern in RemoteFile
    ActMakeDirectory = 10,    // makes the folder named by RemoteFile
  };
  enum TransferModes : int { TransferDefault = 0, TransferAscii = 1, TransferBinary = 2 };

  explicit FtpControl(QObject *parent = nullptr);
  ~FtpControl() override;
  FtpControl(const FtpControl &) = delete;
  FtpControl &operator=(const FtpControl &) = delete;

  QString RemoteHost() const { return m_remoteHost; }
  void setRemoteHost(const QString &host) { m_remoteHost = host; }
  int RemotePort() const { return m_remotePort; }
  void setRemotePort(int port);
  QString User() const { return m_user; }
  void setUser(const QString &user) { m_user = user; }
  QString Password() const { return m_password; }
  void setPassword(const QString &password) { m_password = password; }

  void setAction(int code);

  // Sends one raw command line and returns when its final reply has arrived. The line travels
  // as the server reads it: in the Windows-1252 code page, one byte per character; a character
  // outside that code page raises ErrInvalidArgument and nothing is sent.
  void setCommand(const QString &line);
  // The same with the line's bytes as given (no CR, LF or NUL).
  void setCommandBytes(const QByteArray &line);
  QString LastReply() const { return m_lastReply; }

  QString LocalFile() const { return m_localFile; }
  void setLocalFile(const QString &path) { m_localFile = path; }
  QString RemoteFile() const { return m_remoteFile; }
  void setRemoteFile(const QString &name) { m_remoteFile = name; }
  QString RenameTo() const { return m_renameTo; }
  void setRenameTo(const QString &name) { m_renameTo = name; }

  // The server's current folder. Writing it while logged on changes the folder at once (an
  // error reply raises); written before the log-on, the log-on changes to it.
  QString RemotePath() const { return m_remotePath; }
  void setRemotePath(const QString &path);

  int TransferMode() const { return m_transferMode; }
  void setTransferMode(int mode);
  // Data connections are always passive; writing false raises ErrUnsupported.
  bool Passive() const { return true; }
  void setPassive(bool passive);
  // Writing false drops the connection at once (and interrupts a running action).
  bool WinsockLoaded() const { return m_winsockLoaded; }
  void setWinsockLoaded(bool loaded);
  bool Connected() const;

signals:
  void DirList(const QString &DirEntry, const QString &FileName, bool IsDir, qint64 FileSize,
               const QString &FileTime);

private:
  struct Reply {
    int code = 0;
    QString line;
    // Judged by its command's rule (ReplyRules) where the reply is a final one.
    ReplyVerdict verdict = ReplyVerdict::NoReply;
    bool ok() const { return verdict == ReplyVerdict::Success; }
  };

  void beginAction() override;
  void abandon(int errorNumber) override;
  // Raises ErrNotConnected without a logged-on connection; where the server closed it after
  // lines nobody asked for, they are judged first (its closing message, or out of step).
  void requireConnected();
  static void requireSendable(const QString &value, const char *what);
  static void requireName(const QString &value, const char *what);

  void doLogon();
  void doLogoff();
  QStringList takeUnasked();
  void doDownload();
  void commitDownload();
  void doUpload();
  void doRename();
  void doList(bool full);
  void doChangeFolder(const QString &path);
  bool refreshRemotePath();

  void connectControl(QDeadlineTimer &deadline);
  void closeControl();
  void sendLine(const QString &line, const QString &shown = {});
  void sendBytes(QByteArray bytes, const QString &shown);
  void rawCommand(const QByteArray &bytes, const QString &shown);
  Reply readReply(QDeadlineTimer &deadline);
  // The final reply to the command line given (the greeting's for an empty one), its one
  // preliminary reply passed over, judged by the command's rule.
  Reply readFinal(QDeadlineTimer &deadline, const QString &command);
  Reply command(const QString &line, const QString &shown = {});
  Reply commandBytes(const QByteArray &bytes, const QString &shown);
  Reply expectOk(const QString &line, const QString &shown = {});
  // After the last command's final answer: see ProtocolControl::settleAnswer.
  void settle();
  [[noreturn]] void failReply(const Reply &reply);
  // A reply out of its command's rules: a refusal, and the connection is not used again.
  [[noreturn]] void failOutOfRule(const Reply &reply);
  void ensureType();
  int passivePort();
  void openDataConnection(QDeadlineTimer &deadline);
  void closeData();
  // True while the server's side of the data connection stands (no close or reset of its came):
  // its program may still be reading what its system took.
  bool dataPeerMayRead() const;
  void transfer(const QString &line, bool upload);
  qint64 downloadLimit() const;
  void checkDownloadBound();
  void checkListingBound(qint64 lines, qint64 bytes);
  void fillUpload();
  qint64 sendSome(int socket);
  void trail(int direction, const QString &message);
  void pump(QDeadlineTimer &deadline, int timeoutNumber = ErrReplyTimeout);
  [[noreturn]] static void failSocket(QTcpSocket *socket);

  void onControlReadyRead();
  void onDataReadyRead();
  void onDataClosed();
  void wake();

  QString m_remoteHost;
  int m_remotePort = 21;
  QString m_user;
  QString m_password;
  QString m_lastReply;
  QString m_localFile;
  QString m_remoteFile;
  QString m_renameTo;
  QString m_remotePath;
  int m_transferMode = TransferBinary;
  bool m_typeSent = false;
  bool m_epsvRefused = false; // the server refused EPSV on this connection: PASV is asked
  bool m_winsockLoaded = true;

  QTcpSocket *m_control = nullptr;
  QByteArray m_controlBuffer;
  QList<QByteArray> m_lines;
  bool m_controlOverflow = false;
  bool m_inSync = true;
  bool m_loggedOn = false;

  QTcpSocket *m_data = nullptr;
  ConnectionHold m_dataHold; // an upload's data connection, held past the socket's own close
  bool m_dataClosed = false;
  bool m_uploadStarted = false;
  qint64 m_received = 0;
  qint64 m_moved = 0; // bytes of this transfer's data in either direction, for its pace
  std::unique_ptr<QTemporaryFile> m_sink;
  std::unique_ptr<QFile> m_source;
  qint64 m_expected = -1; // the size the 150 line announced, -1 while none is known
  QByteArray m_listing;
  qint64 m_listingLines = 0; // line ends in m_listing
  QString m_overrun;         // set when the data went past its bound: the failure to raise
  QByteArray m_chunk;
  bool m_localFailed = false;
  QString m_localError;
  bool m_sourceDone = false;
  bool m_resetData = false; // an upload given up with part of it untaken: its close is a reset
  bool m_sendFailed = false;
  std::unique_ptr<QSocketNotifier> m_uploadNotifier;
  qint64 m_sendOffset = 0;
  qint64 m_pending = 0; // bytes of m_chunk read but not sent yet
  qint64 m_pendingAt = 0;
  bool m_useSendfile = true;

  QEventLoop *m_loop = nullptr;
  bool m_interrupted = false;
};

} // namespace plat::net

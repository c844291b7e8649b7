#pragma once

#include <QList>
#include <QMutex>
#include <QString>

#include <optional>

namespace sim {

// Misbehaviour that tests switch on while the simulator runs, to see how clients cope.
// Set from any thread; read by the server thread at each decision.
class SimFaults {
public:
  // Every log-in is answered with 530.
  void setRefuseLogin(bool refuse);
  bool refuseLogin() const;

  // A received line that starts with prefix (case ignored) is answered with reply alone and
  // not carried out. Later rules with the same prefix replace earlier ones.
  void setErrorReply(const QString &prefix, const QString &reply);
  void clearErrorReplies();
  std::optional<QString> errorReplyFor(const QString &line) const;
  // The data service: as setErrorReply, from the first received line that starts with trigger
  // (case ignored) on, that line included: a server that fails its reads once a change has left,
  // and not before. clearErrorReplies() removes these rules too.
  void setErrorReplyFrom(const QString &trigger, const QString &prefix, const QString &reply);
  // Each line the data service receives, as it comes: starts the rules above.
  void received(const QString &line);

  // A data transfer (either direction) drops the data and control connections after this many
  // bytes have gone through; negative switches it off.
  void setDropAfterBytes(qint64 bytes);
  qint64 dropAfterBytes() const;

  // New connections are accepted and then never answered.
  void setSilent(bool silent);
  bool silent() const;

  // A log-on is answered with 230 as usual; from then on the session answers nothing: lines
  // are recorded and ignored, the connection stays open.
  void setSilentAfterLogon(bool silent);
  bool silentAfterLogon() const;

  // From the first received line that starts with commandPrefix (case ignored) on, that line
  // included, the session answers nothing and a transfer under way sends nothing more; the
  // connections stay open. Empty switches it off.
  void setSilentFrom(const QString &commandPrefix);
  bool silentFrom(const QString &line) const;

  // The data service: the first received line that starts with commandPrefix (case ignored)
  // is not carried out and both connections are dropped at once, with no reply. Empty switches
  // it off.
  void setDropFrom(const QString &commandPrefix);
  bool dropFrom(const QString &line) const;

  // A transfer (either direction) moves this many bytes and then goes quiet: the data
  // connection stays open with nothing more on it, no final reply comes and the control
  // connection answers nothing from then on. Negative switches it off.
  void setStallAfterBytes(qint64 bytes);
  qint64 stallAfterBytes() const;

  // The data service: an upload (STOR) hangs once its 150 is out, as a server whose program
  // stops does: the session reads nothing more from the data connection (what the client sends
  // waits in the system's buffers, and so does its end), stores nothing and answers nothing; the
  // connections stay open until the client ends them.
  void setHangingUploads(bool hang);
  bool hangingUploads() const;

  // A transfer whose command starts with commandPrefix (case ignored; empty: every transfer)
  // has its data connection closed after this many bytes, while the control connection stays
  // up and answers finalReply. An upload cut this way is discarded. Negative switches it off.
  struct DataDrop {
    qint64 afterBytes = -1;
    QString finalReply;
  };
  void setDataDropAfterBytes(qint64 bytes, const QString &commandPrefix = {},
                             const QString &finalReply = defaultDataDropReply());
  std::optional<DataDrop> dataDropFor(const QString &commandLine) const;
  static QString defaultDataDropReply();

  // A received line that starts with prefix (case ignored) gets a malformed answer instead of
  // its reply and is not carried out:
  //   NotAReply         a line with no reply code;
  //   EndlessMultiline  "200-" and then a continuation line every intervalMs, for ever; the
  //                     session answers nothing else;
  //   BadPassive        a 227 whose numbers are out of range (a 229 with a port out of range
  //                     when the line is EPSV).
  // Later rules with the same prefix replace earlier ones.
  enum class MalformedReply { NotAReply, EndlessMultiline, BadPassive };
  struct Malformed {
    MalformedReply kind = MalformedReply::NotAReply;
    int intervalMs = 100;
  };
  void setMalformedReply(const QString &prefix, MalformedReply kind, int intervalMs = 100);
  void clearMalformedReplies();
  std::optional<Malformed> malformedReplyFor(const QString &line) const;

  // The mail services (SMTP, POP): a received line that starts with prefix (case ignored) is
  // answered by
  //   Drip   its own reply, the command carried out, sent one byte every intervalMs;
  //   Flood  a reply without end: "250-" continuation lines on SMTP, "+OK" and listing lines
  //          on POP, as fast as the client takes them, up to 64 MiB; the session answers nothing
  //          else. mailFloodBytes() counts the flood's bytes that left the simulator.
  // Later rules with the same prefix replace earlier ones.
  enum class MailReply { Drip, Flood };
  struct MailMisreply {
    MailReply kind = MailReply::Drip;
    int intervalMs = 100;
  };
  void setMailReply(const QString &prefix, MailReply kind, int intervalMs = 100);
  std::optional<MailMisreply> mailReplyFor(const QString &line) const;
  void addMailFloodBytes(qint64 bytes);
  qint64 mailFloodBytes() const;

  // The mail services: the reply to a received line that starts with prefix (case ignored) is
  // followed, in the same write, by count lines nobody asked for ("+OK" on POP, "250 OK" on
  // SMTP). A count of 0 switches it off.
  void setUnaskedLines(const QString &prefix, int count);
  int unaskedLinesAfter(const QString &line) const;

  // The mail and data services: the reply to a received line that starts with prefix (case
  // ignored) is followed by one line nobody asked for ("+OK" on POP, "250 OK" on SMTP, "200 OK"
  // on FTP) sent late: just
  // before the session's next reply, so that the client takes it for that reply and the real one
  // comes after it. Empty switches it off.
  void setLateUnaskedLine(const QString &prefix);
  bool lateUnaskedLineAfter(const QString &line) const;

  // The data service: the reply to a received line that starts with prefix (case ignored) comes
  // after one "200 OK" nobody asked for: a stale answer just ahead of the command's own. With
  // apartMs 0 both go in the same write; otherwise the stale one goes at once and the command's
  // own answer apartMs later, in a write of its own (every reply after it waits behind it), so
  // that the client takes the stale one for the answer and meets the real one later. With
  // kUntilNextLine the command's own answer waits for the client's next line, whatever the
  // timing: the client always takes the stale one for this command's answer and the real one
  // for its next command's. Empty switches it off. staleAnswerBefore gives apartMs for a line it
  // applies to.
  static constexpr int kUntilNextLine = -1;
  void setStaleAnswerBefore(const QString &prefix, int apartMs = 0);
  std::optional<int> staleAnswerBefore(const QString &line) const;

  // A listing or download sends its data `bytes` at a time, one piece every intervalMs, and then
  // ends as usual. 0 or less switches it off.
  struct DataDrip {
    qint64 bytes = 0;
    int intervalMs = 0;
  };
  void setDataDrip(qint64 bytes, int intervalMs);
  std::optional<DataDrip> dataDrip() const;

  // The data service: a download's 150 line announces this many bytes in place of the file's
  // size, and its data connection then carries the file over and over until that many bytes have
  // gone (or the client closes it), as a server lying about a file without end does. Negative
  // switches it off.
  void setAnnouncedSize(qint64 bytes);
  qint64 announcedSize() const;

  // The data service hands back rows in another order than the tables' keys: every scan
  // without an ORDER BY runs backwards (SQLite's reverse_unordered_selects), and an extract
  // (SELECT ... INTO) keeps the rows in the order its SELECT gave them even where the key is the
  // table's own row number (the key is then a plain column of the extract, as a make-table query
  // leaves it). Takes effect from the next DCMD line.
  void setRowsOutOfKeyOrder(bool outOfOrder);
  bool rowsOutOfKeyOrder() const;

  // The data and mail services: a received line that starts with prefix (case ignored; "."
  // names the end of an SMTP message) is carried out as usual, and its final reply (not a
  // preliminary 1xx, not a continuation line) then
  //   Lost       is never sent: both connections drop instead (the server acted, its answer is
  //              lost on the way);
  //   Late       goes out delayMs late, and every reply after it waits behind it (an answer that
  //              comes after the client's time-out);
  //   WithClose  goes out with the connection closed right behind it (the acknowledgement and the
  //              close arrive together).
  // WithClose also follows a reply forced by setErrorReply. Later rules with the same prefix
  // replace earlier ones; clear() removes them.
  enum class AnswerFate { Lost, Late, WithClose };
  struct Fate {
    AnswerFate fate = AnswerFate::Lost;
    int delayMs = 0;
  };
  void setAnswerFate(const QString &prefix, AnswerFate fate, int delayMs = 0);
  void clearAnswerFates();
  std::optional<Fate> answerFateFor(const QString &line) const;

  // A reply forced by setErrorReply that starts with "421" (the server closing the session) is
  // followed by the close, as a real server's is.
  static bool closesAfter(const QString &forcedReply);

  void clear();

private:
  mutable QMutex m_mutex;
  bool m_refuseLogin = false;
  QList<QPair<QString, QString>> m_errorReplies;
  struct ReplyFrom {
    QString trigger;
    QString prefix;
    QString reply;
  };
  QList<ReplyFrom> m_repliesFrom; // not started yet
  qint64 m_dropAfterBytes = -1;
  bool m_silent = false;
  bool m_silentAfterLogon = false;
  QString m_silentFrom;
  QString m_dropFrom;
  qint64 m_stallAfterBytes = -1;
  bool m_hangingUploads = false;
  qint64 m_dataDropAfterBytes = -1;
  QString m_dataDropPrefix;
  QString m_dataDropReply;
  QList<QPair<QString, Malformed>> m_malformed;
  QList<QPair<QString, MailMisreply>> m_mailReplies;
  qint64 m_mailFloodBytes = 0;
  QString m_unaskedPrefix;
  int m_unaskedCount = 0;
  QString m_lateUnaskedPrefix;
  QString m_staleBeforePrefix;
  int m_staleApartMs = 0;
  DataDrip m_dataDrip;
  qint64 m_announcedSize = -1;
  bool m_rowsOutOfKeyOrder = false;
  QList<QPair<QString, Fate>> m_fates;
};

} // namespace sim

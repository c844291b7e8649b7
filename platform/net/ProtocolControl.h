#pragma once

#include "platform/net/ChangeOutcome.h"
#include "platform/net/NetErrors.h"
#include "platform/runtime/Error.h"

#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <functional>
#include <memory>
#include <utility>

class QAbstractSocket;

namespace plat::net {

// Bytes written to a connected TCP socket's descriptor that its peer has not acknowledged yet
// (the kernel's send queue, SIOCOUTQ); 0 for a descriptor that is no connected TCP socket.
qint64 unacknowledgedBytes(qintptr socketDescriptor);
// Bytes handed to the socket that its peer has not taken yet: those still in the socket's own
// write buffer and those the kernel holds unacknowledged. Bytes written minus these are what the
// peer has taken.
qint64 untakenBytes(const QAbstractSocket *socket);

// How a TCP connection of the program ends. One the program gives up on (a failure, a time-out,
// a Cancel, a close, the program's end) leaves nothing behind for the system to deliver: bytes its
// peer has not taken yet would otherwise still reach it after the program told its user they were
// not sent, and complete what they carried (a message's final ".", the rest of a file and its
// end). Such a connection is reset: the system drops what it queued and tells the peer (an RST).
// One whose peer has taken every byte closes as ever, with a FIN. Every close of a TCP connection
// of the program goes through resetWhenUntaken, by one of the ends below.

// Makes the last close of the connection behind descriptor a reset when its peer has not taken
// everything: held (bytes the program still holds for the peer, 0 when none) or the bytes the
// system holds unacknowledged. True when it will be reset.
bool resetWhenUntaken(qintptr descriptor, qint64 held = 0);

// Closes the socket's connection at once (QAbstractSocket::abort), as a reset when its peer has
// not taken every byte (untakenBytes) or held is above 0.
void endConnection(QAbstractSocket *socket, qint64 held = 0);

// Closes at once the connection of a link whose sends are done once the system has their bytes
// (a HOX send returns then): what sends that returned handed over is the peer's, and the system
// still delivers it, behind a FIN. A send that has not returned, or that failed, still has bytes
// in the socket: then the connection is reset, so that no part of that send reaches the peer
// after the program gave it up.
void endLink(QAbstractSocket *socket);

// A second descriptor of a connection. A socket closes its own descriptor as soon as its peer
// closes its side, however much it still holds for the peer; the held one keeps the connection
// until the program lets it go, so that what the peer acknowledged can still be read and the end
// (reset or close) stays the program's.
class ConnectionHold {
public:
  ConnectionHold() = default;
  ~ConnectionHold() { release(); }
  ConnectionHold(const ConnectionHold &) = delete;
  ConnectionHold &operator=(const ConnectionHold &) = delete;

  // Holds the connection of the socket, which must be connected; one held before is let go first.
  void hold(const QAbstractSocket *socket);
  // The held descriptor, -1 when none.
  int descriptor() const { return m_descriptor; }
  // Bytes the peer has not acknowledged (SIOCOUTQ), counted also after the socket closed its own.
  qint64 unacknowledged() const;
  // Lets the connection go: a reset when held is above 0 or the peer has not acknowledged
  // everything (resetWhenUntaken). The socket's own descriptor, if still open, ends it then.
  void release(qint64 held = 0);

private:
  int m_descriptor = -1;
};

// The bound of a transfer that a peer may drip, counted from what has moved: for a send, what the
// peer has taken (acknowledged: see untakenBytes), never what entered the local socket; for a
// receive, what has arrived. Each byte moved earns the transfer the time it needs at kMinimumRate
// bytes a second, and the wait ends Timeout after the earned time has run out: a link that keeps
// moving at least that rate keeps going however long the whole takes, a silent one ends at the
// time-out and one that drips soon after. A send may earn at most kCreditTimeouts time-outs ahead
// (the peer's buffers may hold that much unread, which it may still be working through), so a
// peer that takes a burst and then stops still ends within a few time-outs. A receive holds every
// byte that came, so it earns nothing ahead: its wait ends at most one time-out after the last
// byte arrived. 0 seconds waits without a limit.
class TransferPace {
public:
  static constexpr qint64 kMinimumRate = 1024;
  static constexpr int kCreditTimeouts = 4;
  enum class Flow { Send, Receive };

  TransferPace(int timeoutSeconds, QString source, Flow flow = Flow::Send);
  // When the wait ends unless more moves, for the wait.
  QDeadlineTimer &deadline() { return m_deadline; }
  // With the bytes moved so far: moves the deadline on by what newly moved, and raises
  // ErrReplyTimeout once it has passed.
  void check(qint64 moved);

private:
  int m_seconds;
  QString m_source;
  Flow m_flow;
  QElapsedTimer m_clock;
  qint64 m_earnedUntilUs = 0; // on m_clock, the time the bytes moved so far have earned
  qint64 m_taken = 0;
  QDeadlineTimer m_deadline;
};

// What the protocol controls (FtpControl, SmtpControl, PopControl) share: the action that runs
// and the busy rule, the Error event before a failure leaves the call, the trail event, the
// notice that the control was released from one of its own event handlers, and the time-out
// that bounds each reply. Each control keeps only its protocol.
//
// An action runs inside run(): starting another while one runs raises ErrBusy; a failure calls
// abandon() so that the control drops what can no longer be trusted, then emits Error and
// raises the failure on. When the control was deleted meanwhile, nothing of it is touched.
class ProtocolControl : public QObject {
  Q_OBJECT

public:
  enum TrailDirections : int { TrailClient = 0, TrailServer = 1, TrailInfo = 2 };

  ~ProtocolControl() override;
  ProtocolControl(const ProtocolControl &) = delete;
  ProtocolControl &operator=(const ProtocolControl &) = delete;

  // 0 while idle, else the code of the action that runs.
  int Action() const { return m_action; }

  // Seconds within which the server must connect and complete each reply; 0 waits without a
  // limit.
  static constexpr int kDefaultTimeoutSeconds = 60;
  int Timeout() const { return m_timeout; }
  void setTimeout(int seconds) { m_timeout = seconds < 0 ? 0 : seconds; }
  QDeadlineTimer freshDeadline() const;
  TransferPace pace(TransferPace::Flow flow = TransferPace::Flow::Send) const {
    return TransferPace(m_timeout, m_source, flow);
  }

signals:
  void PITrail(int Direction, const QString &Message);
  void Error(int ErrorCode, const QString &Description);

protected:
  using Alive = std::shared_ptr<bool>;

  ProtocolControl(QString source, QObject *parent);

  // Called when an action starts.
  virtual void beginAction() {}
  // Called when an action fails, with the error's number (0 for a failure that is no
  // plat::Error), before the Error event.
  virtual void abandon(int errorNumber) = 0;

  template <typename Body> void run(int code, Body &&body);
  // The parts of a goodbye exchange, as each protocol has them.
  struct Goodbye {
    // The lines the server sent since the last answer, unasked (also those it sent before it
    // closed the connection).
    std::function<QStringList()> takeUnasked;
    // True while the connection is open; a closed one is not asked for a goodbye.
    std::function<bool()> connected;
    // Sends the goodbye and returns its answer, read within the control's time-out; raises when
    // none comes.
    std::function<QString()> exchange;
    // The answer that says goodbye ("221", "+OK").
    std::function<bool(const QString &)> accepts;
    // An answer that ends the session once the connection closes behind it ("421"; on POP
    // "-ERR").
    std::function<bool(const QString &)> closing;
    // The next line from the server within the deadline; raises ErrConnectionReset once the
    // connection has closed with nothing more, ErrReplyTimeout when nothing came.
    std::function<QString(QDeadlineTimer &)> nextLine;
    // The protocol commits the session's changes at the goodbye (POP's marking): its answer is
    // their outcome, so it is waited for as long as any answer and a missing one is not passed
    // over. refusal is the number a refusing answer raises.
    bool commits = false;
    int refusal = ErrServerReply;
  };
  // Runs a goodbye exchange. A reply belongs to its command: every line up to and including the
  // goodbye's answer must be the answer its exchange expects. Lines the server sent unasked
  // before the goodbye, or a goodbye answered with anything but a goodbye or a closing answer (a
  // late answer to an earlier request read in its place), mean that the answer taken for the
  // last exchange may not have been its own: they are shown in the trail and the goodbye fails
  // with ErrOutOfStep, so that the caller never reports that exchange as done. Otherwise the
  // goodbye never changes the outcome of a command its own answer settled: a closing answer
  // (421, on POP "-ERR") with the connection closed behind it, no answer, or a dropped
  // connection end the session, shown in the trail, not raised. Unasked lines that are the
  // server's closing message (serverClosing) end it without asking. Without commits the time-out
  // is cut to limitSeconds at most; only an interruption goes on. With commits, the goodbye's
  // answer is the outcome of the changes it commits: a refusal with the close behind it raises
  // refusal, and no answer, a drop, a closing message before it or a connection closed before the
  // goodbye raise as the failure they are (an unknown outcome).
  void goodbye(int limitSeconds, const Goodbye &parts);
  // Notes the command about to be sent (its first word; "." ends an SMTP message), so that lines
  // that come after its answer are judged against it: after a change, until its own answer
  // settles it (settleAnswer), a "421" (a closing message) is not taken for the server closing by
  // itself, since it may be the change's own answer, come after a stale one. A changing command
  // leaves with its line (the window's close then holds for it), unless leavesLater: one that
  // queues behind a body the server may not have taken yet (SMTP's ".") leaves once the server
  // has taken it, which its control tells the window itself.
  void noteCommand(CommandSet set, const QString &line, bool leavesLater = false);
  // True while a change was sent and its own answer has not settled it yet.
  bool lastChanged() const { return m_lastChanged; }
  // The final answer of the last command has been read. After a change, lines already behind it
  // mean that answer may have been an earlier one come late and one of them the change's own:
  // they are taken (linesBehind) and the change fails out of step (failOutOfStep). Otherwise
  // the answer is the change's own and settles it, refusal or not: what the server says after
  // it (its closing message at an idle time-out) no longer reads as that change's answer, so it
  // ends the session as it would after any other command.
  void settleAnswer(const std::function<QStringList()> &linesBehind);
  // A new connection: nothing was sent on it yet.
  void forgetLastCommand() { m_lastChanged = false; }
  // Shows the lines in the trail and raises ErrOutOfStep: they came where no answer was due, or
  // in place of another answer, so the answer taken for the last request may not have been its
  // own. Lines that are the server's own closing message (serverClosing) raise
  // ErrConnectionReset with their text instead.
  [[noreturn]] void failOutOfStep(const QStringList &lines);
  // The same for lines that came before a command: number is the failure of any line that is
  // not the server's closing message (ErrOutOfStep after a change).
  [[noreturn]] void failUnasked(const QStringList &lines, int number);
  // True when the unasked lines are all the server's own closing message, which a server may send
  // at any time (an idle or overloaded session ended): no answer to anything, so nothing is out
  // of step; the connection is over. Never while a change is unsettled (lastChanged): the answer
  // taken for it may have been a stale line and the closing message its real one.
  bool serverClosing(const QStringList &lines) const;
  // One line of a closing message: by default a "421" reply, as FTP and SMTP servers send it.
  virtual bool isClosingLine(const QString &line) const;
  bool busy() const { return m_busy; }
  [[noreturn]] void fail(int number, const QString &description) const;
  // Emits PITrail; raises ErrInterrupted when a handler released the control.
  void trail(int direction, const QString &message);
  // Raises ErrInterrupted when the control whose flag this is was released; source names it.
  static void requireAlive(const Alive &alive, const QString &source);
  const Alive &alive() const { return m_alive; }

  // Marks the time a socket signal is being handled, so that a socket dropped meanwhile is
  // deleted only after its signal has returned (while dispatching() is above 0).
  struct Dispatch {
    explicit Dispatch(ProtocolControl *control)
        : alive(control->m_alive), counter(&control->m_dispatching) {
      ++*counter;
    }
    ~Dispatch() {
      if (*alive)
        --*counter;
    }
    Dispatch(const Dispatch &) = delete;
    Dispatch &operator=(const Dispatch &) = delete;
    Alive alive;
    int *counter;
  };
  int dispatching() const { return m_dispatching; }

private:
  QString m_source;
  int m_action = 0;
  bool m_busy = false;
  int m_timeout = kDefaultTimeoutSeconds;
  Alive m_alive = std::make_shared<bool>(true);
  int m_dispatching = 0;
  bool m_lastChanged = false;
};

template <typename Body> void ProtocolControl::run(int code, Body &&body) {
  if (m_busy)
    fail(ErrBusy, QStringLiteral("Busy performing another action."));
  const Alive alive = m_alive;
  m_busy = true;
  m_action = code;
  beginAction();
  try {
    body();
  } catch (const plat::Error &e) {
    if (*alive) {
      abandon(e.number());
      m_busy = false;
      m_action = 0;
      emit Error(e.number(), e.description());
    }
    throw;
  } catch (...) {
    if (*alive) {
      abandon(0);
      m_busy = false;
      m_action = 0;
    }
    throw;
  }
  m_busy = false;
  m_action = 0;
}

} // namespace plat::net

#pragma once

#include "platform/net/NetErrors.h"
#include "platform/runtime/Error.h"

#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <QStringList>

#include <algorithm>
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

// The bound of a transfer that a peer may drip, counted from what the peer has taken (for a
// send, what it acknowledged: see untakenBytes), never from what entered the local socket. Each
// byte taken earns the transfer the time it needs at kMinimumRate bytes a second, and the wait
// ends Timeout after the earned time has run out: a link that keeps moving at least that rate
// keeps going however long the whole takes (a peer that took a burst into its buffers and works
// through it slowly included), a silent one ends at the time-out and one that drips soon after.
// At most kCreditTimeouts time-outs may be earned ahead (the peer's buffers may hold that much
// unread), so a peer that takes a burst and then stops still ends within a few time-outs. 0
// seconds waits without a limit.
class TransferPace {
public:
  static constexpr qint64 kMinimumRate = 1024;
  static constexpr int kCreditTimeouts = 4;

  TransferPace(int timeoutSeconds, QString source);
  // When the wait ends unless the peer takes more, for the wait.
  QDeadlineTimer &deadline() { return m_deadline; }
  // With the bytes the peer has taken so far: moves the deadline on by what was newly taken, and
  // raises ErrReplyTimeout once it has passed.
  void check(qint64 taken);
  // The deadline of the answer that follows the data, once the peer holds all of it: the
  // time-out from now, or the pace's deadline when that is later (the peer may still be working
  // through bytes it took).
  QDeadlineTimer replyDeadline() const;

private:
  int m_seconds;
  QString m_source;
  QElapsedTimer m_clock;
  qint64 m_earnedUntilUs = 0; // on m_clock, the time the bytes taken so far have earned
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
  int Timeout() const { return m_timeout; }
  void setTimeout(int seconds) { m_timeout = seconds < 0 ? 0 : seconds; }
  QDeadlineTimer freshDeadline() const;
  TransferPace pace() const { return TransferPace(m_timeout, m_source); }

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
  // Runs a goodbye exchange with the time-out cut to limitSeconds at most. A reply belongs to
  // its command: every line up to and including the goodbye's answer must be the answer its
  // exchange expects. Lines the server sent unasked before the goodbye (takeUnasked gives them),
  // or a goodbye answered with anything accepts refuses (a late answer to an earlier request read
  // in its place), mean that the answer taken for the last exchange may not have been its own:
  // they are shown in the trail and the goodbye fails with ErrOutOfStep, so that the caller never
  // reports that exchange as done. exchange sends the goodbye and returns its answer, read within
  // the cut time-out, so that a late line is waited for as long as the answer itself. Apart from
  // that, leaving never fails: a server that does not answer the goodbye, or drops the
  // connection, is simply dropped, one whose unasked lines are its closing message
  // (serverClosing) is not asked again; only an interruption goes on.
  template <typename Unasked, typename Exchange, typename Accepts>
  void goodbye(int limitSeconds, Unasked &&takeUnasked, Exchange &&exchange, Accepts &&accepts);
  // The same where the goodbye's answer is not checked (exchange returns nothing).
  template <typename Unasked, typename Exchange>
  void goodbye(int limitSeconds, Unasked &&takeUnasked, Exchange &&exchange);
  // Shows the lines in the trail and raises ErrOutOfStep: they came where no answer was due, or
  // in place of another answer, so the answer taken for the last request may not have been its
  // own. Lines that are the server's own closing message (serverClosing) raise
  // ErrConnectionReset with their text instead.
  [[noreturn]] void failOutOfStep(const QStringList &lines);
  // The same for lines that came before a command: number is the failure of any line that is
  // not the server's closing message.
  [[noreturn]] void failUnasked(const QStringList &lines, int number);
  // True when the unasked lines are all the server's own closing message, which a server may send
  // at any time (an idle or overloaded session ended): no answer to anything, so nothing is out
  // of step; the connection is over.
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
  int m_timeout = 60;
  Alive m_alive = std::make_shared<bool>(true);
  int m_dispatching = 0;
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

template <typename Unasked, typename Exchange, typename Accepts>
void ProtocolControl::goodbye(int limitSeconds, Unasked &&takeUnasked, Exchange &&exchange,
                              Accepts &&accepts) {
  const QStringList unasked = takeUnasked();
  if (serverClosing(unasked)) {
    // The server said goodbye on its own: there is nothing left to leave.
    for (const QString &line : unasked)
      trail(TrailServer, line);
    trail(TrailInfo, QStringLiteral("The server closed the connection."));
    return;
  }
  if (!unasked.isEmpty())
    failOutOfStep(unasked);
  const int timeout = m_timeout;
  const Alive alive = m_alive;
  m_timeout = timeout > 0 ? std::min(timeout, limitSeconds) : limitSeconds;
  QString answer;
  try {
    answer = exchange();
  } catch (const plat::Error &e) {
    if (*alive)
      m_timeout = timeout;
    if (e.number() == ErrInterrupted || e.number() == ErrOutOfStep)
      throw;
    return;
  }
  m_timeout = timeout;
  if (!accepts(answer))
    fail(ErrOutOfStep,
         QStringLiteral("The server's answers were out of step: it answered the goodbye with "
                        "\"%1\", so the answer taken for the last request may not have been its "
                        "own.")
             .arg(answer.left(200)));
}

template <typename Unasked, typename Exchange>
void ProtocolControl::goodbye(int limitSeconds, Unasked &&takeUnasked, Exchange &&exchange) {
  goodbye(
      limitSeconds, std::forward<Unasked>(takeUnasked),
      [&exchange] {
        exchange();
        return QString();
      },
      [](const QString &) { return true; });
}

} // namespace plat::net

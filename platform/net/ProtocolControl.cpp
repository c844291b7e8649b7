#include "platform/net/ProtocolControl.h"

#include "platform/runtime/Error.h"
#include "platform/runtime/WaitNotice.h"

#include <QAbstractSocket>

#include <algorithm>

#include <fcntl.h>
#include <linux/sockios.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace plat::net {

ProtocolControl::ProtocolControl(QString source, QObject *parent)
    : QObject(parent), m_source(std::move(source)) {}

ProtocolControl::~ProtocolControl() {
  // A running action sees this flag when its wait returns and ends without touching members.
  *m_alive = false;
}

QDeadlineTimer ProtocolControl::freshDeadline() const {
  if (m_timeout <= 0)
    return QDeadlineTimer(QDeadlineTimer::Forever);
  return QDeadlineTimer(qint64(m_timeout) * 1000);
}

qint64 unacknowledgedBytes(qintptr socketDescriptor) {
  if (socketDescriptor < 0)
    return 0;
  int queued = 0;
  if (::ioctl(int(socketDescriptor), SIOCOUTQ, &queued) != 0 || queued < 0)
    return 0;
  return queued;
}

qint64 untakenBytes(const QAbstractSocket *socket) {
  if (!socket)
    return 0;
  return socket->bytesToWrite() + unacknowledgedBytes(socket->socketDescriptor());
}

bool resetWhenUntaken(qintptr descriptor, qint64 held) {
  if (descriptor < 0 || (held <= 0 && unacknowledgedBytes(descriptor) <= 0))
    return false;
  // A linger of no time: the close drops the queue and sends an RST, never a FIN behind the queue.
  const linger reset{1, 0};
  return ::setsockopt(int(descriptor), SOL_SOCKET, SO_LINGER, &reset, sizeof reset) == 0;
}

void endConnection(QAbstractSocket *socket, qint64 held) {
  if (!socket)
    return;
  resetWhenUntaken(socket->socketDescriptor(), held + socket->bytesToWrite());
  socket->abort();
}

void endLink(QAbstractSocket *socket) {
  if (!socket)
    return;
  if (socket->bytesToWrite() > 0)
    resetWhenUntaken(socket->socketDescriptor(), socket->bytesToWrite());
  socket->abort();
}

void ConnectionHold::hold(const QAbstractSocket *socket) {
  release();
  if (socket && socket->socketDescriptor() >= 0)
    m_descriptor = ::fcntl(int(socket->socketDescriptor()), F_DUPFD_CLOEXEC, 0);
}

qint64 ConnectionHold::unacknowledged() const {
  return unacknowledgedBytes(m_descriptor);
}

void ConnectionHold::release(qint64 held) {
  if (m_descriptor < 0)
    return;
  resetWhenUntaken(m_descriptor, held);
  ::close(m_descriptor);
  m_descriptor = -1;
}

TransferPace::TransferPace(int timeoutSeconds, QString source, Flow flow)
    : m_seconds(std::max(timeoutSeconds, 0)), m_source(std::move(source)), m_flow(flow),
      m_deadline(m_seconds > 0 ? QDeadlineTimer(qint64(m_seconds) * 1000)
                               : QDeadlineTimer(QDeadlineTimer::Forever)) {
  m_clock.start();
}

void TransferPace::check(qint64 moved) {
  if (m_seconds == 0)
    return;
  const qint64 timeoutMs = qint64(m_seconds) * 1000;
  if (moved > m_taken) {
    const qint64 nowUs = m_clock.nsecsElapsed() / 1000;
    const qint64 earnedUs = (moved - m_taken) * 1000000 / kMinimumRate;
    // Counted from the start, not from now: a peer that fell behind the rate stays behind, so a
    // byte now and then cannot renew the time-out.
    m_earnedUntilUs =
        std::min(m_earnedUntilUs + earnedUs, nowUs + qint64(kCreditTimeouts) * timeoutMs * 1000);
    m_taken = moved;
    qint64 leftMs = std::max<qint64>((m_earnedUntilUs - nowUs) / 1000 + timeoutMs, 0);
    if (m_flow == Flow::Receive)
      leftMs = std::min(leftMs, timeoutMs);
    m_deadline = QDeadlineTimer(leftMs);
  }
  if (!m_deadline.hasExpired())
    return;
  // Behind the rate, the peer is too slow; ahead of it, it has stopped.
  const bool behind = m_earnedUntilUs < m_clock.nsecsElapsed() / 1000;
  throw plat::Error(ErrReplyTimeout,
                    m_taken == 0 || !behind
                        ? QStringLiteral("Timed out waiting for the server.")
                        : QStringLiteral("The transfer moved only %1 bytes in %2 "
                                         "seconds; the server is too slow.")
                              .arg(m_taken)
                              .arg(m_clock.elapsed() / 1000),
                    m_source);
}

void ProtocolControl::fail(int number, const QString &description) const {
  throw plat::Error(number, description, m_source);
}

void ProtocolControl::failOutOfStep(const QStringList &lines) {
  failUnasked(lines, ErrOutOfStep);
}

void ProtocolControl::failUnasked(const QStringList &lines, int number) {
  for (const QString &line : lines)
    trail(TrailServer, line);
  if (serverClosing(lines))
    fail(ErrConnectionReset,
         QStringLiteral("The server closed the connection: \"%1\"").arg(lines.last().left(200)));
  const QString last = lines.isEmpty() ? QString() : lines.last().left(200);
  if (number == ErrOutOfStep || m_lastChanged)
    fail(ErrOutOfStep,
         QStringLiteral("The server's answers were out of step: it later sent \"%1\", so the "
                        "answer taken for the last request may not have been its own.")
             .arg(last));
  fail(number, QStringLiteral("The server sent lines that were not asked for: ") +
                   (lines.isEmpty() ? QString() : lines.first()));
}

bool ProtocolControl::serverClosing(const QStringList &lines) const {
  return !m_lastChanged && !lines.isEmpty() &&
         std::all_of(lines.cbegin(), lines.cend(),
                     [this](const QString &l) { return isClosingLine(l); });
}

bool ProtocolControl::isClosingLine(const QString &line) const {
  // "421 Service not available, closing control connection", also as a multi-line reply.
  return line.startsWith(QLatin1String("421")) &&
         (line.size() == 3 || line[3] == u' ' || line[3] == u'-');
}

void ProtocolControl::noteCommand(CommandSet set, const QString &line, bool leavesLater) {
  const bool change = commandChangesServer(set, line);
  // The mark the window layer goes by: a close of the waiting window holds for a change that has
  // left, and one that came before keeps it from leaving.
  if (change && !leavesLater && !plat::WaitNotice::changeLeaves(this))
    fail(ErrNotSent, QStringLiteral("The change was not sent: its window is closing."));
  m_lastChanged = change;
}

void ProtocolControl::settleAnswer(const std::function<QStringList()> &linesBehind) {
  if (!m_lastChanged)
    return;
  if (const QStringList behind = linesBehind(); !behind.isEmpty())
    failOutOfStep(behind);
  m_lastChanged = false;
}

void ProtocolControl::goodbye(int limitSeconds, const Goodbye &parts) {
  const QStringList unasked = parts.takeUnasked();
  if (!parts.commits && serverClosing(unasked)) {
    // The server said goodbye on its own: there is nothing left to leave.
    for (const QString &line : unasked)
      trail(TrailServer, line);
    trail(TrailInfo, QStringLiteral("The server closed the connection."));
    return;
  }
  if (!unasked.isEmpty())
    failOutOfStep(unasked);
  if (!parts.connected()) {
    if (parts.commits)
      fail(ErrConnectionReset,
           QStringLiteral("The server closed the connection before the goodbye that keeps the "
                          "changes, so they may not have been kept."));
    return;
  }
  m_lastChanged = false;
  const int timeout = m_timeout;
  const Alive alive = m_alive;
  if (!parts.commits)
    m_timeout = timeout > 0 ? std::min(timeout, limitSeconds) : limitSeconds;
  const auto restore = [&] {
    if (*alive)
      m_timeout = timeout;
  };
  QString answer;
  try {
    answer = parts.exchange();
  } catch (const plat::Error &e) {
    if (!*alive)
      throw;
    restore();
    // Without an answer of its own nothing that was settled changes; what the goodbye commits
    // is left unknown.
    if (parts.commits || e.number() == ErrInterrupted || e.number() == ErrOutOfStep)
      throw;
    trail(
        TrailInfo,
        QStringLiteral("The server did not answer the goodbye: %1").arg(e.description().left(200)));
    return;
  }
  if (parts.accepts(answer)) {
    restore();
    return;
  }
  if (!parts.closing(answer)) {
    restore();
    fail(ErrOutOfStep,
         QStringLiteral("The server's answers were out of step: it answered the goodbye with "
                        "\"%1\", so the answer taken for the last request may not have been its "
                        "own.")
             .arg(answer.left(200)));
  }
  // A closing answer is the goodbye's own only when the connection closes behind it: a line
  // after it means it was an earlier request's answer come late.
  QDeadlineTimer deadline = freshDeadline();
  QString after;
  try {
    after = parts.nextLine(deadline);
  } catch (const plat::Error &e) {
    if (!*alive)
      throw;
    restore();
    if (e.number() == ErrInterrupted)
      throw;
    if (e.number() == ErrConnectionReset || e.number() == ErrSocket) {
      if (parts.commits)
        fail(parts.refusal, answer);
      trail(TrailInfo, QStringLiteral("The server closed the connection."));
      return;
    }
    if (e.number() != ErrProtocol)
      fail(ErrOutOfStep,
           QStringLiteral("The server's answers were out of step: it answered the goodbye with "
                          "\"%1\" and did not close the connection, so that line may have been "
                          "a late answer to an earlier request.")
               .arg(answer.left(200)));
    after = e.description();
  }
  restore();
  fail(ErrOutOfStep,
       QStringLiteral("The server's answers were out of step: it answered the goodbye with "
                      "\"%1\" and then \"%2\", so the answer taken for the last request may not "
                      "have been its own.")
           .arg(answer.left(200), after.left(200)));
}

void ProtocolControl::requireAlive(const Alive &alive, const QString &source) {
  if (!*alive)
    throw plat::Error(ErrInterrupted,
                      QStringLiteral("The control was released while it was working."), source);
}

void ProtocolControl::trail(int direction, const QString &message) {
  const Alive alive = m_alive;
  const QString name = m_source;
  emit PITrail(direction, message);
  requireAlive(alive, name);
}

} // namespace plat::net

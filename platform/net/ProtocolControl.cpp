#include "platform/net/ProtocolControl.h"

#include "platform/runtime/Error.h"

#include <algorithm>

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

TransferPace::TransferPace(int timeoutSeconds, QString source)
    : m_seconds(std::max(timeoutSeconds, 0)), m_source(std::move(source)),
      m_window(m_seconds > 0 ? QDeadlineTimer(qint64(m_seconds) * 1000)
                             : QDeadlineTimer(QDeadlineTimer::Forever)) {}

void TransferPace::check(qint64 moved) {
  if (!m_window.hasExpired())
    return;
  const qint64 inWindow = moved - m_movedAtStart;
  if (inWindow < kMinimumRate * m_seconds)
    throw plat::Error(ErrReplyTimeout,
                      inWindow == 0 ? QStringLiteral("Timed out waiting for the server.")
                                    : QStringLiteral("The transfer moved only %1 bytes in %2 "
                                                     "seconds; the server is too slow.")
                                          .arg(inWindow)
                                          .arg(m_seconds),
                      m_source);
  m_movedAtStart = moved;
  m_window = QDeadlineTimer(qint64(m_seconds) * 1000);
}

void ProtocolControl::fail(int number, const QString &description) const {
  throw plat::Error(number, description, m_source);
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

#include "tools/server_sim/SimFaults.h"

#include <QMutexLocker>

namespace sim {

void SimFaults::setRefuseLogin(bool refuse) {
  QMutexLocker lock(&m_mutex);
  m_refuseLogin = refuse;
}

bool SimFaults::refuseLogin() const {
  QMutexLocker lock(&m_mutex);
  return m_refuseLogin;
}

void SimFaults::setErrorReply(const QString &prefix, const QString &reply) {
  QMutexLocker lock(&m_mutex);
  for (auto &rule : m_errorReplies) {
    if (rule.first.compare(prefix, Qt::CaseInsensitive) == 0) {
      rule.second = reply;
      return;
    }
  }
  m_errorReplies.append({prefix, reply});
}

void SimFaults::clearErrorReplies() {
  QMutexLocker lock(&m_mutex);
  m_errorReplies.clear();
}

std::optional<QString> SimFaults::errorReplyFor(const QString &line) const {
  QMutexLocker lock(&m_mutex);
  for (const auto &rule : m_errorReplies) {
    if (line.startsWith(rule.first, Qt::CaseInsensitive))
      return rule.second;
  }
  return std::nullopt;
}

void SimFaults::setDropAfterBytes(qint64 bytes) {
  QMutexLocker lock(&m_mutex);
  m_dropAfterBytes = bytes;
}

qint64 SimFaults::dropAfterBytes() const {
  QMutexLocker lock(&m_mutex);
  return m_dropAfterBytes;
}

void SimFaults::setSilent(bool silent) {
  QMutexLocker lock(&m_mutex);
  m_silent = silent;
}

bool SimFaults::silent() const {
  QMutexLocker lock(&m_mutex);
  return m_silent;
}

void SimFaults::clear() {
  QMutexLocker lock(&m_mutex);
  m_refuseLogin = false;
  m_errorReplies.clear();
  m_dropAfterBytes = -1;
  m_silent = false;
}

} // namespace sim

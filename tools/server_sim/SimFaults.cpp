#include "tools/server_sim/SimFaults.h"

#include <QMutexLocker>

#include <algorithm>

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
  m_repliesFrom.clear();
}

void SimFaults::setErrorReplyFrom(const QString &trigger, const QString &prefix,
                                  const QString &reply) {
  QMutexLocker lock(&m_mutex);
  m_repliesFrom.append({trigger, prefix, reply});
}

void SimFaults::received(const QString &line) {
  QList<ReplyFrom> started;
  {
    QMutexLocker lock(&m_mutex);
    for (qsizetype i = 0; i < m_repliesFrom.size();) {
      if (line.startsWith(m_repliesFrom[i].trigger, Qt::CaseInsensitive))
        started.append(m_repliesFrom.takeAt(i));
      else
        ++i;
    }
  }
  for (const ReplyFrom &rule : started)
    setErrorReply(rule.prefix, rule.reply);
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

void SimFaults::setSilentAfterLogon(bool silent) {
  QMutexLocker lock(&m_mutex);
  m_silentAfterLogon = silent;
}

bool SimFaults::silentAfterLogon() const {
  QMutexLocker lock(&m_mutex);
  return m_silentAfterLogon;
}

void SimFaults::setSilentFrom(const QString &commandPrefix) {
  QMutexLocker lock(&m_mutex);
  m_silentFrom = commandPrefix;
}

bool SimFaults::silentFrom(const QString &line) const {
  QMutexLocker lock(&m_mutex);
  return !m_silentFrom.isEmpty() && line.startsWith(m_silentFrom, Qt::CaseInsensitive);
}

void SimFaults::setDropFrom(const QString &commandPrefix) {
  QMutexLocker lock(&m_mutex);
  m_dropFrom = commandPrefix;
}

bool SimFaults::dropFrom(const QString &line) const {
  QMutexLocker lock(&m_mutex);
  return !m_dropFrom.isEmpty() && line.startsWith(m_dropFrom, Qt::CaseInsensitive);
}

void SimFaults::setStallAfterBytes(qint64 bytes) {
  QMutexLocker lock(&m_mutex);
  m_stallAfterBytes = bytes;
}

qint64 SimFaults::stallAfterBytes() const {
  QMutexLocker lock(&m_mutex);
  return m_stallAfterBytes;
}

void SimFaults::setHangingUploads(bool hang) {
  QMutexLocker lock(&m_mutex);
  m_hangingUploads = hang;
}

bool SimFaults::hangingUploads() const {
  QMutexLocker lock(&m_mutex);
  return m_hangingUploads;
}

QString SimFaults::defaultDataDropReply() {
  return QStringLiteral("426 Connection closed; transfer aborted");
}

void SimFaults::setDataDropAfterBytes(qint64 bytes, const QString &commandPrefix,
                                      const QString &finalReply) {
  QMutexLocker lock(&m_mutex);
  m_dataDropAfterBytes = bytes;
  m_dataDropPrefix = commandPrefix;
  m_dataDropReply = finalReply;
}

std::optional<SimFaults::DataDrop> SimFaults::dataDropFor(const QString &commandLine) const {
  QMutexLocker lock(&m_mutex);
  if (m_dataDropAfterBytes < 0 || !commandLine.startsWith(m_dataDropPrefix, Qt::CaseInsensitive))
    return std::nullopt;
  return DataDrop{m_dataDropAfterBytes, m_dataDropReply};
}

void SimFaults::setMalformedReply(const QString &prefix, MalformedReply kind, int intervalMs) {
  QMutexLocker lock(&m_mutex);
  const Malformed rule{kind, std::max(intervalMs, 1)};
  for (auto &entry : m_malformed) {
    if (entry.first.compare(prefix, Qt::CaseInsensitive) == 0) {
      entry.second = rule;
      return;
    }
  }
  m_malformed.append({prefix, rule});
}

void SimFaults::clearMalformedReplies() {
  QMutexLocker lock(&m_mutex);
  m_malformed.clear();
}

std::optional<SimFaults::Malformed> SimFaults::malformedReplyFor(const QString &line) const {
  QMutexLocker lock(&m_mutex);
  for (const auto &entry : m_malformed) {
    if (line.startsWith(entry.first, Qt::CaseInsensitive))
      return entry.second;
  }
  return std::nullopt;
}

void SimFaults::setMailReply(const QString &prefix, MailReply kind, int intervalMs) {
  QMutexLocker lock(&m_mutex);
  const MailMisreply rule{kind, std::max(intervalMs, 1)};
  for (auto &entry : m_mailReplies) {
    if (entry.first.compare(prefix, Qt::CaseInsensitive) == 0) {
      entry.second = rule;
      return;
    }
  }
  m_mailReplies.append({prefix, rule});
}

std::optional<SimFaults::MailMisreply> SimFaults::mailReplyFor(const QString &line) const {
  QMutexLocker lock(&m_mutex);
  for (const auto &entry : m_mailReplies) {
    if (line.startsWith(entry.first, Qt::CaseInsensitive))
      return entry.second;
  }
  return std::nullopt;
}

void SimFaults::addMailFloodBytes(qint64 bytes) {
  QMutexLocker lock(&m_mutex);
  m_mailFloodBytes += bytes;
}

qint64 SimFaults::mailFloodBytes() const {
  QMutexLocker lock(&m_mutex);
  return m_mailFloodBytes;
}

void SimFaults::setUnaskedLines(const QString &prefix, int count) {
  QMutexLocker lock(&m_mutex);
  m_unaskedPrefix = prefix;
  m_unaskedCount = std::max(count, 0);
}

int SimFaults::unaskedLinesAfter(const QString &line) const {
  QMutexLocker lock(&m_mutex);
  return m_unaskedCount > 0 && line.startsWith(m_unaskedPrefix, Qt::CaseInsensitive)
             ? m_unaskedCount
             : 0;
}

void SimFaults::setLateUnaskedLine(const QString &prefix) {
  QMutexLocker lock(&m_mutex);
  m_lateUnaskedPrefix = prefix;
}

bool SimFaults::lateUnaskedLineAfter(const QString &line) const {
  QMutexLocker lock(&m_mutex);
  return !m_lateUnaskedPrefix.isEmpty() &&
         line.startsWith(m_lateUnaskedPrefix, Qt::CaseInsensitive);
}

void SimFaults::setStaleAnswerBefore(const QString &prefix, int apartMs) {
  QMutexLocker lock(&m_mutex);
  m_staleBeforePrefix = prefix;
  m_staleApartMs = apartMs == kUntilNextLine ? apartMs : std::max(apartMs, 0);
}

std::optional<int> SimFaults::staleAnswerBefore(const QString &line) const {
  QMutexLocker lock(&m_mutex);
  if (m_staleBeforePrefix.isEmpty() || !line.startsWith(m_staleBeforePrefix, Qt::CaseInsensitive))
    return std::nullopt;
  return m_staleApartMs;
}

void SimFaults::setDataDrip(qint64 bytes, int intervalMs) {
  QMutexLocker lock(&m_mutex);
  m_dataDrip = {std::max<qint64>(bytes, 0), std::max(intervalMs, 0)};
}

std::optional<SimFaults::DataDrip> SimFaults::dataDrip() const {
  QMutexLocker lock(&m_mutex);
  if (m_dataDrip.bytes <= 0)
    return std::nullopt;
  return m_dataDrip;
}

void SimFaults::setAnnouncedSize(qint64 bytes) {
  QMutexLocker lock(&m_mutex);
  m_announcedSize = bytes < 0 ? -1 : bytes;
}

qint64 SimFaults::announcedSize() const {
  QMutexLocker lock(&m_mutex);
  return m_announcedSize;
}

void SimFaults::setRowsOutOfKeyOrder(bool outOfOrder) {
  QMutexLocker lock(&m_mutex);
  m_rowsOutOfKeyOrder = outOfOrder;
}

bool SimFaults::rowsOutOfKeyOrder() const {
  QMutexLocker lock(&m_mutex);
  return m_rowsOutOfKeyOrder;
}

void SimFaults::setAnswerFate(const QString &prefix, AnswerFate fate, int delayMs) {
  QMutexLocker lock(&m_mutex);
  const Fate rule{fate, std::max(delayMs, 0)};
  for (auto &existing : m_fates) {
    if (existing.first.compare(prefix, Qt::CaseInsensitive) == 0) {
      existing.second = rule;
      return;
    }
  }
  m_fates.append({prefix, rule});
}

void SimFaults::clearAnswerFates() {
  QMutexLocker lock(&m_mutex);
  m_fates.clear();
}

std::optional<SimFaults::Fate> SimFaults::answerFateFor(const QString &line) const {
  QMutexLocker lock(&m_mutex);
  for (const auto &rule : m_fates) {
    // "." is the end of a message alone, never a line that merely starts with a dot.
    const bool match = rule.first == QLatin1String(".")
                           ? line == QLatin1String(".")
                           : line.startsWith(rule.first, Qt::CaseInsensitive);
    if (match)
      return rule.second;
  }
  return std::nullopt;
}

bool SimFaults::closesAfter(const QString &forcedReply) {
  return forcedReply.startsWith(QLatin1String("421"));
}

void SimFaults::clear() {
  QMutexLocker lock(&m_mutex);
  m_fates.clear();
  m_rowsOutOfKeyOrder = false;
  m_lateUnaskedPrefix.clear();
  m_staleBeforePrefix.clear();
  m_dataDrip = {};
  m_announcedSize = -1;
  m_mailReplies.clear();
  m_mailFloodBytes = 0;
  m_unaskedPrefix.clear();
  m_unaskedCount = 0;
  m_refuseLogin = false;
  m_errorReplies.clear();
  m_repliesFrom.clear();
  m_dropAfterBytes = -1;
  m_silent = false;
  m_silentAfterLogon = false;
  m_silentFrom.clear();
  m_dropFrom.clear();
  m_stallAfterBytes = -1;
  m_hangingUploads = false;
  m_dataDropAfterBytes = -1;
  m_dataDropPrefix.clear();
  m_dataDropReply.clear();
  m_malformed.clear();
}

} // namespace sim

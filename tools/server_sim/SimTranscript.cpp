#include "tools/server_sim/SimTranscript.h"

#include <QMutexLocker>

#include <cstdio>

namespace sim {

namespace {
// Passwords never reach the transcript or the console.
QString masked(const QString &text) {
  if (text.startsWith(QLatin1String("PASS "), Qt::CaseInsensitive))
    return QStringLiteral("PASS ****");
  return text;
}
} // namespace

void SimTranscript::add(const QString &service, int connection, TranscriptLine::Direction direction,
                        const QString &text) {
  QMutexLocker lock(&m_mutex);
  const QString shown = masked(text);
  m_lines.append({service, connection, direction, shown});
  if (m_echo) {
    const char *arrow = direction == TranscriptLine::Direction::Received ? "C>" : "S>";
    std::fprintf(stderr, "[%s %d] %s %s\n", qPrintable(service), connection, arrow,
                 qPrintable(shown));
  }
}

QList<TranscriptLine> SimTranscript::lines() const {
  QMutexLocker lock(&m_mutex);
  return m_lines;
}

QStringList SimTranscript::formatted() const {
  QMutexLocker lock(&m_mutex);
  QStringList out;
  out.reserve(m_lines.size());
  for (const auto &line : m_lines) {
    const QLatin1String arrow(line.direction == TranscriptLine::Direction::Received ? "C> "
                                                                                    : "S> ");
    out.append(arrow + line.text);
  }
  return out;
}

QStringList SimTranscript::received(const QString &service) const {
  QMutexLocker lock(&m_mutex);
  QStringList out;
  for (const auto &line : m_lines) {
    if (line.service == service && line.direction == TranscriptLine::Direction::Received)
      out.append(line.text);
  }
  return out;
}

void SimTranscript::clear() {
  QMutexLocker lock(&m_mutex);
  m_lines.clear();
}

void SimTranscript::setEcho(bool echo) {
  QMutexLocker lock(&m_mutex);
  m_echo = echo;
}

} // namespace sim

#pragma once

#include <QHash>
#include <QList>
#include <QMutex>
#include <QPair>
#include <QString>
#include <QStringList>

namespace sim {

// One protocol line as the simulator saw it.
struct TranscriptLine {
  enum class Direction { Received, Sent };
  QString service;    // "ftp", "udp", ...
  int connection = 0; // per-service connection number, 0 for datagrams
  Direction direction = Direction::Received;
  QString text;
};

// Every line received and sent by every service, with passwords hidden: the argument of PASS,
// and in DCMD statements every value given to or compared with a column whose name ends in
// "password" (PASSWORD, LoginPassword), also when a reply quotes it. Written from the server thread
// and read from any thread, so tests can check what went over the wire while the simulator runs.
class SimTranscript {
public:
  void add(const QString &service, int connection, TranscriptLine::Direction direction,
           const QString &text);
  QList<TranscriptLine> lines() const;
  // "C> line" for received lines and "S> line" for sent ones, in order.
  QStringList formatted() const;
  // The received lines of one service, in order.
  QStringList received(const QString &service) const;
  void clear();
  // When set, every line is also printed on stderr (the standalone simulator's --verbose).
  void setEcho(bool echo);

private:
  mutable QMutex m_mutex;
  QList<TranscriptLine> m_lines;
  bool m_echo = false;
  // What the last received line of each connection hid, kept out of the replies to it.
  QHash<QPair<QString, int>, QStringList> m_secrets;
};

} // namespace sim

#pragma once

#include <QDateTime>
#include <QString>

#include <functional>

namespace hox {

// Source codes of a HOX log line (its first field).
enum LogSource : int {
  SrcSwitchboard = 0, // S: messages received from the switchboard
  SrcAudioModule = 1, // A: messages received from the audio module on a call connection
  SrcClient = 2,      // C: the program's own events and most errors
  SrcDataService = 3, // D: data-service events
  SrcListener = 4,    // U: the audio-module listener's connections
};

// Category codes, with the console colour of each.
enum LogCategory : int {
  CatConn = 0,
  CatDisc = 1,
  CatErro = 2,
  CatInfo = 3,
  CatMesg = 4,
  CatSyst = 5,
};

// Detail levels of HoxClient's filter.
enum LogLevel : int { LevelStandard = 1, LevelDetailed = 2, LevelDebug = 3 };

// The HOX log line and its daily files, written once for both HOX programs:
// - Client (HoxClient): "HoxC<yyyymmdd>.log", a connection-id field, lines filtered by Level
//   (procedure and body only at Debug), each written line passed to the console sink, the
//   calls-today counter reset with each new file, banner "HOX Client StartUp".
// - Config (HoxConfig): "HoxCfg<yyyymmdd>.log", no connection-id field, every line written
//   with its procedure and any body, no console, banner "HOX Config Utility StartUp".
// Each call opens the day's file, appends and closes it (the line is on disc when the call
// returns). Lines are Windows-1252 text ending in CR LF; a character outside the code page is
// written as '?'. A body that carries a password (4000, 4010, 4030, 4040) is masked before it
// is written. Files are made private to the user (0600). A failure to write shows the critical
// "Application Error" box (through the failure sink) and is never passed to the caller.
class HoxLogWriter {
public:
  enum class Variant { Client, Config };

  explicit HoxLogWriter(Variant variant);

  Variant variant() const { return m_variant; }

  // The Logs folder (by default the HOX shared folder's Logs).
  QString LogsFolder() const;
  void setLogsFolder(const QString &folder) { m_folder = folder; }

  // Whether the program's file-system object exists: nothing is written while false.
  bool Active() const { return m_active; }
  void setActive(bool active) { m_active = active; }

  // HoxClient's logging detail level (1 Standard, 2 Detailed, 3 Debug); 1 until set.
  int Level() const { return m_level; }
  void setLevel(int level) { m_level = level; }

  // The calls presented today; reset to 0 whenever the writer creates a day's file.
  int CallsToday() const { return m_callsToday; }
  void setCallsToday(int calls) { m_callsToday = calls; }

  // The revision number shown in the start banner; the programs' build number (BuildNumber)
  // unless set.
  int BuildRevision() const { return m_revision; }
  void setBuildRevision(int revision) { m_revision = revision; }

  // The local clock (tests set their own); read once for the file's date and once for the
  // line's time, as the programs do.
  void setClock(std::function<QDateTime()> clock) { m_clock = std::move(clock); }
  // Receives every written line and the category's colour (red in the lowest byte).
  void setConsoleSink(std::function<void(const QString &, quint32)> sink) {
    m_console = std::move(sink);
  }
  // Reports a failure to write; by default the critical message box.
  void setFailureSink(std::function<void(const QString &)> sink) { m_failure = std::move(sink); }

  // HoxClient's LogEvent.
  void LogEvent(int source, int category, int connectionId, const QString &text,
                const QString &procedure, const QString &body, int level);
  // HoxConfig's LogEvent (no connection id, no level).
  void LogEvent(int source, int category, const QString &text, const QString &procedure,
                const QString &body);

  // The day's file for a date.
  QString FilePath(const QDate &date) const;
  QDateTime now() const;

  static QString SourceLetter(int source);   // empty outside 0 to 4
  static QString CategoryWord(int category); // empty outside 0 to 5
  static quint32 CategoryColor(int category);
  // "---" for 0, else the id left-aligned in three characters (cut to three).
  static QString ConnectionField(int connectionId);

private:
  void write(int source, int category, int connectionId, const QString &text,
             const QString &procedure, const QString &body, bool filtered, int level);

  Variant m_variant;
  QString m_folder;
  bool m_active = true;
  int m_level = LevelStandard;
  int m_callsToday = 0;
  int m_revision = 0;
  std::function<QDateTime()> m_clock;
  // The local date up to the next local midnight (milliseconds since the epoch), so that a line
  // the level drops costs no time-zone conversion.
  QDate today() const;
  mutable QDate m_today;
  mutable qint64 m_tomorrowMs = 0;
  std::function<void(const QString &, quint32)> m_console;
  std::function<void(const QString &)> m_failure;
};

} // namespace hox

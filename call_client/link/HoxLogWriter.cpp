/*
 * Writes HOX log lines to one file per day, opening, appending and closing the file on every call.
 * Both LogEvent overloads go into write(). For the client, write() first drops a line above the
 * level when the day's file exists. It then opens or creates the day's file, builds the banner and
 * line for the variant, and reports a failure through the sink or a critical box. today() caches
 * the local date until the next midnight, which keeps the drop test cheap.
 */
#include "call_client/link/HoxLogWriter.h"

#include "call_client/link/HoxMessages.h"
#include "call_client/link/modMain.h"
#include "platform/fs/Folders.h"
#include "platform/net/AnsiText.h"
#include "platform/runtime/OleDate.h"
#include "platform/ui/MsgBox.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace hox {

namespace {

const QByteArray kEol = QByteArrayLiteral("\r\n");

QString timeOfDay(const QDateTime &at) {
  return at.time().toString(QStringLiteral("hh:mm:ss.zzz"));
}

// Red goes in the lowest byte, as the console sink takes it: rgb(255, 0, 0) is 0x0000FF and rgb(0,
// 255, 255) is 0xFFFF00.
constexpr quint32 rgb(quint32 r, quint32 g, quint32 b) {
  return r | (g << 8) | (b << 16);
}

} // namespace

HoxLogWriter::HoxLogWriter(Variant variant) : m_variant(variant), m_revision(BuildNumber()) {}

QString HoxLogWriter::LogsFolder() const {
  if (!m_folder.isEmpty())
    return m_folder;
  return plat::fs::hoxFolder() + QStringLiteral("/Logs");
}

QDateTime HoxLogWriter::now() const {
  return m_clock ? m_clock() : QDateTime::currentDateTime();
}

QDate HoxLogWriter::today() const {
  if (m_clock)
    return m_clock().date();
  const qint64 nowMs = QDateTime::currentMSecsSinceEpoch();
  // The cached date holds until the next local midnight. It is recomputed past that midnight, or
  // when the clock reads more than 25 hours before it (the clock was set back). The 25 hours leave
  // room for a day lengthened by daylight saving.
  if (!m_today.isValid() || nowMs >= m_tomorrowMs || nowMs < m_tomorrowMs - 25 * 3600 * 1000) {
    m_today = QDateTime::currentDateTime().date();
    m_tomorrowMs = plat::localDateTime(m_today.addDays(1), QTime(0, 0)).toMSecsSinceEpoch();
  }
  return m_today;
}

QString HoxLogWriter::FilePath(const QDate &date) const {
  const QString prefix =
      m_variant == Variant::Client ? QStringLiteral("HoxC") : QStringLiteral("HoxCfg");
  return LogsFolder() + QLatin1Char('/') + prefix + date.toString(QStringLiteral("yyyyMMdd")) +
         QStringLiteral(".log");
}

QString HoxLogWriter::SourceLetter(int source) {
  static const char *const letters[] = {"S", "A", "C", "D", "U"};
  return source >= 0 && source <= 4 ? QLatin1String(letters[source]) : QString();
}

QString HoxLogWriter::CategoryWord(int category) {
  static const char *const words[] = {"CONN", "DISC", "ERRO", "INFO", "MESG", "SYST"};
  return category >= 0 && category <= 5 ? QLatin1String(words[category]) : QString();
}

quint32 HoxLogWriter::CategoryColor(int category) {
  switch (category) {
  case CatConn:
  case CatDisc:
    return rgb(255, 255, 0);
  case CatErro:
    return rgb(255, 0, 0);
  case CatMesg:
    return rgb(0, 255, 0);
  case CatInfo:
  case CatSyst:
    return rgb(0, 255, 255);
  default:
    return rgb(255, 255, 255);
  }
}

QString HoxLogWriter::ConnectionField(int connectionId) {
  if (connectionId == 0)
    return QStringLiteral("---");
  // Truncation pads or cuts to exactly three characters: 7 gives "7  " and 1234 gives "123".
  return QString::number(connectionId).leftJustified(3, QLatin1Char(' '), true);
}

void HoxLogWriter::LogEvent(int source, int category, int connectionId, const QString &text,
                            const QString &procedure, const QString &body, int level) {
  write(source, category, connectionId, text, procedure, body, true, level);
}

void HoxLogWriter::LogEvent(int source, int category, const QString &text, const QString &procedure,
                            const QString &body) {
  // Passes filtered false, so no level check applies and the level 0 is never read.
  write(source, category, 0, text, procedure, body, false, 0);
}

void HoxLogWriter::write(int source, int category, int connectionId, const QString &text,
                         const QString &procedure, const QString &body, bool filtered, int level) {
  if (!m_active)
    return;
  const bool client = m_variant == Variant::Client;
  // A line the level drops writes nothing to a day's file that is there already; only the
  // day's first line (dropped or not) makes the file. Routine calls thus cost one look-up.
  if (client && filtered && level > m_level && text != QLatin1String("HOX Client StartUp") &&
      QFileInfo(FilePath(today())).isFile())
    return;
  // The drop test uses the cached today(), but the file written follows now(). A dropped line on a
  // day without a file still reaches here: it creates the file and resets the calls counter
  // without writing its own text.
  const QString path = FilePath(now().date());
  QFile file(path);
  // ExistingOnly makes this fail for a missing file, which is how a new day is found. The second
  // open then creates the file readable and writable by the owner only.
  if (!file.open(QIODevice::Append | QIODevice::ExistingOnly)) {
    // A new day's file (or one that would not open): made afresh with its creation line.
    if (file.open(QIODevice::Append, QFileDevice::ReadOwner | QFileDevice::WriteOwner)) {
      const QString created = timeOfDay(now()) + QStringLiteral("  Log File Created: ") + path;
      file.write(plat::net::toAnsiLossy(created) + kEol + kEol);
    }
    // This reset happens whenever the first open failed, even when creating the file failed too.
    if (client)
      m_callsToday = 0;
  }
  auto fail = [&](int number, const QString &description) {
    QString message = QStringLiteral("Critical Error with the Logging System, Error: %1, "
                                     "Description: %2\n")
                          .arg(number)
                          .arg(description);
    message += client ? QStringLiteral("It is recommended that you restart the application.")
                      : QStringLiteral("It is recommended that you restart the application "
                                       "without saving your changes.");
    if (m_failure)
      m_failure(message);
    else
      plat::ui::msgBox(plat::ui::NoWindow{}, message, plat::ui::Critical,
                       QStringLiteral("Application Error"));
  };
  // Reports 76 when the Logs folder itself is missing, otherwise 75. Either way the call returns
  // without writing, and nothing reaches the caller.
  if (!file.isOpen()) {
    if (!QFileInfo(QFileInfo(path).absolutePath()).isDir())
      fail(76, QStringLiteral("Path not found"));
    else
      fail(75, QStringLiteral("Path/File access error"));
    return;
  }

  const QString letter = SourceLetter(source);
  const QString word = CategoryWord(category);
  const QString time = timeOfDay(now());
  QByteArray out;
  const QString banner =
      client ? QStringLiteral("HOX Client StartUp") : QStringLiteral("HOX Config Utility StartUp");
  // The start-up banner is written at any level, preceded by a blank line, 80 asterisks and the
  // build line holding m_revision.
  if (text == banner) {
    const QString build = client ? QStringLiteral("HOX Client Build: ")
                                 : QStringLiteral("HOX Config Utility Build: ");
    out += kEol;
    out += QByteArray(80, '*') + kEol;
    out += plat::net::toAnsiLossy(build + QString::number(m_revision)) + kEol;
  }
  const QString shownBody = MaskedForLog(body);
  QString line;
  // A client line is built only when filtered and within the level; otherwise it stays a null
  // QString. At Debug it gains the procedure and the masked body.
  if (client) {
    if (filtered && level <= m_level) {
      QString part = text;
      if (m_level == LevelDebug) {
        part = procedure + QStringLiteral(", ") + text;
        if (!shownBody.isEmpty())
          part += QStringLiteral(", Message Body: \"") + shownBody + QLatin1Char('"');
      }
      line = letter + QLatin1Char(' ') + time + QLatin1Char(' ') + ConnectionField(connectionId) +
             QLatin1Char(' ') + word + QLatin1Char(' ') + part;
    }
  } else {
    line = letter + QLatin1Char(' ') + time + QLatin1Char(' ') + word + QLatin1Char(' ') +
           procedure + QStringLiteral(", ") + text;
    if (!shownBody.isEmpty())
      line += QStringLiteral(", Message Body: \"") + shownBody + QLatin1Char('"');
  }
  // isNull, not isEmpty, tells a line never built from one that was.
  if (!line.isNull())
    out += plat::net::toAnsiLossy(line) + kEol;
  // A short write or failed flush reports error 57 and skips the console, so the console echoes
  // only lines that reached the file.
  if (!out.isEmpty() && (file.write(out) != out.size() || !file.flush())) {
    fail(57, QStringLiteral("Device I/O error"));
    return;
  }
  file.close();
  if (client && !line.isNull() && m_console)
    m_console(line, CategoryColor(category));
}

} // namespace hox

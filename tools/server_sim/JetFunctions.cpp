#include "tools/server_sim/JetFunctions.h"

#include <QDateTime>
#include <QRegularExpression>

#include <sqlite3.h>

#include <cmath>

namespace sim {

namespace {

const QString kStoredFormat = QStringLiteral("yyyy-MM-dd HH:mm:ss");

// A stored date is the wall-clock reading as text: formatted without a zone, a reading in an
// hour the local clocks skip keeps its own digits.
QString wallClockText(const QDate &date, const QTime &time) {
  return QDateTime(date, time, Qt::UTC).toString(kStoredFormat);
}

const QDate kDayZero(1899, 12, 30);

QString textArg(sqlite3_value *value) {
  const auto *text = reinterpret_cast<const char *>(sqlite3_value_text(value));
  return text ? QString::fromUtf8(text, sqlite3_value_bytes(value)) : QString();
}

void resultText(sqlite3_context *ctx, const QString &text) {
  const QByteArray bytes = text.toUtf8();
  sqlite3_result_text(ctx, bytes.constData(), int(bytes.size()), SQLITE_TRANSIENT);
}

void jetDateTime(sqlite3_context *ctx, int, sqlite3_value **argv) {
  switch (sqlite3_value_type(argv[0])) {
  case SQLITE_NULL:
    sqlite3_result_null(ctx);
    return;
  case SQLITE_INTEGER:
  case SQLITE_FLOAT:
    resultText(ctx, JetFunctions::fromOleDate(sqlite3_value_double(argv[0])));
    return;
  default:
    break;
  }
  const QString text = textArg(argv[0]).trimmed();
  if (text.isEmpty()) {
    sqlite3_result_null(ctx);
    return;
  }
  const auto normal = JetFunctions::normalizeDateTime(text);
  if (!normal) {
    sqlite3_result_error(ctx, "Data type mismatch in criteria expression.", -1);
    return;
  }
  resultText(ctx, *normal);
}

void jetLeft(sqlite3_context *ctx, int, sqlite3_value **argv) {
  if (sqlite3_value_type(argv[0]) == SQLITE_NULL) {
    sqlite3_result_null(ctx);
    return;
  }
  resultText(ctx, textArg(argv[0]).left(std::max(0, sqlite3_value_int(argv[1]))));
}

void jetRight(sqlite3_context *ctx, int, sqlite3_value **argv) {
  if (sqlite3_value_type(argv[0]) == SQLITE_NULL) {
    sqlite3_result_null(ctx);
    return;
  }
  resultText(ctx, textArg(argv[0]).right(std::max(0, sqlite3_value_int(argv[1]))));
}

void jetNz(sqlite3_context *ctx, int argc, sqlite3_value **argv) {
  if (sqlite3_value_type(argv[0]) != SQLITE_NULL) {
    sqlite3_result_value(ctx, argv[0]);
  } else if (argc > 1) {
    sqlite3_result_value(ctx, argv[1]);
  } else {
    sqlite3_result_text(ctx, "", 0, SQLITE_STATIC);
  }
}

void jetNow(sqlite3_context *ctx, int, sqlite3_value **) {
  resultText(ctx, QDateTime::currentDateTime().toString(kStoredFormat));
}

void jetDate(sqlite3_context *ctx, int, sqlite3_value **) {
  resultText(ctx, wallClockText(QDate::currentDate(), QTime(0, 0)));
}

void jetTime(sqlite3_context *ctx, int, sqlite3_value **) {
  resultText(ctx, wallClockText(kDayZero, QTime::currentTime()));
}

} // namespace

QString JetFunctions::fromOleDate(double value) {
  const double days = std::trunc(value);
  // Negative OLE dates count the fraction away from day zero: -1.25 is 29 Dec 1899, 06:00.
  const double fraction = std::fabs(value - days);
  const qint64 ms = std::llround(fraction * 86400000.0);
  QDateTime dt(kDayZero.addDays(qint64(days)), QTime(0, 0));
  dt = dt.addMSecs(ms);
  return dt.toString(kStoredFormat);
}

std::optional<QString> JetFunctions::normalizeDateTime(const QString &textIn) {
  QString text = textIn.trimmed();
  if (text.size() >= 2 && text.startsWith(QLatin1Char('#')) && text.endsWith(QLatin1Char('#')))
    text = text.mid(1, text.size() - 2).trimmed();

  static const QRegularExpression iso(QStringLiteral(
      R"(^(\d{4})-(\d{1,2})-(\d{1,2})(?:[ T](\d{1,2}):(\d{2})(?::(\d{2})(?:\.\d+)?)?)?$)"));
  static const QRegularExpression usual(
      QStringLiteral(R"(^(?:(\d{1,2})/(\d{1,2})/(\d{2}|\d{4}))?\s*)"
                     R"((?:(\d{1,2}):(\d{2})(?::(\d{2}))?\s*(AM|PM|A|P)?)?$)"),
      QRegularExpression::CaseInsensitiveOption);

  int year = 1899, month = 12, day = 30, hour = 0, minute = 0, second = 0;
  if (const auto m = iso.match(text); m.hasMatch()) {
    year = m.captured(1).toInt();
    month = m.captured(2).toInt();
    day = m.captured(3).toInt();
    if (m.hasCaptured(4)) {
      hour = m.captured(4).toInt();
      minute = m.captured(5).toInt();
      second = m.hasCaptured(6) ? m.captured(6).toInt() : 0;
    }
  } else if (const auto u = usual.match(text); u.hasMatch() && !text.isEmpty()) {
    if (u.hasCaptured(1)) {
      month = u.captured(1).toInt();
      day = u.captured(2).toInt();
      year = u.captured(3).toInt();
      if (u.captured(3).size() == 2)
        year += year < 30 ? 2000 : 1900; // the platform's two-digit year window
    }
    if (u.hasCaptured(4)) {
      hour = u.captured(4).toInt();
      minute = u.captured(5).toInt();
      second = u.hasCaptured(6) ? u.captured(6).toInt() : 0;
      const QString ampm = u.captured(7).toUpper();
      if (!ampm.isEmpty()) {
        if (hour < 1 || hour > 12)
          return std::nullopt;
        const bool pm = ampm.startsWith(QLatin1Char('P'));
        hour = hour % 12 + (pm ? 12 : 0);
      }
    }
  } else {
    return std::nullopt;
  }
  const QDate date(year, month, day);
  const QTime time(hour, minute, second);
  if (!date.isValid() || !time.isValid())
    return std::nullopt;
  return wallClockText(date, time);
}

void JetFunctions::registerAll(sqlite3 *db) {
  const int flags = SQLITE_UTF8;
  const int pure = SQLITE_UTF8 | SQLITE_DETERMINISTIC;
  sqlite3_create_function(db, "jet_datetime", 1, pure, nullptr, jetDateTime, nullptr, nullptr);
  sqlite3_create_function(db, "jet_left", 2, pure, nullptr, jetLeft, nullptr, nullptr);
  sqlite3_create_function(db, "jet_right", 2, pure, nullptr, jetRight, nullptr, nullptr);
  sqlite3_create_function(db, "jet_nz", 1, pure, nullptr, jetNz, nullptr, nullptr);
  sqlite3_create_function(db, "jet_nz", 2, pure, nullptr, jetNz, nullptr, nullptr);
  sqlite3_create_function(db, "jet_now", 0, flags, nullptr, jetNow, nullptr, nullptr);
  sqlite3_create_function(db, "jet_date", 0, flags, nullptr, jetDate, nullptr, nullptr);
  sqlite3_create_function(db, "jet_time", 0, flags, nullptr, jetTime, nullptr, nullptr);
}

} // namespace sim

#include "platform/runtime/OleDate.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cmath>
#include <optional>

namespace plat {

namespace {

constexpr qint64 kMsecsPerDay = 86400000;

QDate baseDate() {
  return QDate(1899, 12, 30);
}

OleDate fromDayAndMsecs(qint64 days, qint64 msecs) {
  const double fraction = static_cast<double>(msecs) / static_cast<double>(kMsecsPerDay);
  const double whole = static_cast<double>(days);
  return OleDate(days >= 0 ? whole + fraction : whole - fraction);
}

// Splits a value into its day (relative to the base date) and the milliseconds of its time of
// day, rounding to the millisecond so that values written as whole seconds read back exactly.
void split(double value, qint64 &days, qint64 &msecs) {
  const double whole = std::trunc(value);
  const double fraction = std::fabs(value - whole);
  days = static_cast<qint64>(whole);
  msecs = std::llround(fraction * static_cast<double>(kMsecsPerDay));
  if (msecs >= kMsecsPerDay) {
    msecs -= kMsecsPerDay;
    ++days;
  }
}

bool inRange(double value) {
  // Years 100 to 9999, as the date type allows.
  return std::isfinite(value) && value >= -657434.0 && value < 2958466.0;
}

QDateTime toLocal(const OleDate &date) {
  if (!inRange(date.value()))
    return {};
  qint64 days = 0;
  qint64 msecs = 0;
  split(date.value(), days, msecs);
  return localDateTime(baseDate().addDays(days),
                       QTime::fromMSecsSinceStartOfDay(static_cast<int>(msecs)));
}

// The local clock's distance from UTC at an instant, in milliseconds.
qint64 localOffsetAt(qint64 msecsSinceEpoch) {
  return qint64(QDateTime::fromMSecsSinceEpoch(msecsSinceEpoch, Qt::LocalTime).offsetFromUtc()) *
         1000;
}

} // namespace

QDateTime localDateTime(const QDate &date, const QTime &time) {
  if (!date.isValid() || !time.isValid())
    return {};
  // The reading as if it were UTC; the instant is that less the offset in force. The offsets a
  // day either side cover any one change of the clocks.
  const qint64 reading = QDateTime(date, time, Qt::UTC).toMSecsSinceEpoch();
  const qint64 offsetBefore = localOffsetAt(reading - kMsecsPerDay);
  const qint64 offsetAfter = localOffsetAt(reading + kMsecsPerDay);
  std::optional<qint64> earliest;
  for (const qint64 offset : {offsetBefore, offsetAfter}) {
    const qint64 at = reading - offset;
    if (at + localOffsetAt(at) == reading && (!earliest || at < *earliest))
      earliest = at;
  }
  if (!earliest) {
    // Skipped: the clock jumps over the reading between these two instants; find the jump.
    qint64 before = reading - std::max(offsetBefore, offsetAfter);
    qint64 past = reading - std::min(offsetBefore, offsetAfter);
    while (past - before > 1) {
      const qint64 mid = before + (past - before) / 2;
      (mid + localOffsetAt(mid) > reading ? past : before) = mid;
    }
    earliest = past;
  }
  return QDateTime::fromMSecsSinceEpoch(*earliest, Qt::LocalTime);
}

OleDate OleDate::fromDateTime(const QDateTime &dateTime) {
  if (!dateTime.isValid())
    return {};
  const QDateTime local = dateTime.toLocalTime();
  return fromDayAndMsecs(baseDate().daysTo(local.date()), local.time().msecsSinceStartOfDay());
}

QDateTime OleDate::toDateTime() const {
  return toLocal(*this);
}

OleDate OleDate::fromDate(const QDate &date) {
  if (!date.isValid())
    return {};
  return fromDayAndMsecs(baseDate().daysTo(date), 0);
}

OleDate OleDate::fromTime(const QTime &time) {
  if (!time.isValid())
    return {};
  return fromDayAndMsecs(0, time.msecsSinceStartOfDay());
}

QDate OleDate::date() const {
  if (!inRange(m_value))
    return {};
  qint64 days = 0;
  qint64 msecs = 0;
  split(m_value, days, msecs);
  return baseDate().addDays(days);
}

QTime OleDate::time() const {
  if (!inRange(m_value))
    return {};
  qint64 days = 0;
  qint64 msecs = 0;
  split(m_value, days, msecs);
  return QTime::fromMSecsSinceStartOfDay(static_cast<int>(msecs));
}

OleDate OleDate::datePart() const {
  qint64 days = 0;
  qint64 msecs = 0;
  split(m_value, days, msecs);
  return fromDayAndMsecs(days, 0);
}

OleDate OleDate::timePart() const {
  qint64 days = 0;
  qint64 msecs = 0;
  split(m_value, days, msecs);
  return fromDayAndMsecs(0, msecs);
}

std::optional<OleDate> OleDate::fromParts(int year, int month, int day, int hour, int minute,
                                          int second) {
  // Carry months into years first, then count days and seconds from the first of the month.
  const qint64 monthIndex = static_cast<qint64>(year) * 12 + (month - 1);
  const qint64 carriedYear = monthIndex >= 0 ? monthIndex / 12 : (monthIndex - 11) / 12;
  const int carriedMonth = static_cast<int>(monthIndex - carriedYear * 12) + 1;
  if (carriedYear < 100 || carriedYear > 9999)
    return std::nullopt;
  const QDate first(static_cast<int>(carriedYear), carriedMonth, 1);
  const qint64 seconds =
      static_cast<qint64>(hour) * 3600 + static_cast<qint64>(minute) * 60 + second;
  qint64 dayOffset = static_cast<qint64>(day) - 1;
  qint64 secondOfDay = seconds % 86400;
  dayOffset += seconds / 86400;
  if (secondOfDay < 0) {
    secondOfDay += 86400;
    --dayOffset;
  }
  const QDate date = first.addDays(dayOffset);
  if (!date.isValid() || date.year() < 100 || date.year() > 9999)
    return std::nullopt;
  return fromDayAndMsecs(baseDate().daysTo(date), secondOfDay * 1000);
}

OleDate OleDate::now() {
  const QDateTime current = QDateTime::currentDateTime();
  return fromDayAndMsecs(baseDate().daysTo(current.date()),
                         current.time().msecsSinceStartOfDay() / 1000 * qint64(1000));
}

OleDate OleDate::today() {
  return fromDate(QDate::currentDate());
}

OleDate OleDate::fromFileTime(const QString &path, int which) {
  QFileDevice::FileTime kind = QFileDevice::FileModificationTime;
  switch (which) {
  case FileCreation:
    kind = QFileDevice::FileBirthTime;
    break;
  case FileLastAccess:
    kind = QFileDevice::FileAccessTime;
    break;
  case FileLastWrite:
    kind = QFileDevice::FileModificationTime;
    break;
  default:
    return {};
  }
  const QFileInfo info(path);
  if (!info.exists() || info.isDir())
    return {};
  QDateTime stamp = info.fileTime(kind);
  if (!stamp.isValid() && which == FileCreation)
    stamp = info.fileTime(QFileDevice::FileMetadataChangeTime);
  if (!stamp.isValid())
    return {};
  const QDateTime local = stamp.toLocalTime();
  return fromDayAndMsecs(baseDate().daysTo(local.date()),
                         local.time().msecsSinceStartOfDay() / 1000 * qint64(1000));
}

bool setFileTimes(const QString &path, const OleDate &lastWrite) {
  return setFileTimes(path, lastWrite, lastWrite);
}

bool setFileTimes(const QString &path, const OleDate &lastAccess, const OleDate &lastWrite) {
  const QDateTime access = lastAccess.toDateTime();
  const QDateTime write = lastWrite.toDateTime();
  if (!access.isValid() || !write.isValid())
    return false;
  QFile file(path);
  if (!QFileInfo(path).isFile() || !file.open(QIODevice::ReadWrite | QIODevice::ExistingOnly))
    return false;
  const auto whole = [](const QDateTime &t) {
    return t.addMSecs(-(t.time().msecsSinceStartOfDay() % 1000));
  };
  const bool ok = file.setFileTime(whole(access), QFileDevice::FileAccessTime) &&
                  file.setFileTime(whole(write), QFileDevice::FileModificationTime);
  file.close();
  return ok;
}

} // namespace plat

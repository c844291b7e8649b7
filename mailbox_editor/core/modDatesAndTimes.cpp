#include "mailbox_editor/core/modDatesAndTimes.h"

#include <QDateTime>
#include <QFileInfo>
#include <QTimeZone>

namespace tlx {

namespace {

constexpr std::int64_t kTicksPerSecond = 10'000'000;
// Seconds from 1 January 1601 to 1 January 1970.
constexpr std::int64_t kEpochDifference = 11'644'473'600;

std::int64_t ticks(const FileTime &ft) {
  return static_cast<std::int64_t>((static_cast<std::uint64_t>(ft.dwHighDateTime) << 32) |
                                   ft.dwLowDateTime);
}

void setTicks(FileTime &ft, std::int64_t value) {
  const auto bits = static_cast<std::uint64_t>(value);
  ft.dwLowDateTime = static_cast<std::uint32_t>(bits & 0xFFFFFFFFU);
  ft.dwHighDateTime = static_cast<std::uint32_t>(bits >> 32);
}

// Both directions use the offset in force now, not at the file's date, so a time written and
// read back is the same to the second.
std::int64_t currentOffsetTicks() {
  return static_cast<std::int64_t>(QDateTime::currentDateTime().offsetFromUtc()) * kTicksPerSecond;
}

} // namespace

plat::OleDate SystemTimeToDate(const SystemTime &st) {
  const QDate date(st.wYear, st.wMonth, st.wDay);
  const QTime time(st.wHour, st.wMinute, st.wSecond);
  if (!date.isValid() || !time.isValid())
    return {};
  // The date type holds the wall-clock reading itself: no instant, so no daylight-saving shift.
  return plat::OleDate::fromParts(date.year(), date.month(), date.day(), time.hour(), time.minute(),
                                  time.second())
      .value_or(plat::OleDate());
}

void DateToSystemTime(const plat::OleDate &dt, SystemTime &st) {
  const QDate date = dt.date();
  const QTime time = dt.time();
  st.wYear = static_cast<std::uint16_t>(date.year());
  st.wMonth = static_cast<std::uint16_t>(date.month());
  st.wDay = static_cast<std::uint16_t>(date.day());
  st.wHour = static_cast<std::uint16_t>(time.hour());
  st.wMinute = static_cast<std::uint16_t>(time.minute());
  st.wSecond = static_cast<std::uint16_t>(time.second());
}

plat::OleDate FileTimeToDate(FileTime &ft, bool bToLocal) {
  std::int64_t value = ticks(ft);
  if (value < 0)
    return {};
  if (bToLocal) {
    value += currentOffsetTicks();
    if (value < 0)
      return {};
    setTicks(ft, value);
  }
  const std::int64_t msecs = value / 10'000 - kEpochDifference * 1000;
  const QDateTime utc = QDateTime::fromMSecsSinceEpoch(msecs, QTimeZone::utc());
  if (!utc.isValid())
    return {};
  SystemTime st;
  st.wYear = static_cast<std::uint16_t>(utc.date().year());
  st.wMonth = static_cast<std::uint16_t>(utc.date().month());
  st.wDay = static_cast<std::uint16_t>(utc.date().day());
  st.wHour = static_cast<std::uint16_t>(utc.time().hour());
  st.wMinute = static_cast<std::uint16_t>(utc.time().minute());
  st.wSecond = static_cast<std::uint16_t>(utc.time().second());
  return SystemTimeToDate(st);
}

void DateToFileTime(const plat::OleDate &dt, FileTime &ft, bool bFromLocal) {
  SystemTime st;
  DateToSystemTime(dt, st);
  const QDateTime asUtc(QDate(st.wYear, st.wMonth, st.wDay),
                        QTime(st.wHour, st.wMinute, st.wSecond), QTimeZone::utc());
  if (!asUtc.isValid())
    return;
  std::int64_t value = (asUtc.toSecsSinceEpoch() + kEpochDifference) * kTicksPerSecond;
  if (value < 0)
    return;
  if (bFromLocal)
    value -= currentOffsetTicks();
  setTicks(ft, value);
}

plat::OleDate GetFileDate(const QString &strPath, int intWhich) {
  // Another kind of time, or no such file, gives the zero date.
  return plat::OleDate::fromFileTime(strPath, intWhich);
}

bool SetFileDates(const QString &strPath, const FileDates &dates) {
  // Linux keeps no creation time that a program can set; access and write times are set.
  return plat::setFileTimes(strPath, dates.dtLastAccess, dates.dtLastWrite);
}

} // namespace tlx

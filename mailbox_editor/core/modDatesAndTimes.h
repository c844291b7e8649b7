#pragma once

// Conversions between the date type, system times and file times, and a file's times.

#include "platform/runtime/OleDate.h"

#include <QString>

#include <cstdint>

namespace tlx {

// Calendar date and time of day in fields, as the system clock hands them out.
struct SystemTime {
  std::uint16_t wYear = 0;
  std::uint16_t wMonth = 0;
  std::uint16_t wDayOfWeek = 0;
  std::uint16_t wDay = 0;
  std::uint16_t wHour = 0;
  std::uint16_t wMinute = 0;
  std::uint16_t wSecond = 0;
  std::uint16_t wMilliseconds = 0;
};

// 100-nanosecond intervals since 1 January 1601 (UTC unless converted).
struct FileTime {
  std::uint32_t dwLowDateTime = 0;
  std::uint32_t dwHighDateTime = 0;
};

// Creation, last access and last write, in this order.
struct FileDates {
  plat::OleDate dtCreation;
  plat::OleDate dtLastAccess;
  plat::OleDate dtLastWrite;
};

enum FileDateKind : int {
  kFileCreationDate = plat::OleDate::FileCreation,
  kFileLastAccessDate = plat::OleDate::FileLastAccess,
  kFileLastWriteDate = plat::OleDate::FileLastWrite,
};

plat::OleDate SystemTimeToDate(const SystemTime &st);
void DateToSystemTime(const plat::OleDate &dt, SystemTime &st);
// With bToLocal the UTC file time is first moved to local time (the file time is changed too).
plat::OleDate FileTimeToDate(FileTime &ft, bool bToLocal);
void DateToFileTime(const plat::OleDate &dt, FileTime &ft, bool bFromLocal);
// The zero date when the file cannot be read or the selector is not 1, 2 or 4.
plat::OleDate GetFileDate(const QString &strPath, int intWhich);
bool SetFileDates(const QString &strPath, const FileDates &dates);

} // namespace tlx

#pragma once

#include <QDateTime>
#include <QString>

#include <compare>
#include <optional>

namespace plat {

// The date type the programs store and exchange: days since 30 December 1899 with the time of
// day as the fraction (for days before that date the fraction still counts forward from
// midnight). The value 0 stands for "no date". Values are wall-clock local time.
class OleDate {
public:
  constexpr OleDate() = default;
  constexpr explicit OleDate(double value) : m_value(value) {}

  constexpr double value() const { return m_value; }
  constexpr bool isZero() const { return m_value == 0.0; }

  // Local wall-clock conversions; an invalid QDateTime gives the zero date.
  static OleDate fromDateTime(const QDateTime &dateTime);
  QDateTime toDateTime() const;
  static OleDate fromDate(const QDate &date);
  static OleDate fromTime(const QTime &time); // a time of day on the zero date
  QDate date() const;
  QTime time() const;
  OleDate datePart() const;
  OleDate timePart() const;

  // Date and time from their parts; parts beyond their range carry into the next larger unit
  // (month 13 is January of the next year, minute 60 the next hour). std::nullopt when the
  // result is outside the years 100 to 9999.
  static std::optional<OleDate> fromParts(int year, int month, int day, int hour = 0,
                                          int minute = 0, int second = 0);

  static OleDate now();   // to the whole second
  static OleDate today(); // midnight of the current day

  // File times. `which` is 1 creation, 2 last access or 4 last write; read in local time to the
  // whole second. A missing file, an unknown selector or a time the file system does not keep
  // gives the zero date.
  enum FileTimeKind : int { FileCreation = 1, FileLastAccess = 2, FileLastWrite = 4 };
  static OleDate fromFileTime(const QString &path, int which = FileLastWrite);

  friend constexpr bool operator==(const OleDate &a, const OleDate &b) = default;
  friend constexpr auto operator<=>(const OleDate &a, const OleDate &b) = default;

private:
  double m_value = 0.0;
};

// The instant a local wall-clock reading names, always valid for a valid date and time: a
// reading the clocks skip (the hour lost when they go forward) gives the first instant after the
// gap, and a reading they pass twice (when they go back) the earlier of the two.
QDateTime localDateTime(const QDate &date, const QTime &time);

// Sets a file's last-access and last-write times (to the whole second, read as local time);
// false when the file does not exist or the times cannot be set. Linux keeps no settable
// creation time, so none is taken.
bool setFileTimes(const QString &path, const OleDate &lastWrite);
bool setFileTimes(const QString &path, const OleDate &lastAccess, const OleDate &lastWrite);

} // namespace plat

#pragma once

#include <QDateTime>
#include <QString>

#include <optional>

namespace plat::net {

// One entry of a directory listing, as FtpControl's DirList event carries it.
struct FtpListEntry {
  QString DirEntry; // the listing line as the server sent it
  QString FileName;
  bool IsDir = false;
  qint64 FileSize = -1; // -1 when the listing does not say (name listings)
  QString FileTime; // the time as the listing shows it, e.g. "Jan 5 12:34" or "01-05-24 12:34PM"
};

// Reads one line of a full listing in the Unix "ls -l" or the DOS format. Blank lines and the
// "total" line give nothing; a line in neither format is kept as a file of that name, so no entry
// the server lists is lost.
std::optional<FtpListEntry> parseListLine(const QString &line);

// One line of a name listing.
std::optional<FtpListEntry> parseNameLine(const QString &line);

// Reads a listing's time text as a local date and time; an invalid QDateTime when it cannot.
// Unix times without a year lie in the twelve months up to `now`. A time the local clocks skip
// or pass twice reads as plat::localDateTime gives it.
QDateTime parseListingTime(const QString &text,
                           const QDateTime &now = QDateTime::currentDateTime());

} // namespace plat::net

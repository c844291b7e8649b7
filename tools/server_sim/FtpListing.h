#pragma once

#include <QByteArray>
#include <QFileInfo>
#include <QList>

namespace sim {

// Directory listings of the data service.
//
// LIST gives one line per entry, ended by CR LF, in the form of "ls -l" with ISO times:
//
//   <type+mode> 1 selvane selvane <size> <yyyy-MM-dd> <HH:mm:ss> <name>
//   -rw-r--r-- 1 selvane selvane 1536 2024-03-05 14:07:09 101.GRS
//   drwxr-xr-x 1 selvane selvane 0 2024-03-05 14:07:09 cfiles
//
// The first character is 'd' for a folder and '-' for a file; fields are separated by single
// blanks; size is in bytes (0 for folders); the date and time are the file's last change in the
// server's local time; the name is everything after the blank that follows the time (it may
// hold blanks). NLST gives the bare names, one per line, ended by CR LF.
class FtpListing {
public:
  static QByteArray longFormat(const QList<QFileInfo> &entries);
  static QByteArray names(const QList<QFileInfo> &entries);
  static QByteArray longLine(const QFileInfo &entry);
};

} // namespace sim

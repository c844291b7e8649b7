#include "tools/server_sim/FtpListing.h"

#include <QDateTime>

namespace sim {

QByteArray FtpListing::longLine(const QFileInfo &entry) {
  const bool dir = entry.isDir();
  const QString line =
      QStringLiteral("%1 1 selvane selvane %2 %3 %4")
          .arg(dir ? QStringLiteral("drwxr-xr-x") : QStringLiteral("-rw-r--r--"))
          .arg(dir ? 0 : entry.size())
          .arg(entry.lastModified().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")),
               entry.fileName());
  return line.toUtf8() + "\r\n";
}

QByteArray FtpListing::longFormat(const QList<QFileInfo> &entries) {
  QByteArray out;
  for (const QFileInfo &entry : entries)
    out += longLine(entry);
  return out;
}

QByteArray FtpListing::names(const QList<QFileInfo> &entries) {
  QByteArray out;
  for (const QFileInfo &entry : entries)
    out += entry.fileName().toUtf8() + "\r\n";
  return out;
}

} // namespace sim

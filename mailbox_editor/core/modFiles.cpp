#include "mailbox_editor/core/modFiles.h"

#include "mailbox_editor/core/modStrings.h"

#include <QDir>
#include <QFileInfo>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

namespace tlx {

int OpenFileHandle(const QString &strPath, int intAccess) {
  int flags = O_CLOEXEC;
  if ((intAccess & kGenericRead) != 0 && (intAccess & kGenericWrite) != 0)
    flags |= O_RDWR;
  else if ((intAccess & kGenericWrite) != 0)
    flags |= O_WRONLY;
  else
    flags |= O_RDONLY;
  // No O_CREAT: only an existing file is opened.
  const int handle = ::open(QFile::encodeName(strPath).constData(), flags);
  if (handle < 0)
    return kInvalidHandleValue;
  struct stat info {};
  if (::fstat(handle, &info) != 0 || !S_ISREG(info.st_mode)) {
    ::close(handle);
    return kInvalidHandleValue;
  }
  return handle;
}

void CloseFileHandle(int hFile) {
  if (hFile != kInvalidHandleValue)
    ::close(hFile);
}

std::uint32_t GetFileLength(const QString &strPath) {
  const int handle = OpenFileHandle(strPath, kGenericRead);
  if (handle == kInvalidHandleValue)
    return 0;
  struct stat info {};
  const bool ok = ::fstat(handle, &info) == 0;
  CloseFileHandle(handle);
  return ok ? static_cast<std::uint32_t>(static_cast<std::uint64_t>(info.st_size) & 0xFFFFFFFFU)
            : 0;
}

bool FileExists(const QString &strPath) {
  const QFileInfo info(strPath);
  const QString name = info.fileName();
  if (name.isEmpty())
    return false;
  if (!name.contains(QLatin1Char('*')) && !name.contains(QLatin1Char('?')))
    return info.isFile() && !info.isHidden();
  QDir folder = info.dir();
  folder.setNameFilters({name});
  folder.setFilter(QDir::Files);
  return !folder.entryList().isEmpty();
}

void SplitPath(const QString &strPath, QString &strFolder, QString &strBaseName,
               QString &strExtension) {
  const int separator = std::max(InStrFromEnd(strPath, QStringLiteral("\\"), 0, false),
                                 InStrFromEnd(strPath, QStringLiteral("/"), 0, false));
  // A dot in a folder's name is no extension.
  const int dot = InStrFromEnd(strPath, QStringLiteral("."), 0, false);
  strExtension = dot > separator ? strPath.mid(dot) : QString();
  if (separator == 0)
    return;
  QString name = strPath.mid(separator);
  if (!strExtension.isEmpty())
    name.chop(strExtension.size() + 1);
  strBaseName = name;
  strFolder = strPath.left(separator - 1);
}

} // namespace tlx

#pragma once

#include "platform/settings/Registry.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace plat::settings::detail {

// The values of one key as a text file in the form of a registry export:
//   [HKEY_LOCAL_MACHINE\SOFTWARE\...]
//   "Log Level"="1"
//   "Login Left"=dword:00000fa0
// Lines it does not understand are kept and written back unchanged, so a damaged line loses
// nothing else.
class ValueFile {
public:
  enum class LoadResult { Loaded, Missing, Unreadable };

  struct Entry {
    QString name;
    RegValue value;
  };

  LoadResult load(const QString &path);
  bool save(const QString &path) const; // atomically, mode 0600

  QString header;
  QList<Entry> entries;
  QStringList otherLines;

  // Index of the value of that name, compared without regard to case; -1 when missing.
  qsizetype find(const QString &name) const;
};

} // namespace plat::settings::detail

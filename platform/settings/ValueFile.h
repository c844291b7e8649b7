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
// The file is kept line by line: a save writes back every line it did not change byte for byte
// (headers, comments, lines it does not understand, values of types the programs do not use,
// a value given twice), so editing one value loses nothing else.
class ValueFile {
public:
  enum class LoadResult { Loaded, Missing, Unreadable };

  LoadResult load(const QString &path);
  bool save(const QString &path) const; // atomically, mode 0600

  // The key's name, written as the header of a file that has none.
  QString header;

  // Index of the value in effect of that name (the last line of it, as on import), compared
  // without regard to case; -1 when missing.
  qsizetype find(const QString &name) const;
  const RegValue &value(qsizetype index) const { return m_lines.at(index).value; }
  // Replaces the value in effect (its name keeps its spelling) or adds a new one.
  void set(const QString &name, const RegValue &value);
  // Removes every line of that name; false when there was none.
  bool remove(const QString &name);

private:
  struct Line {
    QByteArray raw; // as it stood, without its line end (a wrapped value: its lines, joined)
    bool isValue = false;
    bool isHeader = false;
    bool changed = false;
    QString name;
    RegValue value;
  };
  QList<Line> m_lines;
  bool m_bom = false;
};

} // namespace plat::settings::detail

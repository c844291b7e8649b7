#pragma once

#include <QString>

namespace sim {

// Where the simulator keeps things below its data folder:
//   files/        the data service's root as clients see it (messages, cfiles, HOX, ...)
//   selvane.db    the server database (SQLite)
//   logons/<id>/  one scratch folder per log-on ("$p"), removed when the log-on ends
//   incoming/     uploads in progress
class SimDataFolder {
public:
  explicit SimDataFolder(const QString &dir);

  const QString &dir() const { return m_dir; }
  QString filesRoot() const;
  QString databasePath() const;
  QString logonsDir() const;
  QString incomingDir() const;

  // True when the folder already holds a server database.
  bool isPrepared() const;
  // True when the folder is missing or holds nothing at all.
  bool isEmpty() const;
  // Makes the working folders and clears what earlier runs left in logons/ and incoming/.
  bool prepare(QString *error) const;

private:
  QString m_dir;
};

} // namespace sim

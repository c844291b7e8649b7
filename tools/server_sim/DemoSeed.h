#pragma once

#include <QByteArray>
#include <QString>

namespace sim {

class SimDataFolder;

// The server database schema and the demo data: mailboxes, classes of service, rules,
// directory entries, menus and time controls, recorded greetings, command files and prompts.
// Everything is made from source, so nothing binary is kept in the repository.
class DemoSeed {
public:
  // Creates the database (schema and demo rows) and the demo files in an empty folder.
  static bool create(const SimDataFolder &folder, QString *error);
  // The schema alone, as SQLite statements.
  static QString schemaSql();
  // The demo rows, as SQLite statements.
  static QString demoDataSql();
  // A tone of the given length as 4-bit telephone ADPCM at 6000 samples a second (3000 bytes
  // a second, so a file's length in seconds is its size / 3000).
  static QByteArray voxTone(double seconds, double frequency);
  // The keypad digits of a name, at most 10 ("SMITH" gives "76484"); a single blank for none.
  static QString dirKey(const QString &lastName);
};

} // namespace sim

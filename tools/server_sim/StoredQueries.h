#pragma once

#include <QString>
#include <QStringList>

#include <optional>

namespace sim {

class ServerDatabase;

// The stored queries of the server database that clients run by name ("DCMD QRY ...") or find
// in the scratch database they download.
class StoredQueries {
public:
  // The Jet text of a make-table query (qryMakeTmpCOS, ...), looked up without regard to case.
  static std::optional<QString> makeTableQuery(const QString &name);
  // True for a select query that lives as a view in every scratch database.
  static bool isSelectQuery(const QString &name);
  static QStringList names();
  // Puts the select queries into the log-on's freshly attached scratch database.
  static bool createSelectQueries(ServerDatabase &db, QString *error);
};

} // namespace sim

#pragma once

#include <QString>

#include <optional>

struct sqlite3;

namespace sim {

// The Jet functions that statements use, made available to SQLite connections under the
// names the translator gives them ("jet_left", "jet_now", ...), plus jet_datetime, through
// which every date column passes what is written to it.
class JetFunctions {
public:
  static void registerAll(sqlite3 *db);

  // A date, a time or both as Jet reads them ("12/31/2024", "07:30 PM", "12/31/2024 7:30 PM",
  // "2024-12-31 19:30:00", "#12/31/2024#") in the stored form "yyyy-MM-dd HH:mm:ss"; a time
  // alone lies on 1899-12-30. Empty for a text that is no date.
  static std::optional<QString> normalizeDateTime(const QString &text);
  // An OLE date number (days since 1899-12-30) in the stored form.
  static QString fromOleDate(double value);
};

} // namespace sim

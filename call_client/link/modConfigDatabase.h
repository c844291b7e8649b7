#pragma once

// HoxConfig.mdb, the configuration database shared by HoxClient and HoxConfig (SQLite under
// the .mdb name): tables Options (one row), Actions, Buttons (fifteen rows), Contacts and
// Positions (one row). Flags are stored as -1 (true) and 0 (false), switches as 1 and 0, and
// " " stands for no text. The columns, their ranges and a new configuration's values are in
// HoxConfigSchema.h, which the database is made from and every read goes through.

#include <QString>
#include <QVariant>

namespace hox {

// Makes the database with its shipped rows at path when no file is there (or an empty one, which
// holds nothing); an existing file is left as it is. Throws plat::Error when the file cannot be
// made.
void EnsureConfigDatabase(const QString &path);

// Makes a fresh database with the shipped rows at path, replacing nothing: it is made beside it
// and appears there whole, so a process ended meanwhile leaves no part of it there. Throws
// plat::Error.
void CreateConfigDatabase(const QString &path);

// What the shipped configuration holds in an Options column, taken for a Null read there;
// invalid for a column with no such value (the extension and the switchboard's address and
// port) or none of Options.
QVariant NewConfigurationOption(const QString &column);

// The name of the system action, the first row of Actions.
inline const char *const kSystemActionName = "Send to My Voicemail";

} // namespace hox

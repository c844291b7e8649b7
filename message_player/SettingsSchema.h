#pragma once

// The player's stored settings, one schema: every key, what kind of value it holds and the value
// a new configuration holds. Every reader goes through it, so a value that does not read as its
// kind gives that value (and is noted once), and the configuration window writes back what it
// read unless the user changed it.

#include <QString>
#include <QStringList>

#include <vector>

namespace zrk {

enum class SettingKind {
  Text,     // any text
  Flag,     // "True" or "False"
  Port,     // a whole number from 1 to 65535
  Position, // a whole number of twips, or the word "Default" (the window's first placement)
};

struct SettingColumn {
  const char *key;
  SettingKind kind;
  const char *newValue; // what a new configuration holds
};

// Every key the player reads or writes, in the configuration file's order.
const std::vector<SettingColumn> &SettingsSchema();
// The column of key; a key outside the schema raises std::out_of_range.
const SettingColumn &SettingColumnOf(const QString &key);
// True when text reads as the column's kind.
bool SettingReads(const SettingColumn &column, const QString &text);

// The stored value of key as it stands (GetSettingDefault with the schema's new value).
QString StoredSetting(const QString &key);
// The stored value of key when it reads as its kind; otherwise the new value, and the key is
// noted (UnreadSettings) and logged once.
QString SettingValue(const QString &key);
// A flag through SettingValue: "True" is true.
bool SettingFlag(const QString &key);
// "<key> (<stored value>)" of each key read so far that did not read as its kind, in the order
// they were met; each once.
QStringList UnreadSettings();

} // namespace zrk

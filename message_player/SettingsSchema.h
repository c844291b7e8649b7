#pragma once

// The player's stored settings, one schema: every key, what kind of value it holds and the value
// a new configuration holds. Every read of a setting goes through it (the store's raw reader is
// this module's own), so a value that does not read as its kind gives that value in every window
// (and is noted once), and a window writes back what it read unless the user changed it.

#include <QString>
#include <QStringList>

#include <optional>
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
  const char *newValue; // what a new configuration holds, and what every reader uses for a
                        // missing or unreadable value
  // The example the configuration window shows, greyed, in an empty box; never stored or used.
  const char *placeholder = nullptr;
};

// Every key the player reads or writes, in the configuration file's order.
const std::vector<SettingColumn> &SettingsSchema();
// The column of key; a key outside the schema raises std::out_of_range.
const SettingColumn &SettingColumnOf(const QString &key);
// True when text reads as the column's kind.
bool SettingReads(const SettingColumn &column, const QString &text);

// The form value takes in the store (before a password's protection): the store's marker for a
// missing key ("ZRKDefault"), and any text that starts with the escape, go behind the escape, so
// every text a user types reads back as typed.
QString StoredText(const QString &value);
// The stored text of key as it stands, for writing back a value the user left alone. A missing
// key (or one holding the bare marker "ZRKDefault") gets the new value stored and returned; a
// password that cannot be read back gives the new value and stays stored as it is.
QString StoredSetting(const QString &key);
// The stored value of key when it reads as its kind; empty when it does not, and the key is
// noted (UnreadSettings) and logged once. A missing key reads as its new value, stored.
std::optional<QString> ReadSetting(const QString &key);
// ReadSetting, or the new value when the stored one does not read: what every window uses.
QString SettingValue(const QString &key);
// A flag through SettingValue: "True" is true.
bool SettingFlag(const QString &key);
// A port through SettingValue. The test-mode switch, the environment variable switchName holding
// a port number, takes the setting's place, so that tests and scripts/run reach the simulator.
int SettingPort(const QString &key, const char *switchName);
// Reads every key as ReadSetting does, but stores no missing one; then UnnamedSettings().
QStringList ReadEverySetting();
// The notes not yet named to the user, in the order they were met; they count as named now.
QStringList UnnamedSettings();
// "<key> (<stored value>)" of each key read so far that did not read as its kind, in the order
// they were met; each once ("<key> (cannot be read)" for a password: its stored text is not
// shown).
QStringList UnreadSettings();
// The box that names notes to the user: what the window then uses, and that they stay stored.
QString UnreadSettingsText(const QStringList &notes);
// Forgets the notes, as a new start of the program does (for the tests' fresh profiles).
void ForgetUnreadSettings();

} // namespace zrk

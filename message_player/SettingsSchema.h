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

// What a column holds, as the rule of all its readers: no column holds a control character
// (a line break, a tab), since every value goes on a protocol line, into a mail header or into
// the settings file's own lines.
enum class SettingKind {
  Text,     // any text on one line (the passwords: the data service's and POP's log-on lines)
  Host,     // the voice server: a host name or address as the mail and data services connect to
            // it and the mail addresses name it (plat::mail::isServerName), or nothing
  Mailbox,  // a mailbox number as every reader of one across the suite and the server takes it
            // (plat::net::checkMailboxNumber, worded by MailboxNumberRefusal), or nothing
  Address,  // an e-mail address in ASCII (the mail service asks no server for SMTPUTF8)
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
  // Where the user sets it: the configuration window's label ("Voice Server Name"); nullptr for
  // a key the window does not show.
  const char *caption = nullptr;
};

// Every key the player reads or writes, in the configuration file's order.
const std::vector<SettingColumn> &SettingsSchema();
// The column of key; a key outside the schema raises std::out_of_range.
const SettingColumn &SettingColumnOf(const QString &key);
// True when text reads as the column's kind.
bool SettingReads(const SettingColumn &column, const QString &text);
// Why the column's rule refuses text, a sentence naming the value by its caption; empty when it
// takes it. The configuration's OK shows it; every reader of a stored value takes a refused one
// as unreadable (ReadSetting).
QString SettingRefusal(const SettingColumn &column, const QString &text);
// Why text is no mailbox number (plat::net::checkMailboxNumber, the rule TLX's mailbox columns
// follow too); empty when it is one. what names the value in the sentence.
QString MailboxNumberRefusal(const QString &text, const QString &what);
// True when two mailbox numbers name one mailbox as the server compares them (case aside).
bool SameMailbox(const QString &a, const QString &b);

// The form value takes in the store (before a password's protection): the store's marker for a
// missing key ("ZRKDefault"), and any text that starts with the escape, go behind the escape, so
// every text a user types reads back as typed.
QString StoredText(const QString &value);
// The stored text of key as it stands, for writing back a value the user left alone. A missing
// key (or one holding the bare marker "ZRKDefault") gives the new value; a password that cannot
// be read back gives the new value and stays stored as it is.
QString StoredSetting(const QString &key);
// The stored value of key when it reads as its kind; empty when it does not, and the key is
// noted (UnreadSettings) and logged once. A missing key reads as its new value. No read stores
// anything: a start or a window reads without writing (so never waits for another program's
// lock); a value is stored when its user sets it.
std::optional<QString> ReadSetting(const QString &key);
// ReadSetting, or the new value when the stored one does not read: what every window uses.
QString SettingValue(const QString &key);
// What a window shows, the same as SettingValue: the configuration's boxes.
QString ShownSetting(const QString &key);
// A setting a road to the server needs: set (not empty), or only usable (readable; empty is
// taken, as a return address a send to mailboxes alone may leave empty).
struct NeededSetting {
  const char *key;
  bool mustBeSet = true;
};
// Why the road cannot go: each needed setting that is not set or holds a value that cannot be
// used, named as the configuration window names it, and where it is set ("File -
// Configuration"). Empty when every one can be used.
QString MissingSettings(const std::vector<NeededSetting> &needed);
// A flag through SettingValue: "True" is true.
bool SettingFlag(const QString &key);
// A port through SettingValue. The test-mode switch, the environment variable switchName holding
// a port number, takes the setting's place, so that tests and scripts/run reach the simulator.
int SettingPort(const QString &key, const char *switchName);
// Reads every key as ReadSetting does; then UnnamedSettings().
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

#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>

#include <functional>

namespace plat::settings {

// Registry keys kept as per-user files. A key below SOFTWARE of HKEY_LOCAL_MACHINE or
// HKEY_CURRENT_USER (the two are one per-user tree on Linux) is the file
//   $XDG_CONFIG_HOME/<key path below SOFTWARE>.ini
// with its subkeys in the folder of the same name, so the key
// SOFTWARE\Tamrik\Voice Processing\TLX is "$XDG_CONFIG_HOME/Tamrik/Voice Processing/TLX.ini".
// Key and value names are compared without regard to case, as the registry does; the files are
// written in the text form of a registry export and are private to the user (0600).
//
// The files are shared: by the copies of a program that run at once, and by whatever other
// program keeps a key there. Every change (a value set or deleted, a key made or deleted) takes
// one lock that all of them honour (settingsLockPath(), plat::fs::FileLock), reads the file again
// under it and writes back only the value it changes, every other line as it now stands, then
// puts the file in place whole (a rename), so a reader never sees half a file and no writer
// replaces a value another stored meanwhile.

using RegRoot = quint32;
inline constexpr RegRoot HKEY_CLASSES_ROOT = 0x80000000u;
inline constexpr RegRoot HKEY_CURRENT_USER = 0x80000001u;
inline constexpr RegRoot HKEY_LOCAL_MACHINE = 0x80000002u;
inline constexpr RegRoot HKEY_USERS = 0x80000003u;

// Result codes of the registry functions.
inline constexpr long ERROR_SUCCESS = 0;
inline constexpr long ERROR_FILE_NOT_FOUND = 2;  // no such key or value
inline constexpr long ERROR_ACCESS_DENIED = 5;   // cannot read or write; key has subkeys
inline constexpr long ERROR_INVALID_HANDLE = 6;  // the key is not open; root not kept here
inline constexpr long ERROR_LOCK_VIOLATION = 33; // another program held the settings lock
inline constexpr long ERROR_INVALID_PARAMETER = 87;
inline constexpr long ERROR_BADKEY = 1010; // a key path that cannot name a key

// Value types.
inline constexpr int REG_NONE = 0;
inline constexpr int REG_SZ = 1;
inline constexpr int REG_EXPAND_SZ = 2;
inline constexpr int REG_BINARY = 3;
inline constexpr int REG_DWORD = 4;

// A typed registry value.
struct RegValue {
  int type = REG_NONE;
  QString text;      // REG_SZ, REG_EXPAND_SZ
  quint32 dword = 0; // REG_DWORD
  QByteArray data;   // REG_BINARY and any other type

  static RegValue fromText(const QString &value);
  static RegValue fromDword(quint32 value);
  static RegValue fromBinary(const QByteArray &value, int type = REG_BINARY);

  bool operator==(const RegValue &other) const;

  // The text up to its first NUL (the whole text when it holds none).
  QString textUpToNul() const;
};

// An open key. Each operation reads or writes the key's file at once, so other processes
// see the change; nothing is cached between calls.
class RegKey {
public:
  RegKey() = default;

  // Opens an existing key: ERROR_FILE_NOT_FOUND when it does not exist.
  static long open(RegRoot root, const QString &path, RegKey &key);
  // Opens the key, creating it and any missing parents first.
  static long create(RegRoot root, const QString &path, RegKey &key);
  // Deletes a key that has no subkeys (ERROR_ACCESS_DENIED when it has).
  static long deleteKey(RegRoot root, const QString &path);

  // ERROR_FILE_NOT_FOUND when the value is missing; the value's type and data otherwise.
  long queryValue(const QString &name, RegValue &value) const;
  // Writes REG_SZ, REG_EXPAND_SZ, REG_DWORD or binary data; the name "" is the key's default
  // value. An existing value keeps the spelling of its name.
  long setValue(const QString &name, const RegValue &value);
  // Sets the value only when `when`, given the stored value (nullptr: none of that name) as the
  // file holds it under the lock, agrees: a value filled in for a missing one never replaces one
  // another process stored since it was found missing. *written tells whether it was set.
  long setValueWhen(const QString &name, const RegValue &value,
                    const std::function<bool(const RegValue *stored)> &when,
                    bool *written = nullptr);
  // Sets several values as one change: one lock, one write of the file, so they are stored all
  // together or (a result other than ERROR_SUCCESS) none of them. `when`, given each value's name
  // and stored value under the lock, may leave one as it stands; *written counts those set.
  long setValues(const QList<QPair<QString, RegValue>> &values,
                 const std::function<bool(const QString &name, const RegValue *stored)> &when = {},
                 int *written = nullptr);
  long deleteValue(const QString &name);
  void close();

  bool isOpen() const { return !m_file.isEmpty(); }
  QString filePath() const { return m_file; } // the file that holds the key's values
  QString keyName() const { return m_name; }  // e.g. "HKEY_LOCAL_MACHINE\SOFTWARE\..."

private:
  QString m_file;
  QString m_name;
};

// The lock every change to the settings files takes: "$XDG_CONFIG_HOME/selvane/settings.lock".
QString settingsLockPath();

// The words for a change refused with ERROR_LOCK_VIOLATION, naming the lock file held.
QString settingsHeldText();

// Whether a change to the key could be written now: takes the settings lock (one wait at most)
// and checks that the key's file, or the folder that would hold it, can be written. ERROR_SUCCESS,
// ERROR_LOCK_VIOLATION or ERROR_ACCESS_DENIED; nothing is written. A road that changes something
// else first (a server) asks this before it, so that a store refused afterwards is rare.
long checkKeyWritable(RegRoot root, const QString &path);

// How long a change waits for another program's settings lock (FileLock::kDefaultTimeoutMs);
// tests shorten it.
int settingsLockWaitMs();
void setSettingsLockWaitMs(int ms);

// Where a key's values are kept (the file need not exist); empty when the key has no place
// on Linux. Names are matched to existing keys without regard to case.
QString keyFilePath(RegRoot root, const QString &path);

} // namespace plat::settings

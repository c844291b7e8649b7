#pragma once

// HoxConfig.mdb, the configuration database shared by HoxClient and HoxConfig (SQLite under
// the .mdb name): tables Options (one row), Actions, Buttons (fifteen rows), Contacts and
// Positions (one row). Flags are stored as -1 (true) and 0 (false), switches as 1 and 0, and
// " " stands for no text. The columns, their ranges and a new configuration's values are in
// HoxConfigSchema.h, which the database is made from and every read goes through.

#include "platform/fs/FileLock.h"

#include <QString>
#include <QVariant>

#include <memory>

class QWidget;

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

// HoxConfig.mdb is written by both programs, which run at the same time: HoxClient stores its
// own columns (the login's, LoggingDetail, its windows' places) and may replace the whole file
// (File, Import); HoxConfig widens a column at its start and puts its working copy in the file's
// place. Each of them holds this lock (a lock file beside the database that both honour) from
// its read of the file to the end of its write, and takes copies of the file under it: no write
// of one lands in a file the other is replacing, no replacement puts back a file read before
// another's write, no copy is taken of a file half written. Raises plat::Error 75 when the lock
// cannot be had within its time-out, its description saying that another program holds the file
// and naming it (FileLock::heldText). One road (a program's end) waits for it once.
class ConfigDatabaseLock {
public:
  explicit ConfigDatabaseLock(const QString &database,
                              int timeoutMs = plat::fs::FileLock::kDefaultTimeoutMs);
  ConfigDatabaseLock(const ConfigDatabaseLock &) = delete;
  ConfigDatabaseLock &operator=(const ConfigDatabaseLock &) = delete;

private:
  plat::fs::FileLock m_lock;
};

// A window's road that stores into HoxConfig.mdb (HoxClient's login, its exit) takes the lock
// here, waiting at most ConfigLockWaitMs() with the window's events running (the program goes on
// meanwhile: calls, repaints; the window's close cuts the wait short): the lock, or null when
// another program kept it (or the wait was cut). The ConfigDatabaseLocks of the road's writes
// then nest in it, so the road waits once in all and never with its events stopped.
std::unique_ptr<plat::fs::FileLock> TakeConfigDatabaseLock(QWidget *window,
                                                           const QString &database);
// That wait, plat::fs::FileLock::kDefaultTimeoutMs; tests shorten it.
int ConfigLockWaitMs();
void SetConfigLockWaitMs(int ms);

// Which file a path names now (its device and inode), to tell whether a file opened earlier was
// replaced since; empty when there is none.
QString FileIdentity(const QString &path);

// The name of the system action, the first row of Actions.
inline const char *const kSystemActionName = "Send to My Voicemail";

} // namespace hox

#pragma once

// The e-mail settings loader of the main window: the mailbox's personal directory entries and
// mail accounts left in the cache ready for editing, and its nine canned replies.

class QObject;

namespace plat::db {
class Connection;
}

namespace tlx {

struct LoaderView;
class SettingsLoad;

// Fills gEmailRepliesLoaded and gEmailReplies, clears gbEmailRepliesChanged, and leaves
// tmpEmailDirectory, tmpEmailTextReplies and tmpAccounts in the cache. True when loaded.
bool DSGetEMailSettings(const LoaderView &view);
// Gives tmpEmailDirectory its unique key on UniqueID (new rows numbered by the table) and the
// columns Changed, New and Deleted, and tmpAccounts its column Changed, all False. False when
// tmpEmailDirectory could not be prepared; a missing tmpAccounts is passed over.
bool CloneEmailDirectory(plat::db::Connection &cn);
// The same step inside a load: on failure the cache is closed and "Unable to load Email Directory
// from Server." has been shown.
bool CloneEmailDirectory(SettingsLoad &load, plat::db::Connection &cn);
// The nine replies of gEmailRepliesLoaded from the open cache.
void LoadEmailReplies(const QObject *owner, plat::db::Connection &cn);

inline constexpr const char *kEmailDirectoryFailedText =
    "Unable to load Email Directory from Server.";

} // namespace tlx

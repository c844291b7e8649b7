#pragma once

// The notification settings loader of the main window and its readers: the mailbox's
// notification mode, time and number, the command file of its class of service, its nine rules,
// the advanced-settings flags and the server's list of notification command files.

class QObject;

namespace plat::db {
class Connection;
}

namespace tlx {

class clsDataServer;
struct LoaderView;

// Fills gNotifySettingsLoaded, gNotifySettings, gAdvSettings and gcolCFFiles. True when the
// settings were loaded; every failure has been told to the user.
bool DSGetUserNotifySettings(const LoaderView &view);
// The "*.cf" files of the server folder "cfiles" into a new gcolCFFiles, through a logged-on
// connection. True when the caller may go on.
bool GetCFFileList(clsDataServer &ds);
// CosNotifyFile of gNotifySettingsLoaded from the class of service in the open cache.
void LoadCOSCFFileName(plat::db::Connection &cn);
// The nine rules of gNotifySettingsLoaded from the open cache.
void LoadNotifyRules(const QObject *owner, plat::db::Connection &cn);

} // namespace tlx

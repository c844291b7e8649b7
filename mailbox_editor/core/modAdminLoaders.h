#pragma once

// The administrator's loaders of the main window: the e-mail master list (all mailboxes and all
// directory entries) and the subscriber list (all mailboxes, directory entries and classes of
// service) copied whole into the cache and prepared for editing.

class QObject;

namespace plat::db {
class Connection;
}

namespace tlx {

struct LoaderView;

// tmpMBXEXT and tmpEmailDirectory (prepared as by CloneEmailDirectory). True when loaded.
bool DSGetEMailMasterList(const LoaderView &view);
// tmpMBXEXT (with Changed and New), tmpEmailDirectory and tmpCOS; fills gcolCOSNames.
bool DSGetSubscribers(const LoaderView &view);
// gcolCOSNames from tmpCOS of the open cache, in order of NAME.
void LoadCOSLIst(const QObject *owner, plat::db::Connection &cn);

} // namespace tlx

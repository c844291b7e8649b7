#pragma once

// The locator settings loader of the main window: the mailbox's nine locator numbers with their
// rules, and its advanced-settings flags.

class QObject;

namespace plat::db {
class Connection;
}

namespace tlx {

struct LoaderView;

// Fills gLocatorEntriesLoaded, gLocatorEntries and gAdvSettings. True when loaded.
bool DSGetLocatorSettings(const LoaderView &view);
// The nine entries of gLocatorEntriesLoaded from the open cache.
void LoadLocatorNumbers(const QObject *owner, plat::db::Connection &cn);

} // namespace tlx

#pragma once

// The greeting loader of the main window: the fourteen recording slots of the mailbox from the
// recording files in its server folder, the schedules of its timed greetings and its
// advanced-settings flags. The recordings themselves are fetched by the greetings dialogs.

#include <QString>

namespace tlx {

class clsDataServer;
struct LoaderView;

// Fills gRecFilesLoaded, gRecFiles and gAdvSettings. True when loaded.
bool DSGetGreetings(const LoaderView &view);
// Lists the mailbox's recordings matching gstrMailbox + strFileSpec (".sig", ".gd?", ".gr?")
// through a logged-on connection and puts each into its slot of gRecFilesLoaded. False when the
// listing failed; the slots then stay as they were.
bool GetRecFileInfo(clsDataServer &ds, const QString &strFileSpec);
// The slot (1 to 14) of a recording file's extension and whether the name is the active form;
// 0 for a file that is no greeting.
int RecFileSlot(const QString &strExtension, bool &bActive);
// Deletes the mailbox's local greeting and signature copies.
void DeleteLocalGreetingFiles();

} // namespace tlx

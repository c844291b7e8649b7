#pragma once

// The editor's working copy of HoxConfig.mdb and its way back.

#include <QString>

namespace hoxcfg {

// Copies the configuration database over the working copy (private to the user). Raises
// plat::Error when it cannot.
void MakeConfigCopy(const QString &master, const QString &copy);

// Puts the working copy in the configuration database's place. The columns HoxClient writes
// (LoggingDetail, its windows' positions, the login's Extension, SBIPAddress, SBPort, SavePass
// and Password) are first taken from the current database, so a save never puts back older
// values; when SavePass was on as the copy was made (savePassWasOn) and the copy turned it off,
// the copy's SavePass 0 and Password " " stay. The
// new file is written beside the old, flushed and renamed over it: a failure leaves the old
// file whole and no journal behind, and raises plat::Error.
void SaveConfigCopy(const QString &copy, const QString &master, bool savePassWasOn);

} // namespace hoxcfg

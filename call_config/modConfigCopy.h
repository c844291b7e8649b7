#pragma once

// The editor's working copy of HoxConfig.mdb and its way back.

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace hoxcfg {

// A stamp of a file's content (a digest of its bytes); empty when it cannot be read.
QByteArray ConfigStamp(const QString &path);

// What the editor loaded: the configuration database's stamp as the working copy was made, and
// a file holding the working copy's rows as the load left them (before any edit of the user).
struct LoadedConfig {
  QByteArray stamp;
  QString base;
  bool known() const { return !stamp.isEmpty() && !base.isEmpty(); }
};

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
//
// When the configuration database changed since the load (loaded.stamp; another program's import,
// say), the working copy is not put in its place: only what the user changed (the working copy
// against loaded.base) is written onto the database as it now stands, the same new file rule
// applying. A change is written only where the database still holds what the editor loaded
// there: a row of Actions, Buttons or Contacts as a whole, a column of Options and Positions;
// the changes that find something else there are not written and are returned, named
// ("Options.HoldTimeOut", "Actions: Desk"), for the user to be told.
QStringList SaveConfigCopy(const QString &copy, const QString &master, bool savePassWasOn,
                           const LoadedConfig &loaded = {});

} // namespace hoxcfg

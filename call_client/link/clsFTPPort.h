#pragma once

// HoxClient's data-service client: an FTP client with the "DCMD" commands, made per task (the
// login's check, the configuration load's download, the caller-name downloads). The data service
// is at the switchboard's address on the standard FTP port (SUITE_FTP_PORT, 1 to 65535, names
// another, for the simulator). Errors raised keep the failing step's number and description.

#include "call_client/link/DataServiceLink.h"

#include <QObject>
#include <QString>

#include <functional>

namespace hox {

class clsFTPPort : public QObject, private DataServiceLink {
  Q_OBJECT
public:
  using ListingRow = DataServiceListingRow;

  explicit clsFTPPort(QObject *parent = nullptr);
  ~clsFTPPort() override;

  // True when the data service at Host accepts a logon as User with Pass; leaves no connection.
  bool LocateDataServer(const QString &User, const QString &Pass, const QString &Host);
  // Logs on as the own extension with the login password and makes sure the prompt folder
  // HOX/UserPrompts/<extension> exists. Raises plat::Error ("Error Logging on to DataServer").
  void Logon();
  // Logs off and lets the connection go. Raises what the goodbye raised (an answer out of step
  // there: the last exchange's answer may not have been its own), after the connection is gone.
  void Logoff();
  // Runs the four extract queries and downloads the server database to Temp/SysData.mdb.
  void GetSLSysData();
  // Lists CFiles/*.cf into rsCommandFiles (made anew with the one field "Name").
  void GetCommandFiles(plat::db::Recordset &rsCommandFiles);
  // Downloads a caller's recorded name (a server path with "\" separators) into a file of its
  // own (Temp/<base>.XXXXXX.vrec: another call's download of the same name may run meanwhile)
  // and converts it to Temp/<base>.wrec; on success strRecordingPath becomes that path. False on
  // any failure, including a path that would leave the data service's tree or Temp.
  bool func_bGetNameRecording(QString &strRecordingPath);

  // The values the class logs on with; by default the program-wide login.
  using DataServiceLink::host;
  using DataServiceLink::password;
  using DataServiceLink::setLogin;
  using DataServiceLink::setWindow;
  using DataServiceLink::user;

  // Closes the call window's name player when it holds the .wrec file about to be replaced.
  std::function<void(const QString &file)> closeNamePlayer;

  using DataServiceLink::listing;
  // The data service's port: SUITE_FTP_PORT when it holds a port number, else 21.
  using DataServiceLink::DataServicePort;
  // The server folder and file name of a recorded-name path, or false when the path is unsafe.
  static bool SplitRecordingPath(const QString &path, QString *folder, QString *fileName);
};

} // namespace hox

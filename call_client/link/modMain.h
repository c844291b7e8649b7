#pragma once

// HoxClient's program-wide state, one set per process, touched only by the user-interface
// thread. The start-up fills the paths; the login and the call window's configuration load
// fill the rest.

#include "platform/db/Connection.h"
#include "platform/db/Recordset.h"

#include <QString>

#include <memory>

class clsAudioTools;

namespace hox {

class frmConsole;

// Paths, without a trailing separator.
extern QString g_strAppPath; // the HOX shared folder (the programs' folder)
extern QString g_strTempPath;
extern QString g_strLogPath;
extern QString g_strSoundPath;
extern QString g_strPromptPath;
extern QString g_strConfigDB;
extern QString g_strSysDataDB;
extern QString g_strSBConnImage;
extern QString g_strSBNoConnImage;

extern bool g_bNodeClickByCode;
extern QString g_strPassword;
extern bool g_bLoggedIn;
extern int g_lngErrNumber;
extern QString g_strErrDescription;

// The log level (1 Standard, 2 Detailed, 3 Debug); set through SetLoggingDetail so that the
// log writer filters by it.
extern int g_lngLoggingDetail;
void SetLoggingDetail(int level);

// Written by the call window's configuration load.
extern int g_lngExtension;
extern int g_lngMailbox;
extern int g_lngSBPort;
extern int g_lngDaemonPort;
extern QString g_strSBIPAddress;
extern int g_lngHoldTimeOut;
extern int g_lngNoAnswerTimeOut;
extern bool g_bAutoMin;
extern bool g_bCIDAlways;
extern bool g_bRecordAlways;
extern bool g_bExpandDetails;
extern int g_lngAlertMode;
extern QString g_strInboundAlertWav;
extern QString g_strMissedAlertWav;
extern QString g_strDNDAlertWav;
extern QString g_strMessageAlertWav;
extern bool g_bMissedAlert;
extern bool g_bDNDAlert;
extern bool g_bMessageAlert;
extern int g_lngDNDAlertTimer;
extern bool g_bSoundDevice;
extern int g_lngDialRestriction;
extern std::unique_ptr<clsAudioTools> g_objAudioTools;

// In-memory copies, cut off from HoxConfig.mdb (Positions is written back at exit).
extern plat::db::Recordset g_rsActions;
extern plat::db::Recordset g_rsButtons;
extern plat::db::Recordset g_rsContacts;
extern plat::db::Recordset g_rsPositions;
extern plat::db::Recordset g_rsCommandFiles;
// Temp/SysData.mdb, open until exit, and the lists read from it.
extern plat::db::Connection g_cnSysData;
extern plat::db::Recordset g_rsTimeControls;
extern plat::db::Recordset g_rsMenus;
extern plat::db::Recordset g_rsExtensions;

// The console window, made by the start-up and released by the call window's unload.
extern frmConsole *g_frmConsole;

// Sets the paths on the HOX shared folder (plat::fs::hoxFolder() unless another is given).
void SetProgramPaths(const QString &appFolder = {});

// Puts every value above back to its start (tests run several programs' lives in one process).
void ResetProgramState();

// The program's title ("HOX Client") and build number, shown by the splash, wizard and About.
QString AppTitle();
void SetAppTitle(const QString &title);
int BuildNumber();

} // namespace hox

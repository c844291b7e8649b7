/*
 * Defines the program-wide state that modMain.h declares, together with the functions that fill it
 * and clear it. SetProgramPaths derives every path from one base folder and points the client log
 * at that folder's Logs. ResetProgramState puts each value back to the start value its definition
 * gives, so a second run in the same process begins as the first did. The title is kept in a
 * function-local static, which SetAppTitle overwrites and AppTitle reads back.
 */
#include "call_client/link/modMain.h"

#include "audio_media/clsAudioTools.h"
#include "call_client/link/frmConsole.h"
#include "call_client/link/modFileAccess.h"
#include "platform/fs/Folders.h"

namespace hox {

QString g_strAppPath;
QString g_strTempPath;
QString g_strLogPath;
QString g_strSoundPath;
QString g_strPromptPath;
QString g_strConfigDB;
QString g_strSysDataDB;
QString g_strSBConnImage;
QString g_strSBNoConnImage;

bool g_bNodeClickByCode = false;
QString g_strPassword;
bool g_bLoggedIn = false;
int g_lngErrNumber = 0;
QString g_strErrDescription;
int g_lngLoggingDetail = 1;

int g_lngExtension = 0;
int g_lngMailbox = 0;
int g_lngSBPort = 0;
int g_lngDaemonPort = 0;
QString g_strSBIPAddress;
int g_lngHoldTimeOut = 0;
int g_lngNoAnswerTimeOut = 0;
bool g_bAutoMin = false;
bool g_bCIDAlways = false;
bool g_bRecordAlways = false;
bool g_bExpandDetails = false;
int g_lngAlertMode = 0;
QString g_strInboundAlertWav;
QString g_strMissedAlertWav;
QString g_strDNDAlertWav;
QString g_strMessageAlertWav;
bool g_bMissedAlert = false;
bool g_bDNDAlert = false;
bool g_bMessageAlert = false;
int g_lngDNDAlertTimer = 0;
bool g_bSoundDevice = false;
// 99 is also the value ResetProgramState restores, so the two places must stay alike.
int g_lngDialRestriction = 99;
std::unique_ptr<clsAudioTools> g_objAudioTools;

plat::db::Recordset g_rsActions;
plat::db::Recordset g_rsButtons;
plat::db::Recordset g_rsContacts;
plat::db::Recordset g_rsPositions;
plat::db::Recordset g_rsCommandFiles;
plat::db::Connection g_cnSysData;
plat::db::Recordset g_rsTimeControls;
plat::db::Recordset g_rsMenus;
plat::db::Recordset g_rsExtensions;

frmConsole *g_frmConsole = nullptr;

namespace {
// A function-local static is built on its first use, so its start value does not depend on the
// order in which the globals of other files are constructed.
QString &appTitle() {
  static QString title = QStringLiteral("HOX Client");
  return title;
}
} // namespace

void SetLoggingDetail(int level) {
  g_lngLoggingDetail = level;
  // Going through here keeps the global and the log writer's filter level in step; assigning
  // g_lngLoggingDetail alone would leave the log filtering at the old level.
  ClientLog().setLevel(level);
}

void SetProgramPaths(const QString &appFolder) {
  // An empty argument selects plat::fs::hoxFolder(). A base folder "A" gives Temp "A/Temp", Logs
  // "A/Logs" and SysData "A/Temp/SysData.mdb".
  g_strAppPath = appFolder.isEmpty() ? plat::fs::hoxFolder() : appFolder;
  g_strTempPath = g_strAppPath + QStringLiteral("/Temp");
  g_strLogPath = g_strAppPath + QStringLiteral("/Logs");
  g_strSoundPath = g_strAppPath + QStringLiteral("/Sounds");
  g_strPromptPath = g_strAppPath + QStringLiteral("/Prompts");
  g_strConfigDB = g_strAppPath + QStringLiteral("/HoxConfig.mdb");
  // SysData.mdb sits under Temp, not beside HoxConfig.mdb.
  g_strSysDataDB = g_strTempPath + QStringLiteral("/SysData.mdb");
  // The status pictures are drawn by the program; these names only identify them.
  g_strSBConnImage = g_strAppPath + QStringLiteral("/SBConn.gif");
  g_strSBNoConnImage = g_strAppPath + QStringLiteral("/SBNoConn.gif");
  // Each call moves the log folder as well, so a later call with another base folder also
  // redirects logging.
  ClientLog().setLogsFolder(g_strLogPath);
}

void ResetProgramState() {
  g_bNodeClickByCode = false;
  g_strPassword.clear();
  g_bLoggedIn = false;
  g_lngErrNumber = 0;
  g_strErrDescription.clear();
  // Called through SetLoggingDetail so that the log writer also returns to level 1.
  SetLoggingDetail(1);
  g_lngExtension = g_lngMailbox = g_lngSBPort = g_lngDaemonPort = 0;
  g_strSBIPAddress.clear();
  g_lngHoldTimeOut = g_lngNoAnswerTimeOut = 0;
  g_bAutoMin = g_bCIDAlways = g_bRecordAlways = g_bExpandDetails = false;
  g_lngAlertMode = 0;
  g_strInboundAlertWav.clear();
  g_strMissedAlertWav.clear();
  g_strDNDAlertWav.clear();
  g_strMessageAlertWav.clear();
  g_bMissedAlert = g_bDNDAlert = g_bMessageAlert = false;
  g_lngDNDAlertTimer = 0;
  g_bSoundDevice = false;
  g_lngDialRestriction = 99;
  // Destroys the audio tools object, if one exists.
  g_objAudioTools.reset();
  g_rsActions = {};
  g_rsButtons = {};
  g_rsContacts = {};
  g_rsPositions = {};
  g_rsCommandFiles = {};
  g_rsTimeControls = {};
  g_rsMenus = {};
  g_rsExtensions = {};
  // The recordsets above are replaced by default-constructed ones; the SysData connection is
  // closed.
  g_cnSysData.close();
  // Only the pointer is cleared; the console window itself is not deleted here.
  g_frmConsole = nullptr;
  ClientLog().setActive(true);
}

QString AppTitle() {
  return appTitle();
}
void SetAppTitle(const QString &title) {
  appTitle() = title;
}
int BuildNumber() {
  return HOX_BUILD_NUMBER;
}

} // namespace hox

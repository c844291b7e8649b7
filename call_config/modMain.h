#pragma once

// HoxConfig's program-wide state and small services, touched only by the user-interface thread.
// The folders and the configuration database's path are the HOX shared folder's, the same as
// HoxClient's (hox::g_strAppPath, g_strTempPath, g_strLogPath, g_strSoundPath, g_strPromptPath,
// g_strConfigDB), and the login's flag and password are hox::g_bLoggedIn and hox::g_strPassword,
// which the login window writes; this process holds no HoxClient state, so they are HoxConfig's.

#include "call_client/link/HoxLogWriter.h"
#include "platform/db/Recordset.h"

#include <QDateTime>
#include <QString>
#include <QVariantMap>

#include <functional>
#include <memory>

class clsAudioTools;
class QWidget;

namespace hoxcfg {

class frmConfig;

// Temp/HoxConfig.mdb (the editor's working copy) and Temp/CfgSysData.mdb (the system extract).
extern QString g_strConfigCopyDB;
extern QString g_strCfgSysDataDB;
// The sound-device flag: False until the editor's load finds a wave output device.
extern bool g_bSoundDevice;
// The prompt hand-off text between the Prompts tab and the recorder.
extern QString PromptChangeState;
// The program-wide audio converter, made by Main and released by the editor's close.
extern std::unique_ptr<clsAudioTools> g_objAudioTools;
// The Positions row of the working copy, opened by the editor's load.
extern plat::db::Recordset g_rsPositions;
// The extension and switchboard address the data service is reached with (the General tab's
// boxes, set by the editor's load).
extern QString g_strExtension;
extern QString g_strSBIPAddress;
// The editor, while it exists.
extern frmConfig *g_frmConfig;

// HoxConfig's log writer (HoxCfg<yyyymmdd>.log in the Logs folder). It writes nothing until Main
// has made it active (the file-system object of the start-up).
hox::HoxLogWriter &ConfigLog();
void LogEvent(int source, int category, const QString &text, const QString &procedure,
              const QString &body = {});

// Sets the paths on the HOX shared folder (plat::fs::hoxFolder() unless another is given).
void SetProgramPaths(const QString &appFolder = {});
// Puts every value above back to its start (tests run several lives of the program).
void ResetProgramState();

// Window positions in the Positions row, in twips; failures are logged, never passed on.
void SaveFormPosition(QWidget *form, const QString &name);
void RestoreFormPosition(QWidget *form, const QString &name);
// The places this run's windows closed at (SaveFormPosition) as the working copy's Positions row
// holds them, by column; empty for a window that never closed.
QVariantMap FormPositionsPlaced();
// Writes those places into HoxConfig.mdb itself, column by column under the configuration's
// lock, leaving every other value as it stands: every window opens where it closed, whether the
// working copy that holds them is stored or not. Failures are logged, never passed on.
void StoreFormPositions(const QVariantMap &places);

// A local date and time as a Windows file time (100 ns since 1601, UTC), minutes only. The local
// time rules apply with their daylight saving. Raises plat::Error.
qint64 GetSysTimeAsFILETIME(const QDateTime &when);
// Dates a prompt file: its modification and access times become `when` (minutes only). Linux
// keeps no settable creation time. Raises plat::Error (-2147221404 when it cannot be opened).
void SetPromptDate(const QString &fileName, const QDateTime &when);
inline constexpr int kErrOpeningPrompt = -2147221404;

// The longest the store waits for the configuration's lock while another program holds it (that
// of every writer of HoxConfig.mdb, plat::fs::FileLock::kDefaultTimeoutMs); tests shorten it.
int StoreLockWaitMs();
void SetStoreLockWait(int ms);

// Hides the editor and unloads it (ending the program) after the delay (3000 ms).
void KillApp();
void SetKillAppDelay(int ms);
bool KillAppPending();

// The program's one end (a failed load's KillApp, a stop signal): every question and modal window
// open is closed first, answered as No or Cancel would answer it (so its answer does nothing),
// then the configuration window unloads, which ends the program (see plat::ui::ProgramEnd).
void RequestEnd(int code);
// SIGTERM, SIGINT, SIGHUP and SIGQUIT end the program through RequestEnd.
void EndOnStopSignals();

// How the process ends: by default the application's event loop is left with the code.
void SetProgramEnd(std::function<void(int)> end);
void EndProgram(int code);

} // namespace hoxcfg

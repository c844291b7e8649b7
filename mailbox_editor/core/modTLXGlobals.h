#pragma once

// Program-wide values of TLX. The start-up fills them from the settings, the login from the
// mailbox record; every window and dialog reads them from here.

#include "audio_media/clsAudioTools.h"

#include <QIcon>
#include <QPixmap>
#include <QString>
#include <QStringList>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>

namespace tlx {

class clsRegistry;

// The program's title: message boxes, the splash, the wizard and the About box show it.
inline constexpr const char *kAppTitle = "TLX";

extern std::unique_ptr<clsRegistry> gobjRegistry;
// The program's folder with a trailing separator: the local cache and downloaded recordings.
extern QString gstrAppPath;
extern QString gstrMailbox;
extern QString gstrPassword;
extern bool gbSavePassword;
// The server as the user gave it or discovery found it: host or address, optional ":port".
extern QString gstrServerIPAddress;
// What the data-service connection of the login uses, split from the server field.
extern QString gstrServerHost;
extern std::int32_t glngServerPort;
extern std::int32_t glngServerUDPPort;
extern bool gbLoginOK;
extern bool gbAdministrator;
extern bool gbEmailReader;
extern bool gbSoundDevice;
extern QString gstrFirstName;
extern QString gstrLastName;
extern QString gstrMailboxCaption;
extern std::unique_ptr<clsAudioTools> gobjAudioTools;
// Names of the fourteen recordings, indexes 1 to 14 (index 0 unused).
extern std::array<QString, 15> gstrGreetingNames;
// Filled by the notification and subscriber loaders; released when the main window closes.
extern std::unique_ptr<QStringList> gcolCFFiles;
extern std::unique_ptr<QStringList> gcolCOSNames;

// The program's name and icon, set once QApplication exists. No display name is set: Qt would
// append it to every window title, which must be the caption alone.
void SetUpApplication();

// The program's icon ("APPICON") and the splash picture ("TLXLOGO").
QIcon AppIcon();
QPixmap TLXLogo();
// The program's build (the revision, last part of its version).
QString BuildNumber();

// Ends TLX, the program's one end: ProgramEnding() is true at once; from the event loop, every
// question and modal window open is closed (answered as Cancel or No would answer it, so that
// its answer does nothing), then the main window unloads, the login window closes and the event
// loop is left. Callers return at once afterwards; main() does not enter its event loop when the
// program is already ending. intExitCode: 0 when the user chose to end, non-zero when the start
// was refused or failed (the highest asked for).
void EndProgram(int intExitCode = 0);
// SIGTERM, SIGINT, SIGHUP and SIGQUIT end TLX through its one end (the cache with the mailbox's
// data goes with the main window's unload).
void EndOnStopSignals();
// What TLX leaves of a session on every road out, the forced one (ProgramEnd::atForcedEnd)
// included: the changes whose outcome is not known are written to ERROR.LOG by name, and the
// cache with the mailbox's data is removed.
void LeaveNothingBehind();
bool ProgramEnding();
int ProgramExitCode();
// Tests watch the end instead of letting it close their windows.
void SetEndProgramHandler(std::function<void()> handler);
void ResetProgramEnding();

} // namespace tlx

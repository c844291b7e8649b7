#pragma once

// Program-wide values of TLX. The start-up fills them from the settings, the login from the
// mailbox record; every window and dialog reads them from here.

#include <QString>
#include <QStringList>

#include <array>
#include <cstdint>
#include <memory>

class clsAudioTools;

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
extern std::shared_ptr<clsAudioTools> gobjAudioTools;
// Names of the fourteen recordings, indexes 1 to 14 (index 0 unused).
extern std::array<QString, 15> gstrGreetingNames;
// Filled by the notification and subscriber loaders; released when the main window closes.
extern std::unique_ptr<QStringList> gcolCFFiles;
extern std::unique_ptr<QStringList> gcolCOSNames;

// The discovery broadcast address; a setting so tests and closed networks can point it elsewhere.
QString DiscoveryAddress();

} // namespace tlx

#pragma once

// HoxClient's hooks: UserData hands the logged-in password to HoxConfig (a peer of the same
// user only; "Unauthorized" before a login). Served over HooksServer as "hoxclient".

#include <QString>

namespace hox {

class clsClientHooks {
public:
  // g_strPassword once logged in, else "Unauthorized".
  static QString UserData();
};

// The hooks programs' names and the titles of their windows.
inline const char *const kClientHooksName = "hoxclient";
inline const char *const kConfigHooksName = "hoxconfig";
inline const char *const kClientWindowTitle = "Hoxline";
inline const char *const kConfigWindowTitle = "HOX Configuration Utility";

} // namespace hox

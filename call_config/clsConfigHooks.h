#pragma once

// HoxConfig's hooks: UserData hands the login's password to HoxClient (a peer of the same user
// only; "Unauthorized" before a login). Served over HooksServer as "hoxconfig".

#include <QString>

namespace hoxcfg {

class clsConfigHooks {
public:
  // The login password once logged in, else "Unauthorized".
  static QString UserData();
};

} // namespace hoxcfg

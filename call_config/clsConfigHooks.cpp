/*
 * Answers the UserData hook from HoxClient's login globals.
 */
#include "call_config/clsConfigHooks.h"

#include "call_client/link/modMain.h"

namespace hoxcfg {

QString clsConfigHooks::UserData() {
  return hox::g_bLoggedIn ? QString(hox::g_strPassword) : QStringLiteral("Unauthorized");
}

} // namespace hoxcfg

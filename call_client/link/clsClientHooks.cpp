/*
 * Returns the logged-in password, or "Unauthorized" before any login.
 */
#include "call_client/link/clsClientHooks.h"

#include "call_client/link/modMain.h"

namespace hox {

QString clsClientHooks::UserData() {
  return g_bLoggedIn ? g_strPassword : QStringLiteral("Unauthorized");
}

} // namespace hox

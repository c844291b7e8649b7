/*
 * Decides whether a text may be dialled by passing it unchanged to hox::config::IsDialString.
 */
#include "call_config/modPhoneNumbers.h"

#include "call_client/link/HoxConfigRules.h"

namespace hoxcfg {

bool IsValidDialString(const QString &text) {
  return hox::config::IsDialString(text);
}

} // namespace hoxcfg

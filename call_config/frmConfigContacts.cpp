// The ACH Contacts tab of frmConfig.

#include "call_config/frmConfig.h"

namespace hoxcfg {

void frmConfig::gridContacts_Click() {}

void frmConfig::wireContactsTab() {}

} // namespace hoxcfg

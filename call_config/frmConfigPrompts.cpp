// The Prompts tab of frmConfig.

#include "call_config/frmConfig.h"

namespace hoxcfg {

void frmConfig::flstPrompts_Click() {}

void frmConfig::UnloadRecorder() {}

void frmConfig::wirePromptsTab() {}

} // namespace hoxcfg

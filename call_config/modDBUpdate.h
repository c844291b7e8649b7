#pragma once

// The upgrade of HoxConfig.mdb that every start runs before any login: the Data column of
// Actions must be declared 100 characters wide (VARCHAR(100)).

namespace hoxcfg {

// Runs SizeActionData on the configuration database, then logs that the check is complete.
void ApplyDBFixes();
// Widens or narrows Actions.Data to 100 characters, keeping every row's values. The table is
// rebuilt in one transaction, its rows copied by their key, so a failure leaves it whole.
// Every outcome is logged; nothing is raised.
void SizeActionData();

} // namespace hoxcfg

#pragma once

// Joins the e-mail and administration windows of this folder to the main window's entries: each
// opens after its entry's loader has returned True.

namespace tlx {

// E-mail Reader Settings, and the administrator's lists.
void AddEmailAdminDialogs();

} // namespace tlx

#pragma once

// Joins the administrator's two list windows to the main window's Administrator menu: each
// opens after its entry's loader has returned True. The menu itself shows only for an
// administrator.

namespace tlx {

// Email Master List and Subscriber List.
void AddAdminDialogs();

} // namespace tlx

#pragma once

// Joins the settings dialogs of this folder to the main window's entries: each opens after its
// entry's loader has returned True (the name and password dialog needs no loader).

namespace tlx {

// Name & Password, Greetings, Notification Settings and Locator Numbers.
void AddSettingsDialogs();

} // namespace tlx

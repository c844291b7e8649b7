#pragma once

// The windows the main window's entries open. The core holds the entries and their loaders; the
// folders that hold the windows register them here at start (AddSettingsDialogs for the settings
// dialogs, AddEmailAdminDialogs for the e-mail and administration windows). An entry with no
// window registered says so instead of loading anything.

#include "mailbox_editor/core/frmMain.h"

#include <QString>

namespace tlx {

enum class MainEntry {
  NameAndPassword,      // Command2(0), mnuUser(0): dlgEditName
  Greetings,            // Command2(1), mnuUser(1): dlgEditGreetings
  NotificationSettings, // Command2(2), mnuUser(2): dlgNotify
  LocatorNumbers,       // Command2(3), mnuUser(3): dlgLocatorNumbers
  EmailReaderSettings,  // Command2(4), mnuUser(4): dlgEMailContacts
  EmailMasterList,      // mnuAdmin(0): dlgMasterEmails
  SubscriberList,       // mnuAdmin(1): dlgEditSubscribers
};

// Sets the window the entry shows modally once its loader has returned True (an empty function
// takes it away again). Typically: RegisterMainDialog(MainEntry::SubscriberList,
// [](frmMain &frm) { dlgEditSubscribers dlg(&frm); dlg.exec(); });
void RegisterMainDialog(MainEntry entry, frmMain::Dialog dialog);

// True when a window is registered for the entry.
bool HasMainDialog(MainEntry entry);

// The entry's name as the user sees it, without access keys ("E-mail Reader Settings").
QString MainEntryName(MainEntry entry);

// The message an entry without a window shows.
QString MainEntryMissingMessage(MainEntry entry);

} // namespace tlx

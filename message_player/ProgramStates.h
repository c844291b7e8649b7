#pragma once

// Every state ZRKPlayer can be in, start-up included, and the ends that leave each (besides a
// stop signal, which leaves every one through the program's one end: what is open closes, the
// window unloads, the run folder goes). The end matrices walk this list; the README's table of
// ends follows it.

#include "platform/ui/ProgramStates.h"

namespace zrk {

inline constexpr plat::ui::ProgramState kProgramStates[] = {
    // The start-up: before the player's window runs.
    {"ConfigurationAlone", "the configuration alone (\"/C\")", true, "frmConfig", "", 0, 0},
    {"Unloading", "\"unloading\" (the configuration alone closed)", true, "MsgBox", "unloading",
     plat::ui::kEndsOfAFinalBox, 0},
    {"MissingSoundDevice", "\"Missing Sound Device\" (no sound board)", true, "MsgBox",
     "No sound board detected.", 0, 0},
    {"CannotLoadMessage", "\"Cannot Load Message: ...\" (a message file that does not load)", true,
     "MsgBox", "Cannot Load Message: ", 0, 0},
    {"CannotLoadFile", "\"Cannot Load File: ...\" (a message file that does not load)", true,
     "MsgBox", "Cannot Load File: ", plat::ui::kEndsOfAFinalBox, 1},
    // The running player: a new message or a message played, and what opens over it.
    {"NewMessage", "a new message, nothing recorded (its close asks nothing)", true, "frmMain", "",
     plat::ui::EndClose, 0},
    {"CancelMessage", "\"Do you want to cancel the current message?\" (the window's close)", false,
     "MsgBox", "Do you want to cancel the current message?", 0, 0},
    {"DeleteOnServer", "\"Delete Message on Voice Server?\"", false, "MsgBox",
     "Delete Message on Voice Server?", 0, 0},
    {"ReplyToMailbox", "\"Reply to MailBox ... ?\"", false, "MsgBox", "Reply to MailBox ", 0, 0},
    {"ForwardMessage", "\"Forward Message\" (no preamble)", false, "MsgBox", "Forward Message", 0,
     0},
    {"SendMessage", "\"Send Message\" (may already have been delivered)", false, "MsgBox",
     "Send Message", 0, 0},
    {"AttachText", "Attach Text to Message (to an e-mail address)", false, "frmAttachText", "", 0,
     0},
    {"MailboxList", "the To window (mailbox list)", false, "frmMailboxList", "", 0, 0},
    {"Configuration", "Configuration (File > Configuration)", false, "frmConfig", "", 0, 0},
    {"About", "About", false, "frmAbout", "", 0, 0},
};

// Every wait of ZRKPlayer that only reads (see plat::ui::ReadOnlyWait): Escape, the window's close
// and a stop signal leave each at once (the To window's Cancel too). The waits matrix walks this
// list; the README's table of waits follows it.
inline constexpr plat::ui::ReadOnlyWait kReadOnlyWaits[] = {
    {"CheckList", "Check Names, fetching the mailbox list", "frmMain", "DCMD", true, false},
    {"SendList", "Send, fetching the mailbox list to resolve the To box (before anything is sent)",
     "frmMain", "DCMD", true, false},
    {"ToList", "the To key, fetching the mailbox list before the To window opens", "frmMain",
     "RETR", true, false},
    {"RefreshList", "the To window's Refresh List", "frmMailboxList", "RETR", true, true},
};

} // namespace zrk

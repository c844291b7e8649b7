/*
 * Constant tables of the program's states and of its read-only waits, for the end and wait
 * matrices to walk in their order, with the README's tables following them. Each state row gives a
 * key, a description, whether it belongs to start-up, the window class that shows it, the text it
 * shows, the set of ends that leave it, and a trailing number. Each wait row gives a key, a
 * description, its window class, the kind of request it waits on (a broadcast, a DCMD SQL SELECT,
 * a LIST or a RETR) and two flags. A new entry goes in its place in order: start-up entries first,
 * then the main window and what opens over it.
 */
#pragma once

// Every state TLX can be in, start-up included, and the ends that leave each (besides a stop
// signal, which leaves every one through the program's one end, EndProgram). The end matrices
// walk this list; the README's table of ends follows it.

#include "platform/ui/ProgramStates.h"

namespace tlx {

// The start-up flag is true from AlreadyRunning through UnableToLoginWizard and false from Main
// on. A message box's text is only the opening of its message, as with "ExecuteDCMD: Err=" or "The
// Server IP Address " (trailing space kept), because the box adds the rest; a plain window's text
// is empty, or the status line it shows, such as "Connecting to server...". AlreadyRunning and
// LocatingError, the two boxes that end the program, are the only rows with kEndsOfAFinalBox and
// the only ones whose trailing number is 1.
inline constexpr plat::ui::ProgramState kProgramStates[] = {
    // The start-up: before the main window.
    {"AlreadyRunning", "\"Application Already Running\" (another TLX of the user runs)", true,
     "MsgBox", "TLX Already Running.", plat::ui::kEndsOfAFinalBox, 1},
    {"Splash", "the splash (its first 3 seconds)", true, "frmSplash", "", 0, 0},
    {"MissingSoundDevice", "\"Missing Sound Device\" (no sound board)", true, "MsgBox",
     "No sound board detected.", 0, 0},
    {"FirstStartWizard", "the Setup Wizard of the first start (no mailbox stored)", true,
     "frmWizard", "", plat::ui::kEndsOfALeavingWindow, 0},
    {"Login", "the login window, waiting for Login", true, "frmLogin", "Waiting for Login Command",
     plat::ui::kEndsOfALeavingWindow, 0},
    {"LoginBlankWizard", "Login with the mailbox left blank: the Setup Wizard over the login", true,
     "frmWizard", "", plat::ui::kEndsOfALeavingWindow, 0},
    {"SwitchboardSearch", "Login's switchboard search (the server field left blank)", true,
     "frmLogin", "Auto-Detecting Switchboard", plat::ui::EndClose, 0},
    {"NotFound", "\"Selvane/Switchboard Could Not be Found, Try Again!\"", true, "MsgBox",
     "Selvane/Switchboard Could Not be Found, Try Again!", 0, 0},
    {"NotFoundWizard", "the Setup Wizard after \"Could Not be Found\"", true, "frmWizard", "",
     plat::ui::kEndsOfALeavingWindow, 0},
    {"LocatingError",
     "\"Application Error Locating Switchboard ... Program Terminating!\" (the search cannot be "
     "sent: \"Network is unreachable\")",
     true, "MsgBox", "Application Error Locating Switchboard", plat::ui::kEndsOfAFinalBox, 1},
    {"BadPort",
     "\"Invalid Login Data\": the Server IP Address is not a server address (a port that is "
     "not a number)",
     true, "MsgBox", "The Server IP Address ", 0, 0},
    {"LogOnCheck", "Login's log-on check (the server silent)", true, "frmLogin",
     "Connecting to server...", plat::ui::EndClose, 0},
    {"CommandError", "\"ExecuteDCMD: Err=...\" (the mailbox's record refused)", true, "MsgBox",
     "ExecuteDCMD: Err=", 0, 0},
    {"MailboxError", "\"Error logging into mailbox=...\"", true, "MsgBox",
     "Error logging into mailbox=", 0, 0},
    {"UnableToLogin", "\"Unable to login.\" (a wrong password)", true, "MsgBox", "Unable to login.",
     0, 0},
    {"UnableToLoginWizard", "the Setup Wizard after \"Unable to login.\"", true, "frmWizard", "",
     plat::ui::kEndsOfALeavingWindow, 0},
    // The main window and what opens over it.
    {"Main", "the main window", false, "frmMain", "", plat::ui::EndClose, 0},
    {"About", "About", false, "frmAbout", "", 0, 0},
    {"EditName", "Name & Password", false, "dlgEditName", "", 0, 0},
    {"EditGreetings", "Signatures & Greetings", false, "dlgEditGreetings", "", 0, 0},
    {"DeleteGreeting", "\"Are you sure you want to delete ...?\" (a signature or greeting)", false,
     "MsgBox", "Are you sure you want to delete ", 0, 0},
    {"Notify", "Notification Settings", false, "dlgNotify", "", 0, 0},
    {"LocatorNumbers", "Locator Numbers", false, "dlgLocatorNumbers", "", 0, 0},
    {"EmailContacts", "E-mail Reader Settings", false, "dlgEMailContacts", "", 0, 0},
    {"MasterEmails", "Email Master List", false, "dlgMasterEmails", "", 0, 0},
    {"Subscribers", "Subscriber List", false, "dlgEditSubscribers", "", 0, 0},
    {"DeleteSubscriber", "\"Are you sure you want to delete subscriber ...?\"", false, "MsgBox",
     "Are you sure you want to delete subscriber ", 0, 0},
    {"ProceedSubscribers",
     "\"You are about to update/delete ... Proceed?\" (Subscriber List's Done)", false, "MsgBox",
     "You are about to update/delete ", 0, 0},
};

// Every wait of TLX that only reads (see plat::ui::ReadOnlyWait): Escape, the window's close and a
// stop signal leave each at once. The waits matrix walks this list; the README's table of waits
// follows it.
inline constexpr plat::ui::ReadOnlyWait kReadOnlyWaits[] = {
    {"LoginSearch", "Login's switchboard search (the server field left blank)", "frmLogin",
     "broadcast", true, false},
    {"LoginCheck", "Login's log-on check (the mailbox's records and the cache)", "frmLogin",
     "DCMD SQL SELECT", true, false},
    {"LoadGreetings", "Signatures & Greetings, loading (the greetings listed)", "frmMain", "LIST",
     true, false},
    {"LoadNotify", "Notification Settings, loading", "frmMain", "DCMD SQL SELECT", true, false},
    {"LoadLocator", "Locator Numbers, loading", "frmMain", "DCMD SQL SELECT", true, false},
    {"LoadEmail", "E-mail Reader Settings, loading", "frmMain", "DCMD SQL SELECT", true, false},
    {"LoadMasterList", "Email Master List, loading", "frmMain", "DCMD SQL SELECT", true, false},
    {"LoadSubscribers", "Subscriber List, loading", "frmMain", "DCMD SQL SELECT", true, false},
    {"GreetingPlay", "Signatures & Greetings, Play's download of the greeting", "dlgEditGreetings",
     "RETR", true, false},
    {"AdvGreetingPlay", "Advanced Greetings, Play's download of the greeting", "dlgAdvGreetings",
     "RETR", true, false},
};

} // namespace tlx

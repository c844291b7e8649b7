#pragma once

// Every state HoxClient can be in, start-up included, and the ends that leave each (besides a
// stop signal, which leaves every one through the program's one end: before the call window the
// login and its boxes close; once it runs, the call window unloads). The end matrices walk this
// list; the README's table of ends follows it.

#include "platform/ui/ProgramStates.h"

namespace hox {

inline constexpr plat::ui::ProgramState kClientStates[] = {
    // The start-up: before the call window.
    {"AlreadyRunning", "\"Application Already Running\" (another HoxClient at its login)", true,
     "MsgBox", "HOX Already Running.", plat::ui::kEndsOfAFinalBox, 0},
    {"LoggingError", "\"Critical Error with the Logging System ...\" (its folder cannot be made)",
     true, "MsgBox", "Critical Error with the Logging System", 0, 0},
    {"StartUpError",
     "\"Application Error! ... Program Terminating!\" (the HOX folder cannot be made, say)", true,
     "MsgBox", "Application Error!", plat::ui::kEndsOfAFinalBox, 1},
    {"Splash", "the splash (under the login window until the call window comes)", true, "frmSplash",
     "", 0, 0},
    {"ConfigurationValues", "\"These settings of the configuration hold no value ...\"", true,
     "MsgBox", "These settings of the configuration hold no value", 0, 0},
    {"FirstStartWizard", "the Setup Wizard of the first start (no extension stored)", true,
     "frmWizard", "", plat::ui::kEndsOfALeavingWindow, 0},
    {"Login", "the login window, waiting for Login", true, "frmLogin", "Waiting for Login Command",
     plat::ui::kEndsOfALeavingWindow, 0},
    {"MissingLoginData", "\"Extension Must be Entered!\" (or the password)", true, "MsgBox",
     "Extension Must be Entered!", 0, 0},
    {"SwitchboardSearch", "Login's switchboard search (the address left blank)", true, "frmLogin",
     "Auto-Detecting Switchboard", plat::ui::EndClose, 0},
    {"NotResponding", "\"Switchboard is Not Responding, Try Again!\"", true, "MsgBox",
     "Switchboard is Not Responding, Try Again!", 0, 0},
    {"LocatingError",
     "\"Application Error Locating Switchboard ... Program Terminating!\" (the search cannot be "
     "sent: \"Network is unreachable\")",
     true, "MsgBox", "Application Error Locating Switchboard", plat::ui::kEndsOfAFinalBox, 1},
    {"BadPort",
     "\"Invalid Login Data\": the Switchboard IP Address is not a server address (a port that is "
     "not a number)",
     true, "MsgBox", "The Switchboard IP Address ", 0, 0},
    {"SwitchboardCheck", "Login's check with the switchboard (the switchboard silent)", true,
     "frmLogin", "Connected to Switchboard", plat::ui::EndClose, 0},
    {"InvalidPassword", "\"Invalid Password!\"", true, "MsgBox", "Invalid Password!", 0, 0},
    {"FailedToConnect", "\"Failed to Connect to Switchboard!\" (nothing listens there)", true,
     "MsgBox", "Failed to Connect to Switchboard!", 0, 0},
    {"DataServerCheck", "Login's check with the data service (the data service silent)", true,
     "frmLogin", "Login Successful", plat::ui::EndClose, 0},
    {"DataServerNotResponding", "\"DataServer is Not Responding, Try Again!\"", true, "MsgBox",
     "DataServer is Not Responding, Try Again!", 0, 0},
    {"PortInUse",
     "\"Port in Use\" (Login: another program listens on the desk's port; the login stays)", true,
     "MsgBox", "Port ", 0, 0},
    {"LoginConfigurationInUse",
     "\"Configuration in Use\" (Login: another program holds HoxConfig.mdb past the wait, the "
     "login not stored; the login stays)",
     true, "MsgBox", "Another program holds", 0, 0},
    // The running program: the call window and what opens over it.
    {"CallWindow", "the call window (its close asks \"Exit Hoxline?\")", false, "frmMain", "", 0,
     0},
    {"ExitHoxline", "\"Exit Hoxline?\" (the call window's close)", false, "MsgBox",
     "You have chosen to exit the Hox Client.", plat::ui::EndNo, 0},
    {"ExtensionInUse", "\"Extension In Use\" (the link lost, another took the extension)", false,
     "MsgBox", "Extension In Use", 0, 0},
    {"ExportFolder", "Export Configuration's folder", false, "FolderPicker", "", 0, 0},
    {"ImportFolder", "Import Configuration's folder", false, "FolderPicker", "", 0, 0},
    {"ImportNotDone",
     "\"Import Configuration\": another program holds HoxConfig.mdb past the wait, nothing "
     "imported (the program goes on)",
     false, "MsgBox", "Import Configuration", 0, 0},
    {"ExitNotKept",
     "\"Exit Hoxline\": another program holds HoxConfig.mdb past the wait, the logging level "
     "and the windows' places not kept (the user's exit, the link and the listener already ended)",
     false, "MsgBox", "Exit Hoxline", plat::ui::kEndsOfAFinalBox, 0},
    {"ListenerNotice", "\"The Hox Client cannot listen ...\"", false, "MsgBox",
     "The Hox Client cannot listen", 0, 0},
    {"Picker", "the transfer picker (frmInteractive)", false, "frmInteractive", "", 0, 0},
    {"NothingToDial", "\"The phone number holds nothing to dial.\" (over the picker)", false,
     "MsgBox", "The phone number holds nothing to dial.", 0, 0},
};

// Every wait of HoxClient that only reads (see plat::ui::ReadOnlyWait): Escape, the window's close
// and a stop signal leave each at once. The waits matrix walks this list; the README's table of
// waits follows it.
inline constexpr plat::ui::ReadOnlyWait kReadOnlyWaits[] = {
    {"SwitchboardSearch", "Login's switchboard search (the address left blank)", "frmLogin",
     "broadcast", true, false},
    {"SwitchboardConnect", "Login's connection attempt (the switchboard drops its packets)",
     "frmLogin", "connect", true, false},
    {"SwitchboardCheck", "Login's log-in check with the switchboard (4030 sent, no answer)",
     "frmLogin", "4030", true, false},
    {"DataServerCheck", "Login's log-on check with the data service", "frmLogin", "PASS", true,
     false},
    {"SystemDatabase", "the call window's load, downloading the system database", "frmMain", "RETR",
     false, false},
    {"CallerName", "a caller's recorded name, downloading beside the calls", "frmMain", "RETR",
     false, false},
};

} // namespace hox

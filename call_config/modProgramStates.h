#pragma once

// Every state HoxConfig can be in, start-up included, and the ends that leave each (besides a
// stop signal, which leaves every one through the program's one end, RequestEnd: before the
// configuration window the login and its boxes close; once it runs, the window unloads). Its
// login window, wizard and their boxes are HoxClient's own (hox::kClientStates lists them all).
// The end matrices walk this list; the README's table of ends follows it.

#include "platform/ui/ProgramStates.h"

namespace hoxcfg {

inline constexpr plat::ui::ProgramState kProgramStates[] = {
    // The start-up: before the configuration window.
    {"AlreadyRunning", "\"Application Already Running\" (another HoxConfig at its login)", true,
     "MsgBox", "HOX Already Running.", plat::ui::kEndsOfAFinalBox, 0},
    {"LoggingError", "\"Critical Error with the Logging System ...\" (its folder cannot be made)",
     true, "MsgBox", "Critical Error with the Logging System", 0, 0},
    {"StartUpError",
     "\"Application Error! ... Program Terminating!\" (the HOX folder cannot be made, say)", true,
     "MsgBox", "Application Error!", plat::ui::kEndsOfAFinalBox, 1},
    {"Splash", "the splash (under the login window until the configuration window comes)", true,
     "frmSplash", "", 0, 0},
    {"FirstStartWizard", "the Setup Wizard of the first start (no extension stored)", true,
     "frmWizard", "", plat::ui::kEndsOfALeavingWindow, 0},
    {"Login", "the login window, waiting for Login", true, "frmLogin", "Waiting for Login Command",
     plat::ui::kEndsOfALeavingWindow, 0},
    // The configuration window and what opens over it.
    {"Config", "the configuration window", false, "frmConfig", "", plat::ui::EndClose, 0},
    {"ConfirmDeletion", "\"Confirm Deletion\" (Delete Prompt)", false, "MsgBox", "Confirm Deletion",
     0, 0},
    {"Recorder", "the recorder (New Prompt)", false, "frmRecord", "", 0, 0},
    // The recorder's opening: its boxes come before the recorder shows.
    {"RecordingKept",
     "\"Recording Kept\" (New Prompt offers a recording a failed save kept; the recorder opens "
     "after it)",
     false, "MsgBox", "Recording Kept", 0, 0},
    {"KeptRecordingDamaged",
     "\"Kept Recording Damaged\" (New Prompt finds the kept recording it would offer holds no "
     "sound: let it go?; the recorder opens after it)",
     false, "MsgBox", "Kept Recording Damaged", 0, 0},
    {"LetKeptRecordingGo",
     "\"Let Kept Recording Go\" (the recorder's Cancel or close box while it holds a kept "
     "recording: let it go?)",
     false, "MsgBox", "Let Kept Recording Go", 0, 0},
    {"RecorderSoundDeviceError",
     "\"Sound Device Error\" (New Prompt, the sound device gone since the start)", false, "MsgBox",
     "Sound Device Error", 0, 0},
    {"RecorderFileSystemError",
     "\"File System Error\" (New Prompt, the last NewPrompt.wav cannot be deleted)", false,
     "MsgBox", "File System Error", 0, 0},
    {"PromptExists", "\"Prompt Already Exists\" (the recorder's Save)", false, "MsgBox",
     "Prompt Already Exists", 0, 0},
    {"DeletionConfirmation", "\"Deletion Confirmation\" (Delete Action, the action in use)", false,
     "MsgBox", "Deletion Confirmation", 0, 0},
    {"PromptsNotLoaded", "\"Prompts Not Loaded\" (the start's offer to delete them)", false,
     "MsgBox", "Prompts Not Loaded", 0, 0},
    {"RecordingsKept", "\"Recordings Kept\" (the load names recordings kept from a failed save)",
     false, "MsgBox", "Recordings Kept", 0, 0},
    {"ConfigurationHeld",
     "\"Another program is using the configuration ... Close without storing them?\" (a close "
     "after Apply while another program holds HoxConfig.mdb)",
     false, "MsgBox", "Another program is using the configuration", 0, 0},
    {"KeepAsStored", "\"... as stored, outside ... Keep it as it is?\" (Done)", false, "MsgBox",
     "The ", 0, 0},
    {"OpenConfigurationInUse",
     "\"Configuration in Use\" (the load: another program holds HoxConfig.mdb past the wait; "
     "Retry opens it, Cancel ends the start)",
     false, "MsgBox", "Configuration in Use",
     plat::ui::EndCancel | plat::ui::EndClose | plat::ui::EndEscape, 1},
    {"StoreConfigurationInUse",
     "\"Configuration in Use\" (Done: another program took HoxConfig.mdb while its question was "
     "open; Retry stores, Cancel closes without storing)",
     false, "MsgBox", "Configuration in Use",
     plat::ui::EndCancel | plat::ui::EndClose | plat::ui::EndEscape, 0},
};

// Every wait of HoxConfig that only reads (see plat::ui::ReadOnlyWait): Escape, the window's close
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
    {"HandOverCheck",
     "the log-on check of the login HoxClient handed over, with the data service (only the "
     "splash is up)",
     "frmSplash", "PASS", false, false},
    {"StartDownloads",
     "the editor's load, downloading the system database, the command files and the prompts "
     "(only the splash is up)",
     "frmConfig", "RETR", false, false},
};

} // namespace hoxcfg

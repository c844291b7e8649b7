#pragma once

#include "call_client/link/HoxLogWriter.h"

#include <QDate>
#include <QString>
#include <QUrl>

#include <functional>

class QObject;
class QWidget;

namespace hox {

// HoxClient's log writer, program-wide: its level is the logging detail chosen in the Setup
// menu, its calls-today counter the one the status bar shows, its console sink the console
// window (frmConsole::WriteConsoleLine). The start-up sets it up before the first line.
HoxLogWriter &ClientLog();

// Appends one line to the day's HOX log (HoxLogWriter::LogEvent of ClientLog()).
void LogEvent(int source, int category, int connectionId, const QString &text,
              const QString &procedure, const QString &body, int level);

// Run once at start-up: deletes "HoxC*.log" files of the Logs folder (HoxConfig's included)
// dated more than 60 days before today, and the caller-name recordings "*.?rec" of the Temp
// folder; every failure is logged and the clean-up goes on.
void LogCleanup();
// The same on a given writer, Temp folder and day (tests).
void LogCleanup(HoxLogWriter &log, const QString &tempFolder, const QDate &today);

// What the configuration export and import need of the call window (set by the window).
struct ConfigTransferHooks {
  // PauseComm of the call window; raises plat::Error when a link cannot be paused or resumed.
  std::function<void(bool)> pauseComm;
  // Closes the call window by program (no question), which ends HoxClient.
  std::function<void()> closeMainWindow;
};
void SetConfigTransferHooks(const ConfigTransferHooks &hooks);
// Asks for the folder that stands for the removable disc (title, folder to start in); empty when
// the user cancels. Unset: the desktop's folder dialog (tests set their own).
void SetConfigFolderPicker(std::function<QString(const QString &, const QString &)> picker);

// Export: HoxConfig.mdb and the Sounds folder into a folder the user picks (drive A: has no
// form here), which must have 1,200,000 bytes free; the folder dialog comes back until it has.
void ExportConfig(QWidget *window);
// Import: HoxConfig.mdb and Sounds from a folder the user picks over the local ones, then the
// program ends. The file must be a configuration database (the five tables) before anything is
// replaced, and it replaces the local one atomically, so a wrong file or a failure midway
// leaves the old database whole.
void ImportConfig(QWidget *window);

// The first mounted removable medium's folder (under /media or /run/media), else the home
// folder: where the folder dialog starts.
QString RemovableMediaFolder();
// True when path is an SQLite database holding every table and column of HoxConfig.mdb's schema.
bool IsConfigDatabase(const QString &path);
// Raises plat::Error (3317) naming the values of a configuration database that the rules of
// HoxConfig.mdb's values refuse (HoxConfigRules.h): the import takes in only what the editor
// would store. Prompts are checked by their names only.
void RefuseUnstorableValues(const QString &path);
// A consistent copy of an SQLite database (SQLite's own copy of a closed, journal-free image),
// written beside the target, flushed and renamed over it; the target is private to the user.
// Raises plat::Error and leaves the target as it was on any failure.
void CopyDatabaseFile(const QString &source, const QString &target);

// Opens a file with the desktop's handler through xdg-open and tells `done`, while `context`
// lives, whether the desktop could: xdg-open's exit status, known when it ends (where the desktop
// has no launcher of its own, once the handler has ended), so a handler that cannot start (one
// needing a terminal there is none of, say) counts as not opened. Without xdg-open Qt's desktop
// services answer. Tests set their own opener, which answers at once.
void OpenWithDesktop(const QUrl &url, QObject *context, std::function<void(bool opened)> done);
void SetDesktopOpener(std::function<bool(const QUrl &)> opener);

} // namespace hox

#pragma once

#include <QString>

#include <optional>

namespace plat::fs {

// The user's XDG base folders, read from the environment at each call (with the standard
// defaults below HOME when a variable is unset, empty or not absolute). runtimeFolder() is
// XDG_RUNTIME_DIR, or a private folder below cacheHome() when there is none.
QString configHome();
QString dataHome();
QString cacheHome();
QString runtimeFolder();

// Makes every file and folder that the program creates from now on private to the user (a file
// mask of 077). Each program calls it first thing in main.
void makeFilesPrivate();

// Where the programs keep their files. Each call creates the folder when it is missing and
// returns it without a trailing separator. New folders are private to the user (0700);
// temporary folders are made private again when they are found looser.
QString tlxProgramFolder(); // tlxdata.mdb, Logs, downloaded recordings
QString tlxTempFolder();    // the converter's temporary files
QString hoxFolder();        // HoxConfig.mdb and the folders Sounds, Logs, Temp, Prompts
QString hoxTempFolder();    // hoxFolder() + "/Temp"
QString zrkTempFolder();    // the player's temporary files

// Creates a folder and any missing parents; new ones get mode 0700. With privateFolder an
// existing folder that others may enter is set to 0700. False when it cannot be made so.
bool ensureFolder(const QString &path, bool privateFolder = false);

// Joins a folder and a relative name given with "\" or "/" separators (a server name such as
// "messages\1\0\101.GR1"), giving a local path with "/". std::nullopt when the name is empty,
// absolute, carries a drive letter or a ".." part, so that no name reaches outside the folder.
std::optional<QString> joinRelative(const QString &folder, const QString &relativeName);

} // namespace plat::fs

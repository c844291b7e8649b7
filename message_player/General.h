#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

#include <cstdint>

class QLineEdit;
class QWidget;

// What every window and class of the player shares: its settings (application "ZRKPlayer",
// section "Settings", in $XDG_CONFIG_HOME/ZRKPlayer/Settings.ini), the .ZRK association, the
// temporary folder, and small file, window and address-list helpers.
namespace zrk {

// Settings are read only through their schema (message_player/SettingsSchema), which holds the
// store's reader. SaveSettingValue stores a value; "Password" and "POPPassword" are kept
// protected for this user only (platform/settings/Protection.h), never in clear. It raises
// plat::Error when the store cannot be written, or a password cannot be protected
// (PasswordStoreFailure()).
void SaveSettingValue(const QString &key, const QString &value);
// Stores several values as one change of the file: all of them, or none when it raises (as
// SaveSettingValue does). An action that changes several keys stores them so.
void SaveSettingValues(const QList<QPair<QString, QString>> &values);
// Why the settings could not be stored now (another program holds their lock, naming its file;
// the file cannot be written); empty when they could. Stores nothing, waits once at most.
QString SettingsStoreRefusal();
// The store's marker for a key without a value, as older configurations may hold it.
inline constexpr const char *kMissingMarker = "ZRKDefault";
// Whether a password can be stored now (the protection key can be read or made), and the
// report when it cannot.
bool CanStorePasswords();
QString PasswordStoreFailure();

// The .ZRK association in its desktop form: the desktop entry zrkplayer.desktop and the MIME
// type kZrkMimeType (shared-mime-info package zrkplayer.xml, globs *.ZRK and *.zrk, a subclass
// of audio/x-wav) below $XDG_DATA_HOME, with the program's icon, ZRKPlayer made the default
// handler in $XDG_CONFIG_HOME/mimeapps.list, and the desktop's databases refreshed when their
// tools are installed. Failures are ignored.
void RegisterFileType();
// The program the desktop entry starts: an installed ZRKPlayer when there is one.
QString AssociatedProgram();
inline constexpr const char *kZrkMimeType = "audio/x-zrk-voice-message";
// The texts of the association files, for the installed copies and the tests.
QString DesktopEntryText(const QString &program);
QString MimePackageText();

// The user's temporary folder for the player, with its closing "/". It holds what all players
// of the user share: the mailbox list's local copy.
QString TempPath();
// This running player's own folder below TempPath(), with its closing "/": made on first use,
// removed with what it holds when the program ends, so that two players never share a file. It
// names its player (process id and start time) in "player.pid".
QString RunTempPath();
// Removes the run folders of players that no longer run (killed, crashed), and any that names no
// player and is older than a minute; the number removed.
int RemoveStaleRunFolders();
// Removes this player's run folder now, if it has one.
void RemoveRunFolder();
// SIGTERM, SIGINT, SIGHUP and SIGQUIT remove this player's run folder at once, then end the
// program through its one end (plat::ui::ProgramEnd): every question open is closed and its
// answer does nothing, the window unloads, and the program ends by the signal. Once a
// QCoreApplication exists; the signal is acted on from the event loop.
void RemoveRunFolderOnStopSignals();
// The command line the shell gave, from its arguments as the system hands them over: file
// names in the system's encoding, bytes rather than text. Joined by blanks into one text; when
// it names an existing file whose name is no text in the program's encoding (a Latin-1
// "caf\xe9.ZRK" under UTF-8, as older archives name files), the text names an alias of that file
// in the run folder instead, so that the file opens like any other.
QString CommandLineText(const QList<QByteArray> &arguments);
// The path as the user gave it, for a file the command line reached through such an alias (its
// name as near as text can show it); path itself otherwise.
QString GivenPath(const QString &path);
// RunTempPath() + name, a file of that path deleted first (failures ignored).
QString TempFileName(const QString &name);
bool CopyFileSafe(const QString &source, const QString &target);
void DeleteFileSafe(const QString &path);

// Centres the window, on its laid-out size, on the screen's work area (reference null) or over
// the reference window; kept whole on the screen.
void CenterForm(QWidget *window, QWidget *reference = nullptr);
void SelectAllText(QLineEdit *box);

// The text as a whole number (fractions rounded); -1 when it is not a number.
std::int32_t SafeCLng(const QString &text);
QStringList SplitAddressList(const QString &text);
QStringList GetParenthesisedList(const QString &text);
// Reads "yyyy.mm.dd hh:nn:ss", a local wall-clock reading, into the instant it names
// (plat::localDateTime: a reading the clocks skip gives the first instant after the gap, one
// they pass twice the earlier); parts beyond their range carry into the next unit.
bool ParseDateStamp(const QString &text, QDateTime &dateTime);

// The title every message box without its own shows: the current subject.
QString ProgramTitle();
void SetProgramTitle(const QString &title);

} // namespace zrk

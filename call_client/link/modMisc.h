#pragma once

#include <QChar>
#include <QString>

class QTreeWidgetItem;
class QWidget;

namespace hox {

// The one field separator of every HOX message: the character 182 of the Windows-1252 code
// page, sent as the single byte 0xB6.
inline constexpr QChar MessageSeparator = QChar(char16_t(0xB6));

// Returns the text before the first MessageSeparator and shortens text to what follows it.
// Without a separator it returns the empty text and leaves text unchanged, so an empty result
// means either that no separator is left or that the first field is empty.
QString NextField(QString &text);

// The window-position store over g_rsPositions ("<name>Left", "<name>Top", and for
// "frmConsole" its height and width), in twips. Restoring centres the window when nothing
// usable is stored; neither raises.
void RestoreFormPosition(QWidget *window, const QString &name);
void SaveFormPosition(QWidget *window, const QString &name);
// At exit: LoggingDetail into Options and the Positions row back into HoxConfig.mdb.
void SaveLogDetail();
// The delayed exit after a fatal error: hides the window now, closes it (its unload runs) 3 s
// later and ends the program.
void KillApp(QWidget *mainWindow);
int KillAppDelayMs();
// Ends the program's event loop with code; nothing when no loop runs yet (the start-up then
// returns the code itself), so that a later event loop is not ended at once.
void EndProgram(int code);
void SetKillAppDelayMs(int ms);
// A call's hold-time line shows the minutes (at least two digits) and seconds since the arrival
// in its tag, by the hold clock: "Time On Hold=03:07".
void UpdateHoldTime(QTreeWidgetItem *node);

} // namespace hox

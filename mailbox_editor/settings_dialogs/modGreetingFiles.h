#pragma once

// The local copies of the greeting recordings that both greetings dialogs work on: the VOX copy
// gstrAppPath + FileName and its wave copy with ".wav" added. Their file times carry the slot's
// FileDate, which is how a later action tells whether a copy is current.

#include "platform/runtime/OleDate.h"

#include <QString>

class QStatusBar;
class QWidget;

namespace tlx {

QString RecServerPath(int intFileIndex);
QString RecLocalPath(int intFileIndex);
QString RecWavePath(int intFileIndex);

// Makes the local VOX copy (fetched when the slot is on the server and the copy is missing or
// older than FileDate) and the wave copy of the slot current. False when a copy is not ready;
// a refused log-on or download ("Unable to get current file from server", with the reason) and
// a failed conversion are shown here, once.
bool GetGreetingRecFile(int intFileIndex, QStatusBar *status);

// Records the slot anew through the recording dialog and, when a non-empty recording was saved,
// makes it the slot's new local copy. True when the slot changed.
bool RecordGreeting(int intFileIndex, QWidget *parent);

// Stamps all three times of a file.
void StampFile(const QString &strPath, const plat::OleDate &dt);

} // namespace tlx

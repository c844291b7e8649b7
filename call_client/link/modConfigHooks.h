#pragma once

// HoxConfig's hooks object made from HoxClient: when HoxConfig is not running, the program
// "hoxconfig" beside this one is started and its hooks server ("hoxconfig", HooksServer.h) is
// waited for. The event loop runs while it waits, so this program keeps answering its own hooks
// (HoxConfig's start-up reads UserData from it). Nothing is read from the object.

#include <QString>

class QWidget;

namespace hox {

// True once HoxConfig's hooks answer; false with the error (429, "ActiveX component can't create
// object") when the program is missing, cannot start, ends before answering, or does not answer
// within the time-out. window: the window whose command starts it, which waits meanwhile.
bool CreateConfigHooks(QWidget *window, int *errorNumber, QString *errorDescription);

// The program started: "hoxconfig" in this program's folder unless set (tests set a stand-in).
QString ConfigProgramPath();
void SetConfigProgramPath(const QString &path);
// How long to wait for its hooks (30 s unless set).
int ConfigStartTimeoutMs();
void SetConfigStartTimeoutMs(int ms);

} // namespace hox

#pragma once

// TLX's error log: ERROR.LOG in the program's folder, error and warning lines only.

#include <QString>
#include <QStringList>

#include <cstdint>

namespace tlx {

// Appends "mm-dd-yyyy hh:mm:ss.mmm text" to ERROR.LOG; a line that cannot be written is
// reported in a "Log Problem" box.
void LogError(const QString &strText);
// Passes texts beginning with "Error" or "Warn" to LogError; the level is not compared.
void WriteLog(std::int16_t intLevel, const QString &strText);
// Where the log lives.
QString ErrorLogPath();
// items for one message, bounded (plat::ui::boundedList): a list too long for a box is written
// whole to the log under heading, and the message names the log.
QString MessageList(const QStringList &items, const QString &separator, const QString &heading);

} // namespace tlx

#pragma once

// TLX's error log: ERROR.LOG in the program's folder, error and warning lines only.

#include <QString>

#include <cstdint>

namespace tlx {

// Appends "mm-dd-yyyy hh:mm:ss.mmm text" to ERROR.LOG; a line that cannot be written is
// reported in a "Log Problem" box.
void LogError(const QString &strText);
// Passes texts beginning with "Error" or "Warn" to LogError; the level is not compared.
void WriteLog(std::int16_t intLevel, const QString &strText);
// Where the log lives.
QString ErrorLogPath();

} // namespace tlx

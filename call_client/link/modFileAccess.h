#pragma once

#include "call_client/link/HoxLogWriter.h"

#include <QDate>
#include <QString>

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

} // namespace hox

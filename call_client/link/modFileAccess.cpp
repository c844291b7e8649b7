#include "call_client/link/modFileAccess.h"

#include "platform/fs/Folders.h"

#include <QDir>
#include <QFile>

namespace hox {

namespace {

const QString kProcedure = QStringLiteral("modFileAccess.LogCleanup");

} // namespace

HoxLogWriter &ClientLog() {
  static HoxLogWriter log(HoxLogWriter::Variant::Client);
  return log;
}

void LogEvent(int source, int category, int connectionId, const QString &text,
              const QString &procedure, const QString &body, int level) {
  ClientLog().LogEvent(source, category, connectionId, text, procedure, body, level);
}

void LogCleanup() {
  HoxLogWriter &log = ClientLog();
  LogCleanup(log, plat::fs::hoxTempFolder(), log.now().date());
}

void LogCleanup(HoxLogWriter &log, const QString &tempFolder, const QDate &today) {
  auto note = [&log](int category, const QString &text, int level) {
    log.LogEvent(SrcClient, category, 0, text, kProcedure, QString(), level);
  };
  note(CatSyst, QStringLiteral("Log File Cleanup Processing"), 2);
  const QDir logs(log.LogsFolder());
  if (!logs.exists()) {
    note(CatErro,
         QStringLiteral("Error Accessing Log Files, Error: 76, Description: Path not found"), 1);
    return;
  }
  const QStringList names =
      logs.entryList({QStringLiteral("HoxC*.log")}, QDir::Files | QDir::Hidden, QDir::Name);
  for (const QString &name : names) {
    // HoxConfig's files carry three more letters before the date.
    const int at = name.contains(QLatin1String("HoxCfg")) ? 6 : 4;
    bool yearOk = false, monthOk = false, dayOk = false;
    const int year = name.mid(at, 4).toInt(&yearOk);
    const int month = name.mid(at + 4, 2).toInt(&monthOk);
    const int day = name.mid(at + 6, 2).toInt(&dayOk);
    const QDate dated(year, month, day);
    if (!yearOk || !monthOk || !dayOk || !dated.isValid()) {
      note(CatErro,
           QStringLiteral("Error Purging Log File: %1, Error: 13, Description: Type mismatch")
               .arg(name),
           1);
      continue;
    }
    if (dated.daysTo(today) <= 60)
      continue;
    if (!QFile::remove(logs.filePath(name))) {
      note(CatErro,
           QStringLiteral("Error Purging Log File: %1, Error: 75, Description: Path/File access "
                          "error")
               .arg(name),
           1);
      continue;
    }
    note(CatSyst, QStringLiteral("Outdated Log File Purged: %1").arg(name), 2);
  }
  const QDir temp(tempFolder);
  const QStringList recordings = temp.entryList({QStringLiteral("*.?rec")}, QDir::Files);
  for (const QString &name : recordings) {
    if (!QFile::remove(temp.filePath(name))) {
      note(CatErro,
           QStringLiteral("Error Purging Temporary Files, Error: 75, Description: Path/File "
                          "access error"),
           1);
      return;
    }
  }
}

} // namespace hox

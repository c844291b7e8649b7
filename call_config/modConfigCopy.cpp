#include "call_config/modConfigCopy.h"

#include "call_client/link/HoxConfigSchema.h"
#include "platform/db/Connection.h"
#include "platform/runtime/Error.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace hoxcfg {

namespace {

constexpr QFileDevice::Permissions kPrivate = QFileDevice::ReadOwner | QFileDevice::WriteOwner;

[[noreturn]] void fileError(const QString &what) {
  throw plat::Error(75, QStringLiteral("Path/File access error: ") + what);
}

void removeWithJournal(const QString &path) {
  for (const char *suffix : {"", "-journal", "-wal", "-shm"})
    QFile::remove(path + QLatin1String(suffix));
}

// The Positions columns HoxClient keeps for its own windows.
bool isClientPosition(const QString &column) {
  return !column.startsWith(QLatin1String("frmConfig"), Qt::CaseInsensitive) &&
         !column.startsWith(QLatin1String("frmRecord"), Qt::CaseInsensitive);
}

void takeClientColumns(const QString &scratch, const QString &master, bool savePassWasOn) {
  plat::db::Connection from;
  from.open(master);
  plat::db::Recordset options = from.openRecordset(QStringLiteral("Options"));
  plat::db::Recordset positions = from.openRecordset(QStringLiteral("Positions"));
  // An empty table in the master (emptied while the editor ran) has nothing of HoxClient's to
  // keep: the copy's row, which the editor made, goes back.
  plat::db::Connection to;
  to.open(scratch);
  bool turnedOff = false;
  if (savePassWasOn) {
    plat::db::Recordset own = to.openRecordset(QStringLiteral("SELECT SavePass FROM Options"));
    turnedOff = !own.eof() && hox::config::Read(QStringLiteral("Options"),
                                                QStringLiteral("SavePass"), own.field(0))
                                      .value.toInt() == 0;
  }
  to.beginTrans();
  try {
    QStringList columns{QStringLiteral("LoggingDetail"), QStringLiteral("Extension"),
                        QStringLiteral("SBIPAddress"), QStringLiteral("SBPort")};
    if (!turnedOff)
      columns << QStringLiteral("SavePass") << QStringLiteral("Password");
    QStringList sets;
    QVariantList values;
    for (const QString &column : columns) {
      sets << column + QStringLiteral(" = ?");
      values << options.field(column);
    }
    if (!options.eof())
      to.execute(QStringLiteral("UPDATE Options SET ") + sets.join(QStringLiteral(", ")), values);
    sets.clear();
    values.clear();
    plat::db::Recordset target = to.openRecordset(QStringLiteral("Positions"));
    for (const QString &column : positions.eof() ? QStringList() : positions.fieldNames()) {
      if (!isClientPosition(column) || target.fieldIndex(column) < 0)
        continue;
      sets << QLatin1Char('[') + column + QStringLiteral("] = ?");
      values << positions.field(column);
    }
    target.close();
    if (!sets.isEmpty())
      to.execute(QStringLiteral("UPDATE Positions SET ") + sets.join(QStringLiteral(", ")), values);
    to.commitTrans();
  } catch (...) {
    to.rollbackTrans();
    throw;
  }
  to.close();
  from.close();
}

} // namespace

void MakeConfigCopy(const QString &master, const QString &copy) {
  if (!QFile::exists(master))
    throw plat::Error(53, QStringLiteral("File not found"));
  removeWithJournal(copy);
  if (QFile::exists(copy))
    fileError(copy);
  if (!QFile::copy(master, copy))
    fileError(copy);
  QFile::setPermissions(copy, kPrivate);
}

void SaveConfigCopy(const QString &copy, const QString &master, bool savePassWasOn) {
  const QString scratch = copy + QStringLiteral(".saving");
  removeWithJournal(scratch);
  auto cleanup = [&scratch] { removeWithJournal(scratch); };
  try {
    if (!QFile::copy(copy, scratch))
      fileError(scratch);
    QFile::setPermissions(scratch, kPrivate);
    takeClientColumns(scratch, master, savePassWasOn);
    QFile in(scratch);
    if (!in.open(QIODevice::ReadOnly))
      fileError(scratch);
    QSaveFile out(master);
    if (!out.open(QIODevice::WriteOnly))
      fileError(master);
    out.setPermissions(kPrivate);
    const QByteArray bytes = in.readAll();
    if (in.error() != QFileDevice::NoError || out.write(bytes) != bytes.size())
      fileError(master);
    in.close();
    // Flushed and renamed over the old file; until then the old file stands.
    if (!out.commit())
      fileError(master);
    QFile::remove(master + QStringLiteral("-journal"));
  } catch (...) {
    cleanup();
    throw;
  }
  cleanup();
}

} // namespace hoxcfg

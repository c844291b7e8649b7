/*
 * Checks that the Data column of the configuration database's Actions table is 100 wide and, when
 * it is not, changes it while holding the database lock. The lock and connection stay open from
 * the check through the change. SizeActionData first confirms that Interactive and FIndex exist
 * and that every row holds all three values. Errors are logged, never raised. After a failed
 * change, the column's width is read again to report whether the rollback worked.
 */
#include "call_config/modDBUpdate.h"

#include "call_client/link/modConfigDatabase.h"
#include "call_client/link/modMain.h"
#include "call_config/modMain.h"
#include "platform/db/Catalog.h"
#include "platform/db/Connection.h"
#include "platform/runtime/Error.h"

#include <optional>

namespace hoxcfg {

namespace {

// Width Actions.Data must have; a column already this wide returns at once, so later starts change
// nothing.
constexpr int kDataSize = 100;

void log(const QString &text, const QString &procedure) {
  LogEvent(hox::SrcClient, hox::CatSyst, text, QStringLiteral("modDBUpdate.") + procedure);
}

QString errText(const plat::Error &e) {
  return QStringLiteral("Err# %1 : %2").arg(e.number()).arg(e.description());
}

} // namespace

void SizeActionData() {
  const QString procedure = QStringLiteral("SizeActionData");
  const QString table = QStringLiteral("Actions");
  // HoxClient may store its columns meanwhile: the check and the change are one step.
  std::optional<hox::ConfigDatabaseLock> lock;
  plat::db::Connection cn;
  plat::db::Column oldData;
  try {
    lock.emplace(hox::g_strConfigDB);
    cn.open(hox::g_strConfigDB);
    plat::db::Catalog catalog(cn);
    oldData = catalog.column(table, QStringLiteral("Data"));
    if (oldData.definedSize == kDataSize)
      return;
    log(QStringLiteral("Applying Data Field Size Update to Actions Table."), procedure);
    // These reads only prove the columns exist: a missing one raises, and the step ends logged
    // before any change.
    catalog.column(table, QStringLiteral("Interactive"));
    catalog.column(table, QStringLiteral("FIndex"));
    // Every row must hold the three values before anything is changed.
    plat::db::Recordset rs = cn.openRecordset(table);
    // An empty table is reported as error 3021 and logged, so its column is left unchanged.
    if (rs.recordCount() == 0)
      throw plat::Error(3021, QStringLiteral("Either BOF or EOF is True, or the current record has "
                                             "been deleted. Requested operation requires a "
                                             "current record."));
    // A null in any of the three columns of any row stops the upgrade with error 94 before the
    // column is touched.
    for (rs.moveFirst(); !rs.eof(); rs.moveNext())
      for (const char *column : {"Data", "Interactive", "FIndex"})
        if (!rs.field(QLatin1String(column)).isValid())
          throw plat::Error(94, QStringLiteral("Invalid use of Null"));
    rs.close();
  } catch (const plat::Error &e) {
    log(QStringLiteral("General Error Updating Data Field Size in Actions Table. ") + errText(e),
        procedure);
    return;
  }

  try {
    plat::db::Catalog catalog(cn);
    // With no type reported for the old column, VARCHAR is used, giving VARCHAR(100).
    const QString type = oldData.type.isEmpty() ? QStringLiteral("VARCHAR") : oldData.type;
    catalog.changeColumn(table, QStringLiteral("Data"), type, kDataSize);
    log(QStringLiteral("Data Field Size Update to Actions Table Completed Successfully."),
        procedure);
  } catch (const plat::Error &e) {
    log(QStringLiteral("Database Error Updating Data Field Size in Actions Table. Attempting to "
                       "Roll Back Changes. ") +
            errText(e),
        procedure);
    // The rebuild ran in one transaction; the table is whole when its old definition is back.
    bool whole = false;
    try {
      plat::db::Catalog catalog(cn);
      // Only a re-read width equal to the old width counts as rolled back; a failed re-read leaves
      // whole false.
      whole = catalog.column(table, QStringLiteral("Data")).definedSize == oldData.definedSize;
    } catch (const plat::Error &) {
    }
    log(whole ? QStringLiteral("Changes to Actions Table Rolled Back Successfully.")
              : QStringLiteral("Changes to Actions Table Failed to Rolled Back, Check Database "
                               "for Corruption."),
        procedure);
  }
}

void ApplyDBFixes() {
  SizeActionData();
  log(QStringLiteral("HoxConfig Database Integrity Check Complete."),
      QStringLiteral("ApplyDBFixes"));
}

} // namespace hoxcfg

#include "call_client/link/modConfigDatabase.h"

#include "call_client/link/HoxConfigSchema.h"

#include "platform/db/Connection.h"
#include "platform/runtime/Error.h"

#include <QFile>
#include <QStringList>
#include <QVariant>

namespace hox {

QVariant NewConfigurationOption(const QString &column) {
  const config::Table *options = config::TableNamed(QStringLiteral("Options"));
  const config::Column *found = config::ColumnNamed(*options, column);
  return found != nullptr && !found->own ? found->fresh : QVariant();
}

void CreateConfigDatabase(const QString &path) {
  plat::db::Connection cn;
  cn.open(path, plat::db::Connection::OpenMode::CreateIfMissing);
  cn.beginTrans();
  try {
    // Each table made and given the rows a new configuration holds: the Options and Positions
    // rows, the system action and contact, the fifteen unconfigured buttons.
    for (const config::Table &table : config::Tables()) {
      cn.execute(config::CreateStatement(table));
      config::EnsureRows(cn, table, nullptr);
    }
    cn.commitTrans();
  } catch (...) {
    cn.rollbackTrans();
    cn.close();
    QFile::remove(path);
    throw;
  }
  cn.close();
}

void EnsureConfigDatabase(const QString &path) {
  if (QFile::exists(path))
    return;
  CreateConfigDatabase(path);
}

} // namespace hox

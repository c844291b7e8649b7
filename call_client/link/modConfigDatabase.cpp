#include "call_client/link/modConfigDatabase.h"

#include "call_client/link/HoxConfigSchema.h"

#include "platform/db/Connection.h"
#include "platform/runtime/Error.h"

#include <QFile>
#include <QStringList>
#include <QVariant>

namespace hox {

namespace {

// The shipped rows of the tables that hold many; Options and Positions get the new
// configuration's row of the schema, Buttons one blank row per number.
const char *const kShippedRows[] = {
    "INSERT INTO Actions (Name, Function, Data, Interactive, FIndex) VALUES "
    "('Send to My Voicemail', 'Send To Voice Mail', ' ', 0, 6)",
    "INSERT INTO Contacts (Name, Phone, Priority, Prompt, Action) VALUES "
    "('Unknown Caller', ' ', 0, 'None', 'Send to My Voicemail')",
};

} // namespace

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
    for (const config::Table &table : config::Tables())
      cn.execute(config::CreateStatement(table));
    for (const char *statement : kShippedRows)
      cn.execute(QString::fromLatin1(statement));
    for (const config::Table &table : config::Tables())
      if (table.rows == config::Table::Rows::One)
        config::EnsureOneRow(cn, table);
    const config::Table &buttons = *config::TableNamed(QStringLiteral("Buttons"));
    for (int number = buttons.keyLow; number <= buttons.keyHigh; ++number)
      cn.execute(QStringLiteral("INSERT INTO Buttons VALUES (?, ' ', ' ', ' ')"), {number});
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

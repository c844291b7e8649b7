#pragma once

#include "platform/db/Connection.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/TestHelpers.h"

#include <gtest/gtest.h>

#include <QDir>

namespace dbtest {

using suite::test::errorOf;

// A scratch database with a contacts table in the shape the configuration file uses.
class DbFixture : public ::testing::Test {
protected:
  void SetUp() override {
    const auto *info = ::testing::UnitTest::GetInstance()->current_test_info();
    dir = suite::test::freshDir(QString::fromLatin1(info->test_suite_name()) + QLatin1Char('_') +
                                QString::fromLatin1(info->name()));
    path = dir + QStringLiteral("/HoxConfig.mdb");
    cn.open(path, plat::db::Connection::OpenMode::CreateIfMissing);
    cn.execute(QStringLiteral("CREATE TABLE Contacts (ID INTEGER PRIMARY KEY AUTOINCREMENT, "
                              "Name TEXT(39), Phone TEXT(30), Priority BIT, Prompt TEXT)"));
    const QList<QVariantList> rows = {
        {QStringLiteral("System"), QStringLiteral(" "), 0, QStringLiteral("None")},
        {QStringLiteral("bob"), QStringLiteral("555-0102"), 1, QStringLiteral("hello.wav")},
        {QStringLiteral("Alice"), QStringLiteral("555-0101"), 0, QVariant()},
        {QStringLiteral("carol"), QString(), 1, QStringLiteral("None")},
    };
    for (const QVariantList &row : rows)
      cn.execute(QStringLiteral("INSERT INTO Contacts (Name, Phone, Priority, Prompt) "
                                "VALUES (?, ?, ?, ?)"),
                 row);
  }

  QString dir;
  QString path;
  plat::db::Connection cn;
};

inline QStringList column(plat::db::Recordset &rs, const QString &field) {
  QStringList values;
  if (rs.recordCount() == 0)
    return values;
  for (rs.moveFirst(); !rs.eof(); rs.moveNext())
    values << (rs.field(field).isValid() ? rs.field(field).toString() : QStringLiteral("<null>"));
  return values;
}

} // namespace dbtest

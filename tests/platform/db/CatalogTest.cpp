#include "DbTestSupport.h"

#include "platform/db/Catalog.h"
#include "platform/db/Connection.h"
#include "platform/db/DbError.h"

using namespace plat::db;
using dbtest::errorOf;

namespace {

// The actions table as an older configuration file has it: Data only 50 wide.
class CatalogTest : public dbtest::DbFixture {
protected:
  void SetUp() override {
    DbFixture::SetUp();
    cn.execute(QStringLiteral(
        "CREATE TABLE Actions (ID INTEGER PRIMARY KEY AUTOINCREMENT, Name TEXT(50) NOT NULL "
        "COLLATE NOCASE, [Function] TEXT(50), \"Data\" TEXT(50) DEFAULT ' ', Interactive BIT, "
        "FIndex SMALLINT, UNIQUE (Name))"));
    cn.execute(QStringLiteral("CREATE INDEX idxFunction ON Actions ([Function])"));
    const QList<QVariantList> rows = {
        {QStringLiteral("Send to My Voicemail"), QStringLiteral("Send To Voice Mail"),
         QStringLiteral("101"), 0, 6},
        {QStringLiteral("Hold"), QStringLiteral("Hold"), QStringLiteral("Prompt"), 1, 2},
        {QStringLiteral("Empty"), QVariant(), QStringLiteral(""), QVariant(), 0},
    };
    for (const QVariantList &row : rows)
      cn.execute(QStringLiteral("INSERT INTO Actions (Name, [Function], Data, Interactive, FIndex) "
                                "VALUES (?, ?, ?, ?, ?)"),
                 row);
    cn.execute(QStringLiteral("DELETE FROM Actions WHERE ID = 3"));
    cn.execute(QStringLiteral("INSERT INTO Actions (Name, Data) VALUES ('Empty', '')"));
    cn.execute(QStringLiteral("INSERT INTO Actions (Name) VALUES ('Gone')"));
    cn.execute(QStringLiteral("DELETE FROM Actions WHERE Name = 'Gone'")); // the counter is at 5
  }

  QList<QVariantList> actionRows() {
    QList<QVariantList> rows;
    Recordset rs = cn.openRecordset(QStringLiteral("Actions"));
    for (; !rs.eof(); rs.moveNext()) {
      QVariantList row;
      for (int i = 0; i < rs.fieldCount(); ++i)
        row << rs.field(i);
      rows << row;
    }
    return rows;
  }

  static QStringList names(const QList<Column> &columns) {
    QStringList result;
    for (const Column &column : columns)
      result << column.name;
    return result;
  }
};

TEST_F(CatalogTest, ReportsColumnsWithTheirSizes) {
  Catalog catalog(cn);
  EXPECT_TRUE(catalog.hasTable(QStringLiteral("actions")));
  EXPECT_FALSE(catalog.hasTable(QStringLiteral("Nope")));
  const Column data = catalog.column(QStringLiteral("Actions"), QStringLiteral("data"));
  EXPECT_EQ(data.name, QStringLiteral("Data"));
  EXPECT_EQ(data.type, QStringLiteral("TEXT"));
  EXPECT_EQ(data.definedSize, 50);
  EXPECT_EQ(catalog.column(QStringLiteral("Actions"), QStringLiteral("FIndex")).definedSize, 0);
  EXPECT_TRUE(catalog.column(QStringLiteral("Actions"), QStringLiteral("ID")).primaryKey);
  EXPECT_EQ(errorOf([&] { catalog.column(QStringLiteral("Actions"), QStringLiteral("Nope")); }),
            errc::ItemNotFound);
  EXPECT_EQ(errorOf([&] { catalog.columns(QStringLiteral("Nope")); }), errc::ItemNotFound);
}

TEST_F(CatalogTest, ChangingAColumnKeepsRowsOrderAndDefinitions) {
  const QList<QVariantList> before = actionRows();
  Catalog catalog(cn);
  const QStringList order = names(catalog.columns(QStringLiteral("Actions")));

  catalog.changeColumn(QStringLiteral("Actions"), QStringLiteral("Data"), QStringLiteral("TEXT"),
                       100);

  Connection reopened;
  reopened.open(path);
  Catalog after(reopened);
  EXPECT_EQ(after.column(QStringLiteral("Actions"), QStringLiteral("Data")).definedSize, 100);
  EXPECT_EQ(names(after.columns(QStringLiteral("Actions"))), order);
  cn.close();
  cn = std::move(reopened);
  EXPECT_EQ(actionRows(), before); // Null and "" included, rows in the same order

  // The rest of the definition came along: unique name without case, default, counter, index.
  EXPECT_EQ(
      errorOf([&] { cn.execute(QStringLiteral("INSERT INTO Actions (Name) VALUES ('HOLD')")); }),
      errc::ProviderError);
  cn.execute(QStringLiteral("INSERT INTO Actions (Name) VALUES ('New')"));
  Recordset added =
      cn.openRecordset(QStringLiteral("SELECT ID, Data FROM Actions WHERE Name = 'New'"));
  EXPECT_EQ(added.field(0).toInt(), 6);
  EXPECT_EQ(added.field(1).toString(), QStringLiteral(" "));
  Recordset index = cn.openRecordset(QStringLiteral(
      "SELECT name FROM sqlite_master WHERE type = 'index' AND name = 'idxFunction'"));
  EXPECT_EQ(index.recordCount(), 1);
}

TEST_F(CatalogTest, ChangeOfSomethingMissingChangesNothing) {
  Catalog catalog(cn);
  EXPECT_EQ(errorOf([&] {
              catalog.changeColumn(QStringLiteral("Nope"), QStringLiteral("Data"),
                                   QStringLiteral("TEXT"), 100);
            }),
            errc::ItemNotFound);
  EXPECT_EQ(errorOf([&] {
              catalog.changeColumn(QStringLiteral("Actions"), QStringLiteral("Nope"),
                                   QStringLiteral("TEXT"), 100);
            }),
            errc::ItemNotFound);
  EXPECT_EQ(catalog.column(QStringLiteral("Actions"), QStringLiteral("Data")).definedSize, 50);
}

TEST_F(CatalogTest, ChangeInsideACallersTransactionRollsBackWithIt) {
  Catalog catalog(cn);
  cn.beginTrans();
  catalog.changeColumn(QStringLiteral("Actions"), QStringLiteral("Data"), QStringLiteral("TEXT"),
                       100);
  cn.rollbackTrans();
  EXPECT_EQ(catalog.column(QStringLiteral("Actions"), QStringLiteral("Data")).definedSize, 50);
  EXPECT_EQ(actionRows().size(), 3);
}

TEST_F(CatalogTest, AppendedColumnIsEmptyOnOldRows) {
  Catalog catalog(cn);
  Column changed;
  changed.name = QStringLiteral("Changed");
  changed.type = QStringLiteral("BIT");
  catalog.appendColumn(QStringLiteral("Actions"), changed);
  Recordset rs = cn.openRecordset(QStringLiteral("Actions"));
  EXPECT_EQ(rs.fieldName(rs.fieldCount() - 1), QStringLiteral("Changed"));
  EXPECT_FALSE(rs.field(QStringLiteral("Changed")).isValid());
  EXPECT_EQ(errorOf([&] { catalog.appendColumn(QStringLiteral("Actions"), changed); }),
            errc::CommandError);
}

} // namespace

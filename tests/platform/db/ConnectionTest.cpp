#include "DbTestSupport.h"

#include "platform/db/Connection.h"
#include "platform/db/DbError.h"

#include <QFile>
#include <QSqlDatabase>

using namespace plat::db;
using dbtest::errorOf;

namespace {

class ConnectionTest : public dbtest::DbFixture {};

int contactCount(Connection &c) {
  Recordset rs = c.openRecordset(QStringLiteral("SELECT count(*) AS n FROM Contacts"));
  return rs.field(QStringLiteral("n")).toInt();
}

TEST_F(ConnectionTest, MissingFileIsAnErrorAndIsNotCreated) {
  const QString missing = dir + QStringLiteral("/tlxdata.mdb");
  Connection c;
  EXPECT_EQ(errorOf([&] { c.open(missing); }), errc::FileNotFound);
  EXPECT_FALSE(c.isOpen());
  EXPECT_FALSE(QFile::exists(missing));

  c.open(missing, Connection::OpenMode::CreateIfMissing);
  EXPECT_TRUE(c.isOpen());
  EXPECT_TRUE(QFile::exists(missing));
}

TEST_F(ConnectionTest, FileThatIsNoDatabaseIsRefused) {
  const struct {
    const char *name;
    QByteArray content;
  } cases[] = {{"empty.mdb", QByteArray()},
               {"text.mdb", QByteArray("Standard Jet DB, not really").repeated(100)}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    QFile file(dir + QLatin1Char('/') + QLatin1String(c.name));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(c.content);
    file.close();
    Connection connection;
    EXPECT_EQ(errorOf([&] { connection.open(file.fileName()); }), errc::UnrecognizedFormat);
    EXPECT_FALSE(connection.isOpen());
  }
}

TEST_F(ConnectionTest, FailingStatementsRaiseNumberedErrors) {
  const struct {
    const char *sql;
    int number;
  } cases[] = {
      {"SELEC * FROM Contacts", errc::CommandError},
      {"SELECT * FROM NoSuchTable", errc::CommandError},
      {"UPDATE Contacts SET NoSuchColumn = 1", errc::CommandError},
      {"INSERT INTO Contacts (ID, Name) VALUES (1, 'dup')", errc::ProviderError},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.sql);
    try {
      cn.execute(QString::fromLatin1(c.sql));
      ADD_FAILURE() << "no error";
    } catch (const plat::Error &e) {
      EXPECT_EQ(e.number(), c.number);
      EXPECT_FALSE(e.description().isEmpty());
      EXPECT_EQ(e.source(), QStringLiteral("Connection.Execute"));
    }
    EXPECT_EQ(errorOf([&] { cn.openRecordset(QString::fromLatin1(c.sql)); }), c.number);
  }
  EXPECT_EQ(contactCount(cn), 4);
}

TEST_F(ConnectionTest, ParametersCarryTextUnchangedAndCountRows) {
  const QString hostile = QStringLiteral("O'Brien\"; DROP TABLE Contacts; --");
  EXPECT_EQ(cn.execute(QStringLiteral("INSERT INTO Contacts (Name) VALUES (?)"), {hostile}), 1);
  EXPECT_EQ(
      cn.execute(QStringLiteral("UPDATE Contacts SET Priority = ? WHERE Priority = ?"), {0, 1}), 2);
  EXPECT_EQ(cn.execute(QStringLiteral("CREATE TABLE Other (x)")), 0);
  Recordset rs =
      cn.openRecordset(QStringLiteral("SELECT Name FROM Contacts WHERE Name = ?"), {hostile});
  ASSERT_EQ(rs.recordCount(), 1);
  EXPECT_EQ(rs.field(0).toString(), hostile);
  EXPECT_EQ(
      cn.execute(QStringLiteral("DELETE FROM Contacts WHERE Name LIKE ?"), {QStringLiteral("%a%")}),
      3);
}

TEST_F(ConnectionTest, TransactionsCommitRollBackAndNest) {
  const auto add = [&](const char *name) {
    cn.execute(QStringLiteral("INSERT INTO Contacts (Name) VALUES (?)"),
               {QString::fromLatin1(name)});
  };
  EXPECT_EQ(cn.beginTrans(), 1);
  add("kept");
  cn.commitTrans();

  cn.beginTrans();
  add("dropped");
  cn.rollbackTrans();

  cn.beginTrans();
  add("outer");
  EXPECT_EQ(cn.beginTrans(), 2);
  add("inner");
  cn.rollbackTrans();
  EXPECT_EQ(cn.transactionLevel(), 1);
  cn.commitTrans();
  EXPECT_EQ(cn.transactionLevel(), 0);

  EXPECT_EQ(errorOf([&] { cn.commitTrans(); }), errc::NoTransaction);
  EXPECT_EQ(errorOf([&] { cn.rollbackTrans(); }), errc::NoTransaction);

  cn.beginTrans();
  add("open when closed");
  cn.close(); // an unfinished transaction is rolled back

  Connection again;
  again.open(path);
  Recordset rs = again.openRecordset(QStringLiteral("SELECT Name FROM Contacts WHERE ID > 4"));
  EXPECT_EQ(dbtest::column(rs, QStringLiteral("Name")),
            (QStringList{QStringLiteral("kept"), QStringLiteral("outer")}));
}

TEST_F(ConnectionTest, EachConnectionHasItsOwnDatabaseHandle) {
  {
    Connection second;
    second.open(path);
    EXPECT_EQ(QSqlDatabase::connectionNames().size(), 2);
    cn.execute(QStringLiteral("DELETE FROM Contacts WHERE ID = 4"));
    EXPECT_EQ(contactCount(second), 3);
    Connection moved = std::move(second);
    EXPECT_FALSE(second.isOpen()); // NOLINT(bugprone-use-after-move): moved-from is closed
    EXPECT_EQ(contactCount(moved), 3);
  }
  EXPECT_EQ(QSqlDatabase::connectionNames().size(), 1);
  cn.close();
  EXPECT_TRUE(QSqlDatabase::connectionNames().isEmpty());
  EXPECT_EQ(errorOf([&] { cn.execute(QStringLiteral("SELECT 1")); }), errc::ObjectClosed);
}

} // namespace

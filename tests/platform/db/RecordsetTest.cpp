#include "DbTestSupport.h"

#include "platform/db/Connection.h"
#include "platform/db/DbError.h"
#include "platform/db/RecordsetModel.h"

using namespace plat::db;
using dbtest::column;
using dbtest::errorOf;

namespace {

class RecordsetTest : public dbtest::DbFixture {
protected:
  QStringList namesInFile() {
    Connection other;
    other.open(path);
    Recordset rs = other.openRecordset(QStringLiteral("SELECT Name FROM Contacts ORDER BY ID"));
    return column(rs, QStringLiteral("Name"));
  }
};

const QString kName = QStringLiteral("Name");

TEST_F(RecordsetTest, NullStaysApartFromEmptyText) {
  const struct {
    const char *label;
    QVariant written;
    bool null;
    QString text;
  } cases[] = {{"null", QVariant(), true, {}},
               {"empty", QStringLiteral(""), false, {}},
               {"null QString is text", QVariant(QString()), false, {}},
               {"blank", QStringLiteral(" "), false, QStringLiteral(" ")},
               {"text", QStringLiteral("x"), false, QStringLiteral("x")}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.label);
    cn.execute(QStringLiteral("UPDATE Contacts SET Prompt = ? WHERE ID = 1"), {c.written});
    {
      Recordset rs = cn.openRecordset(QStringLiteral("SELECT Prompt FROM Contacts WHERE ID = 1"));
      EXPECT_EQ(!rs.field(0).isValid(), c.null);
      EXPECT_EQ(rs.field(0).toString(), c.text);
    }
    Recordset table = cn.openRecordset(QStringLiteral("Contacts"), {}, LockType::Optimistic);
    table.setField(QStringLiteral("Prompt"), c.written);
    table.update();
    EXPECT_EQ(!table.field(QStringLiteral("Prompt")).isValid(), c.null);
    table.requery();
    EXPECT_EQ(!table.field(QStringLiteral("Prompt")).isValid(), c.null);
    EXPECT_EQ(table.field(QStringLiteral("Prompt")).toString(), c.text);
  }
}

TEST_F(RecordsetTest, EmptySetIsAtBofAndEof) {
  Recordset rs = cn.openRecordset(QStringLiteral("SELECT * FROM Contacts WHERE ID > 100"));
  EXPECT_TRUE(rs.bof());
  EXPECT_TRUE(rs.eof());
  EXPECT_EQ(rs.recordCount(), 0);
  EXPECT_EQ(rs.absolutePosition(), Recordset::PosUnknown);
  EXPECT_EQ(rs.fieldNames(), (QStringList{QStringLiteral("ID"), kName, QStringLiteral("Phone"),
                                          QStringLiteral("Priority"), QStringLiteral("Prompt")}));
  const std::function<void()> failing[] = {[&] { rs.moveFirst(); }, [&] { rs.moveLast(); },
                                           [&] { rs.moveNext(); }, [&] { rs.movePrevious(); },
                                           [&] { rs.field(kName); }};
  for (const auto &f : failing)
    EXPECT_EQ(errorOf(f), errc::NoCurrentRecord);
}

TEST_F(RecordsetTest, OneRowWalksToEofAndBackToBof) {
  Recordset rs = cn.openRecordset(QStringLiteral("SELECT * FROM Contacts WHERE ID = 2"));
  EXPECT_FALSE(rs.bof());
  EXPECT_FALSE(rs.eof());
  EXPECT_EQ(rs.absolutePosition(), 1);
  rs.moveNext();
  EXPECT_TRUE(rs.eof());
  EXPECT_FALSE(rs.bof());
  EXPECT_EQ(rs.absolutePosition(), Recordset::PosEOF);
  EXPECT_EQ(errorOf([&] { rs.field(kName); }), errc::NoCurrentRecord);
  EXPECT_EQ(errorOf([&] { rs.moveNext(); }), errc::NoCurrentRecord);
  rs.movePrevious();
  EXPECT_EQ(rs.field(kName).toString(), QStringLiteral("bob"));
  rs.movePrevious();
  EXPECT_TRUE(rs.bof());
  EXPECT_EQ(rs.absolutePosition(), Recordset::PosBOF);
  EXPECT_EQ(errorOf([&] { rs.movePrevious(); }), errc::NoCurrentRecord);
  rs.moveLast();
  EXPECT_EQ(rs.absolutePosition(), 1);
}

TEST_F(RecordsetTest, AbsolutePositionAndFieldsByName) {
  Recordset rs = cn.openRecordset(QStringLiteral("SELECT * FROM Contacts ORDER BY ID"));
  EXPECT_EQ(rs.recordCount(), 4);
  rs.setAbsolutePosition(3);
  EXPECT_EQ(rs.field(QStringLiteral("NAME")).toString(), QStringLiteral("Alice"));
  EXPECT_EQ(rs.field(QStringLiteral("name")), rs.field(1));
  rs.moveLast();
  EXPECT_EQ(rs.absolutePosition(), 4);
  EXPECT_EQ(rs.field(QStringLiteral("Priority")).toInt(), 1);
  for (int bad : {0, 5, -1})
    EXPECT_EQ(errorOf([&] { rs.setAbsolutePosition(bad); }), errc::BadArguments);
  EXPECT_EQ(errorOf([&] { rs.field(QStringLiteral("Nope")); }), errc::ItemNotFound);
  EXPECT_EQ(errorOf([&] { rs.field(9); }), errc::ItemNotFound);
  EXPECT_EQ(rs.fieldIndex(QStringLiteral("pHoNe")), 2);
  rs.close();
  EXPECT_EQ(errorOf([&] { rs.moveFirst(); }), errc::ObjectClosed);
}

TEST_F(RecordsetTest, ChangesThroughTableOrSelectReachTheFile) {
  const struct {
    const char *source;
  } cases[] = {{"Contacts"},                                        // rows found by rowid
               {"SELECT * FROM Contacts WHERE ID > ?"},             // by primary key
               {"SELECT Name, Phone FROM Contacts ORDER BY Name"}}; // by the values read
  for (const auto &c : cases) {
    SCOPED_TRACE(c.source);
    cn.close();
    SetUp(); // a fresh file for each source
    const QString source = QString::fromLatin1(c.source);
    const QVariantList params =
        source.contains(QLatin1Char('?')) ? QVariantList{0} : QVariantList{};
    Recordset rs = cn.openRecordset(source, params, LockType::Optimistic);
    rs.addNew();
    EXPECT_EQ(rs.editMode(), EditMode::Add);
    rs.setField(kName, QStringLiteral("dave"));
    rs.setField(QStringLiteral("Phone"), QStringLiteral("555-0104"));
    rs.update();
    EXPECT_EQ(rs.recordCount(), 5);
    if (rs.fieldIndex(QStringLiteral("ID")) >= 0) {
      EXPECT_EQ(rs.field(QStringLiteral("ID")).toInt(), 5); // the counter shows after Update
    }

    rs.moveFirst();
    while (rs.field(kName).toString() != QStringLiteral("bob"))
      rs.moveNext();
    rs.setField(kName, QStringLiteral("robert"));
    rs.moveFirst(); // moving on stores the edit
    while (rs.field(kName).toString() != QStringLiteral("Alice"))
      rs.moveNext();
    rs.deleteRecord();
    EXPECT_EQ(rs.recordCount(), 4);
    EXPECT_EQ(errorOf([&] { rs.field(kName); }), errc::NoCurrentRecord);

    EXPECT_EQ(namesInFile(), (QStringList{QStringLiteral("System"), QStringLiteral("robert"),
                                          QStringLiteral("carol"), QStringLiteral("dave")}));
  }
}

TEST_F(RecordsetTest, CancelUpdateDropsTheNewRecordAndTheEdit) {
  Recordset rs = cn.openRecordset(QStringLiteral("Contacts"), {}, LockType::Optimistic);
  rs.setAbsolutePosition(2);
  rs.addNew();
  rs.setField(kName, QStringLiteral("ghost"));
  rs.cancelUpdate();
  EXPECT_EQ(rs.recordCount(), 4);
  EXPECT_EQ(rs.field(kName).toString(), QStringLiteral("bob"));
  rs.setField(kName, QStringLiteral("changed"));
  EXPECT_EQ(rs.field(kName).toString(), QStringLiteral("changed"));
  rs.cancelUpdate();
  EXPECT_EQ(rs.field(kName).toString(), QStringLiteral("bob"));
  EXPECT_EQ(namesInFile().size(), 4);

  // The error paths' form: drops what is pending, and on a closed or idle set does nothing.
  rs.addNew();
  rs.setField(kName, QStringLiteral("ghost"));
  rs.discardEdit();
  EXPECT_EQ(rs.editMode(), EditMode::None);
  EXPECT_EQ(rs.recordCount(), 4);
  rs.discardEdit();
  Recordset closed;
  closed.discardEdit();
  EXPECT_EQ(namesInFile().size(), 4);
}

TEST_F(RecordsetTest, WritesThatCannotBeStoredAreRefused) {
  Recordset readOnly = cn.openRecordset(QStringLiteral("Contacts"));
  EXPECT_EQ(errorOf([&] { readOnly.setField(kName, QStringLiteral("x")); }), errc::NotUpdatable);
  EXPECT_EQ(errorOf([&] { readOnly.addNew(); }), errc::NotUpdatable);
  EXPECT_EQ(errorOf([&] { readOnly.deleteRecord(); }), errc::NotUpdatable);

  Recordset computed = cn.openRecordset(QStringLiteral("SELECT Name || '!' AS Shout FROM Contacts"),
                                        {}, LockType::Optimistic);
  EXPECT_EQ(errorOf([&] { computed.setField(0, QStringLiteral("x")); }), errc::NotUpdatable);

  Recordset table = cn.openRecordset(QStringLiteral("Contacts"), {}, LockType::Optimistic);
  cn.execute(QStringLiteral("DELETE FROM Contacts WHERE ID = 1")); // gone behind its back
  table.setField(kName, QStringLiteral("x"));
  EXPECT_EQ(errorOf([&] { table.update(); }), errc::RowNotFound);
  table.cancelUpdate();

  cn.close();
  EXPECT_EQ(errorOf([&] { table.setField(kName, QStringLiteral("x")); }), errc::ConnectionUnusable);
  EXPECT_EQ(table.field(kName).toString(), QStringLiteral("System")); // the rows stay readable
}

TEST_F(RecordsetTest, BatchChangesWaitForUpdateBatchAcrossConnections) {
  Recordset rs = cn.openRecordset(QStringLiteral("Contacts"), {}, LockType::BatchOptimistic);
  rs.disconnect();
  cn.close();

  rs.setField(kName, QStringLiteral("Operator"));
  rs.moveNext();
  rs.deleteRecord();
  rs.addNew();
  rs.setField(kName, QStringLiteral("erin"));
  rs.update();
  EXPECT_EQ(namesInFile(), (QStringList{QStringLiteral("System"), QStringLiteral("bob"),
                                        QStringLiteral("Alice"), QStringLiteral("carol")}));

  Connection later;
  later.open(path);
  rs.setActiveConnection(later);
  rs.updateBatch();
  EXPECT_EQ(namesInFile(), (QStringList{QStringLiteral("Operator"), QStringLiteral("Alice"),
                                        QStringLiteral("carol"), QStringLiteral("erin")}));
  rs.updateBatch(); // nothing left to write
  EXPECT_EQ(namesInFile().size(), 4);
}

TEST_F(RecordsetTest, FailedBatchWritesNothing) {
  Recordset rs = cn.openRecordset(QStringLiteral("Contacts"), {}, LockType::BatchOptimistic);
  rs.setField(kName, QStringLiteral("first"));
  rs.update();
  rs.addNew();
  rs.setField(QStringLiteral("ID"), 2); // taken
  rs.update();
  EXPECT_EQ(errorOf([&] { rs.updateBatch(); }), errc::ProviderError);
  EXPECT_EQ(namesInFile().first(), QStringLiteral("System"));
}

TEST_F(RecordsetTest, DetachedRecordsetLivesInMemory) {
  Recordset files = Recordset::createDetached({kName});
  EXPECT_TRUE(files.bof() && files.eof());
  for (const char *name : {"night.cf", "Default.cf"}) {
    files.addNew();
    files.setField(kName, QString::fromLatin1(name));
    files.update();
  }
  files.setSort(kName);
  EXPECT_EQ(column(files, kName),
            (QStringList{QStringLiteral("Default.cf"), QStringLiteral("night.cf")}));
  EXPECT_EQ(errorOf([&] { files.requery(); }), errc::ConnectionUnusable);
}

TEST_F(RecordsetTest, SortOrdersTheRows) {
  cn.execute(
      QStringLiteral("INSERT INTO Contacts (Name, Phone, Priority) VALUES ('Bob', '10', 1)"));
  const struct {
    const char *sort;
    const char *field;
    QStringList expected;
  } cases[] = {
      {"Name", "Name", {"Alice", "bob", "Bob", "carol", "System"}},
      {"[Name] DESC", "Name", {"System", "carol", "bob", "Bob", "Alice"}},
      {"Priority DESC, Name ASC", "Name", {"bob", "Bob", "carol", "Alice", "System"}},
      {"Prompt, ID DESC", "ID", {"5", "3", "2", "4", "1"}},
      {"ID DESC", "ID", {"5", "4", "3", "2", "1"}},
      {"Phone", "Phone", {"", " ", "10", "555-0101", "555-0102"}},
      {"", "ID", {"1", "2", "3", "4", "5"}},
  };
  Recordset rs = cn.openRecordset(QStringLiteral("SELECT * FROM Contacts"));
  for (const auto &c : cases) {
    SCOPED_TRACE(c.sort);
    rs.setSort(QString::fromLatin1(c.sort));
    EXPECT_EQ(rs.absolutePosition(), 1);
    QStringList values = column(rs, QString::fromLatin1(c.field));
    values.replaceInStrings(QStringLiteral("<null>"), QString());
    EXPECT_EQ(values, c.expected);
  }
  EXPECT_EQ(errorOf([&] { rs.setSort(QStringLiteral("Nope")); }), errc::ItemNotFound);
  EXPECT_EQ(errorOf([&] { rs.setSort(QStringLiteral("Name SIDEWAYS")); }), errc::BadArguments);
  EXPECT_EQ(rs.sort(), QString());
}

TEST_F(RecordsetTest, FilterSelectsRowsAndClears) {
  const struct {
    const char *filter;
    QStringList expected;
  } cases[] = {
      {"Name = 'BOB'", {"bob"}},
      {"Name LIKE 'a*'", {"Alice"}},
      {"Name LIKE '%o%'", {"bob", "carol"}},
      {"Priority = 1 AND Name <> 'carol'", {"bob"}},
      {"Name = 'Alice' OR Name = 'System'", {"System", "Alice"}},
      {"(Name = 'Alice' OR Priority = 1) AND ID >= 3", {"Alice", "carol"}},
      {"Prompt = Null", {"Alice"}},
      {"Prompt <> Null AND Phone = ''", {"carol"}},
      {"ID < 2 OR Name = 'it''s'", {"System"}},
      {"Phone > '555-0101'", {"bob"}},
  };
  Recordset rs = cn.openRecordset(QStringLiteral("Contacts"));
  for (const auto &c : cases) {
    SCOPED_TRACE(c.filter);
    rs.setFilter(QString::fromLatin1(c.filter));
    EXPECT_EQ(rs.recordCount(), c.expected.size());
    EXPECT_EQ(column(rs, kName), c.expected);
  }
  rs.setFilter(QString());
  EXPECT_EQ(rs.recordCount(), 4);
  for (const char *bad : {"Name = ", "Name == 'x'", "Name = 'open", "(Name = 'x'", "Name"})
    EXPECT_EQ(errorOf([&] { rs.setFilter(QString::fromLatin1(bad)); }), errc::BadArguments) << bad;
  EXPECT_EQ(errorOf([&] { rs.setFilter(QStringLiteral("Nope = 1")); }), errc::ItemNotFound);
}

TEST_F(RecordsetTest, RequeryReadsAgainKeepingTheOrder) {
  Recordset rs = cn.openRecordset(QStringLiteral("SELECT * FROM Contacts"));
  rs.setSort(QStringLiteral("Name DESC"));
  cn.execute(QStringLiteral("INSERT INTO Contacts (Name) VALUES ('zed')"));
  rs.requery();
  EXPECT_EQ(rs.recordCount(), 5);
  EXPECT_EQ(rs.field(kName).toString(), QStringLiteral("zed"));
}

TEST_F(RecordsetTest, DeletingWhileWalkingVisitsEveryOtherRow) {
  Recordset rs = cn.openRecordset(QStringLiteral("Contacts"), {}, LockType::Optimistic);
  QStringList seen;
  while (!rs.eof()) {
    seen << rs.field(kName).toString();
    if (rs.field(QStringLiteral("Priority")).toInt() == 1)
      rs.deleteRecord();
    rs.moveNext();
  }
  EXPECT_EQ(seen.size(), 4);
  EXPECT_EQ(namesInFile(), (QStringList{QStringLiteral("System"), QStringLiteral("Alice")}));
}

TEST_F(RecordsetTest, ThousandsOfRowsSortAndMove) {
  cn.beginTrans();
  for (int i = 0; i < 5000; ++i)
    cn.execute(QStringLiteral("INSERT INTO Contacts (Name, Priority) VALUES (?, ?)"),
               {QStringLiteral("n%1").arg(i, 4, 10, QLatin1Char('0')), i % 2});
  cn.commitTrans();
  Recordset rs = cn.openRecordset(QStringLiteral("Contacts"));
  EXPECT_EQ(rs.recordCount(), 5004);
  rs.setFilter(QStringLiteral("Name LIKE 'n*'"));
  rs.setSort(QStringLiteral("Priority, Name DESC"));
  EXPECT_EQ(rs.field(kName).toString(), QStringLiteral("n4998"));
  rs.moveLast();
  EXPECT_EQ(rs.field(kName).toString(), QStringLiteral("n0001"));
  EXPECT_EQ(rs.absolutePosition(), 5000);
}

TEST_F(RecordsetTest, ModelShowsTheRowsInTheRecordsetOrder) {
  Recordset rs = cn.openRecordset(QStringLiteral("SELECT Name, Prompt FROM Contacts"));
  RecordsetModel model;
  model.setRecordset(&rs);
  EXPECT_EQ(model.rowCount(), 4);
  EXPECT_EQ(model.columnCount(), 2);
  EXPECT_EQ(model.headerData(1, Qt::Horizontal).toString(), QStringLiteral("Prompt"));
  rs.setSort(QStringLiteral("Name"));
  model.refresh();
  EXPECT_EQ(model.index(0, 0).data().toString(), QStringLiteral("Alice"));
  EXPECT_FALSE(model.index(0, 1).data().isValid());
  model.setRecordset(nullptr);
  EXPECT_EQ(model.rowCount(), 0);
}

} // namespace

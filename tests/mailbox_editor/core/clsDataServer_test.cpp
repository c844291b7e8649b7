#include "mailbox_editor/core/clsDataServer.h"
#include "mailbox_editor/core/modRowChange.h"
#include "mailbox_editor/core/modTLXSchema.h"
#include "platform/db/Connection.h"
#include "platform/net/FtpControl.h"
#include "platform/net/NetErrors.h"
#include "platform/ui/MsgBox.h"
#include "tests/mailbox_editor/core/TlxTestSupport.h"
#include "tests/support/SimRows.h"
#include "tests/support/TestEnvironment.h"
#include "tools/server_sim/ServerSim.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

namespace {

using plat::ui::MsgBoxRecorder;
using tlx::clsDataServer;

class DataServer : public tlxtest::TlxFixture {
protected:
  void SetUp() override {
    TlxFixture::SetUp();
    dir = suite::test::freshDir(
        QString::fromLatin1(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    ASSERT_TRUE(server.start(dir + QStringLiteral("/server")))
        << server.errorString().toStdString();
    local = dir + QStringLiteral("/local");
    QDir().mkpath(local);
  }
  void TearDown() override {
    server.stop();
    TlxFixture::TearDown();
  }

  bool logOn(clsDataServer &ds, const QString &user = QStringLiteral("101"),
             const QString &password = QStringLiteral("1234")) {
    return ds.Logon(server.ftpAddress(), user, password);
  }

  void makeServerFiles(const QString &folder, int count) {
    QDir().mkpath(server.filesRoot() + QLatin1Char('/') + folder);
    for (int i = 0; i < count; ++i) {
      QFile file(server.filesRoot() +
                 QStringLiteral("/%1/f%2.vox").arg(folder).arg(i, 2, 10, QLatin1Char('0')));
      ASSERT_TRUE(file.open(QIODevice::WriteOnly));
      file.write(QByteArray(i + 1, 'x'));
    }
  }

  sim::ServerSim server;
  QString dir;
  QString local;
};

TEST_F(DataServer, LogonSplitsTheServerText) {
  {
    clsDataServer ds{plat::ui::WaitGuard::NoWindow{}};
    const QString spaced = QStringLiteral(" 127.0.0.1 : ") + QString::number(server.ftpPort());
    EXPECT_TRUE(ds.Logon(spaced, QStringLiteral("101"), QStringLiteral("1234")));
    EXPECT_EQ(ds.Ftp().RemoteHost(), QStringLiteral("127.0.0.1"));
    EXPECT_EQ(ds.Ftp().RemotePort(), server.ftpPort());
  }
  const char *refused[] = {"127.0.0.1:", "127.0.0.1:ftp"};
  for (const char *text : refused) {
    clsDataServer ds{plat::ui::WaitGuard::NoWindow{}};
    EXPECT_FALSE(ds.Logon(QString::fromLatin1(text), QStringLiteral("101"), QStringLiteral("1234")))
        << text;
  }
  clsDataServer noPort{plat::ui::WaitGuard::NoWindow{}};
  noPort.Ftp().setTimeout(5);
  EXPECT_FALSE(
      noPort.Logon(QStringLiteral("127.0.0.1"), QStringLiteral("101"), QStringLiteral("1234")));
  EXPECT_EQ(noPort.Ftp().RemotePort(), 21);

  clsDataServer wrong{plat::ui::WaitGuard::NoWindow{}};
  EXPECT_FALSE(logOn(wrong, QStringLiteral("101"), QStringLiteral("9999")));
  EXPECT_FALSE(wrong.LoggedOn());
  EXPECT_TRUE(MsgBoxRecorder::shown().isEmpty()) << "Logon reports nothing itself";
}

TEST_F(DataServer, NothingIsSentBeforeALogon) {
  clsDataServer ds{plat::ui::WaitGuard::NoWindow{}};
  QString response = QStringLiteral("untouched");
  EXPECT_FALSE(ds.ExecuteDCMD(QStringLiteral("SQL SELECT COS.* INTO tmpCOS FROM COS"), response));
  EXPECT_EQ(response, QStringLiteral("untouched"));
  EXPECT_FALSE(ds.GetFile(QStringLiteral("$p\\selvane.mdb"), local + QStringLiteral("/x.mdb")));
  EXPECT_FALSE(ds.PutFile(QStringLiteral("x"), local + QStringLiteral("/x.mdb")));
  EXPECT_FALSE(ds.DeleteFile(QStringLiteral("x")));
  EXPECT_FALSE(ds.RenameFile(QStringLiteral("x"), QStringLiteral("y")));
  EXPECT_FALSE(ds.GetXML(QStringLiteral("MBoxList"), QStringLiteral("SELECT * FROM MBXEXT")));
  EXPECT_TRUE(MsgBoxRecorder::shown().isEmpty());
  EXPECT_TRUE(server.receivedLines().isEmpty());
}

TEST_F(DataServer, ExtractAndDownloadTheCache) {
  clsDataServer ds{plat::ui::WaitGuard::NoWindow{}};
  ASSERT_TRUE(logOn(ds));
  QString response;
  ASSERT_TRUE(ds.ExecuteDCMD(
      QStringLiteral("SQL SELECT MBXEXT.* INTO tmpMBXEXT FROM MBXEXT WHERE MBXEXT.MAILBOX = '101'"),
      response))
      << response.toStdString();
  EXPECT_TRUE(response.startsWith(QLatin1Char('2'))) << response.toStdString();
  const QString cache = local + QStringLiteral("/tlxdata.mdb");
  ASSERT_TRUE(ds.GetFile(QStringLiteral("$p\\selvane.mdb"), cache));
  ds.Logoff();

  plat::db::Connection db;
  db.open(cache);
  plat::db::Recordset rows = db.openRecordset(QStringLiteral("SELECT * FROM tmpMBXEXT"));
  ASSERT_EQ(rows.recordCount(), 1);
  EXPECT_EQ(rows.field(QStringLiteral("LASTNAME")).toString(), QStringLiteral("SMITH"));
}

TEST_F(DataServer, RefusedCommandIsShownWithTheReply) {
  clsDataServer ds{plat::ui::WaitGuard::NoWindow{}};
  ASSERT_TRUE(logOn(ds));
  server.setErrorReply(QStringLiteral("DCMD SQL"),
                       QStringLiteral("500 Server Error: Syntax error"));
  QString response;
  EXPECT_FALSE(ds.ExecuteDCMD(QStringLiteral("SQL UPDATE MBXEXT SET X=1"), response));
  EXPECT_EQ(response, QStringLiteral("500 Server Error: Syntax error"));
  const auto shown = MsgBoxRecorder::shown();
  ASSERT_EQ(shown.size(), 1);
  EXPECT_TRUE(shown[0].text.startsWith(QStringLiteral("ExecuteDCMD: Err=")));
  EXPECT_TRUE(shown[0].text.contains(QStringLiteral(" Desc=")));
  EXPECT_EQ(shown[0].flags, plat::ui::OKOnly);
  EXPECT_EQ(shown[0].title, QStringLiteral("TLX"));

  server.setErrorReply(QStringLiteral("DCMD XMLS"), QStringLiteral("500 Server Error: no"));
  EXPECT_FALSE(ds.GetXML(QStringLiteral("MBoxList"), QStringLiteral("SELECT * FROM MBXEXT")));
  EXPECT_TRUE(server.receivedLines().last().startsWith(QStringLiteral("QUIT")))
      << "a failed extract logs the connection off";
}

// Statements travel in the server's code page: its characters arrive as they were typed, and
// one the server could not read is refused before anything is sent.
TEST_F(DataServer, StatementsTravelInTheServersCodePage) {
  clsDataServer ds{plat::ui::WaitGuard::NoWindow{}};
  ASSERT_TRUE(logOn(ds));
  server.clearTranscript();
  QString response = QStringLiteral("untouched");
  EXPECT_FALSE(ds.ExecuteDCMD(
      QStringLiteral("SQL UPDATE MBXEXT SET FIRSTNAME = '\u0141UKASZ' WHERE MAILBOX = '102'"),
      response));
  const auto shown = MsgBoxRecorder::shown();
  ASSERT_EQ(shown.size(), 1);
  EXPECT_EQ(shown[0].text, QStringLiteral("ExecuteDCMD: Err=%1 Desc=The command holds a "
                                          "character outside the Windows-1252 code page and "
                                          "was not sent.")
                               .arg(plat::net::ErrInvalidArgument));
  EXPECT_TRUE(server.receivedLines().isEmpty());

  EXPECT_TRUE(ds.ExecuteDCMD(
      QStringLiteral("SQL UPDATE MBXEXT SET FIRSTNAME = 'ZO\u00cb \u0152' WHERE MAILBOX = '102'"),
      response));
  EXPECT_EQ(
      suite::test::simRow(server.databasePath(),
                          QStringLiteral("SELECT FIRSTNAME FROM MBXEXT WHERE MAILBOX = '102'"))
          .value(QStringLiteral("FIRSTNAME"))
          .toString(),
      QStringLiteral("ZO\u00cb \u0152"));
}

TEST_F(DataServer, FilesUpRenamedAndDeleted) {
  clsDataServer ds{plat::ui::WaitGuard::NoWindow{}};
  ASSERT_TRUE(logOn(ds));
  const QString upload = local + QStringLiteral("/up.vox");
  {
    QFile file(upload);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("voice");
  }
  EXPECT_TRUE(ds.PutFile(QStringLiteral("messages\\1\\0\\101.GR5"), upload));
  EXPECT_TRUE(QFile::exists(server.filesRoot() + QStringLiteral("/messages/1/0/101.GR5")));
  EXPECT_TRUE(ds.RenameFile(QStringLiteral("messages\\1\\0\\101.GR5"),
                            QStringLiteral("messages\\1\\0\\101.GD5")));
  EXPECT_TRUE(QFile::exists(server.filesRoot() + QStringLiteral("/messages/1/0/101.GD5")));
  EXPECT_FALSE(ds.RenameFile(QStringLiteral("messages\\1\\0\\none"), QStringLiteral("x")));
  EXPECT_TRUE(ds.DeleteFile(QStringLiteral("messages\\1\\0\\101.GD5")));
  EXPECT_TRUE(ds.DeleteFile(QStringLiteral("messages\\1\\0\\101.GD5")))
      << "a file that is already gone counts as deleted";
  server.setErrorReply(QStringLiteral("DELE"), QStringLiteral("550 Permission denied"));
  EXPECT_FALSE(ds.DeleteFile(QStringLiteral("messages\\1\\0\\101.GRS")));
  EXPECT_FALSE(
      ds.GetFile(QStringLiteral("messages\\1\\0\\none.vox"), local + QStringLiteral("/n")));
  EXPECT_TRUE(MsgBoxRecorder::shown().isEmpty());
}

TEST_F(DataServer, ListingGrowsInStepsOfTwenty) {
  makeServerFiles(QStringLiteral("many"), 21);
  makeServerFiles(QStringLiteral("few"), 3);
  clsDataServer ds{plat::ui::WaitGuard::NoWindow{}};
  EXPECT_EQ(ds.GetFileCount(), 0);
  ASSERT_TRUE(logOn(ds));
  const QString before = ds.Ftp().RemotePath();

  ASSERT_TRUE(ds.GetFileList(QStringLiteral("many"), QStringLiteral("*.vox")));
  EXPECT_EQ(ds.GetFileCount(), 21);
  EXPECT_EQ(ds.ListingCapacity(), 40);
  EXPECT_EQ(ds.Ftp().RemotePath(), before);
  QString name;
  plat::OleDate date;
  std::int32_t size = -1;
  ASSERT_TRUE(ds.GetFileInfo(21, name, date, size));
  EXPECT_EQ(name, QStringLiteral("f20.vox"));
  EXPECT_EQ(size, 21);
  EXPECT_FALSE(date.isZero());

  ASSERT_TRUE(ds.GetFileList(QStringLiteral("few"), QStringLiteral("*.vox")));
  EXPECT_EQ(ds.GetFileCount(), 3);
  EXPECT_EQ(ds.ListingCapacity(), 40);

  EXPECT_FALSE(ds.GetFileInfo(4, name, date, size));
  EXPECT_EQ(name, QString());
  EXPECT_TRUE(date.isZero());
  EXPECT_EQ(size, 0);
  name = QStringLiteral("kept");
  EXPECT_FALSE(ds.GetFileInfo(0, name, date, size));
  EXPECT_EQ(name, QStringLiteral("kept"));

  EXPECT_FALSE(ds.GetFileList(QStringLiteral("no-such-folder"), QStringLiteral("*.vox")));
  EXPECT_EQ(ds.Ftp().RemotePath(), before);

  ASSERT_TRUE(ds.GetFileList(QStringLiteral("cfiles"), QStringLiteral("*.none")));
  EXPECT_EQ(ds.GetFileCount(), 0);
}

TEST_F(DataServer, ReleasingLogsOff) {
  {
    clsDataServer ds{plat::ui::WaitGuard::NoWindow{}};
    ASSERT_TRUE(logOn(ds));
  }
  ASSERT_FALSE(server.receivedLines().isEmpty());
  EXPECT_TRUE(server.receivedLines().last().startsWith(QStringLiteral("QUIT")));
}

TEST_F(DataServer, XmlExtractLandsInTheCurrentFolder) {
  const QString previous = QDir::currentPath();
  QDir::setCurrent(local);
  clsDataServer ds{plat::ui::WaitGuard::NoWindow{}};
  ASSERT_TRUE(logOn(ds));
  const bool ok = ds.GetXML(QStringLiteral("MBoxList"),
                            QStringLiteral("SELECT MBXEXT.MAILBOX, MBXEXT.LASTNAME FROM MBXEXT"));
  QDir::setCurrent(previous);
  ASSERT_TRUE(ok) << (MsgBoxRecorder::shown().isEmpty()
                          ? std::string()
                          : MsgBoxRecorder::shown()[0].text.toStdString());
  QFile xml(local + QStringLiteral("/MBoxList.xml"));
  ASSERT_TRUE(xml.open(QIODevice::ReadOnly));
  EXPECT_TRUE(xml.readAll().contains("SMITH"));
}

TEST_F(DataServer, SilentServerFailsTheLogon) {
  server.setSilent(true);
  clsDataServer ds{plat::ui::WaitGuard::NoWindow{}};
  ds.Ftp().setTimeout(1);
  EXPECT_FALSE(logOn(ds));
  EXPECT_TRUE(MsgBoxRecorder::shown().isEmpty());
}

// Generated over every table a mailbox owns: a change that would leave a row naming a mailbox the
// server does not hold (a new row of it, or a row moved to it) is refused before it is sent, and
// an UPDATE of rows no longer there ("200 OK, 0 row(s) affected") is refused, not counted stored.
TEST_F(DataServer, NoRowIsWrittenForAMailboxOrARowThatIsGone) {
  const auto rows = [this](const tlx::SchemaTable &table, const QString &mailbox) {
    return suite::test::simRows(
        server.databasePath(),
        QStringLiteral("SELECT * FROM %1 WHERE \"%2\" = '%3'")
            .arg(QLatin1String(table.name), QLatin1String(table.owner), mailbox));
  };
  int walked = 0;
  for (const tlx::SchemaTable *table : tlx::MailboxOwnedTables()) {
    if (QLatin1String(table->name) == QLatin1String("MBXEXT"))
      continue;
    SCOPED_TRACE(table->name);
    ++walked;
    const QString owner = QLatin1String(table->owner);
    tlx::RowForm form;
    form.Table = QLatin1String(table->name);
    tlx::SqlTerms values{{owner, QStringLiteral("'199'")}};
    for (const tlx::SchemaColumn &column : table->columns)
      if (column.role == tlx::ColumnRole::Key && column.newValue && column.name != owner)
        values.push_back(
            {QLatin1String(column.name),
             column.kind == tlx::ColumnKind::Text
                 ? QLatin1Char('\'') + tlx::SchemaNewValue(column, 1) + QLatin1Char('\'')
                 : tlx::SchemaNewValue(column, 1)});
    tlx::RowForm moved = form;
    moved.Key = {{owner, QStringLiteral("'101'")}};
    moved.Where = QStringLiteral("WHERE %1.%2 = '101'").arg(form.Table, owner);
    tlx::RowForm gone = form;
    gone.Key = {{owner, QStringLiteral("'198'")}};
    gone.Where = QStringLiteral("WHERE %1.%2 = '198'").arg(form.Table, owner);
    // A column the windows edit, set to a value of its kind.
    tlx::SqlTerm edited;
    for (const tlx::SchemaColumn &column : table->columns)
      if (edited.Column.isEmpty() && column.role == tlx::ColumnRole::Edited &&
          QLatin1String(column.name) != owner)
        edited = {QLatin1String(column.name),
                  column.kind == tlx::ColumnKind::Flag     ? QStringLiteral("False")
                  : column.kind == tlx::ColumnKind::Number ? QStringLiteral("1")
                                                           : QStringLiteral("'1'")};
    const QList<QVariantMap> before = rows(*table, QStringLiteral("101"));
    ASSERT_FALSE(before.isEmpty()) << "the demo data gives mailbox 101 rows in every such table";
    const struct {
      const char *name;
      tlx::RowChange change;
      const char *reason;
    } cases[] = {
        {"a new row of mailbox 199", tlx::InsertRow(form, values),
         "mailbox <199> is no longer on the server"},
        {"101's rows moved to 199", tlx::UpdateRow(moved, {{owner, QStringLiteral("'199'")}}),
         "mailbox <199> is no longer on the server"},
        {"198's rows, gone", tlx::UpdateRow(gone, {edited}),
         " was not stored: another user removed it from the server meanwhile."},
    };
    for (const auto &c : cases) {
      SCOPED_TRACE(c.name);
      MsgBoxRecorder::clear();
      server.clearTranscript();
      clsDataServer ds{plat::ui::WaitGuard::NoWindow{}};
      ASSERT_TRUE(logOn(ds, QStringLiteral("100"), QStringLiteral("9999")));
      QString reply;
      EXPECT_FALSE(ds.ExecuteChange(c.change, reply));
      EXPECT_TRUE(ds.LastError().contains(QLatin1String(c.reason))) << ds.LastError().toStdString();
      // In words, not as an error number.
      EXPECT_FALSE(ds.LastError().contains(QLatin1String("Err="))) << ds.LastError().toStdString();
      EXPECT_EQ(ds.LastOutcome(), plat::net::ChangeOutcome::Refused);
      ASSERT_EQ(MsgBoxRecorder::shown().size(), 1);
      EXPECT_TRUE(MsgBoxRecorder::shown()[0].text.contains(QLatin1String(c.reason)));
      EXPECT_TRUE(rows(*table, QStringLiteral("199")).isEmpty());
      EXPECT_EQ(rows(*table, QStringLiteral("101")), before);
      ds.Logoff();
    }
  }
  EXPECT_EQ(walked, 7) << "the tables a mailbox owns beside its own row";
}

} // namespace

namespace {

// The owner check reads the server's mailboxes once per log-on, whatever the number of rows a
// Done writes, and follows the mailboxes the connection itself adds, renumbers and removes; a
// change of them it cannot follow (a bare statement, an answer that did not come) has them read
// again at the next check. Counted in the simulator's transcript.
TEST_F(DataServer, TheOwnerCheckReadsTheMailboxesOncePerLogOn) {
  const auto ownerReads = [this] {
    return server.receivedLines()
        .filter(QStringLiteral("XMLS TLXReadBack SELECT MBXEXT.MAILBOX FROM MBXEXT"))
        .size();
  };
  const auto rowsOf = [this](const QString &mailbox) {
    return suite::test::simRows(
               server.databasePath(),
               QStringLiteral("SELECT * FROM LocatorNumbers WHERE Mailbox = '%1'").arg(mailbox))
        .size();
  };
  tlx::RowForm numbers;
  numbers.Table = QStringLiteral("LocatorNumbers");
  const auto entry = [&numbers](const QString &mailbox, int slot) {
    return tlx::InsertRow(
        numbers, {{QStringLiteral("Mailbox"), QLatin1Char('\'') + mailbox + QLatin1Char('\'')},
                  {QStringLiteral("LocatorNumber"), QString::number(slot)},
                  {QStringLiteral("PhoneNumber"), QStringLiteral("'5550000'")}});
  };
  const auto mailboxForm = [](const QString &mailbox) {
    tlx::RowForm form;
    form.Table = QStringLiteral("MBXEXT");
    form.Key = {{QStringLiteral("MAILBOX"), QLatin1Char('\'') + mailbox + QLatin1Char('\'')}};
    form.Where = QStringLiteral("WHERE ((MBXEXT.MAILBOX)='%1')").arg(mailbox);
    return form;
  };
  const auto send = [](clsDataServer &ds, const char *entryKey, const tlx::RowChange &change) {
    ds.NameChange(QLatin1String(entryKey));
    QString reply;
    return ds.ExecuteChange(change, reply);
  };

  clsDataServer ds{plat::ui::WaitGuard::NoWindow{}};
  ds.SetQuietErrors(true);
  ASSERT_TRUE(logOn(ds, QStringLiteral("100"), QStringLiteral("9999")));
  server.clearTranscript();
  // Many rows of the mailboxes the server holds, and one of a mailbox it does not.
  for (int slot = 11; slot <= 40; ++slot)
    EXPECT_TRUE(send(ds, "dlgLocatorNumbers.EntryInsert",
                     entry(slot % 2 == 0 ? QStringLiteral("101") : QStringLiteral("102"), slot)))
        << slot;
  EXPECT_FALSE(send(ds, "dlgLocatorNumbers.EntryInsert", entry(QStringLiteral("150"), 11)));
  EXPECT_TRUE(ds.LastError().startsWith(QLatin1String("mailbox <150> is no longer on the server")))
      << ds.LastError().toStdString();
  EXPECT_EQ(ownerReads(), 1);
  EXPECT_EQ(rowsOf(QStringLiteral("150")), 0);

  // The connection's own new mailbox takes rows, its removal refuses them: no read either way.
  tlx::RowForm added = mailboxForm(QStringLiteral("150"));
  ASSERT_TRUE(send(ds, "dlgEditSubscribers.MailboxInsert",
                   tlx::InsertRow(added, {{QStringLiteral("MAILBOX"), QStringLiteral("'150'")},
                                          {QStringLiteral("EXTENSION"), QStringLiteral("'150'")},
                                          {QStringLiteral("PASSWORD"), QStringLiteral("'1234'")}})))
      << ds.LastError().toStdString();
  EXPECT_TRUE(send(ds, "dlgLocatorNumbers.EntryInsert", entry(QStringLiteral("150"), 12)));
  // The rows it owns go first, as a removal sends them, then its own row.
  ASSERT_TRUE(
      send(ds, "dlgEditSubscribers.RemovalOwnedRows",
           tlx::DeleteRows(QStringLiteral("LocatorNumbers"),
                           {{QStringLiteral("Mailbox"), QStringLiteral("'150'")}},
                           QStringLiteral("*"), QStringLiteral("LocatorNumbers.Mailbox = '150'"))));
  ASSERT_TRUE(send(ds, "dlgEditSubscribers.RemovalRow",
                   tlx::DeleteRows(QStringLiteral("MBXEXT"), added.Key, QStringLiteral("MBXEXT.*"),
                                   QStringLiteral("MBXEXT.MAILBOX = '150'"))));
  EXPECT_FALSE(send(ds, "dlgLocatorNumbers.EntryInsert", entry(QStringLiteral("150"), 13)));
  // A mailbox's own columns leave the numbers alone.
  EXPECT_TRUE(send(ds, "dlgEditSubscribers.MailboxRow",
                   tlx::UpdateRow(mailboxForm(QStringLiteral("102")),
                                  {{QStringLiteral("COS"), QStringLiteral("'STANDARD'")}})));
  EXPECT_TRUE(send(ds, "dlgLocatorNumbers.EntryInsert", entry(QStringLiteral("102"), 41)));
  EXPECT_EQ(ownerReads(), 1);
  EXPECT_EQ(rowsOf(QStringLiteral("150")), 0);

  // Another administrator adds 150 meanwhile, and a bare statement changes MBXEXT: read again.
  suite::test::simSql(server.databasePath(),
                      QStringLiteral("INSERT INTO MBXEXT (MAILBOX, EXTENSION, PASSWORD) VALUES "
                                     "('150', '150', '1234')"));
  QString reply;
  ds.NameChange(QStringLiteral("dlgEditSubscribers.MailboxRow"));
  ASSERT_TRUE(ds.ExecuteDCMD(
      QStringLiteral(
          "SQL UPDATE MBXEXT SET MBXEXT.COS = 'STANDARD' WHERE ((MBXEXT.MAILBOX)='101')"),
      reply));
  EXPECT_TRUE(send(ds, "dlgLocatorNumbers.EntryInsert", entry(QStringLiteral("150"), 14)));
  EXPECT_EQ(ownerReads(), 2);
  EXPECT_EQ(rowsOf(QStringLiteral("150")), 1);
  ds.Logoff();

  // A new log-on reads them anew.
  ASSERT_TRUE(logOn(ds, QStringLiteral("100"), QStringLiteral("9999")));
  EXPECT_TRUE(send(ds, "dlgLocatorNumbers.EntryInsert", entry(QStringLiteral("101"), 42)));
  EXPECT_EQ(ownerReads(), 3);
  ds.Logoff();

  // The mailboxes a Done names, announced: one statement counts them, and with all of them there
  // nothing is read whole; with one of them gone, the first check reads them all.
  const auto counts = [this] {
    return server.receivedLines()
        .filter(QStringLiteral("SQL SELECT MBXEXT.MAILBOX INTO tmpMailboxesNamed"))
        .size();
  };
  for (const bool bOneGone : {false, true}) {
    SCOPED_TRACE(bOneGone ? "one named mailbox gone" : "every named mailbox there");
    ASSERT_TRUE(logOn(ds, QStringLiteral("100"), QStringLiteral("9999")));
    server.clearTranscript();
    ds.ExpectMailboxes({QStringLiteral("101"), QStringLiteral("102"), QStringLiteral("101"),
                        bOneGone ? QStringLiteral("151") : QStringLiteral("150")});
    for (int slot = bOneGone ? 60 : 50, last = slot + 10; slot < last; ++slot)
      EXPECT_TRUE(send(ds, "dlgLocatorNumbers.EntryInsert",
                       entry(slot % 2 == 0 ? QStringLiteral("101") : QStringLiteral("102"), slot)));
    EXPECT_EQ(counts(), 1);
    EXPECT_EQ(ownerReads(), bOneGone ? 1 : 0);
    // A mailbox not named (or named and gone) is checked against every mailbox.
    EXPECT_FALSE(send(ds, "dlgLocatorNumbers.EntryInsert", entry(QStringLiteral("151"), 15)));
    EXPECT_EQ(ownerReads(), 1);
    ds.Logoff();
  }
  EXPECT_EQ(rowsOf(QStringLiteral("151")), 0);
}

} // namespace

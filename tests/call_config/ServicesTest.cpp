// HoxConfig's small services: the dial-string test, window positions, prompt file dates and the
// upgrade of the Actions table.

#include "call_config/modConfigCopy.h"
#include "call_config/modDBUpdate.h"
#include "call_config/modPhoneNumbers.h"
#include "platform/db/Catalog.h"
#include "platform/runtime/Error.h"
#include "platform/ui/Twips.h"
#include "tests/call_config/ConfigTestSupport.h"

#include <QApplication>
#include <QFileInfo>
#include <QScreen>
#include <QSqlDatabase>
#include <QSqlQuery>

namespace {

using cfgtest::ConfigFixture;

// The dial-string check accepts the empty string and mixed-case letters from "abcdpt". "555#1",
// "555-1234", "prompt" and "(555) 1" are each refused, and the failing text is streamed with the
// result.
TEST(DialString, AllowsOnlyDiallingCharacters) {
  struct Case {
    const char *text;
    bool valid;
  } cases[] = {{"", true},       {"5551234,&p", true}, {"ABCDPT", true},  {"abcdpt", true},
               {"555#1", false}, {"555-1234", false},  {"prompt", false}, {"(555) 1", false}};
  for (const Case &c : cases)
    EXPECT_EQ(hoxcfg::IsValidDialString(QString::fromLatin1(c.text)), c.valid) << c.text;
}

class Services : public ConfigFixture {
protected:
  // The copy of the configuration database is opened, and its Positions recordset is put in the
  // global that SaveFormPosition and RestoreFormPosition read and write. Call this before either
  // of them.
  void openPositions() {
    hoxcfg::MakeConfigCopy(hox::g_strConfigDB, hoxcfg::g_strConfigCopyDB);
    cn.open(hoxcfg::g_strConfigCopyDB);
    hoxcfg::g_rsPositions =
        cn.openRecordset(QStringLiteral("Positions"), {}, plat::db::LockType::Optimistic);
  }
  // Held as a fixture member so the connection behind g_rsPositions stays open for the whole test.
  plat::db::Connection cn;
};

// Each case writes a left and top in twips, then restores. An axis whose stored value falls off
// the screen is centred on its own, and the other axis keeps its stored place.
TEST_F(Services, PositionsOutsideTheScreenCentreEachAxisOnItsOwn) {
  openPositions();
  QWidget window;
  window.setFixedSize(300, 200);
  const QSize screen = QApplication::primaryScreen()->geometry().size();
  const int widthTw = int(plat::ui::pixelsToTwipsX(screen.width()));
  const int heightTw = int(plat::ui::pixelsToTwipsY(screen.height()));
  // Places are the frame's; centred on the frame's size, and the whole frame on the screen.
  window.winId();
  const QSize frame = window.frameGeometry().size();
  const int centreX = (screen.width() - frame.width()) / 2;
  const int centreY = (screen.height() - frame.height()) / 2;
  // Left 0 centres only X. Both at -30 centre both. Left 15 twips past the screen width centres X
  // but keeps the top at 1500. Left and top equal to the screen's size in twips land the frame
  // flush with the right and bottom edges.
  struct Case {
    double left, top;
    int x, y;
  } cases[] = {
      {1500, 1500, plat::ui::twipsToPixelsX(1500), plat::ui::twipsToPixelsY(1500)},
      {0, 1500, centreX, plat::ui::twipsToPixelsY(1500)},
      {-30, -30, centreX, centreY},
      {double(widthTw + 15), 1500, centreX, plat::ui::twipsToPixelsY(1500)},
      {double(widthTw), double(heightTw), screen.width() - frame.width(),
       screen.height() - frame.height()},
  };
  for (const Case &c : cases) {
    hoxcfg::g_rsPositions.setField(QStringLiteral("frmConfigLeft"), c.left);
    hoxcfg::g_rsPositions.setField(QStringLiteral("frmConfigTop"), c.top);
    // The row is written before each restore so RestoreFormPosition reads the new values.
    hoxcfg::g_rsPositions.update();
    hoxcfg::RestoreFormPosition(&window, QStringLiteral("frmConfig"));
    EXPECT_EQ(window.pos(), QPoint(c.x, c.y)) << c.left << "," << c.top;
  }
  // A stored place comes back; a missing column centres and is logged.
  window.move(plat::ui::twipsToPixelsX(2400), plat::ui::twipsToPixelsY(1200));
  // Saving to "frmRecord" and restoring after moving to 0,0 proves the round trip. The twips
  // values come back as the same pixels.
  hoxcfg::SaveFormPosition(&window, QStringLiteral("frmRecord"));
  window.move(0, 0);
  hoxcfg::RestoreFormPosition(&window, QStringLiteral("frmRecord"));
  EXPECT_EQ(window.pos(), QPoint(plat::ui::twipsToPixelsX(2400), plat::ui::twipsToPixelsY(1200)));
  // "frmNowhere" has no columns, so the restore fails, centres the window, and logs the error
  // asserted below.
  hoxcfg::RestoreFormPosition(&window, QStringLiteral("frmNowhere"));
  EXPECT_EQ(window.pos(), QPoint(centreX, centreY));
  const QString log = logText();
  EXPECT_TRUE(
      log.contains(QStringLiteral("modMain.SaveFormPosition, frmRecord form position saved.")));
  EXPECT_TRUE(log.contains(QStringLiteral("modMain.RestoreFormPosition, Error restoring frmNowhere "
                                          "form position, Error: ")));
}

// In New York, 14:37:52 local becomes 18:37 UTC in July, under daylight saving at UTC-4. In
// January, at UTC-5, it becomes 19:37. Both expected instants have the 52 seconds cut.
TEST_F(Services, PromptDatesDropTheSecondsAndFollowDaylightSaving) {
  cfgtest::ZoneOverride zone("America/New_York");
  const QString path = hox::g_strPromptPath + QStringLiteral("/dated.wav");
  {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // The prompt file must exist, so SetPromptDate has something to open and stamp.
    file.write("RIFF");
  }
  struct Case {
    QDate date;
    QTime utc;
  } cases[] = {{QDate(2024, 7, 15), QTime(18, 37)}, {QDate(2024, 1, 15), QTime(19, 37)}};
  for (const Case &c : cases) {
    const QDateTime when(c.date, QTime(14, 37, 52), Qt::LocalTime);
    hoxcfg::SetPromptDate(path, when);
    EXPECT_EQ(QFileInfo(path).lastModified().toUTC(), QDateTime(c.date, c.utc, Qt::UTC))
        << c.date.toString().toStdString();
    // The expected value is built from the truncated UTC instant, so GetSysTimeAsFILETIME must
    // drop the seconds and follow the same zone rules as the file stamp.
    EXPECT_EQ(hoxcfg::GetSysTimeAsFILETIME(when),
              QDateTime(c.date, c.utc, Qt::UTC).toMSecsSinceEpoch() * 10000 + 116444736000000000LL);
  }
}

// A prompt path with no file behind it must throw plat::Error carrying this number, a description
// naming the path, and the source "modMain.SetPromptDate". It must also log the same number at
// ERRO level.
TEST_F(Services, APromptThatCannotBeOpenedRaisesItsNumber) {
  const QString path = hox::g_strPromptPath + QStringLiteral("/missing.wav");
  try {
    hoxcfg::SetPromptDate(path, QDateTime::currentDateTime());
    FAIL() << "no error";
  } catch (const plat::Error &e) {
    EXPECT_EQ(e.number(), -2147221404);
    EXPECT_EQ(e.description(), QStringLiteral("Error Opening Prompt ") + path);
    EXPECT_EQ(e.source(), QStringLiteral("modMain.SetPromptDate"));
  }
  EXPECT_TRUE(logText().contains(QStringLiteral("ERRO modMain.SetPromptDate, Error Setting Prompt "
                                                "Time Stamp, Error: -2147221404")));
}

class Upgrade : public ConfigFixture {
protected:
  // Actions with Data declared at the given width, and three rows besides the system action.
  void narrowData(int width) {
    plat::db::Connection cn;
    cn.open(hox::g_strConfigDB);
    plat::db::Catalog(cn).changeColumn(QStringLiteral("Actions"), QStringLiteral("Data"),
                                       QStringLiteral("VARCHAR"), width);
    cn.execute(QStringLiteral("INSERT INTO Actions (Name, Function, Data, Interactive, FIndex) "
                              "VALUES ('Front desk', 'Transfer to Extension', '102', 0, 0), "
                              "('Mobile', 'Transfer to Phone Number', '5551234', 0, 1), "
                              "('Park', 'Hold', 'Prompt', -1, 2)"));
    // A gap in the keys: rows are matched by key, not by place.
    cn.execute(QStringLiteral("DELETE FROM Actions WHERE Name = 'Front desk'"));
    cn.execute(QStringLiteral("INSERT INTO Actions (Name, Function, Data, Interactive, FIndex) "
                              "VALUES ('Night', 'Send To Menu', 'NIGHT', 0, 4)"));
  }
  // rows serialises every field, ActionID included, joined by '|' in key order. Comparing before
  // and after therefore catches lost rows, renumbered keys and changed values.
  QStringList rows() {
    plat::db::Connection cn;
    cn.open(hox::g_strConfigDB);
    auto rs = cn.openRecordset(QStringLiteral("SELECT * FROM Actions ORDER BY ActionID"));
    QStringList out;
    for (; !rs.eof(); rs.moveNext()) {
      QStringList fields;
      for (int i = 0; i < rs.fieldCount(); ++i)
        fields << rs.field(i).toString();
      out << fields.join('|');
    }
    return out;
  }
  plat::db::Column dataColumn() {
    plat::db::Connection cn;
    cn.open(hox::g_strConfigDB);
    return plat::db::Catalog(cn).column(QStringLiteral("Actions"), QStringLiteral("Data"));
  }
};

TEST_F(Upgrade, ADataColumnOfAnotherWidthBecomesOneHundredAndKeepsEveryRow) {
  // One width below and one above 100, each on a freshly prepared database. Both must be resized,
  // which is why each log line is counted twice afterwards.
  for (int width : {50, 255}) {
    ASSERT_TRUE(QFile::remove(hox::g_strConfigDB));
    ASSERT_TRUE(hox::PrepareHoxFolder(appFolder));
    narrowData(width);
    const QStringList before = rows();
    hoxcfg::ApplyDBFixes();
    const plat::db::Column data = dataColumn();
    EXPECT_EQ(data.definedSize, 100);
    EXPECT_EQ(data.declaredType(), QStringLiteral("VARCHAR(100)"));
    EXPECT_EQ(rows(), before) << width;
    plat::db::Connection cn;
    cn.open(hox::g_strConfigDB);
    const auto columns = plat::db::Catalog(cn).columns(QStringLiteral("Actions"));
    // The rebuild must keep all six columns and their order, with Data still fourth ahead of
    // Interactive and FIndex.
    ASSERT_EQ(columns.size(), 6);
    EXPECT_EQ(columns[3].name, QStringLiteral("Data"));
    EXPECT_EQ(columns[4].name, QStringLiteral("Interactive"));
    EXPECT_EQ(columns[5].name, QStringLiteral("FIndex"));
  }
  const QString log = logText();
  EXPECT_EQ(log.count(QStringLiteral("Applying Data Field Size Update to Actions Table.")), 2);
  EXPECT_EQ(
      log.count(QStringLiteral("Data Field Size Update to Actions Table Completed Successfully.")),
      2);
  EXPECT_TRUE(
      log.contains(QStringLiteral("modDBUpdate.ApplyDBFixes, HoxConfig Database Integrity Check "
                                  "Complete.")));
}

// The upgrade is run while another connection holds an open read transaction, so its commit cannot
// get the lock. The log must show the rollback, and the width and rows must stay as they were.
TEST_F(Upgrade, ARebuildThatFailsIsRolledBackAndKeepsEveryRow) {
  narrowData(50);
  const QStringList before = rows();
  {
    // Another program reads the database meanwhile: the rebuild cannot commit (after the
    // connection's 5 s wait for the lock) and must leave the table as it was.
    QSqlDatabase reader =
        QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("upgrade-reader"));
    reader.setDatabaseName(hox::g_strConfigDB);
    ASSERT_TRUE(reader.open());
    {
      QSqlQuery read(reader);
      // BEGIN followed by a SELECT that has stepped a row keeps the reader's lock on the file
      // until the ROLLBACK below.
      ASSERT_TRUE(read.exec(QStringLiteral("BEGIN")));
      ASSERT_TRUE(read.exec(QStringLiteral("SELECT count(*) FROM Actions")) && read.next());
      hoxcfg::ApplyDBFixes();
      // The statement is finished before ROLLBACK so the transaction can end and the lock is
      // released.
      read.finish();
      read.exec(QStringLiteral("ROLLBACK"));
    }
    reader.close();
  }
  // removeDatabase runs only after the reader's QSqlDatabase and query have left scope, which Qt
  // requires to drop a named connection cleanly.
  QSqlDatabase::removeDatabase(QStringLiteral("upgrade-reader"));
  EXPECT_EQ(dataColumn().definedSize, 50);
  EXPECT_EQ(rows(), before);
  const QString log = logText();
  EXPECT_TRUE(log.contains(QStringLiteral("Database Error Updating Data Field Size in Actions "
                                          "Table. Attempting to Roll Back Changes.")))
      << log.toStdString();
  EXPECT_TRUE(log.contains(QStringLiteral("Changes to Actions Table Rolled Back Successfully.")));
  EXPECT_TRUE(log.contains(QStringLiteral("HoxConfig Database Integrity Check Complete.")));
  // The next start, with nobody else reading, makes the change.
  hoxcfg::ApplyDBFixes();
  EXPECT_EQ(dataColumn().definedSize, 100);
  EXPECT_EQ(rows(), before);
}

// The fixture's database already has Data at 100, so no update is applied, but the integrity check
// still logs its completion.
TEST_F(Upgrade, AHundredWideColumnIsLeftAlone) {
  hoxcfg::ApplyDBFixes();
  const QString log = logText();
  EXPECT_FALSE(log.contains(QStringLiteral("Applying Data Field Size Update")));
  EXPECT_TRUE(log.contains(QStringLiteral("HoxConfig Database Integrity Check Complete.")));
}

TEST_F(Upgrade, AnEmptyTableOrAMissingFileIsAGeneralErrorAndChangesNothing) {
  narrowData(50);
  // With Actions emptied, the resize fails with the logged error 3021 and the width stays 50.
  execute(QStringLiteral("DELETE FROM Actions"));
  hoxcfg::ApplyDBFixes();
  EXPECT_EQ(dataColumn().definedSize, 50);
  EXPECT_TRUE(
      logText().contains(QStringLiteral("SYST modDBUpdate.SizeActionData, General Error Updating "
                                        "Data Field Size in Actions Table. Err# 3021 : ")));
  ASSERT_TRUE(QFile::remove(hox::g_strConfigDB));
  // With the file removed, ApplyDBFixes must not create one, and it logs a second general error.
  hoxcfg::ApplyDBFixes();
  EXPECT_FALSE(QFile::exists(hox::g_strConfigDB));
  EXPECT_EQ(logText().count(QStringLiteral("General Error Updating Data Field Size")), 2);
}

} // namespace

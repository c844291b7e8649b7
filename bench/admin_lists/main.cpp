// The administrator's two list windows over a large server: 10,000 subscribers and 10,000
// master-list entries in the simulator. Times the opening of each window (its loader, then the
// window until its grid is filled) against the floor of the same tables downloaded from the
// simulator and read into SQLite, and the upload of 100 changed rows.
//
// Then the master list learning the server's numbers of 1,000 entries a partial Done inserted, and
// of every entry (one per mailbox), and the master list opened on a server where no mailbox has
// its entry yet: the opening adds one to the cache for each (against the same floor), and its
// first Done inserts them all (against the floor of the same INSERTs over one log-on).
//
// Last, the same first Done cut half-way (the connection dropped at the INSERT of the middle
// entry): its read-back of what was counted stored and of the entry whose answer was lost, against
// the floor of one download of the table.
//
//   bench_admin_lists [rows=10000] [rounds=3]
#include "bench/BenchFigure.h"
#include "mailbox_editor/core/clsDataServer.h"
#include "mailbox_editor/core/clsRegistry.h"
#include "mailbox_editor/core/modAdminLoaders.h"
#include "mailbox_editor/core/modLoaderFamily.h"
#include "mailbox_editor/core/modTLXGlobals.h"
#include "mailbox_editor/core/modTLXRecords.h"
#include "mailbox_editor/core/modUtils.h"
#include "mailbox_editor/email_admin/dlgEditSubscribers.h"
#include "mailbox_editor/email_admin/dlgMasterEmails.h"
#include "mailbox_editor/email_admin/modCacheGrid.h"
#include "mailbox_editor/email_admin/modServerNumbers.h"
#include "platform/db/Connection.h"
#include "tools/server_sim/ServerDatabase.h"
#include "tools/server_sim/ServerSim.h"
#include "tools/server_sim/SimFaults.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

namespace {

double msSince(const QElapsedTimer &timer) {
  return double(timer.nsecsElapsed()) / 1e6;
}

bool seed(const sim::ServerSim &server, int rows) {
  sim::ServerDatabase db;
  QString error;
  if (!db.open(server.databasePath(), &error))
    return false;
  QStringList sql{QStringLiteral("BEGIN")};
  for (int i = 0; i < rows; ++i) {
    const QString m = QString::number(20000 + i);
    const QString last = QStringLiteral("LAST%1").arg(i % 997);
    const QString first = QStringLiteral("FIRST%1").arg(i);
    sql << QStringLiteral("INSERT INTO MBXEXT (MAILBOX, EXTENSION, PASSWORD, LASTNAME, FIRSTNAME, "
                          "COS, DIRKEY, \"GROUP\", MBXNOTIFY) VALUES ('%1', '%1', '1234', '%2', "
                          "'%3', 'STANDARD', '%4', '1', 'Of')")
               .arg(m, last, first, tlx::MakeDirKey(last));
    // Every mailbox has its own entry, so opening the master list imports nothing.
    sql << QStringLiteral("INSERT INTO EmailDirectory (Mailbox, DirType, LastName, FirstName, "
                          "DirKey, PriorityNum, EmailAddress, PhoneNumber, EmailPushEnabled) "
                          "VALUES ('%1', 'M', '%2', '%3', '%4', 1, 'u%1@example.com', '%1', 0)")
               .arg(m, last, first, tlx::MakeDirKey(last));
  }
  sql << QStringLiteral("COMMIT");
  for (const QString &statement : sql) {
    if (!db.exec(statement).ok)
      return false;
  }
  return true;
}

// The floor: log on, make the extracts, download the file and read the table into SQLite rows.
double floorMs(const QStringList &extracts, const QString &table) {
  QElapsedTimer timer;
  timer.start();
  tlx::clsDataServer ds{plat::ui::WaitGuard::NoWindow{}};
  QString reply;
  if (!ds.Logon(tlx::gstrServerIPAddress, tlx::gstrMailbox, tlx::gstrPassword))
    return -1;
  for (const QString &statement : extracts) {
    if (!ds.ExecuteDCMD(statement, reply))
      return -1;
  }
  if (!ds.GetFile(QStringLiteral("$p\\selvane.mdb"), tlx::CacheFilePath()))
    return -1;
  ds.Logoff();
  plat::db::Connection cn;
  cn.open(tlx::CacheFilePath());
  plat::db::Recordset rs = cn.openRecordset(QStringLiteral("SELECT * FROM ") + table);
  if (rs.recordCount() <= 0)
    return -1;
  return msSince(timer);
}

// The data service alone: n statements sent under entry, over one log-on.
double statementsMs(const char *entry, int n, const std::function<QString(int)> &statement) {
  QElapsedTimer timer;
  timer.start();
  tlx::clsDataServer ds{plat::ui::WaitGuard::NoWindow{}};
  QString reply;
  if (!ds.Logon(tlx::gstrServerIPAddress, tlx::gstrMailbox, tlx::gstrPassword))
    return -1;
  ds.NameChange(QLatin1String(entry));
  for (int i = 0; i < n; ++i) {
    if (!ds.ExecuteDCMD(statement(i), reply))
      return -1;
  }
  const double ms = msSince(timer);
  ds.Logoff();
  return ms;
}

// The statements the subscriber list's Done sends for a changed mailbox: the uploads' floor.
double updatesMs(int n) {
  return statementsMs("dlgEditSubscribers.MailboxRow", n, [](int i) {
    return QStringLiteral("SQL UPDATE MBXEXT SET MBXEXT.COS = 'STANDARD' WHERE "
                          "((MBXEXT.MAILBOX)='%1')")
        .arg(20010 + i / 2);
  });
}

// The statements the master list's first Done sends for mailboxes without an entry, each an
// INSERT of the mailbox's entry: the Done's floor.
double insertsMs(int n) {
  return statementsMs("dlgMasterEmails.EntryInsert", n, [](int i) {
    const QString last = QStringLiteral("LAST%1").arg(i % 997);
    return QStringLiteral("SQL INSERT INTO EmailDirectory (Mailbox, PriorityNum, LastName, "
                          "FirstName, DirKey, DirType, EmailAddress, PhoneNumber, "
                          "EmailPushEnabled) VALUES ('%1', 1, '%2', 'FIRST%3', '%4', 'M', '', "
                          "' ', False) ")
        .arg(QString::number(20000 + i), last, QString::number(i), tlx::MakeDirKey(last));
  });
}

// The mailboxes the server holds without their own entry; then every mailbox entry removed.
int mailboxesWithoutEntries(const sim::ServerSim &server) {
  sim::ServerDatabase db;
  QString error;
  sim::ServerDatabase::Rowset rowset;
  if (!db.open(server.databasePath(), &error) ||
      !db.query(QStringLiteral("SELECT COUNT(*) FROM MBXEXT WHERE MAILBOX NOT IN (SELECT Mailbox "
                               "FROM EmailDirectory WHERE DirType = 'M')"),
                &rowset)
           .ok ||
      !db.exec(QStringLiteral("DELETE FROM EmailDirectory WHERE DirType = 'M'")).ok) {
    std::fprintf(stderr, "simulator: %s\n", qPrintable(error));
    return -1;
  }
  return rowset.rows.value(0).value(0).toInt();
}

// Loader, then the window until its grid is filled (the first turn of its event loop).
template <typename Dialog>
double openMs(const std::function<bool()> &loader, int &rows,
              const std::function<void(Dialog &)> &whileOpen = {}) {
  QElapsedTimer timer;
  timer.start();
  if (!loader())
    return -1;
  Dialog dlg;
  double ms = -1;
  QTimer::singleShot(0, &dlg, [&] {
    ms = msSince(timer);
    rows = dlg.DataGrid1->RecordCount();
    if (whileOpen)
      whileOpen(dlg);
    dlg.done(QDialog::Rejected);
  });
  dlg.exec();
  return ms;
}

// Marks rows of the cache as the editors leave them, then times the window's upload.
double uploadMs(const QString &markSql, const std::function<void()> &upload) {
  {
    plat::db::Connection cn;
    cn.open(tlx::CacheFilePath());
    cn.execute(markSql);
  }
  QElapsedTimer timer;
  timer.start();
  upload();
  return msSince(timer);
}

// The master list after a Done the server took in part: n entries it inserted stand in the cache
// under numbers of their own, marked New, and the window learns the server's numbers for them.
// Times the learning; -1 when an entry was not found.
double learnMs(int n, int offset) {
  tlx::ServerNumbering numbering;
  {
    plat::db::Connection cn;
    cn.open(tlx::CacheFilePath());
    // Numbers of the cache's own, below zero, as new entries take them.
    const qlonglong first = -1 - n;
    plat::db::Recordset rs = cn.openRecordset(
        QStringLiteral("SELECT UniqueID, Mailbox, LastName, FirstName, EmailAddress FROM "
                       "tmpEmailDirectory ORDER BY UniqueID LIMIT ? OFFSET ?"),
        {n, offset});
    cn.beginTrans();
    for (int i = 0; !rs.eof(); rs.moveNext(), ++i) {
      QMap<QString, QString> sent;
      for (const char *column : {"Mailbox", "LastName", "FirstName", "EmailAddress"})
        sent.insert(QLatin1String(column), rs.field(QLatin1String(column)).toString());
      cn.execute(
          QStringLiteral("UPDATE tmpEmailDirectory SET UniqueID = ?, New = -1 WHERE UniqueID = ?"),
          {first + i, rs.field(0)});
      numbering.Inserted(first + i, sent);
    }
    cn.commitTrans();
  }
  tlx::clsDataServer ds{plat::ui::WaitGuard::NoWindow{}};
  if (!ds.Logon(tlx::gstrServerIPAddress, tlx::gstrMailbox, tlx::gstrPassword))
    return -1;
  QList<qlonglong> removed;
  QElapsedTimer timer;
  timer.start();
  numbering.Learn(ds, tlx::ExtractAllEmailDirectory(), removed);
  const double ms = msSince(timer);
  ds.Logoff();
  return numbering.Pending() ? -1 : ms;
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? -1 : v[v.size() / 2];
}

} // namespace

int main(int argc, char **argv) {
  QTemporaryDir home;
  qputenv("XDG_CONFIG_HOME", (home.path() + QStringLiteral("/config")).toLocal8Bit());
  qputenv("XDG_DATA_HOME", (home.path() + QStringLiteral("/data")).toLocal8Bit());
  qputenv("SUITE_TEST_MODE", "1"); // message boxes answered with their default button
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
    qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  const int rows = argc > 1 ? std::max(1, QString::fromLocal8Bit(argv[1]).toInt()) : 10000;
  const int rounds = argc > 2 ? std::max(1, QString::fromLocal8Bit(argv[2]).toInt()) : 3;

  sim::ServerSim server;
  if (!server.start(home.path() + QStringLiteral("/sim")) || !seed(server, rows)) {
    std::fprintf(stderr, "simulator: %s\n", qPrintable(server.errorString()));
    return 1;
  }
  tlx::gobjRegistry = std::make_unique<tlx::clsRegistry>();
  tlx::gstrAppPath = home.path() + QStringLiteral("/app/");
  QDir().mkpath(tlx::gstrAppPath);
  tlx::gstrServerIPAddress = server.ftpAddress();
  tlx::gstrMailbox = QStringLiteral("100");
  tlx::gstrPassword = QStringLiteral("9999");
  tlx::gbAdministrator = true;
  tlx::BuildMailboxCaption();

  const int learnEntries = std::min(rows, 1000);
  std::vector<double> stmtFloor, subFloor, subOpen, subUpload, mstFloor, mstOpen, mstUpload,
      mstLearn, mstLearnAll;
  int subRows = 0, mstRows = 0;
  for (int round = 0; round < rounds; ++round) {
    stmtFloor.push_back(updatesMs(200));
    subFloor.push_back(floorMs({QStringLiteral("SQL SELECT MBXEXT.* INTO tmpMBXEXT FROM MBXEXT"),
                                QStringLiteral("SQL SELECT EmailDirectory.* INTO "
                                               "tmpEmailDirectory FROM EmailDirectory"),
                                QStringLiteral("SQL SELECT COS.* INTO tmpCOS FROM COS")},
                               QStringLiteral("tmpMBXEXT")));
    subOpen.push_back(openMs<tlx::dlgEditSubscribers>(
        [] { return tlx::DSGetSubscribers(tlx::LoaderView{}); }, subRows,
        [&subUpload](tlx::dlgEditSubscribers &dlg) {
          // 100 edited subscribers.
          dlg.intUpdatedSubscribers = 100;
          subUpload.push_back(
              uploadMs(QStringLiteral("UPDATE tmpMBXEXT SET Changed = -1 WHERE rowid IN "
                                      "(SELECT rowid FROM tmpMBXEXT ORDER BY rowid LIMIT 100 "
                                      "OFFSET 10)"),
                       [&dlg] { dlg.UpdateHostSubscribers(); }));
        }));
    mstFloor.push_back(floorMs({QStringLiteral("SQL SELECT MBXEXT.* INTO tmpMBXEXT  FROM MBXEXT"),
                                QStringLiteral("SQL SELECT EmailDirectory.* INTO "
                                               "tmpEmailDirectory FROM EmailDirectory ")},
                               QStringLiteral("tmpEmailDirectory")));
    mstOpen.push_back(openMs<tlx::dlgMasterEmails>(
        [] { return tlx::DSGetEMailMasterList(tlx::LoaderView{}); }, mstRows,
        [&mstUpload](tlx::dlgMasterEmails &dlg) {
          dlg.bChanged = true;
          mstUpload.push_back(
              uploadMs(QStringLiteral("UPDATE tmpEmailDirectory SET Changed = -1 WHERE rowid IN "
                                      "(SELECT rowid FROM tmpEmailDirectory WHERE DirType = 'M' "
                                      "ORDER BY rowid LIMIT 100 OFFSET 10)"),
                       [&dlg] { dlg.UpdateEmailDirectory(); }));
        }));
    if (tlx::DSGetEMailMasterList(tlx::LoaderView{}))
      mstLearn.push_back(learnMs(learnEntries, 10));
    // Every entry of the list (the mailboxes' own, one each), as after a first Done of them all.
    if (tlx::DSGetEMailMasterList(tlx::LoaderView{}))
      mstLearnAll.push_back(learnMs(rows, 0));
  }

  // No mailbox has its entry: each opening adds all of them to the cache, and its first Done
  // inserts them all on the server.
  std::vector<double> impFloor, impOpen, impDone, impInserts;
  int impRows = 0;
  for (int round = 0; round < rounds; ++round) {
    if (mailboxesWithoutEntries(server) < 0)
      return 1;
    impFloor.push_back(floorMs({QStringLiteral("SQL SELECT MBXEXT.* INTO tmpMBXEXT  FROM MBXEXT"),
                                QStringLiteral("SQL SELECT EmailDirectory.* INTO "
                                               "tmpEmailDirectory FROM EmailDirectory ")},
                               QStringLiteral("tmpMBXEXT")));
    double done = -1;
    impOpen.push_back(openMs<tlx::dlgMasterEmails>(
        [] { return tlx::DSGetEMailMasterList(tlx::LoaderView{}); }, impRows,
        [&done](tlx::dlgMasterEmails &dlg) {
          QElapsedTimer timer;
          timer.start();
          if (dlg.UpdateEmailDirectory())
            done = msSince(timer);
        }));
    // Counted only when the server took every entry.
    impDone.push_back(mailboxesWithoutEntries(server) == 0 ? done : -1);
    impInserts.push_back(insertsMs(rows));
  }
  // The same first Done, its connection dropped at the INSERT of the middle entry: the time past
  // the statements sent before the drop is its read-back.
  std::vector<double> cutReadBack, tableFloor;
  for (int round = 0; round < rounds; ++round) {
    if (mailboxesWithoutEntries(server) < 0)
      return 1;
    tableFloor.push_back(floorMs({QStringLiteral("SQL SELECT EmailDirectory.* INTO "
                                                 "tmpEmailDirectory FROM EmailDirectory ")},
                                 QStringLiteral("tmpEmailDirectory")));
    double done = -1;
    int sentBefore = 0;
    int cutRows = 0;
    openMs<tlx::dlgMasterEmails>(
        [] { return tlx::DSGetEMailMasterList(tlx::LoaderView{}); }, cutRows,
        [&](tlx::dlgMasterEmails &dlg) {
          QString middle;
          {
            plat::db::Connection cn;
            cn.open(tlx::CacheFilePath());
            plat::db::Recordset rs = cn.openRecordset(
                QStringLiteral("SELECT Mailbox FROM tmpEmailDirectory WHERE New <> 0") +
                tlx::DirectoryWalkOrder());
            for (; !rs.eof(); rs.moveNext(), ++sentBefore) {
              if (sentBefore == cutRows / 2) {
                middle = rs.field(0).toString();
                break;
              }
            }
          }
          server.faults().setDropFrom(
              QStringLiteral("DCMD SQL INSERT INTO EmailDirectory (Mailbox, PriorityNum, "
                             "LastName, FirstName, DirKey, DirType, EmailAddress, PhoneNumber, "
                             "EmailPushEnabled) VALUES ('") +
              middle + QLatin1Char('\''));
          QElapsedTimer timer;
          timer.start();
          dlg.UpdateEmailDirectory();
          done = msSince(timer);
          server.clearFaults();
        });
    cutReadBack.push_back(done < 0 ? -1 : done - insertsMs(sentBefore));
  }
  server.stop();

  const double sf = median(subFloor), so = median(subOpen), mf = median(mstFloor),
               mo = median(mstOpen);
  std::printf("subscriber list: %d rows; floor %.0f ms, open %.0f ms (%.2f x floor); upload of "
              "100 changed rows %.0f ms\n",
              subRows, sf, so, so / sf, median(subUpload));
  std::printf("e-mail master list: %d rows; floor %.0f ms, open %.0f ms (%.2f x floor); upload "
              "of 100 changed rows %.0f ms\n",
              mstRows, mf, mo, mo / mf, median(mstUpload));
  std::printf("200 statements alone over one log-on (the uploads' floor): %.0f ms\n",
              median(stmtFloor));
  std::printf("e-mail master list: server numbers of %d inserted entries learnt in %.0f ms\n",
              learnEntries, median(mstLearn));
  const double la = median(mstLearnAll);
  std::printf("e-mail master list: server numbers of %d inserted entries learnt in %.0f ms (%.0f "
              "ms per 1,000)\n",
              rows, la, la * 1000.0 / rows);
  const double ifl = median(impFloor), io = median(impOpen);
  std::printf("e-mail master list, %d mailboxes without an entry: %d rows; floor %.0f ms, open "
              "%.0f ms (%.2f x floor)\n",
              rows, impRows, ifl, io, io / ifl);
  const double idf = median(impInserts), id = median(impDone);
  std::printf("e-mail master list, first Done of %d new entries: %.0f ms; the same INSERTs over "
              "one log-on %.0f ms (%.2f x floor)\n",
              rows, id, idf, id / idf);
  const double crb = median(cutReadBack), tf = median(tableFloor);
  std::printf("e-mail master list, first Done of %d new entries cut half-way: read-back %.0f ms; "
              "one download of the table %.0f ms (%.2f x floor)\n",
              rows, crb, tf, crb / tf);
  bench::figure("admin_lists.subscribers_floor_ms", sf, "ms");
  bench::figure("admin_lists.subscribers_open_ms", so, "ms");
  bench::figure("admin_lists.subscribers_upload_100_ms", median(subUpload), "ms");
  bench::figure("admin_lists.master_floor_ms", mf, "ms");
  bench::figure("admin_lists.master_open_ms", mo, "ms");
  bench::figure("admin_lists.master_upload_100_ms", median(mstUpload), "ms");
  bench::figure("admin_lists.statements_200_ms", median(stmtFloor), "ms");
  bench::figure("admin_lists.master_learn_ms", median(mstLearn), "ms");
  bench::figure("admin_lists.master_import_floor_ms", ifl, "ms");
  bench::figure("admin_lists.master_import_open_ms", io, "ms");
  bench::figure("admin_lists.master_learn_all_ms", la, "ms");
  bench::figure("admin_lists.master_first_done_ms", id, "ms");
  bench::figure("admin_lists.master_first_done_floor_ms", idf, "ms");
  bench::figure("admin_lists.master_cut_done_read_back_ms", crb, "ms");
  bench::figure("admin_lists.master_table_download_floor_ms", tf, "ms");
  return 0;
}

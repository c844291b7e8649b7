// Two administrators at once against one server: what another administrator did while this one's
// list was open (stored a mailbox under a number or an extension this one uses, removed a row or
// changed a column this one writes, stored a mailbox entry this one adds) is found by the Done's
// one read before its first write and refused in words that name the row and its holder; nothing
// of that row is written and the rest of the Done is stored. And what a Done costs in round trips
// beside its statements, at ten rows and at a thousand, whole or cut half-way.

#include "support_admin.h"

#include "mailbox_editor/core/clsDataServer.h"
#include "mailbox_editor/core/modReadBack.h"
#include "mailbox_editor/core/modRowChange.h"
#include "mailbox_editor/core/modTLXRecords.h"
#include "mailbox_editor/email_admin/dlgEditSubscribers.h"
#include "mailbox_editor/email_admin/dlgMasterEmails.h"
#include "mailbox_editor/email_admin/modCacheGrid.h"
#include "platform/db/Connection.h"
#include "platform/ui/MsgBox.h"
#include "platform/ui/WaitGuard.h"

#include <QComboBox>
#include <QRegularExpression>

#include <cstdlib>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

namespace {

using namespace tlx;
using namespace admin_test;

const QString kSubscribers = QStringLiteral("dlgEditSubscribers");
const QString kSubscriber = QStringLiteral("dlgEditSubscriber");
const QString kMasterList = QStringLiteral("dlgMasterEmails");
const QString kEntry = QStringLiteral("dlgMasterEmail");

// What the other administrator does meanwhile.
enum class Meanwhile { ChangedAColumn, RemovedTheRow, TookAUniqueValue, TookTheKey };

const char *nameOf(Meanwhile m) {
  switch (m) {
  case Meanwhile::ChangedAColumn:
    return "changed a column this Done writes";
  case Meanwhile::RemovedTheRow:
    return "removed the row";
  case Meanwhile::TookAUniqueValue:
    return "took a unique value";
  case Meanwhile::TookTheKey:
    return "took the key";
  }
  return "";
}

// One Done road that writes server rows, with one row the other administrator meddles with and
// one row of the same Done nobody else touches.
struct Road {
  const char *name;
  std::vector<Meanwhile> kinds; // what can befall its row
  // Opens the window, makes both changes, lets meanwhile act, presses Done; returns the boxes.
  std::function<QStringList(class OtherAdministrators &, Meanwhile)> done;
  // The words that must name the row (and its holder) for each kind.
  std::function<QString(Meanwhile)> words;
  // Nothing of the row was written: no statement that writes it went out.
  QRegularExpression rowWrite;
  // The row nobody else touched is stored.
  QString storedSelect;
};

class OtherAdministrators : public AdminTest {
public:
  // Another administrator's statement on the server, while this one's window is open.
  void other(const QString &sql) { serverSql(sql); }

  QStringList subscribers(const std::function<void(QWidget *, CacheGrid *)> &script) {
    loadSubscribers();
    dlgEditSubscribers dlg;
    onModal(kSubscribers, [&script](QWidget *w) { script(w, control<CacheGrid>(w, "DataGrid1")); });
    dlg.exec();
    return boxes();
  }
  QStringList masterList(const std::function<void(QWidget *, CacheGrid *)> &script) {
    loadMasterList();
    dlgMasterEmails dlg;
    onModal(kMasterList, [&script](QWidget *w) { script(w, control<CacheGrid>(w, "DataGrid1")); });
    dlg.exec();
    return boxes();
  }
  QStringList sentLines() const { return dcmdLines(); }
};

// The Done pressed, its question answered; a window that stays is closed by Cancel.
void doneThenLeave(QWidget *w) {
  plat::ui::MsgBoxRecorder::answerNext(plat::ui::OK);
  click(w, "btnDone");
  if (w->isVisible())
    click(w, "btnCancel");
}

void editFirstName(QWidget *w, CacheGrid *grid, const QString &mailbox, const QString &first) {
  selectRow(grid, "MAILBOX", mailbox);
  onModal(kSubscriber, [&first](QWidget *e) {
    type(e, "txtFirstname", first);
    click(e, "btnDone");
  });
  click(w, "btnEdit");
}

void addMailbox(QWidget *w, const QString &mailbox, const QString &extension) {
  onModal(kSubscriber, [&](QWidget *e) {
    type(e, "txtMailbox", mailbox);
    type(e, "txtExtension", extension);
    type(e, "txtPassword", "mine22");
    type(e, "txtFirstname", "Ann");
    type(e, "txtLastname", "Mine");
    auto *cbo = control<QComboBox>(e, "cboTemplateMailbox");
    cbo->setCurrentIndex(cbo->findText("101:", Qt::MatchStartsWith));
    click(e, "btnDone");
  });
  click(w, "btnAdd");
}

// Another administrator's new mailbox, as its own Done stores it.
QString othersMailbox(const QString &mailbox, const QString &extension) {
  return QStringLiteral("INSERT INTO MBXEXT (MAILBOX, EXTENSION, PASSWORD, LASTNAME, FIRSTNAME, "
                        "COS) VALUES ('%1', '%2', 'other1', 'OTHER', 'B', 'STANDARD')")
      .arg(mailbox, extension);
}

std::vector<Road> roads() {
  std::vector<Road> all;
  // A new mailbox 300 with extension 399; the untouched row is 101's first name.
  all.push_back(
      {"subscriber list, a new mailbox",
       {Meanwhile::TookTheKey, Meanwhile::TookAUniqueValue},
       [](OtherAdministrators &t, Meanwhile m) {
         return t.subscribers([&](QWidget *w, CacheGrid *grid) {
           addMailbox(w, "300", "399");
           editFirstName(w, grid, "101", "Jon");
           t.other(m == Meanwhile::TookTheKey ? othersMailbox("300", "398")
                                              : othersMailbox("399", "397"));
           doneThenLeave(w);
         });
       },
       [](Meanwhile m) {
         return m == Meanwhile::TookTheKey
                    ? QStringLiteral("Mailbox <300> was not stored: it is already on the server; "
                                     "another user stored it meanwhile.")
                    : QStringLiteral("Mailbox <300> was not stored: 399 is mailbox <399>'s "
                                     "number on the server; another user stored it meanwhile.");
       },
       QRegularExpression("^DCMD SQL INSERT INTO MBXEXT .*VALUES \\('300'"),
       "SELECT * FROM MBXEXT WHERE MAILBOX = '101' AND FIRSTNAME = 'JON'"});
  // A changed mailbox 103 (its first name); the untouched row is 101's.
  all.push_back({"subscriber list, a changed mailbox",
                 {Meanwhile::ChangedAColumn, Meanwhile::RemovedTheRow},
                 [](OtherAdministrators &t, Meanwhile m) {
                   return t.subscribers([&](QWidget *w, CacheGrid *grid) {
                     editFirstName(w, grid, "103", "Patricia");
                     editFirstName(w, grid, "101", "Jon");
                     if (m == Meanwhile::ChangedAColumn)
                       t.other("UPDATE MBXEXT SET FIRSTNAME = 'PADDY' WHERE MAILBOX = '103'");
                     else
                       t.other("DELETE FROM MBXEXT WHERE MAILBOX = '103'");
                     doneThenLeave(w);
                   });
                 },
                 [](Meanwhile m) {
                   return m == Meanwhile::ChangedAColumn
                              ? QStringLiteral("Mailbox <103> was not stored: another user "
                                               "changed its FIRSTNAME on the server meanwhile "
                                               "(now \"PADDY\"). Press Done again to store yours "
                                               "over it.")
                              : QStringLiteral("Mailbox <103> was not stored: another user "
                                               "removed it from the server meanwhile.");
                 },
                 QRegularExpression("^DCMD SQL UPDATE \\S+ SET .*'103'"),
                 "SELECT * FROM MBXEXT WHERE MAILBOX = '101' AND FIRSTNAME = 'JON'"});
  // A changed master-list entry (BROWN's phone); the untouched row is WHITE's phone.
  all.push_back(
      {"master list, a changed entry",
       {Meanwhile::ChangedAColumn, Meanwhile::RemovedTheRow},
       [](OtherAdministrators &t, Meanwhile m) {
         return t.masterList([&](QWidget *w, CacheGrid *grid) {
           for (const auto &[last, phone] :
                {std::pair{"BROWN", "5559999"}, std::pair{"WHITE", "5558888"}}) {
             selectRow(grid, "LastName", last);
             onModal(kEntry, [phone = QString::fromLatin1(phone)](QWidget *e) {
               type(e, "txtPhoneNumber", phone);
               click(e, "btnDone");
             });
             click(w, "btnEdit");
           }
           if (m == Meanwhile::ChangedAColumn)
             t.other("UPDATE EmailDirectory SET PhoneNumber = '5550101' WHERE LastName = 'BROWN'");
           else
             t.other("DELETE FROM EmailDirectory WHERE LastName = 'BROWN'");
           doneThenLeave(w);
         });
       },
       [](Meanwhile m) {
         return m == Meanwhile::ChangedAColumn
                    ? QStringLiteral("Entry <BROWN:ALICE> was not stored: another user changed "
                                     "its PhoneNumber on the server meanwhile (now \"5550101\"). "
                                     "Press Done again to store yours over it.")
                    : QStringLiteral("Entry <BROWN:ALICE> was not stored: another user removed "
                                     "it from the server meanwhile.");
       },
       QRegularExpression("^DCMD SQL UPDATE EmailDirectory SET .*5559999"),
       "SELECT * FROM EmailDirectory WHERE LastName = 'WHITE' AND PhoneNumber = '5558888'"});
  return all;
}

// Every road that writes server rows, crossed with what another administrator can do to its row
// meanwhile: refused in words naming the row (and the holder), nothing of it written, the rest of
// the Done stored.
TEST_F(OtherAdministrators, EveryDoneRoadRefusesWhatAnotherUserDidMeanwhileInWords) {
  int walked = 0;
  for (const Road &road : roads()) {
    for (const Meanwhile kind : road.kinds) {
      SCOPED_TRACE(std::string(road.name) + ", the other administrator " + nameOf(kind));
      TearDown();
      SetUp();
      ++walked;
      const QStringList told = road.done(*this, kind);
      EXPECT_EQ(told.filter(road.words(kind)).size(), 1) << told.join('\n').toStdString();
      EXPECT_TRUE(told.filter("Err=").isEmpty()) << told.join('\n').toStdString();
      const QStringList written = sentLines().filter(road.rowWrite);
      EXPECT_TRUE(written.isEmpty()) << written.join('\n').toStdString();
      EXPECT_EQ(serverRows(road.storedSelect).size(), 1) << told.join('\n').toStdString();
    }
  }
  EXPECT_EQ(walked, 6);
}

// A mailbox number, extension or both another administrator stored meanwhile, in every pairing
// the log-on reads as one name: a mailbox's number or extension is no other mailbox's either.
TEST_F(OtherAdministrators, ANewMailboxTakesNoNumberOrExtensionAnotherStoredMeanwhile) {
  const struct {
    const char *name;
    QString othersNumber, othersExtension;
    QString holderText;
  } cases[] = {
      {"the same number", "300", "398", "it is already on the server"},
      {"A's number is B's extension", "397", "300", "300 is mailbox <397>'s extension"},
      {"A's extension is B's number", "399", "397", "399 is mailbox <399>'s number"},
      {"one extension for both", "397", "399", "399 is mailbox <397>'s extension"},
      // Stored by another writer with blanks at its ends: the same extension to every reader.
      {"B's extension, blanks at its ends", "397", " 300 ", "300 is mailbox <397>'s extension"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    TearDown();
    SetUp();
    const QStringList told = subscribers([&](QWidget *w, CacheGrid *) {
      addMailbox(w, "300", "399");
      other(othersMailbox(c.othersNumber, c.othersExtension));
      doneThenLeave(w);
    });
    EXPECT_EQ(told.filter(QStringLiteral("Mailbox <300> was not stored: ") + c.holderText).size(),
              1)
        << told.join('\n').toStdString();
    // B's mailbox alone, its password its own: B's user still logs on.
    EXPECT_TRUE(
        serverRows("SELECT * FROM MBXEXT WHERE MAILBOX = '300' AND PASSWORD = 'mine22'").isEmpty());
    EXPECT_EQ(serverRows("SELECT * FROM MBXEXT WHERE MAILBOX = '" + c.othersNumber +
                         "' AND PASSWORD = 'other1'")
                  .size(),
              1);
  }
}

// The server itself holds the mailbox's key: a second INSERT of a number is refused as a keyed
// server refuses it, and TLX tells it in words naming the mailbox, not as an error number.
TEST_F(OtherAdministrators, TheServerRefusesASecondRowUnderANumberInWords) {
  serverSql(othersMailbox("300", "398"));
  loadSubscribers();
  clsDataServer ds{plat::ui::WaitGuard::NoWindow{}};
  ASSERT_TRUE(ds.Logon(server.ftpAddress(), QStringLiteral("100"), QStringLiteral("9999")));
  RowForm form;
  form.Table = QStringLiteral("MBXEXT");
  form.Key = {{QStringLiteral("MAILBOX"), QStringLiteral("'300'")}};
  const RowChange insert =
      InsertRow(form, {{QStringLiteral("MAILBOX"), QStringLiteral("'300'")},
                       {QStringLiteral("EXTENSION"), QStringLiteral("'399'")}});
  QString reply;
  ds.NameChange(QStringLiteral("dlgEditSubscribers.MailboxInsert"));
  EXPECT_FALSE(ds.ExecuteChange(insert, reply));
  EXPECT_EQ(ds.LastError(), "Mailbox <300> was not stored: its key is another row's on the "
                            "server; another user stored it meanwhile.");
  EXPECT_EQ(ds.LastOutcome(), plat::net::ChangeOutcome::Refused);
  ds.Logoff();
  EXPECT_EQ(serverRows("SELECT * FROM MBXEXT WHERE MAILBOX = '300'").size(), 1);
}

// Two administrators' master lists open while 103 and 110 have no mailbox entry: the other's Done
// stores them first; this one's adds none again.
TEST_F(OtherAdministrators, AMailboxEntryAnotherStoredMeanwhileIsNotAddedTwice) {
  const QStringList told = masterList([&](QWidget *w, CacheGrid *) {
    other("INSERT INTO EmailDirectory (Mailbox, DirType, LastName, FirstName, PriorityNum) "
          "VALUES ('103', 'M', 'O''BRIEN', 'PAT', 1), ('110', 'M', 'CHAN', 'LEE', 1)");
    click(w, "btnDone");
    EXPECT_FALSE(w->isVisible()) << boxes().join('\n').toStdString();
  });
  for (const char *mailbox : {"103", "110"})
    EXPECT_EQ(serverRows(QStringLiteral("SELECT * FROM EmailDirectory WHERE Mailbox = '%1' AND "
                                        "DirType = 'M'")
                             .arg(QLatin1String(mailbox)))
                  .size(),
              1)
        << mailbox;
  EXPECT_TRUE(sentLines().filter("INSERT INTO EmailDirectory").isEmpty());
}

// A removal whose mark the server takes and whose row deletion it refuses leaves no row anyone
// logs on with: the mark took the password with it.
TEST_F(OtherAdministrators, ARefusedRemovalLeavesNoRowThatLogsOn) {
  subscribers([&](QWidget *w, CacheGrid *grid) {
    selectRow(grid, "MAILBOX", "102");
    click(w, "btnRemove");
    server.setErrorReply("DCMD SQL DELETE MBXEXT", "500 Server Error: Disk full");
    doneThenLeave(w);
  });
  server.clearFaults();
  const QList<QVariantMap> marked = serverRows("SELECT * FROM MBXEXT WHERE MAILBOX = '~'");
  ASSERT_EQ(marked.size(), 1);
  EXPECT_FALSE(marked.first().contains("PASSWORD") && !marked.first().value("PASSWORD").isNull())
      << marked.first().value("PASSWORD").toString().toStdString();
  QWidget window;
  const plat::ui::WaitGuard wait(&window);
  for (const char *user : {"~", "102"})
    EXPECT_EQ(LogOnTakes(&window, QLatin1String(user), QStringLiteral("2222")),
              std::optional<bool>(false))
        << user;
}

// What a Done costs beside its statements, read from the simulator's transcript: every line the
// data service received that is not a change of rows (log-on, reads, transfers). At ten rows and
// at a thousand, whole or cut half-way, it is the same within a few lines.
class DoneRoundTrips : public OtherAdministrators {
public:
  static qsizetype besideStatements(const QStringList &received) {
    static const QRegularExpression change(QStringLiteral("^DCMD SQL (INSERT|UPDATE|DELETE)\\b"));
    return received.size() - received.filter(change).size();
  }
  // Mailboxes 70001.. with their mailbox entries, n of them (numbers no test password is part of).
  void seed(int n) {
    serverSql(QStringLiteral(
                  "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < %1) "
                  "INSERT INTO MBXEXT (MAILBOX, EXTENSION, PASSWORD, LASTNAME, FIRSTNAME, COS) "
                  "SELECT 70000 + i, 70000 + i, 'pw', 'MANY', 'M', 'STANDARD' FROM n")
                  .arg(n));
  }
  // The subscriber list with n mailboxes changed; cutAt: the mailbox whose statement the server
  // stays silent to (empty: none).
  qsizetype subscriberDone(int n, const QString &cutAt) {
    TearDown();
    SetUp();
    seed(n);
    serverSql(QStringLiteral("INSERT INTO EmailDirectory (Mailbox, DirType, LastName, FirstName) "
                             "SELECT MAILBOX, 'M', LASTNAME, FIRSTNAME FROM MBXEXT WHERE "
                             "LASTNAME = 'MANY'"));
    subscribers([&](QWidget *w, CacheGrid *) {
      {
        plat::db::Connection cn;
        OpenCache(cn);
        cn.execute(QStringLiteral("UPDATE tmpMBXEXT SET FIRSTNAME = 'CHANGED', Changed = -1 "
                                  "WHERE LASTNAME = 'MANY'"));
        cn.close();
      }
      server.clearTranscript();
      if (!cutAt.isEmpty())
        server.faults().setDropFrom(QStringLiteral("DCMD SQL UPDATE MBXEXT SET MBXEXT.FIRSTNAME = "
                                                   "'CHANGED' WHERE ((MBXEXT.MAILBOX)='") +
                                    cutAt);
      doneThenLeave(w);
      server.clearFaults();
    });
    const QStringList received = server.receivedLines();
    if (cutAt.isEmpty())
      EXPECT_EQ(serverRows("SELECT * FROM MBXEXT WHERE FIRSTNAME = 'CHANGED'").size(), n);
    return besideStatements(received);
  }
  // The master list adding the mailbox entries of n mailboxes (and of 103 and 110).
  qsizetype masterListDone(int n, const QString &cutAt) {
    TearDown();
    SetUp();
    seed(n);
    masterList([&](QWidget *w, CacheGrid *) {
      server.clearTranscript();
      if (!cutAt.isEmpty())
        server.faults().setDropFrom(QStringLiteral("DCMD SQL INSERT INTO EmailDirectory (Mailbox, "
                                                   "PriorityNum, LastName, FirstName, DirKey, "
                                                   "DirType, EmailAddress, PhoneNumber, "
                                                   "EmailPushEnabled) VALUES ('") +
                                    cutAt);
      click(w, "btnDone");
      server.clearFaults();
      if (w->isVisible())
        click(w, "btnCancel");
    });
    const QStringList received = server.receivedLines();
    if (cutAt.isEmpty())
      EXPECT_EQ(serverRows("SELECT * FROM EmailDirectory WHERE LastName = 'MANY'").size(), n);
    return besideStatements(received);
  }
};

TEST_F(DoneRoundTrips, EveryDoneRoadCostsTheSameBesideItsStatementsAtTenAndAThousandRows) {
  constexpr qsizetype kSlack = 4;
  const struct {
    const char *name;
    std::function<qsizetype(DoneRoundTrips &, int, const QString &)> done;
  } doneRoads[] = {
      {"subscriber list, changed mailboxes",
       [](DoneRoundTrips &t, int n, const QString &cut) { return t.subscriberDone(n, cut); }},
      {"master list, new entries",
       [](DoneRoundTrips &t, int n, const QString &cut) { return t.masterListDone(n, cut); }},
  };
  for (const auto &road : doneRoads) {
    SCOPED_TRACE(road.name);
    const qsizetype small = road.done(*this, 10, {});
    const qsizetype large = road.done(*this, 1000, {});
    EXPECT_LE(std::abs(large - small), kSlack)
        << small << " beside 10 rows, " << large << " beside 1,000";
    const qsizetype smallCut = road.done(*this, 10, QStringLiteral("70005"));
    const qsizetype largeCut = road.done(*this, 1000, QStringLiteral("70500"));
    EXPECT_LE(std::abs(largeCut - smallCut), kSlack)
        << smallCut << " beside 10 rows cut half-way, " << largeCut << " beside 1,000";
  }
}

} // namespace

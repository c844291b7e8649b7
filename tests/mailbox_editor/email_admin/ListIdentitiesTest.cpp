// Generated over every list window that adds and removes rows (personal contacts, master list,
// subscribers): the highest, the lowest or a middle row is removed, two rows are added, Done,
// with no refusal, with the removal refused once or with one added row refused once; a refused
// Done is followed by another. The server then holds what the user meant: the rows it had, less
// the removed one, plus the added ones (and the entries the master list adds on opening), each
// once. Rows are compared by what the user sees, never by number.
//
// Then the fault matrix: every command of the windows' entries in the server changes, crossed
// with every answer fault of the suite's list (tests/support/AnswerFaults.h). The window tells the
// outcome the server holds (never hides it), the next Done neither sends a change twice nor is
// refused for ever, and the session logs on with what the server holds.

#include "tests/mailbox_editor/TlxDialogTest.h"

#include "mailbox_editor/core/clsDataServer.h"
#include "mailbox_editor/core/modAdminLoaders.h"
#include "mailbox_editor/core/modEmailLoader.h"
#include "mailbox_editor/core/modLoaderFamily.h"
#include "mailbox_editor/core/modServerChanges.h"
#include "mailbox_editor/core/modStoreRun.h"
#include "mailbox_editor/core/modTLXGlobals.h"
#include "mailbox_editor/core/modTLXRecords.h"
#include "mailbox_editor/core/modUtils.h"
#include "mailbox_editor/email_admin/dlgEMailContacts.h"
#include "mailbox_editor/email_admin/dlgEditSubscribers.h"
#include "mailbox_editor/email_admin/dlgMasterEmails.h"
#include "mailbox_editor/email_admin/modCacheGrid.h"
#include "platform/db/Connection.h"
#include "platform/net/FtpControl.h"
#include "platform/ui/Events.h"
#include "platform/ui/MsgBox.h"
#include "tests/support/AnswerFaults.h"
#include "tests/support/ShortTimeouts.h"

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QRegularExpression>
#include <QTimer>

#include <functional>
#include <memory>
#include <utility>

namespace {

using namespace tlx;
using tlx_test::click;
using tlx_test::control;
using tlx_test::onModal;
using tlx_test::type;

// An editor's Done; an editor that refuses it stays open, and the walk fails here with what it
// said instead of waiting for it for ever.
void editorDone(QWidget *e) {
  click(e, QStringLiteral("btnDone"));
  if (e->isVisible()) {
    ADD_FAILURE() << e->objectName().toStdString() << " refused its Done: "
                  << plat::ui::MsgBoxRecorder::texts().join('\n').toStdString();
    e->close();
  }
}

// Makes the row whose field holds value the current one, as a click on it does.
void pickRow(CacheGrid *grid, const QString &field, const QString &value) {
  for (int i = 0; i < grid->RecordCount(); ++i) {
    if (grid->ValueAt(i, field).toString() == value)
      grid->SetCurrentRow(i);
  }
}

enum class Window { Contacts, MasterList, Subscribers };
enum class Removed { Highest, Lowest, Middle };
enum class Refusal { None, TheRemoval, OneAddition };

struct Case {
  Window window;
  Removed removed;
  Refusal refusal;
};

QString windowName(Window w) {
  switch (w) {
  case Window::Contacts:
    return QStringLiteral("Contacts");
  case Window::MasterList:
    return QStringLiteral("MasterList");
  case Window::Subscribers:
    return QStringLiteral("Subscribers");
  }
  return {};
}

std::string caseName(const testing::TestParamInfo<Case> &info) {
  static const char *const removed[] = {"Highest", "Lowest", "Middle"};
  static const char *const refusal[] = {"NothingRefused", "TheRemovalRefused",
                                        "OneAdditionRefused"};
  return (windowName(info.param.window) + QStringLiteral("_Remove") +
          QLatin1String(removed[static_cast<int>(info.param.removed)]) + QLatin1Char('_') +
          QLatin1String(refusal[static_cast<int>(info.param.refusal)]))
      .toStdString();
}

// What each window shows of a row and how the server and the window address it.
struct ListShape {
  QString list;
  QString editor;
  // The server's rows the window shows, as the user sees them, with the server's key first.
  QString serverSelect;
  // The same of the cache's new rows when the window opens.
  QString cacheNewSelect;
  // The grid's column that picks a row out.
  QString gridField;
  // The statement that removes the row with that key, and that adds the row with that text.
  std::function<QString(const QString &key)> removal;
  std::function<QString(const QString &added)> addition;
  // Fills the open editor for a new row and presses Done.
  std::function<void(QWidget *editor, const QString &added)> fill;
};

const QString kDirectoryInsert = QStringLiteral(
    "DCMD SQL INSERT INTO EmailDirectory (Mailbox, PriorityNum, LastName, FirstName, DirKey, "
    "DirType, EmailAddress, PhoneNumber");

ListShape shapeOf(Window w) {
  ListShape s;
  const auto directoryRemoval = [](const QString &key) {
    return QStringLiteral(
               "DCMD SQL DELETE * FROM EmailDirectory WHERE EmailDirectory.UniqueID = ") +
           key;
  };
  switch (w) {
  case Window::Contacts:
    s.list = QStringLiteral("dlgEMailContacts");
    s.editor = QStringLiteral("dlgEmailContact");
    s.serverSelect = QStringLiteral(
        "SELECT UniqueID AS K, LastName || '|' || FirstName || '|' || EmailAddress AS V FROM "
        "EmailDirectory WHERE Mailbox = '101' AND DirType = 'P' ORDER BY UniqueID");
    s.cacheNewSelect = QStringLiteral(
        "SELECT LastName || '|' || FirstName || '|' || EmailAddress AS V FROM tmpEmailDirectory "
        "WHERE New <> 0 AND DirType = 'P'");
    s.gridField = QStringLiteral("LastName");
    s.removal = directoryRemoval;
    s.addition = [](const QString &added) {
      return kDirectoryInsert + QStringLiteral(") VALUES ('101', 2, '") + added;
    };
    s.fill = [](QWidget *e, const QString &added) {
      type(e, QStringLiteral("txtFirstname"), QStringLiteral("Ann"));
      type(e, QStringLiteral("txtLastname"), added);
      type(e, QStringLiteral("txtPriorityNum"), QStringLiteral("2"));
      type(e, QStringLiteral("txtEmailAddress"), added.toLower() + QStringLiteral("@example.com"));
      type(e, QStringLiteral("txtPhoneNumber"), QStringLiteral("5550101"));
      editorDone(e);
    };
    break;
  case Window::MasterList:
    s.list = QStringLiteral("dlgMasterEmails");
    s.editor = QStringLiteral("dlgMasterEmail");
    s.serverSelect = QStringLiteral(
        "SELECT UniqueID AS K, Mailbox || '|' || DirType || '|' || LastName || '|' || FirstName "
        "AS V FROM EmailDirectory ORDER BY UniqueID");
    s.cacheNewSelect = QStringLiteral(
        "SELECT Mailbox || '|' || DirType || '|' || LastName || '|' || FirstName AS V FROM "
        "tmpEmailDirectory WHERE New <> 0");
    s.gridField = QStringLiteral("LastName");
    s.removal = directoryRemoval;
    s.addition = [](const QString &added) {
      return kDirectoryInsert + QStringLiteral(", EmailPushEnabled) VALUES ('102', 1, '") + added;
    };
    s.fill = [](QWidget *e, const QString &added) {
      type(e, QStringLiteral("txtFirstname"), QStringLiteral("Ann"));
      type(e, QStringLiteral("txtLastname"), added);
      type(e, QStringLiteral("txtEmailAddress"), added.toLower() + QStringLiteral("@example.com"));
      type(e, QStringLiteral("txtPhoneNumber"), QStringLiteral("5550101"));
      auto *mailbox = control<QComboBox>(e, QStringLiteral("cboTemplateMailbox"));
      mailbox->setCurrentIndex(mailbox->findText(QStringLiteral("102:"), Qt::MatchStartsWith));
      editorDone(e);
    };
    break;
  case Window::Subscribers:
    s.list = QStringLiteral("dlgEditSubscribers");
    s.editor = QStringLiteral("dlgEditSubscriber");
    // The administrator's own mailbox cannot be removed: the rows counted start after it.
    s.serverSelect = QStringLiteral(
        "SELECT MAILBOX AS K, MAILBOX || '|' || LASTNAME || '|' || FIRSTNAME AS V FROM MBXEXT "
        "WHERE MAILBOX <> '100' ORDER BY MAILBOX");
    s.cacheNewSelect = QStringLiteral(
        "SELECT MAILBOX || '|' || LASTNAME || '|' || FIRSTNAME AS V FROM tmpMBXEXT WHERE New <> 0");
    s.gridField = QStringLiteral("MAILBOX");
    s.removal = [](const QString &key) {
      return QStringLiteral("DCMD SQL UPDATE MBXEXT SET MBXEXT.EXTENSION = '~', MBXEXT.MAILBOX = "
                            "'~', MBXEXT.DIRKEY = '~' WHERE ((MBXEXT.MAILBOX)='") +
             key + QStringLiteral("')");
    };
    s.addition = [](const QString &added) {
      return QStringLiteral(
                 "DCMD SQL INSERT INTO MBXEXT (MAILBOX, EXTENSION, [PASSWORD], LASTNAME, "
                 "FIRSTNAME, COS, DIRKEY, [GROUP], STATISTICS, MBXTIME, MBXONLINE, "
                 "MBXCASCADE, MBXOPERATO, MBXACTION1, MBXDATA1, MBXNOTIFY, NTYTIME, "
                 "NTYNUMBER, EXTTIME, EXTACTION1, EXTDATA1, EXTACTION2, EXTDATA2, "
                 "EXTACTION3, EXTDATA3) VALUES ('") +
             added;
    };
    s.fill = [](QWidget *e, const QString &added) {
      type(e, QStringLiteral("txtMailbox"), added);
      type(e, QStringLiteral("txtExtension"), QLatin1Char('2') + added.mid(1));
      type(e, QStringLiteral("txtPassword"), QStringLiteral("5555"));
      type(e, QStringLiteral("txtFirstname"), QStringLiteral("Ann"));
      type(e, QStringLiteral("txtLastname"), QStringLiteral("NEW") + added);
      auto *cbo = control<QComboBox>(e, QStringLiteral("cboTemplateMailbox"));
      // The administrator's own mailbox: the walk may remove any other.
      cbo->setCurrentIndex(cbo->findText(QStringLiteral("100:"), Qt::MatchStartsWith));
      editorDone(e);
    };
    break;
  }
  return s;
}

class ListTest : public tlx_test::TlxTest {
protected:
  void SetUp() override {
    QApplication::setApplicationDisplayName(QString::fromLatin1(tlx::kAppTitle));
    TlxTest::SetUp();
  }
  void TearDown() override {
    TlxTest::TearDown();
    tlx::gbAdministrator = false;
  }

  // Logged on as the window's user, the window's rows loaded into the cache, the window made.
  std::unique_ptr<QDialog> open(Window w) {
    std::unique_ptr<QDialog> dlg;
    if (w == Window::Contacts) {
      // A third contact, so that the highest, the lowest and a middle one differ.
      serverSql(QStringLiteral(
          "INSERT INTO EmailDirectory (Mailbox, DirType, LastName, FirstName, DirKey, "
          "PriorityNum, EmailAddress, PhoneNumber, EmailPushEnabled) VALUES ('101', 'P', 'KING', "
          "'KAY', '5464', 1, 'kay@example.org', '5556666', 0)"));
      logIn(QStringLiteral("101"), QStringLiteral("1234"), QStringLiteral("JOHN"),
            QStringLiteral("SMITH"));
      EXPECT_TRUE(tlx::DSGetEMailSettings(tlx::LoaderView{}));
      dlg = std::make_unique<dlgEMailContacts>();
    } else {
      logIn(QStringLiteral("100"), QStringLiteral("9999"), QStringLiteral("ADA"),
            QStringLiteral("ADMIN"));
      tlx::gbAdministrator = true;
      if (w == Window::MasterList) {
        EXPECT_TRUE(tlx::DSGetEMailMasterList(tlx::LoaderView{}));
        dlg = std::make_unique<dlgMasterEmails>();
      } else {
        EXPECT_TRUE(tlx::DSGetSubscribers(tlx::LoaderView{}));
        dlg = std::make_unique<dlgEditSubscribers>();
      }
    }
    server.clearTranscript();
    plat::ui::MsgBoxRecorder::clear();
    return dlg;
  }

  QList<QPair<QString, QString>> keyedServerRows(const ListShape &s) const {
    QList<QPair<QString, QString>> rows;
    for (const QVariantMap &r : serverRows(s.serverSelect))
      rows.append({r.value("K").toString(), r.value("V").toString()});
    return rows;
  }
  QStringList serverValues(const ListShape &s) const {
    QStringList values;
    for (const auto &row : keyedServerRows(s))
      values << row.second;
    values.sort();
    return values;
  }
  static QStringList cacheValues(const QString &sql) {
    plat::db::Connection cn;
    cn.open(tlx::CacheFilePath());
    plat::db::Recordset rs = cn.openRecordset(sql);
    QStringList values;
    for (; !rs.eof(); rs.moveNext())
      values << rs.field(0).toString();
    return values;
  }

  // The window's Done, answering the subscriber list's question.
  static void done(Window window, QWidget *w) {
    if (window == Window::Subscribers)
      plat::ui::MsgBoxRecorder::answerNext(plat::ui::OK);
    click(w, QStringLiteral("btnDone"));
  }
};

class ListIdentities : public ListTest, public testing::WithParamInterface<Case> {};

TEST_P(ListIdentities, TheServerHoldsWhatTheUserMeant) {
  const Case c = GetParam();
  const ListShape s = shapeOf(c.window);
  std::unique_ptr<QDialog> dlg = open(c.window);
  const QList<QPair<QString, QString>> before = keyedServerRows(s);
  ASSERT_GE(before.size(), 3);
  const qsizetype at = c.removed == Removed::Highest  ? before.size() - 1
                       : c.removed == Removed::Lowest ? 0
                                                      : before.size() / 2;
  const QString removedKey = before.at(at).first;
  const QString removedValue = before.at(at).second;
  const QStringList added = c.window == Window::Subscribers
                                ? QStringList{QStringLiteral("150"), QStringLiteral("151")}
                                : QStringList{QStringLiteral("NEWA"), QStringLiteral("NEWB")};
  QStringList meant;
  for (const auto &row : before) {
    if (row.first != removedKey)
      meant << row.second;
  }

  bool bClosed = false;
  onModal(s.list, [&](QWidget *w) {
    auto *grid = control<CacheGrid>(w, QStringLiteral("DataGrid1"));
    // The rows the window adds on opening.
    meant << cacheValues(s.cacheNewSelect);
    // The removed row by what the grid shows of it.
    const QString shown = c.window == Window::Subscribers ? removedKey
                          : c.window == Window::Contacts  ? removedValue.section('|', 0, 0)
                                                          : removedValue.section('|', 2, 2);
    int row = -1;
    for (int i = 0; i < grid->RecordCount(); ++i) {
      if (grid->ValueAt(i, s.gridField).toString() == shown)
        row = i;
    }
    ASSERT_GE(row, 0) << shown.toStdString();
    grid->SetCurrentRow(row);
    plat::ui::MsgBoxRecorder::answerNext(plat::ui::Yes);
    click(w, QStringLiteral("btnRemove"));
    for (const QString &a : added) {
      onModal(s.editor, [&s, a](QWidget *e) { s.fill(e, a); });
      click(w, QStringLiteral("btnAdd"));
    }
    const QStringList newRows = cacheValues(s.cacheNewSelect);
    for (const QString &a : added) {
      const QStringList mine = newRows.filter(a);
      ASSERT_EQ(mine.size(), 1) << newRows.join('\n').toStdString();
      meant << mine.first();
    }

    if (c.refusal == Refusal::TheRemoval)
      server.setErrorReply(s.removal(removedKey), QStringLiteral("500 Server Error: Disk full"));
    else if (c.refusal == Refusal::OneAddition)
      server.setErrorReply(s.addition(added.first()),
                           QStringLiteral("500 Server Error: Disk full"));
    done(c.window, w);
    if (c.refusal != Refusal::None) {
      // The window keeps what was refused; the next Done sends it alone.
      ASSERT_TRUE(w->isVisible()) << tlx_test::TlxTest::boxes().join('\n').toStdString();
      server.clearFaults();
      plat::ui::MsgBoxRecorder::clear();
      done(c.window, w);
    }
    bClosed = !w->isVisible();
    if (!bClosed)
      click(w, QStringLiteral("btnCancel"));
  });
  EXPECT_EQ(dlg->exec(), QDialog::Accepted);
  EXPECT_TRUE(bClosed) << boxes().join('\n').toStdString();
  meant.sort();
  EXPECT_EQ(serverValues(s), meant);
  // Each statement went once, and a refused one once more.
  const QStringList lines = dcmdLines();
  EXPECT_EQ(lines.filter(s.removal(removedKey)).size(), c.refusal == Refusal::TheRemoval ? 2 : 1)
      << lines.join('\n').toStdString();
  for (const QString &a : added) {
    const bool bRefused = c.refusal == Refusal::OneAddition && a == added.first();
    EXPECT_EQ(lines.filter(s.addition(a)).size(), bRefused ? 2 : 1)
        << lines.join('\n').toStdString();
  }
}

std::vector<Case> allCases() {
  std::vector<Case> cases;
  for (Window w : {Window::Contacts, Window::MasterList, Window::Subscribers})
    for (Removed r : {Removed::Highest, Removed::Lowest, Removed::Middle})
      for (Refusal f : {Refusal::None, Refusal::TheRemoval, Refusal::OneAddition})
        cases.push_back({w, r, f});
  return cases;
}

INSTANTIATE_TEST_SUITE_P(EveryListWindow, ListIdentities, testing::ValuesIn(allCases()), caseName);

// The user's own case: the contact with the highest number removed, a new one added, Done. The
// new contact never takes the removed one's number: Done goes through at once, the removed
// contact is gone and the new one stays.
class ListIdentityCases : public ListTest {};

TEST_F(ListIdentityCases, ContactsRemoveTheHighestAddOneDoneOnce) {
  logIn(QStringLiteral("101"), QStringLiteral("1234"), QStringLiteral("JOHN"),
        QStringLiteral("SMITH"));
  ASSERT_TRUE(tlx::DSGetEMailSettings(tlx::LoaderView{}));
  server.clearTranscript();
  plat::ui::MsgBoxRecorder::clear();
  dlgEMailContacts dlg;
  onModal(QStringLiteral("dlgEMailContacts"), [](QWidget *w) {
    auto *grid = control<CacheGrid>(w, QStringLiteral("DataGrid1"));
    pickRow(grid, QStringLiteral("LastName"), QStringLiteral("GREEN"));
    plat::ui::MsgBoxRecorder::answerNext(plat::ui::Yes);
    click(w, QStringLiteral("btnRemove"));
    onModal(QStringLiteral("dlgEmailContact"),
            [](QWidget *e) { shapeOf(Window::Contacts).fill(e, QStringLiteral("NEWA")); });
    click(w, QStringLiteral("btnAdd"));
    plat::ui::MsgBoxRecorder::clear();
    click(w, QStringLiteral("btnDone"));
    if (w->isVisible())
      click(w, QStringLiteral("btnCancel"));
  });
  EXPECT_EQ(dlg.exec(), QDialog::Accepted);
  EXPECT_TRUE(boxes().isEmpty()) << boxes().join('\n').toStdString();
  EXPECT_EQ(dcmdLines().filter("DCMD SQL DELETE").size(), 1);
  QStringList contacts;
  for (const QVariantMap &r : serverRows(QStringLiteral(
           "SELECT LastName FROM EmailDirectory WHERE Mailbox = '101' AND DirType = 'P' "
           "ORDER BY LastName")))
    contacts << r.value("LastName").toString();
  EXPECT_EQ(contacts, QStringList({"BROWN", "NEWA"}));
}

// The master list's case: the entry with the highest number removed, a new one added, and the
// removal refused once. The next Done deletes the removed entry, never the new one.
TEST_F(ListIdentityCases, MasterListRemoveTheHighestAddOneRemovalRefusedOnce) {
  logIn(QStringLiteral("100"), QStringLiteral("9999"), QStringLiteral("ADA"),
        QStringLiteral("ADMIN"));
  tlx::gbAdministrator = true;
  ASSERT_TRUE(tlx::DSGetEMailMasterList(tlx::LoaderView{}));
  const QString highest = serverRow(QStringLiteral("SELECT MAX(UniqueID) AS K FROM EmailDirectory"))
                              .value("K")
                              .toString();
  const QString highestName =
      serverRow(QStringLiteral("SELECT LastName FROM EmailDirectory WHERE UniqueID = ") + highest)
          .value("LastName")
          .toString();
  server.clearTranscript();
  plat::ui::MsgBoxRecorder::clear();
  dlgMasterEmails dlg;
  onModal(QStringLiteral("dlgMasterEmails"), [&](QWidget *w) {
    auto *grid = control<CacheGrid>(w, QStringLiteral("DataGrid1"));
    pickRow(grid, QStringLiteral("LastName"), highestName);
    plat::ui::MsgBoxRecorder::answerNext(plat::ui::Yes);
    click(w, QStringLiteral("btnRemove"));
    onModal(QStringLiteral("dlgMasterEmail"),
            [](QWidget *e) { shapeOf(Window::MasterList).fill(e, QStringLiteral("NEWA")); });
    click(w, QStringLiteral("btnAdd"));
    server.setErrorReply(QStringLiteral("DCMD SQL DELETE"),
                         QStringLiteral("500 Server Error: Disk full"));
    click(w, QStringLiteral("btnDone"));
    ASSERT_TRUE(w->isVisible());
    server.clearFaults();
    server.clearTranscript();
    click(w, QStringLiteral("btnDone"));
    if (w->isVisible())
      click(w, QStringLiteral("btnCancel"));
  });
  EXPECT_EQ(dlg.exec(), QDialog::Accepted);
  EXPECT_EQ(dcmdLines(), QStringList({QStringLiteral("DCMD SQL DELETE * FROM EmailDirectory WHERE "
                                                     "EmailDirectory.UniqueID = ") +
                                      highest}));
  EXPECT_TRUE(serverRows(QStringLiteral("SELECT * FROM EmailDirectory WHERE LastName = '") +
                         highestName + QLatin1Char('\''))
                  .isEmpty());
  EXPECT_EQ(
      serverRows(QStringLiteral("SELECT * FROM EmailDirectory WHERE LastName = 'NEWA'")).size(), 1);
}

// ---- the fault matrix over the windows' server changes ----

using Fault = suite::test::AnswerFault;

struct MatrixCase {
  Window window;
  QString change; // the entry's key
  QString command;
  Fault fault;
};

// The fault's name as a test name: "answer lost after the server applied it" gives
// AnswerLostAfterTheServerAppliedIt.
QString faultName(Fault fault) {
  QString name;
  for (const QString &word : QString::fromLatin1(suite::test::answerFaultName(fault))
                                 .split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
    for (const QChar ch : word.left(1).toUpper() + word.mid(1))
      if (ch.isLetterOrNumber())
        name += ch;
  }
  return name;
}

std::string matrixName(const testing::TestParamInfo<MatrixCase> &info) {
  QString key = info.param.change;
  key.replace(QLatin1Char('.'), QLatin1Char('_'));
  return (key + QLatin1Char('_') + faultName(info.param.fault)).toStdString();
}

// Every change of the three windows crossed with every answer fault.
std::vector<MatrixCase> matrixCases() {
  std::vector<MatrixCase> cases;
  for (Window w : {Window::Contacts, Window::MasterList, Window::Subscribers}) {
    for (const tlx::ServerChange &change : tlx::ServerChangesOf(shapeOf(w).list)) {
      for (const Fault f : suite::test::kAnswerFaults)
        cases.push_back({w, QLatin1String(change.Key), QLatin1String(change.Command), f});
    }
  }
  return cases;
}

// How a fault is set on the simulator for the command; false when it leaves the change undone
// (the window is then to say so, and the next Done to send it).
struct FaultSetting {
  bool closeMeanwhile = false;
  bool toldAfterFault = false; // the Done ends with a box
};

FaultSetting applyFault(sim::ServerSim &server, Fault fault, const QString &command) {
  FaultSetting setting;
  switch (fault) {
  case Fault::Lost:
    server.faults().setAnswerFate(command, sim::SimFaults::AnswerFate::Lost);
    setting.toldAfterFault = true;
    break;
  case Fault::Late:
    server.faults().setAnswerFate(command, sim::SimFaults::AnswerFate::Late, 2500);
    break;
  case Fault::ClosedDuringWait:
    server.faults().setAnswerFate(command, sim::SimFaults::AnswerFate::Late, 2500);
    setting.closeMeanwhile = true;
    setting.toldAfterFault = true;
    break;
  case Fault::Quit421:
    // The goodbye's answer: every change was settled before it.
    server.setErrorReply(QStringLiteral("QUIT"), QStringLiteral("421 Service closing"));
    break;
  case Fault::AckWithClose:
    server.faults().setAnswerFate(command, sim::SimFaults::AnswerFate::WithClose);
    break;
  case Fault::StaleThen421:
    // A stale "200 OK" ahead of the command's own answer, which refuses it and closes.
    server.faults().setStaleAnswerBefore(command);
    server.setErrorReply(command, QStringLiteral("421 Service closing"));
    setting.toldAfterFault = true;
    break;
  }
  return setting;
}

class FaultMatrix : public ListTest, public testing::WithParamInterface<MatrixCase> {};

// The walk: the middle row removed, one row added and one edited, Done; the fault on the entry's
// command; then Done again (the fault gone) until the window closes.
TEST_P(FaultMatrix, WhatTheWindowSaysIsWhatTheServerHolds) {
  const MatrixCase c = GetParam();
  const ListShape s = shapeOf(c.window);
  const suite::test::ShortTimeouts<plat::net::FtpControl> shortTimeouts(1);
  std::unique_ptr<QDialog> dlg = open(c.window);
  const QList<QPair<QString, QString>> before = keyedServerRows(s);
  ASSERT_GE(before.size(), 3);
  const QString removedKey = before.at(before.size() / 2).first;
  const QString removedValue = before.at(before.size() / 2).second;
  QStringList meant;
  for (const auto &row : before) {
    if (row.first != removedKey)
      meant << row.second;
  }
  const QString added =
      c.window == Window::Subscribers ? QStringLiteral("150") : QStringLiteral("NEWA");
  bool bSent = false;
  bool bToldAfterFault = false;
  FaultSetting setting;
  onModal(s.list, [&](QWidget *w) {
    auto *grid = control<CacheGrid>(w, QStringLiteral("DataGrid1"));
    // The rows the window adds on opening.
    meant << cacheValues(s.cacheNewSelect);
    const QString shown = c.window == Window::Subscribers ? removedKey
                          : c.window == Window::Contacts  ? removedValue.section('|', 0, 0)
                                                          : removedValue.section('|', 2, 2);
    pickRow(grid, s.gridField, shown);
    plat::ui::MsgBoxRecorder::answerNext(plat::ui::Yes);
    click(w, QStringLiteral("btnRemove"));
    onModal(s.editor, [&s, added](QWidget *e) { s.fill(e, added); });
    click(w, QStringLiteral("btnAdd"));
    meant << cacheValues(s.cacheNewSelect).filter(added);
    // One row edited: the first one left.
    grid->SetCurrentRow(0);
    const QString edited = grid->ValueAt(0, s.gridField).toString();
    onModal(s.editor, [c](QWidget *e) {
      type(e, QStringLiteral("txtFirstname"), QStringLiteral("Eddy"));
      if (c.window == Window::Subscribers &&
          e->findChild<QLineEdit *>(QStringLiteral("txtPassword")))
        type(e, QStringLiteral("txtPassword"), QStringLiteral("8888"));
      click(e, QStringLiteral("btnDone"));
    });
    click(w, QStringLiteral("btnEdit"));
    QStringList nowMeant;
    for (const QString &v : meant)
      nowMeant << v;
    meant.clear();
    for (const QString &v : nowMeant) {
      QStringList parts = v.split('|');
      const int nameAt =
          c.window == Window::MasterList ? 2 : (c.window == Window::Contacts ? 0 : 0);
      if (parts.value(nameAt) == edited) {
        const int firstAt =
            c.window == Window::MasterList ? 3 : (c.window == Window::Contacts ? 1 : 2);
        parts[firstAt] = QStringLiteral("EDDY");
      }
      meant << parts.join('|');
    }

    server.clearTranscript();
    setting = applyFault(server, c.fault, c.command);
    if (setting.closeMeanwhile)
      QTimer::singleShot(1200, w, [w] { w->close(); });
    plat::ui::MsgBoxRecorder::clear();
    done(c.window, w);
    bSent =
        dcmdLines()
            .filter(QRegularExpression(QStringLiteral("^") + QRegularExpression::escape(c.command),
                                       QRegularExpression::CaseInsensitiveOption))
            .size() > 0;
    bToldAfterFault = !boxes().isEmpty();
    server.clearFaults();
    if (setting.closeMeanwhile) {
      // A close during the wait is held until the change's outcome is known, then carried out:
      // the window goes, greyed meanwhile.
      EXPECT_TRUE(plat::ui::waitFor([w] { return !w->isVisible(); }, 5000))
          << boxes().join('\n').toStdString();
    } else {
      // Done again until the window closes; a Done the server refuses for ever fails here.
      for (int round = 0; round < 3 && w->isVisible(); ++round) {
        plat::ui::MsgBoxRecorder::clear();
        done(c.window, w);
      }
      EXPECT_FALSE(w->isVisible()) << boxes().join('\n').toStdString();
    }
    if (w->isVisible())
      click(w, QStringLiteral("btnCancel"));
  });
  dlg->exec();
  if (!bSent)
    GTEST_SKIP() << "the walk does not send " << c.command.toStdString();
  // A fault after the command left is told, never hidden.
  if (setting.toldAfterFault) {
    EXPECT_TRUE(bToldAfterFault);
  }
  const QStringList held = serverValues(s);
  meant.sort();
  if (setting.closeMeanwhile) {
    // The window may have closed once the outcome was told: what the server holds is what it
    // had or what the user meant, each row once.
    QStringList possible = meant;
    for (const auto &row : before)
      possible << row.second;
    for (const QString &row : held) {
      EXPECT_TRUE(possible.contains(row)) << row.toStdString();
      EXPECT_EQ(held.count(row), 1) << row.toStdString();
    }
  } else {
    EXPECT_EQ(held, meant);
  }
  // The session logs on with what the server holds.
  tlx::clsDataServer ds{plat::ui::WaitGuard::NoWindow{}};
  EXPECT_TRUE(ds.Logon(tlx::gstrServerIPAddress, tlx::gstrMailbox, tlx::gstrPassword));
}

INSTANTIATE_TEST_SUITE_P(EveryServerChange, FaultMatrix, testing::ValuesIn(matrixCases()),
                         matrixName);

// The administrator's own password changed through the subscriber list, its answer lost after
// the server took it: the window says it is stored, the session logs on with it from then on,
// and the next Done goes through.
TEST_F(ListIdentityCases, SubscribersOwnPasswordWhoseAnswerIsLost) {
  const suite::test::ShortTimeouts<plat::net::FtpControl> shortTimeouts(1);
  logIn(QStringLiteral("100"), QStringLiteral("9999"), QStringLiteral("ADA"),
        QStringLiteral("ADMIN"));
  tlx::gbAdministrator = true;
  ASSERT_TRUE(tlx::DSGetSubscribers(tlx::LoaderView{}));
  server.clearTranscript();
  dlgEditSubscribers dlg;
  QStringList told;
  onModal(QStringLiteral("dlgEditSubscribers"), [&](QWidget *w) {
    auto *grid = control<CacheGrid>(w, QStringLiteral("DataGrid1"));
    pickRow(grid, QStringLiteral("MAILBOX"), QStringLiteral("100"));
    onModal(QStringLiteral("dlgEditSubscriber"), [](QWidget *e) {
      type(e, QStringLiteral("txtPassword"), QStringLiteral("8888"));
      click(e, QStringLiteral("btnDone"));
    });
    click(w, QStringLiteral("btnEdit"));
    server.faults().setAnswerFate(QStringLiteral("DCMD SQL UPDATE MBXEXT"),
                                  sim::SimFaults::AnswerFate::Lost);
    plat::ui::MsgBoxRecorder::clear();
    plat::ui::MsgBoxRecorder::answerNext(plat::ui::OK);
    click(w, QStringLiteral("btnDone"));
    told = boxes();
    server.faults().clearAnswerFates();
    ASSERT_TRUE(w->isVisible());
    plat::ui::MsgBoxRecorder::answerNext(plat::ui::OK);
    click(w, QStringLiteral("btnDone"));
    if (w->isVisible())
      click(w, QStringLiteral("btnCancel"));
  });
  EXPECT_EQ(dlg.exec(), QDialog::Accepted);
  ASSERT_EQ(told.size(), 2) << told.join('\n').toStdString();
  EXPECT_TRUE(told.at(1).startsWith(tlx::StoreRun::LossLine()));
  EXPECT_TRUE(told.at(1).contains("Stored: password of mailbox <100>."))
      << told.at(1).toStdString();
  EXPECT_EQ(tlx::gstrPassword, "8888");
  EXPECT_EQ(serverRow(QStringLiteral("SELECT PASSWORD FROM MBXEXT WHERE MAILBOX = '100'"))
                .value("PASSWORD")
                .toString(),
            "8888");
}

// A new contact whose INSERT answer is lost after the server stored it: told as stored once it is
// read back, and the next Done does not send it again (one row, not two).
TEST_F(ListIdentityCases, ContactsInsertWhoseAnswerIsLostIsStoredOnce) {
  logIn(QStringLiteral("101"), QStringLiteral("1234"), QStringLiteral("JOHN"),
        QStringLiteral("SMITH"));
  ASSERT_TRUE(tlx::DSGetEMailSettings(tlx::LoaderView{}));
  server.clearTranscript();
  dlgEMailContacts dlg;
  QStringList told;
  onModal(QStringLiteral("dlgEMailContacts"), [&](QWidget *w) {
    onModal(QStringLiteral("dlgEmailContact"),
            [](QWidget *e) { shapeOf(Window::Contacts).fill(e, QStringLiteral("NEWA")); });
    click(w, QStringLiteral("btnAdd"));
    server.faults().setAnswerFate(QStringLiteral("DCMD SQL INSERT INTO EmailDirectory"),
                                  sim::SimFaults::AnswerFate::Lost);
    plat::ui::MsgBoxRecorder::clear();
    click(w, QStringLiteral("btnDone"));
    told = boxes();
    server.faults().clearAnswerFates();
    ASSERT_TRUE(w->isVisible());
    server.clearTranscript();
    click(w, QStringLiteral("btnDone"));
    if (w->isVisible())
      click(w, QStringLiteral("btnCancel"));
  });
  EXPECT_EQ(dlg.exec(), QDialog::Accepted);
  ASSERT_EQ(told.size(), 1) << told.join('\n').toStdString();
  EXPECT_EQ(told.at(0),
            tlx::StoreRun::LossMessage({QStringLiteral("contact <NEWA:ANN> added")}, {}));
  EXPECT_TRUE(dcmdLines().filter("INSERT").isEmpty()) << dcmdLines().join('\n').toStdString();
  EXPECT_EQ(
      serverRows(QStringLiteral("SELECT * FROM EmailDirectory WHERE LastName = 'NEWA'")).size(), 1);
}

// The same for a new subscriber: read back by its number, one row.
TEST_F(ListIdentityCases, SubscriberInsertWhoseAnswerIsLostIsStoredOnce) {
  logIn(QStringLiteral("100"), QStringLiteral("9999"), QStringLiteral("ADA"),
        QStringLiteral("ADMIN"));
  tlx::gbAdministrator = true;
  ASSERT_TRUE(tlx::DSGetSubscribers(tlx::LoaderView{}));
  server.clearTranscript();
  dlgEditSubscribers dlg;
  QStringList told;
  onModal(QStringLiteral("dlgEditSubscribers"), [&](QWidget *w) {
    onModal(QStringLiteral("dlgEditSubscriber"),
            [](QWidget *e) { shapeOf(Window::Subscribers).fill(e, QStringLiteral("150")); });
    click(w, QStringLiteral("btnAdd"));
    server.faults().setAnswerFate(QStringLiteral("DCMD SQL INSERT INTO MBXEXT"),
                                  sim::SimFaults::AnswerFate::Lost);
    plat::ui::MsgBoxRecorder::clear();
    plat::ui::MsgBoxRecorder::answerNext(plat::ui::OK);
    click(w, QStringLiteral("btnDone"));
    told = boxes();
    server.faults().clearAnswerFates();
    server.clearTranscript();
    if (w->isVisible()) {
      plat::ui::MsgBoxRecorder::answerNext(plat::ui::OK);
      click(w, QStringLiteral("btnDone"));
    }
    if (w->isVisible())
      click(w, QStringLiteral("btnCancel"));
  });
  dlg.exec();
  ASSERT_EQ(told.size(), 2) << told.join('\n').toStdString();
  EXPECT_EQ(told.at(1), tlx::StoreRun::LossMessage({QStringLiteral("mailbox <150> added")}, {}));
  EXPECT_TRUE(dcmdLines().filter("INSERT").isEmpty()) << dcmdLines().join('\n').toStdString();
  EXPECT_EQ(serverRows(QStringLiteral("SELECT * FROM MBXEXT WHERE MAILBOX = '150'")).size(), 1);
}

// A contact's or an entry's change or removal whose answer is lost after the server applied it:
// read back on a log-on of its own before the window tells it, so told as stored; where the
// server cannot be read then, told as possibly stored and read back by the next Done. Either way
// the next Done sends nothing the server already holds.
TEST_F(ListIdentityCases, AChangeOrRemovalWhoseAnswerIsLostIsReadBackNotSentAgain) {
  const suite::test::ShortTimeouts<plat::net::FtpControl> shortTimeouts(1);
  for (Window window : {Window::Contacts, Window::MasterList}) {
    for (const bool bRemoval : {false, true}) {
      for (const bool bReadable : {true, false}) {
        SCOPED_TRACE(windowName(window).toStdString() + (bRemoval ? " removal" : " change") +
                     (bReadable ? "" : ", server not to be read"));
        const ListShape s = shapeOf(window);
        std::unique_ptr<QDialog> dlg = open(window);
        const QString command = bRemoval ? QStringLiteral("DCMD SQL DELETE * FROM EmailDirectory")
                                         : QStringLiteral("DCMD SQL UPDATE EmailDirectory");
        QString picked;
        QStringList told;
        onModal(s.list, [&](QWidget *w) {
          auto *grid = control<CacheGrid>(w, QStringLiteral("DataGrid1"));
          // A row of one statement: a mailbox's own entry also names its mailbox row.
          for (int i = 0; i < grid->RecordCount() && picked.isEmpty(); ++i) {
            if (grid->ValueAt(i, QStringLiteral("DirType")).toString() != QLatin1String("M")) {
              grid->SetCurrentRow(i);
              picked = grid->ValueAt(i, QStringLiteral("UniqueID")).toString();
            }
          }
          ASSERT_FALSE(picked.isEmpty());
          if (bRemoval) {
            plat::ui::MsgBoxRecorder::answerNext(plat::ui::Yes);
            click(w, QStringLiteral("btnRemove"));
          } else {
            onModal(s.editor, [](QWidget *e) {
              type(e, QStringLiteral("txtFirstname"), QStringLiteral("Eddy"));
              click(e, QStringLiteral("btnDone"));
            });
            click(w, QStringLiteral("btnEdit"));
          }
          server.faults().setAnswerFate(command, sim::SimFaults::AnswerFate::Lost);
          if (!bReadable)
            server.setErrorReply(QStringLiteral("DCMD XMLS"),
                                 QStringLiteral("500 Server Error: busy"));
          plat::ui::MsgBoxRecorder::clear();
          click(w, QStringLiteral("btnDone"));
          told = boxes();
          server.clearFaults();
          server.clearTranscript();
          ASSERT_TRUE(w->isVisible());
          click(w, QStringLiteral("btnDone"));
          if (w->isVisible())
            click(w, QStringLiteral("btnCancel"));
        });
        EXPECT_EQ(dlg->exec(), QDialog::Accepted);
        ASSERT_EQ(told.size(), 1) << told.join('\n').toStdString();
        EXPECT_TRUE(told.at(0).startsWith(tlx::StoreRun::LossLine()));
        EXPECT_EQ(told.at(0).contains(QStringLiteral("Stored: nothing.")), !bReadable)
            << told.at(0).toStdString();
        EXPECT_EQ(told.at(0).contains(QStringLiteral("Done checks first")), !bReadable)
            << told.at(0).toStdString();
        // The next Done read the server and sent nothing again.
        EXPECT_TRUE(dcmdLines().filter(command).isEmpty()) << dcmdLines().join('\n').toStdString();
        if (!bReadable) {
          EXPECT_FALSE(dcmdLines().filter(QStringLiteral("DCMD XMLS")).isEmpty());
        }
        const QList<QVariantMap> rows = serverRows(
            QStringLiteral("SELECT FirstName FROM EmailDirectory WHERE UniqueID = ") + picked);
        if (bRemoval) {
          EXPECT_TRUE(rows.isEmpty());
        } else {
          ASSERT_EQ(rows.size(), 1);
          EXPECT_EQ(rows.at(0).value("FirstName").toString(), "EDDY");
        }
      }
    }
  }
}

// A subscriber removal whose first step's answer comes late, the window closed meanwhile: the
// close waits, the removal is carried on over a log-on of its own and told as done; no row marked
// for removal stays on the server, nor the mailbox's contacts.
TEST_F(ListIdentityCases, ASubscriberRemovalCutByTheLostConnectionIsCarriedOnEvenWhenClosing) {
  const suite::test::ShortTimeouts<plat::net::FtpControl> shortTimeouts(1);
  for (const auto &[bClose, mailbox] :
       {std::pair{true, QStringLiteral("101")}, std::pair{false, QStringLiteral("102")}}) {
    SCOPED_TRACE(bClose ? "closed during the wait" : "left open");
    std::unique_ptr<QDialog> dlg = open(Window::Subscribers);
    const QString contacts =
        QStringLiteral("SELECT * FROM EmailDirectory WHERE Mailbox = '") + mailbox + "'";
    ASSERT_FALSE(serverRows(contacts).isEmpty());
    QStringList told;
    onModal(QStringLiteral("dlgEditSubscribers"), [&](QWidget *w) {
      auto *grid = control<CacheGrid>(w, QStringLiteral("DataGrid1"));
      pickRow(grid, QStringLiteral("MAILBOX"), mailbox);
      plat::ui::MsgBoxRecorder::answerNext(plat::ui::Yes);
      click(w, QStringLiteral("btnRemove"));
      server.faults().setAnswerFate(QStringLiteral("DCMD SQL UPDATE MBXEXT SET"),
                                    sim::SimFaults::AnswerFate::Late, 2500);
      if (bClose)
        QTimer::singleShot(1200, w, [w] { w->close(); });
      plat::ui::MsgBoxRecorder::clear();
      plat::ui::MsgBoxRecorder::answerNext(plat::ui::OK);
      click(w, QStringLiteral("btnDone"));
      told = boxes();
      server.clearFaults();
      if (bClose) {
        EXPECT_TRUE(plat::ui::waitFor([w] { return !w->isVisible(); }, 5000));
      }
      if (w->isVisible()) {
        // Nothing is left to send.
        EXPECT_TRUE(static_cast<dlgEditSubscribers *>(w)->MailboxesToDelete().isEmpty());
        click(w, QStringLiteral("btnCancel"));
      }
    });
    dlg->exec();
    ASSERT_EQ(told.size(), 2) << told.join('\n').toStdString();
    EXPECT_EQ(told.at(1),
              tlx::StoreRun::LossMessage(
                  {QStringLiteral("mailbox <") + mailbox + QStringLiteral("> removed")}, {}));
    EXPECT_TRUE(serverRows(QStringLiteral("SELECT * FROM MBXEXT WHERE MAILBOX IN ('~', '") +
                           mailbox + QStringLiteral("')"))
                    .isEmpty());
    EXPECT_TRUE(serverRows(contacts).isEmpty());
  }
}

// A new row whose INSERT got no answer, with the server not to be read back, then removed by the
// user: it may be on the server, so the next Done reads the server first and deletes it there.
TEST_F(ListIdentityCases, ANewRowRemovedWhileItsInsertIsUnknownDoesNotStay) {
  const suite::test::ShortTimeouts<plat::net::FtpControl> shortTimeouts(1);
  for (Window window : {Window::Contacts, Window::MasterList}) {
    SCOPED_TRACE(windowName(window).toStdString());
    const ListShape s = shapeOf(window);
    std::unique_ptr<QDialog> dlg = open(window);
    QStringList told;
    onModal(s.list, [&](QWidget *w) {
      onModal(s.editor, [&s](QWidget *e) { s.fill(e, QStringLiteral("NEWA")); });
      click(w, QStringLiteral("btnAdd"));
      server.faults().setAnswerFate(s.addition(QStringLiteral("NEWA")),
                                    sim::SimFaults::AnswerFate::Lost);
      server.setErrorReply(QStringLiteral("DCMD SQL SELECT"),
                           QStringLiteral("500 Server Error: busy"));
      plat::ui::MsgBoxRecorder::clear();
      click(w, QStringLiteral("btnDone"));
      told = boxes();
      server.clearFaults();
      ASSERT_TRUE(w->isVisible());
      auto *grid = control<CacheGrid>(w, QStringLiteral("DataGrid1"));
      pickRow(grid, QStringLiteral("LastName"), QStringLiteral("NEWA"));
      plat::ui::MsgBoxRecorder::answerNext(plat::ui::Yes);
      click(w, QStringLiteral("btnRemove"));
      server.clearTranscript();
      click(w, QStringLiteral("btnDone"));
      if (w->isVisible())
        click(w, QStringLiteral("btnCancel"));
    });
    EXPECT_EQ(dlg->exec(), QDialog::Accepted);
    EXPECT_TRUE(told.join('\n').contains(QStringLiteral("Done checks first")))
        << told.join('\n').toStdString();
    EXPECT_EQ(dcmdLines().filter(QStringLiteral("DCMD SQL DELETE")).size(), 1)
        << dcmdLines().join('\n').toStdString();
    EXPECT_TRUE(dcmdLines().filter(QStringLiteral("INSERT")).isEmpty());
    EXPECT_TRUE(serverRows(QStringLiteral("SELECT * FROM EmailDirectory WHERE LastName = 'NEWA'"))
                    .isEmpty());
  }
}

} // namespace

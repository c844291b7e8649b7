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

#include "mailbox_editor/core/clsCrypto.h"
#include "mailbox_editor/core/clsDataServer.h"
#include "mailbox_editor/core/modAdminLoaders.h"
#include "mailbox_editor/core/modEmailLoader.h"
#include "mailbox_editor/core/modLoaderFamily.h"
#include "mailbox_editor/core/modLogging.h"
#include "mailbox_editor/core/modReadBack.h"
#include "mailbox_editor/core/modServerChanges.h"
#include "mailbox_editor/core/modStoreRun.h"
#include "mailbox_editor/core/modTLXGlobals.h"
#include "mailbox_editor/core/modTLXRecords.h"
#include "mailbox_editor/core/modUtils.h"
#include "mailbox_editor/email_admin/dlgEMailContacts.h"
#include "mailbox_editor/email_admin/dlgEditSubscribers.h"
#include "mailbox_editor/email_admin/dlgMasterEmails.h"
#include "mailbox_editor/email_admin/dlgMyEmailAccountEdit.h"
#include "mailbox_editor/email_admin/modCacheGrid.h"
#include "platform/db/Connection.h"
#include "platform/net/FtpControl.h"
#include "platform/ui/Events.h"
#include "platform/ui/MsgBox.h"
#include "tests/support/AnswerFaults.h"
#include "tests/support/ShortTimeouts.h"
#include "tests/support/WaitActions.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QRegularExpression>
#include <QTimer>

#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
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
  // Fills the open editor for a new row and presses Done; fillNamed with this first name.
  std::function<void(QWidget *editor, const QString &added)> fill;
  std::function<void(QWidget *editor, const QString &added, const QString &first)> fillNamed;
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
    s.fillNamed = [](QWidget *e, const QString &added, const QString &first) {
      type(e, QStringLiteral("txtFirstname"), first);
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
    s.fillNamed = [](QWidget *e, const QString &added, const QString &first) {
      type(e, QStringLiteral("txtFirstname"), first);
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
      return QStringLiteral(
                 "DCMD SQL UPDATE MBXEXT SET MBXEXT.EXTENSION = '~', MBXEXT.MAILBOX = "
                 "'~', MBXEXT.DIRKEY = '~', MBXEXT.PASSWORD = Null WHERE ((MBXEXT.MAILBOX)='") +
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
    s.fillNamed = [](QWidget *e, const QString &added, const QString &first) {
      type(e, QStringLiteral("txtMailbox"), added);
      type(e, QStringLiteral("txtExtension"), QLatin1Char('2') + added.mid(1));
      type(e, QStringLiteral("txtPassword"), QStringLiteral("5555"));
      type(e, QStringLiteral("txtFirstname"), first);
      type(e, QStringLiteral("txtLastname"), QStringLiteral("NEW") + added);
      auto *cbo = control<QComboBox>(e, QStringLiteral("cboTemplateMailbox"));
      // The administrator's own mailbox: the walk may remove any other.
      cbo->setCurrentIndex(cbo->findText(QStringLiteral("100:"), Qt::MatchStartsWith));
      editorDone(e);
    };
    break;
  }
  s.fill = [named = s.fillNamed](QWidget *e, const QString &added) {
    named(e, added, QStringLiteral("Ann"));
  };
  return s;
}

bool hasRow(QWidget *list, const QString &field, const QString &value) {
  auto *grid = control<CacheGrid>(list, QStringLiteral("DataGrid1"));
  for (int i = 0; i < grid->RecordCount(); ++i)
    if (grid->ValueAt(i, field).toString() == value)
      return true;
  return false;
}

// The list's row whose field holds value, edited: each box typed.
void editRow(QWidget *list, const QString &editor, const QString &field, const QString &value,
             const QList<QPair<QString, QString>> &boxes) {
  pickRow(control<CacheGrid>(list, QStringLiteral("DataGrid1")), field, value);
  onModal(editor, [boxes](QWidget *e) {
    for (const auto &[box, text] : boxes)
      type(e, box, text);
    editorDone(e);
  });
  click(list, QStringLiteral("btnEdit"));
}

// A row the user adds (its field holds key): absent for the empty value, else added or edited
// to hold it as its first name.
void setAddedRow(QWidget *list, Window window, const QString &field, const QString &key,
                 const QString &value) {
  const ListShape s = shapeOf(window);
  const bool present = hasRow(list, field, key);
  if (value.isEmpty()) {
    if (present) {
      pickRow(control<CacheGrid>(list, QStringLiteral("DataGrid1")), field, key);
      plat::ui::MsgBoxRecorder::answerNext(plat::ui::Yes);
      click(list, QStringLiteral("btnRemove"));
    }
  } else if (present) {
    editRow(list, s.editor, field, key, {{QStringLiteral("txtFirstname"), value}});
  } else {
    onModal(s.editor, [s, key, value](QWidget *e) { s.fillNamed(e, key, value); });
    click(list, QStringLiteral("btnAdd"));
  }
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
  // bAgain: the window opened again, on the server as it is.
  std::unique_ptr<QDialog> open(Window w, bool bAgain = false) {
    if (w == Window::Contacts) {
      // A third contact, so that the highest, the lowest and a middle one differ.
      if (!bAgain)
        serverSql(QStringLiteral(
            "INSERT INTO EmailDirectory (Mailbox, DirType, LastName, FirstName, DirKey, "
            "PriorityNum, EmailAddress, PhoneNumber, EmailPushEnabled) VALUES ('101', 'P', 'KING', "
            "'KAY', '5464', 1, 'kay@example.org', '5556666', 0)"));
      logIn(QStringLiteral("101"), QStringLiteral("1234"), QStringLiteral("JOHN"),
            QStringLiteral("SMITH"));
    } else {
      logIn(QStringLiteral("100"), QStringLiteral("9999"), QStringLiteral("ADA"),
            QStringLiteral("ADMIN"));
      tlx::gbAdministrator = true;
    }
    return load(w);
  }
  // The window's rows loaded into the cache and the window made, as the main window opens it, in
  // the session as it stands (its password the one the session now holds).
  std::unique_ptr<QDialog> load(Window w) {
    std::unique_ptr<QDialog> dlg;
    if (w == Window::Contacts) {
      EXPECT_TRUE(tlx::DSGetEMailSettings(tlx::LoaderView{}));
      dlg = std::make_unique<dlgEMailContacts>();
    } else if (w == Window::MasterList) {
      EXPECT_TRUE(tlx::DSGetEMailMasterList(tlx::LoaderView{}));
      dlg = std::make_unique<dlgMasterEmails>();
    } else {
      EXPECT_TRUE(tlx::DSGetSubscribers(tlx::LoaderView{}));
      dlg = std::make_unique<dlgEditSubscribers>();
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

  // The removed mailbox's own file and one message of it, in its folder on the server.
  QString mailboxFile(const QString &mailbox, const QString &name) const {
    return server.filesRoot() + QStringLiteral("/messages/") + mailbox.right(1) + QLatin1Char('/') +
           mailbox.mid(mailbox.size() - 2, 1) + QLatin1Char('/') + name;
  }
  static QString ownFileOf(const QString &mailbox) { return mailbox + QStringLiteral(".GRS"); }
  static QString messageOf(const QString &mailbox) {
    return QStringLiteral("AU") + mailbox + QStringLiteral(".001");
  }
  // A mailbox the walk removes has its own file and a message, for the removal's file steps.
  void giveFiles(const QString &mailbox) const {
    QDir().mkpath(QFileInfo(mailboxFile(mailbox, ownFileOf(mailbox))).path());
    for (const QString &name : {ownFileOf(mailbox), messageOf(mailbox)}) {
      QFile file(mailboxFile(mailbox, name));
      ASSERT_TRUE(file.open(QIODevice::WriteOnly));
      file.write("a recording");
    }
  }
  // Whether the session's record keeps the removal of mailbox for a later Done.
  static bool removalKept(const QString &mailbox) {
    const auto &entries = tlx::UnknownChanges().Entries();
    return std::any_of(entries.begin(), entries.end(),
                       [&mailbox](const tlx::UnknownChange &e) { return e.Removal == mailbox; });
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

class FaultMatrix : public ListTest, public testing::WithParamInterface<MatrixCase> {
protected:
  // The window's close, as the window manager sends it, once the server has received the line the
  // fault is on: inside that change's wait, every run.
  std::shared_ptr<suite::test::WaitActionState> closeWhenSent(QWidget *w, const QString &command) {
    return suite::test::actWhenSeen(server, QStringLiteral("ftp"), command,
                                    suite::test::WaitAction::Close, w, [] {});
  }
  // The master list's Cancel under the fault: it aligns the mailbox entries' names with their
  // mailboxes'. Cancel leaves the window either way; when the server was left unaligned, the
  // user's next step (the list opened again and left by Cancel) aligns it.
  void cancelWalk(const MatrixCase &c);
  // The contacts window's replies and account password, edited in the walk.
  static void editRepliesAndAccount(QWidget *w);
  // Reply n as the server holds it; empty when there is none.
  QString serverReply(int n) const {
    return serverRows(QStringLiteral("SELECT ReplyText FROM EmailTextReplies WHERE Mailbox = "
                                     "'101' AND ReplyNumber = %1")
                          .arg(n))
        .value(0)
        .value("ReplyText")
        .toString();
  }
  QString accountPassword() const {
    return serverRow(QStringLiteral("SELECT LoginPassword FROM Accounts WHERE MailServer = "
                                    "'mail.example.com'"))
        .value("LoginPassword")
        .toString();
  }
};

void FaultMatrix::editRepliesAndAccount(QWidget *w) {
  onModal(QStringLiteral("dlgEMailResponses"), [](QWidget *r) {
    type(r, QStringLiteral("txtEmailResponse(0)"), QStringLiteral("Edited reply"));
    type(r, QStringLiteral("txtEmailResponse(2)"), QStringLiteral("New reply"));
    click(r, QStringLiteral("btnDone"));
  });
  click(w, QStringLiteral("btnEmailResponses"));
  onModal(QStringLiteral("dlgMyEmailAccounts"), [](QWidget *list) {
    pickRow(control<CacheGrid>(list, QStringLiteral("DataGrid1")), QStringLiteral("MailServer"),
            QStringLiteral("mail.example.com"));
    onModal(QStringLiteral("dlgMyEmailAccountEdit"), [](QWidget *e) {
      type(e, QStringLiteral("txtMailPassword"), QStringLiteral("pw-matrix"));
      click(e, QStringLiteral("btnDone"));
    });
    click(list, QStringLiteral("btnEdit"));
    click(list, QStringLiteral("btnDone"));
  });
  click(w, QStringLiteral("btn"));
}

void FaultMatrix::cancelWalk(const MatrixCase &c) {
  const QString aligned = QStringLiteral(
      "SELECT 1 FROM EmailDirectory WHERE Mailbox = '101' AND DirType = 'M' AND FirstName = "
      "'JOHN'");
  std::unique_ptr<QDialog> dlg = open(c.window);
  serverSql(QStringLiteral("UPDATE EmailDirectory SET FirstName = 'JACK' WHERE Mailbox = '101' "
                           "AND DirType = 'M'"));
  bool bSent = false;
  QStringList told;
  FaultSetting setting;
  std::shared_ptr<suite::test::WaitActionState> closed;
  onModal(QStringLiteral("dlgMasterEmails"), [&](QWidget *w) {
    setting = applyFault(server, c.fault, c.command);
    if (setting.closeMeanwhile)
      closed = closeWhenSent(w, c.command);
    plat::ui::MsgBoxRecorder::clear();
    click(w, QStringLiteral("btnCancel"));
    bSent = !dcmdLines().filter(c.command).isEmpty();
    plat::ui::waitFor([w] { return !w->isVisible(); }, 5000);
    told = boxes();
    server.clearFaults();
    if (w->isVisible())
      w->close();
  });
  dlg->exec();
  EXPECT_TRUE(bSent) << "the walk sends " << c.command.toStdString();
  if (setting.closeMeanwhile) {
    EXPECT_TRUE(closed && closed->fired && closed->visibleAfterClose)
        << "the close waits for the change under way";
  }
  const bool bAligned = serverRows(aligned).size() == 1;
  // Told exactly when the server was left unaligned or could not be read: never hidden, and
  // nothing said of an alignment the server holds.
  if (bAligned && !setting.closeMeanwhile) {
    EXPECT_TRUE(told.isEmpty()) << told.join('\n').toStdString();
  } else if (!bAligned) {
    EXPECT_FALSE(told.isEmpty());
    std::unique_ptr<QDialog> again = load(c.window);
    onModal(QStringLiteral("dlgMasterEmails"),
            [](QWidget *w) { click(w, QStringLiteral("btnCancel")); });
    again->exec();
  }
  EXPECT_EQ(serverRows(aligned).size(), 1) << "the server holds the alignment in the end";
  tlx::clsDataServer ds{plat::ui::WaitGuard::NoWindow{}};
  EXPECT_TRUE(ds.Logon(tlx::gstrServerIPAddress, tlx::gstrMailbox, tlx::gstrPassword));
  ds.Logoff();
}

// The walk: the middle row removed, one row added and one edited, Done; the fault on the entry's
// command; then Done again (the fault gone) until the window closes.
TEST_P(FaultMatrix, WhatTheWindowSaysIsWhatTheServerHolds) {
  const MatrixCase c = GetParam();
  const ListShape s = shapeOf(c.window);
  const suite::test::ShortTimeouts<plat::net::FtpControl> shortTimeouts(1);
  if (c.change == QLatin1String("dlgMasterEmails.CancelNames")) {
    cancelWalk(c);
    return;
  }
  // The contacts walk adds reply 3 and changes reply 1 and an account's password.
  serverSql(QStringLiteral("DELETE FROM EmailTextReplies WHERE Mailbox = '101' AND "
                           "ReplyNumber = 3"));
  const QString replyBefore = serverReply(1);
  const QString accountBefore = accountPassword();
  QString accountSent;
  std::unique_ptr<QDialog> dlg = open(c.window);
  const QList<QPair<QString, QString>> before = keyedServerRows(s);
  ASSERT_GE(before.size(), 3);
  const QString removedKey = before.at(before.size() / 2).first;
  const QString removedValue = before.at(before.size() / 2).second;
  // A removed mailbox takes its own files and marks its messages deleted.
  const QString ownFile = ownFileOf(removedKey);
  const QString message = messageOf(removedKey);
  if (c.window == Window::Subscribers)
    giveFiles(removedKey);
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
  std::shared_ptr<suite::test::WaitActionState> closed;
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

    if (c.window == Window::Contacts) {
      editRepliesAndAccount(w);
      accountSent =
          cacheValues(QStringLiteral("SELECT LoginPassword FROM tmpAccounts WHERE MailServer = "
                                     "'mail.example.com'"))
              .value(0);
    }

    server.clearTranscript();
    setting = applyFault(server, c.fault, c.command);
    if (setting.closeMeanwhile)
      closed = closeWhenSent(w, c.command);
    plat::ui::MsgBoxRecorder::clear();
    done(c.window, w);
    bSent =
        server.receivedLines()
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
  const QStringList told = boxes();
  // Every entry's command is walked: an entry the walk does not send fails here.
  EXPECT_TRUE(bSent) << "the walk sends " << c.command.toStdString();
  if (setting.closeMeanwhile) {
    EXPECT_TRUE(closed && closed->fired && closed->visibleAfterClose)
        << "the close waits for the change under way";
  }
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
  if (c.window == Window::Contacts) {
    const bool bDone = !setting.closeMeanwhile;
    EXPECT_TRUE(serverReply(1) == QLatin1String("Edited reply") ||
                (!bDone && serverReply(1) == replyBefore))
        << serverReply(1).toStdString();
    EXPECT_TRUE(serverReply(3) == QLatin1String("New reply") ||
                (!bDone && serverReply(3).isEmpty()))
        << serverReply(3).toStdString();
    EXPECT_TRUE(accountPassword() == accountSent || (!bDone && accountPassword() == accountBefore));
  }
  if (c.window == Window::Subscribers) {
    // No half-removed mailbox stays, whatever the fault: neither its number nor a row marked for
    // removal. A removal the close cut is carried on to its end before the window goes; a step of
    // it the server is read not to hold (not sent again while the window closes) keeps the
    // removal in the session, the window names it so, and the next opening's Done finishes it.
    EXPECT_TRUE(serverRows(QStringLiteral("SELECT * FROM MBXEXT WHERE MAILBOX IN ('~', '") +
                           removedKey + QStringLiteral("')"))
                    .isEmpty());
    // The one message's line that lists the removal (or the parts of it) under heading.
    const auto listedUnder = [&told, &removedKey](const char *heading) {
      return told.join('\n').contains(QRegularExpression(
          QStringLiteral("(^|\n)") + QLatin1String(heading) + QStringLiteral(": [^\n]*mailbox <") +
          removedKey + QStringLiteral("> removed")));
    };
    if (removalKept(removedKey)) {
      EXPECT_TRUE(setting.closeMeanwhile);
      EXPECT_TRUE(listedUnder("Not stored")) << told.join('\n').toStdString();
      std::unique_ptr<QDialog> again = load(Window::Subscribers);
      onModal(s.list, [&](QWidget *w) {
        done(c.window, w);
        if (w->isVisible())
          click(w, QStringLiteral("btnCancel"));
      });
      again->exec();
      EXPECT_FALSE(removalKept(removedKey)) << "the next opening's Done finishes it";
    } else if (setting.closeMeanwhile) {
      EXPECT_TRUE(listedUnder("Stored") && !listedUnder("Not stored"))
          << told.join('\n').toStdString();
    }
    EXPECT_FALSE(QFile::exists(mailboxFile(removedKey, ownFile)));
    EXPECT_FALSE(QFile::exists(mailboxFile(removedKey, message)));
    EXPECT_TRUE(QFile::exists(
        mailboxFile(removedKey, QStringLiteral("AD") + removedKey + QStringLiteral(".001"))));
  }
  // The session logs on with what the server holds.
  tlx::clsDataServer ds{plat::ui::WaitGuard::NoWindow{}};
  EXPECT_TRUE(ds.Logon(tlx::gstrServerIPAddress, tlx::gstrMailbox, tlx::gstrPassword));
}

INSTANTIATE_TEST_SUITE_P(EveryServerChange, FaultMatrix, testing::ValuesIn(matrixCases()),
                         matrixName);

// The same inventory crossed with what the user does after a Done whose outcome the server did
// not tell (the command's answer lost after the server took it, and the server not to be read
// back): leaves the window by Cancel, opens it again (the main window loads it again) and presses
// Done. That Done closes the window without a refusal, the server holds each row once, and the
// session logs on. (Editing the same row again is walked for the replies and the settings
// windows' rows by their own tests.)
class LeftAndOpenedAgain : public FaultMatrix {};

TEST_P(LeftAndOpenedAgain, TheNextOpeningsDoneEndsAsTheServerHoldsIt) {
  const MatrixCase c = GetParam();
  const ListShape s = shapeOf(c.window);
  const suite::test::ShortTimeouts<plat::net::FtpControl> shortTimeouts(1);
  if (c.change == QLatin1String("dlgMasterEmails.CancelNames")) {
    // Cancel is how the window is left: its walk is the matrix's.
    cancelWalk(c);
    return;
  }
  std::unique_ptr<QDialog> dlg = open(c.window);
  const QList<QPair<QString, QString>> before = keyedServerRows(s);
  const QString removedKey = before.at(before.size() / 2).first;
  const QString removedValue = before.at(before.size() / 2).second;
  if (c.window == Window::Subscribers)
    giveFiles(removedKey);
  bool bSent = false;
  onModal(s.list, [&](QWidget *w) {
    auto *grid = control<CacheGrid>(w, QStringLiteral("DataGrid1"));
    pickRow(grid, s.gridField,
            c.window == Window::Subscribers ? removedKey
            : c.window == Window::Contacts  ? removedValue.section('|', 0, 0)
                                            : removedValue.section('|', 2, 2));
    plat::ui::MsgBoxRecorder::answerNext(plat::ui::Yes);
    click(w, QStringLiteral("btnRemove"));
    onModal(s.editor, [&s, &c](QWidget *e) {
      s.fill(e, c.window == Window::Subscribers ? QStringLiteral("150") : QStringLiteral("NEWA"));
    });
    click(w, QStringLiteral("btnAdd"));
    grid->SetCurrentRow(0);
    onModal(s.editor, [](QWidget *e) {
      type(e, QStringLiteral("txtFirstname"), QStringLiteral("Eddy"));
      click(e, QStringLiteral("btnDone"));
    });
    click(w, QStringLiteral("btnEdit"));
    if (c.window == Window::Contacts)
      editRepliesAndAccount(w);
    server.clearTranscript();
    server.faults().setAnswerFate(c.command, sim::SimFaults::AnswerFate::Lost);
    // From the change on (a new mailbox's Done reads its number before it), nothing is read.
    server.faults().setErrorReplyFrom(c.command, QStringLiteral("DCMD XMLS"),
                                      QStringLiteral("500 Server Error: busy"));
    server.faults().setErrorReplyFrom(c.command, QStringLiteral("DCMD SQL SELECT"),
                                      QStringLiteral("500 Server Error: busy"));
    // The messages' renaming lists them first.
    if (c.command != QLatin1String("RNFR"))
      server.faults().setErrorReplyFrom(c.command, QStringLiteral("LIST"),
                                        QStringLiteral("450 Listing unavailable"));
    done(c.window, w);
    bSent = !server.receivedLines()
                 .filter(QRegularExpression(QStringLiteral("^") +
                                            QRegularExpression::escape(c.command)))
                 .isEmpty();
    server.clearFaults();
    if (w->isVisible())
      click(w, QStringLiteral("btnCancel"));
  });
  dlg->exec();
  EXPECT_TRUE(bSent) << "the walk sends " << c.command.toStdString();
  // Opened again, as the main window opens it: loaded from the server, then Done.
  std::unique_ptr<QDialog> again = load(c.window);
  bool closed = false;
  onModal(s.list, [&](QWidget *w) {
    plat::ui::MsgBoxRecorder::clear();
    done(c.window, w);
    closed = !w->isVisible();
    if (!closed)
      click(w, QStringLiteral("btnCancel"));
  });
  again->exec();
  EXPECT_TRUE(closed) << boxes().join('\n').toStdString();
  EXPECT_FALSE(boxes().join('\n').contains(QLatin1String("UNIQUE")));
  if (c.window == Window::Subscribers) {
    // The removal, cut at whichever step and kept by the session, is finished by that Done.
    EXPECT_FALSE(removalKept(removedKey));
    EXPECT_TRUE(serverRows(QStringLiteral("SELECT * FROM MBXEXT WHERE MAILBOX IN ('~', '") +
                           removedKey + QStringLiteral("')"))
                    .isEmpty());
    EXPECT_FALSE(QFile::exists(mailboxFile(removedKey, ownFileOf(removedKey))));
    EXPECT_FALSE(QFile::exists(mailboxFile(removedKey, messageOf(removedKey))));
  }
  const QStringList held = serverValues(s);
  for (const QString &row : held) {
    EXPECT_EQ(held.count(row), 1) << "each row once: " << row.toStdString();
  }
  tlx::clsDataServer ds{plat::ui::WaitGuard::NoWindow{}};
  EXPECT_TRUE(ds.Logon(tlx::gstrServerIPAddress, tlx::gstrMailbox, tlx::gstrPassword));
  ds.Logoff();
}

std::vector<MatrixCase> lostAnswerCases() {
  std::vector<MatrixCase> cases;
  for (const MatrixCase &c : matrixCases())
    if (c.fault == Fault::Lost)
      cases.push_back(c);
  return cases;
}

INSTANTIATE_TEST_SUITE_P(EveryServerChange, LeftAndOpenedAgain,
                         testing::ValuesIn(lostAnswerCases()), matrixName);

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
  // The row's change was the password alone: the log-on that took it stored the whole item.
  EXPECT_TRUE(told.at(1).contains("Stored: password of mailbox <100>")) << told.at(1).toStdString();
  EXPECT_TRUE(told.at(1).contains("Not stored: nothing.")) << told.at(1).toStdString();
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
        // The case's edit is a change: no entry holds the name it types as the case begins.
        serverSql(
            QStringLiteral("UPDATE EmailDirectory SET FirstName = 'ED' WHERE FirstName = 'EDDY'"));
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

// A subscriber removal whose first step's answer comes late (after the reply time-out), the
// window closed during that wait: the close waits, the removal is carried on over a log-on of its
// own (it is the change under way) and told as done; no row marked for removal stays on the
// server, nor the mailbox's contacts or files. The mailbox added in the same Done was not sent,
// and the closing window says it is not kept. Left open, the window tells the same and keeps it.
TEST_F(ListIdentityCases, ASubscriberRemovalCutByTheLostConnectionIsCarriedOnEvenWhenClosing) {
  const suite::test::ShortTimeouts<plat::net::FtpControl> shortTimeouts(1);
  for (const auto &[bClosing, strMailbox] :
       {std::pair{true, QStringLiteral("101")}, std::pair{false, QStringLiteral("102")}}) {
    // Copies the lambdas below can capture.
    const bool bClose = bClosing;
    const QString mailbox = strMailbox;
    SCOPED_TRACE(bClose ? "closed during the wait" : "left open");
    std::unique_ptr<QDialog> dlg = open(Window::Subscribers);
    const QString contacts =
        QStringLiteral("SELECT * FROM EmailDirectory WHERE Mailbox = '") + mailbox + "'";
    ASSERT_FALSE(serverRows(contacts).isEmpty());
    const QString ownFile = mailboxFile(mailbox, ownFileOf(mailbox));
    const QString message = mailboxFile(mailbox, messageOf(mailbox));
    giveFiles(mailbox);
    QStringList told;
    std::shared_ptr<suite::test::WaitActionState> closed;
    onModal(QStringLiteral("dlgEditSubscribers"), [&](QWidget *w) {
      auto *grid = control<CacheGrid>(w, QStringLiteral("DataGrid1"));
      pickRow(grid, QStringLiteral("MAILBOX"), mailbox);
      plat::ui::MsgBoxRecorder::answerNext(plat::ui::Yes);
      click(w, QStringLiteral("btnRemove"));
      onModal(QStringLiteral("dlgEditSubscriber"),
              [](QWidget *e) { shapeOf(Window::Subscribers).fill(e, QStringLiteral("150")); });
      click(w, QStringLiteral("btnAdd"));
      const QString mark = QStringLiteral("DCMD SQL UPDATE MBXEXT SET");
      server.faults().setAnswerFate(mark, sim::SimFaults::AnswerFate::Late, 2500);
      if (bClose)
        closed = suite::test::actWhenSeen(server, QStringLiteral("ftp"), mark,
                                          suite::test::WaitAction::Close, w, [] {});
      plat::ui::MsgBoxRecorder::clear();
      plat::ui::MsgBoxRecorder::answerNext(plat::ui::OK);
      click(w, QStringLiteral("btnDone"));
      server.clearFaults();
      if (bClose) {
        EXPECT_TRUE(plat::ui::waitFor([w] { return !w->isVisible(); }, 5000));
      }
      told = boxes();
      if (w->isVisible()) {
        // Nothing is left to send but the new mailbox.
        EXPECT_TRUE(static_cast<dlgEditSubscribers *>(w)->MailboxesToDelete().isEmpty());
        click(w, QStringLiteral("btnCancel"));
      }
    });
    dlg->exec();
    if (bClose) {
      ASSERT_TRUE(closed && closed->fired);
      EXPECT_TRUE(closed->visibleAfterClose) << "the close waits for the change under way";
    }
    ASSERT_EQ(told.size(), 2) << told.join('\n').toStdString();
    EXPECT_EQ(told.at(1),
              tlx::StoreRun::LossMessage(
                  {QStringLiteral("mailbox <") + mailbox + QStringLiteral("> removed")},
                  {QStringLiteral("mailbox <150> added")}, tlx::StoreRun::Account::Lost, bClose));
    EXPECT_TRUE(serverRows(QStringLiteral("SELECT * FROM MBXEXT WHERE MAILBOX IN ('~', '") +
                           mailbox + QStringLiteral("', '150')"))
                    .isEmpty());
    EXPECT_TRUE(serverRows(contacts).isEmpty());
    EXPECT_FALSE(QFile::exists(ownFile));
    EXPECT_FALSE(QFile::exists(message));
    EXPECT_FALSE(removalKept(mailbox));
  }
}

// The same close, with the server not to be read back once the mark has left: the carrying on
// cannot tell where the removal stands, so nothing more is sent; the row stays marked, the session
// keeps the removal and the window says it may have been done. The next opening's Done, the server
// readable again, finishes it: the marked row, the contacts and the files go.
TEST_F(ListIdentityCases, ASubscriberRemovalThatCannotBeReadBackIsKeptAndFinishedByTheNextDone) {
  const suite::test::ShortTimeouts<plat::net::FtpControl> shortTimeouts(1);
  const QString mailbox = QStringLiteral("102");
  std::unique_ptr<QDialog> dlg = open(Window::Subscribers);
  const QString contacts =
      QStringLiteral("SELECT * FROM EmailDirectory WHERE Mailbox = '") + mailbox + "'";
  giveFiles(mailbox);
  const QString mark = QStringLiteral("DCMD SQL UPDATE MBXEXT SET");
  QStringList told;
  std::shared_ptr<suite::test::WaitActionState> closed;
  onModal(QStringLiteral("dlgEditSubscribers"), [&](QWidget *w) {
    pickRow(control<CacheGrid>(w, QStringLiteral("DataGrid1")), QStringLiteral("MAILBOX"), mailbox);
    plat::ui::MsgBoxRecorder::answerNext(plat::ui::Yes);
    click(w, QStringLiteral("btnRemove"));
    server.faults().setAnswerFate(mark, sim::SimFaults::AnswerFate::Late, 2500);
    server.faults().setErrorReplyFrom(mark, QStringLiteral("DCMD SQL SELECT"),
                                      QStringLiteral("500 Server Error: busy"));
    closed = suite::test::actWhenSeen(server, QStringLiteral("ftp"), mark,
                                      suite::test::WaitAction::Close, w, [] {});
    plat::ui::MsgBoxRecorder::clear();
    plat::ui::MsgBoxRecorder::answerNext(plat::ui::OK);
    click(w, QStringLiteral("btnDone"));
    EXPECT_TRUE(plat::ui::waitFor([w] { return !w->isVisible(); }, 5000));
    told = boxes();
  });
  dlg->exec();
  server.clearFaults();
  ASSERT_TRUE(closed && closed->fired);
  EXPECT_TRUE(closed->visibleAfterClose);
  ASSERT_EQ(told.size(), 2) << told.join('\n').toStdString();
  EXPECT_EQ(told.at(1),
            tlx::StoreRun::LossMessage({},
                                       {QStringLiteral("mailbox <") + mailbox +
                                        QStringLiteral("> removed (may have been stored: Done "
                                                       "checks first)")},
                                       tlx::StoreRun::Account::Lost, true));
  EXPECT_EQ(serverRows(QStringLiteral("SELECT * FROM MBXEXT WHERE MAILBOX = '~'")).size(), 1);
  EXPECT_TRUE(removalKept(mailbox));

  std::unique_ptr<QDialog> again = load(Window::Subscribers);
  bool bClosed = false;
  onModal(QStringLiteral("dlgEditSubscribers"), [&](QWidget *w) {
    done(Window::Subscribers, w);
    bClosed = !w->isVisible();
    if (!bClosed)
      click(w, QStringLiteral("btnCancel"));
  });
  again->exec();
  EXPECT_TRUE(bClosed) << boxes().join('\n').toStdString();
  EXPECT_TRUE(serverRows(QStringLiteral("SELECT * FROM MBXEXT WHERE MAILBOX IN ('~', '") + mailbox +
                         QStringLiteral("')"))
                  .isEmpty());
  EXPECT_TRUE(serverRows(contacts).isEmpty());
  EXPECT_FALSE(QFile::exists(mailboxFile(mailbox, ownFileOf(mailbox))));
  EXPECT_FALSE(QFile::exists(mailboxFile(mailbox, messageOf(mailbox))));
  EXPECT_FALSE(removalKept(mailbox));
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

namespace {

// ---- the session's one record of unknown changes, case by case ----

class UnknownChangeCases : public ListTest {
protected:
  // The contacts window opened on a mailbox that has no reply 3 yet.
  std::unique_ptr<QDialog> openWithoutReply3() {
    serverSql(QStringLiteral("DELETE FROM EmailTextReplies WHERE Mailbox = '101' AND "
                             "ReplyNumber = 3"));
    return open(Window::Contacts);
  }
  // The server holds reply 3, once, with this text.
  void expectReply3(const QString &text) const {
    const QList<QVariantMap> rows = serverRows(QStringLiteral(
        "SELECT ReplyText FROM EmailTextReplies WHERE Mailbox = '101' AND ReplyNumber = 3"));
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows.first().value("ReplyText").toString(), text);
  }
  // In the open contacts window: reply n typed as text in the replies dialog.
  static void typeReply(QWidget *w, int n, const QString &text) {
    onModal(QStringLiteral("dlgEMailResponses"), [n, text](QWidget *r) {
      type(r, QStringLiteral("txtEmailResponse(%1)").arg(n - 1), text);
      click(r, QStringLiteral("btnDone"));
    });
    click(w, QStringLiteral("btnEmailResponses"));
  }
  // Done, then Done again once the fault is gone: the boxes of the first, and whether the second
  // closed the window (Cancel otherwise).
  struct TwoDones {
    QStringList told;
    QStringList sentAgain;
    bool closed = false;
  };
  TwoDones doneTwice(Window window, QWidget *w) {
    TwoDones result;
    plat::ui::MsgBoxRecorder::clear();
    done(window, w);
    result.told = boxes();
    server.clearFaults();
    server.clearTranscript();
    if (w->isVisible()) {
      plat::ui::MsgBoxRecorder::clear();
      done(window, w);
    }
    result.sentAgain = dcmdLines();
    result.closed = !w->isVisible();
    if (!result.closed)
      click(w, QStringLiteral("btnCancel"));
    return result;
  }
};

// A new reply whose INSERT's answer is lost after the server took it, or comes after the
// time-out: the window reads it back and tells it as stored, and the next Done sends nothing for
// it (before, it was told as not stored and every later Done was refused: "UNIQUE constraint
// failed").
TEST_F(UnknownChangeCases, ANewReplyWhoseAnswerIsLostIsToldAsTheServerHoldsIt) {
  const suite::test::ShortTimeouts<plat::net::FtpControl> shortTimeouts(1);
  for (const bool late : {false, true}) {
    SCOPED_TRACE(late ? "late" : "lost");
    std::unique_ptr<QDialog> dlg = openWithoutReply3();
    TwoDones result;
    onModal(QStringLiteral("dlgEMailContacts"), [&](QWidget *w) {
      typeReply(w, 3, QStringLiteral("Call me at five"));
      server.faults().setAnswerFate(QStringLiteral("DCMD SQL INSERT INTO EmailTextReplies"),
                                    late ? sim::SimFaults::AnswerFate::Late
                                         : sim::SimFaults::AnswerFate::Lost,
                                    late ? 2500 : 0);
      result = doneTwice(Window::Contacts, w);
    });
    dlg->exec();
    const QString told = result.told.join('\n');
    EXPECT_TRUE(told.contains(QLatin1String("Stored: reply 3"))) << told.toStdString();
    EXPECT_FALSE(told.contains(QLatin1String("Not stored: reply 3"))) << told.toStdString();
    EXPECT_TRUE(result.closed) << boxes().join('\n').toStdString();
    EXPECT_TRUE(result.sentAgain.filter(QRegularExpression(QStringLiteral("SQL (INSERT|UPDATE)")))
                    .isEmpty())
        << result.sentAgain.join('\n').toStdString();
    EXPECT_FALSE(boxes().join('\n').contains(QLatin1String("UNIQUE")));
    expectReply3(QStringLiteral("Call me at five"));
  }
}

// The same reply, its answer lost and the server not to be read back; then the user edits it
// again (to a new text, and back to the one sent) and presses Done: the server then holds what
// the user last wanted, and no Done is refused.
TEST_F(UnknownChangeCases, AReplyEditedAgainAfterAnUnknownInsertEndsAsTheUserWants) {
  const suite::test::ShortTimeouts<plat::net::FtpControl> shortTimeouts(1);
  for (const char *again : {"Call me at six", "Call me at five"}) {
    SCOPED_TRACE(again);
    std::unique_ptr<QDialog> dlg = openWithoutReply3();
    TwoDones result;
    onModal(QStringLiteral("dlgEMailContacts"), [&](QWidget *w) {
      typeReply(w, 3, QStringLiteral("Call me at five"));
      server.faults().setAnswerFate(QStringLiteral("DCMD SQL INSERT INTO EmailTextReplies"),
                                    sim::SimFaults::AnswerFate::Lost);
      server.setErrorReply(QStringLiteral("DCMD XMLS"), QStringLiteral("500 Server Error: busy"));
      plat::ui::MsgBoxRecorder::clear();
      click(w, QStringLiteral("btnDone"));
      EXPECT_TRUE(boxes().join('\n').contains(QLatin1String("Done checks first")))
          << boxes().join('\n').toStdString();
      server.clearFaults();
      typeReply(w, 3, QLatin1String(again));
      result = doneTwice(Window::Contacts, w);
    });
    dlg->exec();
    EXPECT_TRUE(result.told.isEmpty()) << result.told.join('\n').toStdString();
    EXPECT_FALSE(boxes().join('\n').contains(QLatin1String("UNIQUE")));
    expectReply3(QLatin1String(again));
  }
}

// The master list's Cancel aligns the mailbox entries' names on the server; its answer lost
// after the server applied it: read back, the alignment is held and Cancel leaves without a
// word (before: "The server closed the connection." and "Error synchronizing EmailDirectory with
// MBXEXT on server."). Not to be read back: one message that says it may have been done.
TEST_F(UnknownChangeCases, CancelsAlignmentWhoseAnswerIsLostIsReadBack) {
  const suite::test::ShortTimeouts<plat::net::FtpControl> shortTimeouts(1);
  for (const bool readable : {true, false}) {
    SCOPED_TRACE(readable ? "read back" : "not to be read back");
    std::unique_ptr<QDialog> dlg = open(Window::MasterList);
    serverSql(QStringLiteral("UPDATE EmailDirectory SET FirstName = 'JACK' WHERE Mailbox = "
                             "'101' AND DirType = 'M'"));
    QStringList told;
    bool closed = false;
    onModal(QStringLiteral("dlgMasterEmails"), [&](QWidget *w) {
      server.faults().setAnswerFate(QStringLiteral("DCMD SQL UPDATE EmailDirectory LEFT JOIN"),
                                    sim::SimFaults::AnswerFate::Lost);
      if (!readable)
        server.setErrorReply(QStringLiteral("DCMD XMLS"), QStringLiteral("500 Server Error: busy"));
      plat::ui::MsgBoxRecorder::clear();
      click(w, QStringLiteral("btnCancel"));
      told = boxes();
      server.clearFaults();
      closed = !w->isVisible();
      if (!closed)
        w->close();
    });
    dlg->exec();
    EXPECT_TRUE(closed);
    EXPECT_EQ(serverRow(QStringLiteral("SELECT FirstName FROM EmailDirectory WHERE Mailbox = "
                                       "'101' AND DirType = 'M'"))
                  .value("FirstName"),
              "JOHN");
    EXPECT_FALSE(told.join('\n').contains(QLatin1String("closed the connection")))
        << told.join('\n').toStdString();
    if (readable) {
      EXPECT_TRUE(told.isEmpty()) << told.join('\n').toStdString();
    } else {
      ASSERT_EQ(told.size(), 1) << told.join('\n').toStdString();
      EXPECT_TRUE(told.first().contains(QLatin1String("may have been aligned")))
          << told.first().toStdString();
    }
  }
}

// A Done whose answer is lost over 10,000 new master-list entries tells one message that fits a
// screen: counts and the first entries, and where the whole list is (the log), which has them all.
// (The names are letters: the run's scan for passwords in clear reads the log.)
TEST_F(UnknownChangeCases, TenThousandEntriesNotStoredAreToldInOneBoundedMessage) {
  serverSql(QStringLiteral(
      "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 10000) "
      "INSERT INTO MBXEXT (MAILBOX, EXTENSION, LASTNAME, FIRSTNAME) SELECT 20000 + i, 20000 + i, "
      "'MANY' || replace(replace(replace(replace(replace(replace(replace(replace(replace(replace("
      "i, '0', 'A'), '1', 'B'), '2', 'C'), '3', 'D'), '4', 'E'), '5', 'F'), '6', 'G'), '7', "
      "'H'), '8', 'I'), '9', 'J'), 'M' FROM n"));
  QFile::remove(tlx::ErrorLogPath());
  std::unique_ptr<QDialog> dlg = open(Window::MasterList);
  // The load of 10,000 rows keeps the shipped reply time-out; the Done's commands a short one.
  const suite::test::ShortTimeouts<plat::net::FtpControl> shortTimeouts(1);
  QStringList told;
  onModal(QStringLiteral("dlgMasterEmails"), [&](QWidget *w) {
    server.faults().setAnswerFate(QStringLiteral("DCMD SQL INSERT INTO EmailDirectory"),
                                  sim::SimFaults::AnswerFate::Lost);
    server.setErrorReply(QStringLiteral("DCMD XMLS"), QStringLiteral("500 Server Error: busy"));
    plat::ui::MsgBoxRecorder::clear();
    done(Window::MasterList, w);
    told = boxes();
    server.clearFaults();
    click(w, QStringLiteral("btnCancel"));
  });
  dlg->exec();
  ASSERT_EQ(told.size(), 1) << told.join('\n').left(2000).toStdString();
  const QString message = told.first();
  EXPECT_LT(message.size(), 4000) << message.left(4000).toStdString();
  EXPECT_LE(message.count('\n'), 6) << message.left(4000).toStdString();
  EXPECT_TRUE(message.contains(QLatin1String(" more (all 1"))) << message.left(4000).toStdString();
  EXPECT_TRUE(message.contains(QDir::toNativeSeparators(tlx::ErrorLogPath())))
      << message.toStdString();
  QFile log(tlx::ErrorLogPath());
  ASSERT_TRUE(log.open(QIODevice::ReadOnly));
  const QByteArray logged = log.readAll();
  EXPECT_GE(logged.count("MANY"), 10000);
}

// Against a server that answers a change twice (a stale "200 OK", then, in a write of its own,
// the real refusal), the windows take the log-off's outcome into their own: the change counted
// stored on the stale answer is read back, the window stays with it marked and says so, and the
// next Done stores it. The administrator's own password, refused so, stays the session's old one.
TEST_F(UnknownChangeCases, AStaleAnswerThenTheRefusalNeverReadsAsStored) {
  const suite::test::ShortTimeouts<plat::net::FtpControl> shortTimeouts(2);
  const struct {
    Window window;
    QString command;
  } cases[] = {
      {Window::Contacts, QStringLiteral("DCMD SQL UPDATE EmailDirectory")},
      {Window::MasterList, QStringLiteral("DCMD SQL UPDATE EmailDirectory")},
      {Window::Subscribers, QStringLiteral("DCMD SQL UPDATE MBXEXT SET MBXEXT.PASSWORD")},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(windowName(c.window).toStdString());
    const ListShape s = shapeOf(c.window);
    std::unique_ptr<QDialog> dlg = open(c.window);
    const QString passwordBefore = tlx::gstrPassword;
    QString edited;
    TwoDones result;
    onModal(s.list, [&](QWidget *w) {
      auto *grid = control<CacheGrid>(w, QStringLiteral("DataGrid1"));
      // The administrator's own row in the subscriber list; the first row in the others.
      if (c.window == Window::Subscribers)
        pickRow(grid, s.gridField, QStringLiteral("100"));
      else
        grid->SetCurrentRow(0);
      edited = grid->Value(s.gridField).toString();
      onModal(s.editor, [&c](QWidget *e) {
        type(e, QStringLiteral("txtFirstname"), QStringLiteral("Eddy"));
        if (c.window == Window::Subscribers)
          type(e, QStringLiteral("txtPassword"), QStringLiteral("8888"));
        editorDone(e);
      });
      click(w, QStringLiteral("btnEdit"));
      server.faults().setStaleAnswerBefore(c.command, 300);
      server.setErrorReply(c.command, QStringLiteral("500 Server Error: refused"));
      result = doneTwice(c.window, w);
    });
    dlg->exec();
    EXPECT_FALSE(result.told.isEmpty()) << "the refused change is told";
    EXPECT_TRUE(result.closed) << boxes().join('\n').toStdString();
    if (c.window == Window::Subscribers) {
      EXPECT_EQ(serverRow(QStringLiteral("SELECT PASSWORD FROM MBXEXT WHERE MAILBOX = '100'"))
                    .value("PASSWORD"),
                tlx::gstrPassword);
      EXPECT_EQ(tlx::gstrPassword, QStringLiteral("8888")) << "stored by the next Done";
      EXPECT_EQ(passwordBefore, QStringLiteral("9999"));
    } else {
      EXPECT_EQ(serverRows(QStringLiteral("SELECT 1 FROM EmailDirectory WHERE LastName = '") +
                           edited + QStringLiteral("' AND FirstName = 'EDDY'"))
                    .size(),
                1)
          << edited.toStdString();
    }
    tlx::clsDataServer ds{plat::ui::WaitGuard::NoWindow{}};
    EXPECT_TRUE(ds.Logon(tlx::gstrServerIPAddress, tlx::gstrMailbox, tlx::gstrPassword))
        << "the session logs on with the password the server holds";
    ds.Logoff();
  }
}

// A new row whose INSERT's answer was lost, and the server still not to be read back at the next
// Done: that Done sends nothing for the row (it may be on the server), shows no box of a read of
// its own, and tells one message naming the row as possibly stored; the Done after it, the server
// readable again, stores the row once and closes. (Before, the read's raw error boxes, or nothing
// at all, or "Error adding ..." as if refused.)
TEST_F(UnknownChangeCases, ARowNotToBeReadBackAtTheNextDoneIsNamedAndNotSentAgain) {
  const suite::test::ShortTimeouts<plat::net::FtpControl> shortTimeouts(1);
  const struct {
    Window window;
    const char *item;
    const char *held; // the row on the server
  } cases[] = {
      {Window::Contacts, "contact <NEWA:ANN> added",
       "SELECT 1 FROM EmailDirectory WHERE LastName = 'NEWA'"},
      {Window::MasterList, "entry <NEWA:ANN> added",
       "SELECT 1 FROM EmailDirectory WHERE LastName = 'NEWA'"},
      {Window::Subscribers, "mailbox <150> added", "SELECT 1 FROM MBXEXT WHERE MAILBOX = '150'"},
      {Window::Contacts, "reply 3",
       "SELECT 1 FROM EmailTextReplies WHERE Mailbox = '101' AND ReplyNumber = 3"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.item);
    server.clearFaults();
    serverSql(QStringLiteral("DELETE FROM EmailDirectory WHERE LastName = 'NEWA'"));
    serverSql(QStringLiteral("DELETE FROM MBXEXT WHERE MAILBOX = '150'"));
    serverSql(QStringLiteral("DELETE FROM EmailTextReplies WHERE Mailbox = '101' AND "
                             "ReplyNumber = 3"));
    const ListShape s = shapeOf(c.window);
    const bool reply = QLatin1String(c.item) == QLatin1String("reply 3");
    const QString command =
        reply ? QStringLiteral("DCMD SQL INSERT INTO EmailTextReplies")
              : s.addition(c.window == Window::Subscribers ? QStringLiteral("150")
                                                           : QStringLiteral("NEWA"));
    std::unique_ptr<QDialog> dlg = open(c.window, true);
    QStringList toldAgain;
    QStringList sentAgain;
    bool closed = false;
    onModal(s.list, [&](QWidget *w) {
      if (reply)
        typeReply(w, 3, QStringLiteral("Call me at five"));
      else
        setAddedRow(w, c.window, s.gridField,
                    c.window == Window::Subscribers ? QStringLiteral("150")
                                                    : QStringLiteral("NEWA"),
                    QStringLiteral("ANN"));
      server.faults().setAnswerFate(command, sim::SimFaults::AnswerFate::Lost);
      // From the change on (a new mailbox's Done reads its number before it), nothing is read.
      server.faults().setErrorReplyFrom(command, QStringLiteral("DCMD XMLS"),
                                        QStringLiteral("500 Server Error: busy"));
      server.faults().setErrorReplyFrom(command, QStringLiteral("DCMD SQL SELECT"),
                                        QStringLiteral("500 Server Error: busy"));
      done(c.window, w);
      server.faults().clearAnswerFates();
      server.clearTranscript();
      plat::ui::MsgBoxRecorder::clear();
      done(c.window, w);
      toldAgain = boxes();
      toldAgain.removeIf([](const QString &text) {
        return text.startsWith(QLatin1String("You are about to update/delete"));
      });
      sentAgain = dcmdLines();
      server.clearFaults();
      plat::ui::MsgBoxRecorder::clear();
      if (w->isVisible())
        done(c.window, w);
      closed = !w->isVisible();
      if (!closed)
        click(w, QStringLiteral("btnCancel"));
    });
    dlg->exec();
    EXPECT_EQ(toldAgain, QStringList{tlx::StoreRun::LossMessage(
                             {},
                             {QLatin1String(c.item) +
                              QStringLiteral(" (may have been stored: Done checks first)")},
                             tlx::StoreRun::Account::NotRead)});
    EXPECT_TRUE(
        sentAgain.filter(QRegularExpression(QStringLiteral("SQL (INSERT|UPDATE)"))).isEmpty())
        << sentAgain.join('\n').toStdString();
    EXPECT_TRUE(closed) << boxes().join('\n').toStdString();
    EXPECT_EQ(serverRows(QLatin1String(c.held)).size(), 1);
  }
}

// A subscriber removal against a server silent to the same command, the window closed during the
// wait: the close waits for that command's time-out and a read-back, and the command is not sent
// again meanwhile (before, the removal's carrying on sent it again and waited a second time-out
// with no Cancel). The removal stays to be sent by a later Done.
TEST_F(UnknownChangeCases, ARemovalSilentToItsCommandIsNotSentTwiceWhileTheWindowCloses) {
  const suite::test::ShortTimeouts<plat::net::FtpControl> shortTimeouts(1);
  std::unique_ptr<QDialog> dlg = open(Window::Subscribers);
  bool closed = false;
  onModal(QStringLiteral("dlgEditSubscribers"), [&](QWidget *w) {
    pickRow(control<CacheGrid>(w, QStringLiteral("DataGrid1")), QStringLiteral("MAILBOX"),
            QStringLiteral("102"));
    plat::ui::MsgBoxRecorder::answerNext(plat::ui::Yes);
    click(w, QStringLiteral("btnRemove"));
    server.setSilentFrom(QStringLiteral("DCMD SQL DELETE MBXEXT"));
    // Closed once the server has the DELETE it leaves unanswered, however long the steps before
    // it take on a busy machine.
    QTimer closer;
    closer.setInterval(10);
    QObject::connect(&closer, &QTimer::timeout, w, [&] {
      if (dcmdLines().filter(QStringLiteral("DCMD SQL DELETE MBXEXT")).isEmpty())
        return;
      closer.stop();
      w->close();
    });
    closer.start();
    plat::ui::MsgBoxRecorder::clear();
    done(Window::Subscribers, w);
    closer.stop();
    closed = plat::ui::waitFor([w] { return !w->isVisible(); }, 5000);
    if (!closed)
      click(w, QStringLiteral("btnCancel"));
  });
  dlg->exec();
  server.clearFaults();
  EXPECT_TRUE(closed);
  EXPECT_EQ(dcmdLines().filter(QStringLiteral("DCMD SQL DELETE MBXEXT")).size(), 1)
      << dcmdLines().join('\n').toStdString();
  EXPECT_FALSE(boxes().isEmpty()) << "what became of the removal is told";
}

// Every list window that sends changes (the inventory's windows; the settings dialogs are walked
// by their own program), a row added and its Done waiting for a log-on the server never answers,
// closed meanwhile: the close cuts the log-on short, and the user is told once, as the window
// closes, that its changes were not sent; ERROR.LOG keeps it. Nothing of the Done reaches the
// server, then or later, and the session keeps no change of unknown outcome.
TEST_F(ListIdentityCases, AListClosedWhileItsDoneLogsOnSaysItsChangesWereNotSent) {
  const QStringList settingsDialogs = {
      QStringLiteral("dlgEditName"), QStringLiteral("dlgLocatorNumbers"),
      QStringLiteral("dlgNotify"), QStringLiteral("dlgEditGreetings")};
  std::set<QString> windows;
  for (const ServerChange &change : tlx::ServerChanges())
    windows.insert(QLatin1String(change.Window));
  const suite::test::ShortTimeouts<plat::net::FtpControl> shortTimeouts(1);
  for (const QString &name : windows) {
    if (settingsDialogs.contains(name))
      continue;
    SCOPED_TRACE(name.toStdString());
    std::optional<Window> found;
    for (const Window w : {Window::Contacts, Window::MasterList, Window::Subscribers})
      if (shapeOf(w).list == name)
        found = w;
    ASSERT_TRUE(found.has_value()) << "a window that sends changes and is not walked";
    const Window window = *found;
    const ListShape s = shapeOf(window);
    const QString added =
        window == Window::Subscribers ? QStringLiteral("150") : QStringLiteral("NEWA");
    tlx::UnknownChanges().clear();
    std::unique_ptr<QDialog> dlg = open(window);
    QFile::remove(tlx::ErrorLogPath());
    std::shared_ptr<suite::test::WaitActionState> acted;
    onModal(s.list, [&](QWidget *w) {
      setAddedRow(w, window, s.gridField, added, QStringLiteral("ANN"));
      plat::ui::MsgBoxRecorder::clear();
      server.clearTranscript();
      server.setSilentFrom(QStringLiteral("USER"));
      acted = suite::test::actWhenSeen(server, QStringLiteral("ftp"), QStringLiteral("USER"),
                                       suite::test::WaitAction::Close, w, [] {});
      done(window, w);
    });
    dlg->exec();
    ASSERT_TRUE(acted && acted->fired) << "the Done logged on";
    // What the window told, without the subscriber list's question before it sends.
    const auto told = [] {
      QStringList texts = boxes();
      texts.removeIf([](const QString &text) {
        return text.startsWith(QLatin1String("You are about to update/delete"));
      });
      return texts;
    };
    EXPECT_TRUE(plat::ui::waitFor([&] { return !told().isEmpty(); }, 5000));
    EXPECT_EQ(told(), QStringList{tlx::StoreRun::NotSentLine()});
    server.clearFaults();
    // Nothing of the Done goes after the close.
    plat::ui::pause(300);
    for (const QString &line : server.receivedLines())
      EXPECT_FALSE(tlx::ChangesServer(line)) << "sent: " << line.toStdString();
    EXPECT_TRUE(serverRows(window == Window::Subscribers
                               ? QStringLiteral("SELECT 1 FROM MBXEXT WHERE MAILBOX = '150'")
                               : QStringLiteral("SELECT 1 FROM EmailDirectory WHERE LastName = "
                                                "'NEWA'"))
                    .isEmpty());
    EXPECT_TRUE(tlx::UnknownChanges().Entries().empty()) << "nothing left, nothing unknown";
    QFile log(tlx::ErrorLogPath());
    EXPECT_TRUE(log.open(QIODevice::ReadOnly) &&
                QString::fromUtf8(log.readAll()).contains(tlx::StoreRun::NotSentLine()));
    suite::test::cancelModalWaits();
  }
}

} // namespace

namespace {

// ---- the lists' rows edited again after a Done whose outcome the server did not tell ----
//
// Every entry of the lists' inventory that changes a row the user can edit (an UPDATE or an
// INSERT of a row the window shows) crossed with the outages that leave its outcome unknown (the
// answer lost after the server applied it, the connection dropped before the server took it, a
// stale acknowledgement ahead of the refusal, the window closed during a late answer), the server
// not to be read back meanwhile, and with what the user does next: edits the same row again, to a
// new value or back to the value loaded before the first Done, in the same window or in the window
// left and opened again, then Done. The next Done closes the window with nothing to tell, the
// server holds what the user last wanted, each row once, the window keeps what the server holds,
// and the session logs on with its password. An entry of these windows that changes a row and has
// no driver here fails its cell.

using tlx::ServerChange;

// The row of one entry, as the user edits it and as the server and the window hold it.
class RowsEditedAgain;
struct RowDriver {
  Window window;
  // The server's row as the cell starts: the value loaded.
  std::function<void(RowsEditedAgain &)> prepare;
  // In the open list: the row made to hold value (a row the user adds: added, edited, or removed
  // for the value loaded, which is none).
  std::function<void(QWidget *list, const QString &value)> set;
  // The row as the server holds it, and as the window's cache keeps it.
  std::function<QString(RowsEditedAgain &)> held;
  std::function<QString()> kept;
  QString loaded;
  QString first;
  QString other;
  // Text of the change's command line when it is this row's: the fault hits the row's change.
  QString marker;
};

enum class Outage { Lost, Dropped, StaleThenRefused, ClosedDuringWait };
enum class Where { SameWindow, OpenedAgain };
enum class NextValue { Other, Back };

struct EditCell {
  Outage outage;
  Where where;
  NextValue next;
};

std::string editCellName(const EditCell &c) {
  static const char *const outages[] = {
      "answer lost after the server applied it", "dropped before the server took it",
      "stale answer then the refusal", "window closed during a late answer"};
  return std::string(outages[int(c.outage)]) +
         (c.where == Where::SameWindow ? ", same window" : ", window opened again") +
         (c.next == NextValue::Other ? ", edited to another value" : ", edited back");
}

std::vector<EditCell> editCells() {
  std::vector<EditCell> cells;
  for (const Outage o : {Outage::Lost, Outage::Dropped, Outage::StaleThenRefused})
    for (const Where w : {Where::SameWindow, Where::OpenedAgain})
      for (const NextValue n : {NextValue::Other, NextValue::Back})
        cells.push_back({o, w, n});
  // A window closed during the wait is edited again once opened again.
  for (const NextValue n : {NextValue::Other, NextValue::Back})
    cells.push_back({Outage::ClosedDuringWait, Where::OpenedAgain, n});
  return cells;
}

// The entries that change a row but not one the user edits again.
const std::map<QString, const char *> &notEditedAgain() {
  static const std::map<QString, const char *> entries = {
      {QStringLiteral("dlgMasterEmails.CancelNames"),
       "Cancel's alignment of every mailbox entry's names: no row the user edits"},
      {QStringLiteral("dlgEditSubscribers.RemovalMark"),
       "a removal's first step: the row has left the window"},
      {QStringLiteral("dlgEditSubscribers.RemovalReferences"),
       "a removal's clearing of other mailboxes' rows that name it: rows no list shows"},
  };
  return entries;
}

bool changesRow(const ServerChange &change) {
  const QString command = QLatin1String(change.Command);
  return command.startsWith(QLatin1String("DCMD SQL UPDATE")) ||
         command.startsWith(QLatin1String("DCMD SQL INSERT"));
}

// Generated from the inventory: every entry of the three lists that changes a row the user edits.
std::vector<QString> rowEntries() {
  std::vector<QString> keys;
  for (Window w : {Window::Contacts, Window::MasterList, Window::Subscribers})
    for (const ServerChange &change : tlx::ServerChangesOf(shapeOf(w).list))
      if (changesRow(change) && notEditedAgain().count(QLatin1String(change.Key)) == 0)
        keys.push_back(QLatin1String(change.Key));
  return keys;
}

QString joined(const QList<QVariantMap> &rows, const char *column) {
  QStringList values;
  for (const QVariantMap &row : rows)
    values << row.value(QLatin1String(column)).toString();
  return values.join(QLatin1Char(','));
}

// An account's stored password as its owner typed it.
QString accountClearText(const QString &stored) {
  if (stored.isEmpty())
    return {};
  try {
    tlx::clsCrypto crypto;
    return crypto.DecryptString(stored, tlx::dlgMyEmailAccountEdit::AccountPassPhrase());
  } catch (const std::exception &) {
    return QStringLiteral("<not to be deciphered>");
  }
}

class RowsEditedAgain : public ListTest, public testing::WithParamInterface<QString> {
public:
  using ListTest::cacheValues;
  void sql(const QString &statement) const { serverSql(statement); }
  QList<QVariantMap> rows(const QString &select) const { return serverRows(select); }
  // The names of mailbox 102 on its mailbox row and its directory entry: one name while they
  // agree.
  QString namesOf102() const {
    const QString mailbox = joined(
        rows(QStringLiteral("SELECT FIRSTNAME FROM MBXEXT WHERE MAILBOX = '102'")), "FIRSTNAME");
    const QString entry = joined(rows(QStringLiteral("SELECT FirstName FROM EmailDirectory WHERE "
                                                     "Mailbox = '102' AND DirType = 'M'")),
                                 "FirstName");
    return mailbox == entry ? mailbox : mailbox + QStringLiteral(" / ") + entry;
  }
  void reset102() const {
    sql(QStringLiteral("UPDATE MBXEXT SET FIRSTNAME = 'MARY' WHERE MAILBOX = '102'"));
    sql(QStringLiteral("UPDATE EmailDirectory SET FirstName = 'MARY' WHERE Mailbox = '102' AND "
                       "DirType = 'M'"));
  }
  // Every mailbox has its entry, with its names, so the master list adds and aligns none on
  // opening: the Done sends the row's change alone.
  void entriesForEveryMailbox() const {
    sql(QStringLiteral(
        "INSERT INTO EmailDirectory (Mailbox, DirType, LastName, FirstName, DirKey, PriorityNum, "
        "EmailAddress, PhoneNumber, EmailPushEnabled) SELECT MAILBOX, 'M', LASTNAME, FIRSTNAME, "
        "DIRKEY, 1, '', EXTENSION, 0 FROM MBXEXT WHERE MAILBOX NOT IN (SELECT Mailbox FROM "
        "EmailDirectory WHERE DirType = 'M')"));
  }
};

QString cacheJoined(const QString &sql) {
  return RowsEditedAgain::cacheValues(sql).join(QLatin1Char(','));
}

RowDriver rowOf(Window window, const QString &loaded, const QString &first, const QString &other,
                const QString &marker) {
  RowDriver r;
  r.window = window;
  r.loaded = loaded;
  r.first = first;
  r.other = other;
  r.marker = marker;
  return r;
}

std::map<QString, RowDriver> rowDrivers() {
  std::map<QString, RowDriver> d;
  const auto reply = [](int n, const char *loaded, const char *first) {
    RowDriver r = rowOf(Window::Contacts, QLatin1String(loaded), QLatin1String(first),
                        QStringLiteral("Other reply"), QLatin1String(first));
    r.prepare = [n, loaded](RowsEditedAgain &t) {
      t.sql(QStringLiteral("DELETE FROM EmailTextReplies WHERE Mailbox = '101' AND ReplyNumber = "
                           "%1")
                .arg(n));
      if (*loaded != '\0')
        t.sql(QStringLiteral("INSERT INTO EmailTextReplies VALUES ('101', %1, '%2')")
                  .arg(n)
                  .arg(QLatin1String(loaded)));
    };
    r.set = [n](QWidget *w, const QString &value) {
      onModal(QStringLiteral("dlgEMailResponses"), [n, value](QWidget *responses) {
        type(responses, QStringLiteral("txtEmailResponse(%1)").arg(n - 1), value);
        click(responses, QStringLiteral("btnDone"));
      });
      click(w, QStringLiteral("btnEmailResponses"));
    };
    r.held = [n](RowsEditedAgain &t) {
      return joined(t.rows(QStringLiteral("SELECT ReplyText FROM EmailTextReplies WHERE Mailbox "
                                          "= '101' AND ReplyNumber = %1")
                               .arg(n)),
                    "ReplyText");
    };
    r.kept = [n] { return tlx::gEmailReplies[n].ReplyText; };
    return r;
  };
  d[QStringLiteral("dlgEMailContacts.ReplyUpdate")] =
      reply(1, "I will call you back shortly.", "Edited reply");
  d[QStringLiteral("dlgEMailContacts.ReplyInsert")] = reply(3, "", "New reply");

  // A directory entry's first name: the entry whose last name is last, of mailbox's entries.
  const auto firstName = [](Window window, const char *mailbox, const char *last,
                            const char *loaded) {
    RowDriver r = rowOf(window, QLatin1String(loaded), QStringLiteral("EDDY"),
                        QStringLiteral("ZED"), QStringLiteral("EDDY"));
    const QString where = QStringLiteral(" WHERE Mailbox = '%1' AND LastName = '%2'")
                              .arg(QLatin1String(mailbox), QLatin1String(last));
    r.prepare = [window, where, loaded](RowsEditedAgain &t) {
      if (window == Window::MasterList)
        t.entriesForEveryMailbox();
      t.sql(
          QStringLiteral("UPDATE EmailDirectory SET FirstName = '%1'").arg(QLatin1String(loaded)) +
          where);
    };
    r.set = [window, last](QWidget *w, const QString &value) {
      editRow(w, shapeOf(window).editor, QStringLiteral("LastName"), QLatin1String(last),
              {{QStringLiteral("txtFirstname"), value}});
    };
    r.held = [where](RowsEditedAgain &t) {
      return joined(t.rows(QStringLiteral("SELECT FirstName FROM EmailDirectory") + where),
                    "FirstName");
    };
    r.kept = [where] {
      return cacheJoined(QStringLiteral("SELECT FirstName FROM tmpEmailDirectory") + where);
    };
    return r;
  };
  d[QStringLiteral("dlgEMailContacts.ContactUpdate")] =
      firstName(Window::Contacts, "101", "BROWN", "ALICE");
  d[QStringLiteral("dlgMasterEmails.EntryUpdate")] =
      firstName(Window::MasterList, "101", "GREEN", "BOB");

  // A new directory entry NEWA: none loaded.
  const auto added = [](Window window) {
    RowDriver r =
        rowOf(window, {}, QStringLiteral("ANN"), QStringLiteral("ZED"), QStringLiteral("'NEWA'"));
    r.prepare = [window](RowsEditedAgain &t) {
      if (window == Window::MasterList)
        t.entriesForEveryMailbox();
      t.sql(QStringLiteral("DELETE FROM EmailDirectory WHERE LastName = 'NEWA'"));
    };
    r.set = [window](QWidget *w, const QString &value) {
      setAddedRow(w, window, QStringLiteral("LastName"), QStringLiteral("NEWA"), value);
    };
    r.held = [](RowsEditedAgain &t) {
      return joined(t.rows(QStringLiteral("SELECT FirstName FROM EmailDirectory WHERE LastName = "
                                          "'NEWA' ORDER BY UniqueID")),
                    "FirstName");
    };
    r.kept = [] {
      return cacheJoined(QStringLiteral("SELECT FirstName FROM tmpEmailDirectory WHERE LastName = "
                                        "'NEWA' ORDER BY UniqueID"));
    };
    return r;
  };
  d[QStringLiteral("dlgEMailContacts.ContactInsert")] = added(Window::Contacts);
  d[QStringLiteral("dlgMasterEmails.EntryInsert")] = added(Window::MasterList);

  {
    RowDriver r = rowOf(Window::Contacts, QStringLiteral("pw-loaded"), QStringLiteral("pw-first"),
                        QStringLiteral("pw-other"), QStringLiteral("mail.example.com"));
    r.prepare = [](RowsEditedAgain &t) {
      t.sql(QStringLiteral("UPDATE Accounts SET LoginPassword = '") +
            tlx::dlgMyEmailAccountEdit::EncryptPassword(QStringLiteral("pw-loaded"))
                .replace(QLatin1Char('\''), QStringLiteral("''")) +
            QStringLiteral("' WHERE MailServer = 'mail.example.com'"));
    };
    r.set = [](QWidget *w, const QString &value) {
      onModal(QStringLiteral("dlgMyEmailAccounts"), [value](QWidget *list) {
        editRow(list, QStringLiteral("dlgMyEmailAccountEdit"), QStringLiteral("MailServer"),
                QStringLiteral("mail.example.com"), {{QStringLiteral("txtMailPassword"), value}});
        click(list, QStringLiteral("btnDone"));
      });
      click(w, QStringLiteral("btn"));
    };
    r.held = [](RowsEditedAgain &t) {
      return accountClearText(
          joined(t.rows(QStringLiteral("SELECT LoginPassword FROM Accounts "
                                       "WHERE MailServer = 'mail.example.com'")),
                 "LoginPassword"));
    };
    r.kept = [] {
      return accountClearText(cacheJoined(QStringLiteral(
          "SELECT LoginPassword FROM tmpAccounts WHERE MailServer = 'mail.example.com'")));
    };
    d[QStringLiteral("dlgEMailContacts.AccountPassword")] = r;
  }

  // Mailbox 102's first name, set through the master list (its entry and its mailbox row) or the
  // subscriber list (its mailbox row and its entry's names).
  const auto mailbox102 = [](Window window) {
    RowDriver r = rowOf(window, QStringLiteral("MARY"), QStringLiteral("EDDY"),
                        QStringLiteral("ZED"), QStringLiteral("EDDY"));
    r.prepare = [window](RowsEditedAgain &t) {
      if (window == Window::MasterList)
        t.entriesForEveryMailbox();
      t.reset102();
    };
    r.set = [window](QWidget *w, const QString &value) {
      if (window == Window::MasterList)
        editRow(w, shapeOf(window).editor, QStringLiteral("LastName"), QStringLiteral("JONES"),
                {{QStringLiteral("txtFirstname"), value}});
      else
        editRow(w, shapeOf(window).editor, QStringLiteral("MAILBOX"), QStringLiteral("102"),
                {{QStringLiteral("txtFirstname"), value}});
    };
    r.held = [](RowsEditedAgain &t) { return t.namesOf102(); };
    r.kept = window == Window::MasterList
                 ? std::function<QString()>([] {
                     return cacheJoined(QStringLiteral("SELECT FirstName FROM tmpEmailDirectory "
                                                       "WHERE Mailbox = '102' AND DirType = 'M'"));
                   })
                 : std::function<QString()>([] {
                     return cacheJoined(
                         QStringLiteral("SELECT FIRSTNAME FROM tmpMBXEXT WHERE MAILBOX = '102'"));
                   });
    return r;
  };
  d[QStringLiteral("dlgMasterEmails.MailboxNames")] = mailbox102(Window::MasterList);
  d[QStringLiteral("dlgEditSubscribers.MailboxRow")] = mailbox102(Window::Subscribers);
  d[QStringLiteral("dlgEditSubscribers.DirectoryNames")] = mailbox102(Window::Subscribers);

  {
    RowDriver r = rowOf(Window::Subscribers, {}, QStringLiteral("ANN"), QStringLiteral("ZED"),
                        QStringLiteral("'150'"));
    r.prepare = [](RowsEditedAgain &t) {
      t.sql(QStringLiteral("DELETE FROM MBXEXT WHERE MAILBOX IN ('150', '~')"));
      t.sql(QStringLiteral("DELETE FROM EmailDirectory WHERE Mailbox = '150'"));
    };
    r.set = [](QWidget *w, const QString &value) {
      setAddedRow(w, Window::Subscribers, QStringLiteral("MAILBOX"), QStringLiteral("150"), value);
    };
    // A row left marked for removal shows as one.
    r.held = [](RowsEditedAgain &t) {
      return joined(t.rows(QStringLiteral("SELECT MAILBOX || ':' || FIRSTNAME AS R FROM MBXEXT "
                                          "WHERE MAILBOX IN ('150', '~') ORDER BY rowid")),
                    "R")
          .remove(QStringLiteral("150:"));
    };
    r.kept = [] {
      return cacheJoined(QStringLiteral("SELECT FIRSTNAME FROM tmpMBXEXT WHERE MAILBOX = '150' "
                                        "ORDER BY rowid"));
    };
    d[QStringLiteral("dlgEditSubscribers.MailboxInsert")] = r;
  }
  {
    // The transcript hides passwords: the row by its key.
    RowDriver r = rowOf(Window::Subscribers, QStringLiteral("9999"), QStringLiteral("8888"),
                        QStringLiteral("7777"), QStringLiteral("MAILBOX)='100'"));
    r.prepare = [](RowsEditedAgain &t) {
      t.sql(QStringLiteral("UPDATE MBXEXT SET PASSWORD = '9999' WHERE MAILBOX = '100'"));
    };
    r.set = [](QWidget *w, const QString &value) {
      editRow(w, shapeOf(Window::Subscribers).editor, QStringLiteral("MAILBOX"),
              QStringLiteral("100"), {{QStringLiteral("txtPassword"), value}});
    };
    r.held = [](RowsEditedAgain &t) {
      return joined(t.rows(QStringLiteral("SELECT PASSWORD FROM MBXEXT WHERE MAILBOX = '100'")),
                    "PASSWORD");
    };
    r.kept = [] {
      return cacheJoined(QStringLiteral("SELECT PASSWORD FROM tmpMBXEXT WHERE MAILBOX = '100'"));
    };
    d[QStringLiteral("dlgEditSubscribers.OwnMailboxRow")] = r;
  }
  return d;
}

// The entries left out name entries of the lists that change rows, and every driver an entry.
TEST(RowsEditedAgainInventory, EveryRowChangeOfTheListsIsWalkedOrSaidWhyNot) {
  std::set<QString> rowChanges;
  for (Window w : {Window::Contacts, Window::MasterList, Window::Subscribers})
    for (const ServerChange &change : tlx::ServerChangesOf(shapeOf(w).list))
      if (changesRow(change))
        rowChanges.insert(QLatin1String(change.Key));
  for (const auto &[key, why] : notEditedAgain())
    EXPECT_EQ(rowChanges.count(key), 1u) << key.toStdString() << " (" << why << ")";
  const std::vector<QString> walked = rowEntries();
  EXPECT_EQ(walked.size() + notEditedAgain().size(), rowChanges.size());
  for (const auto &[key, driver] : rowDrivers())
    EXPECT_NE(std::find(walked.begin(), walked.end(), key), walked.end())
        << "a driver for no row change of the lists: " << key.toStdString();
}

TEST_P(RowsEditedAgain, TheNextDoneEndsAsTheUserLastWantsIt) {
  const QString key = GetParam();
  const ServerChange *change = tlx::FindServerChange(key);
  ASSERT_NE(change, nullptr);
  const std::map<QString, RowDriver> drivers = rowDrivers();
  const auto found = drivers.find(key);
  ASSERT_NE(found, drivers.end()) << "no edit-again driver for the row change "
                                  << key.toStdString();
  const RowDriver &d = found->second;
  const ListShape s = shapeOf(d.window);
  const QString command = QLatin1String(change->Command);
  // The reply time-out, 60 s as shipped, is 1 s for the walk.
  const suite::test::ShortTimeouts<plat::net::FtpControl> shortTimeouts(1);
  // What the window told, without the subscriber list's question before it sends.
  const auto told = [] {
    QStringList texts = boxes();
    texts.removeIf([](const QString &text) {
      return text.startsWith(QLatin1String("You are about to update/delete"));
    });
    return texts;
  };
  for (const EditCell &cell : editCells()) {
    SCOPED_TRACE(editCellName(cell));
    // Each cell a session of its own.
    server.clearFaults();
    tlx::UnknownChanges().clear();
    d.prepare(*this);
    std::unique_ptr<QDialog> dlg = open(d.window, true);
    ASSERT_EQ(d.held(*this), d.loaded) << "the row as the cell starts";
    const QString wanted = cell.next == NextValue::Other ? d.other : d.loaded;
    QStringList toldFirst;
    QStringList toldNext;
    QString faulted;
    QString heldAfterFirst;
    QString keptAfterFirst;
    bool closedByFirst = false;
    bool nextDone = false;
    bool closed = false;
    std::shared_ptr<suite::test::WaitActionState> acted;
    const auto editAgainAndDone = [&](QWidget *w) {
      nextDone = true;
      d.set(w, wanted);
      plat::ui::MsgBoxRecorder::clear();
      done(d.window, w);
      toldNext = told();
      // The subscriber list's question counts the one row, however often it was edited.
      for (const QString &text : boxes()) {
        if (text.startsWith(QLatin1String("You are about to update/delete"))) {
          EXPECT_TRUE(text.startsWith(QLatin1String("You are about to update/delete 1 subscriber")))
              << text.toStdString();
        }
      }
      closed = !w->isVisible();
      if (!closed)
        click(w, QStringLiteral("btnCancel"));
    };
    onModal(s.list, [&](QWidget *w) {
      d.set(w, d.first);
      server.clearTranscript();
      switch (cell.outage) {
      case Outage::Lost:
        server.faults().setAnswerFate(command, sim::SimFaults::AnswerFate::Lost);
        break;
      case Outage::Dropped:
        server.faults().setDropFrom(command);
        break;
      case Outage::StaleThenRefused:
        server.faults().setStaleAnswerBefore(command);
        server.setErrorReply(command, QStringLiteral("421 Service closing"));
        break;
      case Outage::ClosedDuringWait:
        server.faults().setAnswerFate(command, sim::SimFaults::AnswerFate::Late, 2500);
        acted = suite::test::actWhenSeen(server, QStringLiteral("ftp"), command,
                                         suite::test::WaitAction::Close, w, [] {});
        break;
      }
      // The server is not to be read back from the change on (a new mailbox's Done reads its
      // number before it): the outcome stays unknown.
      server.faults().setErrorReplyFrom(command, QStringLiteral("DCMD XMLS"),
                                        QStringLiteral("500 Server Error: busy"));
      server.faults().setErrorReplyFrom(command, QStringLiteral("DCMD SQL SELECT"),
                                        QStringLiteral("500 Server Error: busy"));
      plat::ui::MsgBoxRecorder::clear();
      done(d.window, w);
      if (cell.outage == Outage::ClosedDuringWait)
        plat::ui::waitFor([w] { return !w->isVisible(); }, 5000);
      toldFirst = told();
      faulted =
          server.receivedLines()
              .filter(QRegularExpression(QLatin1Char('^') + QRegularExpression::escape(command),
                                         QRegularExpression::CaseInsensitiveOption))
              .value(0);
      server.clearFaults();
      heldAfterFirst = d.held(*this);
      closedByFirst = !w->isVisible();
      if (closedByFirst)
        return;
      keptAfterFirst = d.kept();
      if (cell.where == Where::SameWindow)
        editAgainAndDone(w);
      else
        click(w, QStringLiteral("btnCancel"));
    });
    dlg->exec();
    if (!nextDone) {
      // Opened again in the same session, as the main window opens it.
      std::unique_ptr<QDialog> again = load(d.window);
      QString keptOnOpening;
      onModal(s.list, [&](QWidget *w) {
        keptOnOpening = d.kept();
        editAgainAndDone(w);
      });
      again->exec();
      // A mailbox row and its entry that disagree show as the mailbox's names, which the window
      // marks to be aligned.
      if (!heldAfterFirst.contains(QLatin1String(" / "))) {
        EXPECT_EQ(keptOnOpening, heldAfterFirst) << "opened again, the window shows the server's";
      }
    }
    const QString said = toldFirst.join('\n');
    EXPECT_TRUE(faulted.contains(d.marker))
        << "the fault reaches the row's change: " << faulted.toStdString();
    if (cell.outage == Outage::ClosedDuringWait) {
      ASSERT_TRUE(acted && acted->fired);
      EXPECT_TRUE(acted->visibleAfterClose) << "the close waits for the change's outcome";
    } else {
      EXPECT_FALSE(toldFirst.isEmpty()) << "the outcome is told";
    }
    if (!closedByFirst) {
      EXPECT_EQ(keptAfterFirst, d.first) << "the window keeps the change: " << said.toStdString();
    }
    if (closedByFirst && toldFirst.isEmpty()) {
      EXPECT_EQ(heldAfterFirst, d.first) << "the window closed as stored";
    }
    EXPECT_FALSE(said.contains(QLatin1String("UNIQUE"))) << said.toStdString();
    EXPECT_TRUE(closed) << "the next Done goes through: " << toldNext.join('\n').toStdString();
    EXPECT_TRUE(toldNext.isEmpty()) << toldNext.join('\n').toStdString();
    const QString held = d.held(*this);
    EXPECT_EQ(held, wanted) << "the server holds what the user last wanted, once; first told: "
                            << said.toStdString();
    EXPECT_EQ(d.kept(), held) << "the window keeps what the server holds";
    tlx::clsDataServer ds{plat::ui::WaitGuard::NoWindow{}};
    EXPECT_TRUE(ds.Logon(tlx::gstrServerIPAddress, tlx::gstrMailbox, tlx::gstrPassword))
        << "the session logs on with its password";
    ds.Logoff();
    suite::test::cancelModalWaits();
  }
}

std::string rowEntryName(const testing::TestParamInfo<QString> &info) {
  QString name = info.param;
  name.replace(QLatin1Char('.'), QLatin1Char('_'));
  return name.toStdString();
}

INSTANTIATE_TEST_SUITE_P(EveryRowChange, RowsEditedAgain, testing::ValuesIn(rowEntries()),
                         rowEntryName);

} // namespace

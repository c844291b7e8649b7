// The personal e-mail contacts window and its contact editor against the simulator: what the
// editor writes to the cache, what Done sends, and how a failed upload is kept.

#include "support_email.h"

#include "mailbox_editor/core/modStoreRun.h"
#include "mailbox_editor/core/modUtils.h"
#include "mailbox_editor/email_admin/dlgEMailContacts.h"
#include "mailbox_editor/email_admin/modCacheGrid.h"
#include "platform/net/FtpControl.h"
#include "platform/ui/MsgBox.h"
#include "tests/support/ShortTimeouts.h"
#include "tools/server_sim/SimFaults.h"

#include <QHeaderView>
#include <QLineEdit>
#include <QTest>

#include <functional>

namespace {

using namespace tlx;
using namespace email_test;

CacheGrid *grid(QWidget *w) {
  return control<CacheGrid>(w, QStringLiteral("DataGrid1"));
}

QStringList lastNames(QWidget *w) {
  QStringList names;
  for (int i = 0; i < grid(w)->RecordCount(); ++i)
    names << grid(w)->ValueAt(i, QStringLiteral("LastName")).toString();
  return names;
}

void selectContact(QWidget *w, const QString &lastName) {
  const int row = static_cast<int>(lastNames(w).indexOf(lastName));
  ASSERT_GE(row, 0) << lastName.toStdString();
  grid(w)->SetCurrentRow(row);
}

// Types into a cell of the grid in place and confirms with Enter, as a user does.
void typeInCell(QWidget *w, const QString &lastName, int column, const QString &text) {
  selectContact(w, lastName);
  CacheGrid *g = grid(w);
  const QModelIndex index = g->model()->index(g->CurrentRow(), column);
  g->setCurrentIndex(index);
  g->edit(index);
  auto *editor = g->viewport()->findChild<QLineEdit *>();
  ASSERT_NE(editor, nullptr);
  editor->selectAll();
  QTest::keyClicks(editor, text);
  QTest::keyClick(editor, Qt::Key_Return);
}

struct Contact {
  QString first, last, priority, email, phone;
};

// Fills the open editor and presses Done.
void fill(QWidget *e, const Contact &c) {
  type(e, QStringLiteral("txtFirstname"), c.first);
  type(e, QStringLiteral("txtLastname"), c.last);
  type(e, QStringLiteral("txtPriorityNum"), c.priority);
  type(e, QStringLiteral("txtEmailAddress"), c.email);
  type(e, QStringLiteral("txtPhoneNumber"), c.phone);
  click(e, QStringLiteral("btnDone"));
}

void addContact(QWidget *w, const Contact &c) {
  onModal(QStringLiteral("dlgEmailContact"), [c](QWidget *e) {
    EXPECT_EQ(e->windowTitle(), "Add Email Contact");
    EXPECT_EQ(control<QLineEdit>(e, QStringLiteral("txtPriorityNum"))->text(), "0");
    EXPECT_TRUE(control<QLineEdit>(e, QStringLiteral("txtLastname"))->text().isEmpty());
    fill(e, c);
  });
  click(w, QStringLiteral("btnAdd"));
}

void removeContact(QWidget *w, const QString &lastName) {
  selectContact(w, lastName);
  plat::ui::MsgBoxRecorder::answerNext(plat::ui::Yes);
  click(w, QStringLiteral("btnRemove"));
}

class Contacts : public EmailTest {
protected:
  int run(const std::function<void(QWidget *)> &script) {
    load();
    dlgEMailContacts dlg;
    onModal(QStringLiteral("dlgEMailContacts"), script);
    return dlg.exec();
  }
  // Done once more with the server taking everything; the window closes.
  void doneAgain(QWidget *w) {
    server.clearFaults();
    server.clearTranscript();
    plat::ui::MsgBoxRecorder::clear();
    click(w, QStringLiteral("btnDone"));
    EXPECT_FALSE(w->isVisible());
  }
  QStringList serverContacts() const {
    QStringList out;
    for (const QVariantMap &r : serverRows(
             QStringLiteral("SELECT * FROM EmailDirectory WHERE Mailbox = '101' AND DirType = 'P' "
                            "ORDER BY UniqueID")))
      out << QStringList{r.value("UniqueID").toString(),    r.value("LastName").toString(),
                         r.value("FirstName").toString(),   r.value("DirKey").toString(),
                         r.value("PriorityNum").toString(), r.value("EmailAddress").toString(),
                         r.value("PhoneNumber").toString()}
                 .join('|');
    return out;
  }
};

TEST_F(Contacts, AddedChangedAndRemovedContactsReachTheServer) {
  const int result = run([](QWidget *w) {
    EXPECT_EQ(w->windowTitle(), "E-mail Contacts - JOHN SMITH - 101 ");
    EXPECT_EQ(lastNames(w), QStringList({"BROWN", "GREEN"}));
    addContact(w, {"o\"Neil", "o'hara", "7", " pat@example.com ", "5557777"});

    selectContact(w, "GREEN");
    onModal(QStringLiteral("dlgEmailContact"), [](QWidget *e) {
      EXPECT_EQ(e->windowTitle(), "Edit Email Contact");
      EXPECT_EQ(control<QLineEdit>(e, QStringLiteral("txtFirstname"))->text(), "BOB");
      EXPECT_EQ(control<QLineEdit>(e, QStringLiteral("txtPriorityNum"))->text(), "3");
      EXPECT_EQ(control<QLineEdit>(e, QStringLiteral("txtPhoneNumber"))->text(), "5554444");
      type(e, QStringLiteral("txtEmailAddress"), QStringLiteral("bob@new.example"));
      click(e, QStringLiteral("btnDone"));
    });
    click(w, QStringLiteral("btnEdit"));

    removeContact(w, "BROWN");
    EXPECT_EQ(lastNames(w), QStringList({"GREEN", "O'HARA"}));
    click(w, QStringLiteral("btnDone"));
  });
  EXPECT_EQ(result, QDialog::Accepted);
  EXPECT_EQ(boxes(), QStringList({"Are you sure you want to delete email contact "
                                  "<BROWN:ALICE:alice@example.org> ?"}));
  // The edited contact's UPDATE sets only what its user changed.
  EXPECT_EQ(
      dcmdLines(),
      QStringList({"DCMD SQL UPDATE EmailDirectory SET EmailDirectory.EmailAddress = "
                   "'bob@new.example' WHERE (((EmailDirectory.UniqueID) = 5))",
                   "DCMD SQL INSERT INTO EmailDirectory (Mailbox, PriorityNum, LastName, "
                   "FirstName, DirKey, DirType, EmailAddress, PhoneNumber) VALUES ('101', "
                   "7, 'O''HARA', 'ONEIL', '64272', 'P', 'pat@example.com', '5557777') ",
                   "DCMD SQL DELETE * FROM EmailDirectory WHERE EmailDirectory.UniqueID = 4"}));
  EXPECT_EQ(serverContacts(), QStringList({"5|GREEN|BOB|47336|3|bob@new.example|5554444",
                                           "7|O'HARA|ONEIL|64272|7|pat@example.com|5557777"}));
}

TEST_F(Contacts, TheEditorChecksAndStoresAsTheServerWantsIt) {
  const struct {
    bool add;
    Contact typed;
    const char *message; // nullptr: stored
    const char *stored;  // LastName|FirstName|DirKey|PriorityNum|EmailAddress|PhoneNumber
  } cases[] = {
      {true, {"", "Ray", "1", "r@x", "1"}, "Lastname and Firstname cannot be blank!", nullptr},
      {true, {"Al", "", "1", "r@x", "1"}, "Lastname and Firstname cannot be blank!", nullptr},
      {true, {"\"\"", "Ray", "1", "r@x", "1"}, "Lastname and Firstname cannot be blank!", nullptr},
      {true, {"Al", "Ray", "1", "", "1"}, "E-mail address cannot be blank!!", nullptr},
      {true, {"Al", "Ray", "1", "r@x", ""}, "Phone number cannot be blank!!", nullptr},
      {true, {"a\"l", "mc'cay", "", "r\"@x", "5'1"}, nullptr, "MC'CAY|AL|62229|0|r@x|5'1"},
      // A priority that is no number is refused, as the grid's cell refuses it.
      {true,
       {"Al", "Ray", "ab", "r@x", "1"},
       "Priority must be a whole number from -32768 to 32767!",
       nullptr},
      {true, {"Al", "O'NEIL-2", "-5", "o@x", "9"}, nullptr, "O'NEIL-2|AL|66345|-5|o@x|9"},
      {true, {"Al", "42", "123", "n@x", "9"}, nullptr, "42|AL| |12|n@x|9"},
      {false, {"bob", "green", "", "bob@x", ""}, nullptr, "GREEN|BOB|47336|0|bob@x|"},
      {false, {"Bob", "Green", "3", "", ""}, "E-mail address cannot be blank!!", nullptr},
      // The upload sends Windows-1252 alone.
      {true,
       {"Al", "\u0141ukasz", "1", "r@x", "1"},
       "The last name holds a character that cannot be stored.",
       nullptr},
      {false,
       {"Bob", "Green", "3", "bob@\u4f8b.example", ""},
       "The e-mail address holds a character that cannot be stored.",
       nullptr},
  };
  run([&cases, this](QWidget *w) {
    for (const auto &c : cases) {
      SCOPED_TRACE(c.typed.last.toStdString() + " " + c.typed.email.toStdString());
      dlgEMailContacts::bChanged = false;
      plat::ui::MsgBoxRecorder::clear();
      onModal(QStringLiteral("dlgEmailContact"), [&c](QWidget *e) {
        fill(e, c.typed);
        if (c.message != nullptr) {
          EXPECT_TRUE(e->isVisible());
          EXPECT_EQ(boxes(), QStringList({QLatin1String(c.message)}));
          click(e, QStringLiteral("btnCancel"));
        }
      });
      if (!c.add)
        selectContact(w, "GREEN");
      click(w, c.add ? QStringLiteral("btnAdd") : QStringLiteral("btnEdit"));
      EXPECT_EQ(dlgEMailContacts::bChanged, c.message == nullptr);
      if (c.stored == nullptr)
        continue;
      const QString last = QString::fromLatin1(c.stored).section('|', 0, 0);
      const QList<QVariantMap> rows =
          cacheRows(QStringLiteral("SELECT * FROM tmpEmailDirectory WHERE LastName = '%1'")
                        .arg(QString(last).replace('\'', "''")));
      ASSERT_EQ(rows.size(), 1);
      const QVariantMap &r = rows.first();
      EXPECT_EQ(QStringList({r.value("LastName").toString(), r.value("FirstName").toString(),
                             r.value("DirKey").toString(), r.value("PriorityNum").toString(),
                             r.value("EmailAddress").toString(), r.value("PhoneNumber").toString()})
                    .join('|'),
                QLatin1String(c.stored));
      EXPECT_EQ(r.value("DirType").toString(), "P");
      EXPECT_EQ(r.value("Mailbox").toString(), "101");
      EXPECT_EQ(r.value("New").toInt() != 0, c.add);
      EXPECT_EQ(r.value("Changed").toInt() != 0, !c.add);
    }
    click(w, QStringLiteral("btnCancel"));
  });
  // Cancel sends nothing.
  EXPECT_TRUE(dcmdLines().isEmpty());
  EXPECT_EQ(serverContacts().size(), 2);
}

TEST_F(Contacts, AFailedUploadIsReportedAndKeptForTheNextDone) {
  run([this](QWidget *w) {
    selectContact(w, "GREEN");
    onModal(QStringLiteral("dlgEmailContact"), [](QWidget *e) {
      type(e, QStringLiteral("txtPhoneNumber"), QStringLiteral("5550000"));
      click(e, QStringLiteral("btnDone"));
    });
    click(w, QStringLiteral("btnEdit"));
    addContact(w, {"Pat", "Young", "4", "pat@x", "5558888"});
    removeContact(w, "BROWN");

    server.setErrorReply(QStringLiteral("DCMD SQL UPDATE EmailDirectory"),
                         QStringLiteral("500 Server Error: Disk full"));
    plat::ui::MsgBoxRecorder::clear();
    click(w, QStringLiteral("btnDone"));
    EXPECT_TRUE(w->isVisible());
    ASSERT_EQ(boxes().size(), 3) << boxes().join('\n').toStdString();
    EXPECT_TRUE(boxes().at(0).startsWith("ExecuteDCMD: Err="));
    EXPECT_EQ(boxes().at(1), "Error updating EmailDirectory record for mailbox <101>. ");
    EXPECT_EQ(boxes().at(2), "Unable to update Email Directory on Server!");
    // What the server accepted is there once; the refused change is still in the window.
    EXPECT_EQ(serverContacts(), QStringList({"5|GREEN|BOB|47336|3|bob@example.net|5554444",
                                             "7|YOUNG|PAT|96864|4|pat@x|5558888"}));
    EXPECT_EQ(lastNames(w), QStringList({"GREEN", "YOUNG"}));

    // The new contact now carries the server's number, so a change reaches that entry.
    selectContact(w, "YOUNG");
    onModal(QStringLiteral("dlgEmailContact"), [](QWidget *e) {
      type(e, QStringLiteral("txtEmailAddress"), QStringLiteral("pat@young.example"));
      click(e, QStringLiteral("btnDone"));
    });
    click(w, QStringLiteral("btnEdit"));

    doneAgain(w);
  });
  EXPECT_TRUE(boxes().isEmpty()) << boxes().join('\n').toStdString();
  const QStringList lines = dcmdLines();
  ASSERT_EQ(lines.size(), 2) << lines.join('\n').toStdString();
  EXPECT_TRUE(lines.at(0).endsWith("WHERE (((EmailDirectory.UniqueID) = 5))"));
  EXPECT_TRUE(lines.at(1).endsWith("WHERE (((EmailDirectory.UniqueID) = 7))"));
  EXPECT_EQ(serverContacts(), QStringList({"5|GREEN|BOB|47336|3|bob@example.net|5550000",
                                           "7|YOUNG|PAT|96864|4|pat@young.example|5558888"}));
}

// A refused reply and a refused removal stay for the next Done, which sends only them: the
// reply the server took is not sent again and the refused one is still an insertion.
TEST_F(Contacts, ARefusedReplyAndRemovalAreSentByTheNextDoneAlone) {
  run([this](QWidget *w) {
    onModal(QStringLiteral("dlgEMailResponses"), [](QWidget *r) {
      type(r, QStringLiteral("txtEmailResponse(0)"), QStringLiteral("Taken"));
      type(r, QStringLiteral("txtEmailResponse(2)"), QStringLiteral("Refused at first"));
      click(r, QStringLiteral("btnDone"));
    });
    click(w, QStringLiteral("btnEmailResponses"));
    removeContact(w, "BROWN");

    server.setErrorReply(QStringLiteral("DCMD SQL INSERT INTO EmailTextReplies"),
                         QStringLiteral("500 Server Error: Disk full"));
    server.setErrorReply(QStringLiteral("DCMD SQL DELETE"),
                         QStringLiteral("500 Server Error: Disk full"));
    plat::ui::MsgBoxRecorder::clear();
    click(w, QStringLiteral("btnDone"));
    EXPECT_TRUE(w->isVisible());
    EXPECT_TRUE(boxes().contains("Error adding Email Reply record 3 for mailbox <101>."))
        << boxes().join('\n').toStdString();
    EXPECT_TRUE(boxes().contains("Error deleting Email Directory record for unique ID 4."));
    EXPECT_EQ(boxes().last(), "Unable to update Email Directory on Server!");
    EXPECT_EQ(serverContacts().size(), 2);
    EXPECT_EQ(lastNames(w), QStringList({"GREEN"}));

    doneAgain(w);
  });
  EXPECT_TRUE(boxes().isEmpty()) << boxes().join('\n').toStdString();
  EXPECT_EQ(
      dcmdLines(),
      QStringList({"DCMD SQL INSERT INTO EmailTextReplies (Mailbox, ReplyNumber, ReplyText) "
                   "VALUES ('101', 3, 'Refused at first' )",
                   "DCMD SQL DELETE * FROM EmailDirectory WHERE EmailDirectory.UniqueID = 4"}));
  EXPECT_EQ(serverContacts(), QStringList({"5|GREEN|BOB|47336|3|bob@example.net|5554444"}));
  const QList<QVariantMap> replies = serverRows(QStringLiteral(
      "SELECT ReplyNumber, ReplyText FROM EmailTextReplies WHERE Mailbox = '101' ORDER BY 1"));
  ASSERT_EQ(replies.size(), 3);
  EXPECT_EQ(replies.at(0).value("ReplyText").toString(), "Taken");
  EXPECT_EQ(replies.at(2).value("ReplyText").toString(), "Refused at first");
}

TEST_F(Contacts, AFailedLogonKeepsTheWindowOpenAndCancelDropsEverything) {
  run([this](QWidget *w) {
    removeContact(w, "GREEN");
    server.setRefuseLogin(true);
    plat::ui::MsgBoxRecorder::clear();
    click(w, QStringLiteral("btnDone"));
    EXPECT_EQ(boxes(), QStringList({"Unable to store changes back to server.",
                                    "Unable to update Email Directory on Server!"}));
    EXPECT_TRUE(w->isVisible());
    EXPECT_TRUE(control<QWidget>(w, QStringLiteral("btnCancel"))->isEnabled());
    click(w, QStringLiteral("btnCancel"));
  });
  EXPECT_TRUE(dcmdLines().isEmpty());
  EXPECT_EQ(serverContacts().size(), 2);
}

TEST_F(Contacts, NothingMarkedSendsNothing) {
  // Done without a change does not connect; removing a contact added in the same opening
  // connects but sends nothing for it.
  run([](QWidget *w) { click(w, QStringLiteral("btnDone")); });
  EXPECT_TRUE(server.receivedLines().isEmpty());
  run([](QWidget *w) {
    addContact(w, {"Pat", "Young", "4", "pat@x", "5558888"});
    removeContact(w, "YOUNG");
    EXPECT_TRUE(dlgEMailContacts::bChanged);
    click(w, QStringLiteral("btnDone"));
  });
  EXPECT_TRUE(dcmdLines().isEmpty());
  EXPECT_TRUE(server.receivedLines().contains("USER 101"));
  EXPECT_EQ(serverContacts().size(), 2);
}

TEST_F(Contacts, AHeaderClickSortsAndTheOrderSurvivesAnAdd) {
  run([](QWidget *w) {
    addContact(w, {"Zed", "Aaron", "9", "z@x", "1"});
    EXPECT_EQ(lastNames(w), QStringList({"AARON", "BROWN", "GREEN"}));
    QHeaderView *header = grid(w)->horizontalHeader();
    const auto clickHeader = [header](int section) {
      QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                        QPoint(header->sectionViewportPosition(section) + 5, 5));
    };
    clickHeader(4); // FirstName
    EXPECT_EQ(lastNames(w), QStringList({"BROWN", "GREEN", "AARON"}));
    addContact(w, {"Carl", "Zulu", "1", "c@x", "1"});
    EXPECT_EQ(lastNames(w), QStringList({"BROWN", "GREEN", "ZULU", "AARON"}));
    clickHeader(6); // PriorityNum
    EXPECT_EQ(lastNames(w), QStringList({"ZULU", "BROWN", "GREEN", "AARON"}));
    click(w, QStringLiteral("btnCancel"));
  });
}

TEST_F(Contacts, NoContactsLeaveOnlyAddResponsesAndAccounts) {
  serverSql(QStringLiteral("DELETE FROM EmailDirectory WHERE DirType = 'P'"));
  run([](QWidget *w) {
    EXPECT_EQ(grid(w)->RecordCount(), 0);
    EXPECT_FALSE(control<QWidget>(w, QStringLiteral("btnEdit"))->isEnabled());
    EXPECT_FALSE(control<QWidget>(w, QStringLiteral("btnRemove"))->isEnabled());
    EXPECT_TRUE(control<QWidget>(w, QStringLiteral("btnAdd"))->isEnabled());
    EXPECT_TRUE(control<QWidget>(w, QStringLiteral("btnEmailResponses"))->isEnabled());
    EXPECT_TRUE(control<QWidget>(w, QStringLiteral("btn"))->isEnabled());
    click(w, QStringLiteral("btnCancel"));
  });
}

TEST_F(Contacts, EveryWindowRendersToAPicture) {
  run([](QWidget *w) {
    picture(w);
    selectContact(w, "GREEN");
    onModal(QStringLiteral("dlgEmailContact"), [](QWidget *e) {
      picture(e);
      click(e, QStringLiteral("btnCancel"));
    });
    click(w, QStringLiteral("btnEdit"));
    onModal(QStringLiteral("dlgEMailResponses"), [](QWidget *r) {
      picture(r);
      click(r, QStringLiteral("btnCancel"));
    });
    click(w, QStringLiteral("btnEmailResponses"));
    onModal(QStringLiteral("dlgMyEmailAccounts"), [](QWidget *list) {
      picture(list);
      onModal(QStringLiteral("dlgMyEmailAccountEdit"), [](QWidget *e) {
        picture(e);
        click(e, QStringLiteral("btnCancel"));
      });
      click(list, QStringLiteral("btnEdit"));
      click(list, QStringLiteral("btnDone"));
    });
    click(w, QStringLiteral("btn"));
    click(w, QStringLiteral("btnCancel"));
  });
}

// A cell typed in the grid marks its row and the window changed, as the editor does: Done sends
// that row alone, and with another change too.
TEST_F(Contacts, ACellTypedInTheGridIsSentByDone) {
  run([this](QWidget *w) {
    typeInCell(w, "GREEN", 8, QStringLiteral("5559999"));
    // The grid reads the row again once the cell's editor has closed.
    EXPECT_TRUE(
        QTest::qWaitFor([w] { return grid(w)->Text(QStringLiteral("PhoneNumber")) == "5559999"; }));
    EXPECT_EQ(cacheRows(QStringLiteral("SELECT Changed FROM tmpEmailDirectory WHERE UniqueID = 5"))
                  .value(0)
                  .value("Changed")
                  .toInt(),
              -1);
    EXPECT_TRUE(dlgEMailContacts::bChanged);
    click(w, QStringLiteral("btnDone"));
    EXPECT_FALSE(w->isVisible());
  });
  const QStringList lines = dcmdLines();
  ASSERT_EQ(lines.size(), 1) << lines.join('\n').toStdString();
  EXPECT_TRUE(lines.at(0).startsWith("DCMD SQL UPDATE EmailDirectory SET "));
  EXPECT_TRUE(lines.at(0).endsWith("WHERE (((EmailDirectory.UniqueID) = 5))"));
  EXPECT_EQ(serverContacts().size(), 2);
  EXPECT_TRUE(serverContacts().contains("5|GREEN|BOB|47336|3|bob@example.net|5559999"))
      << serverContacts().join('\n').toStdString();

  run([](QWidget *w) {
    typeInCell(w, "GREEN", 8, QStringLiteral("5558888"));
    removeContact(w, "BROWN");
    click(w, QStringLiteral("btnDone"));
  });
  EXPECT_EQ(serverContacts(), QStringList({"5|GREEN|BOB|47336|3|bob@example.net|5558888"}));
}

// A value the server holds reaches it again unchanged when another field is edited, however
// long it is, and a Null column of a changed row stays Null.
TEST_F(Contacts, StoredValuesStayAsTheServerHasThem) {
  const QString address = QString(70, 'a') + QStringLiteral("@example.com"); // 82 characters
  serverSql(QStringLiteral("UPDATE EmailDirectory SET EmailAddress = '") + address +
            QStringLiteral("', PriorityNum = 100 WHERE LastName = 'GREEN'"));
  serverSql(
      QStringLiteral("UPDATE EmailDirectory SET PhoneNumber = NULL WHERE LastName = 'BROWN'"));
  run([](QWidget *w) {
    selectContact(w, "GREEN");
    onModal(QStringLiteral("dlgEmailContact"), [](QWidget *e) {
      type(e, QStringLiteral("txtPhoneNumber"), QStringLiteral("5550000"));
      click(e, QStringLiteral("btnDone"));
    });
    click(w, QStringLiteral("btnEdit"));
    typeInCell(w, "BROWN", 4, QStringLiteral("ALISON"));
    click(w, QStringLiteral("btnDone"));
    EXPECT_FALSE(w->isVisible());
  });
  EXPECT_TRUE(boxes().isEmpty()) << boxes().join('\n').toStdString();
  EXPECT_EQ(serverContacts(), QStringList({"4|BROWN|ALISON|27696|2|alice@example.org|",
                                           "5|GREEN|BOB|47336|100|" + address + "|5550000"}));
  EXPECT_TRUE(serverRow(QStringLiteral("SELECT PhoneNumber FROM EmailDirectory WHERE UniqueID = 4"))
                  .value(QStringLiteral("PhoneNumber"))
                  .isNull());
}

// Names sort without regard to case, as the server sorts them. Each order below differs from
// the one a case-sensitive sort gives (capitals first).
TEST_F(Contacts, ContactsSortWithoutRegardToCase) {
  serverSql(QStringLiteral("INSERT INTO EmailDirectory (Mailbox, DirType, LastName, FirstName, "
                           "DirKey, PriorityNum, EmailAddress, PhoneNumber) VALUES ('101', 'P', "
                           "'adams', 'bea', '23267', 1, 'bea@example.org', '1')"));
  run([](QWidget *w) {
    EXPECT_EQ(lastNames(w), QStringList({"adams", "BROWN", "GREEN"}));
    QHeaderView *header = grid(w)->horizontalHeader();
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                      QPoint(header->sectionViewportPosition(4) + 5, 5)); // FirstName
    // ALISON, bea, BOB.
    EXPECT_EQ(lastNames(w), QStringList({"BROWN", "adams", "GREEN"}));
    click(w, QStringLiteral("btnCancel"));
  });
}

// A server that goes silent in the middle of the upload: one deadline, then one message naming
// what was stored and what was not, once the change that got no answer was read back (the server
// lacks it); nothing more is sent, and the next Done sends the rest.
TEST_F(Contacts, ALostConnectionStopsTheUploadWithOneMessage) {
  const suite::test::ShortTimeouts<plat::net::FtpControl> shortTimeouts(1);
  run([this](QWidget *w) {
    onModal(QStringLiteral("dlgEMailResponses"), [](QWidget *r) {
      type(r, QStringLiteral("txtEmailResponse(0)"), QStringLiteral("Back soon"));
      click(r, QStringLiteral("btnDone"));
    });
    click(w, QStringLiteral("btnEmailResponses"));
    typeInCell(w, "GREEN", 8, QStringLiteral("5559999"));
    addContact(w, {"Pat", "Young", "4", "pat@x", "5558888"});
    removeContact(w, "BROWN");

    server.setSilentFrom(QStringLiteral("DCMD SQL UPDATE EmailDirectory"));
    plat::ui::MsgBoxRecorder::clear();
    click(w, QStringLiteral("btnDone"));
    EXPECT_TRUE(w->isVisible());
    EXPECT_EQ(boxes(), QStringList{StoreRun::LossMessage(
                           {"reply 1"}, {"contact <GREEN:BOB> changed", "contact <YOUNG:PAT> added",
                                         "contact <4> removed"})});
    // Two changes sent; both were read back before the message told them: the one that got no
    // answer, and the one counted stored on an answer a lost connection may have misplaced.
    const QStringList sent = dcmdLines();
    EXPECT_EQ(sent.size() - sent.filter(QStringLiteral("DCMD XMLS")).size(), 2)
        << sent.join('\n').toStdString();
    EXPECT_EQ(sent.filter(QStringLiteral("DCMD XMLS")).size(), 2) << sent.join('\n').toStdString();

    doneAgain(w);
  });
  EXPECT_TRUE(boxes().isEmpty()) << boxes().join('\n').toStdString();
  const QStringList lines = dcmdLines();
  ASSERT_EQ(lines.size(), 3) << lines.join('\n').toStdString();
  EXPECT_FALSE(lines.join('\n').contains("EmailTextReplies"));
  EXPECT_EQ(serverContacts(), QStringList({"5|GREEN|BOB|47336|3|bob@example.net|5559999",
                                           "7|YOUNG|PAT|96864|4|pat@x|5558888"}));
}

// A server that answers a change twice: a stale "200 OK", then the change's own refusal, which
// the simulator holds until the client's next line, so that it always meets the next command. A
// contact added and another removed in one Done: the INSERT is counted done on the stale answer,
// the removal meets the refusal and the connection closes. The run reads back every change it
// sent before it tells anything: the added contact is told as not stored (it is not on the
// server), and the next Done stores both. (Before, "Stored: contact <NEWA:ANN> added", and the
// next Done closed without it.)
TEST_F(Contacts, ALostRunReadsBackWhatItCountedStoredBeforeItTells) {
  const suite::test::ShortTimeouts<plat::net::FtpControl> shortTimeouts(2);
  const QString insert = QStringLiteral("DCMD SQL INSERT INTO EmailDirectory");
  run([&](QWidget *w) {
    addContact(w, {"Ann", "Newa", "4", "ann@x", "5558888"});
    removeContact(w, "BROWN");
    server.faults().setStaleAnswerBefore(insert, 300);
    server.setErrorReply(insert, QStringLiteral("421 Service closing"));
    plat::ui::MsgBoxRecorder::clear();
    click(w, QStringLiteral("btnDone"));
    server.clearFaults();
    EXPECT_TRUE(w->isVisible());
    ASSERT_EQ(boxes().size(), 1) << boxes().join('\n').toStdString();
    const QStringList told = boxes().first().split('\n');
    EXPECT_EQ(told.value(0), StoreRun::LossLine());
    EXPECT_EQ(told.filter(QStringLiteral("Stored: ")).value(0), QStringLiteral("Stored: nothing."))
        << boxes().first().toStdString();
    EXPECT_TRUE(told.filter(QStringLiteral("Not stored: "))
                    .value(0)
                    .contains(QLatin1String("contact <NEWA:ANN> added")))
        << boxes().first().toStdString();
    EXPECT_TRUE(serverRows(QStringLiteral("SELECT * FROM EmailDirectory WHERE LastName = 'NEWA'"))
                    .isEmpty());
    doneAgain(w);
  });
  EXPECT_TRUE(boxes().isEmpty()) << boxes().join('\n').toStdString();
  EXPECT_EQ(
      serverRows(QStringLiteral("SELECT * FROM EmailDirectory WHERE LastName = 'NEWA'")).size(), 1);
  EXPECT_TRUE(
      serverRows(QStringLiteral("SELECT * FROM EmailDirectory WHERE UniqueID = 4")).isEmpty());
}

} // namespace

namespace {

using namespace tlx;

// A server that answers a change twice, its stale "200 OK" first and its own refusal 300 ms later:
// a contact added and another removed in one Done. The run checks that its answers came in step
// before it reads the server's numbering, so the late refusal is never taken for that read's
// answer: the added contact is read back, told as not stored, and the next Done stores it once.
TEST_F(Contacts, AnOutOfStepRunReadsBackWhatItCountedStoredBeforeItReadsMore) {
  const QString insert = QStringLiteral("DCMD SQL INSERT INTO EmailDirectory");
  run([&](QWidget *w) {
    addContact(w, {"Ann", "Newa", "4", "ann@x", "5558888"});
    removeContact(w, "GREEN");
    server.faults().setStaleAnswerBefore(insert, 300);
    server.setErrorReply(insert, QStringLiteral("500 Server Error: Disk full"));
    plat::ui::MsgBoxRecorder::clear();
    click(w, QStringLiteral("btnDone"));
    server.clearFaults();
    EXPECT_TRUE(w->isVisible()) << boxes().join('\n').toStdString();
    EXPECT_EQ(boxes().filter(QStringLiteral("contact <NEWA:ANN> added")).size(), 1)
        << boxes().join('\n').toStdString();
    EXPECT_TRUE(boxes().filter(QStringLiteral("Stored: contact <NEWA:ANN>")).isEmpty())
        << boxes().join('\n').toStdString();
    EXPECT_TRUE(serverRows(QStringLiteral("SELECT * FROM EmailDirectory WHERE LastName = 'NEWA'"))
                    .isEmpty());
    doneAgain(w);
  });
  EXPECT_EQ(
      serverRows(QStringLiteral("SELECT * FROM EmailDirectory WHERE LastName = 'NEWA'")).size(), 1);
  EXPECT_TRUE(serverRows(QStringLiteral("SELECT * FROM EmailDirectory WHERE LastName = 'GREEN'"))
                  .isEmpty());
}

} // namespace

// HoxClient over every stored value of HoxConfig.mdb, generated from its schema: for each case the
// login and the call window start, the ACH contacts view opens, a call from the user's contact is
// presented, and the window's close leaves every table as it was, but for what the program writes
// by design (the login it was given, its windows' places). An empty table is read as a new
// configuration holds it and stays empty, but for Options, whose row the login stores, and
// Positions, whose row the close stores with the windows' places. The cases follow as
// named tests.

#include "tests/call_client/console/CallWindowFixture.h"
#include "tests/call_client/link/StoredRowCases.h"

#include "call_client/console/frmInteractive.h"
#include "call_client/link/HoxMessages.h"
#include "call_client/link/frmLogin.h"
#include "call_client/link/modConfigDatabase.h"

#include <QAction>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTest>

namespace {

using storedrows::Case;

// What a run writes by design: the extension, address and port the user logged in with, and
// the places of HoxClient's own windows.
bool WrittenByTheClient(const QString &table, int, const QString &column) {
  if (table == QLatin1String("Positions"))
    return !column.startsWith(QLatin1String("frmConfig")) &&
           !column.startsWith(QLatin1String("frmRecord"));
  return table == QLatin1String("Options") &&
         (column == QLatin1String("Extension") || column == QLatin1String("SBIPAddress") ||
          column == QLatin1String("SBPort"));
}

class ClientRows : public hoxtest::CallWindowFixture {
protected:
  static void prepare(const std::function<void(plat::db::Connection &)> &change) {
    storedrows::PrepareRows(change);
  }
  // The login as the user gives it: extension 101, password 1234, the simulator's address.
  bool login() {
    hox::g_bLoggedIn = false;
    suite::test::onModal(QStringLiteral("frmWizard"), [](QWidget *wizard) {
      wizard->findChild<QPushButton *>(QStringLiteral("cmdNext"))->click();
    });
    hox::frmLogin login;
    if (!login.Form_Load() || login.FatalError())
      return false;
    login.findChild<QLineEdit *>(QStringLiteral("txtExtension"))->setText(QStringLiteral("101"));
    login.findChild<QLineEdit *>(QStringLiteral("txtPassword"))->setText(QStringLiteral("1234"));
    login.findChild<QLineEdit *>(QStringLiteral("txtIPAddress"))
        ->setText(QStringLiteral("127.0.0.1:%1").arg(server.udpPort()));
    login.findChild<QPushButton *>(QStringLiteral("cmdLogin"))->click();
    suite::test::cancelModalWaits();
    return hox::g_bLoggedIn;
  }
  QString report() const {
    return plat::ui::MsgBoxRecorder::texts().join(QLatin1Char('|')) + QLatin1Char('\n') +
           hoxtest::todaysLog()
               .split(QStringLiteral("\r\n"))
               .filter(QStringLiteral(" ERRO "))
               .join(QLatin1Char('\n'));
  }
  void clickNode(QTreeWidgetItem *item) {
    QTreeWidget *tree = window->tviewCalls;
    tree->scrollToItem(item);
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->visualItemRect(item).center());
  }
  // No box or log line of an error that stops the program or a call.
  void expectRunning() {
    ASSERT_NE(window, nullptr);
    EXPECT_FALSE(window->ProgramEnded()) << report().toStdString();
    EXPECT_TRUE(
        plat::ui::MsgBoxRecorder::texts().filter(QStringLiteral("Application Error")).isEmpty())
        << report().toStdString();
    EXPECT_FALSE(hoxtest::todaysLog().contains(QLatin1String("Error Processing AvHox Message")))
        << report().toStdString();
  }
};

class GeneratedRows : public ClientRows, public ::testing::WithParamInterface<Case> {};

TEST_P(GeneratedRows, ARunWithoutAnEditKeepsEveryTable) {
  const Case &c = GetParam();
  prepare([&c](plat::db::Connection &cn) { storedrows::Apply(cn, c); });
  storedrows::Snapshot before = storedrows::Take(hox::g_strConfigDB);
  const bool stored =
      c.empty && (c.table == QLatin1String("Options") || c.table == QLatin1String("Positions"));
  if (stored)
    storedrows::ExpectNewRows(before, c, hox::g_strTempPath);
  // The login reads Options only; for the other tables the window starts as after a login.
  if (c.table == QLatin1String("Options")) {
    ASSERT_TRUE(login()) << report().toStdString();
  }
  ASSERT_NE(openWindow(), nullptr) << report().toStdString();
  window->mnuContacts->trigger();
  if (auto *view = window->findChild<hox::frmInteractive *>())
    view->close();
  // A call from the user's contact goes through the contacts, actions and routing.
  if (c.table != QLatin1String("Positions")) {
    QString key;
    presentCall(callFrom(QStringLiteral("6135551234")), &key, false);
  }
  expectRunning();
  window->close();
  const QStringList changed = storedrows::Differences(
      before, storedrows::Take(hox::g_strConfigDB),
      [&](const QString &table, int row, const QString &column) {
        return WrittenByTheClient(table, row, column) ||
               (stored && table == c.table && storedrows::IsKey(table, column));
      });
  EXPECT_TRUE(changed.isEmpty()) << changed.join(QLatin1Char('\n')).toStdString();
}

INSTANTIATE_TEST_SUITE_P(Schema, GeneratedRows, ::testing::ValuesIn(storedrows::Cases()),
                         [](const ::testing::TestParamInfo<Case> &info) {
                           return info.param.name;
                         });

// The cases.

// Null LoggingDetail, SavePass and Password: the login loads, names them once, and the run
// keeps them Null.
TEST_F(ClientRows, TheLoginStartsOverNullOptionsAndKeepsThemNull) {
  execute(QStringLiteral("UPDATE Options SET LoggingDetail = NULL, SavePass = NULL, "
                         "Password = NULL"));
  ASSERT_TRUE(login()) << report().toStdString();
  EXPECT_EQ(
      plat::ui::MsgBoxRecorder::texts().filter(QStringLiteral("Configuration Values")).size() +
          plat::ui::MsgBoxRecorder::texts().filter(QStringLiteral("LoggingDetail")).size(),
      1)
      << report().toStdString();
  ASSERT_NE(openWindow(), nullptr) << report().toStdString();
  window->close();
  for (const char *column : {"LoggingDetail", "SavePass", "Password"})
    EXPECT_TRUE(option(QLatin1String(column)).isNull()) << column;
}

// An empty Options table: the login opens the first-run wizard over a new configuration's row,
// named once; a Cancel leaves the table empty, a login stores the row with the login given.
TEST_F(ClientRows, AnEmptyOptionsTableIsStoredOnlyByALogin) {
  execute(QStringLiteral("DELETE FROM Options"));
  {
    suite::test::onModal(QStringLiteral("frmWizard"), [](QWidget *wizard) {
      wizard->findChild<QPushButton *>(QStringLiteral("cmdNext"))->click();
    });
    hox::frmLogin login;
    ASSERT_TRUE(login.Form_Load()) << report().toStdString();
    EXPECT_EQ(plat::ui::MsgBoxRecorder::texts().filter(QStringLiteral("Options is Empty")).size(),
              1)
        << report().toStdString();
    login.findChild<QPushButton *>(QStringLiteral("cmdCancel"))->click();
  }
  EXPECT_EQ(option(QStringLiteral("COUNT(*)")).toInt(), 0);
  ASSERT_TRUE(login()) << report().toStdString();
  EXPECT_EQ(option(QStringLiteral("COUNT(*)")).toInt(), 1);
  EXPECT_EQ(option(QStringLiteral("Extension")).toString(), QStringLiteral("101"));
  EXPECT_EQ(option(QStringLiteral("HoldTimeOut")).toInt(), 120);
}

// One Null Phone among the contacts, and a Null Name on the caller's own contact: calls with a
// caller ID are presented, the caller's shown by number.
TEST_F(ClientRows, NullPhonesAndNamesInContactsDoNotStopCallsWithACallerId) {
  prepare([](plat::db::Connection &cn) {
    cn.execute(QStringLiteral("INSERT INTO Contacts (Name, Phone, Priority, Prompt, Action) "
                              "VALUES ('No Number', NULL, 0, 'None', 'Desk 200')"));
    cn.execute(QStringLiteral("UPDATE Contacts SET Name = NULL WHERE Name = 'Jane Roe'"));
  });
  ASSERT_NE(openWindow(), nullptr) << report().toStdString();
  EXPECT_EQ(plat::ui::MsgBoxRecorder::texts().filter(QStringLiteral("Contacts row")).size(), 1)
      << report().toStdString();
  for (const char *number : {"6135551234", "6135550142"}) {
    QString key;
    presentCall(callFrom(QLatin1String(number)), &key);
    EXPECT_FALSE(key.isEmpty()) << number << report().toStdString();
  }
  expectRunning();
}

// Buttons stored out of Number order: each button runs its own row's action.
TEST_F(ClientRows, ButtonsStoredOutOfOrderRunTheirOwnActions) {
  prepare([](plat::db::Connection &cn) {
    cn.execute(QStringLiteral("INSERT INTO Actions (Name, Function, Data, Interactive, FIndex) "
                              "VALUES ('Desk 300', 'Transfer to Extension', '300', 0, 0)"));
    cn.execute(QStringLiteral("UPDATE Buttons SET Label = 'Desk 300', Prompt = 'None', "
                              "Action = 'Desk 300' WHERE Number = 1"));
    storedrows::Apply(cn, {"Buttons_ReverseOrder", QStringLiteral("Buttons"), {}, {}, true});
  });
  ASSERT_NE(openWindow(), nullptr) << report().toStdString();
  EXPECT_EQ(window->cmdAction[1]->text(), QStringLiteral("Desk 300"));
  EXPECT_EQ(window->cmdAction[2]->text(), QStringLiteral("Desk 200"));
  QString key;
  const int n = presentCall(callFrom(QStringLiteral("6135550142")), &key);
  ASSERT_FALSE(key.isEmpty());
  clickNode(node(key));
  window->cmdAction[2]->click();
  ASSERT_TRUE(waitReceived(n, 1)) << report().toStdString();
  const QString sent = server.hox().call(n).received.first();
  EXPECT_TRUE(sent.contains(QStringLiteral("200"))) << sent.toStdString();
  EXPECT_FALSE(sent.contains(QStringLiteral("300"))) << sent.toStdString();
}

// An action whose Data is Null or blank names no target: the press is refused and logged, the
// call stays, and another button still acts on it.
TEST_F(ClientRows, AnActionWithoutATargetIsRefusedForThatPress) {
  for (const QVariant &data : {QVariant(), QVariant(QStringLiteral("   "))}) {
    SCOPED_TRACE(data.toString().toStdString());
    execute(QStringLiteral("DELETE FROM Actions WHERE Name LIKE 'Desk%'"));
    prepare([&data](plat::db::Connection &cn) {
      cn.execute(QStringLiteral("UPDATE Actions SET Data = ? WHERE Name = 'Desk 200'"), {data});
    });
    ASSERT_NE(openWindow(), nullptr) << report().toStdString();
    QString key;
    const int n = presentCall(callFrom(QStringLiteral("6135550142")), &key);
    ASSERT_FALSE(key.isEmpty());
    clickNode(node(key));
    window->cmdAction[2]->click();
    EXPECT_TRUE(server.hox().call(n).received.isEmpty());
    EXPECT_NE(node(key), nullptr);
    EXPECT_TRUE(hoxtest::todaysLog().contains(
        QLatin1String("Action: Transfer to Extension, the action's Data names no target")));
    expectRunning();
    window->close();
    window.reset();
  }
}

// The tester's action: "Cell", a phone number of pauses alone ("P,,"), stored on button 2 and as
// Jane Roe's contact action. The button's press sends nothing and the log says why, as for a
// blank Data; the call stays and another button still reaches it. With ACH routing, Jane's call
// passes the action over, logged, to the user's voice mail.
TEST_F(ClientRows, ANumberOfPausesAloneIsNeverSent) {
  prepare([](plat::db::Connection &cn) {
    cn.execute(QStringLiteral("INSERT INTO Actions (Name, Function, Data, Interactive, FIndex) "
                              "VALUES ('Cell', 'Transfer to Phone Number', 'P,,', 0, 1)"));
    cn.execute(QStringLiteral("UPDATE Buttons SET Label = 'Cell', Action = 'Cell' "
                              "WHERE Number = 2"));
    cn.execute(QStringLiteral("UPDATE Buttons SET Label = 'Desk 200', Prompt = 'None', "
                              "Action = 'Desk 200' WHERE Number = 3"));
    cn.execute(QStringLiteral("UPDATE Contacts SET Action = 'Cell' WHERE Name = 'Jane Roe'"));
  });
  ASSERT_NE(openWindow(), nullptr) << report().toStdString();
  QString key;
  int n = presentCall(callFrom(QStringLiteral("6135550142")), &key);
  ASSERT_FALSE(key.isEmpty());
  clickNode(node(key));
  window->cmdAction[2]->click();
  EXPECT_NE(node(key), nullptr);
  EXPECT_TRUE(hoxtest::todaysLog().contains(
      QLatin1String("Error processing cmdAction, Action: Transfer to Phone Number, the action's "
                    "Data holds nothing to dial; nothing was sent.")))
      << report().toStdString();
  // The next message the call hears is the good button's: nothing went before it.
  window->cmdAction[3]->click();
  ASSERT_TRUE(waitReceived(n, 1)) << report().toStdString();
  EXPECT_EQ(server.hox().call(n).received,
            QStringList{hox::BuildMessage(hox::msgCASendCallToExtension,
                                          {QStringLiteral("200"), QStringLiteral("None")})});

  window->cboRouting->setCurrentIndex(1);
  n = presentCall(callFrom(QStringLiteral("6135551234")), &key, false);
  ASSERT_TRUE(waitReceived(n, 1)) << report().toStdString();
  EXPECT_TRUE(server.hox().call(n).received.first().startsWith(
      QString::number(hox::msgCASendCallVmail) + hox::MessageSeparator))
      << server.hox().call(n).received.first().toStdString();
  EXPECT_TRUE(hoxtest::todaysLog().contains(
      QLatin1String("Error Routing ACH Call, Action: Cell, the action's Data holds nothing to "
                    "dial; it is passed over.")))
      << report().toStdString();
  expectRunning();
}

// An empty Actions table, or one lacking the system action or holding it after another row: the
// window starts with the system action first, named once; a stranger's call goes to the user's
// own mailbox, the contact's to its own action where it is stored; nothing is written.
TEST_F(ClientRows, AnEmptyActionsTableStartsBothProgramsWithANewConfigurationsActions) {
  for (const auto &row : storedrows::kActionsLackingCases) {
    SCOPED_TRACE(row.name);
    plat::ui::MsgBoxRecorder::clear();
    QFile::remove(hox::g_strConfigDB);
    hox::CreateConfigDatabase(hox::g_strConfigDB);
    setLogin();
    prepare([&row](plat::db::Connection &cn) {
      cn.execute(QStringLiteral("UPDATE Options SET CallRoutingMode = 1"));
      cn.execute(QLatin1String(row.statement));
    });
    const storedrows::Snapshot before = storedrows::Take(hox::g_strConfigDB);
    ASSERT_NE(openWindow(), nullptr) << report().toStdString();
    EXPECT_EQ(plat::ui::MsgBoxRecorder::texts().filter(QStringLiteral("Actions")).size(), 1)
        << report().toStdString();
    QString key;
    int n = presentCall(callFrom(QStringLiteral("5550178")), &key, false);
    ASSERT_TRUE(waitReceived(n, 1)) << report().toStdString();
    EXPECT_EQ(server.hox().call(n).received.first(),
              hox::BuildMessage(hox::msgCASendCallVmail,
                                {QStringLiteral("101"), QStringLiteral("None")}));
    n = presentCall(callFrom(QStringLiteral("6135551234")), &key, false);
    ASSERT_TRUE(waitReceived(n, 1)) << report().toStdString();
    EXPECT_EQ(server.hox().call(n).received.first(),
              row.desk ? hox::BuildMessage(hox::msgCASendCallToExtension,
                                           {QStringLiteral("200"), QStringLiteral("None")})
                       : hox::BuildMessage(hox::msgCASendCallVmail,
                                           {QStringLiteral("101"), QStringLiteral("None")}));
    expectRunning();
    window->close();
    window.reset();
    const QStringList changed = storedrows::Differences(
        before, storedrows::Take(hox::g_strConfigDB),
        [](const QString &table, int row, const QString &column) {
          return table != QLatin1String("Actions") && WrittenByTheClient(table, row, column);
        });
    EXPECT_TRUE(changed.isEmpty()) << changed.join(QLatin1Char('\n')).toStdString();
  }
}

// Import Configuration takes a file whose values are Null (the programs read them through the
// schema) and refuses one that lacks a column the programs read.
TEST_F(ClientRows, ImportTakesNullValuesAndRefusesAFileLackingAColumn) {
  execute(QStringLiteral("UPDATE Options SET LoggingDetail = NULL, SavePass = NULL, "
                         "Password = NULL"));
  EXPECT_TRUE(hox::IsConfigDatabase(hox::g_strConfigDB));
  const QString lacking = hox::g_strTempPath + QStringLiteral("/Lacking.mdb");
  hox::CreateConfigDatabase(lacking);
  {
    plat::db::Connection cn;
    cn.open(lacking);
    cn.execute(QStringLiteral("ALTER TABLE Contacts RENAME COLUMN Phone TO Telephone"));
  }
  EXPECT_FALSE(hox::IsConfigDatabase(lacking));
}

} // namespace

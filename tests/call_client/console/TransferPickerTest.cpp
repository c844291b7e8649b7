// The transfer picker on the lists that the call window downloads from the simulator: each
// kind of list, a typed number, the dialling restriction, Cancel, the two views, sorting, the
// call ending while the picker is open and the picker losing its place to the call window.

#include "call_client/console/frmInteractive.h"
#include "call_client/console/frmMain.h"
#include "call_client/link/HoxMessages.h"
#include "call_client/link/modCallRecords.h"
#include "call_client/link/modFileAccess.h"
#include "call_client/link/modMisc.h"
#include "platform/ui/Events.h"
#include "platform/ui/MsgBox.h"
#include "tests/call_client/console/CallWindowFixture.h"
#include "tests/support/SimRows.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <QTreeWidget>

#include <memory>

namespace {

using hoxtest::CallWindowFixture;
using hoxtest::todaysLog;

// Expected messages are built as the kind's number, this separator, the picked or typed value, the
// separator again and then the prompt; a hold message carries only the kind and one value.
const QChar Sep = hox::MessageSeparator;

// One captured send, in the order the picker hands the connection id, the message text and the
// message name to the sender.
struct Sent {
  int connId;
  QString message;
  QString name;
};

// Builds the call window on the simulator's data, adds call 7 as already taken, and keeps the
// window's interactive picker, so that every test starts with one held call and a closed picker.
class TransferPicker : public CallWindowFixture {
protected:
  void SetUp() override {
    CallWindowFixture::SetUp();
    hox::SetLoggingDetail(2);
    // A menu whose name holds a blank.
    suite::test::simSql(server.databasePath(),
                        QStringLiteral("INSERT INTO MENUS VALUES ('LATE NIGHT', 'After hours')"));
    // The window is built after the menu row is inserted, so that Form_Load's download includes
    // 'LATE NIGHT' among the menus.
    window = std::make_unique<hox::frmMain>();
    ASSERT_TRUE(window->Form_Load());
    call = addCall(7);
    picker = window->Interactive();
  }
  // The window is closed only if SetUp got far enough to create it; the base fixture's TearDown
  // runs afterwards.
  void TearDown() override {
    if (window)
      window->close();
    CallWindowFixture::TearDown();
  }

  // A call node as the listener leaves it once an action button took the call: attended and
  // not actionable.
  QTreeWidgetItem *addCall(int id) {
    // Bit 1 is left clear here. The tests expect the picker's close to set it again: 16|8 = 24
    // becomes 25.
    QTreeWidgetItem *node = hox::AddCallNode(window->tviewCalls, id);
    hox::SetNodeBits(node, 16 | 8);
    hox::SetNodeImage(node, QStringLiteral("Active"));
    return node;
  }
  int bits(QTreeWidgetItem *node) const { return hox::NodeBits(node); }
  QString image(QTreeWidgetItem *node) const { return hox::NodeImage(node); }

  // Nothing is transmitted. Each send is appended to sent, which is a fixture member and so
  // outlives the picker's use of the callback.
  hox::SendMsgFunction sender() {
    return [this](int id, const QString &message, const QString &name) {
      sent.push_back({id, message, name});
    };
  }
  // 'k7' is the key of the call added in SetUp. Because ASSERT_TRUE in a void helper returns only
  // from the helper, a failed preparation marks the test failed, but the calling test body goes
  // on.
  void open(int kind, const QString &name, const QString &prompt = QStringLiteral("hello.wav")) {
    picker->TransferCall(sender(), QStringLiteral("k7"), kind, name, prompt);
    ASSERT_TRUE(picker->Prepared());
    picker->show();
    plat::ui::doEvents();
  }
  QStringList rows() const {
    QStringList out;
    for (int i = 0; i < picker->lstSelection->count(); ++i)
      out << picker->lstSelection->item(i)->text();
    return out;
  }
  // The click goes to the list's viewport at the centre of the row's rectangle, because a list's
  // mouse events are received by its viewport. The row must exist and be laid out.
  void clickRow(int row) {
    QListWidget *list = picker->lstSelection;
    const QRect place = list->visualItemRect(list->item(row));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, place.center());
  }
  // The picker is borrowed from the window, and the views re-point it to the window's view form.
  hox::frmInteractive *picker = nullptr;
  // The call pointer is cleared once the call node is removed from the tree.
  QTreeWidgetItem *call = nullptr;
  std::vector<Sent> sent;
};

// One list kind: the kind and name handed to TransferCall, the expected title and rows, the row
// index to click, the key expected in the message, and whether Sort shows.
struct ListCase {
  int kind;
  const char *name;
  const char *caption;
  QStringList rows;
  int pick;
  const char *value;
  bool sortShown;
};

TEST_F(TransferPicker, EachListSendsTheKeyColumnOfThePickedRowWithThePrompt) {
  const QList<ListCase> cases = {
      {hox::msgCASendCallVmail,
       "msgCASendCallVmail",
       "Select Voice Mailbox to Transfer Call to",
       {"100   ADMIN, ADA", "101   SMITH, JOHN", "102   JONES, MARY", "103   O'BRIEN, PAT",
        "110   CHAN, LEE"},
       4,
       "110",
       true},
      {hox::msgCASendCallToExtension,
       "msgCASendCallToExtension",
       "Select Extension to Transfer Call to",
       {"100   ADMIN, ADA", "101   SMITH, JOHN", "102   JONES, MARY", "103   O'BRIEN, PAT",
        "210   CHAN, LEE"},
       4,
       "210",
       true},
      {hox::msgCASendCallToMenu,
       "msgCASendCallToMenu",
       "Select Menu to Transfer Call to",
       {"LATE NIGHT   After hours", "MAIN   Main menu", "SALES   Sales menu",
        "SUPPORT   Support menu"},
       0,
       "LATE",
       false},
      {hox::msgCASendCallToTimeControl,
       "msgCASendCallToTimeControl",
       "Select Time Control to Transfer Call to",
       {"DAYNIGHT   Day and night service", "HOLIDAY   Holiday closure"},
       1,
       "HOLIDAY",
       false},
      {hox::msgCASendCallToCommandFile,
       "msgCASendCallToCommandFile",
       "Select Command File to Transfer Call to",
       {"Default.cf", "night.cf", "special.cf"},
       2,
       "special.cf",
       false},
  };
  // One picker and one call serve every case, so each case first undoes what the previous case's
  // close left: bit 1 set on the call.
  for (const ListCase &c : cases) {
    SCOPED_TRACE(c.caption);
    sent.clear();
    window->SetButtonMode(30);
    hox::SetNodeBits(call, 16 | 8);
    open(c.kind, QLatin1String(c.name));
    EXPECT_EQ(picker->windowTitle(), QLatin1String(c.caption));
    EXPECT_EQ(rows(), c.rows);
    EXPECT_TRUE(picker->lstSelection->isVisible());
    EXPECT_FALSE(picker->txtNumber->isVisible());
    EXPECT_EQ(picker->cmdSort->isVisible(), c.sortShown);
    // In list mode OK starts disabled until a row is picked, unlike the number mode below.
    EXPECT_FALSE(picker->cmdOK->isEnabled());
    // OK before a pick does nothing.
    picker->cmdOK->click();
    EXPECT_TRUE(sent.empty());
    EXPECT_TRUE(picker->isVisible());
    clickRow(c.pick);
    EXPECT_TRUE(picker->cmdOK->isEnabled());
    picker->cmdOK->click();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].connId, 7);
    // The value is the row's text up to its first blank. The menu row 'LATE NIGHT   After hours'
    // sends only 'LATE'. The extension case sends '4535', Sep, '210', Sep, 'hello.wav'.
    EXPECT_EQ(sent[0].message, QString::number(c.kind) + Sep + QLatin1String(c.value) + Sep +
                                   QStringLiteral("hello.wav"));
    EXPECT_EQ(sent[0].name, QLatin1String(c.name));
    // Closing resets: the call is actionable again and the buttons follow it.
    EXPECT_FALSE(picker->isVisible());
    // 16|8|1 = 25: the close sets bit 1 and keeps the other two bits.
    EXPECT_EQ(bits(call), 16 | 8 | 1);
    EXPECT_TRUE(window->cmdAccept->isEnabled());
    // The reset also clears the kind, the connection id and the list, so the next open starts
    // empty.
    EXPECT_EQ(picker->Kind(), 0);
    EXPECT_EQ(picker->ConnectionId(), 0);
    EXPECT_EQ(picker->lstSelection->count(), 0);
  }
  // The log is checked once, after all five cases have dispatched and reset.
  const QString log = todaysLog();
  EXPECT_TRUE(log.contains(QStringLiteral("Dispatching Interactive Call.")));
  EXPECT_TRUE(log.contains(QStringLiteral("Reseting Interactive Call Processing Form.")));
}

TEST_F(TransferPicker, ADoubleClickPicksAndSends) {
  open(hox::msgCASendCallToTimeControl, QStringLiteral("msgCASendCallToTimeControl"));
  QListWidget *list = picker->lstSelection;
  const QPoint at = list->visualItemRect(list->item(0)).center();
  // The single click selects row 0, 'DAYNIGHT   Day and night service', before the double click on
  // the same point.
  QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, at);
  QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, at);
  ASSERT_EQ(sent.size(), 1u);
  // 4550 is QString::number of msgCASendCallToTimeControl, as the list test's message shape shows.
  EXPECT_EQ(sent[0].message, QStringLiteral("4550") + Sep + QStringLiteral("DAYNIGHT") + Sep +
                                 QStringLiteral("hello.wav"));
}

TEST_F(TransferPicker, ARowChosenWithTheKeysEnablesOkAndEnterSends) {
  open(hox::msgCASendCallToExtension, QStringLiteral("msgCASendCallToExtension"));
  QListWidget *list = picker->lstSelection;
  ASSERT_GE(list->count(), 2);
  EXPECT_FALSE(picker->cmdOK->isEnabled());
  // The first arrow key takes the first row, the next one the second.
  QTest::keyClick(list, Qt::Key_Down);
  // Whether the first Down arrow lands on row 0 or row 1 depends on where the list's current item
  // starts. A second press is made only when needed, and row 1 is then required.
  if (!list->currentItem() || !list->currentItem()->isSelected() || list->currentRow() == 0)
    QTest::keyClick(list, Qt::Key_Down);
  ASSERT_EQ(list->currentRow(), 1);
  EXPECT_TRUE(picker->cmdOK->isEnabled());
  // The expected extension is the text of row 1 up to its first blank, '101' for the list shown
  // above.
  const QString extension = list->item(1)->text().section(QLatin1Char(' '), 0, 0);
  // Return on the list acts as OK: it sends and closes.
  QTest::keyClick(list, Qt::Key_Return);
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].message,
            QStringLiteral("4535") + Sep + extension + Sep + QStringLiteral("hello.wav"));
  EXPECT_FALSE(picker->isVisible());
}

// One typed entry: the keys typed, whether anything is sent, the exact message expected, and the
// message name.
struct NumberCase {
  const char *typed;
  bool sends;
  QString message;
  const char *name;
};

TEST_F(TransferPicker, ATypedNumberIsCleanedAndALongOneHoldsTheCall) {
  // Mailbox 101's class of service allows 12 characters.
  ASSERT_EQ(hox::g_lngDialRestriction, 12);
  // Traced cases. '(613) 555-0188' is cleaned to '6135550188'. '9,1p2t' keeps its commas and is
  // upper-cased to '9,1P2T'. '987654321098' has 12 characters, at the limit, and is sent.
  // '9876543210987' has 13 characters, so the call is put on hold with 4510 and 'None', and the
  // prompt is dropped.
  const QList<NumberCase> cases = {
      {"12", false, {}, ""},
      {"  5", true, QStringLiteral("4530") + Sep + "5" + Sep + "hello.wav",
       "msgCASendCallToNumber"},
      {"(613) 555-0188", true, QStringLiteral("4530") + Sep + "6135550188" + Sep + "hello.wav",
       "msgCASendCallToNumber"},
      {"9,1p2t", true, QStringLiteral("4530") + Sep + "9,1P2T" + Sep + "hello.wav",
       "msgCASendCallToNumber"},
      // Nothing to dial: refused for the press, the picker stays with the call.
      {"xyz", false, {}, ""},
      {"   ", false, {}, ""},
      // Pauses, the tone switch and the flash alone dial nothing either.
      {"P,,", false, {}, ""},
      {"(p, t&)", false, {}, ""},
      {"987654321098", true, QStringLiteral("4530") + Sep + "987654321098" + Sep + "hello.wav",
       "msgCASendCallToNumber"},
      {"9876543210987", true, QStringLiteral("4510") + Sep + "None", "msgCAHoldCall"},
  };
  for (const NumberCase &c : cases) {
    SCOPED_TRACE(c.typed);
    sent.clear();
    plat::ui::MsgBoxRecorder::clear();
    // The hold case leaves the image 'Holding' and every close sets bit 1, so both are restored
    // before the next case.
    hox::SetNodeBits(call, 16 | 8);
    hox::SetNodeImage(call, QStringLiteral("Active"));
    open(hox::msgCASendCallToNumber, QStringLiteral("msgCASendCallToNumber"));
    EXPECT_EQ(picker->windowTitle(), QStringLiteral("Enter Phone Number to Transfer Call to"));
    EXPECT_TRUE(picker->txtNumber->isVisible());
    EXPECT_TRUE(picker->lblNumber->isVisible());
    EXPECT_FALSE(picker->lstSelection->isVisible());
    EXPECT_FALSE(picker->cmdSort->isVisible());
    // In number mode OK is enabled at once, with nothing typed yet.
    EXPECT_TRUE(picker->cmdOK->isEnabled());
    QTest::keyClicks(picker->txtNumber, QLatin1String(c.typed));
    picker->cmdOK->click();
    if (!c.sends) {
      EXPECT_TRUE(sent.empty());
      EXPECT_TRUE(picker->isVisible());
      // OK takes three characters or more; then the number is put to the user.
      EXPECT_EQ(plat::ui::MsgBoxRecorder::texts(),
                qstrlen(c.typed) < 3
                    ? QStringList()
                    : QStringList{QStringLiteral("The phone number holds nothing to dial.")});
      // Cancel closes the refused picker so that the next case can prepare it afresh.
      picker->cmdCancel->click();
      continue;
    }
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].message, c.message);
    EXPECT_EQ(sent[0].name, QLatin1String(c.name));
    EXPECT_FALSE(picker->isVisible());
    EXPECT_EQ(bits(call) & 1, 1);
    // Only the hold message changes the call's image, to 'Holding'; a transfer leaves it 'Active'.
    EXPECT_EQ(image(call),
              QLatin1String(sent[0].name == QLatin1String("msgCAHoldCall") ? "Holding" : "Active"));
  }
  const QString log = todaysLog();
  EXPECT_TRUE(log.contains(QStringLiteral("Error Dispatching Call, User has exceeded their "
                                          "outbound dialing restriction of 12 digits.")));
  EXPECT_TRUE(log.contains(QStringLiteral("Placing Call On Hold.")));
}

// A picked row does not survive Cancel: OK goes back to its text 'OK' and to disabled.
TEST_F(TransferPicker, CancelSendsNothingAndGivesTheCallBack) {
  open(hox::msgCASendCallToExtension, QStringLiteral("msgCASendCallToExtension"));
  clickRow(1);
  picker->cmdCancel->click();
  EXPECT_TRUE(sent.empty());
  EXPECT_FALSE(picker->isVisible());
  EXPECT_EQ(bits(call), 16 | 8 | 1);
  EXPECT_EQ(picker->cmdOK->text(), QStringLiteral("OK"));
  EXPECT_FALSE(picker->cmdOK->isEnabled());
}

TEST_F(TransferPicker, TheCallEndingClosesThePickerAndAnotherCallDoesNot) {
  open(hox::msgCASendCallToMenu, QStringLiteral("msgCASendCallToMenu"));
  // Connection 8 is not the picker's call, so the picker stays open.
  picker->CallTerminated(8);
  EXPECT_TRUE(picker->isVisible());
  // The listener removes the record before it tells the picker.
  window->SetButtonMode(30);
  ASSERT_TRUE(hox::RemoveCallNode(window->tviewCalls, 7));
  call = nullptr;
  window->CallTerminated(7);
  EXPECT_FALSE(picker->isVisible());
  EXPECT_TRUE(sent.empty());
  // With no call left in the tree, Accept is disabled.
  EXPECT_FALSE(window->cmdAccept->isEnabled());
  EXPECT_TRUE(
      todaysLog().contains(QStringLiteral("Interactive Call Terminated By Disconnection.")));
}

// Key 'k99' matches no node. Preparation fails, the picker is not shown, and the error is logged.
TEST_F(TransferPicker, AMissingCallIsLoggedAndLeavesThePickerEmpty) {
  picker->TransferCall(sender(), QStringLiteral("k99"), hox::msgCASendCallToMenu,
                       QStringLiteral("msgCASendCallToMenu"), QStringLiteral("None"));
  EXPECT_FALSE(picker->Prepared());
  EXPECT_FALSE(picker->isVisible());
  EXPECT_TRUE(
      todaysLog().contains(QStringLiteral("Error on Call Transfer from Main Form, Error: ")));
}

// Two contacts are added whose names and phones sort in opposite orders, so the two sort orders
// can be told apart.
TEST_F(TransferPicker, TheContactsViewIsReadOnlyAndSortsByNameThenNumber) {
  hox::g_rsContacts.addNew();
  hox::g_rsContacts.setField(QStringLiteral("Name"), QStringLiteral("Zed Able"));
  hox::g_rsContacts.setField(QStringLiteral("Phone"), QStringLiteral("111-1111"));
  hox::g_rsContacts.update();
  hox::g_rsContacts.addNew();
  hox::g_rsContacts.setField(QStringLiteral("Name"), QStringLiteral("Amy Best"));
  hox::g_rsContacts.setField(QStringLiteral("Phone"), QStringLiteral("999-9999"));
  hox::g_rsContacts.update();
  window->mnuContacts->trigger();
  plat::ui::doEvents();
  picker = window->View();
  EXPECT_EQ(picker->windowTitle(), QStringLiteral("ACH Contacts"));
  const QStringList byName = rows();
  // Besides the two added contacts, at least one contact already exists in the data.
  ASSERT_GE(byName.size(), 3);
  EXPECT_TRUE(picker->cmdSort->isVisible());
  // Amy comes before Zed even though Zed's number, 111-1111, is lower, so the view opens sorted by
  // name.
  EXPECT_LT(byName.indexOf(QStringLiteral("Amy Best   999-9999")),
            byName.indexOf(QStringLiteral("Zed Able   111-1111")));
  hoxtest::SavePicture(picker);
  // A double click does nothing in a view.
  QListWidget *list = picker->lstSelection;
  QTest::mouseDClick(list->viewport(), Qt::LeftButton, {},
                     list->visualItemRect(list->item(0)).center());
  EXPECT_TRUE(picker->isVisible());
  // The first click keeps the name order and changes the button to offer the number order. The
  // second click sorts by phone, which puts 111-1111 before 999-9999.
  picker->cmdSort->click();
  EXPECT_EQ(picker->cmdSort->text(), QStringLiteral("Sort by Number"));
  EXPECT_EQ(rows(), byName);
  picker->cmdSort->click();
  EXPECT_EQ(picker->cmdSort->text(), QStringLiteral("Sort by Name"));
  const QStringList byPhone = rows();
  EXPECT_LT(byPhone.indexOf(QStringLiteral("Zed Able   111-1111")),
            byPhone.indexOf(QStringLiteral("Amy Best   999-9999")));
  // Closing a view puts OK back to 'OK' and disabled, with Cancel not hidden, ready for a
  // transfer.
  picker->cmdOK->click();
  EXPECT_FALSE(picker->isVisible());
  EXPECT_EQ(picker->cmdOK->text(), QStringLiteral("OK"));
  EXPECT_FALSE(picker->cmdOK->isEnabled());
  EXPECT_FALSE(picker->cmdCancel->isHidden());
  EXPECT_TRUE(sent.empty());
}

// The extensions view opens in extension order. Sort reorders by last name (ADMIN, CHAN, JONES,
// O'BRIEN, SMITH), and a second click restores the extension order.
TEST_F(TransferPicker, TheExtensionsViewSortsByLastnameAndBack) {
  window->mnuPhoneBook->trigger();
  plat::ui::doEvents();
  picker = window->View();
  EXPECT_EQ(picker->windowTitle(), QStringLiteral("Selvane Extensions"));
  const QStringList byExtension = {"100   ADMIN, ADA", "101   SMITH, JOHN", "102   JONES, MARY",
                                   "103   O'BRIEN, PAT", "210   CHAN, LEE"};
  EXPECT_EQ(rows(), byExtension);
  picker->cmdSort->click();
  EXPECT_EQ(rows(), (QStringList{"100   ADMIN, ADA", "210   CHAN, LEE", "102   JONES, MARY",
                                 "103   O'BRIEN, PAT", "101   SMITH, JOHN"}));
  picker->cmdSort->click();
  EXPECT_EQ(rows(), byExtension);
  // A click on a row in a view leaves OK as it is.
  clickRow(0);
  // In a view OK reads 'Done', and a row click neither changes that nor sends anything.
  EXPECT_EQ(picker->cmdOK->text(), QStringLiteral("Done"));
  picker->cmdOK->click();
  EXPECT_FALSE(picker->isVisible());
}

// The call window taking the focus (the user turns to another call) leaves the picker with its
// call: the choice made afterwards is still this call's.
TEST_F(TransferPicker, ActivatingTheCallWindowLeavesThePickerWithItsCall) {
  // The window must be shown before it can take the focus back from the picker.
  window->show();
  open(hox::msgCASendCallToExtension, QStringLiteral("msgCASendCallToExtension"));
  picker->activateWindow();
  // Activation is asynchronous, so the test waits up to 5000 ms for it to happen.
  ASSERT_TRUE(plat::ui::waitFor([&] { return QApplication::activeWindow() == picker; }, 5000));
  window->activateWindow();
  ASSERT_TRUE(
      plat::ui::waitFor([&] { return QApplication::activeWindow() == window.get(); }, 5000));
  EXPECT_TRUE(picker->isVisible());
  // The call keeps bit 1 clear while the picker is open behind the window, which shows it is still
  // held.
  EXPECT_EQ(bits(call), 16 | 8);
  EXPECT_EQ(picker->ConnectionId(), 7);
  // Another call's preparation is refused while this one is held.
  addCall(8);
  // Preparing call 8 while call 7 is held changes neither the picker's connection nor its kind.
  picker->TransferCall(sender(), QStringLiteral("k8"), hox::msgCASendCallToMenu,
                       QStringLiteral("msgCASendCallToMenu"), QStringLiteral("None"));
  EXPECT_EQ(picker->ConnectionId(), 7);
  EXPECT_EQ(picker->Kind(), hox::msgCASendCallToExtension);
  // Row 1 of the extensions list is '101   SMITH, JOHN', so call 7 is sent '4535', Sep, '101',
  // Sep, 'hello.wav'.
  clickRow(1);
  picker->cmdOK->click();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].connId, 7);
  EXPECT_EQ(sent[0].message, QStringLiteral("4535") + Sep + QStringLiteral("101") + Sep +
                                 QStringLiteral("hello.wav"));
  EXPECT_EQ(bits(call), 16 | 8 | 1);
}

} // namespace

// Call handling in the call window against the simulator's audio module: the action buttons,
// the picker they open, Accept and the caller requests, hold and no-answer supervision and the
// alert repeat, and the View menu's lists.

#include "call_client/console/frmInteractive.h"
#include "call_client/console/frmMain.h"
#include "call_client/link/HoxIcons.h"
#include "call_client/link/HoxMessages.h"
#include "call_client/link/modCallRecords.h"
#include "call_client/link/modFileAccess.h"
#include "call_client/link/modMisc.h"
#include "platform/media/WaveDevice.h"
#include "platform/ui/Events.h"
#include "tests/call_client/console/CallWindowFixture.h"

#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QSystemTrayIcon>
#include <QTest>
#include <QTimeZone>
#include <QTimer>
#include <QTreeWidget>

#include <functional>
#include <memory>

namespace {

using hoxtest::CallWindowFixture;
using hoxtest::todaysLog;
using Phase = sim::HoxCallState::Phase;

const QChar Sep = hox::MessageSeparator;

QString msg(int id, const QStringList &fields) {
  QString out = QString::number(id);
  for (const QString &f : fields)
    out += Sep + f;
  return out;
}

class CallHandling : public CallWindowFixture {
protected:
  void SetUp() override {
    CallWindowFixture::SetUp();
    hox::SetLoggingDetail(2);
  }
  void TearDown() override {
    hox::SetHoldClock({});
    if (window)
      window->close();
    CallWindowFixture::TearDown();
  }

  void action(const QString &name, const QString &function, const QString &data) {
    execute(QStringLiteral("INSERT INTO Actions (Name, Function, Data, Interactive, FIndex) VALUES "
                           "(?, ?, ?, ?, 0)"),
            {name, function, data, data == QLatin1String("Prompt") ? -1 : 0});
  }
  void button(int number, const QString &actionName, const QString &prompt = "greet.wav") {
    setButton(number, actionName, prompt, actionName);
  }

  void load() {
    window = std::make_unique<hox::frmMain>();
    ASSERT_TRUE(window->Form_Load());
    ASSERT_TRUE(plat::ui::waitFor([&] { return window->ListenerCreated(); }, 10000));
  }

  // Places a call for 101 and waits until it is presented; its node key and simulator number.
  struct Placed {
    int number = 0;
    QString key;
  };
  Placed present(sim::HoxCall call = {}) {
    call.extension = QStringLiteral("101");
    // The test password is 1234: no number in the log may hold it.
    if (call.callerId == QLatin1String("5551234"))
      call.callerId = QStringLiteral("5550147");
    const int before = window->tviewCalls->topLevelItemCount();
    Placed placed;
    placed.number = server.hox().placeCall(call);
    const bool shown = plat::ui::waitFor(
        [&] {
          QTreeWidget *tree = window->tviewCalls;
          return tree->topLevelItemCount() > before &&
                 (hox::NodeBits(tree->topLevelItem(tree->topLevelItemCount() - 1)) & 8) != 0;
        },
        10000);
    EXPECT_TRUE(shown) << "call not presented";
    if (shown) {
      QTreeWidget *tree = window->tviewCalls;
      placed.key = hox::NodeKey(tree->topLevelItem(tree->topLevelItemCount() - 1));
    }
    return placed;
  }
  // The user's click on a node of the tree.
  void click(QTreeWidgetItem *item) {
    QTreeWidget *tree = window->tviewCalls;
    tree->scrollToItem(item);
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->visualItemRect(item).center());
  }
  bool received(int number, const QString &message, int timeoutMs = 10000) {
    return plat::ui::waitFor([&] { return server.hox().call(number).received.contains(message); },
                             timeoutMs);
  }
  bool gone(const QString &key) {
    return plat::ui::waitFor([&] { return node(key) == nullptr; }, 10000);
  }
};

struct ActionRow {
  int button;
  QString expected;
  bool held;
};

TEST_F(CallHandling, EachActionButtonSendsItsMessageOnTheSelectedCall) {
  action("Ext", "Transfer to Extension", "102");
  action("Number", "Transfer to Phone Number", "5559876");
  action("Hold", "Hold", "Prompt");
  action("CF", "Send To Command File", "night.cf");
  action("Menu", "Send To Menu", "SALES");
  action("TC", "Send To Time Control", "HOLIDAY");
  action("VM", "Send To Voice Mail", "102");
  action("Long", "Transfer to Phone Number", "9876543210P98");
  action("Twice", "Bogus", "SUPPORT");
  action("Twice", "Send To Menu", "MAIN");
  action("ExtLong", "Transfer to Extension", "9876543210987");
  const QStringList names = {"Ext", "Number", "Hold", "CF", "Menu", "TC", "VM"};
  for (int i = 0; i < names.size(); ++i)
    button(i + 1, names[i]);
  execute(QStringLiteral("UPDATE Buttons SET Label = 'Blank', Prompt = ' ', Action = ' ' WHERE "
                         "Number = 8"));
  button(9, "Long");
  button(10, "Twice");
  button(11, "Gone");
  button(12, "ExtLong");
  load();
  // Mailbox 101's class of service restricts phone numbers to 12 characters.
  ASSERT_EQ(hox::g_lngDialRestriction, 12);

  const QList<ActionRow> rows = {
      {1, msg(4535, {"102", "greet.wav"}), false},
      {2, msg(4530, {"5559876", "greet.wav"}), false},
      {3, msg(4510, {"greet.wav"}), true},
      {4, msg(4560, {"night.cf", "greet.wav"}), false},
      {5, msg(4540, {"SALES", "greet.wav"}), false},
      {6, msg(4550, {"HOLIDAY", "greet.wav"}), false},
      {7, msg(4520, {"102", "greet.wav"}), false},
      // A cleared button: the own voice mail with the button's prompt.
      {8, msg(4520, {"101", " "}), false},
      // Thirteen characters against a restriction of 12: held instead.
      {9, msg(4510, {"greet.wav"}), true},
      // The first row of the name has no known function; the second decides.
      {10, msg(4540, {"MAIN", "greet.wav"}), false},
      // The action was deleted.
      {11, msg(4520, {"101", "greet.wav"}), false},
      // The restriction is for phone numbers only.
      {12, msg(4535, {"9876543210987", "greet.wav"}), false},
  };
  for (const ActionRow &row : rows) {
    SCOPED_TRACE(row.button);
    const Placed call = present();
    ASSERT_FALSE(call.key.isEmpty());
    click(node(call.key));
    ASSERT_TRUE(window->cmdAction[row.button]->isEnabled());
    window->cmdAction[row.button]->click();
    ASSERT_TRUE(received(call.number, row.expected));
    EXPECT_EQ(server.hox().call(call.number).received.size(), 1);
    if (row.held) {
      QTreeWidgetItem *held = node(call.key);
      ASSERT_NE(held, nullptr);
      EXPECT_EQ(hox::NodeImage(held), QStringLiteral("Holding"));
      EXPECT_EQ(hox::NodeBits(held) & (16 | 1), 16 | 1);
      EXPECT_TRUE(window->cmdAccept->isEnabled());
      server.hox().hangUp(call.number);
    } else {
      // Sent away: attended, not actionable, until the audio module ends the call.
      EXPECT_FALSE(window->cmdAccept->isEnabled());
    }
    ASSERT_TRUE(gone(call.key));
  }
  const QString log = todaysLog();
  EXPECT_TRUE(log.contains(QStringLiteral("Processing cmdAction, Action: Send To Menu.")));
  EXPECT_TRUE(log.contains(QStringLiteral("Processing cmdAction, Action: Placing Call On Hold.")));
  EXPECT_TRUE(log.contains(QStringLiteral(
      "Error processing cmdAction, Action: Transfer to Phone Number, User has exceeded their "
      "outbound dialing restriction of 12 digits.")));
  // Every button disabled once the last call has gone.
  EXPECT_FALSE(window->cmdAccept->isEnabled());
}

TEST_F(CallHandling, AnInteractiveActionOpensThePickerForItsCall) {
  action("PickMenu", "Send To Menu", "Prompt");
  action("PickNumber", "Transfer to Phone Number", "Prompt");
  button(1, "PickMenu", "menu.wav");
  button(2, "PickNumber", "number.wav");
  load();

  // A menu picked from the list goes to the call the button was pressed for.
  const Placed first = present();
  click(node(first.key));
  window->cmdAction[1]->click();
  hox::frmInteractive *picker = window->Interactive();
  ASSERT_TRUE(plat::ui::waitFor([&] { return picker->isVisible(); }, 5000));
  EXPECT_EQ(picker->windowTitle(), QStringLiteral("Select Menu to Transfer Call to"));
  EXPECT_FALSE(window->cmdAccept->isEnabled());
  QListWidget *list = picker->lstSelection;
  QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                    list->visualItemRect(list->item(1)).center());
  picker->cmdOK->click();
  ASSERT_TRUE(received(first.number, msg(4540, {"SALES", "menu.wav"})));
  EXPECT_FALSE(picker->isVisible());
  ASSERT_TRUE(gone(first.key));

  // A typed number beyond the restriction holds the call with the prompt "None".
  const Placed second = present();
  click(node(second.key));
  window->cmdAction[2]->click();
  ASSERT_TRUE(plat::ui::waitFor([&] { return picker->isVisible(); }, 5000));
  EXPECT_EQ(picker->windowTitle(), QStringLiteral("Enter Phone Number to Transfer Call to"));
  QTest::keyClicks(picker->txtNumber, QStringLiteral("1-613-555-0188-99"));
  picker->cmdOK->click();
  ASSERT_TRUE(received(second.number, msg(4510, {"None"})));
  EXPECT_EQ(hox::NodeImage(node(second.key)), QStringLiteral("Holding"));
  EXPECT_TRUE(window->cmdAccept->isEnabled());

  // The held call's caller hangs up while the picker is open for it: the picker closes.
  click(node(second.key));
  window->cmdAction[2]->click();
  ASSERT_TRUE(plat::ui::waitFor([&] { return picker->isVisible(); }, 5000));
  server.hox().hangUp(second.number);
  ASSERT_TRUE(plat::ui::waitFor([&] { return !picker->isVisible(); }, 10000));
  EXPECT_EQ(picker->ConnectionId(), 0);
  ASSERT_TRUE(gone(second.key));
  EXPECT_FALSE(window->cmdAccept->isEnabled());
  EXPECT_EQ(server.hox().call(second.number).received.size(), 1);
  const QString log = todaysLog();
  EXPECT_TRUE(
      log.contains(QStringLiteral("Processing cmdAction Interactively, Action: Send To Menu.")));
  EXPECT_TRUE(log.contains(QStringLiteral("Interactive Call Terminated By Disconnection.")));
}

TEST_F(CallHandling, MinimisingUnloadsThePickerAndGivesTheCallBack) {
  action("PickExt", "Transfer to Extension", "Prompt");
  button(1, "PickExt");
  load();
  const Placed call = present();
  click(node(call.key));
  window->cmdAction[1]->click();
  QPointer<hox::frmInteractive> picker = window->Interactive();
  ASSERT_TRUE(plat::ui::waitFor([&] { return picker->isVisible(); }, 5000));
  EXPECT_EQ(hox::NodeBits(node(call.key)) & 1, 0);
  window->showMinimized();
  ASSERT_TRUE(plat::ui::waitFor([&] { return picker.isNull(); }, 5000));
  EXPECT_EQ(hox::NodeBits(node(call.key)) & 1, 1);
  EXPECT_TRUE(server.hox().call(call.number).received.isEmpty());
  server.hox().hangUp(call.number);
  ASSERT_TRUE(gone(call.key));
}

// The picker is the call's it was opened for until that call's choice is sent, cancelled or the
// call ends. Two calls presented, the picker open for the first, then each of what else the desk
// does meanwhile: the first call's choice reaches the first call only, the second call is
// served after it, and nothing is dropped without a word.
TEST_F(CallHandling, ThePickerKeepsItsCallWhateverElseTheDeskDoes) {
  action("PickExt", "Transfer to Extension", "Prompt");
  button(1, "PickExt");
  load();
  struct Row {
    const char *name;
    bool secondFirst; // the second call is there before the picker opens
    // What happens with the picker open for the first call; false when the picker is left
    // (the first call ended), so that the first call receives nothing.
    std::function<bool(const Placed &first, Placed &second)> meanwhile;
  };
  hox::frmInteractive *picker = nullptr;
  const auto expectHeldFor = [&](const Placed &call) {
    EXPECT_TRUE(picker->isVisible());
    EXPECT_EQ(picker->ConnectionId(), *hox::CallIdOfKey(call.key));
    EXPECT_EQ(picker->windowTitle(), QStringLiteral("Select Extension to Transfer Call to"));
    EXPECT_EQ(picker->lstSelection->count(), 5);
    EXPECT_EQ(hox::NodeBits(node(call.key)) & 1, 0);
  };
  const Row rows[] = {
      {"a View list opened", true,
       [&](const Placed &first, Placed &) {
         for (QAction *list : {window->mnuPhoneBook, window->mnuContacts}) {
           list->trigger();
           hox::frmInteractive *view = window->View();
           EXPECT_TRUE(plat::ui::waitFor([&] { return view->isVisible(); }, 5000));
           EXPECT_NE(view, picker);
           expectHeldFor(first);
         }
         EXPECT_EQ(window->View()->windowTitle(), QStringLiteral("ACH Contacts"));
         window->View()->cmdOK->click();
         EXPECT_FALSE(window->View()->isVisible());
         expectHeldFor(first);
         return true;
       }},
      {"the second call arrives", false,
       [&](const Placed &first, Placed &second) {
         second = present();
         // The arrival brings the call window forward.
         EXPECT_TRUE(
             plat::ui::waitFor([&] { return QApplication::activeWindow() == window.get(); }, 5000));
         expectHeldFor(first);
         EXPECT_EQ(hox::NodeBits(node(second.key)) & 1, 1);
         return true;
       }},
      {"the second call clicked", true,
       [&](const Placed &first, Placed &second) {
         window->activateWindow();
         EXPECT_TRUE(
             plat::ui::waitFor([&] { return QApplication::activeWindow() == window.get(); }, 5000));
         click(node(second.key));
         EXPECT_TRUE(window->cmdAccept->isEnabled());
         expectHeldFor(first);
         return true;
       }},
      {"the second call's own picker action", true,
       [&](const Placed &first, Placed &second) {
         window->activateWindow();
         click(node(second.key));
         window->cmdAction[1]->click();
         // Not carried out, and said so; the second call stays to be acted on.
         EXPECT_EQ(plat::ui::MsgBoxRecorder::texts()
                       .filter(QStringLiteral("The transfer picker is "
                                              "open for another call."))
                       .size(),
                   1)
             << plat::ui::MsgBoxRecorder::texts().join('|').toStdString();
         EXPECT_TRUE(window->cmdAction[1]->isEnabled());
         EXPECT_EQ(hox::NodeBits(node(second.key)) & 1, 1);
         expectHeldFor(first);
         return true;
       }},
      {"the first call hangs up", true,
       [&](const Placed &first, Placed &) {
         server.hox().hangUp(first.number);
         EXPECT_TRUE(plat::ui::waitFor([&] { return !picker->isVisible(); }, 10000));
         EXPECT_FALSE(picker->HoldsCall());
         EXPECT_TRUE(
             todaysLog().contains(QStringLiteral("Interactive Call Terminated By Disconnection.")));
         return false;
       }},
  };
  for (const Row &row : rows) {
    SCOPED_TRACE(row.name);
    plat::ui::MsgBoxRecorder::clear();
    const Placed first = present();
    Placed second;
    if (row.secondFirst)
      second = present();
    ASSERT_FALSE(first.key.isEmpty());
    window->activateWindow();
    click(node(first.key));
    window->cmdAction[1]->click();
    picker = window->Interactive();
    ASSERT_TRUE(plat::ui::waitFor([&] { return QApplication::activeWindow() == picker; }, 5000));
    expectHeldFor(first);
    const bool held = row.meanwhile(first, second);
    ASSERT_FALSE(second.key.isEmpty());
    // The picker's row chosen and OK: the call receives that extension, and only that.
    const auto choose = [&](const Placed &call, int row, const char *extension) {
      QListWidget *list = picker->lstSelection;
      QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                        list->visualItemRect(list->item(row)).center());
      picker->cmdOK->click();
      EXPECT_TRUE(received(call.number, msg(4535, {extension, "greet.wav"})));
      EXPECT_EQ(server.hox().call(call.number).received.size(), 1);
    };
    // The first call's choice, made now, goes to the first call.
    if (held)
      choose(first, 2, "102");
    ASSERT_TRUE(gone(first.key));
    EXPECT_TRUE(server.hox().call(second.number).received.isEmpty());
    // Then the second call's turn: its own choice, to it alone.
    click(node(second.key));
    window->cmdAction[1]->click();
    ASSERT_TRUE(plat::ui::waitFor([&] { return picker->isVisible(); }, 5000));
    expectHeldFor(second);
    choose(second, 4, "210");
    ASSERT_TRUE(gone(second.key));
    EXPECT_EQ(server.hox().call(first.number).received.size(), held ? 1 : 0);
  }
}

// The contacts are one record set for the routing and the list windows: the routing takes the
// first contact of a number in table order, whatever order a window shows them in.
TEST_F(CallHandling, AnOpenContactsListLeavesTheRoutingItsOrder) {
  action("Reception", "Transfer to Extension", "201");
  addContact("Jane Roe", "(613) 555-0142", false, "jane.wav", "Reception");
  addContact("Jane Again", "6135550142", false, "again.wav", "Reception");
  setOption(QStringLiteral("CallRoutingMode"), 1);
  load();
  // Ordered by name (Jane Again first), then by number, as the user sorts it.
  window->mnuContacts->trigger();
  hox::frmInteractive *view = window->View();
  ASSERT_TRUE(view->isVisible());
  for (const char *order : {"by name", "by number"}) {
    SCOPED_TRACE(order);
    const int n = presentCall(callFrom(QStringLiteral("6135550142")), nullptr, false);
    ASSERT_TRUE(received(n, msg(4535, {"201", "jane.wav"})))
        << server.hox().call(n).received.join('|').toStdString();
    view->cmdSort->click();
    view->cmdSort->click();
  }
  view->cmdOK->click();
}

TEST_F(CallHandling, AcceptOnADetailLineSendsOnItsCall) {
  load();
  sim::HoxCall incoming;
  incoming.details = {QStringLiteral("Caller ID=6135550188"), QStringLiteral("Trunk=4")};
  const Placed call = present(incoming);
  QTreeWidgetItem *callNode = node(call.key);
  ASSERT_GE(callNode->childCount(), 2);
  click(callNode->child(1));
  ASSERT_TRUE(window->cmdAccept->isEnabled());
  window->grab().save(QStringLiteral(HOX_TEST_PICTURES "/frmMainCalls.png"));
  window->cmdAccept->click();
  EXPECT_EQ(hox::NodeImage(callNode), QStringLiteral("Active"));
  EXPECT_FALSE(window->cmdAccept->isEnabled());
  EXPECT_FALSE(window->cmdAction[1]->isEnabled());
  ASSERT_TRUE(received(call.number, QStringLiteral("4500")));
  ASSERT_TRUE(gone(call.key));
  // At the Detailed level the button's own line (Debug) is not written; the send is.
  const QString log = todaysLog();
  EXPECT_FALSE(log.contains(QStringLiteral("Processing cmdAccept.")));
  EXPECT_TRUE(log.contains(QStringLiteral("Call sent to User's Phone.")));
}

TEST_F(CallHandling, TheKeysSelectCallsAsAClickDoesAndEnterAccepts) {
  load();
  const Placed first = present();
  const Placed second = present();
  QTreeWidget *tree = window->tviewCalls;
  auto key = [&](Qt::Key k) { QTest::keyClick(tree, k); };
  // The audio module keeps both calls whatever the client sends.
  server.hox().setAudioFault(sim::HoxFault::Silent);
  click(node(first.key));
  // Enter presses Accept Call, the window's default button.
  key(Qt::Key_Return);
  ASSERT_TRUE(received(first.number, QStringLiteral("4500")));
  EXPECT_FALSE(window->cmdAccept->isEnabled());
  // The arrow keys move to the other call: the buttons follow it, as a click makes them.
  key(Qt::Key_Down);
  ASSERT_EQ(tree->currentItem(), node(second.key));
  EXPECT_TRUE(window->cmdAccept->isEnabled());
  EXPECT_TRUE(window->cmdAction[1]->isEnabled());
  key(Qt::Key_Up);
  ASSERT_EQ(tree->currentItem(), node(first.key));
  EXPECT_FALSE(window->cmdAccept->isEnabled());
  EXPECT_FALSE(window->cmdID->isEnabled());
  // Enter on the call already sent to the phone sends nothing more.
  key(Qt::Key_Enter);
  plat::ui::pause(200);
  EXPECT_EQ(server.hox().call(first.number).received, QStringList{QStringLiteral("4500")});
  key(Qt::Key_Down);
  key(Qt::Key_Enter);
  ASSERT_TRUE(received(second.number, QStringLiteral("4500")));
  EXPECT_EQ(server.hox().call(second.number).received.size(), 1);
  server.hox().setAudioFault(sim::HoxFault::None);
  server.hox().hangUp(first.number);
  server.hox().hangUp(second.number);
  ASSERT_TRUE(gone(first.key));
  ASSERT_TRUE(gone(second.key));
  // With no call, Enter does nothing.
  key(Qt::Key_Return);
  EXPECT_TRUE(plat::ui::MsgBoxRecorder::texts().isEmpty());
}

// A key already down when a call comes (held since the login, say, with the desktop repeating it)
// reaches the call window once the call brings it forward: its repeats must not accept that call.
// A key that goes down once the call is there is the user's answer to it.
TEST_F(CallHandling, AKeyDownBeforeACallAppearedNeverAcceptsIt) {
  load();
  QWidget otherWindow; // the login, or any other window of the program
  enum class Down { InAnotherProgram, InAnotherWindow, InTheCallWindow, AfterTheCall };
  struct Case {
    const char *name;
    Qt::Key key;
    Down down;
    bool accepts;
    // The desktop marks its repeats, or sends each as a release and a press of one instant.
    bool marked = true;
  };
  const Case cases[] = {
      {"Return held in another program", Qt::Key_Return, Down::InAnotherProgram, false},
      {"Return held since the login", Qt::Key_Return, Down::InAnotherWindow, false},
      {"keypad Enter held since the login", Qt::Key_Enter, Down::InAnotherWindow, false},
      {"Return held in the call window", Qt::Key_Return, Down::InTheCallWindow, false},
      {"Return held since the login, unmarked repeats", Qt::Key_Return, Down::InAnotherWindow,
       false, false},
      {"Return held in the call window, unmarked repeats", Qt::Key_Return, Down::InTheCallWindow,
       false, false},
      {"Return pressed once the call is there", Qt::Key_Return, Down::AfterTheCall, true},
  };
  quint64 instant = 1000;
  auto send = [&instant](QWidget *to, QEvent::Type type, Qt::Key key, bool repeat) {
    QKeyEvent event(type, key, Qt::NoModifier,
                    key == Qt::Key_Return ? QStringLiteral("\r") : QString(), repeat);
    event.setTimestamp(instant);
    QApplication::sendEvent(to, &event);
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    if (c.down == Down::InAnotherWindow)
      send(&otherWindow, QEvent::KeyPress, c.key, false);
    else if (c.down == Down::InTheCallWindow)
      send(window->tviewCalls, QEvent::KeyPress, c.key, false);
    const Placed call = present();
    ASSERT_TRUE(window->cmdAccept->isEnabled());
    if (c.down == Down::AfterTheCall)
      send(window->tviewCalls, QEvent::KeyPress, c.key, false);
    // The desktop's repeats of the key still down, as a release and a press each.
    for (int i = 0; i < 5; ++i) {
      instant += 33;
      send(window->tviewCalls, QEvent::KeyRelease, c.key, c.marked);
      send(window->tviewCalls, QEvent::KeyPress, c.key, c.marked);
    }
    instant += 33;
    send(window->tviewCalls, QEvent::KeyRelease, c.key, false);
    instant += 500;
    // What the repeats sent reaches the audio module before the next message of the call.
    if (window->cmdID->isEnabled()) {
      window->cmdID->click();
      ASSERT_TRUE(received(call.number, QString::number(hox::msgCAGetCallerId)));
    } else {
      ASSERT_TRUE(received(call.number, QString::number(hox::msgCAAcceptCall)));
    }
    EXPECT_EQ(server.hox().call(call.number).received.count(QString::number(hox::msgCAAcceptCall)),
              c.accepts ? 1 : 0);
    server.hox().hangUp(call.number);
    ASSERT_TRUE(gone(call.key));
  }
}

TEST_F(CallHandling, RequestCallerIdAndNameAreAnsweredAndShown) {
  load();
  sim::HoxCall incoming;
  incoming.details = {QStringLiteral("Caller ID Name=pat kelly")};
  incoming.callerId = QStringLiteral("6135559876");
  const Placed call = present(incoming);
  click(node(call.key));
  ASSERT_TRUE(window->cmdID->isEnabled());
  ASSERT_TRUE(window->cmdName->isEnabled());

  window->cmdID->click();
  EXPECT_EQ(hox::NodeImage(node(call.key)), QStringLiteral("Active"));
  EXPECT_FALSE(window->cmdID->isEnabled());
  EXPECT_FALSE(window->cmdAccept->isEnabled());
  ASSERT_TRUE(received(call.number, QStringLiteral("4580")));
  // The answer makes the call actionable again, with its caller id known.
  ASSERT_TRUE(plat::ui::waitFor([&] { return window->cmdAccept->isEnabled(); }, 10000));
  QTreeWidgetItem *callNode = node(call.key);
  EXPECT_EQ(callNode->text(0), QStringLiteral("PAT KELLY:(613) 555-9876"));
  EXPECT_FALSE(window->cmdID->isEnabled());
  EXPECT_TRUE(window->cmdName->isEnabled());

  window->cmdName->click();
  ASSERT_TRUE(received(call.number, QStringLiteral("4570")));
  ASSERT_TRUE(plat::ui::waitFor([&] { return window->cmdAccept->isEnabled(); }, 10000));
  EXPECT_FALSE(window->cmdName->isEnabled());
  QStringList lines;
  QTreeWidgetItem *nameLine = nullptr;
  for (int i = 0; i < callNode->childCount(); ++i) {
    lines << callNode->child(i)->text(0);
    if (callNode->child(i)->text(0) == QLatin1String("Caller's Recorded Name"))
      nameLine = callNode->child(i);
  }
  EXPECT_TRUE(lines.contains(QStringLiteral("Caller ID=(613) 555-9876")))
      << lines.join('|').toStdString();
  ASSERT_NE(nameLine, nullptr) << lines.join('|').toStdString();
  server.hox().hangUp(call.number);
  ASSERT_TRUE(gone(call.key));
}

TEST_F(CallHandling, ClickingTheRecordedNameAttendsTheCallAndPlaysIt) {
  // Every caller records a name before the call is presented.
  execute(QStringLiteral("UPDATE Options SET RecordAlways = 1"));
  load();
  window->tmrSignaling->setInterval(50);
  const Placed call = present();
  QTreeWidgetItem *callNode = node(call.key);
  QTreeWidgetItem *nameLine = nullptr;
  for (int i = 0; i < callNode->childCount(); ++i)
    if (callNode->child(i)->text(0) == QLatin1String("Caller's Recorded Name"))
      nameLine = callNode->child(i);
  ASSERT_NE(nameLine, nullptr);
  EXPECT_EQ(hox::NodeBits(callNode) & 16, 0);
  // The alert is playing when the user clicks the line.
  ASSERT_TRUE(plat::ui::waitFor(
      [&] { return window->mmcSoundFX->Mode() != plat::media::WaveDevice::ModeNotOpen; }, 5000));
  window->tmrSignaling->stop();
  click(nameLine);
  EXPECT_EQ(hox::NodeBits(callNode) & 16, 16);
  EXPECT_EQ(window->mmcSoundFX->Mode(), plat::media::WaveDevice::ModeNotOpen);
  EXPECT_EQ(window->mmcNamePlayer->FileName(), hox::NodeTag(nameLine).toString());
  EXPECT_NE(window->mmcNamePlayer->Mode(), plat::media::WaveDevice::ModeNotOpen);
  // The user's click leaves the buttons for the call: Request Caller Name is off.
  EXPECT_TRUE(window->cmdAccept->isEnabled());
  EXPECT_FALSE(window->cmdName->isEnabled());
  // The same line selected by the program plays nothing and changes no bit.
  window->mmcNamePlayer->setCommand(QStringLiteral("Close"));
  hox::SetNodeBits(callNode, hox::NodeBits(callNode) & ~16);
  hox::g_bNodeClickByCode = true;
  window->tviewCalls_NodeClick(nameLine);
  EXPECT_EQ(hox::NodeBits(callNode) & 16, 0);
  EXPECT_EQ(window->mmcNamePlayer->Mode(), plat::media::WaveDevice::ModeNotOpen);
  server.hox().hangUp(call.number);
  ASSERT_TRUE(gone(call.key));
}

// The name player is the user's: another call's name arriving while the user listens to one
// leaves it playing, and a name the user plays again is downloaded anew.
TEST_F(CallHandling, AnotherCallsNameLeavesTheNameBeingListenedTo) {
  execute(QStringLiteral("UPDATE Options SET RecordAlways = 1"));
  load();
  const auto nameLine = [&](const QString &key) -> QTreeWidgetItem * {
    QTreeWidgetItem *call = node(key);
    for (int i = 0; call != nullptr && i < call->childCount(); ++i)
      if (call->child(i)->text(0) == QLatin1String("Caller's Recorded Name"))
        return call->child(i);
    return nullptr;
  };
  const Placed first = present();
  ASSERT_NE(nameLine(first.key), nullptr);
  click(nameLine(first.key));
  const QString playing = hox::NodeTag(nameLine(first.key)).toString();
  ASSERT_EQ(window->mmcNamePlayer->FileName(), playing);
  ASSERT_NE(window->mmcNamePlayer->Mode(), plat::media::WaveDevice::ModeNotOpen);
  // The second caller's name is a recording of its own.
  const QString names = server.filesRoot() + QStringLiteral("/Names/");
  ASSERT_TRUE(
      QFile::copy(names + QStringLiteral("Call17.vox"), names + QStringLiteral("Call18.vox")));
  sim::HoxCall other;
  other.namePath = QStringLiteral("Names\\Call18.vox");
  const Placed second = present(other);
  ASSERT_NE(nameLine(second.key), nullptr);
  ASSERT_NE(hox::NodeTag(nameLine(second.key)).toString(), playing);
  EXPECT_EQ(window->mmcNamePlayer->FileName(), playing);
  EXPECT_NE(window->mmcNamePlayer->Mode(), plat::media::WaveDevice::ModeNotOpen);
  for (const Placed &call : {first, second}) {
    server.hox().hangUp(call.number);
    ASSERT_TRUE(gone(call.key));
  }
}

TEST_F(CallHandling, UnattendedAndHeldCallsGoToTheOwnMailboxAfterTheirTimeOuts) {
  action("Hold", "Hold", "Prompt");
  button(1, "Hold");
  execute(
      QStringLiteral("UPDATE Options SET NoAnswerTimeOut = 30, HoldTimeOut = 120, AutoMin = 1"));
  load();
  qint64 now = 0;
  hox::SetHoldClock([&now] { return now; });

  // No answer: nothing at 30 s, the own mailbox with an empty prompt after it.
  const Placed waiting = present();
  window->tmrHoldingCalls->setInterval(20);
  auto holdLine = [&](const QString &key) { return hox::HoldTimeLine(node(key))->text(0); };
  now = 20000;
  ASSERT_TRUE(plat::ui::waitFor(
      [&] { return holdLine(waiting.key) == QLatin1String("Time On Hold=00:20"); }, 5000));
  now = 30000;
  ASSERT_TRUE(plat::ui::waitFor(
      [&] { return holdLine(waiting.key) == QLatin1String("Time On Hold=00:30"); }, 5000));
  plat::ui::pause(100);
  EXPECT_TRUE(server.hox().call(waiting.number).received.isEmpty());
  now = 31000;
  ASSERT_TRUE(received(waiting.number, msg(4520, {"101", ""})));
  ASSERT_TRUE(gone(waiting.key));

  // Held by the user: the hold time-out counts from the arrival.
  now = 36000000;
  const Placed held = present();
  window->tmrHoldingCalls->setInterval(20);
  now = 36060000;
  click(node(held.key));
  window->cmdAction[1]->click();
  ASSERT_TRUE(received(held.number, msg(4510, {"greet.wav"})));
  now = 36120000;
  ASSERT_TRUE(plat::ui::waitFor(
      [&] { return holdLine(held.key) == QLatin1String("Time On Hold=02:00"); }, 5000));
  plat::ui::pause(100);
  EXPECT_EQ(server.hox().call(held.number).received.size(), 1);
  now = 36121000;
  ASSERT_TRUE(received(held.number, msg(4520, {"101", ""})));
  ASSERT_TRUE(gone(held.key));
  const QString log = todaysLog();
  EXPECT_TRUE(log.contains(QStringLiteral("No Answer TimeOut, Sending Call to VoiceMail.")));
  EXPECT_TRUE(log.contains(QStringLiteral("Hold TimeOut, Sending Call to VoiceMail.")));
  // The empty tree stops the supervision, and AutoMin sends the window to the tray.
  ASSERT_TRUE(plat::ui::waitFor([&] { return !window->tmrHoldingCalls->isActive(); }, 5000));
  EXPECT_TRUE(
      plat::ui::waitFor([&] { return window->isMinimized() || !window->isVisible(); }, 5000));
}

// The supervision counts elapsed time, not time of day: a call that arrives a second before a
// daylight-saving change (or midnight) shows four seconds on hold four seconds later and stays
// with the user. The injected hold clock follows the instants of a Berlin wall clock that
// crosses each change, whose time of day jumps by an hour.
TEST_F(CallHandling, HoldTimesCountElapsedSecondsAcrossClockChanges) {
  execute(QStringLiteral("UPDATE Options SET NoAnswerTimeOut = 30, HoldTimeOut = 120"));
  load();
  const QTimeZone berlin("Europe/Berlin");
  ASSERT_TRUE(berlin.isValid());
  struct Case {
    const char *name;
    QDateTime arrival; // one second before the change, in UTC
    int wallSeconds;   // what the time of day moves in the four seconds
  };
  const QTimeZone utc = QTimeZone::utc();
  const Case cases[] = {
      {"autumn change", QDateTime(QDate(2026, 10, 25), QTime(0, 59, 59), utc), 4 - 3600},
      {"spring change", QDateTime(QDate(2026, 3, 29), QTime(0, 59, 59), utc), 4 + 3600},
      {"midnight", QDateTime(QDate(2026, 7, 1), QTime(21, 59, 59), utc), 4 - 86400},
  };
  qint64 now = 0;
  hox::SetHoldClock([&now] { return now; });
  auto holdLine = [&](const QString &key) { return hox::HoldTimeLine(node(key))->text(0); };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    const QDateTime later = c.arrival.addSecs(4);
    ASSERT_EQ(c.arrival.toTimeZone(berlin).time().secsTo(later.toTimeZone(berlin).time()),
              c.wallSeconds);
    now = c.arrival.toMSecsSinceEpoch();
    const Placed call = present();
    window->tmrHoldingCalls->setInterval(20);
    now = later.toMSecsSinceEpoch();
    ASSERT_TRUE(plat::ui::waitFor(
        [&] { return holdLine(call.key) == QLatin1String("Time On Hold=00:04"); }, 5000))
        << holdLine(call.key).toStdString();
    plat::ui::pause(100);
    EXPECT_TRUE(server.hox().call(call.number).received.isEmpty());
    server.hox().hangUp(call.number);
    ASSERT_TRUE(gone(call.key));
  }
}

TEST_F(CallHandling, AutoMinLeavesAWindowInTheTrayThere) {
  // Sound only: a presented call does not bring the window forward.
  execute(QStringLiteral("UPDATE Options SET AutoMin = 1, InboundAlertPop = 0, InboundAlert = -1"));
  load();
  ASSERT_EQ(hox::g_lngAlertMode, 2);
  // The user sends the window to the tray.
  window->showMinimized();
  window->hide();
  const Placed call = present();
  window->tmrHoldingCalls->setInterval(20);
  server.hox().hangUp(call.number);
  ASSERT_TRUE(gone(call.key));
  // The empty tree stops the supervision; the window stays in the tray.
  ASSERT_TRUE(plat::ui::waitFor([&] { return !window->tmrHoldingCalls->isActive(); }, 5000));
  plat::ui::pause(200);
  EXPECT_FALSE(window->isVisible());
}

TEST_F(CallHandling, TheAlertRepeatsWhileACallWaitsAndStopsWhenItIsAccepted) {
  load();
  window->tmrSignaling->setInterval(50);
  plat::media::WaveDevice *player = window->mmcSoundFX;
  auto alertPlayed = [&] {
    return plat::ui::waitFor(
        [&] {
          return player->Mode() != plat::media::WaveDevice::ModeNotOpen &&
                 player->FileName() == hox::g_strInboundAlertWav;
        },
        5000);
  };
  // The tray icon as a notification area shows it; its flashing alternates the mode's icon
  // with the call icon.
  window->uctlTray->show();
  auto *flash = window->findChild<QTimer *>(QStringLiteral("tmrFlash"));
  ASSERT_NE(flash, nullptr);
  flash->setInterval(20);
  auto image = [](const char *name) {
    return hox::HoxIcon(QLatin1String(name)).pixmap(32).toImage();
  };
  auto trayShows = [&](const char *name) {
    return plat::ui::waitFor(
        [&] { return window->uctlTray->icon().pixmap(32).toImage() == image(name); }, 5000);
  };
  const Placed call = present();
  for (int round = 0; round < 2; ++round) {
    ASSERT_TRUE(alertPlayed()) << round;
    EXPECT_TRUE(window->TrayFlashing());
    EXPECT_TRUE(trayShows("CALL")) << round;
    EXPECT_TRUE(trayShows("PHONE")) << round;
    player->setCommand(QStringLiteral("Close"));
  }
  click(node(call.key));
  window->cmdAccept->click();
  ASSERT_TRUE(plat::ui::waitFor([&] { return !window->TrayFlashing(); }, 5000));
  // Attended, the call stops the flashing: the mode's icon stays.
  EXPECT_FALSE(flash->isActive());
  EXPECT_EQ(window->uctlTray->icon().pixmap(32).toImage(), image("PHONE"));
  player->setCommand(QStringLiteral("Close"));
  plat::ui::pause(300);
  EXPECT_EQ(player->Mode(), plat::media::WaveDevice::ModeNotOpen);
}

TEST_F(CallHandling, PopUpOnlyFlashesWithoutSound) {
  execute(QStringLiteral("UPDATE Options SET InboundAlertPop = 0, InboundPop = -1"));
  load();
  ASSERT_EQ(hox::g_lngAlertMode, 4);
  window->tmrSignaling->setInterval(50);
  const Placed call = present();
  ASSERT_TRUE(plat::ui::waitFor([&] { return window->TrayFlashing(); }, 5000));
  plat::ui::pause(200);
  EXPECT_EQ(window->mmcSoundFX->Mode(), plat::media::WaveDevice::ModeNotOpen);
  server.hox().hangUp(call.number);
  ASSERT_TRUE(gone(call.key));
  EXPECT_TRUE(plat::ui::waitFor([&] { return !window->TrayFlashing(); }, 5000));
}

TEST_F(CallHandling, TheViewMenuOpensItsOwnWindowOnTheContactsAndThePhonebook) {
  load();
  hox::frmInteractive *view = window->View();
  EXPECT_EQ(view->objectName(), QStringLiteral("frmInteractiveView"));
  window->mnuPhoneBook->trigger();
  ASSERT_TRUE(view->isVisible());
  EXPECT_EQ(view->windowTitle(), QStringLiteral("Selvane Extensions"));
  EXPECT_EQ(view->lstSelection->count(), 5);
  EXPECT_EQ(view->cmdOK->text(), QStringLiteral("Done"));
  EXPECT_TRUE(view->cmdOK->isEnabled());
  EXPECT_TRUE(view->cmdCancel->isHidden());
  window->mnuContacts->trigger();
  ASSERT_TRUE(view->isVisible());
  EXPECT_EQ(view->windowTitle(), QStringLiteral("ACH Contacts"));
  EXPECT_EQ(view->lstSelection->item(0)->text(), QStringLiteral("Unknown Caller    "));
  // The transfer picker takes no view, nor the views' window a call.
  hox::frmInteractive *picker = window->Interactive();
  picker->DisplayExtensions();
  EXPECT_FALSE(picker->Prepared());
  view->cmdOK->click();
  EXPECT_FALSE(view->isVisible());
  EXPECT_FALSE(view->cmdCancel->isHidden());
  QTreeWidgetItem *call = hox::AddCallNode(window->tviewCalls, 7);
  view->TransferCall([](int, const QString &, const QString &) {}, hox::NodeKey(call),
                     hox::msgCASendCallToExtension, QStringLiteral("msgCASendCallToExtension"),
                     QStringLiteral("None"));
  EXPECT_FALSE(view->Prepared());
}

// A stored Data no message can carry (a hand-edited or imported configuration): the press is
// logged and refused, the call stays selectable and a good action still reaches it.
TEST_F(CallHandling, AnActionWhoseDataNoMessageCanCarryIsRefusedForThatPress) {
  action("Sep", "Transfer to Extension", QStringLiteral("10") + Sep + QStringLiteral("2"));
  action("Foreign", "Send To Menu", QStringLiteral("\u0141\u00f3d\u017a"));
  action("Ext", "Transfer to Extension", "102");
  button(1, "Sep");
  button(2, "Foreign");
  button(3, "Ext");
  load();
  const Placed call = present();
  ASSERT_FALSE(call.key.isEmpty());
  click(node(call.key));
  for (int refused : {1, 2}) {
    SCOPED_TRACE(refused);
    ASSERT_TRUE(window->cmdAction[refused]->isEnabled());
    window->cmdAction[refused]->click();
    plat::ui::pause(100);
    EXPECT_TRUE(window->isVisible());
    EXPECT_TRUE(plat::ui::MsgBoxRecorder::texts().isEmpty())
        << plat::ui::MsgBoxRecorder::texts().join('|').toStdString();
    EXPECT_TRUE(server.hox().call(call.number).received.isEmpty());
    ASSERT_NE(node(call.key), nullptr);
  }
  const QString log = todaysLog();
  EXPECT_TRUE(log.contains(QStringLiteral("Error processing cmdAction, Action: Transfer to "
                                          "Extension, the action's Data holds a character no "
                                          "message can carry; nothing was sent.")));
  EXPECT_TRUE(log.contains(QStringLiteral("Action: Send To Menu, the action's Data holds")))
      << log.toStdString();
  window->cmdAction[3]->click();
  ASSERT_TRUE(received(call.number, msg(4535, {"102", "greet.wav"})));
  ASSERT_TRUE(gone(call.key));
}

// A Null in Options (a hand-edited or imported database) takes what a new configuration holds,
// is logged and named once, and the window runs with it.
TEST_F(CallHandling, NullOptionsTakeTheValuesOfANewConfigurationAndTheWindowRuns) {
  execute(QStringLiteral("UPDATE Options SET NoAnswerTimeOut = NULL, HoldTimeOut = NULL, "
                         "CallRoutingMode = NULL, InboundAlertWav = NULL, AutoMin = NULL, "
                         "DNDAlertTimer = NULL"));
  load();
  EXPECT_EQ(hox::g_lngNoAnswerTimeOut, 30);
  EXPECT_EQ(hox::g_lngHoldTimeOut, 120);
  EXPECT_EQ(hox::g_lngDNDAlertTimer, 30);
  EXPECT_EQ(window->cboRouting->currentIndex(), 0);
  const QStringList named =
      plat::ui::MsgBoxRecorder::texts().filter(QStringLiteral("hold no value"));
  ASSERT_EQ(named.size(), 1) << plat::ui::MsgBoxRecorder::texts().join('|').toStdString();
  EXPECT_TRUE(named[0].endsWith(QStringLiteral(
      "HoldTimeOut, NoAnswerTimeOut, AutoMin, CallRoutingMode, InboundAlertWav, DNDAlertTimer")))
      << named[0].toStdString();
  EXPECT_TRUE(todaysLog().contains(QStringLiteral(
      "Options Column HoldTimeOut is Null, Using the Value of a New Configuration")));
  const Placed call = present();
  EXPECT_FALSE(call.key.isEmpty());
}

} // namespace

// The keyboard against the mouse in HoxClient's windows: every list and tree taken both ways with
// the same result, the Tab key round each window, and Enter kept for the menus while the focus is
// in the call window's menu bar.

#include "call_client/console/frmAbout.h"
#include "call_client/console/frmInteractive.h"
#include "call_client/console/frmMain.h"
#include "call_client/link/HoxMessages.h"
#include "call_client/link/frmConsole.h"
#include "call_client/link/frmLogin.h"
#include "call_client/link/frmWizard.h"
#include "call_client/link/modCallRecords.h"
#include "platform/ui/Events.h"
#include "platform/ui/MsgBox.h"
#include "tests/call_client/console/CallWindowFixture.h"
#include "tests/support/KeyboardReach.h"

#include <QApplication>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QTest>

#include <functional>

namespace {

using hoxtest::CallWindowFixture;
using suite::test::pressKey;

void measure(QWidget *window) {
  suite::test::expectKeyboardReach(window);
}

class Keyboard : public CallWindowFixture {
protected:
  void TearDown() override {
    if (window)
      window->close();
    CallWindowFixture::TearDown();
  }
};

TEST_F(Keyboard, EveryWindowActsTheSameByKeyboardAsByMouseAndTabReachesEveryControl) {
  struct Window {
    const char *name;
    std::function<void()> open;
  };
  const Window windows[] = {
      {"frmMain with calls",
       [this] {
         ASSERT_NE(openWindow(), nullptr);
         for (const char *number : {"6135550142", "6135550143", "6135550144"}) {
           QString key;
           presentCall(callFrom(QString::fromLatin1(number)), &key);
           ASSERT_FALSE(key.isEmpty());
         }
         // The audio module keeps the calls whatever a click or a key sends.
         server.hox().setAudioFault(sim::HoxFault::Silent);
         measure(window.get());
         server.hox().setAudioFault(sim::HoxFault::None);
       }},
      {"frmInteractive",
       [this] {
         if (!window) {
           ASSERT_NE(openWindow(), nullptr);
         }
         QTreeWidgetItem *node = hox::AddCallNode(window->tviewCalls, 7);
         hox::SetNodeBits(node, 16 | 8);
         hox::frmInteractive *picker = window->Interactive();
         picker->TransferCall([](int, const QString &, const QString &) {}, QStringLiteral("k7"),
                              hox::msgCASendCallToExtension, QStringLiteral("Desk"),
                              QStringLiteral("hello.wav"));
         ASSERT_TRUE(picker->Prepared());
         picker->show();
         plat::ui::doEvents();
         measure(picker);
         picker->hide();
       }},
      {"frmLogin",
       [] {
         hox::frmLogin login;
         ASSERT_TRUE(login.Form_Load());
         login.show();
         measure(&login);
       }},
      {"frmWizard",
       [] {
         hox::frmWizard wizard;
         wizard.show();
         measure(&wizard);
       }},
      {"frmAbout",
       [this] {
         hox::frmAbout about(window.get());
         about.show();
         measure(&about);
       }},
      {"frmConsole",
       [] {
         hox::frmConsole console;
         console.show();
         for (const char *line : {"one", "two", "three"})
           console.WriteConsoleLine(QString::fromLatin1(line), 0);
         measure(&console);
       }},
  };
  for (const Window &w : windows) {
    SCOPED_TRACE(w.name);
    plat::ui::MsgBoxRecorder::clear();
    w.open();
    EXPECT_TRUE(plat::ui::MsgBoxRecorder::texts().isEmpty())
        << plat::ui::MsgBoxRecorder::texts().join('\n').toStdString();
  }
}

// Alt puts the focus in the menu bar: Enter there opens the highlighted menu, and Accept Call
// is not pressed; back in the window's own controls Enter presses it again.
TEST_F(Keyboard, EnterInTheMenuBarOpensTheMenuAndAcceptsNoCall) {
  hox::frmMain *w = openWindow();
  ASSERT_NE(w, nullptr);
  QString key;
  const int call = presentCall(callFrom(QStringLiteral("6135550142")), &key);
  ASSERT_FALSE(key.isEmpty());
  server.hox().setAudioFault(sim::HoxFault::Silent);
  QApplication::setActiveWindow(w);
  ASSERT_TRUE(QTest::qWaitForWindowActive(w));
  w->tviewCalls->setFocus();
  w->tviewCalls->setCurrentItem(node(key));
  ASSERT_TRUE(w->cmdAccept->isEnabled());

  pressKey(Qt::Key_Alt);
  ASSERT_EQ(QApplication::focusWidget(), w->menuBar()) << "Alt does not reach the menu bar here";
  pressKey(Qt::Key_Return);
  plat::ui::pause(200);
  EXPECT_NE(QApplication::activePopupWidget(), nullptr);
  EXPECT_TRUE(server.hox().call(call).received.isEmpty());
  // Enter in the open menu is the menu's.
  if (QWidget *menu = QApplication::activePopupWidget())
    QTest::keyClick(menu, Qt::Key_Escape);
  pressKey(Qt::Key_Escape);
  plat::ui::pause(100);
  EXPECT_TRUE(server.hox().call(call).received.isEmpty());

  w->tviewCalls->setFocus();
  pressKey(Qt::Key_Return);
  EXPECT_TRUE(plat::ui::waitFor(
      [&] { return server.hox().call(call).received == QStringList{QStringLiteral("4500")}; },
      5000));
  server.hox().setAudioFault(sim::HoxFault::None);
  server.hox().hangUp(call);
}

} // namespace

// The keyboard against the mouse in TLX's windows: every list, tree and grid taken both ways with
// the same result, the Tab key round each window, and the navigation keys passed on by the
// master-list entry editor's priority box.

#include "DialogDriver.h"
#include "mailbox_editor/core/frmAbout.h"
#include "mailbox_editor/core/frmLogin.h"
#include "mailbox_editor/core/frmMain.h"
#include "mailbox_editor/core/frmWizard.h"
#include "mailbox_editor/core/modAdminLoaders.h"
#include "mailbox_editor/core/modEmailLoader.h"
#include "mailbox_editor/core/modGreetingLoader.h"
#include "mailbox_editor/core/modLoaderFamily.h"
#include "mailbox_editor/core/modLocatorLoader.h"
#include "mailbox_editor/core/modNotifyLoader.h"
#include "mailbox_editor/core/modTLXGlobals.h"
#include "mailbox_editor/email_admin/dlgEMailContacts.h"
#include "mailbox_editor/email_admin/dlgEMailResponses.h"
#include "mailbox_editor/email_admin/dlgEditSubscribers.h"
#include "mailbox_editor/email_admin/dlgMasterEmails.h"
#include "mailbox_editor/email_admin/dlgMyEmailAccounts.h"
#include "mailbox_editor/settings_dialogs/dlgAdvGreetings.h"
#include "mailbox_editor/settings_dialogs/dlgAdvNotify.h"
#include "mailbox_editor/settings_dialogs/dlgEditGreetings.h"
#include "mailbox_editor/settings_dialogs/dlgEditLocatorNumber.h"
#include "mailbox_editor/settings_dialogs/dlgEditLocatorRule.h"
#include "mailbox_editor/settings_dialogs/dlgEditName.h"
#include "mailbox_editor/settings_dialogs/dlgEditNotifyRule.h"
#include "mailbox_editor/settings_dialogs/dlgEditRule.h"
#include "mailbox_editor/settings_dialogs/dlgLocatorNumbers.h"
#include "mailbox_editor/settings_dialogs/dlgNotify.h"
#include "platform/ui/MsgBox.h"
#include "tests/support/KeyboardReach.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTreeWidget>

#include <functional>

namespace {

using namespace tlx;
using dialogs_test::control;
using dialogs_test::onModal;
using suite::test::pressKey;

// Hands the window to the shared keyboard check, which compares mouse and keyboard use of its
// lists, trees and grids and walks its Tab order; failures are reported there as test
// expectations.
void measure(QWidget *window) {
  suite::test::expectKeyboardReach(window);
}

// The qualified call runs QDialog's own done() without virtual dispatch, so any override in the
// dialog class is skipped and the window closes with Rejected. The static_cast is unchecked, so
// the window must really be a QDialog.
void closeWithoutCancel(QWidget *window) {
  static_cast<QDialog *>(window)->QDialog::done(QDialog::Rejected);
}

// Opens a dialog as its menu entry does (its own exec) and measures it once it is up.
template <typename D> void measureModal(const QString &name) {
  D dlg;
  // The handler has to be registered before exec(), because exec() blocks until the dialog closes.
  // The close inside the handler is what lets exec() return.
  onModal(name, [](QWidget *w) {
    measure(w);
    closeWithoutCancel(w);
  });
  dlg.exec();
}

// A list window and the editor its Edit button opens on the current row.
template <typename D> void measureWithChild(const QString &name, const QString &editor) {
  D dlg;
  // editor is captured by value because the handler runs later, inside exec(), after this call's
  // arguments could be gone.
  onModal(name, [editor](QWidget *list) {
    measure(list);
    // Registered before the Edit click, because the click opens the editor modally and does not
    // return until the editor closes.
    onModal(editor, [](QWidget *entry) {
      measure(entry);
      closeWithoutCancel(entry);
    });
    control<QPushButton>(list, QStringLiteral("btnEdit"))->click();
    // The list is closed only after its editor has closed, which ends the outer exec().
    closeWithoutCancel(list);
  });
  dlg.exec();
}

class Keyboard : public dialogs_test::DialogTest {
protected:
  // Logs in as mailbox 100 and raises gbAdministrator, which the subscriber and master-list
  // windows are opened under in these tests.
  void asAdministrator() {
    logIn(QStringLiteral("100"), QStringLiteral("9999"), QStringLiteral("ADA"),
          QStringLiteral("ADMIN"));
    gbAdministrator = true;
  }
  // Lowers gbAdministrator so a test that called asAdministrator leaves no administrator flag for
  // the next test.
  void TearDown() override {
    gbAdministrator = false;
    DialogTest::TearDown();
  }
};

TEST_F(Keyboard, EveryWindowActsTheSameByKeyboardAsByMouseAndTabReachesEveryControl) {
  // Stays set for the whole table, so every greeting window is built and measured with a sound
  // device present.
  gbSoundDevice = true;
  struct Window {
    const char *name;
    std::function<void()> open;
  };
  // Each entry builds its window inside its own lambda, so the window is destroyed before the next
  // entry starts. Entries that log in as administrator capture this to reach asAdministrator.
  const Window windows[] = {
      {"frmWizard",
       [] {
         frmWizard w;
         w.show();
         measure(&w);
       }},
      {"frmLogin",
       [] {
         frmLogin w;
         w.show();
         measure(&w);
       }},
      {"frmAbout",
       [] {
         frmAbout w;
         w.show();
         measure(&w);
       }},
      {"frmMain with every entry",
       [] {
         // Both flags are raised before frmMain is constructed so that all of its entries are
         // present. gbAdministrator is lowered again by the loop below.
         gbEmailReader = true;
         gbAdministrator = true;
         frmMain w;
         w.show();
         measure(&w);
         gbEmailReader = false;
       }},
      {"dlgEditName", [] { measureModal<dlgEditName>(QStringLiteral("dlgEditName")); }},
      {"dlgEditGreetings",
       [] {
         // An ASSERT inside a void lambda returns only from the lambda. A failed load therefore
         // skips this window, and the loop still goes on to the next one.
         ASSERT_TRUE(DSGetGreetings(LoaderView{}));
         dlgEditGreetings dlg;
         dlg.show();
         measure(&dlg);
       }},
      {"dlgPlayRecord",
       [] {
         ASSERT_TRUE(DSGetGreetings(LoaderView{}));
         dlgEditGreetings dlg;
         dlg.show();
         // The handler must be in place before Record opens dlgPlayRecord modally.
         onModal(QStringLiteral("dlgPlayRecord"), [](QWidget *w) {
           measure(w);
           closeWithoutCancel(w);
         });
         // The second option is picked before Record, which is the same order the waits tests use
         // to reach dlgPlayRecord.
         dlg.optSigOrStandard[1]->click();
         dlg.btnRecord->click();
       }},
      {"dlgAdvGreetings",
       [] {
         ASSERT_TRUE(DSGetGreetings(LoaderView{}));
         dlgAdvGreetings dlg;
         dlg.show();
         measure(&dlg);
       }},
      {"dlgEditRule",
       [] {
         ASSERT_TRUE(DSGetGreetings(LoaderView{}));
         dlgEditRule dlg;
         // Set before show(), so the rule editor comes up on greeting 1.
         dlg.enumGreeting = 1;
         dlg.show();
         measure(&dlg);
       }},
      {"dlgEditNotifyRule",
       [] {
         ASSERT_TRUE(DSGetUserNotifySettings(LoaderView{}));
         measureModal<dlgEditNotifyRule>(QStringLiteral("dlgEditNotifyRule"));
       }},
      {"dlgEditLocatorRule and dlgEditLocatorNumber",
       [] {
         ASSERT_TRUE(DSGetLocatorSettings(LoaderView{}));
         // The two editors run one after the other, each ending its own exec() through
         // closeWithoutCancel.
         measureModal<dlgEditLocatorRule>(QStringLiteral("dlgEditLocatorRule"));
         measureModal<dlgEditLocatorNumber>(QStringLiteral("dlgEditLocatorNumber"));
       }},
      {"dlgNotify",
       [] {
         ASSERT_TRUE(DSGetUserNotifySettings(LoaderView{}));
         measureModal<dlgNotify>(QStringLiteral("dlgNotify"));
       }},
      {"dlgAdvNotify",
       [] {
         ASSERT_TRUE(DSGetUserNotifySettings(LoaderView{}));
         measureModal<dlgAdvNotify>(QStringLiteral("dlgAdvNotify"));
       }},
      {"dlgLocatorNumbers",
       [] {
         ASSERT_TRUE(DSGetLocatorSettings(LoaderView{}));
         measureModal<dlgLocatorNumbers>(QStringLiteral("dlgLocatorNumbers"));
       }},
      {"dlgEMailContacts",
       [] {
         ASSERT_TRUE(DSGetEMailSettings(LoaderView{}));
         measureWithChild<dlgEMailContacts>(QStringLiteral("dlgEMailContacts"),
                                            QStringLiteral("dlgEmailContact"));
       }},
      {"dlgEMailResponses",
       [] {
         ASSERT_TRUE(DSGetEMailSettings(LoaderView{}));
         measureModal<dlgEMailResponses>(QStringLiteral("dlgEMailResponses"));
       }},
      {"dlgMyEmailAccounts",
       [] {
         ASSERT_TRUE(DSGetEMailSettings(LoaderView{}));
         measureWithChild<dlgMyEmailAccounts>(QStringLiteral("dlgMyEmailAccounts"),
                                              QStringLiteral("dlgMyEmailAccountEdit"));
       }},
      {"dlgEditSubscribers and dlgEditSubscriber",
       [this] {
         asAdministrator();
         ASSERT_TRUE(DSGetSubscribers(LoaderView{}));
         measureWithChild<dlgEditSubscribers>(QStringLiteral("dlgEditSubscribers"),
                                              QStringLiteral("dlgEditSubscriber"));
       }},
      {"dlgMasterEmails and dlgMasterEmail",
       [this] {
         asAdministrator();
         ASSERT_TRUE(DSGetEMailMasterList(LoaderView{}));
         measureWithChild<dlgMasterEmails>(QStringLiteral("dlgMasterEmails"),
                                           QStringLiteral("dlgMasterEmail"));
       }},
  };
  for (const Window &w : windows) {
    SCOPED_TRACE(w.name);
    // Cleared per window, so boxes() lists only the message boxes this window raised.
    plat::ui::MsgBoxRecorder::clear();
    w.open();
    // Opening and measuring a window must raise no message box. If one appears, its text is
    // printed with the failure.
    EXPECT_TRUE(boxes().isEmpty()) << boxes().join('\n').toStdString();
    // Logging back in as mailbox 101 after each entry, and lowering gbAdministrator, undo any
    // administrator login so the next window opens as an ordinary user.
    logIn(QStringLiteral("101"), QStringLiteral("1234"), QStringLiteral("JOHN"),
          QStringLiteral("SMITH"));
    gbAdministrator = false;
  }
}

// Arrow keys down the advanced greetings tree: the buttons follow the recording whose line is
// current, as a click on it makes them.
TEST_F(Keyboard, TheGreetingButtonsFollowTheArrowKeys) {
  gbSoundDevice = true;
  ASSERT_TRUE(DSGetGreetings(LoaderView{}));
  dlgAdvGreetings adv;
  adv.show();
  adv.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&adv));
  // Starts from a mouse click on N13, a line where Play is disabled. This makes the enabled state
  // seen after the arrow keys come from the keys themselves.
  dialogs_test::clickNode(adv.TreeView1, QStringLiteral("N13"));
  EXPECT_FALSE(adv.btnPlay->isEnabled());
  // Down from the internal greeting's lines to the first timed greeting, active on the server.
  while (adv.TreeView1->currentItem() != adv.Node(QStringLiteral("N1")))
    pressKey(Qt::Key_Down);
  EXPECT_TRUE(adv.btnPlay->isEnabled());
  EXPECT_TRUE(adv.btnErase->isEnabled());
  EXPECT_EQ(adv.btnToggleActive->text(), QStringLiteral("&Mark Inactive"));
  // Opened and into its lines, then on to the second, which has no recording.
  pressKey(Qt::Key_Right);
  pressKey(Qt::Key_Down);
  EXPECT_EQ(adv.TreeView1->currentItem(), adv.Node(QStringLiteral("N1C1")));
  EXPECT_EQ(adv.btnToggleActive->text(), QStringLiteral("&Mark Inactive"));
  while (adv.TreeView1->currentItem() != adv.Node(QStringLiteral("N2")))
    pressKey(Qt::Key_Down);
  // N2 has no recording, so Play, Erase and the toggle are all disabled, and the toggle text reads
  // Mark Active.
  EXPECT_FALSE(adv.btnPlay->isEnabled());
  EXPECT_FALSE(adv.btnErase->isEnabled());
  EXPECT_FALSE(adv.btnToggleActive->isEnabled());
  EXPECT_EQ(adv.btnToggleActive->text(), QStringLiteral("&Mark Active"));
}

// The priority box takes digits only, yet Tab, Shift+Tab, Enter and Escape do what they do in
// every other box.
TEST_F(Keyboard, ThePriorityBoxPassesTheNavigationKeysOn) {
  asAdministrator();
  struct Case {
    const char *name;
    int key;
    Qt::KeyboardModifiers modifiers;
    // Cases that keep the editor open carry result -1, which is never compared.
    const char *focusAfter; // the box the focus moves to; nullptr when the editor closes
    int result;
  };
  const Case cases[] = {
      {"Tab", Qt::Key_Tab, Qt::NoModifier, "txtEmailAddress", -1},
      {"Shift+Tab", Qt::Key_Backtab, Qt::ShiftModifier, "txtLastname", -1},
      {"Escape", Qt::Key_Escape, Qt::NoModifier, nullptr, QDialog::Rejected},
      {"Enter", Qt::Key_Return, Qt::NoModifier, nullptr, QDialog::Accepted},
  };
  ASSERT_TRUE(DSGetEMailMasterList(LoaderView{}));
  dlgMasterEmails dlg;
  onModal(QStringLiteral("dlgMasterEmails"), [&cases](QWidget *list) {
    for (const Case &c : cases) {
      SCOPED_TRACE(c.name);
      // Reset for every case, so a case whose editor stays open cannot reuse the result of the
      // case before it.
      int result = -1;
      onModal(QStringLiteral("dlgMasterEmail"), [&c, &result](QWidget *entry) {
        entry->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(entry));
        auto *priority = control<QLineEdit>(entry, QStringLiteral("txtPriorityNum"));
        priority->setFocus();
        priority->selectAll();
        // Typing "x7" over the selected text must leave "7". This shows the box refuses non-digits
        // before the navigation key is tried.
        QTest::keyClicks(priority, QStringLiteral("x7"));
        EXPECT_EQ(priority->text(), QStringLiteral("7"));
        pressKey(c.key, c.modifiers);
        if (c.focusAfter != nullptr) {
          EXPECT_TRUE(entry->isVisible());
          // Tab has to land on txtEmailAddress and Shift+Tab on txtLastname, both inside the same
          // editor.
          EXPECT_EQ(QApplication::focusWidget(), entry->findChild<QWidget *>(c.focusAfter));
          closeWithoutCancel(entry);
        } else {
          EXPECT_FALSE(entry->isVisible());
          // Read inside the handler, where entry is still in reach: Escape gives Rejected and
          // Enter gives Accepted.
          result = static_cast<QDialog *>(entry)->result();
        }
      });
      // A fresh dlgMasterEmail handler is registered for each case before this click opens the
      // editor.
      control<QPushButton>(list, QStringLiteral("btnEdit"))->click();
      if (c.focusAfter == nullptr) {
        // Only the cases that close the editor have a result to compare.
        EXPECT_EQ(result, c.result);
      }
    }
    closeWithoutCancel(list);
  });
  dlg.exec();
}

// Tab leaves each list window's grid for the window's next control, and Shift+Tab comes back.
TEST_F(Keyboard, TabLeavesEveryGrid) {
  // Tab must move focus out of the grid to another control in the same window, and Shift+Tab must
  // bring it straight back to the grid.
  const auto check = [](QWidget *w) {
    w->activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowActive(w));
    auto *grid = control<QAbstractItemView>(w, QStringLiteral("DataGrid1"));
    grid->setFocus();
    pressKey(Qt::Key_Tab);
    EXPECT_NE(QApplication::focusWidget(), grid);
    EXPECT_EQ(QApplication::focusWidget()->window(), w);
    pressKey(Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_EQ(QApplication::focusWidget(), grid);
    closeWithoutCancel(w);
  };
  {
    SCOPED_TRACE("dlgEMailContacts");
    ASSERT_TRUE(DSGetEMailSettings(LoaderView{}));
    dlgEMailContacts dlg;
    onModal(QStringLiteral("dlgEMailContacts"), check);
    dlg.exec();
  }
  // The subscriber and master-list windows below are loaded after logging in as administrator, as
  // in the first test.
  asAdministrator();
  {
    SCOPED_TRACE("dlgEditSubscribers");
    ASSERT_TRUE(DSGetSubscribers(LoaderView{}));
    dlgEditSubscribers dlg;
    onModal(QStringLiteral("dlgEditSubscribers"), check);
    dlg.exec();
  }
  {
    SCOPED_TRACE("dlgMasterEmails");
    ASSERT_TRUE(DSGetEMailMasterList(LoaderView{}));
    dlgMasterEmails dlg;
    onModal(QStringLiteral("dlgMasterEmails"), check);
    dlg.exec();
  }
}

// The checks see the faults they stand guard over: with the tree's key road to the buttons cut, the
// advanced greetings differ by keyboard; with Tab kept inside a grid, the window's other controls
// are missed.
TEST_F(Keyboard, TheChecksFindAPlantedFault) {
  gbSoundDevice = true;
  ASSERT_TRUE(DSGetGreetings(LoaderView{}));
  {
    dlgAdvGreetings adv;
    adv.show();
    // Passing a null method removes every connection from the tree's currentItemChanged to the
    // dialog. Keyboard moves then no longer update the buttons, although mouse clicks may still do
    // so.
    QObject::disconnect(adv.TreeView1, &QTreeWidget::currentItemChanged, &adv, nullptr);
    adv.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&adv));
    const QStringList differences = suite::test::mouseKeyboardDifferences(&adv);
    EXPECT_FALSE(differences.isEmpty());
    // The difference has to name btnToggleActive, the button whose text follows the current
    // greeting.
    EXPECT_TRUE(differences.join('\n').contains(QLatin1String("btnToggleActive")))
        << differences.join('\n').toStdString();
  }
  asAdministrator();
  ASSERT_TRUE(DSGetSubscribers(LoaderView{}));
  dlgEditSubscribers dlg;
  onModal(QStringLiteral("dlgEditSubscribers"), [](QWidget *w) {
    // With tab-key navigation on, Tab moves between the grid's cells instead of leaving it, so the
    // window's other controls are never reached.
    control<QAbstractItemView>(w, QStringLiteral("DataGrid1"))->setTabKeyNavigation(true);
    EXPECT_FALSE(suite::test::controlsTabMisses(w).isEmpty());
    closeWithoutCancel(w);
  });
  dlg.exec();
}

} // namespace

// The keyboard against the mouse in ZRKPlayer's windows: every list taken both ways with the same
// result, and the Tab key round each window.

#include "message_player/frmAbout.h"
#include "message_player/frmAttachText.h"
#include "message_player/frmConfig.h"
#include "message_player/frmMailboxList.h"
#include "message_player/frmProgress.h"
#include "platform/ui/MsgBox.h"
#include "tests/message_player/PlayerTestSupport.h"
#include "tests/support/KeyboardReach.h"
#include "tools/server_sim/MailStore.h"

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QToolBar>

#include <functional>

namespace {

using plat::ui::MsgBoxRecorder;

// Runs the keyboard-reach check over each ZRKPlayer window in turn against a simulated mail
// server, failing an entry if any message box was recorded while it was open. Each table entry
// opens and measures its window through a lambda; serve must run first so the server and mailbox
// 101 are ready. The main-window entries reset the previous window before starting a new one, and
// the mailbox list is measured from a modal hook set up before its opening action fires.
void measure(QWidget *window) {
  suite::test::expectKeyboardReach(window);
}

class Keyboard : public zrktest::PlayerWindowFixture {
protected:
  void serve() {
    startServer();
    useMailbox101();
    // ASSERT_TRUE ends the test at once if keepLastMessage reports failure, before any window
    // opens.
    ASSERT_TRUE(sim::MailStore::keepLastMessage(server.dataDir()));
  }
};

TEST_F(Keyboard, EveryWindowActsTheSameByKeyboardAsByMouseAndTabReachesEveryControl) {
  serve();
  struct Window {
    const char *name;
    std::function<void()> open;
  };
  const Window windows[] = {
      {"frmMain, a new message",
       [this] {
         zrk::frmMain &w = start(QString());
         measure(&w);
       }},
      {"frmMain, a received message",
       [this] {
         // Drops the window left by the previous entry so start builds a fresh one; this relies on
         // the table running in order.
         window.reset();
         // The demo message path is wrapped in double quotes before being passed to start.
         zrk::frmMain &w = start(QLatin1Char('"') + demoMessage() + QLatin1Char('"'));
         measure(&w);
       }},
      {"frmMailboxList",
       [this] {
         window.reset();
         zrk::frmMain &w = start(QString());
         w.txtOriginatorTo->setText(QStringLiteral("JOHN SMITH (101); MARY JONES (102)"));
         // The hook must be registered before the trigger, because the list opens modally;
         // clicking Cancel closes it so trigger can return.
         suite::test::onModal(QStringLiteral("frmMailboxList"), [](QWidget *list) {
           measure(list);
           static_cast<zrk::frmMailboxList *>(list)->cmdCancel->click();
         });
         QAction *to = w.Key(w.tlbTo, QStringLiteral("TO"));
         ASSERT_NE(to, nullptr);
         to->trigger();
         // Confirms the hook ran, since otherwise the list would never have been measured.
         EXPECT_TRUE(suite::test::allModalsSeen());
       }},
      {"frmConfig",
       [] {
         zrk::frmConfig dialog;
         dialog.show();
         measure(&dialog);
       }},
      {"frmAbout",
       [] {
         zrk::frmAbout dialog;
         dialog.show();
         measure(&dialog);
       }},
      {"frmProgress",
       [] {
         zrk::frmProgress progress;
         progress.ShowCancel();
         progress.show();
         measure(&progress);
       }},
      {"frmAttachText",
       [] {
         QString text;
         zrk::frmAttachText dialog(text);
         dialog.show();
         measure(&dialog);
       }},
  };
  for (const Window &w : windows) {
    SCOPED_TRACE(w.name);
    // Cleared per entry so each check sees only the boxes raised by its own window.
    MsgBoxRecorder::clear();
    w.open();
    EXPECT_TRUE(MsgBoxRecorder::texts().isEmpty())
        << MsgBoxRecorder::texts().join('\n').toStdString();
  }
}

} // namespace

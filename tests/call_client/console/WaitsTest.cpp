// The call window's waits x what a user does meanwhile (the window closed as a window manager
// does it, the same command again, a message box from a self-closing window), and message
// boxes raised while the About box, which closes itself when it stops being active, is up: no
// crash, nothing started or handed over twice, and the window works afterwards.

#include "call_client/console/frmAbout.h"
#include "call_client/link/HooksServer.h"
#include "call_client/link/clsClientHooks.h"
#include "call_client/link/clsIPPort.h"
#include "call_client/link/modConfigHooks.h"
#include "platform/ui/MsgBox.h"
#include "tests/call_client/console/CallWindowFixture.h"
#include "tests/support/WaitActions.h"

#include <QFile>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

using plat::ui::MsgBoxRecorder;
using suite::test::WaitAction;

class CallWindowWaits : public hoxtest::CallWindowFixture {
protected:
  void TearDown() override {
    suite::test::cancelModalWaits();
    hox::SetConfigProgramPath({});
    qunsetenv("HOX_STANDIN_OUT");
    CallWindowFixture::TearDown();
  }
  static QByteArray standInLines(const QString &path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
  }
};

TEST_F(CallWindowWaits, HoxConfigsStartSurvivesWhatTheUserDoesMeanwhile) {
  for (WaitAction action : {WaitAction::Close, WaitAction::Again, WaitAction::Box}) {
    SCOPED_TRACE(suite::test::waitActionName(action));
    MsgBoxRecorder::clear();
    ASSERT_NE(openWindow(), nullptr);
    window->show();
    hox::HooksServer own(QLatin1String(hox::kClientHooksName));
    own.userData = [] { return hox::clsClientHooks::UserData(); };
    own.windowLoaded = [] { return true; };
    ASSERT_TRUE(own.listen());
    const QString out = appFolder + QStringLiteral("/standin.txt");
    QFile::remove(out);
    qputenv("HOX_STANDIN_OUT", QFile::encodeName(out));
    hox::SetConfigProgramPath(QStringLiteral(HOX_STANDIN));

    // The user's close of the window is answered: exit rather than minimise.
    MsgBoxRecorder::answerTo(QStringLiteral("You have chosen to exit"), plat::ui::No);
    bool visibleAfterClose = false;
    auto answered = std::make_shared<bool>(false);
    hox::frmMain *w = window.get();
    QTimer::singleShot(0, w, [&, w, answered] {
      switch (action) {
      case WaitAction::Close:
        suite::test::closeAsWindowManager(w);
        visibleAfterClose = w->isVisible();
        break;
      case WaitAction::Again:
        QTest::keyClick(w->tviewCalls, Qt::Key_Space);
        w->mnuConfig->trigger();
        break;
      case WaitAction::Box:
        suite::test::boxFromSelfClosingWindow(w, answered);
        break;
      }
    });
    window->mnuConfig->trigger();
    ASSERT_TRUE(plat::ui::waitFor([&] { return standInLines(out).contains("UserData="); }, 10000));
    plat::ui::pause(300);

    EXPECT_EQ(standInLines(out).count("UserData="), 1) << "one HoxConfig, one hand-over";
    if (action == WaitAction::Close) {
      EXPECT_TRUE(visibleAfterClose) << "the close waits for HoxConfig's start";
      EXPECT_TRUE(plat::ui::waitFor([&] { return window->ProgramEnded(); }, 5000));
    } else {
      if (action == WaitAction::Box) {
        EXPECT_TRUE(*answered);
      }
      // Usable: the running HoxConfig is brought forward.
      EXPECT_FALSE(window->ProgramEnded());
      window->mnuConfig->trigger();
      EXPECT_TRUE(plat::ui::waitFor([&] { return standInLines(out).contains("Raise"); }, 5000));
      EXPECT_EQ(standInLines(out).count("UserData="), 1);
    }
    // Let the stand-in end before the next case.
    plat::ui::waitFor(
        [] { return !hox::ProgramWindowLoaded(QLatin1String(hox::kConfigHooksName)); }, 8000);
    window.reset();
  }
}

TEST_F(CallWindowWaits, ABoxWhileTheAboutBoxIsActiveLeavesTheProgramRunning) {
  const struct {
    const char *name;
    bool usurped; // a "Registration Usurped" box arriving, else the About box's own button
  } cases[] = {{"System Info...", false}, {"Registration Usurped", true}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    MsgBoxRecorder::clear();
    ASSERT_NE(openWindow(), nullptr);
    window->show();
    window->mnuAbout->trigger();
    QPointer<hox::frmAbout> about = window->findChild<hox::frmAbout *>();
    ASSERT_FALSE(about.isNull());
    about->activateWindow();
    ASSERT_TRUE(plat::ui::waitFor([&] { return about && about->isActiveWindow(); }, 5000));

    MsgBoxRecorder::setShowBoxes(true);
    QStringList seen;
    suite::test::onModal(QStringLiteral("MsgBox"), [&seen](QWidget *box) {
      seen << static_cast<QMessageBox *>(box)->text();
      static_cast<QMessageBox *>(box)->button(QMessageBox::Ok)->click();
    });
    if (c.usurped) {
      hoxtest::IdleSwitchboardWindow other;
      hox::clsIPPort taker(&other);
      MsgBoxRecorder::answerTo(QStringLiteral("This Extension is already Registered"),
                               plat::ui::Yes);
      taker.RegisterExtension();
      ASSERT_TRUE(plat::ui::waitFor([&] { return window->ProgramEnded(); }, 10000));
      EXPECT_EQ(seen, QStringList{QStringLiteral("Registration Usurped, Shutdown Initiated.")});
    } else {
      about->cmdSysInfo->click();
      EXPECT_EQ(seen,
                QStringList{QStringLiteral("System Information Is Unavailable At This Time")});
      // The program goes on: About again, and it closes as it should.
      EXPECT_FALSE(window->ProgramEnded());
      if (about)
        about->cmdOK->click();
      EXPECT_TRUE(plat::ui::waitFor([&] { return about.isNull(); }, 5000));
      window->mnuAbout->trigger();
      EXPECT_EQ(window->findChildren<hox::frmAbout *>().size(), 1);
      EXPECT_TRUE(server.hox().registration(QStringLiteral("101")).has_value());
    }
    EXPECT_TRUE(suite::test::allModalsSeen());
    MsgBoxRecorder::clear();
    window.reset();
  }
}

} // namespace

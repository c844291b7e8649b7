// The call window's and the login's waits x what a user does meanwhile (the window closed as a
// window manager does it or hidden in the tray, the same command again, Escape, a message box
// from a self-closing window), and message
// boxes raised while the About box, which closes itself when it stops being active, is up: no
// crash, nothing started or handed over twice, and the window works afterwards.

#include "call_client/console/frmAbout.h"
#include "call_client/console/frmInteractive.h"
#include "call_client/link/HooksServer.h"
#include "call_client/link/HoxMessages.h"
#include "call_client/link/clsClientHooks.h"
#include "call_client/link/clsIPPort.h"
#include "call_client/link/frmLogin.h"
#include "call_client/link/modConfigHooks.h"
#include "platform/db/Connection.h"
#include "platform/net/FtpControl.h"
#include "platform/ui/MsgBox.h"
#include "tests/call_client/console/CallWindowFixture.h"
#include "tests/support/HungPeers.h"
#include "tests/support/ShortTimeouts.h"
#include "tests/support/WaitActions.h"

#include <QFile>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTcpSocket>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

using plat::ui::MsgBoxRecorder;
using suite::test::SilentSwitchboard;
using suite::test::WaitAction;

class CallWindowWaits : public hoxtest::CallWindowFixture {
protected:
  static bool todaysLogHas(const char *text) {
    return hoxtest::todaysLog().contains(QLatin1String(text));
  }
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
    hox::HooksServer own{QLatin1String(hox::kClientHooksName)};
    own.userData = [] { return hox::clsClientHooks::UserData(); };
    own.windowLoaded = [] { return true; };
    ASSERT_TRUE(own.listen());
    const QString out = appFolder + QStringLiteral("/standin.txt");
    QFile::remove(out);
    qputenv("HOX_STANDIN_OUT", QFile::encodeName(out));
    hox::SetConfigProgramPath(QStringLiteral(HOX_STANDIN));

    // The user's close of the window is answered: exit rather than minimise.
    MsgBoxRecorder::answerTo(QStringLiteral("You have chosen to exit"), plat::ui::No);
    const auto acted = std::make_shared<suite::test::WaitActionState>();
    hox::frmMain *w = window.get();
    const auto again = [w] {
      QTest::keyClick(w->tviewCalls, Qt::Key_Space);
      w->mnuConfig->trigger();
    };
    QTimer::singleShot(0, w, suite::test::actionOn(action, w, again, acted));
    window->mnuConfig->trigger();
    ASSERT_TRUE(plat::ui::waitFor([&] { return standInLines(out).contains("UserData="); }, 10000));
    plat::ui::pause(300);

    EXPECT_EQ(standInLines(out).count("UserData="), 1) << "one HoxConfig, one hand-over";
    if (action == WaitAction::Close) {
      EXPECT_TRUE(acted->visibleAfterClose) << "the close waits for HoxConfig's start";
      EXPECT_TRUE(plat::ui::waitFor([&] { return window->ProgramEnded(); }, 5000));
    } else {
      if (action == WaitAction::Box) {
        EXPECT_TRUE(*acted->answered);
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

// The switchboard link is lost and its reconnect goes to a host that does not answer: the
// attempt waits up to its deadline (15 s as shipped) in the background. Meanwhile the contacts
// and extensions views and the menus take the user's input as at any time: a view's Done closes
// it, the menu bar opens its menus. Once the host answers again the link registers.
TEST_F(CallWindowWaits, AReconnectToASilentSwitchboardLeavesThePickersAndMenusLive) {
  ASSERT_NE(openWindow(), nullptr);
  window->show();
  SilentSwitchboard silent;
  ASSERT_TRUE(silent.silent()) << "the system completed every connection";
  hox::frmMain *w = window.get();
  hox::frmInteractive *picker = w->View();
  // The contacts view is open when the link is lost.
  w->mnuContacts->trigger();
  ASSERT_TRUE(plat::ui::waitFor([&] { return picker->isVisible(); }, 5000));
  const int switchboardPort = hox::g_lngSBPort;
  hox::g_lngSBPort = silent.port();
  w->IPPort()->ConnectDeadlineMs = 60000; // ended by the host's close below, not by time
  w->IPPort()->ReconnectIntervalMs = 50;
  const auto attempting = [&] { return w->IPPort()->State() == hox::LinkState::Connecting; };
  // What the user does runs inside the attempt's wait (the reconnect timer's handler), from a
  // timer polled there.
  bool acted = false;
  const auto actions = [&] {
    acted = true;
    // The open view's Done.
    EXPECT_FALSE(plat::ui::WaitGuard::refusesInput(picker->cmdOK));
    picker->activateWindow();
    QTest::mouseClick(picker->cmdOK, Qt::LeftButton);
    EXPECT_TRUE(plat::ui::waitFor([&] { return !picker->isVisible(); }, 5000))
        << "Done closes the view during the attempt";
    EXPECT_TRUE(attempting());

    // The menu bar: View, Selvane Phonebook, then its Done.
    w->activateWindow();
    EXPECT_FALSE(plat::ui::WaitGuard::refusesInput(w->menuBar()));
    QTest::mouseClick(w->menuBar(), Qt::LeftButton, {},
                      w->menuBar()->actionGeometry(w->mnuView->menuAction()).center());
    EXPECT_TRUE(plat::ui::waitFor([&] { return w->mnuView->isVisible(); }, 5000))
        << "the menu opens during the attempt";
    QTest::mouseClick(w->mnuView, Qt::LeftButton, {},
                      w->mnuView->actionGeometry(w->mnuPhoneBook).center());
    EXPECT_TRUE(plat::ui::waitFor([&] { return picker->isVisible(); }, 5000))
        << "the menu's command runs during the attempt";
    EXPECT_EQ(picker->windowTitle(), QStringLiteral("Selvane Extensions"));
    picker->activateWindow();
    QTest::mouseClick(picker->cmdOK, Qt::LeftButton);
    EXPECT_TRUE(plat::ui::waitFor([&] { return !picker->isVisible(); }, 5000));
    EXPECT_TRUE(attempting());

    // The host answers again: the attempt ends, the next one registers.
    hox::g_lngSBPort = switchboardPort;
    silent.close();
  };
  QTimer poll;
  QObject::connect(&poll, &QTimer::timeout, &poll, [&] {
    if (!acted && attempting()) {
      poll.stop();
      actions();
    }
  });
  poll.start(10);
  server.hox().dropSwitchboardConnections();
  ASSERT_TRUE(plat::ui::waitFor([&] { return acted; }, 10000)) << "the attempt started";
  EXPECT_TRUE(plat::ui::waitFor([&] { return w->IPPort()->PortStatus() == 2; }, 20000));
  EXPECT_FALSE(w->ProgramEnded());
}

// The call window's downloads from the data service under its close and a message box: the
// system database at load, and a caller's recorded name, which the audio module's message
// starts. The same command again has no row: neither download is started by a command. A close
// ends the program only once the download is over; a load that gets no database ends it with
// its one message; a call stays in the tree.
TEST_F(CallWindowWaits, TheDownloadsSurviveWhatTheUserDoesMeanwhile) {
  const struct {
    const char *name;
    bool atLoad; // the system database, downloaded while the window loads
  } downloads[] = {{"caller's recorded name", false}, {"system database at load", true}};
  for (const auto &download : downloads) {
    for (WaitAction action :
         {WaitAction::Close, WaitAction::Box, WaitAction::CloseHidden, WaitAction::Other}) {
      // The program's own close of a window hidden in the tray ("Registration Usurped") is
      // carried out too, and the call buttons, which touch nothing of the name, stay live; at
      // load the window is not shown yet.
      if (download.atLoad && (action == WaitAction::CloseHidden || action == WaitAction::Other))
        continue;
      SCOPED_TRACE(std::string(download.name) + ", " + suite::test::waitActionName(action));
      MsgBoxRecorder::clear();
      QString key;
      int n = 0;
      if (download.atLoad) {
        window = std::make_unique<hox::frmMain>();
      } else {
        ASSERT_NE(openWindow(), nullptr);
        window->show();
        n = presentCall(callFrom(QStringLiteral("6135550142")), &key);
        ASSERT_FALSE(key.isEmpty());
      }
      // The short time-out covers only the download under test: the window's own load (its
      // system database, before a call's name) has the shipped one, so a loaded machine does not
      // fail it.
      const suite::test::ShortTimeouts<plat::net::FtpControl> shortTimeouts(2);
      server.clearTranscript();
      server.setSilentFrom(QStringLiteral("RETR"));
      MsgBoxRecorder::answerTo(QStringLiteral("You have chosen to exit"), plat::ui::No);
      // Only a close and a box: there is no command to press again.
      bool callButtonsLive = false;
      const auto acted = suite::test::actWhenSeen(
          server, QStringLiteral("ftp"), QStringLiteral("RETR"), action, window.get(), [&] {
            callButtonsLive = window->isEnabled() && window->tviewCalls->isEnabled() &&
                              window->cmdAccept->isEnabled();
          });
      if (download.atLoad) {
        // Nothing shows before the load ends but the tray icon; the load gives up after the
        // time-out.
        window->Form_Load();
      } else {
        server.hox().send(
            n, hox::BuildMessage(hox::msgACCallerName, {QStringLiteral("\\Names\\Call17.vox")}));
        ASSERT_TRUE(plat::ui::waitFor([&] { return acted->fired; }, 10000));
        // The download gives up after the time-out; the call's line says so.
        ASSERT_TRUE(plat::ui::waitFor(
            [&] {
              return window->ProgramEnded() ||
                     todaysLogHas("Failed to Download Caller's Recorded Name");
            },
            15000));
      }
      plat::ui::pause(300);
      server.clearFaults();
      ASSERT_TRUE(acted->fired);
      EXPECT_EQ(suite::test::linesSeen(server, QStringLiteral("ftp"), QStringLiteral("RETR")), 1);
      if (action == WaitAction::Box) {
        EXPECT_TRUE(*acted->answered);
      }
      if (download.atLoad) {
        // A close cuts the download short: the program ends with no box for the interruption.
        EXPECT_EQ(MsgBoxRecorder::texts().filter(QStringLiteral("Application Error")).size(),
                  action == WaitAction::Close ? 0 : 1)
            << MsgBoxRecorder::texts().join('|').toStdString();
        EXPECT_TRUE(plat::ui::waitFor([&] { return window->ProgramEnded(); }, 5000));
      } else if (action == WaitAction::Close) {
        EXPECT_TRUE(acted->visibleAfterClose) << "the close waits for the download";
        EXPECT_TRUE(plat::ui::waitFor([&] { return window->ProgramEnded(); }, 5000));
      } else if (action == WaitAction::Other) {
        EXPECT_TRUE(callButtonsLive) << "the call window's commands stay live meanwhile";
        EXPECT_FALSE(window->ProgramEnded());
        EXPECT_NE(hox::FindCallNode(window->tviewCalls, key), nullptr);
      } else if (action == WaitAction::CloseHidden) {
        EXPECT_TRUE(plat::ui::waitFor([&] { return window->ProgramEnded(); }, 5000))
            << "the held close of the hidden window is carried out";
      } else {
        EXPECT_FALSE(window->ProgramEnded());
        EXPECT_NE(hox::FindCallNode(window->tviewCalls, key), nullptr);
      }
      window.reset();
    }
  }
}

// The login's check with the data service (an FTP exchange with events flowing, after the
// switchboard took the login) against a data service silent after the log-on, under a close,
// Login again and Escape: Login again does nothing, the check fails with its one message and the
// window stays to try again; Escape leaves the check at once with no box, the window waiting for
// the next Login; a close cuts the check short and the window goes within a second with no box.
// Nothing of the login reaches Options either way.
TEST_F(CallWindowWaits, TheLoginsDataServiceCheckSurvivesWhatTheUserDoesMeanwhile) {
  const suite::test::ShortTimeouts<plat::net::FtpControl> shortTimeouts(2);
  const auto options = [] {
    plat::db::Connection cn;
    cn.open(hox::g_strConfigDB);
    auto rs = cn.openRecordset(QStringLiteral("SELECT * FROM Options"));
    QStringList values;
    for (int i = 0; i < rs.fieldCount(); ++i)
      values << rs.field(i).toString();
    return values;
  };
  const QStringList before = options();
  const QString address = QStringLiteral("127.0.0.1:%1").arg(server.udpPort());
  for (WaitAction action : {WaitAction::Close, WaitAction::Again, WaitAction::Other}) {
    SCOPED_TRACE(action == WaitAction::Other ? "Escape" : suite::test::waitActionName(action));
    MsgBoxRecorder::clear();
    hox::g_bLoggedIn = false;
    hox::frmLogin login;
    ASSERT_TRUE(login.Form_Load());
    login.Timer1->setInterval(1000); // 10 s as shipped
    login.show();
    login.txtExtension->setText(QStringLiteral("101"));
    login.txtPassword->setText(QStringLiteral("1234"));
    login.txtIPAddress->setText(address);
    server.clearTranscript();
    server.setSilentAfterLogon(true);
    const auto acted = suite::test::actWhenSeen(server, QStringLiteral("ftp"),
                                                QStringLiteral("PASS"), action, &login, [&] {
                                                  if (action == WaitAction::Other)
                                                    QTest::keyClick(&login, Qt::Key_Escape);
                                                  else
                                                    login.cmdLogin->click();
                                                });
    login.cmdLogin->click();
    const qint64 sinceClose = acted->closedAt.isValid() ? acted->closedAt.elapsed() : -1;
    plat::ui::pause(300);
    server.clearFaults();

    ASSERT_TRUE(acted->fired);
    EXPECT_EQ(suite::test::linesSeen(server, QStringLiteral("ftp"), QStringLiteral("USER")), 1)
        << "one check";
    EXPECT_FALSE(hox::g_bLoggedIn);
    EXPECT_EQ(options(), before) << "nothing of the login stored";
    const QStringList texts = MsgBoxRecorder::texts();
    if (action == WaitAction::Close) {
      EXPECT_TRUE(acted->visibleAfterClose) << "the close waits for the check";
      EXPECT_GE(sinceClose, 0);
      EXPECT_LT(sinceClose, 1000) << "and cuts it short";
      EXPECT_FALSE(login.isVisible());
      EXPECT_TRUE(texts.isEmpty()) << texts.join('|').toStdString();
      continue;
    }
    ASSERT_TRUE(login.isVisible()) << "the window stays to try again";
    if (action == WaitAction::Other) {
      EXPECT_TRUE(texts.isEmpty()) << texts.join('|').toStdString();
      EXPECT_EQ(login.StatusText(), QStringLiteral("Waiting for Login Command"));
    } else {
      ASSERT_EQ(texts.size(), 1) << texts.join('|').toStdString();
      EXPECT_TRUE(texts[0].startsWith(QLatin1String("DataServer is Not Responding")));
    }
    EXPECT_TRUE(login.cmdLogin->isEnabled());
    EXPECT_EQ(login.txtExtension->text(), QStringLiteral("101"));
  }
}

} // namespace

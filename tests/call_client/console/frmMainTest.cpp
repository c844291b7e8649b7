// The call window's load, registration and unload against the simulator.

#include "call_client/console/frmMain.h"
#include "call_client/console/frmAbout.h"
#include "call_client/link/modMisc.h"
#include "platform/media/WaveDeviceCount.h"
#include "platform/ui/Events.h"
#include "platform/ui/Twips.h"
#include "tests/call_client/console/CallWindowFixture.h"

#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QScopeGuard>
#include <QTimer>

namespace {

// The tests below hold a window of their own for its whole life; the fixture's stays empty.
class CallWindow : public hoxtest::CallWindowFixture {
protected:
  void label(int number, const QString &text) {
    execute(QStringLiteral("UPDATE Buttons SET Label = ? WHERE Number = ?"), {text, number});
  }
};

TEST_F(CallWindow, LoadsRegistersAndUnloads) {
  label(1, QStringLiteral("Voice Mail"));
  label(6, QStringLiteral("Reception"));
  hox::SetLoggingDetail(2);
  {
    hox::frmMain window;
    ASSERT_TRUE(window.Form_Load());
    EXPECT_EQ(window.windowTitle(), QStringLiteral("Hoxline"));
    EXPECT_TRUE(window.isVisible());
    EXPECT_EQ(window.findChild<QPushButton *>(QStringLiteral("cmdAction1"))->text(),
              QStringLiteral("Voice Mail"));
    EXPECT_EQ(window.width(), plat::ui::twipsToPixelsX(7230));
    EXPECT_EQ(hox::g_lngMailbox, 101);
    EXPECT_EQ(hox::g_rsActions.field(QStringLiteral("Data")).toString(), QStringLiteral("101"));
    EXPECT_EQ(hox::g_lngDaemonPort, int(server.udpPort()) + 1);
    ASSERT_TRUE(plat::ui::waitFor([&] { return window.ListenerCreated(); }, 10000));
    EXPECT_EQ(window.findChild<QLabel *>(QStringLiteral("Status"))->text(),
              QStringLiteral("Status: Registered"));
    EXPECT_TRUE(server.hox().registration(QStringLiteral("101")).has_value());
    hoxtest::SavePicture(&window);
    window.move(120, 80);
    window.close();
    EXPECT_TRUE(window.ProgramEnded());
  }
  // The first action's mailbox stays in memory; the level and position are written.
  plat::db::Connection cn;
  cn.open(hox::g_strConfigDB);
  auto actions = cn.openRecordset(QStringLiteral("Actions"));
  EXPECT_EQ(actions.field(QStringLiteral("Data")).toString(), QStringLiteral(" "));
  EXPECT_EQ(option(QStringLiteral("LoggingDetail")).toInt(), 2);
  auto positions = cn.openRecordset(QStringLiteral("Positions"));
  EXPECT_GT(positions.field(QStringLiteral("frmMainLeft")).toDouble(), 0);
  EXPECT_TRUE(plat::ui::waitFor(
      [&] { return !server.hox().registration(QStringLiteral("101")).has_value(); }, 5000));
}

TEST_F(CallWindow, AUsurpedRegistrationEndsTheProgram) {
  hox::frmMain window;
  ASSERT_TRUE(window.Form_Load());
  ASSERT_TRUE(plat::ui::waitFor([&] { return window.ListenerCreated(); }, 10000));
  // Another workstation takes the extension over.
  hoxtest::IdleSwitchboardWindow other;
  hox::clsIPPort taker(&other);
  plat::ui::MsgBoxRecorder::answerNext(plat::ui::Yes);
  taker.RegisterExtension();
  ASSERT_TRUE(plat::ui::waitFor([&] { return window.ProgramEnded(); }, 10000));
  EXPECT_TRUE(plat::ui::MsgBoxRecorder::texts().contains(
      QStringLiteral("Registration Usurped, Shutdown Initiated.")));
}

// The switchboard link drops while "Extension In Use" is open; No then ends the program, with no
// reconnection left armed.
TEST_F(CallWindow, NoToExtensionInUseEndsTheProgramAfterTheLinkDropped) {
  // Another workstation holds the extension.
  setProgramLogin();
  hoxtest::IdleSwitchboardWindow other;
  hox::clsIPPort holder(&other);
  holder.RegisterExtension();
  ASSERT_TRUE(plat::ui::waitFor([&] { return holder.PortStatus() == 2; }, 10000));
  hox::frmMain window;
  bool asked = false;
  bool dropped = false;
  plat::ui::MsgBoxRecorder::setShowBoxes(true);
  suite::test::onModal(QStringLiteral("MsgBox"), [&](QWidget *box) {
    asked = box->windowTitle() == QStringLiteral("Extension In Use");
    server.hox().dropSwitchboardConnections();
    auto *status = window.findChild<QLabel *>(QStringLiteral("Status"));
    dropped = plat::ui::waitFor(
        [&] { return status->text() == QStringLiteral("Status: Disconnected"); }, 5000);
    static_cast<QMessageBox *>(box)->button(QMessageBox::No)->click();
  });
  ASSERT_TRUE(window.Form_Load());
  ASSERT_TRUE(plat::ui::waitFor([&] { return window.ProgramEnded(); }, 10000));
  EXPECT_TRUE(asked);
  EXPECT_TRUE(dropped);
  EXPECT_FALSE(window.tmrReconnect->isActive());
  const QString log = hoxtest::todaysLog();
  EXPECT_TRUE(log.contains(QLatin1String("User Initiated Shutdown")));
  EXPECT_FALSE(log.contains(QLatin1String("msgCSRegistrationOverride")));
}

int inUseQuestions() {
  int count = 0;
  for (const auto &box : plat::ui::MsgBoxRecorder::shown())
    count += box.title == QStringLiteral("Extension In Use") ? 1 : 0;
  return count;
}

// While "Extension In Use" is open the switchboard sends one status update and drops the link;
// both wait behind the question. Yes then finds the link gone: the loss is logged and shown, and
// the retry registers.
TEST_F(CallWindow, YesToExtensionInUseAfterAStatusUpdateAndADropRetries) {
  // The switchboard answers the registration with 3040 and one status update.
  server.hox().setFloodLimit(8);
  server.hox().setSwitchboardFault(sim::HoxFault::Flood);
  hox::frmMain window;
  auto *status = window.findChild<QLabel *>(QStringLiteral("Status"));
  bool held = false;
  QString afterYes;
  plat::ui::MsgBoxRecorder::setShowBoxes(true);
  suite::test::onModal(QStringLiteral("MsgBox"), [&](QWidget *box) {
    window.IPPort()->ReconnectIntervalMs = 200;
    held = plat::ui::waitFor([&] { return server.hox().switchboardFlood().finished; }, 10000);
    server.hox().setSwitchboardFault(sim::HoxFault::None);
    server.hox().dropSwitchboardConnections();
    held = held && plat::ui::waitFor([&] { return !window.IPPort()->LinkStands(); }, 5000);
    // What the status bar says once the answer has been handled.
    QTimer::singleShot(0, &window, [&] { afterYes = status->text(); });
    static_cast<QMessageBox *>(box)->button(QMessageBox::Yes)->click();
  });
  ASSERT_TRUE(window.Form_Load());
  ASSERT_TRUE(plat::ui::waitFor([&] { return window.ListenerCreated(); }, 20000));
  EXPECT_TRUE(held);
  EXPECT_EQ(afterYes, QStringLiteral("Status: Disconnected"));
  EXPECT_EQ(status->text(), QStringLiteral("Status: Registered"));
  EXPECT_EQ(window.IPPort()->PortStatus(), 2);
  EXPECT_EQ(inUseQuestions(), 1);
  const QString log = hoxtest::todaysLog();
  EXPECT_EQ(log.count(QLatin1String("Network Error, Switchboard Not Available")), 1);
  // Nothing was sent on the link that had gone.
  EXPECT_FALSE(log.contains(QLatin1String("msgCSRegistrationOverride")));
  EXPECT_FALSE(log.contains(QLatin1String("Network Error Sending Message")));
  EXPECT_TRUE(server.hox().registration(QStringLiteral("101")).has_value());
}

// The link drops while "Extension In Use" is open and the reconnect timer runs meanwhile: it
// connects nothing and asks nothing again; No then ends the program, never registered here.
TEST_F(CallWindow, TheReconnectTimerAsksNothingWhileExtensionInUseIsOpen) {
  server.hox().setFloodLimit(0);
  server.hox().setSwitchboardFault(sim::HoxFault::Flood);
  hox::frmMain window;
  auto *status = window.findChild<QLabel *>(QStringLiteral("Status"));
  bool dropped = false;
  int tries = 0;
  plat::ui::MsgBoxRecorder::setShowBoxes(true);
  suite::test::onModal(QStringLiteral("MsgBox"), [&](QWidget *box) {
    window.IPPort()->ReconnectIntervalMs = 50;
    server.hox().setSwitchboardFault(sim::HoxFault::None);
    QObject::connect(window.tmrReconnect, &QTimer::timeout, &window, [&] { ++tries; });
    server.hox().dropSwitchboardConnections();
    dropped = plat::ui::waitFor(
        [&] { return status->text() == QStringLiteral("Status: Disconnected"); }, 5000);
    plat::ui::waitFor([&] { return tries >= 5; }, 10000);
    static_cast<QMessageBox *>(box)->button(QMessageBox::No)->click();
  });
  ASSERT_TRUE(window.Form_Load());
  ASSERT_TRUE(plat::ui::waitFor([&] { return window.ProgramEnded(); }, 20000));
  EXPECT_TRUE(dropped);
  EXPECT_GE(tries, 5);
  EXPECT_EQ(inUseQuestions(), 1);
  EXPECT_FALSE(window.tmrReconnect->isActive());
  EXPECT_FALSE(server.hox().registration(QStringLiteral("101")).has_value());
  const QString log = hoxtest::todaysLog();
  EXPECT_EQ(log.count(QLatin1String("Connected to Switchboard, IP Address")), 1);
  EXPECT_EQ(log.count(QLatin1String("Network Error, Switchboard Not Available")), 1);
  EXPECT_EQ(log.count(QLatin1String("User Initiated Shutdown")), 1);
}

TEST_F(CallWindow, AFailingDataServiceEndsTheLoadWithTheDelayedExit) {
  execute(QStringLiteral("UPDATE Positions SET frmMainLeft = 300, frmMainTop = 200"));
  server.setRefuseLogin(true);
  hox::SetKillAppDelayMs(50);
  hox::frmMain window;
  window.Form_Load();
  EXPECT_FALSE(window.isVisible());
  const QStringList texts = plat::ui::MsgBoxRecorder::texts();
  ASSERT_EQ(texts.size(), 1);
  EXPECT_TRUE(texts.first().startsWith(QLatin1String("Application Error!")))
      << texts.first().toStdString();
  EXPECT_TRUE(plat::ui::waitFor([&] { return window.ProgramEnded(); }, 5000));
  hox::SetKillAppDelayMs(3000);
  // The window was never shown: its stored place stays.
  plat::db::Connection cn;
  cn.open(hox::g_strConfigDB);
  auto positions = cn.openRecordset(QStringLiteral("Positions"));
  EXPECT_EQ(positions.field(QStringLiteral("frmMainLeft")).toInt(), 300);
  EXPECT_EQ(positions.field(QStringLiteral("frmMainTop")).toInt(), 200);
}

// Without a sound device (the test removes it, whatever the machine has) the load says so in its
// "Missing Sound Device" box, logs it, and goes on: the window registers and listens.
TEST_F(CallWindow, WithoutASoundDeviceTheLoadSaysSoAndGoesOn) {
  plat::media::setNullDevicesPresent(false);
  const auto restore = qScopeGuard([] { plat::media::setNullDevicesPresent(true); });
  ASSERT_EQ(plat::media::waveOutDeviceCount(), 0);
  hox::frmMain *window = openWindow();
  ASSERT_NE(window, nullptr) << plat::ui::MsgBoxRecorder::texts().join('|').toStdString();
  EXPECT_TRUE(window->isVisible());
  EXPECT_FALSE(hox::g_bSoundDevice);
  ASSERT_EQ(plat::ui::MsgBoxRecorder::shown().size(), 1);
  const auto box = plat::ui::MsgBoxRecorder::shown().first();
  EXPECT_EQ(box.title, QStringLiteral("Missing Sound Device"));
  EXPECT_EQ(box.text, QStringLiteral("No sound board is installed on this computer.\r\nYou can not "
                                     "play sound effects or listen to recorded caller names."));
  EXPECT_EQ(box.flags, plat::ui::Question);
  EXPECT_TRUE(
      hoxtest::todaysLog().contains(QLatin1String("System could not find a WAV Sound Device")));
  EXPECT_TRUE(server.hox().registration(QStringLiteral("101")).has_value());
}

TEST_F(CallWindow, HelpAboutShowsABoxThatGoesWhenClosed) {
  ASSERT_NE(openWindow(), nullptr);
  window->mnuAbout->trigger();
  QPointer<hox::frmAbout> about = window->findChild<hox::frmAbout *>();
  ASSERT_FALSE(about.isNull());
  EXPECT_TRUE(about->isVisible());
  EXPECT_EQ(about->windowTitle(), QStringLiteral("About HOX Client"));
  EXPECT_EQ(about->lblTitle->text(), QStringLiteral("HOX Client"));
  // The build is the last field of the project's version.
  EXPECT_EQ(about->lblVersion->text(),
            QStringLiteral("Build: ") +
                QStringLiteral(HOX_PROJECT_VERSION).section(QLatin1Char('.'), -1));
  hoxtest::SavePicture(about);
  about->findChild<QPushButton *>(QStringLiteral("cmdSysInfo"))->click();
  EXPECT_EQ(plat::ui::MsgBoxRecorder::texts(),
            QStringList{QStringLiteral("System Information Is Unavailable At This Time")});
  if (!about.isNull())
    about->findChild<QPushButton *>(QStringLiteral("cmdOK"))->click();
  // Closed, the box is gone; the next About makes a new one.
  EXPECT_TRUE(plat::ui::waitFor([&] { return about.isNull(); }, 5000));
  window->mnuAbout->trigger();
  EXPECT_EQ(window->findChildren<hox::frmAbout *>().size(), 1);
}

} // namespace

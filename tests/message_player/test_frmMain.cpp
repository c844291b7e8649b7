// The main window: the three start modes, a received message shown, and its marking on the
// simulator's POP service.
#include "message_player/General.h"
#include "message_player/frmMain.h"
#include "platform/ui/MsgBox.h"
#include "tests/message_player/PlayerTestSupport.h"
#include "tools/server_sim/MailStore.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QToolBar>

#include <gtest/gtest.h>

namespace {

using plat::ui::MsgBoxRecorder;
using zrk::frmMain;
using Mode = frmMain::StartMode;

using MainWindow = zrktest::PlayerWindowFixture;

TEST_F(MainWindow, CommandLineModes) {
  const QString message = dir + QStringLiteral("/a message.ZRK");
  zrktest::writeMessage(message, {}, {}, {}, 0, QStringLiteral("x"));
  const QString missing = dir + QStringLiteral("/missing.ZRK");
  // A file whose relative name starts like the switch still opens.
  QDir::setCurrent(dir);
  zrktest::writeMessage(dir + QStringLiteral("/\\Cmsg.ZRK"), {}, {}, {}, 0, QStringLiteral("x"));
  struct Case {
    QString line;
    Mode mode;
  };
  const Case cases[] = {
      {QStringLiteral("/C"), Mode::Configuration},
      {QStringLiteral("/c"), Mode::Configuration},
      {QStringLiteral("\\C"), Mode::Configuration},
      {QStringLiteral("\\c"), Mode::Configuration},
      {QStringLiteral("/cdrom/none.ZRK"), Mode::Configuration},
      {QStringLiteral("\"/C\""), Mode::Originate},
      {QString(), Mode::Originate},
      {missing, Mode::Originate},
      {message, Mode::Player},
      {u'"' + message + u'"', Mode::Player},
      {QStringLiteral("\\Cmsg.ZRK"), Mode::Player},
  };
  for (const Case &c : cases) {
    QString path;
    EXPECT_EQ(frmMain::ReadCommandLine(c.line, &path), c.mode) << c.line.toStdString();
  }
  QString path;
  frmMain::ReadCommandLine(u'"' + message + u'"', &path);
  EXPECT_EQ(path, message);
}

TEST_F(MainWindow, ConfigurationOnlyEndsAfterUnloading) {
  suite::test::onModal(QStringLiteral("frmConfig"), [](QWidget *dialog) {
    dialog->findChild<QPushButton *>(QStringLiteral("cmdCancel"))->click();
  });
  start(QStringLiteral("/c"));
  EXPECT_EQ(result, frmMain::StartResult::Ended);
  EXPECT_EQ(MsgBoxRecorder::texts(), QStringList({QStringLiteral("unloading")}));
  EXPECT_FALSE(window->isVisible());
  EXPECT_FALSE(QFile::exists(zrktest::settingsFile()) &&
               zrktest::settingsText().contains(QStringLiteral("AutoCloseFlag")));
}

TEST_F(MainWindow, OriginateModeForNoFileOrAMissingOne) {
  for (const QString &line : {QString(), dir + QStringLiteral("/missing.ZRK")}) {
    frmMain &w = start(line);
    EXPECT_EQ(result, frmMain::StartResult::Running);
    EXPECT_EQ(w.Mode(), 0);
    EXPECT_EQ(w.windowTitle(), QStringLiteral("New Message"));
    EXPECT_EQ(w.txtOriginatorSubject->text(), QStringLiteral("New Message"));
    EXPECT_TRUE(w.fmeOriginate->isVisible());
    EXPECT_FALSE(w.fmePlayer->isVisible());
    EXPECT_TRUE(w.sNewRecording.endsWith(QStringLiteral("/VoiceMsg.wav")));
    EXPECT_TRUE(zrktest::settingsText().contains(QStringLiteral("\"AutoCloseFlag\"=\"True\"")));
    w.txtOriginatorSubject->setText(QStringLiteral("Lunch"));
    EXPECT_EQ(w.windowTitle(), QStringLiteral("Lunch"));
    zrktest::picture(&w, QStringLiteral("frmMain_originate"));
    w.close();
    EXPECT_FALSE(w.isVisible());
    EXPECT_TRUE(zrktest::settingsText().contains(QStringLiteral("FormLeft")));
  }
  EXPECT_TRUE(MsgBoxRecorder::texts().isEmpty());
}

TEST_F(MainWindow, ReceivedMessageShowsItsInformation) {
  const QString file = zrktest::writeMessage(
      dir + QStringLiteral("/m.ZRK"), QStringLiteral("John Smith (101)"),
      QStringLiteral("ann@example.org"), QStringLiteral("2003.02.28 13:05:09"), 11,
      QStringLiteral("Quarterly figures; [V1234]"));
  frmMain &w = start(file);
  ASSERT_EQ(result, frmMain::StartResult::Running);
  EXPECT_EQ(w.Mode(), 1);
  EXPECT_EQ(w.lblPlayerTo->text(), QStringLiteral("John Smith (101)"));
  EXPECT_EQ(w.lblPlayerFrom->text(), QStringLiteral("ann@example.org"));
  EXPECT_EQ(w.lblPlayerSubject->text(), QStringLiteral("Quarterly figures; [V1234]"));
  const QLocale locale;
  EXPECT_EQ(w.lblPlayerDate->text(), locale.toString(QDate(2003, 2, 28), QLocale::LongFormat) +
                                         u' ' +
                                         locale.toString(QTime(13, 5, 9), QLocale::LongFormat));
  EXPECT_EQ(w.lblPlayerStatus->text(), QStringLiteral("Urgent Private New "));
  EXPECT_EQ(w.windowTitle(), QStringLiteral("Quarterly figures; [V1234]"));
  EXPECT_NE(key("SAVE"), nullptr);
  EXPECT_NE(key("DELETE"), nullptr);
  EXPECT_EQ(frmMain::GetMessageTag(w.lblPlayerSubject->text(), QStringLiteral("Not Found")),
            QStringLiteral("V1234"));
  zrktest::picture(&w, QStringLiteral("frmMain_player"));
  window.reset();

  // Any other date text is shown as it is; a tag not set off by ";" cannot be marked.
  const QString other = zrktest::writeMessage(dir + QStringLiteral("/n.ZRK"), {}, {},
                                              QStringLiteral("abcd.ef.gh ij:kl:mn"), 0,
                                              QStringLiteral("Hello [V1234]"));
  frmMain &w2 = start(other);
  EXPECT_EQ(w2.lblPlayerDate->text(), QStringLiteral("abcd.ef.gh ij:kl:mn"));
  EXPECT_EQ(w2.lblPlayerStatus->text(), QString());
  EXPECT_EQ(key("SAVE"), nullptr);
  EXPECT_EQ(key("DELETE"), nullptr);
}

TEST_F(MainWindow, StatusOutcomes) {
  const QString file = zrktest::writeMessage(dir + QStringLiteral("/m.ZRK"), {}, {}, {}, 0,
                                             QStringLiteral("x; [V1]"));
  frmMain &w = start(file);
  struct Case {
    const char *before;
    const char *state;
    const char *after;
  };
  const Case cases[] = {
      {"Urgent New ", "DELETE", "Urgent New - Message Deleted on voice server"},
      {"Private - Message Deleted on voice server", "SAVE",
       "Private - Message marked as Saved on voice server"},
      {"", "SAVE", "Message marked as Saved on voice server"},
      {"Something else", "DELETE", "Message Deleted on voice server"},
      {"New ", "OTHER", "New "},
  };
  for (const Case &c : cases) {
    w.lblPlayerStatus->setText(QString::fromLatin1(c.before));
    w.ShowMessageState(QString::fromLatin1(c.state));
    EXPECT_EQ(w.lblPlayerStatus->text(), QString::fromLatin1(c.after)) << c.before;
  }
}

TEST_F(MainWindow, SaveThenDeleteMarkTheServersCopy) {
  startServer();
  zrk::SaveSettingValue(QStringLiteral("AutoCloseSave"), QStringLiteral("False"));
  frmMain &w = start(demoMessage());
  ASSERT_EQ(result, frmMain::StartResult::Running);
  EXPECT_EQ(stateLetter(), QStringLiteral("N"));
  key("SAVE")->trigger();
  EXPECT_EQ(stateLetter(), QStringLiteral("S"));
  EXPECT_TRUE(w.lblPlayerStatus->text().endsWith(
      QStringLiteral("- Message marked as Saved on voice server")));
  EXPECT_FALSE(key("SAVE")->isEnabled());
  EXPECT_TRUE(key("DELETE")->isEnabled());
  EXPECT_TRUE(w.isVisible());

  MsgBoxRecorder::answerNext(plat::ui::Yes);
  key("DELETE")->trigger();
  EXPECT_EQ(stateLetter(), QStringLiteral("D"));
  EXPECT_EQ(MsgBoxRecorder::shown().size(), 1);
  EXPECT_EQ(MsgBoxRecorder::shown()[0].title, QStringLiteral("Delete Message on Voice Server?"));
  EXPECT_FALSE(w.isVisible()); // AutoCloseDel
  const QStringList pop = server.receivedLines(QStringLiteral("pop"));
  EXPECT_EQ(pop.filter(QStringLiteral("XMSGSTATE")).size(), 2);
}

TEST_F(MainWindow, RefusedMarkingIsReportedAndTheWindowStays) {
  startServer();
  server.setErrorReply(QStringLiteral("XMSGSTATE"), QStringLiteral("-ERR Message is locked"));
  frmMain &w = start(demoMessage());
  const QString status = w.lblPlayerStatus->text();
  key("SAVE")->trigger();
  ASSERT_EQ(MsgBoxRecorder::shown().size(), 1);
  EXPECT_EQ(MsgBoxRecorder::texts()[0],
            QStringLiteral("Message may not have been saved.\r\n-ERR Message is locked"));
  EXPECT_EQ(MsgBoxRecorder::shown()[0].title, QStringLiteral("Error Sending request"));
  EXPECT_TRUE(w.isVisible()); // despite AutoCloseSave
  EXPECT_EQ(w.lblPlayerStatus->text(), status);
  EXPECT_TRUE(key("SAVE")->isEnabled());
  EXPECT_EQ(stateLetter(), QStringLiteral("N"));
}

TEST_F(MainWindow, WrongPopPasswordIsReportedAndTheWindowStays) {
  startServer();
  zrk::SaveSettingValue(QStringLiteral("POPPassword"), QStringLiteral("wrong"));
  zrk::SaveSettingValue(QStringLiteral("ConfirmDelete"), QStringLiteral("False"));
  frmMain &w = start(demoMessage());
  key("DELETE")->trigger();
  ASSERT_EQ(MsgBoxRecorder::shown().size(), 1);
  EXPECT_TRUE(MsgBoxRecorder::texts()[0].startsWith(
      QStringLiteral("The voice server refused the log-on.\r\n-ERR")));
  EXPECT_TRUE(w.isVisible());
  EXPECT_EQ(stateLetter(), QStringLiteral("N"));
}

TEST_F(MainWindow, NoServerIsReportedAsConnectionFailure) {
  zrk::SaveSettingValue(QStringLiteral("Server"), QStringLiteral("127.0.0.1"));
  qputenv("SUITE_POP_PORT", "1");
  const QString file = zrktest::writeMessage(dir + QStringLiteral("/m.ZRK"), {}, {}, {}, 0,
                                             QStringLiteral("x; [V7]"));
  frmMain &w = start(file);
  key("SAVE")->trigger();
  EXPECT_EQ(MsgBoxRecorder::texts(),
            QStringList({QStringLiteral(
                "Could not connect to server: 127.0.0.1.\r\nConnection refused.")}));
  EXPECT_TRUE(w.isVisible());
}

TEST_F(MainWindow, NetworkedMailboxLookUp) {
  startServer();
  window = std::make_unique<frmMain>();
  QString address;
  EXPECT_TRUE(window->func_bCheckVPIM(QStringLiteral("Lena (5001)"), address));
  EXPECT_TRUE(address.endsWith(QStringLiteral("(5001)")));
  EXPECT_FALSE(address.startsWith(u' '));
  EXPECT_FALSE(window->func_bCheckVPIM(QStringLiteral("101"), address));
  EXPECT_TRUE(address.isEmpty());
  EXPECT_TRUE(MsgBoxRecorder::texts().isEmpty());
  EXPECT_EQ(server.receivedLines(QStringLiteral("pop")).filter(QStringLiteral("XVPIMCHECK")),
            QStringList({QStringLiteral("XVPIMCHECK 5001"), QStringLiteral("XVPIMCHECK 101")}));
}

} // namespace

// The player's road to the server under each fault of the simulator's mail service: VM Save of
// a received message. Every fault ends in one message that says what happened, the window stays
// with the message as it was, the file on disk is untouched, and once the server behaves the
// same button works.

#include "message_player/General.h"
#include "message_player/frmMain.h"
#include "platform/mail/MailLink.h"
#include "platform/ui/MsgBox.h"
#include "tests/message_player/PlayerTestSupport.h"
#include "tests/support/ShortTimeouts.h"
#include "tools/server_sim/MailStore.h"

#include <QAction>
#include <QFile>
#include <QLabel>
#include <QToolBar>

#include <gtest/gtest.h>

#include <functional>

namespace {

using plat::ui::MsgBoxRecorder;
using zrk::frmMain;

QByteArray bytesOf(const QString &path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

using PlayerFaults = zrktest::PlayerWindowFixture;

TEST_F(PlayerFaults, SaveUnderEachFaultSaysSoAndKeepsTheMessage) {
  const struct {
    const char *name;
    std::function<void(sim::ServerSim &)> fault;
    const char *message; // how the one message box starts
  } cases[] = {
      {"refused log-on", [](sim::ServerSim &s) { s.setRefuseLogin(true); },
       "The voice server refused the log-on.\r\n-ERR "},
      {"error reply",
       [](sim::ServerSim &s) {
         s.setErrorReply(QStringLiteral("XMSGSTATE"), QStringLiteral("-ERR Mail store is full"));
       },
       "Message may not have been saved.\r\n-ERR Mail store is full"},
      {"connection dropped",
       [](sim::ServerSim &s) { s.setDataDropAfterBytes(0, QStringLiteral("XMSGSTATE")); },
       "Could not SAVE message.\r\n"},
      {"garbage message",
       [](sim::ServerSim &s) {
         s.setMalformedReply(QStringLiteral("XMSGSTATE"),
                             sim::ServerSim::MalformedReply::NotAReply);
       },
       "Message may not have been saved.\r\nthis is not a mail reply"},
      {"silent server", [](sim::ServerSim &s) { s.setSilentFrom(QStringLiteral("XMSGSTATE")); },
       "Could not SAVE message.\r\n"},
      // A second "+OK" after PASS, sent late, looks like the marking's yes; the real refusal is
      // found at the log-off.
      {"answer out of step",
       [](sim::ServerSim &s) {
         s.faults().setLateUnaskedLine(QStringLiteral("PASS"));
         s.setErrorReply(QStringLiteral("XMSGSTATE"), QStringLiteral("-ERR Mail store is full"));
       },
       "Message may not have been saved.\r\nThe server's answers were out of step: it later "
       "sent \"-ERR Mail store is full\""},
  };
  // The player's POP time-out, 30 s as shipped, is 2 s here.
  const suite::test::ShortTimeouts<plat::mail::MailLink> shortTimeouts(2);
  startServer();
  zrk::SaveSettingValue(QStringLiteral("AutoCloseSave"), QStringLiteral("True"));
  const QString path = dir + QStringLiteral("/Welcome.ZRK");
  ASSERT_TRUE(QFile::copy(sim::MailStore::demoMessagePath(server.dataDir()), path));
  const QByteArray before = bytesOf(path);
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    window = std::make_unique<frmMain>();
    ASSERT_EQ(window->Startup(path), frmMain::StartResult::Running);
    const QString status = window->lblPlayerStatus->text();
    const QString state = stateLetter();
    MsgBoxRecorder::clear();
    c.fault(server);
    key("SAVE")->trigger();
    server.clearFaults();

    const auto shown = MsgBoxRecorder::shown();
    ASSERT_EQ(shown.size(), 1) << MsgBoxRecorder::texts().join('|').toStdString();
    EXPECT_TRUE(shown[0].text.startsWith(QLatin1String(c.message))) << shown[0].text.toStdString();
    EXPECT_EQ(shown[0].title, QStringLiteral("Error Sending request"));
    EXPECT_TRUE(window->isVisible()) << "a failed save leaves the window, despite AutoCloseSave";
    EXPECT_EQ(window->lblPlayerStatus->text(), status);
    EXPECT_TRUE(key("SAVE")->isEnabled());
    EXPECT_EQ(stateLetter(), state);
    EXPECT_EQ(bytesOf(path), before);

    // The same button works once the server does.
    MsgBoxRecorder::clear();
    zrk::SaveSettingValue(QStringLiteral("AutoCloseSave"), QStringLiteral("False"));
    key("SAVE")->trigger();
    EXPECT_TRUE(MsgBoxRecorder::texts().isEmpty())
        << MsgBoxRecorder::texts().join('|').toStdString();
    EXPECT_EQ(stateLetter(), QStringLiteral("S"));
    zrk::SaveSettingValue(QStringLiteral("AutoCloseSave"), QStringLiteral("True"));
    window.reset();
  }
}

// Every command of the player that meets the mail service after the start, each under a
// refusal, silence and a drop at its step: one message, the window open (whatever the
// auto-close settings say), the message file and its state as they were, and the same key works
// once the server behaves.
TEST_F(PlayerFaults, EveryServerCommandUnderEachFaultKeepsTheWindowAndTheMessage) {
  const struct {
    const char *name;
    std::function<void(sim::ServerSim &)> fault;
  } faults[] = {
      {"refusal",
       [](sim::ServerSim &s) {
         s.setErrorReply(QStringLiteral("XMSGSTATE"), QStringLiteral("-ERR Refused"));
       }},
      {"silence", [](sim::ServerSim &s) { s.setSilentFrom(QStringLiteral("XMSGSTATE")); }},
      {"drop", [](sim::ServerSim &s) { s.setDataDropAfterBytes(0, QStringLiteral("XMSGSTATE")); }},
  };
  const struct {
    const char *key;
    const char *autoClose;
    const char *state; // the state letter once the server behaves
  } commands[] = {{"SAVE", "AutoCloseSave", "S"}, {"DELETE", "AutoCloseDel", "D"}};
  const suite::test::ShortTimeouts<plat::mail::MailLink> shortTimeouts(2);
  startServer();
  const QString path = dir + QStringLiteral("/Welcome.ZRK");
  ASSERT_TRUE(QFile::copy(sim::MailStore::demoMessagePath(server.dataDir()), path));
  const QByteArray before = bytesOf(path);
  for (const auto &command : commands) {
    for (const auto &f : faults) {
      SCOPED_TRACE(std::string(command.key) + " " + f.name);
      zrk::SaveSettingValue(QLatin1String(command.autoClose), QStringLiteral("True"));
      window = std::make_unique<frmMain>();
      ASSERT_EQ(window->Startup(path), frmMain::StartResult::Running);
      const QString state = stateLetter();
      MsgBoxRecorder::clear();
      f.fault(server);
      if (QLatin1String(command.key) == QLatin1String("DELETE"))
        MsgBoxRecorder::answerNext(plat::ui::Yes);
      key(command.key)->trigger();
      server.clearFaults();
      const QStringList told =
          MsgBoxRecorder::texts().filter(QStringLiteral("may not have been"), Qt::CaseInsensitive) +
          MsgBoxRecorder::texts().filter(QStringLiteral("Could not"));
      EXPECT_EQ(told.size(), 1) << MsgBoxRecorder::texts().join('|').toStdString();
      EXPECT_TRUE(window->isVisible());
      EXPECT_EQ(stateLetter(), state);
      EXPECT_EQ(bytesOf(path), before);

      MsgBoxRecorder::clear();
      zrk::SaveSettingValue(QLatin1String(command.autoClose), QStringLiteral("False"));
      if (QLatin1String(command.key) == QLatin1String("DELETE"))
        MsgBoxRecorder::answerNext(plat::ui::Yes);
      key(command.key)->trigger();
      EXPECT_EQ(stateLetter(), QString::fromLatin1(command.state))
          << MsgBoxRecorder::texts().join('|').toStdString();
      window.reset();
    }
  }
}

} // namespace

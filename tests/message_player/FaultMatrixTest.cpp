// The player's road to the server under each fault of the simulator's mail service: VM Save of
// a received message. Every fault ends in one message that says what happened, the window stays
// with the message as it was, the file on disk is untouched, and once the server behaves the
// same button works.

#include "message_player/General.h"
#include "message_player/MailboxList.h"
#include "message_player/ServerChanges.h"
#include "message_player/SettingsSchema.h"
#include "message_player/frmConfig.h"
#include "message_player/frmMain.h"
#include "platform/mail/MailLink.h"
#include "platform/mail/PopControl.h"
#include "platform/net/ChangeOutcome.h"
#include "platform/net/FtpControl.h"
#include "platform/ui/MsgBox.h"
#include "tests/message_player/PlayerTestSupport.h"
#include "tests/support/AnswerFaults.h"
#include "tests/support/ShortTimeouts.h"
#include "tests/support/WaitActions.h"
#include "tools/server_sim/MailStore.h"

#include <QAction>
#include <QCheckBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolBar>

#include <gtest/gtest.h>

#include <QFileInfo>
#include <QPointer>
#include <QRegularExpression>

#include <functional>
#include <memory>
#include <set>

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
       "Message may or may not have been saved: the voice server did not confirm it.\r\n"},
      {"garbage message",
       [](sim::ServerSim &s) {
         s.setMalformedReply(QStringLiteral("XMSGSTATE"),
                             sim::ServerSim::MalformedReply::NotAReply);
       },
       "Message may not have been saved.\r\nthis is not a mail reply"},
      {"silent server", [](sim::ServerSim &s) { s.setSilentFrom(QStringLiteral("XMSGSTATE")); },
       "Message may or may not have been saved: the voice server did not confirm it.\r\n"},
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

// The player's commands that change the server (message_player/ServerChanges), each crossed with
// every way its answer can go wrong: what the window says matches what the server holds, a second
// try neither duplicates nor is refused, and the session goes on. Named rows: a message answered
// 250 whose QUIT is answered "421 ... closing" is sent, once (and so is the registration); a
// message whose acknowledgement and close come together is sent, not "closed the connection"; a
// stale answer followed by the real refusal (a 421, on POP "-ERR" and the close) never reads as
// done: not the marking "marked as Saved", not the registration as registered.
using suite::test::AnswerFault;
const auto faultName = suite::test::answerFaultName;

class ServerChangeMatrix : public zrktest::PlayerWindowFixture {
protected:
  // What the server holds of the change: the message count of 101, the demo message's state
  // letter, or the registrations.
  int held(zrk::ServerChange change) {
    switch (change) {
    case zrk::ServerChange::Send:
      return int(zrktest::serverMessages(server, QStringLiteral("101")).size());
    case zrk::ServerChange::MarkSaved:
      return serverState() == QLatin1String("S") ? 1 : 0;
    case zrk::ServerChange::MarkDeleted:
      return serverState() == QLatin1String("D") ? 1 : 0;
    case zrk::ServerChange::Register:
      return int(sim::MailStore::registrationLines(server.dataDir()).size());
    }
    ADD_FAILURE() << "a change with no way to read it back";
    return 0;
  }
  QString serverState() {
    const QString file = sim::MailStore::messageFileOf(server.dataDir(), m_id);
    return QFileInfo(file).fileName().mid(1, 1);
  }
  // Sets the demo message's state on the server, as another player would.
  void markOnServer(const char *state) {
    plat::mail::PopControl pop;
    pop.setMailServer(QStringLiteral("127.0.0.1"));
    pop.setUser(QStringLiteral("ZRKPlayer"));
    pop.setPassword(QStringLiteral("Quillmorn"));
    pop.setAction(plat::mail::PopControl::ActConnect);
    pop.setCommand(QStringLiteral("XMSGSTATE V%1.ZRK %2").arg(m_id).arg(QLatin1String(state)));
    pop.setAction(plat::mail::PopControl::ActDisconnect);
  }
  int m_id = 0;
};

TEST_F(ServerChangeMatrix, EveryChangeEndsAsTheServerHoldsIt) {
  const auto &faults = suite::test::kAnswerFaults;
  const suite::test::ShortTimeouts<plat::mail::MailLink> shortTimeouts(2);
  startServer();
  useMailbox101();
  for (const char *key : {"AutoCloseSave", "AutoCloseDel", "ConfirmDelete", "AutoCloseFlag"})
    zrk::SaveSettingValue(QString::fromLatin1(key), QStringLiteral("False"));
  zrk::SaveSettingValue(QStringLiteral("ReturnAddress"), QStringLiteral("101@example.org"));
  const QString message = demoMessage();
  {
    frmMain probe;
    ASSERT_EQ(probe.Startup(message), frmMain::StartResult::Running);
    const QString subject = probe.lblPlayerSubject->text();
    m_id = subject.mid(subject.lastIndexOf(QStringLiteral("[V")) + 2).chopped(1).toInt();
  }
  ASSERT_GT(m_id, 0);
  QStringList changesSeen;
  int cells = 0;
  // The changes this walk drives; an inventory entry it lacks fails it.
  const std::set<zrk::ServerChange> driven{zrk::ServerChange::Send, zrk::ServerChange::MarkSaved,
                                           zrk::ServerChange::MarkDeleted,
                                           zrk::ServerChange::Register};
  for (const zrk::ServerChangeEntry &entry : zrk::ServerChanges())
    ASSERT_EQ(driven.count(entry.change), 1U) << entry.name << " has no driver";
  for (const zrk::ServerChangeEntry &entry : zrk::ServerChanges()) {
    const QString line = QString::fromLatin1(entry.line);
    const QString service = QString::fromLatin1(entry.service);
    const bool pop = service == QLatin1String("pop");
    for (AnswerFault fault : faults) {
      SCOPED_TRACE(std::string(entry.name) + ": " + faultName(fault));
      ++cells;
      window.reset();
      server.clearFaults();
      MsgBoxRecorder::clear();
      zrk::ForgetUnknownChanges();
      if (entry.change == zrk::ServerChange::MarkSaved)
        markOnServer("DELETE");
      if (entry.change == zrk::ServerChange::MarkDeleted)
        markOnServer("SAVE");
      const int before = held(entry.change);
      server.clearTranscript();

      // The fault, on the line that carries the change.
      auto &simFaults = server.faults();
      using Fate = sim::SimFaults::AnswerFate;
      switch (fault) {
      case AnswerFault::Lost:
        simFaults.setAnswerFate(line, Fate::Lost);
        break;
      case AnswerFault::Late:
        simFaults.setAnswerFate(line, Fate::Late, 3000);
        break;
      case AnswerFault::ClosedDuringWait:
        simFaults.setAnswerFate(line, Fate::Late, 800);
        break;
      case AnswerFault::Quit421:
        server.setErrorReply(QStringLiteral("QUIT"),
                             pop ? QStringLiteral("-ERR closing")
                                 : QStringLiteral("421 Service closing transmission channel"));
        if (pop)
          simFaults.setAnswerFate(QStringLiteral("QUIT"), Fate::WithClose);
        break;
      case AnswerFault::AckWithClose:
        simFaults.setAnswerFate(line, Fate::WithClose);
        break;
      case AnswerFault::StaleThen421:
        simFaults.setLateUnaskedLine(pop                          ? QStringLiteral("PASS")
                                     : line == QLatin1String(".") ? QStringLiteral("DATA")
                                                                  : QStringLiteral("EHLO"));
        if (pop) {
          server.setErrorReply(line, QStringLiteral("-ERR refused"));
          simFaults.setAnswerFate(line, Fate::WithClose);
        } else if (line == QLatin1String(".")) {
          // The message's end takes no forced reply: its real answer comes with the close
          // behind the stale one.
          simFaults.setAnswerFate(line, Fate::WithClose);
        } else {
          server.setErrorReply(line, QStringLiteral("421 Service closing transmission channel"));
        }
        break;
      }

      // The user's command, through the window that has it.
      QPointer<QWidget> commandWindow;
      std::unique_ptr<zrk::frmConfig> config;
      bool closed = false;
      const auto closeAtTheLine = [&] {
        auto fired = std::make_shared<bool>(false);
        suite::test::whenSeen(
            server, service, line,
            [&] {
              closed = true;
              if (commandWindow)
                commandWindow->close();
            },
            fired);
      };
      MsgBoxRecorder::answerTo(QStringLiteral("Do you want to cancel the current message?"),
                               plat::ui::Yes);
      switch (entry.change) {
      case zrk::ServerChange::Send: {
        frmMain &w = start(QString());
        commandWindow = &w;
        zrktest::recordTone(w);
        w.txtOriginatorTo->setText(QStringLiteral("101"));
        if (fault == AnswerFault::ClosedDuringWait)
          closeAtTheLine();
        w.Key(w.tlbOriginate, QStringLiteral("SEND"))->trigger();
        break;
      }
      case zrk::ServerChange::MarkSaved:
      case zrk::ServerChange::MarkDeleted: {
        frmMain &w = start(message);
        commandWindow = &w;
        if (fault == AnswerFault::ClosedDuringWait)
          closeAtTheLine();
        key(entry.change == zrk::ServerChange::MarkSaved ? "SAVE" : "DELETE")->trigger();
        break;
      }
      case zrk::ServerChange::Register: {
        config = std::make_unique<zrk::frmConfig>();
        commandWindow = config.get();
        config->show();
        config->chkRegisterApplicationExtension->setChecked(false);
        config->txtReturnAddress->setText(QStringLiteral("reg%1@example.org").arg(cells));
        if (fault == AnswerFault::ClosedDuringWait)
          closeAtTheLine();
        config->cmdOK->click();
        break;
      }
      }
      plat::ui::pause(300); // a held close is carried out
      server.clearFaults();
      for (const QString &l : server.receivedLines(service))
        if (!l.startsWith(u'<') && // the simulator's notes ("<message of n bytes>")
            plat::net::commandChangesServer(
                pop ? plat::net::CommandSet::Pop : plat::net::CommandSet::Smtp, l))
          changesSeen << service + u' ' + l.section(u' ', 0, 0);

      const QStringList boxes = MsgBoxRecorder::texts().filter(
          QRegularExpression(QStringLiteral("^(?!Do you want to cancel)")));
      const int after = held(entry.change);
      // A registration closed after its command left waits for the answer (here within the
      // reply time-out) and tells it: the server holds it, and the settings are stored with it.
      if (entry.change == zrk::ServerChange::Register && closed) {
        ASSERT_EQ(boxes.size(), 1) << MsgBoxRecorder::texts().join('|').toStdString();
        EXPECT_TRUE(boxes[0].contains(QStringLiteral("is registered with the voice server")))
            << boxes[0].toStdString();
        EXPECT_EQ(after, before + 1);
        EXPECT_EQ(zrk::StoredSetting(QStringLiteral("ReturnAddress")),
                  QStringLiteral("reg%1@example.org").arg(cells));
        EXPECT_FALSE(commandWindow && commandWindow->isVisible())
            << "the held close is carried out";
        continue;
      }
      // What the server holds.
      const bool staleMessage =
          fault == AnswerFault::StaleThen421 && entry.change == zrk::ServerChange::Send;
      bool applied = fault != AnswerFault::StaleThen421 || staleMessage;
      // POP applies a marking at the QUIT it carries out: never after a drop or a close before
      // QUIT, nor after QUIT's refusal. After a late answer it depends on whether the player
      // still said QUIT, which the unknown outcome leaves open.
      if (pop)
        applied = fault == AnswerFault::ClosedDuringWait;
      if (!(pop && fault == AnswerFault::Late)) {
        EXPECT_EQ(after, applied ? before + (entry.change == zrk::ServerChange::Send ||
                                                     entry.change == zrk::ServerChange::Register
                                                 ? 1
                                                 : 1 - before)
                                 : before)
            << server.transcriptText().join('\n').toStdString();
      }
      // What the window says: done in silence; unknown as a change that may have been made;
      // never done when the server does not hold it.
      // On POP the changes are kept at QUIT: a close right behind the marking's answer leaves it
      // unknown.
      const bool unknown = fault == AnswerFault::Lost || fault == AnswerFault::Late ||
                           staleMessage || (pop && fault == AnswerFault::AckWithClose);
      const bool refusedAtQuit = pop && fault == AnswerFault::Quit421;
      if (unknown) {
        ASSERT_EQ(boxes.size(), 1) << MsgBoxRecorder::texts().join('|').toStdString();
        EXPECT_TRUE(boxes[0].contains(QStringLiteral("may have been")) ||
                    boxes[0].contains(QStringLiteral("may or may not have been")))
            << boxes[0].toStdString();
      } else if (refusedAtQuit) {
        // POP's marking is settled by QUIT's answer: its "-ERR" is the refusal.
        ASSERT_EQ(boxes.size(), 1) << MsgBoxRecorder::texts().join('|').toStdString();
        EXPECT_TRUE(boxes[0].contains(QStringLiteral("may not have been")))
            << boxes[0].toStdString();
      } else if (!applied) {
        ASSERT_EQ(boxes.size(), 1) << MsgBoxRecorder::texts().join('|').toStdString();
      } else {
        EXPECT_TRUE(boxes.isEmpty()) << boxes.join('|').toStdString();
      }
      // The session's one record keeps exactly the changes whose outcome is unknown (no answer
      // of their own, or a line out of step behind a stale one), whichever window made them.
      const bool kept = unknown || fault == AnswerFault::StaleThen421;
      EXPECT_EQ(zrk::UnknownChanges().size(), kept ? 1U : 0U);
      if (kept && !zrk::UnknownChanges().empty()) {
        EXPECT_EQ(zrk::UnknownChanges().front().change, entry.change);
      }
      if (closed) {
        EXPECT_FALSE(commandWindow && commandWindow->isVisible())
            << "the held close is carried out";
        continue;
      }

      // A second try: never a second copy, never refused for the first.
      MsgBoxRecorder::clear();
      const int beforeRetry = held(entry.change);
      switch (entry.change) {
      case zrk::ServerChange::Send: {
        frmMain &w = *window;
        if (applied && !unknown) {
          EXPECT_FALSE(w.tlbOriginate->isVisible()) << "a sent message cannot be sent again";
          break;
        }
        MsgBoxRecorder::answerTo(QStringLiteral("This message may already have been delivered"),
                                 plat::ui::No);
        w.Key(w.tlbOriginate, QStringLiteral("SEND"))->trigger();
        EXPECT_EQ(held(entry.change), beforeRetry) << "no second copy unasked";
        EXPECT_EQ(MsgBoxRecorder::texts()
                      .filter(QStringLiteral("This message may already have been delivered"))
                      .size(),
                  unknown ? 1 : 0);
        break;
      }
      case zrk::ServerChange::MarkSaved:
      case zrk::ServerChange::MarkDeleted: {
        // What the user does next: leaves the window, opens the message again, marks it the
        // other way and back. Each marking is told as the server holds it, and the last one's
        // answer settles the session's record.
        const bool save = entry.change == zrk::ServerChange::MarkSaved;
        window.reset();
        start(message);
        ASSERT_EQ(result, frmMain::StartResult::Running);
        key(save ? "DELETE" : "SAVE")->trigger();
        EXPECT_EQ(serverState(), QLatin1String(save ? "D" : "S"));
        key(save ? "SAVE" : "DELETE")->trigger();
        EXPECT_TRUE(MsgBoxRecorder::texts().isEmpty())
            << MsgBoxRecorder::texts().join('|').toStdString();
        EXPECT_EQ(held(entry.change), 1);
        EXPECT_TRUE(zrk::UnknownChanges().empty());
        break;
      }
      case zrk::ServerChange::Register:
        if (config->isVisible()) {
          config->cmdOK->click();
          EXPECT_TRUE(MsgBoxRecorder::texts().isEmpty())
              << MsgBoxRecorder::texts().join('|').toStdString();
        }
        EXPECT_EQ(zrk::StoredSetting(QStringLiteral("ReturnAddress")),
                  QStringLiteral("reg%1@example.org").arg(cells));
        break;
      }
    }
  }
  EXPECT_EQ(cells, int(zrk::ServerChanges().size()) * 6);
  // Every line the player sent that changes the server belongs to an entry.
  changesSeen.removeDuplicates();
  for (const QString &seen : changesSeen) {
    bool listed = false;
    for (const zrk::ServerChangeEntry &entry : zrk::ServerChanges())
      listed = listed || seen == QString::fromLatin1(entry.service) + u' ' +
                                     QString::fromLatin1(entry.line).section(u' ', 0, 0);
    EXPECT_TRUE(listed) << seen.toStdString() << " changes the server outside the inventory";
  }
}

// The mailbox list's download answered 421 at its FTP log-off: the list is here and used, with no
// box. A line out of step found at the log-off reaches the window instead of being dropped.
TEST_F(ServerChangeMatrix, TheListsLogOffNeverChangesItsOutcomeAndIsNeverDropped) {
  const suite::test::ShortTimeouts<plat::net::FtpControl> shortFtpTimeouts(2);
  startServer();
  useMailbox101();
  {
    SCOPED_TRACE("421 in answer to QUIT");
    zrk::MailboxList list;
    server.setErrorReply(QStringLiteral("QUIT"), QStringLiteral("421 Service closing"));
    MsgBoxRecorder::clear();
    list.BuildList(true);
    server.clearFaults();
    EXPECT_TRUE(list.Loaded());
    EXPECT_GT(list.Count(), 0);
    EXPECT_TRUE(MsgBoxRecorder::texts().isEmpty())
        << MsgBoxRecorder::texts().join('|').toStdString();
  }
  {
    SCOPED_TRACE("a late line out of step");
    QFile::remove(zrk::TempPath() + QStringLiteral("ZRKMBLST.xml"));
    zrk::MailboxList list;
    server.faults().setLateUnaskedLine(QStringLiteral("RETR"));
    MsgBoxRecorder::clear();
    list.BuildList(true);
    server.clearFaults();
    ASSERT_EQ(MsgBoxRecorder::texts().size(), 1) << MsgBoxRecorder::texts().join('|').toStdString();
    EXPECT_TRUE(MsgBoxRecorder::texts()[0].contains(QStringLiteral("could not be downloaded")))
        << MsgBoxRecorder::texts()[0].toStdString();
    EXPECT_FALSE(list.Loaded());
  }
}

} // namespace

// Every wait of the player on the server x what a user does meanwhile (the window closed as a
// window manager does it, the same command again, a message box from a self-closing window,
// another command that touches what the wait sends), against a simulator that falls silent at the
// step: no crash, the step goes over the wire once, the recording and the message stay, a close
// cuts the wait short with no box and nothing sent after it, a Cancel stores nothing, and the
// window works once the wait is over.

#include "message_player/General.h"
#include "message_player/MailboxList.h"
#include "message_player/ProgramStates.h"
#include "message_player/ServerChanges.h"
#include "message_player/SettingsSchema.h"
#include "message_player/frmConfig.h"
#include "message_player/frmMailboxList.h"
#include "message_player/frmMain.h"
#include "platform/mail/MailLink.h"
#include "platform/net/FtpControl.h"
#include "platform/ui/MsgBox.h"
#include "platform/ui/ProgramEnd.h"
#include "platform/ui/WaitGuard.h"
#include "tests/message_player/PlayerTestSupport.h"
#include "tests/support/ReadOnlyWaits.h"
#include "tests/support/ShortTimeouts.h"
#include "tests/support/WaitActions.h"
#include "tools/server_sim/MailStore.h"

#include "audio_media/MediaControl.h"
#include "audio_media/MediaPanelControls.h"

#include <QAction>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QMenuBar>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <csignal>
#include <functional>
#include <memory>
#include <utility>

namespace {

using plat::ui::MsgBoxRecorder;
using suite::test::WaitAction;
using zrk::frmMain;

QByteArray bytesOf(const QString &path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

class PlayerWaits : public zrktest::PlayerWindowFixture {
protected:
  // A new message with a recording, addressed to mailbox 101.
  frmMain &newMessage() {
    frmMain &w = start(QString());
    zrktest::recordTone(w);
    w.txtOriginatorTo->setText(QStringLiteral("101"));
    return w;
  }
  QAction *originateKey(const char *name) const {
    return window->Key(window->tlbOriginate, QString::fromLatin1(name));
  }
};

struct Wait {
  const char *name;
  bool received;       // a received message (VM Save, VM Delete), else a new one
  bool listFirst;      // the mailbox list fetched before the wait
  const char *service; // where the step goes
  const char *step;    // the step the simulator falls silent at
  const char *command; // SAVE, DELETE, CHECK, SEND, TO, or RESYNC: the To window's Refresh List
};

TEST_F(PlayerWaits, EveryWaitSurvivesWhatTheUserDoesMeanwhile) {
  const Wait waits[] = {
      {"VM Save", true, false, "pop", "XMSGSTATE", "SAVE"},
      {"VM Delete", true, false, "pop", "XMSGSTATE", "DELETE"},
      {"Check, mailbox list", false, false, "ftp", "DCMD", "CHECK"},
      {"Send, mailbox list", false, false, "ftp", "DCMD", "SEND"},
      {"Send, transfer", false, true, "smtp", "DATA", "SEND"},
      {"To, mailbox list at open", false, false, "ftp", "RETR", "TO"},
      {"To window, Refresh List", false, true, "ftp", "RETR", "RESYNC"},
  };
  // Mail and the data service give up soon. The mailbox list request (DCMD) keeps its own
  // deadline, so the To rows fall silent at the list's download instead, a step of the same wait.
  const suite::test::ShortTimeouts<plat::mail::MailLink> shortTimeouts(2);
  const suite::test::ShortTimeouts<plat::net::FtpControl> shortFtpTimeouts(2);
  startServer();
  useMailbox101();
  for (const char *key : {"AutoCloseSave", "AutoCloseDel", "ConfirmDelete", "AutoCloseFlag"})
    zrk::SaveSettingValue(QString::fromLatin1(key), QStringLiteral("False"));
  const QString message = demoMessage();
  const QByteArray messageBytes = bytesOf(message);

  for (const Wait &wait : waits) {
    for (WaitAction action :
         {WaitAction::Close, WaitAction::Again, WaitAction::Box, WaitAction::Input}) {
      SCOPED_TRACE(std::string(wait.name) + ", " + suite::test::waitActionName(action));
      QFile::remove(zrk::TempPath() + QStringLiteral("ZRKMBLST.xml"));
      frmMain &w = wait.received ? start(message) : newMessage();
      ASSERT_EQ(result, frmMain::StartResult::Running);
      const QString name = QString::fromLatin1(wait.command);
      const bool toKey = name == QLatin1String("TO") || name == QLatin1String("RESYNC");
      QAction *command = wait.received ? key(wait.command)
                         : toKey       ? w.Key(w.tlbTo, QStringLiteral("TO"))
                                       : originateKey(wait.command);
      ASSERT_NE(command, nullptr);
      if (wait.listFirst) {
        originateKey("CHECK")->trigger();
        ASSERT_TRUE(w.objMailboxList->Loaded());
      }
      // Refresh List waits in the To window, shown as the To key shows it; the To key's own
      // wait opens the window once the download gave up, and the user cancels it.
      std::unique_ptr<zrk::frmMailboxList> list;
      QWidget *windowPtr = &w;
      std::function<void()> press = [command] { command->trigger(); };
      if (name == QLatin1String("RESYNC")) {
        list = std::make_unique<zrk::frmMailboxList>(w);
        list->setWindowModality(Qt::ApplicationModal); // as the To key opens it
        list->show();
        windowPtr = list.get();
        press = [&list] { list->cmdResync->click(); };
      }
      bool toOpened = false;
      if (name == QLatin1String("TO")) {
        suite::test::onModal(QStringLiteral("frmMailboxList"), [&toOpened](QWidget *window) {
          toOpened = true;
          static_cast<zrk::frmMailboxList *>(window)->cmdCancel->click();
        });
      }
      const QString recording = w.sNewRecording;
      const QString state = wait.received ? stateLetter() : QString();
      MsgBoxRecorder::clear();
      server.clearTranscript();
      server.setSilentFrom(QString::fromLatin1(wait.step));

      const auto acted =
          suite::test::actWhenSeen(server, QString::fromLatin1(wait.service),
                                   QString::fromLatin1(wait.step), action, windowPtr, press);
      // The closed new message asks whether to drop the recording: the user keeps it.
      MsgBoxRecorder::answerTo(QStringLiteral("Do you want to cancel the current message?"),
                               plat::ui::No);
      const QString toBefore = w.txtOriginatorTo->text();
      press();
      const qint64 sinceClose = acted->closedAt.isValid() ? acted->closedAt.elapsed() : -1;
      plat::ui::pause(300); // what was held is carried out
      server.clearFaults();

      ASSERT_TRUE(acted->fired) << "the step never reached the server";
      EXPECT_EQ(suite::test::linesSeen(server, QString::fromLatin1(wait.service),
                                       QString::fromLatin1(wait.step)),
                1)
          << server.transcriptText().join('\n').toStdString();
      if (action == WaitAction::Box) {
        EXPECT_TRUE(*acted->answered);
      }
      if (action == WaitAction::Input) {
        // During the transfer the window is greyed as a whole: nothing of it to use.
        if (QLatin1String(wait.step) != QLatin1String("DATA")) {
          EXPECT_GT(acted->inputsTried, 0);
        }
        // Nothing typed meanwhile reached the address box (Check's list would overwrite it).
        EXPECT_EQ(w.txtOriginatorTo->text(), toBefore);
      }
      if (wait.received) {
        EXPECT_EQ(bytesOf(message), messageBytes);
        EXPECT_EQ(stateLetter(), state);
      } else {
        EXPECT_TRUE(QFile::exists(recording)) << "the recording stays";
      }
      if (action == WaitAction::Close && wait.received) {
        // A marking changes the server: the close waits for its outcome, at most the reply
        // time-out (2 s here), and the outcome is shown, never hidden.
        EXPECT_TRUE(acted->visibleAfterClose) << "the close waits for the marking";
        EXPECT_GE(sinceClose, 0);
        EXPECT_LT(sinceClose, 2000 + 1000);
        EXPECT_EQ(MsgBoxRecorder::texts().filter(QStringLiteral("may or may not have been")).size(),
                  1)
            << MsgBoxRecorder::texts().join('|').toStdString();
        EXPECT_FALSE(windowPtr->isVisible()) << "and is carried out after it";
        continue;
      }
      if (action == WaitAction::Close) {
        EXPECT_TRUE(acted->visibleAfterClose) << "the close waits for the wait";
        // The close cuts the wait short: no waiting out the server's silence, no box for the
        // interruption, and nothing sent after it.
        EXPECT_GE(sinceClose, 0);
        EXPECT_LT(sinceClose, 1000) << "the wait ends within a second of the close";
        for (const QString &text : MsgBoxRecorder::texts())
          EXPECT_EQ(text, QStringLiteral("Do you want to cancel the current message?"));
        EXPECT_EQ(suite::test::linesSeen(server, QStringLiteral("smtp"), QStringLiteral("DATA")),
                  QString::fromLatin1(wait.step) == QLatin1String("DATA") ? 1 : 0);
        if (wait.received || list) {
          EXPECT_FALSE(windowPtr->isVisible()) << "and is carried out after it";
          continue;
        }
        EXPECT_TRUE(MsgBoxRecorder::texts().contains(
            QStringLiteral("Do you want to cancel the current message?")))
            << MsgBoxRecorder::texts().join('|').toStdString();
        if (name == QLatin1String("TO")) {
          // The close is carried out without the To window opening over the player.
          EXPECT_FALSE(toOpened);
          suite::test::cancelModalWaits();
        }
      } else if (name == QLatin1String("TO")) {
        EXPECT_TRUE(toOpened);
      }
      // Usable once the wait is over: the same command goes through.
      ASSERT_TRUE(w.isVisible());
      ASSERT_TRUE(w.isEnabled());
      MsgBoxRecorder::clear();
      if (list) {
        ASSERT_TRUE(list->isVisible());
        press();
        EXPECT_EQ(suite::test::linesSeen(server, QString::fromLatin1(wait.service),
                                         QString::fromLatin1(wait.step)),
                  2)
            << "the list downloads again";
      } else if (name == QLatin1String("TO")) {
        int rows = 0;
        suite::test::onModal(QStringLiteral("frmMailboxList"), [&rows](QWidget *window) {
          auto *to = static_cast<zrk::frmMailboxList *>(window);
          rows = to->List1->topLevelItemCount();
          to->cmdCancel->click();
        });
        command->trigger();
        EXPECT_GT(rows, 0) << "the To window lists the downloaded mailboxes";
      } else if (wait.received) {
        command->trigger();
        EXPECT_EQ(stateLetter(), QString::fromLatin1(wait.command).left(1));
      } else if (QString::fromLatin1(wait.command) == QLatin1String("CHECK")) {
        command->trigger();
        EXPECT_EQ(w.txtOriginatorTo->text(), QStringLiteral("JOHN SMITH (101)"));
      } else {
        const int before = zrktest::serverMessages(server, QStringLiteral("101")).size();
        command->trigger();
        EXPECT_EQ(zrktest::serverMessages(server, QStringLiteral("101")).size(), before + 1);
      }
      EXPECT_TRUE(MsgBoxRecorder::texts().isEmpty())
          << MsgBoxRecorder::texts().join('|').toStdString();
      list.reset();
      window.reset();
    }
  }
}

// The configuration's OK waits on the mail service for the mailbox's registration. Until its
// command has left (here the server is silent at the greeting's EHLO), its Cancel (the button, or
// the window's close) cuts the registration short and nothing is stored; OK again or a box
// meanwhile leave OK to store the settings once the server gave up.
TEST_F(PlayerWaits, TheRegistrationSurvivesWhatTheUserDoesMeanwhile) {
  const suite::test::ShortTimeouts<plat::mail::MailLink> shortTimeouts(2);
  startServer();
  for (WaitAction action : {WaitAction::Close, WaitAction::Other, WaitAction::Again,
                            WaitAction::Box, WaitAction::Input}) {
    SCOPED_TRACE(suite::test::waitActionName(action));
    const bool cancelled = action == WaitAction::Close || action == WaitAction::Other;
    zrk::SaveSettingValue(QStringLiteral("Mailbox"), QStringLiteral("555"));
    zrk::SaveSettingValue(QStringLiteral("Password"), QStringLiteral("5555"));
    MsgBoxRecorder::clear();
    server.clearTranscript();
    zrk::frmConfig dialog;
    dialog.show();
    dialog.txtServer->setText(QStringLiteral("127.0.0.1"));
    dialog.txtMailbox->setText(QStringLiteral("101"));
    dialog.txtPassword->setText(QStringLiteral("1234"));
    dialog.txtReturnAddress->setText(QStringLiteral("101@example.org"));
    dialog.chkRegisterApplicationExtension->setChecked(false);
    server.setSilentFrom(QStringLiteral("EHLO"));
    QElapsedTimer clock;
    const auto acted = suite::test::actWhenSeen(
        server, QStringLiteral("smtp"), QStringLiteral("EHLO"), action, &dialog, [&] {
          clock.start();
          (action == WaitAction::Other ? dialog.cmdCancel : dialog.cmdOK)->click();
        });
    dialog.cmdOK->click();
    const qint64 sinceCancel = acted->closedAt.isValid() ? acted->closedAt.elapsed()
                               : clock.isValid()         ? clock.elapsed()
                                                         : -1;
    plat::ui::pause(300);
    server.clearFaults();

    ASSERT_TRUE(acted->fired);
    EXPECT_EQ(suite::test::linesSeen(server, QStringLiteral("smtp"), QStringLiteral("EHLO")), 1);
    EXPECT_EQ(suite::test::linesSeen(server, QStringLiteral("smtp"), QStringLiteral("XSET")), 0);
    if (action == WaitAction::Close) {
      EXPECT_TRUE(acted->visibleAfterClose) << "the close waits for the registration";
    }
    if (action == WaitAction::Box) {
      EXPECT_TRUE(*acted->answered);
    }
    EXPECT_FALSE(dialog.isVisible());
    if (cancelled) {
      // The registration was cut short at once, with no box, and nothing the user cancelled is
      // stored, the password included.
      EXPECT_GE(sinceCancel, 0);
      EXPECT_LT(sinceCancel, 1000);
      EXPECT_TRUE(MsgBoxRecorder::texts().isEmpty())
          << MsgBoxRecorder::texts().join('|').toStdString();
      EXPECT_EQ(zrk::StoredSetting(QStringLiteral("Mailbox")), QStringLiteral("555"));
      EXPECT_EQ(zrk::StoredSetting(QStringLiteral("Password")), QStringLiteral("5555"));
      continue;
    }
    // OK went on once the server gave up: the settings are stored as they were when OK checked
    // them (nothing typed meanwhile), the window is gone.
    EXPECT_EQ(zrk::StoredSetting(QStringLiteral("Mailbox")), QStringLiteral("101"));
    EXPECT_EQ(zrk::StoredSetting(QStringLiteral("Server")), QStringLiteral("127.0.0.1"));
    if (action == WaitAction::Input) {
      EXPECT_GT(acted->inputsTried, 0);
    }
  }
}

// Once OK's registration has left, it is a change to the server: a close of the Configuration
// window waits for its outcome (the server's answer comes late, within the reply time-out or
// after it), then shows it, and what the player stores matches what the server holds: the
// mailbox registered, and the settings with it. Cancel is greyed meanwhile and Escape does nothing.
TEST_F(PlayerWaits, ACloseAfterTheRegistrationLeftWaitsForItsOutcomeAndShowsIt) {
  const suite::test::ShortTimeouts<plat::mail::MailLink> shortTimeouts(2);
  startServer();
  const struct {
    const char *name;
    int lateMs;
    const char *told; // the start of the box that tells the outcome
  } rows[] = {
      {"the answer late, within the reply time-out", 800,
       "The mailbox 101 is registered with the voice server"},
      {"the answer later than the reply time-out", 3500,
       "The voice server did not confirm the mailbox's registration"},
  };
  for (const auto &row : rows) {
    SCOPED_TRACE(row.name);
    zrk::SaveSettingValue(QStringLiteral("Mailbox"), QStringLiteral("555"));
    zrk::SaveSettingValue(QStringLiteral("ReturnAddress"), QStringLiteral("555@example.org"));
    const qsizetype heldBefore = sim::MailStore::registrationLines(server.dataDir()).size();
    MsgBoxRecorder::clear();
    server.clearFaults();
    server.clearTranscript();
    zrk::frmConfig dialog;
    dialog.show();
    dialog.txtServer->setText(QStringLiteral("127.0.0.1"));
    dialog.txtMailbox->setText(QStringLiteral("101"));
    dialog.txtPassword->setText(QStringLiteral("1234"));
    dialog.txtReturnAddress->setText(QStringLiteral("101@example.org"));
    dialog.chkRegisterApplicationExtension->setChecked(false);
    server.faults().setAnswerFate(QStringLiteral("XSET"), sim::SimFaults::AnswerFate::Late,
                                  row.lateMs);
    bool cancelLive = true;
    const auto acted = suite::test::actWhenSeen(
        server, QStringLiteral("smtp"), QStringLiteral("XSET"), WaitAction::Close, &dialog, [] {});
    auto escaped = std::make_shared<bool>(false);
    suite::test::whenSeen(
        server, QStringLiteral("smtp"), QStringLiteral("XSET"),
        [&] {
          cancelLive = dialog.cmdCancel->isEnabled();
          QTest::keyClick(&dialog, Qt::Key_Escape);
          QTest::mouseClick(dialog.cmdCancel, Qt::LeftButton);
        },
        escaped);
    dialog.cmdOK->click();
    ASSERT_TRUE(plat::ui::waitFor([&] { return !dialog.isVisible(); }, 10000));
    server.clearFaults();

    ASSERT_TRUE(acted->fired);
    ASSERT_TRUE(*escaped);
    EXPECT_TRUE(acted->visibleAfterClose) << "the close waits for the registration's outcome";
    EXPECT_FALSE(cancelLive) << "Cancel is greyed once the registration has left";
    const QStringList told = MsgBoxRecorder::texts();
    ASSERT_EQ(told.size(), 1) << told.join('|').toStdString();
    EXPECT_TRUE(told[0].startsWith(QLatin1String(row.told))) << told[0].toStdString();
    // The server holds the registration of 101; the player stores 101 with it.
    EXPECT_EQ(suite::test::linesSeen(server, QStringLiteral("smtp"), QStringLiteral("XSET")), 1);
    const QStringList held = sim::MailStore::registrationLines(server.dataDir());
    ASSERT_EQ(held.size(), heldBefore + 1) << held.join('|').toStdString();
    EXPECT_TRUE(held.last().startsWith(QStringLiteral("101\t"))) << held.last().toStdString();
    EXPECT_TRUE(held.last().endsWith(QStringLiteral("accepted"))) << held.last().toStdString();
    EXPECT_EQ(zrk::StoredSetting(QStringLiteral("Mailbox")), QStringLiteral("101"));
    EXPECT_EQ(zrk::StoredSetting(QStringLiteral("ReturnAddress")),
              QStringLiteral("101@example.org"));
  }
}

// VM Save and VM Delete against a POP service that takes the connection and never greets: the
// marking has not left, so the window's close cuts the wait at once (not at the POP time-out),
// with no box; nothing reaches the server, the message's state stays, and the session records no
// unknown change. Named row: the close was held until the POP time-out with nothing sent.
TEST_F(PlayerWaits, AMarkingThatHasNotLeftIsCutShortByTheClose) {
  // A close held until the time-out would take these 10 s.
  const suite::test::ShortTimeouts<plat::mail::MailLink> shortTimeouts(10);
  startServer();
  useMailbox101();
  for (const char *key : {"AutoCloseSave", "AutoCloseDel", "ConfirmDelete"})
    zrk::SaveSettingValue(QString::fromLatin1(key), QStringLiteral("False"));
  const QString message = demoMessage();
  for (const char *command : {"SAVE", "DELETE"}) {
    SCOPED_TRACE(command);
    zrk::ForgetUnknownChanges();
    frmMain &w = start(message);
    ASSERT_EQ(result, frmMain::StartResult::Running);
    const QString state = stateLetter();
    MsgBoxRecorder::clear();
    server.clearTranscript();
    server.setSilent(true);
    // The user closes the window once the marking waits.
    QElapsedTimer sinceClose;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, &w, [&] {
      if (!plat::ui::WaitGuard::busy(&w, QString::fromLatin1(command)))
        return;
      watch.stop();
      sinceClose.start();
      w.close();
    });
    watch.start(5);
    key(command)->trigger();
    plat::ui::waitFor([&] { return !w.isVisible(); }, 15000);
    const qint64 took = sinceClose.isValid() ? sinceClose.elapsed() : -1;
    server.setSilent(false);

    EXPECT_GE(took, 0) << "the marking never waited";
    EXPECT_LT(took, 1000) << "the close ends the wait at once";
    EXPECT_FALSE(w.isVisible());
    EXPECT_TRUE(MsgBoxRecorder::texts().isEmpty())
        << MsgBoxRecorder::texts().join('|').toStdString();
    EXPECT_TRUE(server.receivedLines(QStringLiteral("pop")).isEmpty())
        << server.receivedLines(QStringLiteral("pop")).join('|').toStdString();
    EXPECT_EQ(stateLetter(), state);
    EXPECT_TRUE(zrk::UnknownChanges().empty());
    window.reset();
  }
}

// Send waits for the mailbox list to resolve the To box: the media panel's Clear (and the rest of
// the panel and the addresses) cannot change what it is about to send meanwhile. The recording
// is still there, unchanged, when the wait gives up, and the next Send sends it once.
TEST_F(PlayerWaits, SendKeepsItsRecordingFromTheMediaPanelMeanwhile) {
  const suite::test::ShortTimeouts<plat::net::FtpControl> shortFtpTimeouts(2);
  startServer();
  useMailbox101();
  zrk::SaveSettingValue(QStringLiteral("AutoCloseFlag"), QStringLiteral("False"));
  frmMain &w = newMessage();
  const QString recording = w.sNewRecording;
  const QByteArray recorded = bytesOf(recording);
  ASSERT_FALSE(recorded.isEmpty());
  QAction *clear = media_panel::findKey(w.tlbMediaControl, QStringLiteral("CLEAR"));
  ASSERT_NE(clear, nullptr);
  QWidget *clearButton = w.tlbMediaControl->widgetForAction(clear);
  ASSERT_NE(clearButton, nullptr);

  MsgBoxRecorder::clear();
  MsgBoxRecorder::answerTo(QStringLiteral("Are you sure you want to clear"), plat::ui::Yes);
  server.clearTranscript();
  server.setSilentFrom(QStringLiteral("DCMD"));
  bool clearUsable = true;
  bool toBoxUsable = true;
  const auto acted = suite::test::actWhenSeen(
      server, QStringLiteral("ftp"), QStringLiteral("DCMD"), WaitAction::Other, &w, [&] {
        clearUsable = clearButton->isEnabled();
        toBoxUsable = w.txtOriginatorTo->isEnabled();
        QTest::mouseClick(clearButton, Qt::LeftButton); // as the user clicks it
      });
  originateKey("SEND")->trigger();
  server.clearFaults();

  ASSERT_TRUE(acted->fired);
  EXPECT_FALSE(clearUsable) << "Clear is refused while Send waits";
  EXPECT_FALSE(toBoxUsable);
  EXPECT_EQ(bytesOf(recording), recorded) << "the recording is as it was";
  EXPECT_GT(w.objMC->WaveLength(), 0);
  EXPECT_TRUE(clearButton->isEnabled()) << "and usable again once the wait is over";
  const QStringList texts = MsgBoxRecorder::texts();
  EXPECT_FALSE(texts.contains(QStringLiteral("Are you sure you want to clear the current "
                                             "recording?")))
      << texts.join('|').toStdString();

  // Once the server behaves, Send sends that recording, once.
  MsgBoxRecorder::clear();
  const int before = zrktest::serverMessages(server, QStringLiteral("101")).size();
  originateKey("SEND")->trigger();
  EXPECT_EQ(zrktest::serverMessages(server, QStringLiteral("101")).size(), before + 1);
  for (const QString &text : MsgBoxRecorder::texts())
    EXPECT_FALSE(text.contains(QStringLiteral("Cannot read"))) << text.toStdString();
}

// Can be left: the To window's Refresh List against a server silent at each step of the
// download, with the full reply time-out (60 s), ends within a second of Cancel, Escape or the
// window's close; the window goes as Cancel leaves it, with no box, and the To box is as it was.
// Named row: Refresh List refused Cancel and Escape for the whole 60 s wait.
TEST_F(PlayerWaits, TheToWindowsRefreshListCanBeLeft) {
  startServer();
  useMailbox101();
  enum class Leave { Cancel, Escape, Close };
  const std::pair<Leave, const char *> leaves[] = {
      {Leave::Cancel, "Cancel"}, {Leave::Escape, "Escape"}, {Leave::Close, "the window's close"}};
  const char *steps[] = {"PASS", "DCMD", "RETR"};
  frmMain &w = newMessage();
  w.txtOriginatorTo->setText(QStringLiteral("JOHN SMITH (101)"));
  originateKey("CHECK")->trigger();
  ASSERT_TRUE(w.objMailboxList->Loaded());
  const int rows = w.objMailboxList->Count();
  for (const char *step : steps) {
    for (const auto &[leave, leaveName] : leaves) {
      SCOPED_TRACE(std::string(step) + ", " + leaveName);
      zrk::frmMailboxList list(w);
      list.setWindowModality(Qt::ApplicationModal); // as the To key opens it
      list.show();
      MsgBoxRecorder::clear();
      server.clearTranscript();
      server.setSilentFrom(QString::fromLatin1(step));
      QElapsedTimer sinceLeave;
      auto fired = std::make_shared<bool>(false);
      suite::test::whenSeen(
          server, QStringLiteral("ftp"), QString::fromLatin1(step),
          [&, leave = leave] {
            sinceLeave.start();
            if (leave == Leave::Cancel)
              QTest::mouseClick(list.cmdCancel, Qt::LeftButton);
            else if (leave == Leave::Escape)
              QTest::keyClick(&list, Qt::Key_Escape);
            else
              list.close();
          },
          fired);
      QElapsedTimer clock;
      clock.start();
      list.cmdResync->click();
      const qint64 left = sinceLeave.isValid() ? sinceLeave.elapsed() : -1;
      plat::ui::pause(100); // a held close is carried out
      server.clearFaults();
      ASSERT_TRUE(*fired) << "the step never reached the server";
      EXPECT_GE(left, 0);
      EXPECT_LT(left, 1000) << "the wait ends within a second of " << leaveName;
      EXPECT_LT(clock.elapsed(), 10000);
      EXPECT_FALSE(list.isVisible());
      EXPECT_EQ(list.result(), QDialog::Rejected);
      EXPECT_TRUE(MsgBoxRecorder::texts().isEmpty())
          << MsgBoxRecorder::texts().join('|').toStdString();
      EXPECT_EQ(w.txtOriginatorTo->text(), QStringLiteral("JOHN SMITH (101)"));
      EXPECT_EQ(w.objMailboxList->Count(), rows) << "the list is as it was";
    }
  }
}

// Named row: the player closed while the To key downloads the list. The close is carried out
// without the To window opening over the closing player.
TEST_F(PlayerWaits, AClosedPlayerNeverOpensTheToWindow) {
  startServer();
  useMailbox101();
  frmMain &w = newMessage();
  bool toWindowOpened = false;
  suite::test::onModal(QStringLiteral("frmMailboxList"), [&](QWidget *window) {
    toWindowOpened = true;
    static_cast<zrk::frmMailboxList *>(window)->cmdCancel->click();
  });
  MsgBoxRecorder::clear();
  // The closed new message asks whether to drop the recording: the user drops it.
  MsgBoxRecorder::answerTo(QStringLiteral("Do you want to cancel the current message?"),
                           plat::ui::Yes);
  server.setSilentFrom(QStringLiteral("RETR"));
  QElapsedTimer sinceClose;
  auto fired = std::make_shared<bool>(false);
  suite::test::whenSeen(
      server, QStringLiteral("ftp"), QStringLiteral("RETR"),
      [&] {
        sinceClose.start();
        w.close();
      },
      fired);
  w.Key(w.tlbTo, QStringLiteral("TO"))->trigger();
  const qint64 left = sinceClose.isValid() ? sinceClose.elapsed() : -1;
  plat::ui::pause(300);
  server.clearFaults();
  ASSERT_TRUE(*fired);
  EXPECT_GE(left, 0);
  EXPECT_LT(left, 1000);
  EXPECT_FALSE(toWindowOpened) << "the To window opened over the closing player";
  suite::test::cancelModalWaits();
  EXPECT_FALSE(w.isVisible()) << "the close is carried out";
  for (const QString &text : MsgBoxRecorder::texts())
    EXPECT_EQ(text, QStringLiteral("Do you want to cancel the current message?"));
}

// Every wait of the player that only reads (zrk::kReadOnlyWaits: Check's, Send's and the To key's
// fetch of the mailbox list, the To window's Refresh List), each against a server silent at its
// step with the reply time-out as shipped (60 s), crossed with every way out: Escape, the window's
// close, a stop signal and, where the wait has one, its Cancel. Each leaves the wait within a
// second, with no box for what the user asked for, nothing sent and the recording kept; Escape
// leaves the player up and usable (the To window goes, as its Cancel leaves it) and the To window
// does not open after it; a close and a stop signal close the window.
TEST_F(PlayerWaits, EveryReadOnlyWaitIsLeftAtOnceByEscapeACloseAndAStopSignal) {
  using suite::test::LeaveWay;
  startServer();
  useMailbox101();
  plat::ui::ProgramEnd::endOnStopSignals();
  std::size_t driven = 0;
  const QStringList ids = {QStringLiteral("CheckList"), QStringLiteral("SendList"),
                           QStringLiteral("ToList"), QStringLiteral("RefreshList")};
  for (const plat::ui::ReadOnlyWait &wait : zrk::kReadOnlyWaits) {
    ASSERT_TRUE(ids.contains(QLatin1String(wait.id))) << wait.id << " has no driver";
    ++driven;
    const QString id = QLatin1String(wait.id);
    for (const LeaveWay way : suite::test::waysOut(wait)) {
      SCOPED_TRACE(std::string(wait.name) + ", left by " + suite::test::leaveWayName(way));
      plat::ui::ProgramEnd::reset();
      QFile::remove(zrk::TempPath() + QStringLiteral("ZRKMBLST.xml"));
      frmMain &w = newMessage();
      ASSERT_EQ(result, frmMain::StartResult::Running);
      const QString recording = w.sNewRecording;
      std::unique_ptr<zrk::frmMailboxList> list;
      QWidget *waiting = &w;
      std::function<void()> press;
      if (id == QLatin1String("RefreshList")) {
        originateKey("CHECK")->trigger();
        ASSERT_TRUE(w.objMailboxList->Loaded());
        list = std::make_unique<zrk::frmMailboxList>(w);
        list->setWindowModality(Qt::ApplicationModal); // as the To key opens it
        list->show();
        waiting = list.get();
        press = [&list] { list->cmdResync->click(); };
      } else if (id == QLatin1String("ToList")) {
        press = [&w] { w.Key(w.tlbTo, QStringLiteral("TO"))->trigger(); };
      } else {
        press = [this, id] {
          originateKey(id == QLatin1String("CheckList") ? "CHECK" : "SEND")->trigger();
        };
      }
      bool toOpened = false;
      if (id == QLatin1String("ToList"))
        suite::test::onModal(QStringLiteral("frmMailboxList"), [&toOpened](QWidget *window) {
          toOpened = true;
          static_cast<zrk::frmMailboxList *>(window)->cmdCancel->click();
        });
      const QString toBefore = w.txtOriginatorTo->text();
      MsgBoxRecorder::clear();
      // The closed new message asks whether to drop the recording: the user drops it.
      MsgBoxRecorder::answerTo(QStringLiteral("Do you want to cancel the current message?"),
                               plat::ui::Yes);
      server.clearTranscript();
      const QString step = QLatin1String(wait.hangsAt);
      server.setSilentFrom(step);
      QElapsedTimer sinceLeft;
      auto fired = std::make_shared<bool>(false);
      const QPointer<QWidget> target = waiting;
      suite::test::whenSeen(
          server, QStringLiteral("ftp"), step,
          [&, target, way] {
            if (target == nullptr)
              return;
            EXPECT_TRUE(plat::ui::WaitGuard::busy(target)) << "the window waits";
            sinceLeft.start();
            suite::test::leaveWait(way, target);
          },
          fired);
      press();
      const qint64 leftAfter = sinceLeft.isValid() ? sinceLeft.elapsed() : -1;
      server.clearFaults();
      ASSERT_TRUE(*fired) << "the step never reached the server";
      EXPECT_EQ(waiting->objectName(), QLatin1String(wait.window));
      ASSERT_GE(leftAfter, 0);
      EXPECT_LT(leftAfter, 1000) << "left at once (the time-out is sixty seconds)";
      EXPECT_EQ(suite::test::linesSeen(server, QStringLiteral("ftp"), step), 1);
      EXPECT_EQ(suite::test::linesSeen(server, QStringLiteral("smtp"), QStringLiteral("DATA")), 0)
          << "nothing sent";
      EXPECT_FALSE(toOpened) << "the To window does not open once its list was left";
      suite::test::cancelModalWaits();
      switch (way) {
      case LeaveWay::Escape:
      case LeaveWay::Cancel:
        EXPECT_TRUE(w.isVisible()) << "the player stays";
        EXPECT_TRUE(w.isEnabled());
        EXPECT_FALSE(plat::ui::WaitGuard::busy(&w));
        EXPECT_TRUE(QFile::exists(recording)) << "the recording stays";
        EXPECT_EQ(w.txtOriginatorTo->text(), toBefore);
        if (list) {
          EXPECT_TRUE(plat::ui::waitFor([&] { return !list->isVisible(); }, 1000))
              << "the To window goes, as its Cancel leaves it";
        }
        EXPECT_TRUE(MsgBoxRecorder::texts().isEmpty())
            << MsgBoxRecorder::texts().join('|').toStdString();
        break;
      case LeaveWay::Close:
      case LeaveWay::Stop:
        EXPECT_TRUE(plat::ui::waitFor([&] { return !waiting->isVisible(); }, 1000))
            << "the window closes";
        for (const QString &text : MsgBoxRecorder::texts())
          EXPECT_EQ(text, QStringLiteral("Do you want to cancel the current message?"));
        break;
      }
      list.reset();
      window.reset();
    }
  }
  EXPECT_EQ(driven, std::size_t(ids.size())) << "a driver for a wait the list does not name";
  plat::ui::ProgramEnd::reset();
}

} // namespace

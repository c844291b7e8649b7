// Every end of the player that can come while a question is open (the stop signals: the session's
// end, a kill) in each state of the running player that its list of states names
// (zrk::kProgramStates), each question and modal window opened as the user opens it: the end closes
// what is open, the question's answer does nothing (nothing marked, sent or registered on the
// server, no setting stored), the window unloads and the program ends. The user's own ends (the
// title bar's close, File > Exit, an auto-close) cannot come while a question is open: the question
// holds the window's close until it is answered (the waits' rule); the close question itself is a
// row here.

#include "message_player/General.h"
#include "message_player/ProgramStates.h"
#include "message_player/SettingsSchema.h"
#include "message_player/frmConfig.h"
#include "message_player/frmMain.h"
#include "platform/mail/MailLink.h"
#include "platform/ui/Events.h"
#include "platform/ui/MsgBox.h"
#include "platform/ui/ProgramEnd.h"
#include "platform/ui/WaitGuard.h"
#include "tests/message_player/PlayerTestSupport.h"
#include "tests/support/ProgramEnds.h"
#include "tests/support/ShortTimeouts.h"
#include "tests/support/WaitActions.h"
#include "tools/server_sim/MailStore.h"

#include "audio_media/MediaControl.h"

#include <QAction>
#include <QCheckBox>
#include <QDir>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QToolBar>

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <functional>
#include <memory>
#include <string_view>
#include <vector>

namespace {

using plat::ui::MsgBoxRecorder;
using plat::ui::ProgramEnd;
using zrk::frmMain;

class ProgramEnds : public zrktest::PlayerWindowFixture {
protected:
  void SetUp() override {
    PlayerWindowFixture::SetUp();
    ProgramEnd::reset();
    zrk::RemoveRunFolderOnStopSignals();
  }
  void TearDown() override {
    MsgBoxRecorder::setShowBoxes(false);
    ProgramEnd::reset();
    PlayerWindowFixture::TearDown();
  }

public:
  using PlayerFixture::server;
  using PlayerWindowFixture::key;
  using PlayerWindowFixture::result;
  using PlayerWindowFixture::start;
  using PlayerWindowFixture::window;
  frmMain &newMessage() {
    frmMain &w = start(QString());
    zrktest::recordTone(w);
    w.txtOriginatorTo->setText(QStringLiteral("101"));
    return w;
  }
  QAction *originateKey(const char *name) const {
    return window->Key(window->tlbOriginate, QString::fromLatin1(name));
  }
  QString message;
  QString anonymous;
};

// The ends, as the program hears of them.
struct End {
  const char *name;
  int signal;
};

const End kEnds[] = {
    {"SIGTERM (the session's end, a kill)", SIGTERM},
    {"SIGHUP (the terminal or session hung up)", SIGHUP},
};

// The questions and modal windows of the player, each opened as the user opens it. open() starts
// the window it needs and returns once the question has closed.
struct Question {
  const char *id; // the state's, in zrk::kProgramStates
  std::function<bool(QWidget *)> isUp;
  std::function<void(ProgramEnds *)> open;
  // Typed into the window before the end, so that an answer that acted would store it.
  std::function<void(QWidget *)> edit = {};
  // The configuration-only start: its start ends, with no window.
  bool configurationOnly = false;
};

TEST_F(ProgramEnds, EveryEndEndsTheProgramInEveryStateOfTheRunningProgram) {
  const suite::test::ShortTimeouts<plat::mail::MailLink> shortTimeouts(2);
  startServer();
  useMailbox101();
  zrk::SaveSettingValue(QStringLiteral("ReturnAddress"), QStringLiteral("101@example.org"));
  for (const char *key : {"AutoCloseSave", "AutoCloseDel", "AutoCloseFlag"})
    zrk::SaveSettingValue(QString::fromLatin1(key), QStringLiteral("False"));
  zrk::SaveSettingValue(QStringLiteral("ConfirmDelete"), QStringLiteral("True"));
  message = demoMessage();
  anonymous =
      zrktest::writeMessage(dir + QStringLiteral("/anonymous.ZRK"), QStringLiteral("JOHN (101)"),
                            QStringLiteral("Unknown caller (101)"), {}, 2, QStringLiteral("Hi"));

  const auto typeMailbox = [](QWidget *config) {
    if (auto *box = config->findChild<QLineEdit *>(QStringLiteral("txtMailbox")))
      box->setText(QStringLiteral("999"));
  };
  const Question questions[] = {
      {"CancelMessage",
       suite::test::boxSaying(QStringLiteral("Do you want to cancel the current message?")),
       [](ProgramEnds *t) {
         frmMain &w = t->newMessage();
         suite::test::closeAsUser(&w);
       }},
      {"DeleteOnServer", suite::test::boxTitled(QStringLiteral("Delete Message on Voice Server?")),
       [](ProgramEnds *t) {
         t->start(t->message);
         t->key("DELETE")->trigger();
       }},
      {"ReplyToMailbox", suite::test::boxTitled(QStringLiteral("Reply to MailBox 101 ?")),
       [](ProgramEnds *t) {
         t->start(t->anonymous);
         t->key("REPLY")->trigger();
       }},
      {"ForwardMessage", suite::test::boxTitled(QStringLiteral("Forward Message")),
       [](ProgramEnds *t) {
         frmMain &w = t->start(t->message);
         t->key("FORWARD")->trigger();
         w.txtOriginatorTo->setText(QStringLiteral("101"));
         t->originateKey("SEND")->trigger();
       }},
      {"SendMessage", suite::test::boxTitled(QStringLiteral("Send Message")),
       [](ProgramEnds *t) {
         t->newMessage();
         // The first send's answer is lost: the next Send asks first.
         MsgBoxRecorder::setShowBoxes(false);
         t->server.faults().setAnswerFate(QStringLiteral("."), sim::SimFaults::AnswerFate::Lost);
         t->originateKey("SEND")->trigger();
         t->server.clearFaults();
         t->server.clearTranscript();
         MsgBoxRecorder::setShowBoxes(true);
         t->originateKey("SEND")->trigger();
       }},
      {"AttachText", suite::test::windowNamed(QStringLiteral("frmAttachText")),
       [](ProgramEnds *t) {
         frmMain &w = t->newMessage();
         w.txtOriginatorTo->clear();
         w.txtToEmail->setText(QStringLiteral("someone@example.org"));
         t->originateKey("SEND")->trigger();
       }},
      {"MailboxList", suite::test::windowNamed(QStringLiteral("frmMailboxList")),
       [](ProgramEnds *t) {
         frmMain &w = t->newMessage();
         w.Key(w.tlbTo, QStringLiteral("TO"))->trigger();
       }},
      {"Configuration", suite::test::windowNamed(QStringLiteral("frmConfig")),
       [](ProgramEnds *t) { t->start(t->message).mnuFileConfig->trigger(); }, typeMailbox},
      {"About", suite::test::windowNamed(QStringLiteral("frmAbout")),
       [](ProgramEnds *t) { t->start(t->message).mnuAbout->trigger(); }},
      {"ConfigurationAlone", suite::test::windowNamed(QStringLiteral("frmConfig")),
       [](ProgramEnds *t) { t->start(QStringLiteral("/C")); }, typeMailbox, true},
  };

  const auto driverOf = [&questions](std::string_view id) {
    return std::find_if(std::begin(questions), std::end(questions),
                        [id](const Question &q) { return q.id == id; });
  };
  const auto states = suite::test::drivenStates(
      zrk::kProgramStates, [&](const char *id) { return driverOf(id) != std::end(questions); },
      std::size(questions));
  for (const End &end : kEnds) {
    for (const plat::ui::ProgramState *state : states) {
      const Question &question = *driverOf(state->id);
      SCOPED_TRACE(std::string(end.name) + " in " + state->name);
      window.reset();
      ProgramEnd::reset();
      MsgBoxRecorder::clear();
      server.clearFaults();
      // The stop signal takes the run folder with it; the next cell's player makes it again.
      QDir().mkpath(zrk::RunTempPath());
      // What the server holds when the question comes up: 101's messages with their states, and
      // the registrations.
      QStringList messagesBefore;
      qsizetype registrationsBefore = 0;
      MsgBoxRecorder::setShowBoxes(true);
      auto asked = std::make_shared<bool>(false);
      QPointer<QWidget> open;
      suite::test::whenUp(question.isUp, [&, asked](QWidget *q) {
        open = q;
        *asked = true;
        if (question.edit)
          question.edit(q);
        messagesBefore = zrktest::serverMessages(server, QStringLiteral("101"));
        registrationsBefore = sim::MailStore::registrationLines(server.dataDir()).size();
        server.clearTranscript();
        ::raise(end.signal);
      });
      question.open(this);
      ASSERT_TRUE(plat::ui::waitFor([&] { return *asked; }, 20000))
          << "the question came up; boxes: " << MsgBoxRecorder::texts().join('|').toStdString();
      // The program ends: the question closed, the window unloaded.
      if (question.configurationOnly) {
        EXPECT_EQ(result, frmMain::StartResult::Ended);
        EXPECT_TRUE(MsgBoxRecorder::texts().filter(QStringLiteral("unloading")).isEmpty());
      } else {
        EXPECT_TRUE(plat::ui::waitFor(
            [&] { return ProgramEnd::finished() && window && !window->isVisible(); }, 10000))
            << "the program ends";
        EXPECT_EQ(window->objMC, nullptr) << "the window unloaded";
      }
      EXPECT_TRUE(ProgramEnd::pending());
      EXPECT_EQ(ProgramEnd::stopSignal(), end.signal);
      EXPECT_TRUE(open.isNull() || !open->isVisible()) << "the end closed the question";
      EXPECT_TRUE(plat::ui::waitFor([] { return !suite::test::anyModalOpen(); }, 10000));
      // The answer did nothing: nothing marked, sent or registered, no setting stored.
      plat::ui::pause(200);
      for (const char *change : {"XMSGSTATE", "DATA", "XSET"})
        EXPECT_EQ(suite::test::linesSeen(server, QStringLiteral("smtp"), QLatin1String(change)) +
                      suite::test::linesSeen(server, QStringLiteral("pop"), QLatin1String(change)),
                  0)
            << change;
      EXPECT_EQ(zrktest::serverMessages(server, QStringLiteral("101")), messagesBefore);
      EXPECT_EQ(sim::MailStore::registrationLines(server.dataDir()).size(), registrationsBefore);
      EXPECT_EQ(zrk::StoredSetting(QStringLiteral("Mailbox")), QStringLiteral("101"));
      EXPECT_EQ(zrk::StoredSetting(QStringLiteral("ReturnAddress")),
                QStringLiteral("101@example.org"));
      MsgBoxRecorder::setShowBoxes(false);
    }
  }
  window.reset();
}

// An end while VM Save or VM Delete waits for a POP service that never greets: nothing has left,
// so the end cuts the wait at once (not at the POP time-out), with no box, and nothing is marked.
TEST_F(ProgramEnds, AnEndBeforeTheMarkingLeftEndsAtOnce) {
  // An end held until the time-out would take these 10 s.
  const suite::test::ShortTimeouts<plat::mail::MailLink> shortTimeouts(10);
  startServer();
  useMailbox101();
  for (const char *key : {"AutoCloseSave", "AutoCloseDel", "ConfirmDelete"})
    zrk::SaveSettingValue(QString::fromLatin1(key), QStringLiteral("False"));
  message = demoMessage();
  for (const char *command : {"SAVE", "DELETE"}) {
    SCOPED_TRACE(command);
    window.reset();
    ProgramEnd::reset();
    QDir().mkpath(zrk::RunTempPath());
    start(message);
    ASSERT_EQ(result, frmMain::StartResult::Running);
    const QString state = stateLetter();
    MsgBoxRecorder::clear();
    server.clearTranscript();
    server.setSilent(true);
    // The stop signal comes once the marking waits.
    QElapsedTimer sinceEnd;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, &watch, [&] {
      if (!plat::ui::WaitGuard::busy(window.get(), QString::fromLatin1(command)))
        return;
      watch.stop();
      sinceEnd.start();
      ::raise(SIGTERM);
    });
    watch.start(5);
    key(command)->trigger();
    EXPECT_TRUE(plat::ui::waitFor(
        [&] { return ProgramEnd::finished() && window && !window->isVisible(); }, 15000))
        << "the program ends";
    const qint64 took = sinceEnd.isValid() ? sinceEnd.elapsed() : -1;
    server.setSilent(false);
    EXPECT_GE(took, 0) << "the marking never waited";
    EXPECT_LT(took, 1000) << "the end cuts the wait at once";
    EXPECT_TRUE(MsgBoxRecorder::texts().isEmpty())
        << MsgBoxRecorder::texts().join('|').toStdString();
    EXPECT_TRUE(server.receivedLines(QStringLiteral("pop")).isEmpty());
    EXPECT_EQ(stateLetter(), state);
  }
  window.reset();
}

// An end while Configuration's registration is under way (its command has left, the answer is
// late): the end waits for the outcome like a close, tells it, and the player stores what the
// server holds; the configuration-only start then ends.
TEST_F(ProgramEnds, AnEndDuringTheRegistrationWaitsForItsOutcome) {
  const suite::test::ShortTimeouts<plat::mail::MailLink> shortTimeouts(2);
  startServer();
  zrk::SaveSettingValue(QStringLiteral("Mailbox"), QStringLiteral("555"));
  zrk::SaveSettingValue(QStringLiteral("ReturnAddress"), QStringLiteral("555@example.org"));
  const qsizetype heldBefore = sim::MailStore::registrationLines(server.dataDir()).size();
  server.faults().setAnswerFate(QStringLiteral("XSET"), sim::SimFaults::AnswerFate::Late, 800);
  auto signalled = std::make_shared<bool>(false);
  suite::test::whenSeen(
      server, QStringLiteral("smtp"), QStringLiteral("XSET"), [] { ::raise(SIGTERM); }, signalled);
  suite::test::onModal(QStringLiteral("frmConfig"), [](QWidget *w) {
    auto *config = static_cast<zrk::frmConfig *>(w);
    config->txtServer->setText(QStringLiteral("127.0.0.1"));
    config->txtMailbox->setText(QStringLiteral("101"));
    config->txtPassword->setText(QStringLiteral("1234"));
    config->txtReturnAddress->setText(QStringLiteral("101@example.org"));
    config->chkRegisterApplicationExtension->setChecked(false);
    config->cmdOK->click();
  });
  start(QStringLiteral("/C"));
  server.clearFaults();
  ASSERT_TRUE(*signalled);
  EXPECT_EQ(result, frmMain::StartResult::Ended);
  EXPECT_EQ(ProgramEnd::stopSignal(), SIGTERM);
  const QStringList told =
      MsgBoxRecorder::texts().filter(QStringLiteral("is registered with the voice server"));
  EXPECT_EQ(told.size(), 1) << MsgBoxRecorder::texts().join('|').toStdString();
  EXPECT_TRUE(MsgBoxRecorder::texts().filter(QStringLiteral("unloading")).isEmpty());
  const QStringList held = sim::MailStore::registrationLines(server.dataDir());
  ASSERT_EQ(held.size(), heldBefore + 1);
  EXPECT_TRUE(held.last().startsWith(QStringLiteral("101\t"))) << held.last().toStdString();
  EXPECT_EQ(zrk::StoredSetting(QStringLiteral("Mailbox")), QStringLiteral("101"));
  EXPECT_EQ(zrk::StoredSetting(QStringLiteral("ReturnAddress")), QStringLiteral("101@example.org"));
}

} // namespace

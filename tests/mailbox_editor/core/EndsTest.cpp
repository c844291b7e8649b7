// Every end of TLX that can come while a question is open (a stop signal: the session's end, a
// kill; an Application Error that ends the program) in each state of the running program that
// TLX's list of its states names (tlx::kProgramStates; the start-up's are driven on the real
// program by apps_program_ends_test), each opened as the user opens it against the simulator: the
// end closes what is open, the answer does nothing (no data-service change, no file stored or
// deleted on the server), the main window unloads (its cache of the mailbox's data goes) and the
// program ends. The user's own ends (Exit, the window's close) cannot come while a question is
// open: the question holds the window's close until it is answered (the waits' rule).

#include "mailbox_editor/core/frmLogin.h"
#include "mailbox_editor/core/frmMain.h"
#include "mailbox_editor/core/modLogging.h"
#include "mailbox_editor/core/modMainEntries.h"
#include "mailbox_editor/core/modProgramStates.h"
#include "mailbox_editor/core/modReadBack.h"
#include "mailbox_editor/core/modTLXGlobals.h"
#include "mailbox_editor/core/modTLXRecords.h"
#include "mailbox_editor/core/modUtils.h"
#include "mailbox_editor/email_admin/modCacheGrid.h"
#include "mailbox_editor/email_admin/modEmailAdminDialogs.h"
#include "mailbox_editor/settings_dialogs/modSettingsDialogs.h"
#include "platform/net/FtpControl.h"
#include "platform/ui/Events.h"
#include "platform/ui/MsgBox.h"
#include "platform/ui/ProgramEnd.h"
#include "tests/mailbox_editor/settings_dialogs/DialogDriver.h"
#include "tests/support/ProgramEnds.h"
#include "tests/support/ShortTimeouts.h"

#include <QAction>
#include <QFile>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>

#include <gtest/gtest.h>

#include <csignal>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace {

using plat::ui::MsgBoxRecorder;
using plat::ui::ProgramEnd;
using tlx::frmMain;

class ProgramEnds : public dialogs_test::DialogTest {
protected:
  void SetUp() override {
    DialogTest::SetUp();
    savedUser = frmMain::UserCommands;
    savedAdmin = frmMain::AdminCommands;
    tlx::AddSettingsDialogs();
    tlx::AddEmailAdminDialogs();
    tlx::ResetProgramEnding();
    tlx::SetEndProgramHandler([this] { ended = true; });
    tlx::EndOnStopSignals();
  }
  void TearDown() override {
    MsgBoxRecorder::setShowBoxes(false);
    main.reset();
    login.reset();
    frmMain::UserCommands = savedUser;
    frmMain::AdminCommands = savedAdmin;
    tlx::SetEndProgramHandler({});
    tlx::ResetProgramEnding();
    DialogTest::TearDown();
  }

public:
  frmMain &open() {
    tlx::gbEmailReader = true;
    tlx::gbAdministrator = true;
    main = std::make_unique<frmMain>();
    main->show();
    return *main;
  }
  // The server changes since the question came up: the data service's writes and the files'.
  QStringList changes() const {
    QStringList found;
    for (const QString &line : dcmdLines())
      for (const char *verb : {"INSERT", "UPDATE", "DELETE"})
        if (line.contains(QLatin1String(verb), Qt::CaseInsensitive))
          found << line;
    for (const QString &line : server.receivedLines(QStringLiteral("ftp")))
      for (const char *verb : {"STOR", "DELE", "RNFR", "RNTO"})
        if (line.startsWith(QLatin1String(verb), Qt::CaseInsensitive))
          found << line;
    return found;
  }

  // In the subscriber list: mailbox 100's row removed, answered Yes, then Done when asked.
  static void removeSubscriber100(QWidget *list, bool done) {
    auto *grid = list->findChild<tlx::CacheGrid *>(QStringLiteral("DataGrid1"));
    ASSERT_NE(grid, nullptr);
    for (int row = 0; row < grid->RecordCount(); ++row) {
      grid->SetCurrentRow(row);
      if (grid->Value(QStringLiteral("MAILBOX")).toString().trimmed() == QLatin1String("100"))
        break;
    }
    if (done)
      suite::test::whenUp(
          suite::test::boxSaying(QStringLiteral("Are you sure you want to delete subscriber")),
          [list](QWidget *box) {
            static_cast<QMessageBox *>(box)->button(QMessageBox::Yes)->click();
            QTimer::singleShot(0, list,
                               [list] { dialogs_test::click(list, QStringLiteral("btnDone")); });
          });
    dialogs_test::click(list, QStringLiteral("btnRemove"));
  }

  // The first run: the login window's load opens the wizard.
  void firstRun() {
    tlx::frmLogin::SplashMilliseconds = 0;
    tlx::SaveAppSetting(QStringLiteral("Mailbox"), QString());
    tlx::gstrMailbox.clear();
    login = std::make_unique<tlx::frmLogin>();
    login->Form_Load();
  }

  std::unique_ptr<frmMain> main;
  std::unique_ptr<tlx::frmLogin> login;
  bool ended = false;
  std::array<frmMain::MainCommand, frmMain::kUserCommands> savedUser;
  std::array<frmMain::MainCommand, frmMain::kAdminCommands> savedAdmin;
};

// The ends, as the program hears of them.
struct End {
  const char *name;
  int exitCode;
  std::function<void()> fire;
};

const End kEnds[] = {
    {"SIGTERM (the session's end, a kill)", 0, [] { ::raise(SIGTERM); }},
    {"an Application Error that ends the program", 1, [] { tlx::EndProgram(1); }},
};

// How the test brings the running program to each of its states, as the user does; open()
// returns once the window has closed. isUp: how it is seen, as the active modal window; none for a
// window that is no question (the end comes once open() returned).
struct Question {
  std::function<bool(QWidget *)> isUp;
  std::function<void(ProgramEnds *)> open;
};

TEST_F(ProgramEnds, EveryEndEndsTheProgramInEveryStateOfTheRunningProgram) {
  using suite::test::boxSaying;
  using suite::test::windowNamed;
  const auto entry = [](int index) {
    return [index](ProgramEnds *t) { t->open().Command2[std::size_t(index)]->click(); };
  };
  const auto admin = [](int index) {
    return [index](ProgramEnds *t) { t->open().mnuAdmin[std::size_t(index)]->trigger(); };
  };
  const std::map<QString, Question> drivers = {
      {QStringLiteral("Main"), {{}, [](ProgramEnds *t) { t->open(); }}},
      {QStringLiteral("About"),
       {windowNamed(QStringLiteral("frmAbout")),
        [](ProgramEnds *t) { t->open().mnuAbout->trigger(); }}},
      {QStringLiteral("EditName"), {windowNamed(QStringLiteral("dlgEditName")), entry(0)}},
      {QStringLiteral("EditGreetings"),
       {windowNamed(QStringLiteral("dlgEditGreetings")), entry(1)}},
      {QStringLiteral("DeleteGreeting"),
       {boxSaying(QStringLiteral("Are you sure you want to delete")),
        [](ProgramEnds *t) {
          suite::test::whenUp(windowNamed(QStringLiteral("dlgEditGreetings")), [](QWidget *w) {
            dialogs_test::click(w, QStringLiteral("btnErase"));
          });
          t->open().Command2[1]->click();
        }}},
      {QStringLiteral("Notify"), {windowNamed(QStringLiteral("dlgNotify")), entry(2)}},
      {QStringLiteral("LocatorNumbers"),
       {windowNamed(QStringLiteral("dlgLocatorNumbers")), entry(3)}},
      {QStringLiteral("EmailContacts"),
       {windowNamed(QStringLiteral("dlgEMailContacts")), entry(4)}},
      {QStringLiteral("MasterEmails"), {windowNamed(QStringLiteral("dlgMasterEmails")), admin(0)}},
      {QStringLiteral("Subscribers"),
       {windowNamed(QStringLiteral("dlgEditSubscribers")), admin(1)}},
      {QStringLiteral("DeleteSubscriber"),
       {boxSaying(QStringLiteral("Are you sure you want to delete subscriber")),
        [](ProgramEnds *t) {
          suite::test::whenUp(windowNamed(QStringLiteral("dlgEditSubscribers")),
                              [](QWidget *w) { removeSubscriber100(w, false); });
          t->open().mnuAdmin[1]->trigger();
        }}},
      {QStringLiteral("ProceedSubscribers"),
       {suite::test::boxTitled(QStringLiteral("Edit/Delete Subscribers")),
        [](ProgramEnds *t) {
          suite::test::whenUp(windowNamed(QStringLiteral("dlgEditSubscribers")),
                              [](QWidget *w) { removeSubscriber100(w, true); });
          t->open().mnuAdmin[1]->trigger();
        }}},
      // A state of the start-up, here too: the first start's wizard from the login window's load.
      {QStringLiteral("FirstStartWizard"),
       {windowNamed(QStringLiteral("frmWizard")), [](ProgramEnds *t) { t->firstRun(); }}},
  };
  const auto states = suite::test::drivenStates(
      tlx::kProgramStates, [&](const char *id) { return drivers.count(QLatin1String(id)) == 1; },
      drivers.size());
  for (const End &end : kEnds) {
    for (const plat::ui::ProgramState *state : states) {
      SCOPED_TRACE(std::string(end.name) + " in " + state->name);
      const Question &question = drivers.at(QLatin1String(state->id));
      main.reset();
      login.reset();
      tlx::ResetProgramEnding();
      logIn(QStringLiteral("101"), QStringLiteral("1234"), QStringLiteral("JOHN"),
            QStringLiteral("SMITH"));
      // The first-run row's login window loads the stored server: every cell logs on to this one.
      tlx::gstrServerIPAddress = server.ftpAddress();
      tlx::gstrServerHost = server.host().toString();
      tlx::glngServerPort = server.ftpPort();
      ended = false;
      MsgBoxRecorder::clear();
      MsgBoxRecorder::setShowBoxes(true);
      auto asked = std::make_shared<bool>(false);
      QPointer<QWidget> open;
      const auto fire = [&, asked](QWidget *q) {
        open = q;
        *asked = true;
        server.clearTranscript();
        end.fire();
      };
      if (question.isUp)
        suite::test::whenUp(question.isUp, fire);
      question.open(this);
      if (!question.isUp)
        fire(nullptr);
      ASSERT_TRUE(plat::ui::waitFor([&] { return *asked; }, 20000))
          << "the question came up; boxes: " << MsgBoxRecorder::texts().join('|').toStdString();
      EXPECT_TRUE(plat::ui::waitFor([&] { return ended; }, 15000)) << "the program ends";
      EXPECT_TRUE(tlx::ProgramEnding());
      EXPECT_EQ(tlx::ProgramExitCode(), end.exitCode);
      EXPECT_FALSE(main && main->isVisible()) << "the main window closed";
      EXPECT_FALSE(login && login->isVisible()) << "the login window closed";
      EXPECT_FALSE(QFile::exists(tlx::CacheFilePath())) << "and unloaded: the cache is gone";
      EXPECT_TRUE(open.isNull() || !open->isVisible()) << "the end closed the question";
      EXPECT_TRUE(plat::ui::waitFor([] { return !suite::test::anyModalOpen(); }, 10000));
      // The answer did nothing.
      plat::ui::pause(200);
      EXPECT_TRUE(changes().isEmpty()) << changes().join('|').toStdString();
      MsgBoxRecorder::setShowBoxes(false);
    }
  }
  main.reset();
}

// A stop signal while the subscriber list's Done waits for a step of a mailbox's removal whose
// answer never comes (the server took it; from then on it answers no log-on, as a relay dropping
// replies would): the list's close waits for that step's reply time-out only. The removal's later
// steps are not sent, nothing is read back (no new connection), the program ends, its cache is
// gone and ERROR.LOG names the step whose outcome is not known.
TEST_F(ProgramEnds, AStopSignalDuringAListsDoneSendsNothingMore) {
  const suite::test::ShortTimeouts<plat::net::FtpControl> shortTimeouts(1);
  logIn(QStringLiteral("101"), QStringLiteral("1234"), QStringLiteral("JOHN"),
        QStringLiteral("SMITH"));
  QFile::remove(tlx::ErrorLogPath());
  std::optional<dialogs_test::StopDuringChange> stop;
  suite::test::whenUp(suite::test::windowNamed(QStringLiteral("dlgEditSubscribers")),
                      [&](QWidget *list) {
                        MsgBoxRecorder::answerNext(plat::ui::Yes);
                        removeSubscriber100(list, false);
                        stop.emplace(server, QStringLiteral("DCMD SQL DELETE MBXEXT"));
                        MsgBoxRecorder::answerNext(plat::ui::OK);
                        dialogs_test::click(list, QStringLiteral("btnDone"));
                      });
  open().mnuAdmin[1]->trigger();
  EXPECT_TRUE(plat::ui::waitFor([this] { return ended; }, 20000)) << "the program ends";
  ASSERT_TRUE(stop.has_value());
  const QStringList breaches = stop->breaches(QStringLiteral("dlgEditSubscribers.RemovalRow"));
  server.clearFaults();
  EXPECT_TRUE(breaches.isEmpty()) << breaches.join(QLatin1Char('\n')).toStdString();
  EXPECT_FALSE(main->isVisible()) << "the main window unloaded";
  EXPECT_FALSE(QFile::exists(tlx::CacheFilePath())) << "its cache is gone";
  main.reset();
  tlx::UnknownChanges().clear();
}

} // namespace
